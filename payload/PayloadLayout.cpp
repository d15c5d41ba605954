/*
 * Turns archive entry names into paths under an installed folder and screens them, compares paths
 * as text, and orders and inspects a folder item's entries so that links are written last and are
 * judged only by what the archive's own entries show. Nothing here reads the disk; getVst3Form
 * learns which entries exist only through the hasFile callback it is given.
 */
#include "payload/PayloadLayout.h"

namespace PayloadLayout
{
static bool isSlash (juce::juce_wchar c) { return c == '/' || c == '\\'; }

MappedEntry mapEntry (const juce::String& entryName, const juce::String& prefix)
{
    MappedEntry result;
    // Only the prefix's length is used, so entryName must start with it. With prefix "Docs/", the
    // entry "Docs/Sub/" gives rest "Sub/", which becomes a folder with relativePath "Sub".
    auto rest = entryName.substring (prefix.length());

    // The entry named exactly prefix is the folder itself, not something inside it.
    if (rest.isEmpty())
    {
        result.skip = true;
        return result;
    }

    if (isSlash (rest.getLastCharacter()))
    {
        result.isFolder = true;
        rest = rest.dropLastCharacters (1);
    }

    // Only one leading slash is dropped, so a rest such as "//x" keeps one and is marked unsafe
    // below.
    if (rest.isNotEmpty() && isSlash (rest[0]))
        rest = rest.substring (1);

    result.relativePath = rest;

    // Both separators split segments, so "a\..\b" is caught as well as "a/../b".
    auto segments = juce::StringArray::fromTokens (rest, "/\\", {});
    result.isSafe = rest.isNotEmpty()
                    && ! isSlash (rest[0])
                    && ! rest.containsChar (':')
                    && ! segments.contains ("..");
    return result;
}

static juce::String normalise (const juce::File& file)
{
    // Resolves "." and ".." without touching the disk.
    juce::StringArray parts;

    // Each ".." drops the last kept part, so "C:\a\b\..\c" gives "c:\a\c"; lowercasing makes the
    // comparison ignore case.
    for (auto& part : juce::StringArray::fromTokens (file.getFullPathName(), "/\\", {}))
    {
        if (part == "..")
            parts.remove (parts.size() - 1);
        else if (part.isNotEmpty() && part != ".")
            parts.add (part);
    }

    return parts.joinIntoString ("\\").toLowerCase();
}

bool isInside (const juce::File& file, const juce::File& folder)
{
    auto f = normalise (file);
    auto d = normalise (folder);
    // The added backslash keeps "c:\app" from counting "c:\apps\x" as inside it.
    return f == d || f.startsWith (d + "\\");
}

juce::File resolveLinkTarget (const juce::File& link, const juce::String& targetText)
{
    auto text = targetText.trim().replaceCharacter ('/', '\\');
    return link.getParentDirectory().getChildFile (text);
}

std::vector<size_t> getWritingOrder (const std::vector<ItemEntry>& entries)
{
    std::vector<size_t> order;

    // Two passes over the entries: for [link, file, folder] the order is [1, 2, 0].
    for (auto links : { false, true })
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].isLink == links)
                order.push_back (i);

    return order;
}

bool leadsToFolder (const std::vector<ItemEntry>& entries, const juce::File& target)
{
    auto place = target;

    // A chain of links is followed as far as the item has links, and no further: a loop ends.
    for (size_t step = 0; step <= entries.size(); ++step)
    {
        // The loop allows entries.size() + 1 hops, more than a chain of distinct links can take,
        // so a loop of links cannot run forever.
        const ItemEntry* linkAtPlace = nullptr;

        for (auto& e : entries)
        {
            // An entry lying below place, or a folder entry at place itself, proves that place is
            // a folder.
            if (e.destination.isAChildOf (place) || (e.isFolder && e.destination == place))
                return true;

            // If several links sit at place, the last one in the list is followed.
            if (e.isLink && e.destination == place)
                linkAtPlace = &e;
        }

        if (linkAtPlace == nullptr)
            return false;

        place = linkAtPlace->linkTarget;
    }

    return false;
}

//==============================================================================
juce::String getVst3BundleLibrary (const juce::String& pluginName, bool is64Bit)
{
    return juce::String ("Contents/") + (is64Bit ? "x86_64-win" : "x86-win") + "/" + pluginName;
}

Vst3Form getVst3Form (const std::function<bool (const juce::String&)>& hasFile, const juce::String& folder,
                      const juce::String& pluginName, bool is64Bit)
{
    auto file = folder + "/" + pluginName;

    // The single file is checked before the bundle, so it wins when both exist.
    if (hasFile (file))
        return Vst3Form::file;

    if (hasFile (file + "/" + getVst3BundleLibrary (pluginName, is64Bit)))
        return Vst3Form::bundle;

    return Vst3Form::missing;
}
}
