#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The two ways the engine reports a failure. */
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

    enum class StepResult { done, ignored, cancelled };

    /** Runs a file-system step until it succeeds, asking the user after every failure.
        getMessage is asked after the failure, so it can include the system's error text. */
    StepResult runStep (const std::function<bool()>& step, const std::function<juce::String()>& getMessage);
}
