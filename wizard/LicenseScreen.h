/*
 * Declares the licence page nested in MainContentComponent. The page listens to its own two
 * buttons and keeps its editor and buttons public, so the owner and the tests can reach them.
 */
#pragma once

#include "wizard/MainContentComponent.h"

//==============================================================================
/**
    The licence agreement, laid over the wizard until the user presses "I Agree".
*/
class MainContentComponent::LicenseScreen : public juce::Component,
                                            public juce::Button::Listener
{
public:
    LicenseScreen (const juce::String& agreementText, MainContentComponent* owner);
    ~LicenseScreen() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    juce::TextEditor textEditor;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton agreeButton { "I Agree" };

private:
    // Not owned. Used to fade the page out and to post the start command.
    MainContentComponent* owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LicenseScreen)
};
