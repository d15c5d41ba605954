/*
 * Drives whole install and uninstall runs through EngineFixture and checks what they leave behind:
 * dialog titles and messages, files on disk, each row's status text, the two stored settings keys
 * per target and the setup log line by line. Every run is scripted ahead of time, because the
 * answerer hands out queued answers in order as boxes appear, so one box more or fewer than
 * expected breaks the title check. Switches in getTestEnvironment (32-bit simulation, search
 * delay, simulated free space) are set for one case and put back right after its run, because
 * later cases read the same environment. runTest calls runPromptCases and runFolderItemCases
 * between its own groups, so one static instance registers them all.
 */
#include "tests/engine/EngineFixture.h"

#include "platform/Platform.h"
#include "app/QuitWithExitCode.h"
#include "targets/SearchFiles.h"

using namespace juce;

/** Simulates a 32-bit Windows for as long as it lives. */
struct Simulated32BitSystem
{
    // Construct before the Fixture so both the fixture and the run see the 32-bit setting;
    // declared first, it is destroyed after the fixture.
    Simulated32BitSystem() { getTestEnvironment().simulate32BitSystem = true; }
    ~Simulated32BitSystem() { getTestEnvironment().simulate32BitSystem = false; }
};

class RunTests : public UnitTest
{
public:
    RunTests() : UnitTest ("Runs of the commands: ticked rows, prompts, setup log, settings, limits", "engine") {}

    using Fixture = EngineFixture;

    // Full path text for expected messages and log lines, so expectations follow wherever the
    // fixture puts its temporary folders.
    static String path (const File& f) { return f.getFullPathName(); }

