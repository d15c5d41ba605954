/*
 * The licence page shows the agreement as read-only text above Cancel and I Agree. I Agree fades
 * the page out and posts command 1 to the owner, which starts the scan. Cancel quits the
 * application.
 */
#include "wizard/LicenseScreen.h"

#include "app/QuitWithExitCode.h"

using namespace juce;

MainContentComponent::LicenseScreen::LicenseScreen (const String& agreementText, MainContentComponent* ownerToUse)
    : owner (ownerToUse)
{
    textEditor.setMultiLine (true);
    textEditor.setReadOnly (true);
    textEditor.setText (agreementText, true);

    cancelButton.addListener (this);
    agreeButton.addListener (this);

    addAndMakeVisible (cancelButton);
    addAndMakeVisible (agreeButton);
    addAndMakeVisible (textEditor);
}

MainContentComponent::LicenseScreen::~LicenseScreen() = default;

void MainContentComponent::LicenseScreen::paint (Graphics& g)
{
    g.fillAll (Colour (0xff001f36));
}

void MainContentComponent::LicenseScreen::resized()
{
    auto w = getWidth();
    auto h = getHeight();

    // The editor height is clamped at 0 for page heights under 110. The buttons keep 80 pixels and
    // split the width, so a width of 601 gives 285 each.
    textEditor.setBounds (10, 10, jmax (0, w - 20), jmax (0, h - 110));
    cancelButton.setBounds (10, h - 90, w / 2 - 15, 80);
    agreeButton.setBounds (w / 2 + 5, h - 90, w / 2 - 15, 80);
}

void MainContentComponent::LicenseScreen::buttonClicked (Button* button)
{
    if (button == &agreeButton)
    {
        owner->animator.fadeOut (this, 1000);
        owner->postCommandMessage (1);
    }
    else if (button == &cancelButton)
    {
        quitApplication();
    }
}
