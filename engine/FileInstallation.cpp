// Writing one target from the payload archive.

#include "engine/FailurePrompts.h"
#include "payload/PayloadLayout.h"
#include "platform/Platform.h"
#include "targets/PluginLocationInstaller.h"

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

/** Writes the bytes, also when there are none: the framework deletes the file for zero bytes.
    A folder in the file's place makes the write fail: Wine would move it aside and succeed. */
static bool writeFile (const File& file, const MemoryBlock& bytes)
{
    if (file.isDirectory())
        return false;

    if (bytes.isEmpty())
        return file.deleteFile() && file.create().wasOk();

    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

bool Row::writeSingleFile (const File& targetItem)
{
    std::unique_ptr<InputStream> stream (owner->openEntry (getZipPath()));

    if (stream == nullptr)
    {
        FailurePrompts::showInternalError ("42568\n" + targetItem.getFullPathName());
        return true;
    }

    MemoryBlock bytes;
    stream->readIntoMemoryBlock (bytes, -1);

    auto answer = FailurePrompts::runStep ([&] { return writeFile (targetItem, bytes); },
                                           [&] { return "Please close all running applications. Could not create the file:\n"
                                                        + targetItem.getFullPathName(); });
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

        auto result = owner->extractFolder (getZipPath(), targetItem);

        if (result.failed())
            AlertWindow::showMessageBox (MessageBoxIconType::InfoIcon, "Error",
                                         "Could not create:\n" + targetItem.getFullPathName() + "\n" + result.getErrorMessage(),
                                         String());

        targetItem.setReadOnly (true, false);
    }

    auto destination = getDestinationFolder().getFullPathName();

    for (auto& key : getSettingsKeys())
        owner->properties.setValue (key, destination);

    markFinished();
    return true;
}

//==============================================================================
Result MainContentComponent::extractFolder (const String& prefix, const File& targetFolder)
{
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

        if (mapped.isFolder)
        {
            auto created = destination.createDirectory();

            if (created.failed())
                return Result::fail (destination.getFullPathName() + "\n" + created.getErrorMessage());

            continue;
        }

        std::unique_ptr<InputStream> stream (openEntry (entry->filename));

        if (stream == nullptr)
        {
            FailurePrompts::showInternalError ("553565732");
            continue;
        }

        if (entry->isSymbolicLink)
        {
            auto linkTarget = PayloadLayout::resolveLinkTarget (destination, stream->readEntireStreamAsString());

            if (! PayloadLayout::isInside (linkTarget, targetFolder))
                return Result::fail ("Could not create:\n" + destination.getFullPathName());

            if (! platform::createSymbolicLink (destination, linkTarget))
                return Result::fail ("Failed to create symbolic link: " + destination.getFullPathName());

            continue;
        }

        MemoryBlock bytes;
        stream->readIntoMemoryBlock (bytes, -1);

        if (! writeFile (destination, bytes))
            return Result::fail ("Could not create:\n" + destination.getFullPathName());
    }

    return Result::ok();
}
