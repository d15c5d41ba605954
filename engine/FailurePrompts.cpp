#include "engine/FailurePrompts.h"

using namespace juce;

namespace FailurePrompts
{
Answer showErrorPrompt (const String& message)
{
    auto result = AlertWindow::showYesNoCancelBox (MessageBoxIconType::QuestionIcon, "An error has occurred", message,
                                                   "Retry", "Ignore", "Cancel Installation");
    return result == 1 ? Answer::retry : result == 2 ? Answer::ignore : Answer::cancel;
}

void showInternalError (const String& numberAndDetails)
{
    showInternalErrorText ("Please contact support: Error Number: " + numberAndDetails);
}

void showInternalErrorText (const String& message)
{
    AlertWindow::showMessageBox (MessageBoxIconType::InfoIcon, "Internal Error", message, "OK");
}

void showFailureBox (const String& message)
{
    AlertWindow::showMessageBox (MessageBoxIconType::InfoIcon, "Something went wrong", message, "OK");
}

void showItemError (const String& message)
{
    AlertWindow::showMessageBox (MessageBoxIconType::InfoIcon, "Error", message, String());
}

void showNotice (const String& title, const String& message)
{
    AlertWindow::showMessageBox (MessageBoxIconType::InfoIcon, title, message, String());
}

bool confirm (const String& title, const String& message, const String& confirmButton)
{
    return AlertWindow::showOkCancelBox (MessageBoxIconType::QuestionIcon, title, message, confirmButton, "Cancel");
}

StepResult runStep (const std::function<bool()>& step, const std::function<String()>& getMessage)
{
    while (! step())
    {
        switch (showErrorPrompt (getMessage()))
        {
            case Answer::retry:  break;
            case Answer::ignore: return StepResult::ignored;
            case Answer::cancel: return StepResult::cancelled;
        }
    }

    return StepResult::done;
}

StepResult runRemoval (const std::function<bool()>& step, const File& item, bool isDirectory)
{
    return runStep (step, [&]
    {
        return String ("Please close all running applications. Could not remove/replace the ")
               + (isDirectory ? "directory" : "file") + ":\n" + item.getFullPathName();
    });
}
}
