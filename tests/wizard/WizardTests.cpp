/*
 * Unit tests that build the wizard from a test payload and check its layout, the licence page, the
 * stages of the start-up scan, the progress panel, the log status line and the setup-log window.
 * Each test makes a DialogAnswerer, which records boxes by title, and a ProgramUnderTest that
 * holds the main component. Pumping messages lets posted commands and the scan run. Quit requests
 * are collected and read with takeQuitRequests. Pauses are measured through the test environment's
 * pausedMilliseconds.
 */
#include "tests/TestHelpers.h"

#include "app/QuitWithExitCode.h"
#include "targets/PluginLocationInstaller.h"
#include "wizard/LicenseScreen.h"
#include "wizard/ProgressComponent.h"

using namespace juce;

class WizardTests : public UnitTest
{
public:
    WizardTests() : UnitTest ("Main window content, licence page, progress, setup log", "wizard") {}

    void runTest() override
    {
        beginTest ("The 800 x 600 layout: licence page, buttons, rows in two columns, progress");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            // Three plug-in folders plus the VST3 64-bit and AAX 64-bit rows, which are always
            // added, give the five rows checked below.
            ProgramUnderTest program (TestZip::product()
                                          .file ("VST 32bit/Aurelex.dll", "a")
                                          .file ("VST 64bit/Aurelex.dll", "b")
                                          .file ("VST3 32bit/Aurelex.vst3", "c"));

            expectEquals (program->getBounds(), Rectangle<int> (0, 0, 800, 600));
            // The licence page starts at jmin (600, 100) = 100 and takes the remaining 500 pixels.
            // Each large button is 800 / 2 - 15 = 385 wide at y 600 - 90 = 510.
            expectEquals (program->licenseScreen->getBounds(), Rectangle<int> (0, 100, 800, 500));
            expectEquals (program->cancelButton.getBounds(), Rectangle<int> (10, 510, 385, 80));
            expectEquals (program->installButton.getBounds(), Rectangle<int> (405, 510, 385, 80));
            expectEquals (program->uninstallButton.getBounds(), Rectangle<int> (700, 80, 90, 20));
            // The 400 x 100 panel is centred on (400, 300), so its corner is at (200, 250).
            expectEquals (program->progressComponent->getBounds(), Rectangle<int> (200, 250, 400, 100));

            // The row height is (600 - 200) / 3 = 133, less 10 for the gap. Row i sits in column i
            // % 2 (x 10 or 405) at y (i / 2) * 133 + 110, which gives 110, 243 and 376.
            const Rectangle<int> rows[] = { { 10, 110, 385, 123 }, { 405, 110, 385, 123 }, { 10, 243, 385, 123 },
                                            { 405, 243, 385, 123 }, { 10, 376, 385, 123 } };
            expectEquals (program->installers.size(), 5);

            for (int i = 0; i < program->installers.size(); ++i)
                expectEquals (program->installers[i]->getBounds(), rows[i]);

            // In the licence stage the uninstall button is neither shown nor enabled, and the
            // progress panel and log window stay hidden.
            expect (! program->uninstallButton.isVisible());
            expect (! program->uninstallButton.isEnabled());
            expect (! program->progressComponent->isVisible());
            expect (! program->setupLogWindow.isVisible());

            // The licence page lies above the rows and the two large buttons.
            auto& children = program->getChildren();
            // The page is added after the rows, so it comes later in the child list and is painted
            // and hit-tested above them. (600, 550) lies inside the install button but lands on
            // the page.
            expect (children.indexOf (program->licenseScreen.get()) > children.indexOf (program->installers.getLast()));
            expect (program->getComponentAt (600, 550) != &program->installButton);
        }

        beginTest ("The licence page divides odd and tiny sizes without negative sizes");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (TestZip::product());
            auto& page = *program->licenseScreen;

