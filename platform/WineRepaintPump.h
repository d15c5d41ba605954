#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
    /** Under Wine, JUCE's Windows peers wait for a display-refresh signal that never comes and
        stop repainting after the first paint. This timer repaints every peer instead; it is only
        created when the program runs under Wine (nullptr otherwise). */
    std::unique_ptr<juce::Timer> createRepaintPumpIfNeeded();
}
