#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The window of the setup log. Its close button hides it until the next reveal. */
class SetupLogWindow : public juce::DocumentWindow
{
public:
    using DocumentWindow::DocumentWindow;

    void closeButtonPressed() override;
};

/** A report on the machine: time, system, user, processor, memory and folders, one value a line,
    each line ended with lineSeparator. */
juce::String createSystemReport (const juce::String& lineSeparator);
