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
    AlertWindow::showMessageBox (MessageBoxIconType::WarningIcon, "Error", refusal->getMessage(), String());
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
    auto& index = *owner->payloadIndex;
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
            AlertWindow::showMessageBox (MessageBoxIconType::InfoIcon, "Error",
                                         "Could not create:\n" + targetItem.getFullPathName() + "\n" + result.getErrorMessage(),
                                         String());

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

Result MainContentComponent::extractFolder (const String& prefix, const File& targetFolder, bool& wasCancelled)
{
    // Every entry is looked at before anything is written: one that would reach outside the
    // folder it is installed into stops the item before it starts.
    std::vector<PayloadLayout::ItemEntry> entries;
    std::vector<int> indexes;

    for (int i = 0; i < payloadZip->getNumEntries(); ++i)
    {
        auto* entry = payloadZip->getEntry (i);

        if (! entry->filename.startsWith (prefix))
            continue;

        auto mapped = PayloadLayout::mapEntry (entry->filename, prefix);

        if (mapped.skip)
            continue;

        auto destination = targetFolder.getChildFile (mapped.relativePath);

        if (! mapped.isSafe || ! PayloadLayout::isInside (destination, targetFolder))
            return Result::fail ("Could not create:\n" + targetFolder.getFullPathName() + "\\" + mapped.relativePath);

        auto found = payloadIndex->indexOf (entry->filename);

        if (found < 0 && ! mapped.isFolder)
        {
            FailurePrompts::showInternalError ("553565732");
            continue;
        }

        PayloadLayout::ItemEntry item { destination, mapped.isFolder, entry->isSymbolicLink && ! mapped.isFolder, {} };

        if (item.isLink)
        {
            String text;

            // A damaged link text is known only once the link is to be made; until then
            // it leads nowhere.
            if (readLinkText (*payloadIndex, found, text) == Outcome::written)
                item.linkTarget = PayloadLayout::resolveLinkTarget (destination, text);
        }

        entries.push_back (item);
        indexes.push_back (found);
    }

    // Folders that held nothing when this run came to them or that this run made: all they
    // hold is what this run wrote, so a place in them needs no look for links or folders.
    // Under Wine each look at a path that is not there yet reads its whole folder, and these
    // looks were most of the cost of a library of thousands of files. Other users may still
    // add things to them (the library is theirs too), so such a place is only ever created,
    // never opened: whatever appears there meanwhile is looked at like everywhere else.
    std::unordered_set<String> foldersOfThisRun;

    if (! platform::isLink (targetFolder) && isEmptyFolder (targetFolder))
        foldersOfThisRun.insert (targetFolder.getFullPathName());

    for (auto position : PayloadLayout::getWritingOrder (entries))
    {
        auto& item = entries[position];
        auto found = indexes[position];
        auto& destination = item.destination;
        auto inFolderOfThisRun = ! item.isLink && foldersOfThisRun.count (destination.getParentDirectory().getFullPathName()) > 0;

        // Nothing is written through a link inside the item, which may lead anywhere. A link
        // entry replaces a link at its own place, so only the folders above it count.
        auto isReachedThroughLink = [&]
        {
            return platform::isReachedThroughLink (item.isLink ? destination.getParentDirectory() : destination, targetFolder);
        };

        if (! inFolderOfThisRun && isReachedThroughLink())
            return Result::fail ("Could not create:\n" + destination.getFullPathName());

        if (item.isFolder)
        {
            if (platform::createFolderWithAccess (destination, platform::FolderAccess::inherited))
            {
                foldersOfThisRun.insert (destination.getFullPathName());
                continue;
            }

            if (inFolderOfThisRun && isReachedThroughLink())
                return Result::fail ("Could not create:\n" + destination.getFullPathName());

            auto created = destination.createDirectory();

            if (created.failed())
                return Result::fail (destination.getFullPathName() + "\n" + created.getErrorMessage());

            continue;
        }

        if (item.isLink)
        {
            String text;
            auto outcome = Outcome::written;
            auto ignored = false;

            while ((outcome = readLinkText (*payloadIndex, found, text)) != Outcome::written)
                if (! askAboutDamage (destination, outcome, ignored, wasCancelled))
                    break;

            if (wasCancelled)
                return Result::fail ("Could not create:\n" + destination.getFullPathName());

            if (ignored)
                continue;

            if (! PayloadLayout::isInside (item.linkTarget, targetFolder))
                return Result::fail ("Could not create:\n" + destination.getFullPathName());

            if (! platform::createSymbolicLink (destination, item.linkTarget, PayloadLayout::leadsToFolder (entries, item.linkTarget)))
                return Result::fail ("Failed to create symbolic link: " + destination.getFullPathName());

            continue;
        }

        for (;;)
        {
            auto placeTaken = false;
            auto outcome = writeEntryToFile (*payloadIndex, found, destination, inFolderOfThisRun, &placeTaken);

            // Something appeared in a folder of this run: it is looked at before the next try.
            if (placeTaken && inFolderOfThisRun)
            {
                inFolderOfThisRun = false;

                if (isReachedThroughLink())
                    return Result::fail ("Could not create:\n" + destination.getFullPathName());

                continue;
            }

            if (outcome == Outcome::written)
                break;

            if (outcome == Outcome::writeFailed)
                return Result::fail ("Could not create:\n" + destination.getFullPathName());

            // A damaged entry is the user's to decide, like a file that cannot be written.
            auto ignored = false;

            if (! askAboutDamage (destination, outcome, ignored, wasCancelled))
            {
                if (wasCancelled)
                    return Result::fail ("Could not create:\n" + destination.getFullPathName());

                break;
            }
        }
    }

    return Result::ok();
}
