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

bool MainContentComponent::PluginLocationInstaller::removeExisting()
{
    auto item = getTargetFile();
    auto path = item.getFullPathName();
    owner->addLogLine ("Remove File: " + path);

    // A link at the item's place, also one whose target has gone, is taken away as the link.
    if (platform::isLink (item))
    {
        owner->addLogLine ("Remove Single File: " + path);

        auto result = FailurePrompts::runRemoval ([&item] { return platform::removeLink (item); }, item, false);
        return result != FailurePrompts::StepResult::cancelled;
    }

    if (item.existsAsFile())
    {
        owner->addLogLine ("Remove Single File: " + path);

        // A read-only file could never be removed, whatever the user answered.
        item.setReadOnly (false);

        auto result = FailurePrompts::runRemoval ([&item] { return item.deleteFile(); }, item, false);
        return result != FailurePrompts::StepResult::cancelled;
    }

    if (! item.exists())
        return true;

    owner->addLogLine ("Remove Folder: " + path);
    auto pattern = getReplacePattern();
    auto flagsCleared = false;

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
        {
            platform::clearReadOnly (item);
            flagsCleared = true;
        }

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
        flagsCleared = true;
    }

    // A library folder that keeps the user's files is walked once for its flags.
    if (pattern.isNotEmpty())
    {
        if (! flagsCleared)
            platform::clearReadOnly (item);

        return true;
    }

    auto result = FailurePrompts::runRemoval ([&item] { return platform::deleteTree (item); }, item, true);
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
    finished = true;
    repaint();
}
