#pragma once

#include <juce_core/juce_core.h>

/** Who may change the folders the program keeps below the all-users folder, and whom it
    trusts there. Every user of the machine may create folders and links below ProgramData,
    and the installer runs as administrator: what it writes there must not be redirectable by
    another user. */
namespace platform
{
    /** The access list a folder of the program's own gets. */
    enum class FolderAccess
    {
        /** What the parent folder passes on, as any new folder gets. */
        inherited,

        /** Administrators and SYSTEM may do anything, users may only read: no user can
            plant a link or folder inside it. */
        programOnly,

        /** As ProgramData gives it: users may also add files and folders, and change what
            they added (the content library, where the plug-in saves the user's presets). */
        sharedWithUsers
    };

    /** Creates one folder, whose parent must exist, with the given access list.
        False if anything, a link included, is already at the place or creation fails: the
        caller then looks at what is there. */
    bool createFolderWithAccess (const juce::File& folder, FolderAccess access);

    /** The protected access list a folder made with this access gets, in the system's text
        form for security descriptors; empty for inherited. */
    juce::String getAccessDescriptor (FolderAccess access);

    /** True if the item is owned by the Administrators group, by SYSTEM, or by the account
        this program runs as: no other user can have made it. True where the system has no
        owners. */
    bool isOwnedByTrustedAccount (const juce::File& item);

    /** The same decision for an owner given by its security identifier ("S-1-5-32-544"). */
    bool isTrustedOwner (const juce::String& sidText);
}
