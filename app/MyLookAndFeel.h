#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

//==============================================================================
/**
    The program's look: LookAndFeel_V3 everywhere, except for message and progress boxes,
    which are white with a thin black outline, a large character as their icon and 50 pixels
    more room. Also carries the typeface of the text logo.
*/
class MyLookAndFeel : public juce::LookAndFeel_V3
{
public:
    MyLookAndFeel();
    ~MyLookAndFeel() override;

    //==============================================================================
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    int getAlertBoxWindowFlags() override;

    //==============================================================================
    /** The size of the character icon for a box of this height. */
    static int getAlertIconSize (int boundsHeight, int textAreaHeight, bool hasExtraComponentsOrManyButtons);

    juce::Typeface::Ptr boldItalicTypeface;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyLookAndFeel)
};
