#include "targets/SearchFiles.h"

#include "app/QuitWithExitCode.h"

using namespace juce;

SearchFileThread::SearchFileThread (const File& rootToSearch, Array<File>& resultList, int typesToFind,
                                    bool searchRecursively, const String& wildcards)
    : ThreadWithProgressWindow ("Search for previously installed " + wildcards + ", please wait",
                                false, true, 10000, String(), nullptr),
      root (rootToSearch),
      results (&resultList),
      whatToLookFor (typesToFind),
      recursive (searchRecursively),
      patterns (splitPatterns (wildcards))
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
    // A link that points back up the tree is not followed again, so the walk always ends.
    for (const auto& entry : RangedDirectoryIterator (root, recursive, "*", whatToLookFor, File::FollowSymlinks::noCycles))
    {
        setStatusMessage (String (entriesSeen));

        auto file = entry.getFile();
        auto name = file.getFullPathName().fromLastOccurrenceOf ("\\", false, false);

        for (auto& pattern : patterns)
        {
            if (name.matchesWildcard (pattern, true))
            {
                results->add (file);
                break;
            }
        }

        ++entriesSeen;

        if (delayPerEntryForTesting > 0)
            wait (delayPerEntryForTesting);

        if (threadShouldExit())
            return;
    }

    walkedEverything = true;
}

bool SearchFileThread::runUntilEnded()
{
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
SearchFileThread::InternalTimer::InternalTimer (std::function<void()> callbackToUse)
    : callback (std::move (callbackToUse))
{
}

SearchFileThread::InternalTimer::~InternalTimer()
{
    stopTimer();
}

void SearchFileThread::InternalTimer::timerCallback()
{
    stopTimer();
    callback();
}

//==============================================================================
SearchOutcome searchFiles (Array<File>& results, int whatToLookFor, const File& root, bool recursive,
                           const String& wildcards)
{
    SearchOutcome outcome;

    // A search started after a quit would only hold the program up.
    if (isQuitRequested())
    {
        outcome.complete = false;
        return outcome;
    }

    auto sizeBefore = results.size();
    auto thread = std::make_unique<SearchFileThread> (root, results, whatToLookFor, recursive, wildcards);
    Component::SafePointer<Component> window (thread->getAlertWindow());
    window->setAlpha (0.0f);

    auto timer = std::make_unique<SearchFileThread::InternalTimer> ([window]
    {
        if (window != nullptr)
            window->setAlpha (1.0f);
    });
    timer->startTimer (1000);

    outcome.complete = thread->runUntilEnded();

    timer = nullptr;
    thread = nullptr;

    outcome.numFound = results.size() - sizeBefore;
    return outcome;
}