            // With width 601, w / 2 is 300, so each button is 285 wide and I Agree starts at 305.
            // The editor takes 601 - 20 by 400 - 110.
            page.setSize (601, 400);
            expectEquals (page.cancelButton.getBounds(), Rectangle<int> (10, 310, 285, 80));
            expectEquals (page.agreeButton.getBounds(), Rectangle<int> (305, 310, 285, 80));
            expectEquals (page.textEditor.getBounds(), Rectangle<int> (10, 10, 581, 290));

            // At height 100 the editor height of 100 - 110 is clamped to 0, while the buttons keep
            // their fixed height of 80.
            page.setSize (300, 100);
            expectEquals (page.textEditor.getHeight(), 0);
            expectEquals (page.cancelButton.getHeight(), 80);
            expect (page.textEditor.isReadOnly());
            expectEquals (page.textEditor.getText(), String ("Licence agreement"));
        }

        beginTest ("I Agree hides the page at once and posts the start-up scan");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (TestZip::product());
            // I Agree fades the page out and posts command 1. Pumping lets the posted scan run
            // through to the ready stage.
            program->licenseScreen->agreeButton.triggerClick();
            pumpMessages (300);

            expect (! program->licenseScreen->isVisible());
            // The scan shows the uninstall button, but it stays disabled because this payload
            // leaves nothing installed to remove. The panel hides once progress reaches 1.
            expect (program->uninstallButton.isVisible());
            expect (! program->uninstallButton.isEnabled());
            expect (! program->progressComponent->isVisible());
        }

        beginTest ("No command before the rows are prepared: covered controls take no keys, clicks are dropped");
        {
            using Stage = MainContentComponent::Stage;
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (TestZip::product().file ("VST 32bit/Aurelex.dll", "a"));

            // Tab from the licence text reaches nothing the page covers.
            for (auto* c : program->createKeyboardFocusTraverser()->getAllComponents (program.content.get()))
                expect (program->licenseScreen->isParentOf (c), "reachable under the licence page: " + c->getName());

            // Clicks sent directly before the scan must open no box and request no quit, which is
            // checked after the scan.
            program->buttonClicked (&program->installButton);
            program->buttonClicked (&program->uninstallButton);
            program->buttonClicked (&program->cancelButton);

            // A double click on "I Agree" lands its second click on "Install Now!", in the middle
            // of the scan; so does any click while the scan pauses.
            int clicksDuringScan = 0;
            auto rowsLocked = true;
            // Every 5 ms while the stage is scanning, this records whether the rows' controls are
            // disabled and then clicks Install, a click that must be ignored.
            RepeatingCallback clicker (5, [&]
            {
                if (program->getStage() != Stage::scanning)
                    return;

                ++clicksDuringScan;

                for (auto* row : program->installers)
                    rowsLocked = rowsLocked && ! row->installToggle.isEnabled() && ! row->folderChooser.isEnabled();

                program->buttonClicked (&program->installButton);
            });

            program->licenseScreen->agreeButton.triggerClick();
            expect (pumpMessagesUntil ([&] { return program->getStage() == Stage::ready; }));

            expect (clicksDuringScan > 0);
            expect (rowsLocked, "the rows' tick boxes and folders are locked during the scan");
            // None of the early or mid-scan clicks showed a box or requested a quit.
            expectEquals (answerer.getTitles().joinIntoString ("|"), String());
            expect (takeQuitRequests().isEmpty());

            // A second agreement message finds the rows prepared and leaves them alone.
            program->installers[0]->folderChooser.setCurrentFile (File ("C:\\Chosen"), false, dontSendNotification);
            // handleCommandMessage returns at once outside the licence stage, so the chosen folder
            // survives.
            program->handleCommandMessage (1);
            expectEquals (program->installers[0]->folderChooser.getCurrentFile(), File ("C:\\Chosen"));

            expect (program->installButton.isEnabled() && program->installers[0]->installToggle.isEnabled());
        }

        beginTest ("After a quit the scan prepares no further row and the pauses return at once");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            // Preparing the rows for this payload shows an Internal Error box and requests exit
            // code 3000. The scan checks for a quit before each row, so the last row, AAX 64-bit,
            // is never prepared and the ready stage is never reached.
            ProgramUnderTest program (TestZip::product ({ "VST3 64bit/Aurelex.vst3" }));
            program->handleCommandMessage (1);

            expectEquals (answerer.getTitles().joinIntoString ("|"), String ("Internal Error"));
            expect (takeQuitRequests() == Array<int> (3000));
            expectEquals (program->installers.getLast()->getKindKey(), String ("AAX_64"));
            expectEquals (program->installers.getLast()->installToggle.getButtonText(), String(), "the AAX row is not prepared");
            expect (! program->uninstallButton.isVisible());
            expect (! program->installButton.isEnabled());

            auto& paused = getTestEnvironment().pausedMilliseconds;
            // Once a quit is requested, progress and log updates must add under 1 ms to the
            // measured pauses.
            quitWithExitCode (3000);
            auto before = paused;
            program->progressComponent->setProgress (0.5f);
            program->addLogLine ("Create File: C:\\after-quit");
            expect (paused - before < 1.0);
            expect (takeQuitRequests() == Array<int> (3000));
        }

        beginTest ("The progress panel: percentage, bar width, hiding at 1");
        {
            MainContentComponent::ProgressComponent progress;
            progress.setSize (400, 100);

            struct Case { float value; const char* percent; };
            // The percentage is truncated, not rounded: 1/3 gives 33 and 0.999 gives 99. Every
            // value below 1 keeps the panel visible.
            const Case cases[] = { { 0.0f, "0%" }, { 0.5f, "50%" }, { 1.0f / 3.0f, "33%" }, { 0.999f, "99%" } };

            for (auto& c : cases)
            {
                progress.setProgress (c.value);
                expect (progress.isVisible());
                expect (MainContentComponent::ProgressComponent::formatText (progress.progress, "status")
                            == String (c.percent) + "\n\nstatus");
            }

            progress.setProgress (0.5f);
            // At 0.5 of a 400-pixel panel the bar fills to about x 200, so pixels at 150 and 198
            // have the bar colour and 202 has the background colour.
            auto image = progress.createComponentSnapshot (progress.getLocalBounds(), true, 1.0f);
            expect (image.getPixelAt (150, 5) == Colours::lightgrey);
            expect (image.getPixelAt (198, 5) == Colours::lightgrey);
            expect (image.getPixelAt (202, 5) == Colours::white);

            progress.setProgress (1.0f);
            expect (! progress.isVisible());
        }

        beginTest ("A log line feeds the status; the same line again neither repaints nor pauses");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (TestZip::product());
            auto& pause = getTestEnvironment().pausedMilliseconds;

            auto before = pause;
            // A new line becomes the panel's status and costs at least 45 ms of pause. Repeating
            // it costs under 1 ms, and an empty line clears the status.
            program->addLogLine ("Create File: C:\\x");
            expect (pause - before >= 45.0);
            expectEquals (program->progressComponent->text, String ("Create File: C:\\x"));

            before = pause;
            program->addLogLine ("Create File: C:\\x");
            expect (pause - before < 1.0);

            program->addLogLine ({});
            expectEquals (program->progressComponent->text, String());
        }

        beginTest ("Ctrl+Alt click reveals the report, the command line and the start-up notes");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            // The second argument is the command line, which must appear in the report shown by
            // the setup log.
            ProgramUnderTest program (TestZip::product(), "/quiet --lang=de");
            program->addLogLine ("File found in old location");

            auto click = [&] (ModifierKeys mods)
            {
                program->mouseDown (makeMouseDown (*program.content, mods));
            };

            // Ctrl or Alt alone opens nothing. Ctrl with Alt opens the log window with any mouse
            // button, even with Shift added.
            click (ModifierKeys (ModifierKeys::ctrlModifier | ModifierKeys::leftButtonModifier));
            click (ModifierKeys (ModifierKeys::altModifier | ModifierKeys::leftButtonModifier));
            expect (! program->setupLogWindow.isVisible());

            click (ModifierKeys (ModifierKeys::ctrlModifier | ModifierKeys::altModifier | ModifierKeys::shiftModifier
                                 | ModifierKeys::rightButtonModifier));
            expect (program->setupLogWindow.isVisible());

            auto text = program->setupLogEditor.getText();
            // The editor shows the report's CR LF line ends as plain line breaks.
            expect (text.startsWith ("\nTime and date:"), text.substring (0, 30));
            // The text includes the command line, the payload's entry names, the user name and the
            // product metadata lines. A line logged before the window opened is not in it.
            expect (text.contains ("\n\nCommandLine:/quiet --lang=de\nmetaData/\n"));
            expect (text.contains ("username:'") && text.contains ("ProductNameAdd: Studio\n"));
            expect (! text.contains ("File found in old location"));

            // While the window is open, new log lines are appended to the editor.
            program->addLogLine ("Create Path: C:\\y");
            pumpMessages (100);
            expect (program->setupLogEditor.getText().endsWith ("ProductNameAdd: Studio\nCreate Path: C:\\y\n"),
                    program->setupLogEditor.getText().getLastCharacters (60).replace ("\r", "<CR>").replace ("\n", "<LF>"));

            // Another Ctrl+Alt click fills the editor afresh, without the line appended while it
            // was open.
            click (ModifierKeys (ModifierKeys::ctrlModifier | ModifierKeys::altModifier | ModifierKeys::leftButtonModifier));
            expect (! program->setupLogEditor.getText().contains ("Create Path"));

            program->setupLogWindow.closeButtonPressed();
            expect (! program->setupLogWindow.isVisible());
        }

        beginTest ("The system report lists every value in order with its line ends");
        {
            // The argument is the line end placed after each value. Each section is opened by an
            // extra CR LF.
            auto report = createSystemReport ("\r\n");
            const char* labels[] = { "Time and date:", "System up-time:", "Compilation date:", "Operating system:", "Host name:",
                                     "Device type:", "User logon name:", "Full user name:", "User region:", "User language:",
                                     "Display language:", "Number of logical CPUs:", "Number of physical CPUs:", "Memory size:",
                                     "CPU vendor:", "CPU model:", "CPU speed:", "CPU has MMX:", "CPU has SSE:", "CPU has SSE2:",
                                     "CPU has SSE3:", "CPU has SSSE3:", "CPU has SSE4.1:", "CPU has SSE4.2:", "CPU has 3DNOW:",
                                     "CPU has AVX:", "CPU has AVX2:", "CPU has Neon:", "Current working directory:",
                                     "Current application file:", "Current executable file:", "Invoked executable file:",
                                     "User home folder:", "User desktop folder:", "User documents folder:",
                                     "User application data folder:", "User music folder:", "User movies folder:",
                                     "User pictures folder:", "Common application data folder:", "Common documents folder:",
                                     "Local temp folder:" };

            auto lines = StringArray::fromTokens (report, "\n", {});
            int line = 1;

            for (auto* label : labels)
            {
                // Skips section gaps, then expects each label in turn on the next line.
                while (line < lines.size() && lines[line].trim().isEmpty())
                    ++line;

                expect (lines[line].startsWith (label), label);
                ++line;
            }

            expect (report.startsWith ("\r\nTime and date:"));
            expect (report.contains ("\r\n\r\nOperating system:"));
            expect (report.contains ("\r\n\r\nNumber of logical CPUs:"));
            expect (report.contains ("\r\n\r\nCurrent working directory:"));
            expect (report.contains ("\r\n\r\nUser home folder:"));
            expect (report.contains (" MB\r\n") && report.contains (" MHz\r\n"));
            expect (report.endsWith ("\r\n\r\n"));
            // With | as the line end, the value before the CPU section ends with |, and a CR LF
            // then opens the section.
            expect (createSystemReport ("|").contains ("|\r\nNumber of logical CPUs:"));
        }
    }
};

// The static instance registers these tests with JUCE's unit test runner.
static WizardTests wizardTests;
