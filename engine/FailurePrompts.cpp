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
    AlertWindow::showMessageBox (MessageBoxIconType::InfoIcon, "Internal Error",
                                 "Please contact support: Error Number: " + numberAndDetails, String());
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
}
