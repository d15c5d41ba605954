#include "app/QuitWithExitCode.h"

#include <juce_gui_basics/juce_gui_basics.h>

static std::function<void (int)>& quitHandler()
{
    static std::function<void (int)> handler;
    return handler;
}

void setQuitHandlerForTesting (std::function<void (int)> handler)
{
    quitHandler() = std::move (handler);
}

void quitWithExitCode (int code)
{
    if (quitHandler())
        return quitHandler() (code);

    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->setApplicationReturnValue (code);

    juce::JUCEApplicationBase::quit();
}

void quitApplication()
{
    if (quitHandler())
        return quitHandler() (-1);

    juce::JUCEApplicationBase::quit();
}
