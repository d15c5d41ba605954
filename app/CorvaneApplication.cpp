#include "app/CorvaneApplication.h"

#include "platform/WineRepaintPump.h"
#include "wizard/MainContentComponent.h"

CorvaneApplication::CorvaneApplication() = default;

CorvaneApplication::~CorvaneApplication()
{
    mainWindow = nullptr;
}

//==============================================================================
const juce::String CorvaneApplication::getApplicationName()    { return "Corvane"; }
const juce::String CorvaneApplication::getApplicationVersion() { return "1.0.0"; }
bool CorvaneApplication::moreThanOneInstanceAllowed()          { return true; }

void CorvaneApplication::initialise (const juce::String& commandLineParameters)
{
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
    repaintPump = platform::createRepaintPumpIfNeeded();
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), commandLineParameters, &lookAndFeel);
}

void CorvaneApplication::shutdown()
{
    mainWindow = nullptr;
    repaintPump = nullptr;
    juce::Desktop::getInstance().setDefaultLookAndFeel (nullptr);
}

void CorvaneApplication::anotherInstanceStarted (const juce::String&) {}

void CorvaneApplication::systemRequestedQuit()
{
    quit();
}

//==============================================================================
CorvaneApplication::MainWindow::MainWindow (const juce::String& name, const juce::String& commandLine,
                                            MyLookAndFeel* lookAndFeelToUse)
    : DocumentWindow (name, juce::Colour (0xffd3d3d3), DocumentWindow::allButtons, false)
{
    // The native window is made once, when everything about it is known: each change of its
    // style after that would make it anew, which costs a noticeable part of the start.
    setUsingNativeTitleBar (true);
    setContentOwned (new MainContentComponent (commandLine, lookAndFeelToUse), true);
    centreWithSize (getWidth(), getHeight());
    addToDesktop();
    setVisible (true);
    toFront (true);
}

void CorvaneApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
