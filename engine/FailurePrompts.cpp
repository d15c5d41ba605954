/*
 * Shows the program's modal alert boxes. Once answerUnattended has installed an UnattendedAnswers,
 * most boxes write their text to its log and answer themselves without a window. The pointer
 * unattended is shared by every function here, so setting or clearing it switches those boxes
 * together. Notices and failure boxes go through noteUnattended, which marks the run failed.
 * showErrorPrompt is answered by answerErrorPrompt, showEndOfRun records whether the run finished,
 * and confirm always says yes. runStep and runRemoval repeat a step through showErrorPrompt until
 * it succeeds or the answer is Ignore or Cancel.
 */
#include "engine/FailurePrompts.h"

#include "app/Environment.h"

using namespace juce;

namespace FailurePrompts
{
// Never deleted here: the caller keeps the answers alive while they are set, and nullptr means the
// boxes are shown.
static UnattendedAnswers* unattended = nullptr;

void answerUnattended (UnattendedAnswers* answers) { unattended = answers; }
UnattendedAnswers* getUnattendedAnswers()          { return unattended; }

/** In an unattended run: the box's text goes to the log and the run counts as failed. */
static bool noteUnattended (const String& title, const String& message)
{
    if (unattended == nullptr)
        return false;

    // Title and text are joined by one space, so "Error:" and "disk full" log as "Error: disk
    // full". An empty message leaves the title alone. noteFailure also sets failed, so getExitCode
    // returns 1603 unless the caller already has a code.
    unattended->noteFailure (title + (message.isNotEmpty() ? " " + message : String()));
    return true;
}

Answer showErrorPrompt (const String& message)
{
    if (unattended != nullptr)
        return unattended->answerErrorPrompt (message);

    auto result = AlertWindow::showYesNoCancelBox (MessageBoxIconType::QuestionIcon, "An error has occurred", message,
                                                   "Retry", "Ignore", "Cancel Installation");
    // showYesNoCancelBox returns 1 for the first button and 2 for the second. Anything else,
    // including the third button or Escape, maps to cancel.
    return result == 1 ? Answer::retry : result == 2 ? Answer::ignore : Answer::cancel;
}

void showInternalError (const String& numberAndDetails)
{
    showInternalErrorText ("Please contact support: Error Number: " + numberAndDetails);
}

void showInternalErrorText (const String& message)
{
    if (noteUnattended ("Internal Error:", message))
        return;

    AlertWindow::showMessageBox (MessageBoxIconType::InfoIcon, "Internal Error", message, "OK");
}

void showFailureBox (const String& message)
{
    if (noteUnattended ("Something went wrong:", message))
        return;

    AlertWindow::showMessageBox (MessageBoxIconType::InfoIcon, "Something went wrong", message, "OK");
}

void showItemError (const String& message)
{
    if (noteUnattended ("Error:", message))
        return;

    AlertWindow::showMessageBox (MessageBoxIconType::InfoIcon, "Error", message, String());
}

void showNotice (const String& title, const String& message)
{
    if (noteUnattended (title, message))
        return;

    AlertWindow::showMessageBox (MessageBoxIconType::InfoIcon, title, message, String());
}

void showUsage (const String& problem, const String& usage)
{
    // There is no unattended check here, so this box is shown even in a run without a window.
    AlertWindow::showMessageBox (MessageBoxIconType::InfoIcon, "Command Line",
                                 problem.isNotEmpty() ? problem + "\n\n" + usage : usage, "OK");
}

void showEndOfRun (const String& title, bool finished)
{
    if (unattended != nullptr)
    {
        // Only the title is logged. When nothing failed, finished decides between 0 and 1602 in
        // getExitCode.
        unattended->write (title, {});
        unattended->finished = finished;
        return;
    }

    AlertWindow::showMessageBox (MessageBoxIconType::InfoIcon, title, {}, String());
}

bool confirm (const String& title, const String& message, const String& confirmButton)
{
    if (unattended != nullptr)
    {
        // The question is logged together with the button that counts as pressed, and the answer
        // is always yes.
        unattended->write (title, message);
        unattended->write ("Answered:", confirmButton);
        return true;
    }

    return AlertWindow::showOkCancelBox (MessageBoxIconType::QuestionIcon, title, message, confirmButton, "Cancel");
}

StepResult runStep (const std::function<bool()>& step, const std::function<String()>& getMessage)
{
    // getMessage is called only after a failure, so it can read the latest error. Unattended, with
    // the default 5 retries and an unchanging message, step runs six times before the answer is
    // cancelled.
    while (! step())
    {
        switch (showErrorPrompt (getMessage()))
        {
            // This break leaves only the switch, so the while loop tries the step again.
            case Answer::retry:  break;
            case Answer::ignore: return StepResult::ignored;
            case Answer::cancel: return StepResult::cancelled;
        }
    }

    return StepResult::done;
}

StepResult runRemoval (const std::function<bool()>& step, const File& item, bool isDirectory)
{
    // The lambda captures item and isDirectory by reference. That holds because runStep calls it
    // only before runRemoval returns.
    return runStep (step, [&]
    {
        return String ("Please close all running applications. Could not remove/replace the ")
               + (isDirectory ? "directory" : "file") + ":\n" + item.getFullPathName();
    });
}
}

//==============================================================================
FailurePrompts::UnattendedAnswers::UnattendedAnswers (int retriesToUse, int millisecondsBetweenRetriesToUse)
    : retries (retriesToUse), millisecondsBetweenRetries (millisecondsBetweenRetriesToUse)
{
}

void FailurePrompts::UnattendedAnswers::write (const String& title, const String& message)
{
    if (log != nullptr)
        log (message.isEmpty() ? title : title + "\n" + message.trimEnd());
}

void FailurePrompts::UnattendedAnswers::noteFailure (const String& text)
{
    failed = true;
    write ("Failed:", text);
}

FailurePrompts::Answer FailurePrompts::UnattendedAnswers::answerErrorPrompt (const String& message)
{
    // The same step failing again: a file another program holds may be let go in a moment.
    timesAsked = message == lastMessage ? timesAsked + 1 : 1;
    // A different message resets timesAsked to 1, so each new failing step gets its own full set
    // of retries.
    lastMessage = message;

    if (timesAsked <= retries)
    {
        write ("An error has occurred:", message);
        write ("Answered:", "Retry (" + String (timesAsked) + " of " + String (retries) + ")");
        // The pause comes before Retry is returned, so the next try of the step waits
        // millisecondsBetweenRetries.
        Environment::get().pause (millisecondsBetweenRetries);
        return Answer::retry;
    }

    noteFailure (message);
    write ("Answered:", "Cancel Installation");
    // Resetting the counter lets a later failure with the same text start again from one instead
    // of being cancelled at once.
    timesAsked = 0;
    lastMessage.clear();
    return Answer::cancel;
}

// A nonzero code from the caller wins, then a failure, then whether the end was reached. For
// example, failed and finished both true give 1603.
int FailurePrompts::UnattendedAnswers::getExitCode (int exitCodeSoFar) const
{
    if (exitCodeSoFar != 0)
        return exitCodeSoFar;

    if (failed)
        return 1603;

    return finished ? 0 : 1602;
}
