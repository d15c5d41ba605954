#pragma once

#include <juce_core/juce_core.h>

/** Symbolic links, junctions and other reparse points on the disk. The installer runs with
    administrator rights in folders that any user may write to, so it never acts on what lies
    behind a link: it removes the link itself or leaves it alone. */
namespace platform
{
    /** True if the item itself is a link of any kind, also one whose target has gone. */
    bool isLink (const juce::File& item);

    /** Removes a link itself, never what it leads to. False if the item is no link or the link
        could not be removed. */
    bool removeLink (const juce::File& link);

    /** Calls visit for the item and everything below it, a folder's contents before the
        folder itself. A link is handed over as itself (isLink true) and never entered. True
        if every call returned true. */
    bool forEachInTree (const juce::File& item, const std::function<bool (const juce::File&, bool isLink)>& visit);

    /** Deletes the item with everything below it, clearing read-only flags on the way. Links
        inside are removed as links and never followed. False if anything stayed. */
    bool deleteTree (const juce::File& item);

    /** Clears the read-only flag of the item and of everything below it, except links. */
    void clearReadOnly (const juce::File& item);

    /** True if the item, or any folder between it and top (top included), is a link: whatever
        is written there would land behind that link. */
    bool isReachedThroughLink (const juce::File& item, const juce::File& top);

    /** How opening a file for writing went. */
    enum class OpenResult
    {
        opened,       // an existing file, emptied, or a new one
        created,      // a new file: nothing was at the place
        placeTaken,   // something is already at the place (mustBeNew), or a link or folder is
        failed        // the system refused, e.g. another program holds the file
    };

    /** Opens a file for writing from its start, never through a link at its place. With
        mustBeNew the file is created and whatever is already there is left alone; without
        it, an existing file is emptied first. The stream is set when the result is opened or
        created. */
    OpenResult openFileForWriting (const juce::File& file, bool mustBeNew, std::unique_ptr<juce::OutputStream>& stream);

    /** What tells folders apart whichever path leads to them: the volume and the file index. */
    struct FolderIdentity
    {
        juce::uint32 volume = 0;
        juce::uint64 index = 0;

        bool operator< (const FolderIdentity& other) const noexcept
        {
            return volume != other.volume ? volume < other.volume : index < other.index;
        }
    };

    /** The identity of an existing folder or file (following links); false when it cannot be read. */
    bool getFolderIdentity (const juce::File& folder, FolderIdentity& identity);
}
