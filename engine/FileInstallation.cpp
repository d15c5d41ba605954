// Writing one target from the payload archive.

#include "engine/FailurePrompts.h"
#include "payload/PayloadLayout.h"
#include "platform/Links.h"
#include "platform/Platform.h"
#include "settings/AllUsersFolders.h"
#include "targets/PluginLocationInstaller.h"

#include <unordered_set>

using namespace juce;

using Row = MainContentComponent::PluginLocationInstaller;

bool Row::createFolderWithPrompt (const File& folder, bool isItem)
{
    Result lastResult = Result::ok();

    // In the program's own folders each missing folder is made with its access list; the
    // library's item keeps what users need to save their own presets in it.
    auto create = [&]
    {
        if (! isInProgramFolders())
            lastResult = folder.createDirectory();
        else if (isItem && ! platform::isLink (folder) && folder.isDirectory())
            lastResult = Result::ok(); // a library that kept the user's own files
        else
            lastResult = AllUsersFolders::createFolders (folder, ! isItem ? platform::FolderAccess::programOnly
                                                                 : getReplacePattern().isNotEmpty() ? platform::FolderAccess::sharedWithUsers
                                                                                                    : platform::FolderAccess::inherited);
        return lastResult.wasOk();
    };

    auto answer = FailurePrompts::runStep (create, [&] { return "Please close all running applications. Could not create the directory:\n"
                                                                + folder.getFullPathName() + "\n" + lastResult.getErrorMessage(); });
    return answer != FailurePrompts::StepResult::cancelled;
}

bool Row::checkWayToItem()
{
    if (! isInProgramFolders())
        return true;

    auto refusal = AllUsersFolders::findUntrustedFolder (getTargetFile());

    if (! refusal.has_value())
        return true;

    owner->addLogLine ("Untrusted Folder: " + refusal->folder.getFullPathName());
    FailurePrompts::showItemError (refusal->getMessage());
    return false;
}

using Outcome = PayloadIndex::Outcome;

static String getFileMessage (const File& file, Outcome outcome)
{
    String message ("Please close all running applications. Could not create the file:\n" + file.getFullPathName());

    switch (outcome)
    {
        case Outcome::checksumMismatch:
            return message + "\nThe installer is damaged (checksum mismatch). Please download it again.";
        case Outcome::decompressionError:
            return message + "\nThe installer is damaged (decompression error). Please download it again.";
        case Outcome::incompleteData:
            return message + "\nThe installer is damaged (incomplete data). Please download it again.";
        case Outcome::written:
        case Outcome::writeFailed:
            break;
    }

    return message;
}

/** Writes an archive entry to a file (an empty one for an empty entry), never through a link
    at its place. A file that does not come out whole is removed again: nothing partial or
    damaged stays under its name, and nothing but what was written here is ever removed.
    mustBeNew is for places in folders this run made: anything there was put there by
    someone else meanwhile, and placeTaken then tells the caller to look before writing. */
static Outcome writeEntryToFile (const PayloadIndex& index, int entry, const File& file, bool mustBeNew = false,
                                 bool* placeTaken = nullptr)
{
    std::unique_ptr<OutputStream> out;
    auto opened = platform::openFileForWriting (file, mustBeNew, out);

    if (placeTaken != nullptr)
        *placeTaken = opened == platform::OpenResult::placeTaken;

    if (out == nullptr)
        return Outcome::writeFailed;

    auto outcome = index.writeEntry (entry, *out);
    out.reset();

    if (outcome != Outcome::written && ! platform::isLink (file))
        file.deleteFile();

    return outcome;
}

bool Row::writeSingleFile (const File& targetItem)
{
    auto& index = owner->payload.getIndex();
    auto entry = index.indexOf (getZipPath());

    if (entry < 0)
    {
        FailurePrompts::showInternalError ("42568\n" + targetItem.getFullPathName());
        return true;
    }

    auto outcome = Outcome::written;
    auto write = [&]
    {
        outcome = writeEntryToFile (index, entry, targetItem);
        return outcome == Outcome::written;
    };

    auto message = [&] { return getFileMessage (targetItem, outcome); };
    auto answer = FailurePrompts::runStep (write, message);
    return answer != FailurePrompts::StepResult::cancelled;
}

