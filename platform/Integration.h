#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** What ties the program into Windows: the list of installed programs, one copy at a time,
    and an uninstaller that removes its own file. */
namespace platform
{
    //==============================================================================
    /** The key of the installed programs' list ("Installed apps") in which a program's entry
        is keyName, in the 64-bit view on a 64-bit Windows whichever build asks. */
    juce::String getUninstallKeyPath (const juce::String& keyName);

    /** Writes the entry's values (texts and numbers) into a fresh key; false if the system
        refused (the program does not run as administrator). */
    bool writeUninstallEntry (const juce::String& keyName, const juce::StringPairArray& texts,
                              const juce::StringPairArray& numbers);

    /** A value of the entry, or an empty text. */
    juce::String readUninstallEntryValue (const juce::String& keyName, const juce::String& valueName);

    /** True if the entry exists. */
    bool hasUninstallEntry (const juce::String& keyName);

    /** Removes the entry; true if it is gone. */
    bool deleteUninstallEntry (const juce::String& keyName);

    //==============================================================================
    /** Held by the one copy of the program that may run on the machine at a time. */
    class SingleInstance
    {
    public:
        /** Takes the machine-wide lock if no other copy holds it. */
        explicit SingleInstance (const juce::String& name);
        ~SingleInstance();

        /** True if this copy holds the lock. */
        bool isOnlyCopy() const noexcept { return owned; }

        /** Tells the copies that start later which window to bring to the front. */
        void publishWindow (void* nativeWindowHandle);

        /** Brings the window of the copy that holds the lock to the front; false if it has
            none (it runs without a window). */
        bool bringOtherCopyToFront();

    private:
        juce::String name;
        void* mutex = nullptr;
        void* windowMapping = nullptr;
        bool owned = false;

        JUCE_DECLARE_NON_COPYABLE (SingleInstance)
    };

    //==============================================================================
    /** Removes the file of the running program once it has ended, and the folder that held
        it if that is then empty. The file leaves the folder at once (it is moved into a new
        folder of the user's temporary folder, which a command processor started here deletes
        after the program has ended); where it cannot be moved, it is removed when Windows
        next starts. Returns a line for the setup log. */
    juce::String removeRunningProgram (const juce::File& program, const juce::File& folderToRemoveIfEmpty);
}
