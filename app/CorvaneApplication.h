#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "app/MyLookAndFeel.h"

//==============================================================================
/**
    The application object: installs the look and feel and opens the one main window.
*/
class CorvaneApplication : public juce::JUCEApplication
{
public:
    CorvaneApplication();
    ~CorvaneApplication() override;

    //==============================================================================
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLineParameters) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    //==============================================================================
    /** The top-level window; its content is the MainContentComponent. */
    class MainWindow : public juce::DocumentWindow
    {
    public:
        MainWindow (const juce::String& name, const juce::String& commandLine, MyLookAndFeel* lookAndFeel);

        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    MyLookAndFeel lookAndFeel;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<juce::Timer> repaintPump;
};
