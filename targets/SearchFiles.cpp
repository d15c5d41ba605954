#include "targets/SearchFiles.h"

#include "app/Environment.h"
#include "app/QuitWithExitCode.h"
#include "engine/FailurePrompts.h"

using namespace juce;

SearchFileThread::SearchFileThread (const File& rootToSearch, Array<File>& resultList, int typesToFind,
                                    bool searchRecursively, const String& wildcards, LinkHandling linkHandling)
    : ThreadWithProgressWindow ("Search for previously installed " + wildcards + ", please wait",
                                false, true, 10000, String(), nullptr),
      root (rootToSearch),
      results (&resultList),
      whatToLookFor (typesToFind),
      recursive (searchRecursively),
      patterns (splitPatterns (wildcards)),
      links (linkHandling),
      delayPerEntry (Environment::get().getSearchDelayPerEntry())
{
}

SearchFileThread::~SearchFileThread() = default;

StringArray SearchFileThread::splitPatterns (const String& wildcards)
{
    auto parts = StringArray::fromTokens (wildcards, ";,", "\"'");
    parts.trim();
    parts.removeEmptyStrings();
    return parts;
}

void SearchFileThread::run()
{
    std::set<platform::FolderIdentity> walked;

    if (links == LinkHandling::neverFollow)
    {
        // A root that is itself a link leads out of the item being looked at.
        if (platform::isLink (root))
        {
            walkedEverything = true;
            return;
        }
    }
    else
    {
        // The root and the folders above it count as walked: a link back up the tree is not
        // followed, or the walk would see the root again, and again.
        for (auto folder = root;; folder = folder.getParentDirectory())
        {
            platform::FolderIdentity identity;

            if (platform::getFolderIdentity (folder, identity))
                walked.insert (identity);

            if (folder.getParentDirectory() == folder)
                break;
        }
    }

    identifyEveryFolder = false;
    path = { root };
    walkedEverything = walkFolder (root, walked);
}

bool SearchFileThread::walkFolder (const File& folder, std::set<platform::FolderIdentity>& walked)
{
    for (const auto& entry : RangedDirectoryIterator (folder, false, "*", File::findFilesAndDirectories))
    {
        setStatusMessage (String (entriesSeen));

        auto file = entry.getFile();
        auto isFolder = entry.isDirectory();

        if ((whatToLookFor & (isFolder ? File::findDirectories : File::findFiles)) != 0)
        {
            auto name = file.getFullPathName().fromLastOccurrenceOf ("\\", false, false);

            for (auto& pattern : patterns)
            {
                if (name.matchesWildcard (pattern, true))
                {
                    results->add (file);
                    break;
                }
            }
        }

        ++entriesSeen;

        if (delayPerEntry > 0)
            wait (delayPerEntry);

        if (threadShouldExit())
            return false;

        if (isFolder && recursive && shouldEnter (file, walked))
        {
            path.push_back (file);
            auto walkedAll = walkFolder (file, walked);
            path.pop_back();

            if (! walkedAll)
                return false;
        }
    }

    return true;
}

bool SearchFileThread::shouldEnter (const File& folder, std::set<platform::FolderIdentity>& walked)
{
    if (links == LinkHandling::neverFollow)
        return ! platform::isLink (folder);

    // Until the walk meets a link, every folder it reaches is a new one, and asking each for its
    // identity would cost a handle per folder. At the first link, the folders on the way to it
    // count as walked, so a link back to one of them is not followed; from then on every folder
    // is identified.
    if (! identifyEveryFolder)
    {
        if (! platform::isLink (folder))
            return true;

        identifyEveryFolder = true;

        for (auto& onTheWay : path)
        {
            platform::FolderIdentity identity;

            if (platform::getFolderIdentity (onTheWay, identity))
                walked.insert (identity);
        }
    }

    // Each folder is walked once, whichever links lead to it.
    platform::FolderIdentity identity;

    if (! platform::getFolderIdentity (folder, identity))
        return ! platform::isLink (folder);

    return walked.insert (identity).second;
}

bool SearchFileThread::runUntilEnded()
{
    // A run without a window walks without one too: the window, even while it is still
    // transparent, would be on the screen and take the focus from whatever the user is doing.
    if (FailurePrompts::getUnattendedAnswers() != nullptr)
    {
        startThread (Thread::Priority::normal);

        while (isThreadRunning() && ! isQuitRequested())
            MessageManager::getInstance()->runDispatchLoopUntil (5);

        stopThread (10000);
        return walkedEverything;
    }

    launchThread (Thread::Priority::normal);
    auto* window = getAlertWindow();

    // The framework's runThread waits for a timer that never fires once a quit message has been
    // posted, and would spin for ever. This wait also ends at a quit request, and as soon as the
    // walk is over.
    while (isThreadRunning() && window->isCurrentlyModal (false) && ! isQuitRequested())
        MessageManager::getInstance()->runDispatchLoopUntil (5);

    // The walk stops after the entry it is looking at.
    stopThread (10000);
    window->exitModalState (0);
    window->setVisible (false);
    return walkedEverything;
}

//==============================================================================
SearchOutcome searchFiles (Array<File>& results, int whatToLookFor, const File& root, bool recursive,
                           const String& wildcards, LinkHandling links)
{
    SearchOutcome outcome;

    // A search started after a quit would only hold the program up.
    if (isQuitRequested())
    {
        outcome.complete = false;
        return outcome;
    }

    auto sizeBefore = results.size();
    auto thread = std::make_unique<SearchFileThread> (root, results, whatToLookFor, recursive, wildcards, links);
    Component::SafePointer<Component> window (thread->getAlertWindow());
    window->setAlpha (0.0f);

    // The window shows itself after a second; one that has gone by then is left alone.
    Timer::callAfterDelay (1000, [window]
    {
        if (window != nullptr)
            window->setAlpha (1.0f);
    });

    outcome.complete = thread->runUntilEnded();
    thread = nullptr;

    outcome.numFound = results.size() - sizeBefore;
    return outcome;
}
