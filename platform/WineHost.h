#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Questions that, under Wine, only the host system can answer truthfully.

    Wine resolves symbolic links in every file call: deleting, moving or changing the attributes
    of a link acts on its target, and a link to a file is not even reported as a link. Under Wine
    on Linux these functions therefore look at an item's own entry on the host, through its Unix
    path and Linux's own system calls, in the 64-bit and the 32-bit build alike. Everywhere else
    (Windows itself, other hosts, Wine builds that take a program's system calls for Windows
    ones) they ask nothing and answer std::nullopt, and the Windows calls are the right ones.
*/
namespace platform::wineHost
{
    /** True when the functions below ask the host. */
    bool isAvailable();

    /** Whether the item's own entry on the host is a symbolic link. */
    std::optional<bool> isSymbolicLink (const juce::File& item);

    /** The item's path on the host. */
    std::optional<juce::String> getHostPath (const juce::File& item);

    /** Removes the item's own entry on the host: for a link the link, never what it leads to.
        True if it was removed. */
    std::optional<bool> removeEntry (const juce::File& item);
}
