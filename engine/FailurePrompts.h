#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Every box the program shows: the failures, the questions a run asks, and its end. All are
    modal alert windows drawn by the look and feel. */
namespace FailurePrompts
{
    enum class Answer
    {
        cancel = 0,     // "Cancel Installation", Escape or closing the box
        retry  = 1,
        ignore = 2
    };

    /** "An error has occurred" with "Retry", "Ignore" and "Cancel Installation". */
    Answer showErrorPrompt (const juce::String& message);

    /** "Internal Error" with "Please contact support: Error Number: " + number + details. */
    void showInternalError (const juce::String& numberAndDetails);

    /** "Internal Error" with a text of its own (the payload lacks a row's content). */
    void showInternalErrorText (const juce::String& message);

    /** "Something went wrong": a start-up failure. */
    void showFailureBox (const juce::String& message);

    /** "Error": an item that could not be written, or a folder that is not used. */
    void showItemError (const juce::String& message);

    /** A box with a title and nothing to decide ("Not Enough Space!", "Please note:"). */
    void showNotice (const juce::String& title, const juce::String& message = {});

    /** The box that ends a run ("Installation has finished!", "Uninstallation canceled!"):
        finished tells an unattended run how it went. */
    void showEndOfRun (const juce::String& title, bool finished);

    /** The command-line options, after what was wrong with the line given (if anything). */
    void showUsage (const juce::String& problem, const juce::String& usage);

    /** A question with an OK button of its own and "Cancel"; true when confirmed. */
    bool confirm (const juce::String& title, const juce::String& message, const juce::String& confirmButton);

    enum class StepResult { done, ignored, cancelled };

    /** Runs a file-system step until it succeeds, asking the user after every failure.
        getMessage is asked after the failure, so it can include the system's error text. */
    StepResult runStep (const std::function<bool()>& step, const std::function<juce::String()>& getMessage);

    //==============================================================================
    /** How a run without a window answers the boxes: none is shown, each one's text goes to
        the setup log, and each question gets a fixed answer. A question is confirmed; a
        failing step is retried a few times, a second apart, and then ends the run ("Ignore"
        is never the answer); every other box counts as a failure, except the end of a
        finished run. */
    class UnattendedAnswers
    {
    public:
        explicit UnattendedAnswers (int retries = 5, int millisecondsBetweenRetries = 1000);

        /** Where the boxes' texts go. */
        std::function<void (const juce::String&)> log;

        /** Records a failure that is not a box (a folder from the command line). */
        void noteFailure (const juce::String& text);

        /** Writes a box's title and text to the log as one line. */
        void write (const juce::String& title, const juce::String& message);

        bool hasFailed() const noexcept { return failed; }
        bool hasFinished() const noexcept { return finished; }

        /** The exit code for a run that ends with exitCodeSoFar set: a code of the wizard's own
            (a broken payload) stays; otherwise 1603 after a failure, 1602 if the run never
            came to its end, 0 when it finished. */
        int getExitCode (int exitCodeSoFar) const;

    private:
        friend Answer showErrorPrompt (const juce::String&);
        friend void showEndOfRun (const juce::String&, bool);

        Answer answerErrorPrompt (const juce::String& message);

        int retries, millisecondsBetweenRetries;
        juce::String lastMessage;
        int timesAsked = 0;
        bool failed = false, finished = false;
    };

    /** Makes every box answer itself through answers (nullptr: show the boxes again). */
    void answerUnattended (UnattendedAnswers* answers);

    /** The answers of an unattended run, or nullptr. */
    UnattendedAnswers* getUnattendedAnswers();

    /** Runs a removal until it succeeds, asking "Could not remove/replace the file" (or the
        directory) after every failure. */
    StepResult runRemoval (const std::function<bool()>& step, const juce::File& item, bool isDirectory);
}
