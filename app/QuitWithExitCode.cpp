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

namespace
{
    /** A quit message ends every modal loop it reaches, so a box shown after a quit request
        (the start-up shows one per missing metadata entry) would vanish unseen. The request is
        therefore passed on once no box is open. */
    struct DeferredQuit : public juce::Timer
    {
        void timerCallback() override
        {
            if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
                return;

            stopTimer();
            juce::JUCEApplicationBase::quit();
        }
    };

    void requestQuit()
    {
        static auto* deferredQuit = new DeferredQuit(); // lives until the process ends
        deferredQuit->startTimer (10);
    }
}

void quitWithExitCode (int code)
{
    if (quitHandler())
        return quitHandler() (code);

    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->setApplicationReturnValue (code);

    requestQuit();
}

void quitApplication()
{
    if (quitHandler())
        return quitHandler() (-1);

    requestQuit();
}
