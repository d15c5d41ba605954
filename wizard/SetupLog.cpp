// The hidden setup log of MainContentComponent and the system report it shows.

#include "wizard/SetupLog.h"

#include "app/QuitWithExitCode.h"
#include "engine/FailurePrompts.h"
#include "platform/Links.h"

#include "wizard/MainContentComponent.h"
#include "wizard/ProgressComponent.h"

using namespace juce;

void SetupLogWindow::closeButtonPressed()
{
    // Hides the window instead of deleting it; the next Ctrl+Alt click in mouseDown shows the same
    // window again.
    setVisible (false);
}

void MainContentComponent::setUpSetupLog()
{
    setupLogEditor.setMultiLine (true);
    setupLogEditor.setFont (Font (12.0f));

    setupLogWindow.setBounds (100, 100, 400, 400);
    // Non-owned because the editor is a member of MainContentComponent; false leaves the window at
    // the 400 by 400 bounds set above.
    setupLogWindow.setContentNonOwned (&setupLogEditor, false);
    setupLogWindow.setResizable (true, true);
}

void MainContentComponent::addLogLine (const String& line)
{
    // Each line is normalised to CRLF: turning every \r\n into \n first keeps an existing \r\n
    // from becoming \r\r\n, so "a\r\nb" and "a\nb" both end up as "a\r\nb".
    if (logFile != nullptr)
    {
        *logFile << line.replace ("\r\n", "\n").replace ("\n", "\r\n") << "\r\n";
        // Flushed after every line so the file on disk holds everything logged so far.
        logFile->flush();
    }

    // While the window is hidden the line would only be replaced by the next reveal, so it is
    // not laid out at all.
    if (setupLogWindow.isVisible())
        setupLogAppender.addLine (line);

    // Pauses only when the status really changed, so a repeated line does not cost another 50 ms.
    if (progressComponent->setStatusText (line))
        ProgressComponent::pause();
}

void MainContentComponent::noteLine (const String& line)
{
    // Until the log file is open, lines are kept in logText so that openLogFile can write them
    // after the system report; after that, addLogLine writes them straight to the file.
    if (logFile == nullptr)
        logText << line << "\n";

    addLogLine (line);
}

void MainContentComponent::openLogFile()
{
    auto name = (productName.isNotEmpty() ? productName : String ("Corvane")) + "Setup.log";
    // A relative /log= path is resolved against the working directory; without /log= the file goes
    // to the temporary folder.
    auto file = options.logFile.isNotEmpty() ? File::getCurrentWorkingDirectory().getChildFile (options.logFile)
                                             : File::getSpecialLocation (File::tempDirectory).getChildFile (name);

    // Never through a link: a silent run of a deployment tool writes into a temporary folder
    // that every user may add to.
    std::unique_ptr<OutputStream> stream;
    auto opened = platform::openFileForWriting (file, false, stream);

    // Anything but opened or created is a failure: the problem is noted, shown to the user, and a
    // silent run ends with the failed exit code; otherwise the wizard goes on with no log file.
    if (opened != platform::OpenResult::opened && opened != platform::OpenResult::created)
    {
        auto problem = "Could not create the log file:\n" + file.getFullPathName();
        // Newlines become spaces so the note stays a single log line.
        noteLine ("Command Line: " + problem.replace ("\n", " "));
        FailurePrompts::showItemError (problem);

        if (options.silent)
            quitWithExitCode (CommandLineOptions::failed);

        return;
    }

    // The same text a Ctrl+Alt click shows, then every line as the run writes it.
    *stream << (createSystemReport ("\r\n") + "\n" + "CommandLine:" + commandLine + "\n" + logText)
                   .replace ("\r\n", "\n").replace ("\n", "\r\n");
    stream->flush();
    // The stream becomes logFile only after the header is written, so addLogLine appends after it
    // and noteLine stops buffering into logText.
    logFile = std::move (stream);
}

void MainContentComponent::mouseDown (const MouseEvent& event)
{
    // Only a click with both Ctrl and Alt held reveals the log; every other click is ignored.
    if (! (event.mods.isCtrlDown() && event.mods.isAltDown()))
        return;

    auto text = createSystemReport ("\r\n") + "\n" + "CommandLine:" + commandLine + "\n" + logText;
    // Queued lines are dropped before the whole text is replaced, so a pending batch cannot be
    // appended after the fresh report.
    setupLogAppender.discardPendingLines();
    setupLogEditor.setText (text, true);
    setupLogEditor.moveCaretToEnd (false);

    // Its native window is made the first time it is shown, not at every start.
    if (! setupLogWindow.isOnDesktop())
        setupLogWindow.addToDesktop();

    setupLogWindow.setVisible (true);
}

//==============================================================================
SetupLogAppender::SetupLogAppender (TextEditor& editorToFill) : editor (editorToFill) {}

SetupLogAppender::~SetupLogAppender()
{
    // Cancelled so that no queued batch is delivered to the editor during or after destruction.
    cancelPendingUpdate();
}

void SetupLogAppender::addLine (const String& line)
{
    pendingLines.add (line);
    // AsyncUpdater coalesces triggers: many addLine calls before the message loop runs lead to a
    // single handleAsyncUpdate that inserts them all.
    triggerAsyncUpdate();
}

