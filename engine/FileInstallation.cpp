// Writing one target from the payload archive.

#include "engine/FailurePrompts.h"
#include "payload/PayloadLayout.h"
#include "platform/Links.h"
#include "platform/Platform.h"
#include "targets/PluginLocationInstaller.h"

#include <unordered_set>

using namespace juce;

using Row = MainContentComponent::PluginLocationInstaller;

bool Row::createFolderWithPrompt (const File& folder)
{
    Result lastResult = Result::ok();

    auto answer = FailurePrompts::runStep ([&] { lastResult = folder.createDirectory(); return lastResult.wasOk(); },
                                           [&] { return "Please close all running applications. Could not create the directory:\n"
                                                        + folder.getFullPathName() + "\n" + lastResult.getErrorMessage(); });
    return answer != FailurePrompts::StepResult::cancelled;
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

/** Writes an archive entry to a file (an empty one for an empty entry). A file that does not
    come out whole is removed again: nothing partial or damaged stays under its name.
    placeMayHoldFolder is false where only this run has written: no folder of the user's
    can be in the file's place there. */
static Outcome writeEntryToFile (const PayloadIndex& index, int entry, const File& file, bool placeMayHoldFolder = true)
{
    // A folder in the file's place is left alone: the write fails, as it does on Windows.
    if (placeMayHoldFolder && file.isDirectory())
        return Outcome::writeFailed;

    auto outcome = Outcome::writeFailed;

    {
        FileOutputStream out (file);

        // A file that another program holds is left as it is.
        if (out.failedToOpen())
            return Outcome::writeFailed;

        // A file still there from before is overwritten from its start.
        if (out.getPosition() == 0 || (out.setPosition (0) && out.truncate().wasOk()))
        {
            outcome = index.writeEntry (entry, out);

            // Moving back pushes out the buffered bytes, and records their failure, without
            // forcing every file to disk as flush() would.
            out.setPosition (0);

            if (outcome == Outcome::written && out.getStatus().failed())
                outcome = Outcome::writeFailed;
        }
    }

    if (outcome != Outcome::written)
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

    if (folder.getFullPathName().isEmpty())
        return true;

    if (! folder.isDirectory())
    {
        owner->addLogLine ("Create Path: " + folder.getFullPathName());

        if (! createFolderWithPrompt (folder))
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
        if (! createFolderWithPrompt (targetItem))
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

Result MainContentComponent::extractFolder (const String& prefix, const File& targetFolder, bool& wasCancelled)
{
    // Folders that held nothing when this run came to them and that no link leads to: all
    // they hold is what this run wrote, so the places in them need no look for links or
    // folders. Under Wine each look at a path that is not there yet reads its whole folder,
    // and these looks were most of the cost of a library of thousands of files. Once this run
    // has made a link, a later entry could lead through it: from then on every place is looked at.
    std::unordered_set<String> foldersOfThisRun;
    auto madeLink = false;

    if (! platform::isLink (targetFolder) && isEmptyFolder (targetFolder))
        foldersOfThisRun.insert (targetFolder.getFullPathName());

    for (int i = 0; i < payloadZip->getNumEntries(); ++i)
    {
        auto* entry = payloadZip->getEntry (i);

        if (! entry->filename.startsWith (prefix))
            continue;

        auto mapped = PayloadLayout::mapEntry (entry->filename, prefix);

        if (mapped.skip)
            continue;

        auto destination = targetFolder.getChildFile (mapped.relativePath);

        // An entry must never reach outside the folder it is installed into.
        if (! mapped.isSafe || ! PayloadLayout::isInside (destination, targetFolder))
            return Result::fail ("Could not create:\n" + targetFolder.getFullPathName() + "\\" + mapped.relativePath);

        auto inFolderOfThisRun = foldersOfThisRun.count (destination.getParentDirectory().getFullPathName()) > 0;

        // Nor through a link already inside it, which may lead anywhere. A link entry replaces
        // a link at its own place, so only the folders above it count.
        if (! inFolderOfThisRun
            && platform::isReachedThroughLink (entry->isSymbolicLink ? destination.getParentDirectory() : destination, targetFolder))
            return Result::fail ("Could not create:\n" + destination.getFullPathName());

        if (mapped.isFolder)
        {
            auto isNew = inFolderOfThisRun || ! destination.exists();
            auto created = destination.createDirectory();

            if (created.failed())
                return Result::fail (destination.getFullPathName() + "\n" + created.getErrorMessage());

            if (isNew && ! madeLink)
                foldersOfThisRun.insert (destination.getFullPathName());

            continue;
        }

        auto found = payloadIndex->indexOf (entry->filename);

        if (found < 0)
        {
            FailurePrompts::showInternalError ("553565732");
            continue;
        }

        if (entry->isSymbolicLink)
        {
            std::unique_ptr<InputStream> stream (payloadZip->createStreamForEntry (found));
            auto linkTarget = PayloadLayout::resolveLinkTarget (destination, stream->readEntireStreamAsString());

            if (! PayloadLayout::isInside (linkTarget, targetFolder))
                return Result::fail ("Could not create:\n" + destination.getFullPathName());

            if (! platform::createSymbolicLink (destination, linkTarget))
                return Result::fail ("Failed to create symbolic link: " + destination.getFullPathName());

            madeLink = true;
            foldersOfThisRun.clear();
            continue;
        }

        for (;;)
        {
            auto outcome = writeEntryToFile (*payloadIndex, found, destination, ! inFolderOfThisRun);

            if (outcome == Outcome::written)
                break;

            if (outcome == Outcome::writeFailed)
                return Result::fail ("Could not create:\n" + destination.getFullPathName());

            // A damaged entry is the user's to decide, like a file that cannot be written.
            auto answer = FailurePrompts::showErrorPrompt (getFileMessage (destination, outcome));

            if (answer == FailurePrompts::Answer::cancel)
            {
                wasCancelled = true;
                return Result::fail ("Could not create:\n" + destination.getFullPathName());
            }

            if (answer == FailurePrompts::Answer::ignore)
                break;
        }
    }

    return Result::ok();
}
