/*
 * Turns an install plan's lists and per-volume space figures into the text a confirmation shows.
 * Non-empty lists appear under their headings, and each volume gets a line comparing required and
 * free megabytes, with a warning where the need is larger.
 */
#include "engine/InstallPlan.h"

using namespace juce;

String InstallPlan::getVolumeKey (const String& fullPath, const String& volumeLabel)
{
    return fullPath.substring (0, 3) + " " + volumeLabel;
}

int64 InstallPlan::getUsableFreeBytes (int64 measuredFreeBytes)
{
    auto usable = measuredFreeBytes - reserveBytes;
    return usable > 0 ? usable : 0;
}

int64 InstallPlan::toMegabytesRoundedUp (int64 bytes)
{
    // Adding 999,999 before the integer division rounds a non-negative count up: 1,000,001 bytes
    // gives 2.
    return (bytes + 999999) / 1000000;
}

String InstallPlan::formatMegabytes (int64 megabytes)
{
    // From 1000 on, the figure switches to gigabytes with two decimals: 1500 shows as "1.50 GB".
    if (megabytes >= 1000)
        return String ((double) megabytes / 1000.0, 2) + " GB";

    return String (megabytes) + " MB";
}

String InstallPlan::joinLines (const StringArray& lines)
{
    String text;

    for (auto& line : lines)
        text << line << "\n";

    return text;
}

String InstallPlan::getSectionsText() const
{
    String text;

    auto addSection = [&text] (const StringArray& list, const char* heading)
    {
        if (! list.isEmpty())
            text << heading << joinLines (list) << "\n";
    };

    addSection (directoriesToCreate, "The following directories will be created:\n");
    addSection (filesToCreate, "The following files will be created:\n");
    addSection (existingItems, "The following files will be replaced:\n");
    return text;
}

String InstallPlan::getDiskSpaceText (bool& shortage) const
{
    String text;
    shortage = false;

    // The map yields its keys in order, so the volume lines come out sorted by key.
    for (auto& [key, space] : spaceByVolume)
    {
        auto requiredMB = toMegabytesRoundedUp (space.requiredBytes);
        auto freeMB = toMegabytesRoundedUp (space.freeBytes);

        // A negative requirement means the command frees space there; such a volume never sets
        // shortage.
        if (requiredMB < 0)
        {
            text << "Freed hard disk space on '" << key << "': " << formatMegabytes (requiredMB) << "\n";
            continue;
        }

        // The comparison uses the rounded megabyte figures, the same ones the line shows.
        if (requiredMB > freeMB)
        {
            text << "Warning!:";
            shortage = true;
        }

        text << "Required additional space on '" << key << "': " << formatMegabytes (requiredMB)
             << "   Free space on disk: " << formatMegabytes (freeMB) << "\n";
    }

    return text;
}