bool Row::install()
{
    if (! installToggle.getToggleState())
        return true;

    if (getTargetName().length() < 3)
    {
        FailurePrompts::showInternalError ("954256\n" + getTargetName());
        return false;
    }

    auto folder = getDestinationFolder();

    if (folder.getFullPathName().isEmpty() || ! checkWayToItem())
        return true;

    if (! folder.isDirectory())
    {
        owner->addLogLine ("Create Path: " + folder.getFullPathName());

        if (! createFolderWithPrompt (folder, false))
            return false;
    }

    if (! removeExisting())
        return false;

    auto targetItem = getTargetFile();
    owner->addLogLine ("Create File: " + targetItem.getFullPathName());

    if (! isFolder())
    {
        if (! writeSingleFile (targetItem))
            return false;
    }
    else
    {
        if (! createFolderWithPrompt (targetItem, true))
            return false;

        auto wasCancelled = false;
        auto result = owner->extractFolder (getZipPath(), targetItem, wasCancelled);

        if (wasCancelled)
            return false;

        if (result.failed())
            FailurePrompts::showItemError ("Could not create:\n" + targetItem.getFullPathName() + "\n" + result.getErrorMessage());

        if (! platform::isLink (targetItem))
            targetItem.setReadOnly (true, false);
    }

    auto destination = getDestinationFolder().getFullPathName();

    for (auto& key : getSettingsKeys())
        owner->properties.setValue (key, destination);

    markFinished();
    return true;
}

//==============================================================================
static bool isEmptyFolder (const File& folder)
{
    for (auto& child : RangedDirectoryIterator (folder, false, "*", File::findFilesAndDirectories))
    {
        ignoreUnused (child);
        return false;
    }

    return folder.isDirectory();
}

/** Reads a link entry's text, checked like every other entry's bytes. */
static Outcome readLinkText (const PayloadIndex& index, int entry, String& text)
{
    MemoryOutputStream bytes;
    auto outcome = index.writeEntry (entry, bytes);
    text = bytes.toString();
    return outcome;
}

/** Asks what to do about a damaged entry; true to try again. */
static bool askAboutDamage (const File& destination, Outcome outcome, bool& ignored, bool& wasCancelled)
{
    auto answer = FailurePrompts::showErrorPrompt (getFileMessage (destination, outcome));
    ignored = answer == FailurePrompts::Answer::ignore;
    wasCancelled = answer == FailurePrompts::Answer::cancel;
    return answer == FailurePrompts::Answer::retry;
}

static Result couldNotCreate (const File& file)
{
    return Result::fail ("Could not create:\n" + file.getFullPathName());
}

//==============================================================================
namespace
{
/** Writes the entries of one folder item into its folder on the disk, one step per kind of
    entry, and keeps the folders this run made. */
struct FolderItemWriter
{
    FolderItemWriter (const PayloadIndex& indexToUse, const File& itemFolder)
        : index (indexToUse), targetFolder (itemFolder)
    {
        // Under Wine each look at a path that is not there yet reads its whole folder, and
        // these looks were most of the cost of a library of thousands of files. A folder that
        // held nothing when this run came to it, or that this run made, holds only what this
        // run wrote: a place in it needs no look for links or folders. Other users may still
        // add things to it (the library is theirs too), so such a place is only ever created,
        // never opened, and whatever appears there meanwhile is looked at like anywhere else.
        if (! platform::isLink (targetFolder) && isEmptyFolder (targetFolder))
            foldersOfThisRun.insert (targetFolder.getFullPathName());
    }

    /** True if nothing written at this place can land behind a link. A link entry replaces a
        link at its own place, so only the folders above it count. */
    bool isSafePlace (const PayloadLayout::ItemEntry& item) const
    {
        return ! platform::isReachedThroughLink (item.isLink ? item.destination.getParentDirectory() : item.destination,
                                                 targetFolder);
    }

    bool isInFolderOfThisRun (const File& place) const
    {
        return foldersOfThisRun.count (place.getParentDirectory().getFullPathName()) > 0;
    }

    Result writeFolder (const PayloadLayout::ItemEntry& item)
    {
        auto& destination = item.destination;
        auto inFolderOfThisRun = isInFolderOfThisRun (destination);

        if (! inFolderOfThisRun && ! isSafePlace (item))
            return couldNotCreate (destination);

        if (platform::createFolderWithAccess (destination, platform::FolderAccess::inherited))
        {
            foldersOfThisRun.insert (destination.getFullPathName());
            return Result::ok();
        }

        if (inFolderOfThisRun && ! isSafePlace (item))
            return couldNotCreate (destination);

        auto created = destination.createDirectory();
        return created.wasOk() ? created : Result::fail (destination.getFullPathName() + "\n" + created.getErrorMessage());
    }