    void runTest() override
    {
        beginTest ("Uninstall leaves an unticked row's item, folder and settings alone");
        {
            Fixture f;
            // Old contents give the unticked VST3 item something an uninstall could wrongly
            // remove.
            for (auto* kind : { "VST_32", "VST3_64" })
                writeFile (f.item (kind), String ("old ") + kind);
            writeFile (f.item ("ContentLibrary").getChildFile ("Presets\\Bass.tvx3"), "old bass");

            // Each row gets a remembered folder under each of its keys; the check below expects
            // exactly two per row, joined as value|value.
            for (auto* row : f.program->installers)
                for (auto& key : row->getSettingsKeys())
                    f.program->properties.setValue (key, "C:\\Remembered\\" + row->getKindKey());

            f.only ({ "VST_32" });
            f.revealSetupLog();
            // Answers go to the boxes in the order they show: the removal confirmation, then the
            // closing message.
            f.answerer.then ("Uninstall Now!").then ("OK");
            f.uninstall();

            expectEquals (f.answerer.getTitles().joinIntoString ("|"), String ("Uninstalling: |Uninstallation has finished!"));
            // The confirmation lists only the ticked row's item, followed by a blank line.
            expectEquals (f.answerer.shown[0].message, "The following files will be removed:\n" + path (f.item ("VST_32")) + "\n\n");
            expect (! f.item ("VST_32").exists());

            expectEquals (f.item ("VST3_64").loadFileAsString(), String ("old VST3_64"));
            expectEquals (f.item ("ContentLibrary").getChildFile ("Presets\\Bass.tvx3").loadFileAsString(), String ("old bass"));

            for (auto* row : f.program->installers)
            {
                auto kind = row->getKindKey();
                auto remembered = "C:\\Remembered\\" + kind;
                // Even the ticked row's keys survive the uninstall.
                expectEquals (f.storedFolders (kind), remembered + "|" + remembered, "uninstalling keeps every key: " + kind);
                expectEquals (row->statusText, String (kind == "VST_32" ? "finished" : ""), kind);

                // The log must not name an unticked row's destination folder anywhere.
                if (kind != "VST_32")
                    for (auto& line : f.setupLogLines())
                        expect (! line.contains (path (row->getDestinationFolder())), "no log line for " + kind + ": " + line);
            }
        }

        beginTest ("The setup log of an installation and of an uninstallation, line by line");
        {
            Fixture f;
            auto library = f.item ("ContentLibrary"), vst2 = f.item ("VST_32"), vst3 = f.item ("VST3_64"), aax = f.item ("AAX_64");
            writeFile (library.getChildFile ("Presets\\Old.tvx3"));
            writeFile (vst3, "old");
            writeFile (aax.getChildFile ("Contents\\x64\\old.bin"));

            f.revealSetupLog();
            f.answerer.then ("Install Now!").then ("OK");
            f.install();

            expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                          String ("Please confirm the installation settings:|Installation has finished!"));
            // One block per target, each closed by an empty line: the library is removed and
            // recreated, VST2 needs its parent path created because no old item exists, the old
            // VST3 file is removed singly before the new one is created, and the old AAX folder is
            // removed whole.
            const StringArray installLog {
                "Remove File: " + path (library), "Remove Folder: " + path (library), "Delete/Replace Files",
                "Delete Empty Folder " + path (library), "Create File: " + path (library), "",
                "Create Path: " + path (vst2.getParentDirectory()), "Remove File: " + path (vst2), "Create File: " + path (vst2), "",
                "Remove File: " + path (vst3), "Remove Single File: " + path (vst3), "Create File: " + path (vst3), "",
                "Remove File: " + path (aax), "Remove Folder: " + path (aax), "Create File: " + path (aax), ""
            };
            // Comparing joined strings shows the full log on failure, order and blank lines
            // included.
            expectEquals (f.setupLogLines().joinIntoString ("\n"), installLog.joinIntoString ("\n"));
        }
        {
            Fixture f;
            auto library = f.item ("ContentLibrary"), vst2 = f.item ("VST_32"), vst3 = f.item ("VST3_64"), aax = f.item ("AAX_64");
            writeFile (library.getChildFile ("Presets\\Bass.tvx3"));
            writeFile (library.getChildFile ("Presets\\Mine.wav"));
            writeFile (vst2);
            writeFile (vst3);
            writeFile (aax.getChildFile ("Contents\\x64\\Aurelex.aaxplugin"));

            f.revealSetupLog();
            f.answerer.then ("Uninstall Now!").then ("OK");
            f.uninstall();

            expectEquals (f.answerer.getTitles().joinIntoString ("|"), String ("Uninstalling: |Uninstallation has finished!"));
            // The same blocks without any Create line; with Mine.wav, which is not a .tvx3 preset,
            // in the library, no "Delete Empty Folder" line is expected.
            const StringArray uninstallLog {
                "Remove File: " + path (library), "Remove Folder: " + path (library), "Delete/Replace Files", "",
                "Remove File: " + path (vst2), "Remove Single File: " + path (vst2), "",
                "Remove File: " + path (vst3), "Remove Single File: " + path (vst3), "",
                "Remove File: " + path (aax), "Remove Folder: " + path (aax), ""
            };
            expectEquals (f.setupLogLines().joinIntoString ("\n"), uninstallLog.joinIntoString ("\n"));
        }

        runPromptCases();
        runFolderItemCases();

        beginTest ("On a 32-bit Windows the run itself skips the 64-bit rows");
        {
            // Declared before the fixture, as the helper's constructor note requires.
            Simulated32BitSystem simulated;
            Fixture f;
            writeFile (f.item ("VST3_64"), "old");
            f.revealSetupLog();
            f.answerer.then ("Install Now!").then ("OK");
            f.install();

            expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                          String ("Please confirm the installation settings:|Installation has finished!"));
            // The 32-bit row still installs from the payload, while the 64-bit item keeps its old
            // content and no AAX folder is made.
            expectEquals (f.item ("VST_32").loadFileAsString(), String ("vst2-32 binary"));
            expectEquals (f.item ("VST3_64").loadFileAsString(), String ("old"));
            expect (! (f.temp / "AAX_64").exists());

