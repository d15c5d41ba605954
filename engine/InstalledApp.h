#pragma once

#include "app/Environment.h"

//==============================================================================
/**
    The product as Windows' list of installed programs ("Installed apps") shows it: an entry
    named after the maker and the product, and the uninstaller it starts, which the program
    keeps in the product's all-users folder.

    The kept uninstaller is this program built with the product's metadata and the names of
    its items, but without their bytes (the build makes it and the installer carries it), so
    it stays small whatever the product holds.
*/
namespace InstalledApp
{
    /** What the entry shows. */
    struct Details
    {
        juce::String productName;   // the folder and key name
        juce::String displayName;   // the full name, else the product name
        juce::String version;
        juce::int64 installedBytes = 0;
    };

    /** The maker's name, the entry's publisher. */
    juce::String getPublisher();

    /** The entry's key name: the maker and the product. */
    juce::String getKeyName (const juce::String& productName);

    /** Where the uninstaller is kept: "Uninstall <P>.exe" in the product's all-users folder. */
    juce::File getKeptUninstaller (const juce::String& productName);

    /** The entry's values: texts and numbers. */
    void getEntryValues (const Details& details, juce::StringPairArray& texts, juce::StringPairArray& numbers);

    /** Writes (or replaces) the kept uninstaller from its bytes and the entry that starts it.
        Nothing is written through a folder on the way that another user could have put there.
        Fails with the text for the setup log. */
    juce::Result registerProduct (const Details& details, const Environment::Payload& uninstaller);

    /** Removes the entry and the kept uninstaller, and the product's folder if that is then
        empty. When the program running is that uninstaller, its file goes once it ends.
        Returns the lines for the setup log. */
    juce::StringArray unregisterProduct (const juce::String& productName);
}
