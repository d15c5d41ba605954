#include "app/QuitWithExitCode.h"

#include <juce_gui_basics/juce_gui_basics.h>

static std::function<void (int)>& quitHandler()
{
    static std::function<void (int)> handler;
    return handler;
}

static bool quitRequested = false;

void setQuitHandlerForTesting (std::function<void (int)> handler)
{
    quitHandler() = std::move (handler);
}

void forgetQuitRequestForTesting()
{
    quitRequested = false;
}

bool isQuitRequested()
{
    // The close button and the system quit through the framework directly.
    return quitRequested || juce::MessageManager::getInstance()->hasStopMessageBeenSent();
}

namespace
{
    /** A quit message ends every modal loop it reaches, so a box shown after a quit request
        (the start-up shows one per missing metadata entry) would vanish unseen. The request is
        therefore passed on once no box has been open for two ticks in a row: a dismissed box's
        loop still runs a few messages before the code that shows the next box goes on. */
    struct DeferredQuit : public juce::Timer
    {
        void timerCallback() override
        {
            if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
            {
                idleTicks = 0;
                return;
            }

            if (++idleTicks < 2)
                return;

            stopTimer();
            juce::JUCEApplicationBase::quit();
        }

        int idleTicks = 0;
    };

    void requestQuit()
    {
        static auto* deferredQuit = new DeferredQuit(); // lives until the process ends
        deferredQuit->idleTicks = 0;
        deferredQuit->startTimer (20);
    }
}

void quitWithExitCode (int code)
{
    quitRequested = true;

    if (quitHandler())
        return quitHandler() (code);

    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->setApplicationReturnValue (code);

    requestQuit();
}

void quitApplication()
{
    quitRequested = true;

    if (quitHandler())
        return quitHandler() (-1);

    requestQuit();
}
