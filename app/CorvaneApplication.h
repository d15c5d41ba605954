#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "app/CommandLineOptions.h"
#include "app/MyLookAndFeel.h"
#include "engine/FailurePrompts.h"
#include "platform/Integration.h"

class MainContentComponent;

//==============================================================================
/**
    The application object: reads the command line, makes sure no other copy runs, installs
    the look and feel and opens the one main window; or, for an unattended run (/S), runs the
    main content without any window and answers every box itself.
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
    /** Ends a start that has nothing to do beyond a box: usage, a bad command line, another
        copy running. */
    void endStart (int exitCode);

    MyLookAndFeel lookAndFeel;
    CommandLineOptions options;
    std::unique_ptr<platform::SingleInstance> singleInstance;
    std::unique_ptr<FailurePrompts::UnattendedAnswers> unattendedAnswers;
    std::unique_ptr<MainContentComponent> unattendedContent; // the content of a run without a window
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<juce::Timer> repaintPump;
};
