/*
 * Drives whole runs of the installer from a command line and checks what they leave behind: exit
 * codes, the log file, the boxes that appeared, installed files and the platform's uninstall
 * entry. CommandLineRun builds the program with the given line plus a /log= option and registers
 * unattended answers when the line holds /S. It then pumps messages until the program asks to quit
 * and keeps every quit code requested. All tests share one uninstall key and one kept-uninstaller
 * file, so cleanUp runs before the first test and after the last. The final test calls the answer
 * object directly to pin down how the exit code is chosen.
 */
#include "tests/engine/EngineFixture.h"

#include "engine/FailurePrompts.h"
#include "engine/InstalledApp.h"
#include "platform/Integration.h"

using namespace juce;
using Row = MainContentComponent::PluginLocationInstaller;

/** A run of the program as an administrator starts it from a command line: the boxes answer
    themselves when the line has /S, the log goes to a file, and the run starts as it does
    once the message loop runs. */
struct CommandLineRun
{
    /** keepSettings: the folders an earlier run remembered are found again. */
    explicit CommandLineRun (const String& commandLine, bool keepSettings = false)
        : answers (2, 0)
    {
        // Unless keepSettings is set, the settings file is removed, so no folder remembered by an
        // earlier run or test replaces the program's defaults; the uninstall runs pass true so
        // they find where the install put its items.
        if (! keepSettings)
            CorvaneProperties::getSettingsFile().deleteFile();

        // Drains quit requests left by earlier tests, so quits below holds only this run's codes.
        takeQuitRequests();

        // Only a line containing /S registers the answers; otherwise real alert windows are
        // created and their titles land in boxes. The registration lasts until the destructor
        // clears it.
        if (commandLine.contains ("/S"))
            FailurePrompts::answerUnattended (&answers);

        // Records each alert window's title so a test can check that an unattended run showed
        // none; the lambda captures this, which is why the destructor clears the callback.
        getTestEnvironment().onAlertCreated = [this] (AlertWindow*, const String& title, const String&) { boxes.add (title); };
        // The log path is quoted so a folder path with spaces stays one argument; the log lives in
        // temp and is deleted with this object.
        program = std::make_unique<ProgramUnderTest> (enginePayload(), commandLine + " /log=" + logFile.getFullPathName().quoted());
        program->content->startFromCommandLine();
        // Gives up after 5000 ms when no quit is requested, so a run waiting for input cannot hang
        // the test; quits is then empty.
        pumpMessagesUntil ([] { return getTestEnvironment().quitRequested; }, 5000);
        quits = takeQuitRequests();
    }

    ~CommandLineRun()
    {
        // The program goes first, while the global answers pointer and the callback capturing this
        // still refer to live members; only then are both cleared.
        program = nullptr;
        FailurePrompts::answerUnattended (nullptr);
        getTestEnvironment().onAlertCreated = nullptr;
    }

    /** The exit code the application ends this run with. */
    int exitCode() const
    {
        // The last non-negative quit code wins, 0 when none was requested; quits {0, 1603} gives
        // 1603, and negative codes are skipped.
        auto soFar = 0;

        for (auto code : quits)
            if (code >= 0)
                soFar = code;

        // getExitCode turns that into the final code; the last test shows its rules for 0 and for
        // a non-zero code.
        return answers.getExitCode (soFar);
    }

    // Linear search of the rows by command-line name such as vst2-32; nullptr when no row has that
    // name.
    Row* row (const String& name)
    {
        for (auto* r : program->content->installers)
            if (r->getCommandLineName() == name)
                return r;
        return nullptr;
    }

    String log() const { return logFile.loadFileAsString(); }

    // Declared before logFile, whose initializer uses it; members initialise in declaration order,
    // so swapping the two would build the path from an unconstructed folder.
    TempFolder temp;
    File logFile { temp / "setup.log" };
    // Registered with FailurePrompts only for /S lines; it records failures and the end of the run
    // and supplies the exit code.
    FailurePrompts::UnattendedAnswers answers;
    StringArray boxes;
    std::unique_ptr<ProgramUnderTest> program;
    // Every code the program passed to a quit request during the run, in order.
    Array<int> quits;
};

class UnattendedTests : public UnitTest
{
public:
    UnattendedTests() : UnitTest ("Command-line runs, unattended answers and the Installed apps entry", "engine") {}

