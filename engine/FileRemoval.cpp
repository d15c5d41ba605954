// Clearing a target's place before it is written, and uninstalling a target.

#include "engine/FailurePrompts.h"
#include "platform/Links.h"
#include "targets/PluginLocationInstaller.h"
#include "targets/SearchFiles.h"

using namespace juce;

/** No folder holding more files than this is ever deleted in one go. */
static constexpr int maxFilesToRemove = 150;

// What lies behind a link inside an installed item was never installed: it may be a user's own
// folder or a system one. Removal takes a link away as a link and never looks behind it.

/** Deletes one file found by a search; a link among them goes as a link. */
static bool removeEntry (const File& file)
{
    return platform::isLink (file) ? platform::removeLink (file) : file.deleteFile();
}

/** Clears the read-only attribute of the item and of everything below it, except links. */
static void clearReadOnly (const File& item)
{
    if (platform::isLink (item))
        return;

    item.setReadOnly (false, false);

    if (item.isDirectory())
        for (auto& child : item.findChildFiles (File::findFilesAndDirectories, false))
            clearReadOnly (child);
}

bool MainContentComponent::PluginLocationInstaller::removeExisting()
{
    auto item = getTargetFile();
    auto path = item.getFullPathName();
    owner->addLogLine ("Remove File: " + path);

    // A link at the item's place, also one whose target has gone, is taken away as the link.
    if (platform::isLink (item))
    {
        owner->addLogLine ("Remove Single File: " + path);

        auto result = FailurePrompts::runStep ([&item] { return platform::removeLink (item); },
                                               [&path] { return "Please close all running applications. "
                                                                "Could not remove/replace the file:\n" + path; });
        return result != FailurePrompts::StepResult::cancelled;
    }

    if (item.existsAsFile())
    {
        owner->addLogLine ("Remove Single File: " + path);

        // A read-only file could never be removed, whatever the user answered.
        item.setReadOnly (false);

        auto result = FailurePrompts::runStep ([&item] { return item.deleteFile(); },
                                               [&path] { return "Please close all running applications. "
                                                                "Could not remove/replace the file:\n" + path; });
        return result != FailurePrompts::StepResult::cancelled;
    }

    if (! item.exists())
        return true;

    owner->addLogLine ("Remove Folder: " + path);
    auto pattern = getReplacePattern();

    if (pattern.isNotEmpty())
    {
        owner->addLogLine ("Delete/Replace Files");

        Array<File> matching;
        auto search = searchFiles (matching, File::findFiles, item, true, pattern, LinkHandling::neverFollow);

        // A cancelled search saw only part of the folder: decide nothing from it.
        if (! search.complete)
            return false;

        if (matching.size() > maxFilesToRemove)
        {
            FailurePrompts::showInternalError ("57846\n" + path);
            return false;
        }

        if (! matching.isEmpty())
            clearReadOnly (item);

        for (auto& file : matching)
            removeEntry (file);
    }

    Array<File> remaining;
    auto search = searchFiles (remaining, File::findFiles, item, true, "*", LinkHandling::neverFollow);

    if (! search.complete)
        return false;

    if (pattern.isEmpty() && remaining.size() > maxFilesToRemove)
    {
        FailurePrompts::showInternalError ("82468\n" + path);
        return false;
    }

    if (pattern.isNotEmpty() && remaining.isEmpty())
    {
        owner->addLogLine ("Delete Empty Folder " + path);
        platform::deleteTree (item);
    }

    if (pattern.isNotEmpty())
    {
        clearReadOnly (item);
        return true;
    }

    auto result = FailurePrompts::runStep ([&item] { return platform::deleteTree (item); },
                                           [&path] { return "Please close all running applications. "
                                                            "Could not remove/replace the directory:\n" + path; });
    return result != FailurePrompts::StepResult::cancelled;
}

bool MainContentComponent::PluginLocationInstaller::uninstall()
{
    if (! installToggle.getToggleState())
        return true;

    if (getTargetName().length() < 3)
    {
        FailurePrompts::showInternalError ("28654\n" + getTargetName());
        return false;
    }

    if (! checkWayToItem())
        return true;

    if (! removeExisting())
        return false;

    markFinished();
    return true;
}

void MainContentComponent::PluginLocationInstaller::markFinished()
{
    statusText = "finished";
    repaint();
}
