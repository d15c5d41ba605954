#pragma once

#include <juce_core/juce_core.h>

/** The few places where the program talks to Windows directly, and where the 32-bit and the
    64-bit builds differ. Everything else goes through the framework. */
namespace platform
{
    /** The Program Files folder that a 32-bit process sees ("C:\Program Files (x86)" on 64-bit
        Windows), the same in both builds. */
    juce::File getProgramFiles32();

    /** True on a 64-bit Windows, asked in a way that gives the same answer in both builds. */
    bool isOperatingSystem64Bit();

    /** Free bytes on the item's volume for the caller; 0 when the query fails. */
    juce::int64 getBytesFreeOnVolume (const juce::File& item);

    /** Creates a symbolic link and checks that it really exists afterwards. An existing link at
        the place is replaced. */
    bool createSymbolicLink (const juce::File& link, const juce::File& target, bool asFolderLink);

    /** The same, as a folder link when the target is a folder on the disk now. */
    bool createSymbolicLink (const juce::File& link, const juce::File& target);

    /** True when the program runs under Wine. */
    bool isRunningUnderWine();
}
