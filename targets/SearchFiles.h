#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/Links.h"

#include <set>

/** Whether a search walks into folders that links (symbolic links, junctions) lead to. */
enum class LinkHandling
{
    followOnce,     // finding earlier installations: each folder once, never one above the root
    neverFollow     // looking inside an installed item: what lies behind a link is not part of it
};

//==============================================================================
/**
    Walks a folder on a background thread behind a modal progress window and collects the
    files or folders whose names match one of a list of wildcards (ignoring case).
*/
class SearchFileThread : public juce::ThreadWithProgressWindow
{
public:
    SearchFileThread (const juce::File& root, juce::Array<juce::File>& results, int whatToLookFor,
                      bool recursive, const juce::String& wildcards,
                      LinkHandling links = LinkHandling::followOnce);
    ~SearchFileThread() override;

    void run() override;

    /** Starts the walk and shows the window modally until the walk is over, the user cancels
        or a quit is requested; a run without a window (/S) shows none. True when every entry
        below the root was seen. */
    bool runUntilEnded();

    /** Splits a wildcard text at ";" and ",", trims the pieces and drops empty ones. */
    static juce::StringArray splitPatterns (const juce::String& wildcards);

    int entriesSeen = 0;

private:
    juce::File root;
    juce::Array<juce::File>* results;
    int whatToLookFor;
    bool recursive;
    juce::StringArray patterns;
    LinkHandling links;
    std::atomic<bool> walkedEverything { false };
    int delayPerEntry;

    bool walkFolder (const juce::File& folder, std::set<platform::FolderIdentity>& walked);
    bool shouldEnter (const juce::File& folder, std::set<platform::FolderIdentity>& walked);

    std::vector<juce::File> path;       // the folders from the root to the one being walked
    bool identifyEveryFolder = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SearchFileThread)
};

/** How a search ended. */
struct SearchOutcome
{
    int numFound = 0;       // items appended to the list
    bool complete = true;   // false when cancelled or cut short by a quit: the list may be partial
};

/** Searches root for files or folders (File::findFiles / File::findDirectories) matching the
    wildcards and appends them to results, walking into folders behind links as `links` says.
    Blocks while a modal window, invisible for its first second, keeps the message loop running. */
SearchOutcome searchFiles (juce::Array<juce::File>& results, int whatToLookFor, const juce::File& root,
                           bool recursive, const juce::String& wildcards,
                           LinkHandling links = LinkHandling::followOnce);
