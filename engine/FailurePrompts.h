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

    /** A box with a title and nothing to decide ("Installation has finished!", "Not Enough
        Space!", "Please note:"). */
    void showNotice (const juce::String& title, const juce::String& message = {});

    /** A question with an OK button of its own and "Cancel"; true when confirmed. */
    bool confirm (const juce::String& title, const juce::String& message, const juce::String& confirmButton);

    enum class StepResult { done, ignored, cancelled };

    /** Runs a file-system step until it succeeds, asking the user after every failure.
        getMessage is asked after the failure, so it can include the system's error text. */
    StepResult runStep (const std::function<bool()>& step, const std::function<juce::String()>& getMessage);

    /** Runs a removal until it succeeds, asking "Could not remove/replace the file" (or the
        directory) after every failure. */
    StepResult runRemoval (const std::function<bool()>& step, const juce::File& item, bool isDirectory);
}