    void runTest() override
    {
        // One key and one kept-uninstaller file serve every test, so cleanUp removes them,
        // together with the settings file.
        auto keyName = InstalledApp::getKeyName ("Aurelex");
        auto kept = InstalledApp::getKeptUninstaller ("Aurelex");
        auto cleanUp = [&]
        {
            platform::deleteUninstallEntry (keyName);
            CorvaneProperties::getSettingsFile().deleteFile();
            kept.deleteFile();
            // JUCE deletes a folder only once it is empty, so the kept file must go before its
            // folder.
            kept.getParentDirectory().deleteFile();
        };
        cleanUp();

        // Every install here could leave the product registered, as the real program does.
        const char fakeProgram[] = "MZ the kept uninstaller";
        // sizeof counts the terminating null, so the chunk's size includes it.
        PayloadChunk chunk { reinterpret_cast<const unsigned char*> (fakeProgram), sizeof (fakeProgram) };
        // The environment hands out this single chunk as the kept uninstaller's bytes; chunk lives
        // on this stack frame, so the environment is reset before runTest returns.
        getTestEnvironment().keptUninstaller = { &chunk, 1 };

        beginTest ("A silent run retries a held file, then fails with 1603 naming it; nothing is shown or ignored");
        {
            TempFolder folders;
            auto item = folders / "VST_32\\Aurelex.dll";
            writeFile (item, "old");
            // HeldFile keeps the file open, so every attempt to replace it fails.
            HeldFile held (item);
            expect (held.isHeld());

            // The vst2-32 folder is the held file's parent, so the run targets exactly that file.
            CommandLineRun run ("/S /components=vst2-32 /vst2-32=" + item.getParentDirectory().getFullPathName().quoted());

            expectEquals (run.exitCode(), 1603);
            expect (run.boxes.isEmpty(), run.boxes.joinIntoString (", "));
            // The retries run out, 2 of 2, before the failure is logged.
            expect (run.log().contains ("Retry (2 of 2)") && run.log().contains ("Failed:"));
            expect (run.log().contains (item.getFullPathName()), "the log names the file");
            expect (run.log().contains ("Installation canceled!"));
            held.release();
            expectEquals (item.loadFileAsString(), String ("old"));
            expect (! platform::hasUninstallEntry (keyName), "a run that wrote nothing is not registered");
        }

        beginTest ("A silent install registers what it finished; an uninstall leaving an item keeps the entry, one leaving none removes it");
        {
            TempFolder folders;
            // Only the install run gets this folder option; the two uninstall runs rely on the
            // settings the install left.
            auto folderOption = " /vst2-32=" + (folders / "VST_32").getFullPathName().quoted();

            {
                CommandLineRun run ("/S /components=vst2-32" + folderOption);
                expectEquals (run.exitCode(), 0);
                expect (run.boxes.isEmpty());
                expect ((folders / "VST_32\\Aurelex.dll").existsAsFile());
                expect (run.log().contains ("CommandLine:") && run.log().contains ("Installation has finished!"));
                // /S also accepts the licence agreement without showing it, and the log records
                // that.
                expect (run.log().contains ("The licence agreement counts as accepted (/S)"));
            }

            expectEquals (kept.loadFileAsString(), String (fakeProgram));
            // The entry holds the version, the publisher, a quiet uninstall command that runs the
            // kept copy with /uninstall /S, and an estimated size in KB.
            expectEquals (platform::readUninstallEntryValue (keyName, "DisplayVersion"), String ("1.6.038"));
            expectEquals (platform::readUninstallEntryValue (keyName, "Publisher"), String ("Velmora"));
            expectEquals (platform::readUninstallEntryValue (keyName, "QuietUninstallString"),
                          kept.getFullPathName().quoted() + " /uninstall /S");
            expectEquals (platform::readUninstallEntryValue (keyName, "EstimatedSize").getIntValue(), 1, "14 bytes: 1 KB");

            {
                // Uninstalling only the aax row, which was never installed, leaves the vst2-32
                // item; keepSettings lets this run find the install's folder.
                CommandLineRun run ("/S /uninstall /components=aax", true);
                expectEquals (run.exitCode(), 0, run.log());
            }

            expect ((folders / "VST_32\\Aurelex.dll").existsAsFile());
            expect (platform::hasUninstallEntry (keyName) && kept.existsAsFile(), "an item is left: the entry stays");

            {
                // With no /components every row is uninstalled, so the last item goes and with it
                // the entry, the kept file and its folder.
                CommandLineRun run ("/S /uninstall", true);
                expectEquals (run.exitCode(), 0, run.log());
            }

            expect (! (folders / "VST_32\\Aurelex.dll").exists());
            expect (! platform::hasUninstallEntry (keyName));
            expect (! kept.exists() && ! kept.getParentDirectory().exists());
            cleanUp();
        }

        beginTest ("Rows and folders named on the command line; one that cannot be used ends the run naming it");
        {
            TempFolder folders;
            auto chosen = (folders / "Chosen").getFullPathName();
            auto file = folders / "a file";
            writeFile (file);

            // ticked lists the rows expected ticked, in row order; a non-empty problem means the
            // run must end with 1603 and one Error box containing that text.
            struct Case { String line; String ticked; String problem; };
            // Given only /aax=, every row stays ticked, which shows the row order library,
            // vst2-32, vst3-64, aax; combined with /components=, the folder option adds aax to the
            // named rows.
            const Case cases[] = {
                { "/components=vst3-64", "vst3-64", {} },
                { "/components=vst3-64,aax", "vst3-64,aax", {} },
                { "/aax=" + chosen.quoted(), "library,vst2-32,vst3-64,aax", {} },
                { "/components=vst2-32 /aax=" + chosen.quoted(), "vst2-32,aax", {} },
                { "/components=vst2-64", {}, "no vst2-64 component" },
                { "/vst3-64=relative\\folder", {}, "relative\\folder" },
                { "/vst3-64=" + file.getFullPathName().quoted(), {}, file.getFullPathName() },
            };

            for (auto& c : cases)
            {
                DialogAnswerer answerer (getTestLookAndFeel());
                ProgramUnderTest program (enginePayload(), c.line);
                takeQuitRequests();
                // Each case gets a fresh program; it handles command message 1 directly, and the
                // quit requests that causes are collected right after.
                program->handleCommandMessage (1);
                auto quits = takeQuitRequests();

                if (c.problem.isNotEmpty())
                {
                    expect (quits.contains (1603), c.line);
                    expect (answerer.shown.size() == 1 && answerer.shown[0].title == "Error"
                                && answerer.shown[0].message.contains (c.problem), c.line);
                    continue;
                }

                StringArray ticked;
                for (auto* row : program->installers)
                    if (row->installToggle.getToggleState())
                        ticked.add (row->getCommandLineName());

                expectEquals (ticked.joinIntoString (","), c.ticked, c.line);
                expect (quits.isEmpty() && answerer.shown.empty(), c.line);

                if (c.line.contains ("/aax="))
                {
                    // The aax row is the last row, as the ticked order above shows.
                    auto* aax = program->installers.getLast();
                    expectEquals (aax->getDestinationFolder().getFullPathName(), chosen);
                    expect (! aax->isInProgramFolders(), "a folder given on the command line counts as chosen");
                }
            }

            // On a simulated 32-bit system a 64-bit row on an unattended line ends the run with
            // 1603; the flag is reset right after so later tests run as 64-bit.
            getTestEnvironment().simulate32BitSystem = true;
            {
                CommandLineRun run ("/S /components=vst3-64");
                expectEquals (run.exitCode(), 1603);
                expect (run.log().contains ("needs a 64-bit Windows"));
            }
            getTestEnvironment().simulate32BitSystem = false;
        }

        beginTest ("The kept uninstaller offers no install: started plainly it opens the uninstall question");
        {
            getTestEnvironment().runAsKeptUninstaller = true;
            {
                DialogAnswerer answerer (getTestLookAndFeel());
                // Cancel declines the uninstall question, so the program must return to its rows.
                answerer.then ("Cancel");
                ProgramUnderTest program (enginePayload());
                program->startFromCommandLine();
                pumpMessagesUntil ([&] { return ! answerer.shown.empty(); }, 5000);

                expect (! program->installButton.isVisible());
                expect (answerer.getTitles() == StringArray ("Uninstalling: "));
                expect (program->getStage() == MainContentComponent::Stage::ready, "declined: the rows stay");
            }
            getTestEnvironment().runAsKeptUninstaller = false;
        }

        beginTest ("How an unattended run ends: the wizard's own code, else failed, else cancelled unless finished");
        {
            // plain records nothing, and failed records one failure. finished is registered while
            // the end-of-run box is shown, so it records a finished end.
            FailurePrompts::UnattendedAnswers plain, failed, finished;
            failed.noteFailure ("x");
            FailurePrompts::answerUnattended (&finished);
            FailurePrompts::showEndOfRun ("Installation has finished!", true);
            FailurePrompts::answerUnattended (nullptr);

            // With 0 passed in, nothing recorded gives 1602, a failure 1603 and a finished end 0;
            // a non-zero code, here 2003, is returned as it is.
            expectEquals (plain.getExitCode (0), 1602);
            expectEquals (failed.getExitCode (0), 1603);
            expectEquals (finished.getExitCode (0), 0);
            expectEquals (finished.getExitCode (2003), 2003);
        }

        // Cleared before chunk, whose address it holds, goes out of scope.
        getTestEnvironment().keptUninstaller = {};
        cleanUp();
    }
};

// The static instance registers the test in UnitTest's global list at startup.
static UnattendedTests unattendedTests;
