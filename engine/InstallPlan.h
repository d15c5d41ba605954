#pragma once

#include <juce_core/juce_core.h>

#include <map>

/** Bytes an installation adds to one volume, and the volume's usable free space. */
struct VolumeSpace
{
    juce::int64 requiredBytes = 0;
    juce::int64 freeBytes = -1;     // -1: not measured yet
};

//==============================================================================
/**
    What an install or uninstall command will do: the folders and files it creates, the items
    it replaces or removes, and for an installation the space it needs on each volume.
*/
struct InstallPlan
{
    juce::StringArray directoriesToCreate;
    juce::StringArray filesToCreate;
    juce::StringArray existingItems;
    std::map<juce::String, VolumeSpace> spaceByVolume;   // ordered by code points

    /** Space kept free on every volume. */
    static constexpr juce::int64 reserveBytes = 10485760;

    /** The volume key of a path: its first three characters, a space and the volume label. */
    static juce::String getVolumeKey (const juce::String& fullPath, const juce::String& volumeLabel);

    /** Usable free space: measured free bytes less the reserve, never below 0. */
    static juce::int64 getUsableFreeBytes (juce::int64 measuredFreeBytes);

    /** Whole megabytes (1,000,000 bytes), rounded up. */
    static juce::int64 toMegabytesRoundedUp (juce::int64 bytes);

    /** "999 MB", "1.00 GB", "-3 MB". */
    static juce::String formatMegabytes (juce::int64 megabytes);

    /** Each entry followed by a line break. */
    static juce::String joinLines (const juce::StringArray& lines);

    /** The lists under their headings, for the install confirmation. */
    juce::String getSectionsText() const;

    /** The space lines per volume; sets shortage when a volume lacks space. */
    juce::String getDiskSpaceText (bool& shortage) const;
};
