#include "app/Environment.h"

#include "platform/Platform.h"

using namespace juce;

namespace
{
    /** A quit message ends every modal loop it reaches, so a box shown after a quit request
        (the start-up shows one per missing metadata entry) would vanish unseen. The request is
        therefore passed on once no box has been open for two ticks in a row: a dismissed box's
        loop still runs a few messages before the code that shows the next box goes on. */
    struct DeferredQuit : public Timer
    {
        void timerCallback() override
        {
            if (ModalComponentManager::getInstance()->getNumModalComponents() > 0)
            {
                idleTicks = 0;
                return;
            }

            if (++idleTicks < 2)
                return;

            stopTimer();
            JUCEApplicationBase::quit();
        }

        int idleTicks = 0;
    };

    Environment* current = nullptr;
}

Environment& Environment::get()
{
    static Environment real;
    return current != nullptr ? *current : real;
}

void Environment::use (Environment* environment)
{
    current = environment;
}

//==============================================================================
Environment::Payload Environment::getPayload()
{
    return { corvanePayloadChunkTable, corvanePayloadChunkCount };
}

Environment::Payload Environment::getKeptUninstaller()
{
    return { corvaneUninstallerChunkTable, corvaneUninstallerChunkCount };
}

bool Environment::isKeptUninstaller()
{
    return corvaneIsKeptUninstaller != 0;
}

bool Environment::isOperatingSystem64Bit()
{
    return platform::isOperatingSystem64Bit();
}

int64 Environment::getBytesFreeOnVolume (const File& item)
{
    return platform::getBytesFreeOnVolume (item);
}

void Environment::requestQuit (int exitCode)
{
    quitRequested = true;

    if (auto* app = JUCEApplicationBase::getInstance(); app != nullptr && exitCode >= 0)
        app->setApplicationReturnValue (exitCode);

    static auto* deferredQuit = new DeferredQuit(); // lives until the process ends
    deferredQuit->idleTicks = 0;
    deferredQuit->startTimer (20);
}

bool Environment::isQuitRequested()
{
    // The close button and the system quit through the framework directly.
    return quitRequested || MessageManager::getInstance()->hasStopMessageBeenSent();
}

void Environment::alertCreated (AlertWindow&, const String&, const String&) {}

void Environment::pause (int milliseconds)
{
    MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

int Environment::getSearchDelayPerEntry()
{
    return 0;
}