    Result writeFile (const PayloadLayout::ItemEntry& item, int entry, bool& wasCancelled)
    {
        auto& destination = item.destination;
        auto inFolderOfThisRun = isInFolderOfThisRun (destination);

        if (! inFolderOfThisRun && ! isSafePlace (item))
            return couldNotCreate (destination);

        for (;;)
        {
            auto placeTaken = false;
            auto outcome = writeEntryToFile (index, entry, destination, inFolderOfThisRun, &placeTaken);

            // Something appeared in a folder of this run: it is looked at before the next try.
            if (placeTaken && inFolderOfThisRun)
            {
                inFolderOfThisRun = false;

                if (! isSafePlace (item))
                    return couldNotCreate (destination);

                continue;
            }

            if (outcome == Outcome::written)
                return Result::ok();

            if (outcome == Outcome::writeFailed)
                return couldNotCreate (destination);

            // A damaged entry is the user's to decide, like a file that cannot be written.
            auto ignored = false;

            if (! askAboutDamage (destination, outcome, ignored, wasCancelled))
                return wasCancelled ? couldNotCreate (destination) : Result::ok();
        }
    }

    /** Makes a link whose text was read, with readOutcome, when the entries were collected:
        a damaged text is read again only when the user asks to retry. */
    Result writeLink (const std::vector<PayloadLayout::ItemEntry>& entries, const PayloadLayout::ItemEntry& item,
                      int entry, Outcome readOutcome, bool& wasCancelled)
    {
        auto& destination = item.destination;

        if (! isSafePlace (item))
            return couldNotCreate (destination);

        auto linkTarget = item.linkTarget;

        for (auto ignored = false; readOutcome != Outcome::written;)
        {
            if (! askAboutDamage (destination, readOutcome, ignored, wasCancelled))
                return wasCancelled ? couldNotCreate (destination) : Result::ok();

            String text;
            readOutcome = readLinkText (index, entry, text);
            linkTarget = PayloadLayout::resolveLinkTarget (destination, text);
        }

        if (! PayloadLayout::isInside (linkTarget, targetFolder))
            return couldNotCreate (destination);

        if (! platform::createSymbolicLink (destination, linkTarget, PayloadLayout::leadsToFolder (entries, linkTarget)))
            return Result::fail ("Failed to create symbolic link: " + destination.getFullPathName());

        return Result::ok();
    }

    const PayloadIndex& index;
    const File targetFolder;
    std::unordered_set<String> foldersOfThisRun;
};
}

Result MainContentComponent::extractFolder (const String& prefix, const File& targetFolder, bool& wasCancelled)
{
    // Every entry is looked at before anything is written: one that would reach outside the
    // folder it is installed into stops the item before it starts.
    std::vector<PayloadLayout::ItemEntry> entries;
    std::vector<int> indexes;
    std::vector<Outcome> linkReads; // how reading each link's text went

    for (int i = 0; i < payload.getNumEntries(); ++i)
    {
        auto* entry = payload.getEntry (i);

        if (! entry->filename.startsWith (prefix))
            continue;

        auto mapped = PayloadLayout::mapEntry (entry->filename, prefix);

        if (mapped.skip)
            continue;

        auto destination = targetFolder.getChildFile (mapped.relativePath);

        if (! mapped.isSafe || ! PayloadLayout::isInside (destination, targetFolder))
            return Result::fail ("Could not create:\n" + targetFolder.getFullPathName() + "\\" + mapped.relativePath);

        auto found = payload.getIndex().indexOf (entry->filename);

        if (found < 0 && ! mapped.isFolder)
        {
            FailurePrompts::showInternalError ("553565732");
            continue;
        }

        PayloadLayout::ItemEntry item { destination, mapped.isFolder, entry->isSymbolicLink && ! mapped.isFolder, {} };
        auto linkRead = Outcome::written;

        // A damaged link text leads nowhere; the user is asked about it when the link is made.
        if (item.isLink)
        {
            String text;
            linkRead = readLinkText (payload.getIndex(), found, text);

            if (linkRead == Outcome::written)
                item.linkTarget = PayloadLayout::resolveLinkTarget (destination, text);
        }

        entries.push_back (item);
        indexes.push_back (found);
        linkReads.push_back (linkRead);
    }

    FolderItemWriter writer (payload.getIndex(), targetFolder);

    for (auto position : PayloadLayout::getWritingOrder (entries))
    {
        auto& item = entries[position];
        auto result = item.isFolder ? writer.writeFolder (item)
                    : item.isLink   ? writer.writeLink (entries, item, indexes[position], linkReads[position], wasCancelled)
                                    : writer.writeFile (item, indexes[position], wasCancelled);

        if (result.failed() || wasCancelled)
            return result;
    }

    return Result::ok();
}
