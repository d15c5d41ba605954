#pragma once

#include "platform/Security.h"

#include <optional>

/** The program's folders below the machine's all-users folder (ProgramData): the settings
    folder and the content library's default folder.

    Any user of the machine may create folders and links there, while the installer runs as
    administrator. So an existing folder on the way down to an item there must be a real
    folder owned by an administrator (or by whoever runs the installer), and every folder
    the program creates there gets an access list of its own. A folder the musician picked
    with a row's folder chooser is not one of these: they saw and chose it. */
namespace AllUsersFolders
{
    /** The machine's all-users application-data folder. */
    juce::File getRoot();

    /** True if the item lies below the all-users folder. */
    bool contains (const juce::File& item);

    /** A folder that nothing is written or deleted through, and why. */
    struct Refusal
    {
        juce::File folder;
        juce::String reason;

        /** The full text shown to the user. */
        juce::String getMessage() const;
    };

    /** The first existing folder from the all-users folder down to the item's parent that is
        a link or junction, or that another user owns; nothing when the way can be trusted. */
    std::optional<Refusal> findUntrustedFolder (const juce::File& item);

    /** Creates the missing folders down to folder, one by one, the last with lastAccess and
        the ones above it for the program only. Fails with the text to show if a folder
        cannot be made or one that appears on the way cannot be trusted. */
    juce::Result createFolders (const juce::File& folder, platform::FolderAccess lastAccess);
}
