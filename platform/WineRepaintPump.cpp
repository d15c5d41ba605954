/*
 * Under Wine, runs a 60 Hz timer that makes every window peer flush its pending repaints. The
 * caller owns the returned timer, and destroying it stops the pump.
 */
#include "platform/WineRepaintPump.h"

#include "platform/Platform.h"

namespace platform
{
namespace
{
    struct WineRepaintPump : public juce::Timer
    {
        void timerCallback() override
        {
            for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
                if (auto* peer = juce::ComponentPeer::getPeer (i))
                    peer->performAnyPendingRepaintsNow();
        }
    };
}

std::unique_ptr<juce::Timer> createRepaintPumpIfNeeded()
{
    if (! isRunningUnderWine())
        return nullptr;

    auto pump = std::make_unique<WineRepaintPump>();
    pump->startTimerHz (60);
    return pump;
}
}
