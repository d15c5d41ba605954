/*
 * Runs the program's start and end. initialise reads the command line and ends early with a box
 * and an exit code for usage, a bad line or a second copy. Otherwise it runs the main content
 * without a window for /S, or opens the main window. shutdown releases the window or the
 * windowless content before the repaint pump and the default look and feel. For an unattended run,
 * shutdown also lets the unattended answers settle the final exit code.
 */
#include "app/CorvaneApplication.h"

#include "platform/WineRepaintPump.h"
#include "wizard/MainContentComponent.h"

CorvaneApplication::CorvaneApplication() = default;

CorvaneApplication::~CorvaneApplication()
{
    // The window and the windowless content go first, before the other members they may use, such
    // as the look and feel.
    mainWindow = nullptr;
    unattendedContent = nullptr;
}

//==============================================================================
const juce::String CorvaneApplication::getApplicationName()    { return "Corvane"; }
const juce::String CorvaneApplication::getApplicationVersion() { return "1.0.0"; }
// The framework's own one-copy check is left off; initialise makes its own with
// platform::SingleInstance, so it can set an exit code and raise the other copy.
bool CorvaneApplication::moreThanOneInstanceAllowed()          { return true; }

void CorvaneApplication::initialise (const juce::String& commandLineParameters)
{
    // Set before anything can show a box, the usage box below included.
    juce::Desktop::getInstance().setDefaultLookAndFeel (&lookAndFeel);
    options = CommandLineOptions::parse (commandLineParameters);

    // "/foo" shows the usage box with "Unknown option: /foo" and exits 87; "/S /foo" exits 87
    // without a box; "/?" shows the box and exits 0.
    if (options.error.isNotEmpty() || options.showUsage)
    {
        // A bad command line in an unattended run must not wait for a click nobody makes.
        if (! (options.silent && options.error.isNotEmpty()))
            FailurePrompts::showUsage (options.error, CommandLineOptions::getUsageText());

        endStart (options.error.isNotEmpty() ? CommandLineOptions::badCommandLine : 0);
        return;
    }

    // Two runs at once would write the same folders: a second start shows the first one.
    singleInstance = std::make_unique<platform::SingleInstance> ("Corvane.Setup");

    // A second copy exits with 1618; without /S it first tries to raise the running copy and shows
    // the notice only if that fails.
    if (! singleInstance->isOnlyCopy())
    {
        if (! options.silent && ! singleInstance->bringOtherCopyToFront())
            FailurePrompts::showNotice ("Another installation is running", "Please wait until it has finished.");

        endStart (CommandLineOptions::anotherCopyRunning);
        return;
    }

    if (options.silent)
    {
        // The answers are installed before the content is made, so boxes shown while it starts are
        // answered too.
        unattendedAnswers = std::make_unique<FailurePrompts::UnattendedAnswers>();
        FailurePrompts::answerUnattended (unattendedAnswers.get());
        unattendedContent = std::make_unique<MainContentComponent> (commandLineParameters, &lookAndFeel);
        unattendedContent->startFromCommandLine();
        return;
    }

    // Only the windowed path gets a repaint pump, and it may be null.
    repaintPump = platform::createRepaintPumpIfNeeded();
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), commandLineParameters, &lookAndFeel);
    // Publishes the window's handle through the single-instance guard, for a later start's
    // bringOtherCopyToFront.
    singleInstance->publishWindow (mainWindow->getWindowHandle());

    if (auto* content = dynamic_cast<MainContentComponent*> (mainWindow->getContentComponent()))
        content->startFromCommandLine();
}

void CorvaneApplication::endStart (int exitCode)
{
    // The code is set before quit, which only requests the end; shutdown may still change it for
    // an unattended run.
    setApplicationReturnValue (exitCode);
    quit();
}

void CorvaneApplication::shutdown()
{
    mainWindow = nullptr;
    unattendedContent = nullptr;
    repaintPump = nullptr;

    // The answers see the current return value and give the final one; the hook is then cleared
    // before the answers object itself goes.
    if (unattendedAnswers != nullptr)
    {
        setApplicationReturnValue (unattendedAnswers->getExitCode (getApplicationReturnValue()));
        FailurePrompts::answerUnattended (nullptr);
    }

    // Cleared while lookAndFeel still exists, so the desktop is left holding no pointer to it.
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
    // Owned content that sets the window's size, so the next line centres the window at the
    // content's size.
    setContentOwned (new MainContentComponent (commandLine, lookAndFeelToUse), true);
    centreWithSize (getWidth(), getHeight());
    // The window reaches the desktop only after the native title bar and content are set, so its
    // native window is made once.
    addToDesktop();
    setVisible (true);
    toFront (true);
}

void CorvaneApplication::MainWindow::closeButtonPressed()
{
    // The close button takes the same path as a quit asked by the system.
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
