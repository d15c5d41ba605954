#pragma once

#include "wizard/MainContentComponent.h"

//==============================================================================
/**
    A small panel with a bar, the percentage and the last setup-log line. It shows itself for
    values below 1 and hides at 1; every change lets the message loop run for 50 ms so the
    window keeps painting while synchronous work goes on.
*/
class MainContentComponent::ProgressComponent : public juce::Component
{
public:
    ProgressComponent() = default;
    ~ProgressComponent() override = default;

    /** Shows (below 1) or hides (1 or more) the panel, repaints it and runs the message loop. */
    void setProgress (float newProgress);

    /** Makes a log line the status text; returns false when it was already shown. */
    bool setStatusText (const juce::String& newText);

    /** The percentage line and the status line as painted. */
    static juce::String formatText (float progress, const juce::String& text);

    void paint (juce::Graphics&) override;

    float progress = 1.0f;
    juce::String text;

    /** Runs the message loop for the prescribed 50 ms. */
    static void pause();

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressComponent)
};