            for (auto* kind : { "VST3_64", "AAX_64" })
            {
                // Skipped rows store neither key ("|" is two empty values), get no status and are
                // never named in the log.
                expectEquals (f.storedFolders (kind), String ("|"), kind);
                expectEquals (f.row (kind)->statusText, String(), kind);

                for (auto& line : f.setupLogLines())
                    expect (! line.contains (path (f.temp / kind)), line);
            }
        }
        {
            Simulated32BitSystem simulated;
            Fixture f;
            writeFile (f.item ("VST_32"));
            writeFile (f.item ("VST3_64"), "old");
            f.answerer.then ("Uninstall Now!").then ("OK");
            f.uninstall();

            expectEquals (f.answerer.getTitles().joinIntoString ("|"), String ("Uninstalling: |Uninstallation has finished!"));
            // On 32 bits an uninstall removes the VST2 item and leaves the 64-bit one as it was.
            expect (! f.item ("VST_32").exists());
            expectEquals (f.item ("VST3_64").loadFileAsString(), String ("old"));
        }

        beginTest ("The plan subtracts what an existing item holds and shows the saving as freed space");
        {
            const int64 oldSize = 5500014, payloadSize = 14;   // "vst3-64 binary"

            struct Case
            {
                const char* what;
                std::function<void (const File&)> makeOldItem;
            };

            // The folder case spreads the same 5500014 bytes over nested files (3000000 + 2500000
            // + 14), so both cases must give the same figure.
            const Case cases[] = {
                { "a file", [&] (const File& item) { writeFile (item, String::repeatedString ("x", (int) oldSize)); } },
                { "a folder", [&] (const File& item)
                  {
                      writeFile (item.getChildFile ("Contents\\x86_64-win\\Aurelex.vst3"), String::repeatedString ("x", 3000000));
                      writeFile (item.getChildFile ("Contents\\Resources\\Deep\\data.bin"), String::repeatedString ("y", 2500000));
                      writeFile (item.getChildFile ("desktop.ini"), String::repeatedString ("z", 14));
                  } },
            };

            for (auto& c : cases)
            {
                Fixture f;
                f.only ({ "VST3_64" });
                auto item = f.item ("VST3_64");
                c.makeOldItem (item);

                auto plan = f.program->collectPlan (true);
                auto key = InstallPlan::getVolumeKey (path (item), item.getVolumeLabel());
                expectEquals ((int) plan.spaceByVolume.size(), 1, c.what);
                // 14 - 5500014 = -5500000: the old item's bytes are subtracted from what the
                // payload adds.
                expectEquals (plan.spaceByVolume[key].requiredBytes, payloadSize - oldSize, c.what);
                expectEquals (plan.existingItems.joinIntoString ("|"), path (item), c.what);

                // Cancel at the confirmation ends the run before anything is written; only the
                // confirmation text is checked.
                f.answerer.then ("Cancel");
                f.install();
                auto confirmation = f.answerer.shown[0].message;
                expectEquals (f.answerer.getTitles().joinIntoString ("|"), String ("Please confirm the installation settings:"), c.what);
                // -5500000 bytes read as -4 MB freed, the figure InstallPlanTests also expects,
                // and no shortage warning appears.
                expect (confirmation.endsWith ("\n\nFreed hard disk space on '" + key + "': -4 MB\n\n"), confirmation);
                expect (confirmation.contains ("The following files will be replaced:\n" + path (item) + "\n"), c.what);
                expect (! confirmation.contains ("Warning!:"), c.what);
            }
        }

        beginTest ("The 150-file limits: 150 files are removed, 151 stop the run with nothing deleted");
        {
            struct Case
            {
                const char* kind;
                int numFiles;
                const char* errorNumber;   // empty: removed
            };

            // 150 files are still removed; at 151 the run stops with an error whose number differs
            // per target.
            const Case cases[] = { { "ContentLibrary", 150, "" }, { "ContentLibrary", 151, "57846" },
                                   { "AAX_64", 150, "" }, { "AAX_64", 151, "82468" } };

            for (auto& c : cases)
            {
                String what = String (c.kind) + " with " + String (c.numFiles) + " files";
                Fixture f;
                f.only ({ c.kind });
                auto item = f.item (c.kind);

                // Spread over two levels: the limit counts the whole tree.
                for (int i = 0; i < c.numFiles; ++i)
                    writeFile (item.getChildFile ((i % 2 == 0 ? "Presets\\p" : "Presets\\Deep\\p") + String (i) + ".tvx3"));

                // Files that do not match the library's pattern neither count nor go.
                auto userFile = item.getChildFile ("Presets\\Mine.wav");
                if (String (c.kind) == "ContentLibrary")
                    writeFile (userFile);

                // Three answers cover both outcomes: confirmation and closing OK when removed, or
                // confirmation, the error box's OK and the cancellation OK.
                f.answerer.then ("Uninstall Now!").then ("OK").then ("OK");
                f.uninstall();
                auto titles = f.answerer.getTitles().joinIntoString ("|");
                // Only the generated .tvx3 files are counted, so Mine.wav leaves the number
                // unchanged.
                auto remaining = item.findChildFiles (File::findFiles, true, "*.tvx3").size();

                if (String (c.errorNumber).isEmpty())
                {
                    expectEquals (titles, String ("Uninstalling: |Uninstallation has finished!"), what);
                    expectEquals (remaining, 0, what);
                    // Mine.wav is written only for the library, so it must survive there and be
                    // absent for the AAX bundle.
                    expect (userFile.existsAsFile() == (String (c.kind) == "ContentLibrary"), what);
                }
                else
                {
                    expectEquals (titles, String ("Uninstalling: |Internal Error|Uninstallation canceled!"), what);
                    expectEquals (f.answerer.shown[1].message,
                                  "Please contact support: Error Number: " + String (c.errorNumber) + "\n" + path (item), what);
                    // At 151 the stop comes before any deletion: every generated file is still
                    // present.
                    expectEquals (remaining, c.numFiles, what);
                }
            }
        }
    }

    //==============================================================================
    /** Removal, the 150-file limit and the plan's sizes for the two folder items. */
    void runFolderItemCases()
    {
        beginTest ("A file count cancelled or cut short by a quit removes nothing more and ends the run");
        {
            struct Case
            {
                const char* kind;
                bool byQuit;
            };

            const Case cases[] = { { "AAX_64", false }, { "AAX_64", true }, { "ContentLibrary", false }, { "ContentLibrary", true } };

            for (auto& c : cases)
            {
                String what = String (c.kind) + (c.byQuit ? ", quit" : ", cancelled");
                Fixture f;
                f.only ({ c.kind });
                auto item = f.item (c.kind);
                auto isLibrary = String (c.kind) == "ContentLibrary";

                // The library's matching file goes first; the count of what is left is then stopped.
                writeFile (item.getChildFile ("Presets\\Bass.tvx3"), "old bass");
                // Six further files that the stopped count must leave untouched for both targets.
                StringArray kept;
                for (int i = 0; i < 6; ++i)
                    kept.add ("Contents\\" + String (isLibrary ? "Mine" : "old") + String (i) + ".wav");
                for (auto& name : kept)
                    writeFile (item.getChildFile (name), "kept");

                // The count of every file is the search for "*"; it is stopped as soon as it shows.
                auto stopped = false;
                // Polls the modal component and acts only on the search box for "*", and only
                // once, since stopped is set before the quit or the click.
                RepeatingCallback user (20, [&]
                {
                    auto* window = dynamic_cast<AlertWindow*> (Component::getCurrentlyModalComponent());

                    if (stopped || window == nullptr || window->getName() != "Search for previously installed *, please wait")
                        return;

                    stopped = true;

                    if (c.byQuit)
                        quitApplication();
                    else
                        window->triggerButtonClick ("Cancel");
                });

                // A delay per entry keeps the search box up long enough for the poller to catch
                // it; it is reset straight after the run.
                getTestEnvironment().searchDelayPerEntry = 100;
                f.answerer.then ("Uninstall Now!").then ("OK");
                f.uninstall();
                getTestEnvironment().searchDelayPerEntry = 0;
                // Discards the quit request a quit case leaves, so the next case starts with none.
                takeQuitRequests();

                expect (stopped, what);
                // Whether cancelled or quit, the run never reaches its finished message and the
                // row keeps an empty status.
                expect (! f.answerer.getTitles().contains ("Uninstallation has finished!"), what + ": " + f.answerer.getTitles().joinIntoString ("|"));
                expectEquals (f.row (c.kind)->statusText, String(), what);

                for (auto& name : kept)
                    expectEquals (item.getChildFile (name).loadFileAsString(), String ("kept"), what + ": " + name);
            }
        }

        beginTest ("The user's own files in the library do not count against the 150-file limit");
        {
            for (auto installing : { false, true })
            {
                String what (installing ? "install" : "uninstall");
                Fixture f;
                f.only ({ "ContentLibrary" });
                auto library = f.item ("ContentLibrary");
                writeFile (library.getChildFile ("Presets\\Bass.tvx3"), "old bass");

                // 160 user files over two levels would pass the 150-file limit if they counted.
                for (int i = 0; i < 160; ++i)
                    writeFile (library.getChildFile ((i % 2 == 0 ? "Mine\\take" : "Mine\\Deep\\take") + String (i) + ".wav"), "mine");

                f.answerer.then (installing ? "Install Now!" : "Uninstall Now!").then ("OK");
                installing ? f.install() : f.uninstall();

                expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                              String (installing ? "Please confirm the installation settings:|Installation has finished!"
                                                 : "Uninstalling: |Uninstallation has finished!"), what);
                expectEquals (library.getChildFile ("Mine").findChildFiles (File::findFiles, true, "*.wav").size(), 160, what);
                // Install rewrites the preset with the payload's "bass"; uninstall removes it, and
                // loadFileAsString of a missing file gives an empty string.
                expectEquals (library.getChildFile ("Presets\\Bass.tvx3").loadFileAsString(), String (installing ? "bass" : ""), what);
            }
        }

        beginTest ("The plan counts the bytes of folder items: a large library on a nearly full volume does not fit");
        {
            // 3000000 extra payload bytes make the library large.
            MemoryBlock samples (3000000);
            samples.fillWith (0x5a);
            Fixture f (enginePayload().bytes ("ContentLibrary/Samples/Big.wav", samples));
            f.only ({ "ContentLibrary", "AAX_64" });

            auto plan = f.program->collectPlan (true);
            // One key serves both items because they sit on the same volume.
            auto key = InstallPlan::getVolumeKey (path (f.item ("AAX_64")), f.item ("AAX_64").getVolumeLabel());
            // The library: the samples, "bass" and "readme"; the bundle: "aax binary", "[.ShellClassInfo]", empty.dat.
            expectEquals (plan.spaceByVolume[key].requiredBytes, (int64) (3000000 + 4 + 6 + 10 + 17));

            // 3000037 required bytes round up to 4 MB; with the reserve plus 2500000 free, 2500000
            // usable bytes show as 3 MB and cannot cover the need.
            getTestEnvironment().freeSpace = InstallPlan::reserveBytes + 2500000;
            f.answerer.then ("OK");
            f.install();
            // Put back before the checks so later cases start with -1 again.
            getTestEnvironment().freeSpace = -1;

            // The shortage box is the only one shown, and its OK ends the run.
            expectEquals (f.answerer.getTitles().joinIntoString ("|"), String ("Not Enough Space!"));
            expect (f.answerer.shown[0].message.startsWith ("Warning!:Required additional space on '" + key + "': 4 MB   Free space on disk: 3 MB\n"),
                    f.answerer.shown[0].message);
            expect (! f.item ("ContentLibrary").exists() && ! f.item ("AAX_64").exists(), "nothing is written");
        }
    }

    //==============================================================================
    /** The folder-creation and folder-removal prompts (and, for the settings, the file-removal
        prompt): Retry tries again, Ignore goes on, Cancel Installation ends the run. A target that
        ends finished stores both keys, one that is cancelled stores none. The VST2 row before the
        failing VST3 row always installs cleanly. */
    void runPromptCases()
    {
        beginTest ("The folder prompts: Retry, Ignore and Cancel Installation; settings only for finished targets");

        enum Step
        {
            createFolder,   // the destination folder cannot be created: a file blocks its parent
            removeFolder,   // an old bundle folder holds a file that another program keeps open
            removeFile      // the old file itself is kept open
        };

        struct Case
        {
            Step step;
            bool uninstall;
            StringArray answers;
            bool finished;
        };

        // "Escape" ends like "Cancel Installation". With two Ignores, the first skips the failed
        // step, the second the file creation that then fails too, and the run still finishes.
        const Case cases[] = {
            { createFolder, false, { "Retry" }, true },
            { createFolder, false, { "Ignore", "Ignore" }, true },
            { createFolder, false, { "Cancel Installation" }, false },
            { createFolder, false, { "Escape" }, false },
            { removeFolder, false, { "Retry" }, true },
            { removeFolder, false, { "Ignore", "Ignore" }, true },
            { removeFolder, false, { "Cancel Installation" }, false },
            { removeFolder, false, { "Ignore", "Cancel Installation" }, false },
            { removeFile, false, { "Cancel Installation" }, false },
            { removeFolder, true, { "Retry" }, true },
            { removeFolder, true, { "Cancel Installation" }, false },
        };

        for (auto& c : cases)
        {
            String what;
            what << (c.step == createFolder ? "folder creation" : c.step == removeFolder ? "folder removal" : "file removal")
                 << (c.uninstall ? " (uninstall): " : ": ") << c.answers.joinIntoString (", ");

            Fixture f;
            // VST_32 runs before VST3_64 and must finish whatever happens to the VST3 row.
            f.only ({ "VST_32", "VST3_64" });
            auto* row = f.row ("VST3_64");
            std::unique_ptr<HeldFile> held;
            std::function<void()> removeCause;
            String firstMessage;

            if (c.step == createFolder)
            {
                // A plain file named Blocker makes any folder below it impossible to create.
                auto blocker = f.temp / "Blocker";
                writeFile (blocker);
                auto folder = blocker.getChildFile ("VST3_64");
                // Points the VST3 row at that path without notifying listeners.
                row->folderChooser.setCurrentFile (folder, false, dontSendNotification);

                // Trying here yields the system's own error text, which the prompt must repeat as
                // its last line.
                auto errorText = folder.createDirectory().getErrorMessage();
                expect (errorText.isNotEmpty(), "the system explains why");
                firstMessage = "Please close all running applications. Could not create the directory:\n" + path (folder) + "\n" + errorText;
                removeCause = [blocker] { blocker.deleteFile(); };
            }
            else if (c.step == removeFolder)
            {
                auto bundle = f.item ("VST3_64");
                writeFile (bundle.getChildFile ("Contents\\Resources\\other.bin"));
                writeFile (bundle.getChildFile ("Contents\\x86_64-win\\Aurelex.vst3"));
                // Keeping the inner binary open makes removing the old bundle fail.
                held = std::make_unique<HeldFile> (bundle.getChildFile ("Contents\\x86_64-win\\Aurelex.vst3"));
                firstMessage = "Please close all running applications. Could not remove/replace the directory:\n" + path (bundle);
            }
            else
            {
                writeFile (f.item ("VST3_64"), "old");
                held = std::make_unique<HeldFile> (f.item ("VST3_64"));
                firstMessage = "Please close all running applications. Could not remove/replace the file:\n" + path (f.item ("VST3_64"));
            }

            if (held != nullptr)
            {
                expect (held->isHeld());
                // For both removal steps the cause goes away by releasing the open handle.
                removeCause = [&held] { held->release(); };
            }

            // Only before "Retry" does the cause go away, as when the user closes the other program.
            if (c.answers[0] == "Retry")
                f.answerer.onShown = [&removeCause] (const DialogAnswerer::ShownBox& box)
                {
                    if (box.title == "An error has occurred" && removeCause != nullptr)
                        std::exchange (removeCause, nullptr)();
                };

            // An uninstall needs an existing VST2 item to remove before the VST3 step fails.
            if (c.uninstall)
                writeFile (f.item ("VST_32"));

            f.revealSetupLog();
            // Answers in order: the confirmation, one per error box, then the closing OK.
            f.answerer.then (c.uninstall ? "Uninstall Now!" : "Install Now!");
            for (auto& answer : c.answers)
                f.answerer.then (answer);
            f.answerer.then ("OK");

            if (c.uninstall)
                f.uninstall();
            else
                f.install();

            // Closes the handle before the checks so the files can be read and removed.
            held = nullptr;

            // One error box per scripted answer, then the finished or canceled title.
            StringArray expectedTitles { c.uninstall ? "Uninstalling: " : "Please confirm the installation settings:" };
            for (int i = 0; i < c.answers.size(); ++i)
                expectedTitles.add ("An error has occurred");
            expectedTitles.add (String (c.uninstall ? "Uninstallation" : "Installation") + (c.finished ? " has finished!" : " canceled!"));

            expectEquals (f.answerer.getTitles().joinIntoString ("|"), expectedTitles.joinIntoString ("|"), what);

            // With fewer than two boxes no error prompt came; the title check has already failed,
            // and shown[1] would be out of range.
            if (f.answerer.shown.size() < 2)
                continue;

            expectEquals (f.answerer.shown[1].message, firstMessage, what);

            // After "Ignore" the run goes on to the next step, which cannot write the file either.
            if (c.answers.size() > 1)
                expectEquals (f.answerer.shown[2].message,
                              "Please close all running applications. Could not create the file:\n" + path (f.item ("VST3_64")), what);

            expectEquals (row->statusText, String (c.finished ? "finished" : ""), what);
            // Exactly one quit request, -1, is expected whatever the outcome.
            expect (takeQuitRequests() == Array<int> (-1), what);

            if (c.uninstall)
            {
                // The bundle is gone only if the uninstall finished, and an uninstall stores
                // neither key.
                expect (f.item ("VST3_64").exists() != c.finished, what);
                expectEquals (f.storedFolders ("VST3_64"), String ("|"), what);
                continue;
            }

            // VST2 always finishes first and stores its folder under both keys.
            auto vst2Folder = path (f.row ("VST_32")->getDestinationFolder());
            expectEquals (f.storedFolders ("VST_32"), vst2Folder + "|" + vst2Folder, what);
            auto folder = path (row->getDestinationFolder());
            expectEquals (f.storedFolders ("VST3_64"), c.finished ? folder + "|" + folder : String ("|"), what);

            // After Retry the new binary has replaced the old item.
            if (c.answers[0] == "Retry")
                expectEquals (f.item ("VST3_64").loadFileAsString(), String ("vst3-64 binary"), what);
            else if (c.step == removeFolder)
            {
                // Ignore or Cancel leaves only the old bundle in the destination folder, with
                // nothing created beside it.
                StringArray beside;
                for (auto& child : row->getDestinationFolder().findChildFiles (File::findFilesAndDirectories, false))
                    beside.add (child.getFileName());

                expectEquals (beside.joinIntoString ("|"), String ("Aurelex.vst3"), what + ": the old folder stays where it was, nothing beside it");
            }

            if (c.step == createFolder)
            {
                auto lines = f.setupLogLines();
                lines.removeString ("Create Path: " + folder);
                // removeString drops every matching line, so the size difference counts them; even
                // after Retry the line must appear once.
                expectEquals (f.setupLogLines().size() - lines.size(), 1, what + ": \"Create Path: \" once");
            }
        }
    }
};

static RunTests runTests;
