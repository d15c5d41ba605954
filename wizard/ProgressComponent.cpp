/*
 * Drives and draws the progress panel: setProgress shows the panel for values below 1, stores the
 * value, repaints and then calls pause, which yields to the message loop for 50 ms unless a quit
 * is requested or unattended answers are set. setStatusText changes the text only when it differs,
 * and paint fills the bar from the left in proportion to progress and writes the floored
 * percentage, a blank line and the status.
 */
#include "wizard/ProgressComponent.h"

#include "app/Environment.h"
#include "app/QuitWithExitCode.h"
#include "engine/FailurePrompts.h"

using namespace juce;

void MainContentComponent::ProgressComponent::pause()
{
    // Once the program is to end, the work left is not worth watching; a run without a
    // window has nobody watching.
    if (isQuitRequested() || FailurePrompts::getUnattendedAnswers() != nullptr)
        return;

    Environment::get().pause (50);
}

void MainContentComponent::ProgressComponent::setProgress (float newProgress)
{
    setVisible (newProgress < 1.0f);
    progress = newProgress;
    repaint();
    pause();
}

bool MainContentComponent::ProgressComponent::setStatusText (const String& newText)
{
    if (newText == text)
        return false;

    text = newText;
    repaint();
    return true;
}

String MainContentComponent::ProgressComponent::formatText (float progressValue, const String& statusText)
{
    // Floors rather than rounds, so 0.999 shows 99% and only a value of 1 or more shows 100%.
    return String ((int) std::floor (progressValue * 100.0f)) + "%" + "\n\n" + statusText;
}

void MainContentComponent::ProgressComponent::paint (Graphics& g)
{
    auto w = (float) getWidth();
    auto h = (float) getHeight();

    g.setColour (Colours::white);
    g.fillRect (0.0f, 0.0f, w, h);

    g.setColour (Colours::lightgrey);
    g.fillRect (0.0f, 0.0f, w - jmin (w, (1.0f - progress) * w), h);

    g.setColour (Colours::black);
    g.drawRect (0.0f, 0.0f, w, h, 1.0f);

    g.drawFittedText (formatText (progress, text), 10, 10, jmax (getWidth() - 20, 0), jmax (getHeight() - 20, 0),
                      Justification::centred, -1, 1.0f);
}
