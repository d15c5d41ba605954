// Clearing a target's place before it is written, and uninstalling a target.

#include "engine/FailurePrompts.h"
#include "targets/PluginLocationInstaller.h"
#include "targets/SearchFiles.h"

using namespace juce;

/** No folder holding more files than this is ever deleted in one go. */
static constexpr int maxFilesToRemove = 150;

bool MainContentComponent::PluginLocationInstaller::removeExisting()
{
    auto item = getTargetFile();
    auto path = item.getFullPathName();
    owner->addLogLine ("Remove File: " + path);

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
        auto search = searchFiles (matching, File::findFiles, item, true, pattern);

        // A cancelled search saw only part of the folder: decide nothing from it.
        if (! search.complete)
            return false;

        if (matching.size() > maxFilesToRemove)
        {
            FailurePrompts::showInternalError ("57846\n" + path);
            return false;
        }

        if (! matching.isEmpty())
            item.setReadOnly (false, true);

        for (auto& file : matching)
            file.deleteFile();
    }

    Array<File> remaining;
    auto search = searchFiles (remaining, File::findFiles, item, true, "*");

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
        item.deleteRecursively();
    }

    item.setReadOnly (false, true);

    if (pattern.isNotEmpty())
        return true;

    auto result = FailurePrompts::runStep ([&item] { return item.deleteRecursively(); },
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