void SetupLogAppender::discardPendingLines()
{
    pendingLines.clearQuick();
    cancelPendingUpdate();
}

void SetupLogAppender::flush()
{
    cancelPendingUpdate();
    // Runs the batch synchronously; the cancel stops the same lines from being handled again
    // later, although the empty check would already skip them.
    handleAsyncUpdate();
}

void SetupLogAppender::handleAsyncUpdate()
{
    // Nothing queued, for example after discardPendingLines or a flush, leaves the editor
    // untouched.
    if (pendingLines.isEmpty())
        return;

    // Inserting at the end leaves the text before it alone; the caret ends after the newest
    // line, which scrolls it into view.
    editor.moveCaretToEnd (false);
    editor.insertTextAtCaret (pendingLines.joinIntoString ("\n") + "\n");
    editor.moveCaretToEnd (false);
    // clearQuick keeps the array's storage for the next batch.
    pendingLines.clearQuick();

    // Brings the editor's value up to date, or a pending notification of the reveal's text
    // would put that text back.
    editor.getTextValue();
}

//==============================================================================
String createSystemReport (const String& s)
{
    auto yesNo = [] (bool b) { return String (b ? "yes" : "no"); };
    auto path = [] (File::SpecialLocationType type) { return File::getSpecialLocation (type).getFullPathName(); };
    // The group breaks after the display language and the Neon line always use crlf, while the
    // others use s; with s as \r\n, as both callers pass, each group is followed by an empty line.
    const String crlf ("\r\n");

    String r;
    // The report starts with a separator so it begins on a fresh line; the up-time is the
    // high-resolution millisecond counter turned into a readable duration by RelativeTime.
    r << s
      << "Time and date:" << Time::getCurrentTime().toString (true, true) << s
      << "System up-time:" << RelativeTime::milliseconds ((int64) Time::getMillisecondCounterHiRes()).getDescription() << s
      << "Compilation date:" << Time::getCompilationDate().toString (true, false) << s << s
      << "Operating system:" << SystemStats::getOperatingSystemName() << s
      << "Host name:" << SystemStats::getComputerName() << s
      << "Device type:" << SystemStats::getDeviceDescription() << s
      << "User logon name:" << SystemStats::getLogonName() << s
      << "Full user name:" << SystemStats::getFullUserName() << s
      << "User region:" << SystemStats::getUserRegion() << s
      << "User language:" << SystemStats::getUserLanguage() << s
      << "Display language:" << SystemStats::getDisplayLanguage() << s << crlf
      << "Number of logical CPUs:" << SystemStats::getNumCpus() << s
      << "Number of physical CPUs:" << SystemStats::getNumPhysicalCpus() << s
      << "Memory size:" << SystemStats::getMemorySizeInMegabytes() << " MB" << s
      << "CPU vendor:" << SystemStats::getCpuVendor() << s
      << "CPU model:" << SystemStats::getCpuModel() << s
      << "CPU speed:" << SystemStats::getCpuSpeedInMegahertz() << " MHz" << s
      << "CPU has MMX:" << yesNo (SystemStats::hasMMX()) << s
      << "CPU has SSE:" << yesNo (SystemStats::hasSSE()) << s
      << "CPU has SSE2:" << yesNo (SystemStats::hasSSE2()) << s
      << "CPU has SSE3:" << yesNo (SystemStats::hasSSE3()) << s
      << "CPU has SSSE3:" << yesNo (SystemStats::hasSSSE3()) << s
      << "CPU has SSE4.1:" << yesNo (SystemStats::hasSSE41()) << s
      << "CPU has SSE4.2:" << yesNo (SystemStats::hasSSE42()) << s
      << "CPU has 3DNOW:" << yesNo (SystemStats::has3DNow()) << s
      << "CPU has AVX:" << yesNo (SystemStats::hasAVX()) << s
      << "CPU has AVX2:" << yesNo (SystemStats::hasAVX2()) << s
      << "CPU has Neon:" << yesNo (SystemStats::hasNeon()) << s << crlf
      << "Current working directory:" << File::getCurrentWorkingDirectory().getFullPathName() << s
      << "Current application file:" << path (File::currentApplicationFile) << s
      << "Current executable file:" << path (File::currentExecutableFile) << s
      << "Invoked executable file:" << path (File::invokedExecutableFile) << s << s
      << "User home folder:" << path (File::userHomeDirectory) << s
      << "User desktop folder:" << path (File::userDesktopDirectory) << s
      << "User documents folder:" << path (File::userDocumentsDirectory) << s
      << "User application data folder:" << path (File::userApplicationDataDirectory) << s
      << "User music folder:" << path (File::userMusicDirectory) << s
      << "User movies folder:" << path (File::userMoviesDirectory) << s
      << "User pictures folder:" << path (File::userPicturesDirectory) << s
      << "Common application data folder:" << path (File::commonApplicationDataDirectory) << s
      << "Common documents folder:" << path (File::commonDocumentsDirectory) << s
      << "Local temp folder:" << path (File::tempDirectory) << s << s;
    return r;
}
