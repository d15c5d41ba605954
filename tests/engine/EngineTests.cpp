/*
 * Unit tests that drive the installer program's install and uninstall commands end to end. Each
 * case builds an EngineFixture, which supplies a temporary folder, the program and a scripted
 * dialog answerer. It queues the button answers in the order the boxes will appear, runs a
 * command, and then checks the dialog titles and messages, the files on disk, each row's status,
 * the saved settings and the quit requests. Answers must be queued before the command runs,
 * because each box that is shown takes the next one. The shared test environment (freeSpace,
 * simulate32BitSystem, searchDelayPerEntry) is changed by some cases and set back by them before
 * the next case.
 */
#include "tests/engine/EngineFixture.h"

#include "platform/Links.h"
#include "platform/Platform.h"
#include "platform/Security.h"
#include "settings/AllUsersFolders.h"
#include "targets/SearchFiles.h"
#include "targets/TargetKinds.h"

using namespace juce;
using Row = MainContentComponent::PluginLocationInstaller;

// Reads the Win32 attributes directly. A missing path gives INVALID_FILE_ATTRIBUTES, which has
// every bit set, including the read-only bit, so that case is checked first and reported as not
// read-only.
static bool isReadOnly (const File& f)
{
    auto attributes = GetFileAttributesW (f.getFullPathName().toWideCharPointer());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

/** Wine keeps no read-only attribute on folders; Windows does. */
static bool folderAttributesAreKept()
{
    // Probes the running system: it marks a fresh temporary folder read-only, without recursing,
    // and reads the attribute back.
    TempFolder probe;
    probe.folder.setReadOnly (true, false);
    return isReadOnly (probe.folder);
}

/** Writes an earlier copy of a file and holds it open, shared with no one, as a running
    program would. */
static HANDLE holdEarlierFile (const File& file)
{
    writeFile (file, "old");
    // A share mode of 0 makes every other open of the file fail until the handle is closed. The
    // caller owns the handle and must call CloseHandle on it. If the open fails,
    // INVALID_HANDLE_VALUE comes back.
    return CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// A single UnitTest whose runTest holds every engine case in sequence. Each case makes its own
// fixture, so files and answers do not carry over from one case to the next.
class EngineTests : public UnitTest
{
public:
    // Registers the test under the category "engine", so it can be run on its own.
    EngineTests() : UnitTest ("Install and uninstall commands, installation, removal, prompts", "engine") {}

    // The default payload. Cases chain damage, deflated, link, file and folder onto it to build
    // variants, and pass the result to the fixture's constructor.
    static TestZip payload() { return enginePayload(); }
    using Fixture = EngineFixture;

    void runTest() override
    {
        beginTest ("A confirmed installation writes every target, remembers the folders and ends");
        {
            Fixture f;
            // "Install Now!" answers the confirmation box and "OK" answers the finished box.
            // Together they are the only two boxes a clean run shows.
            f.answerer.then ("Install Now!").then ("OK");
            f.install();

            // Joining the titles with "|" checks both which boxes appeared and the order they came
            // in.
            expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                          String ("Please confirm the installation settings:|Installation has finished!"));
            auto confirmation = f.answerer.shown[0].message;
            // The confirmation lists the directories to create first, and the ContentLibrary
            // destination heads that list.
            expect (confirmation.startsWith ("The following directories will be created:\n" + (f.temp / "ContentLibrary").getFullPathName()));
            expect (confirmation.contains ("The following files will be created:\n"));
            expect (confirmation.contains ("Required additional space on 'C:\\ "));

            expectEquals ((f.temp / "VST_32\\Aurelex.dll").loadFileAsString(), String ("vst2-32 binary"));
            expectEquals ((f.temp / "VST3_64\\Aurelex.vst3").loadFileAsString(), String ("vst3-64 binary"));
            expectEquals ((f.temp / "ContentLibrary\\Library.Aurelex\\Presets\\Bass.tvx3").loadFileAsString(), String ("bass"));

            // The AAX target is a bundle folder, not a single file, so its contents are checked
            // through child paths.
            auto bundle = f.temp / "AAX_64\\Aurelex.aaxplugin";
            expectEquals (bundle.getChildFile ("Contents\\x64\\Aurelex.aaxplugin").loadFileAsString(), String ("aax binary"));
            // Wine ignores the read-only attribute of folders, so there it cannot be seen; what it
            // is for (an old bundle must lose it before it can be replaced) is tested below.
            if (folderAttributesAreKept())
                expect (isReadOnly (bundle), "the bundle folder is read-only");
            else
                logMessage ("Not checked on this system, which keeps no read-only attribute on folders: the bundle folder's");
            // Only the bundle folder carries the read-only attribute; the files written inside it
            // stay writable.
            expect (! isReadOnly (bundle.getChildFile ("desktop.ini")), "its files are not");
            expect (bundle.getChildFile ("Contents\\Resources\\empty.dat").existsAsFile(), "a zero-byte entry gives an empty file");

            // After a finished run, every settings key of every row must hold that row's
            // destination folder path, and the row's status must read "finished".
            CorvaneProperties properties;
            for (auto* r : f.program->installers)
            {
                for (auto& key : r->getSettingsKeys())
                    expectEquals (properties.getValue (key, {}), r->getDestinationFolder().getFullPathName(), key);

                expectEquals (r->statusText, String ("finished"));
            }

            // A finished install makes exactly one quit request, with the value -1, and leaves the
            // install button disabled.
            expect (takeQuitRequests() == Array<int> (-1));
            expect (! f.program->installButton.isEnabled());
        }

        beginTest ("Read-only items of an earlier installation are replaced and removed");
        {
            // The same setup runs twice, once installing and once uninstalling, each with a fresh
            // fixture.
            for (auto uninstalling : { false, true })
            {
                Fixture f;
                // Limits the run to these two rows, so only their items are planned and touched.
                f.only ({ "ContentLibrary", "AAX_64" });
                auto bundle = f.temp / "AAX_64\\Aurelex.aaxplugin";
                auto library = f.temp / "ContentLibrary\\Library.Aurelex";
                // Two of the old files sit inside the AAX bundle and one sits in the library,
                // which covers both kinds of target.
                const File oldFiles[] = { bundle.getChildFile ("Contents\\x64\\Aurelex.aaxplugin"),
                                          bundle.getChildFile ("desktop.ini"), library.getChildFile ("Presets\\Bass.tvx3") };

                for (auto& file : oldFiles)
                {
                    writeFile (file, "old");
                    // Each old file is made read-only, and the next line confirms the attribute
                    // really took.
                    file.setReadOnly (true);
                    expect (isReadOnly (file));
                }

                // The bundle folder itself is also made read-only, without recursing, as a
                // finished install leaves it.
                bundle.setReadOnly (true, false);
                f.answerer.then (uninstalling ? "Uninstall Now!" : "Install Now!").then ("OK");

                if (uninstalling)
                    f.uninstall();
                else
                    f.install();

                // Index 1 is the box that follows the confirmation, so no error box may come
                // between them.
                expectEquals (f.answerer.getTitles()[1], String (uninstalling ? "Uninstallation has finished!" : "Installation has finished!"));

                for (auto& file : oldFiles)
                    expect (uninstalling ? ! file.exists() : file.loadFileAsString() != "old", file.getFullPathName());

                if (! uninstalling)
                    expect (! isReadOnly (bundle.getChildFile ("desktop.ini")), "the new files are writable");
            }
        }

        beginTest ("Declining the confirmation changes nothing; a full volume says Not Enough Space!");
        {
            Fixture f;
            // Cancelling the confirmation must write nothing, not even the destination folder.
            f.answerer.then ("Cancel");
            f.install();
            expect (! (f.temp / "VST3_64").exists());

            // 10485760 is 10 × 1048576 bytes. According to the note, that amount is not counted as
            // usable, which leaves 1000 bytes.
            getTestEnvironment().freeSpace = 10485760 + 1000;  // 1000 usable bytes: 1 MB rounded up
            f.answerer.clear();
            f.answerer.then ("Cancel");
            f.install();
            // The box shown here is the confirmation (cancelled again), not the warning. This
            // proves a requirement that rounds to the same megabyte count as the free space is
            // accepted.
            expect (f.answerer.shown[0].message.contains ("Free space on disk: 1 MB"), "a requirement equal to the free space passes");

            // With exactly 10485760 the usable space is 0 MB. The warning then replaces the
            // confirmation, and its single "OK" ends the command.
            getTestEnvironment().freeSpace = 10485760;
            f.answerer.clear();
            f.answerer.then ("OK");
            f.install();
            // Set back at once, so the later cases do not run against the simulated full volume.
            getTestEnvironment().freeSpace = -1;

            expectEquals (f.answerer.getTitles().joinIntoString ("|"), String ("Not Enough Space!"));
            expect (f.answerer.shown[0].message.startsWith ("Warning!:Required additional space on 'C:\\ "));
            expect (f.answerer.shown[0].message.contains ("Free space on disk: 0 MB\n\nThe following directories"));
            expect (! (f.temp / "VST3_64").exists());
            // Not Enough Space! makes no quit request, so the program stays open.
            expect (takeQuitRequests().isEmpty());
        }

        beginTest ("The plan: a shared missing folder twice, one volume entry, 64-bit rows skipped on 32-bit");
        {
            Fixture f;
            f.only ({ "VST_32", "VST3_64" });
            // Both rows point at the same folder, which does not exist yet.
            f.row ("VST_32")->folderChooser.setCurrentFile (f.temp / "Shared", false, dontSendNotification);
            f.row ("VST3_64")->folderChooser.setCurrentFile (f.temp / "Shared", false, dontSendNotification);

            auto plan = f.program->collectPlan (true);
            // The missing shared folder is listed once for each row, giving 2 entries, while both
            // rows sit on one volume and so give a single space entry.
            expectEquals (plan.directoriesToCreate.size(), 2);
            expectEquals ((int) plan.spaceByVolume.size(), 1);
            // Each payload file is 14 bytes ("vst2-32 binary" and "vst3-64 binary"), so the
            // requirement is 14 + 14 = 28.
            expectEquals (plan.spaceByVolume.begin()->second.requiredBytes, (int64) (14 + 14));

            // A 100-byte file now sits where the VST_32 binary goes, so it becomes an existing
            // item.
            writeFile (f.temp / "Shared\\Aurelex.dll", String::repeatedString ("x", 100));
            plan = f.program->collectPlan (true);
            expectEquals (plan.existingItems.joinIntoString ("|"), (f.temp / "Shared\\Aurelex.dll").getFullPathName());
            // The existing file's size is subtracted: 14 - 100 + 14 = -72. The requirement can
            // therefore be negative.
            expectEquals (plan.spaceByVolume.begin()->second.requiredBytes, (int64) (14 - 100 + 14));

            // On a simulated 32-bit system the 64-bit row is skipped. The VST_32 file already
            // exists, so it is counted as existing rather than to be created, which leaves 0 files
            // to create and 1 existing item. The flag is reset straight after the plan is built.
            getTestEnvironment().simulate32BitSystem = true;
            plan = f.program->collectPlan (true);
            getTestEnvironment().simulate32BitSystem = false;
            expectEquals (plan.filesToCreate.size(), 0);
            expectEquals (plan.existingItems.size(), 1);
        }

        beginTest ("A locked file: Retry after it is released, Ignore goes on, Cancel ends the run");
        {
            Fixture f;
            f.only ({ "VST_32", "VST3_64" });
            auto locked = f.temp / "VST3_64\\Aurelex.vst3";
            // The VST3 destination is held open with no sharing, so the install cannot replace it.
            auto handle = holdEarlierFile (locked);
            expect (handle != INVALID_HANDLE_VALUE);

            f.answerer.then ("Install Now!").then ("Retry").then ("OK");
            // Runs whenever a box is shown. On the first error box it releases the file, so the
            // "Retry" queued for that box succeeds. Setting the handle to INVALID_HANDLE_VALUE
            // stops a second close.
            f.answerer.onShown = [&] (const DialogAnswerer::ShownBox& box)
            {
                if (box.title == "An error has occurred" && handle != INVALID_HANDLE_VALUE)
                {
                    CloseHandle (handle);
                    handle = INVALID_HANDLE_VALUE;
                }
            };
            f.install();

            expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                          String ("Please confirm the installation settings:|An error has occurred|Installation has finished!"));
            expectEquals (f.answerer.shown[1].message,
                          "Please close all running applications. Could not remove/replace the file:\n" + locked.getFullPathName());
            // The retried write went through and replaced the earlier file.
            expectEquals (locked.loadFileAsString(), String ("vst3-64 binary"));

        }

        {
            // "Escape" must end the run just as "Cancel Installation" does, as the shared
            // expectation for every answer other than "Ignore" shows.
            for (auto answer : { "Ignore", "Cancel Installation", "Escape" })
            {
                Fixture g;
                g.only ({ "VST_32", "VST3_64" });
                auto file = g.temp / "VST3_64\\Aurelex.vst3";
                auto h = holdEarlierFile (file);

                // After "Ignore" the write over the locked file fails and asks again.
                g.answerer.then ("Install Now!").then (answer);
                if (String (answer) == "Ignore")
                    g.answerer.then ("Ignore");
                g.answerer.then ("OK");
                g.install();
                // The handle is closed only after the run, so the file stays locked for the whole
                // of it.
                CloseHandle (h);

                auto titles = g.answerer.getTitles().joinIntoString ("|");
                // The VST_32 target comes first and stays installed whichever answer is given,
                // even a cancel.
                expect ((g.temp / "VST_32\\Aurelex.dll").existsAsFile(), "the earlier target stays installed");

                if (String (answer) == "Ignore")
                    expect (titles.endsWith ("An error has occurred|An error has occurred|Installation has finished!"), titles);
                else
                    expect (titles.endsWith ("An error has occurred|Installation canceled!"), titles);

                // Both going on and cancelling end with the same single quit request.
                expect (takeQuitRequests() == Array<int> (-1));
            }
        }

        beginTest ("While a run goes on the rows are locked; once it has ended no command starts");
        {
            Fixture f;
            f.only ({ "VST_32", "VST3_64" });
            auto locked = f.temp / "VST3_64\\Aurelex.vst3";
            auto handle = holdEarlierFile (locked);

            // Starts true and is ANDed at each error box, so it stays true only if every row was
            // locked at every prompt.
            auto rowsLocked = true;
            f.answerer.onShown = [&] (const DialogAnswerer::ShownBox& box)
            {
                if (box.title == "An error has occurred")
                    for (auto* r : f.program->installers)
                        rowsLocked = rowsLocked && ! r->installToggle.isEnabled() && ! r->folderChooser.isEnabled();
            };
            // Cancelling at the error box ends the run with "Installation canceled!".
            f.answerer.then ("Install Now!").then ("Cancel Installation").then ("OK");
            f.install();
            CloseHandle (handle);

            expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                          String ("Please confirm the installation settings:|An error has occurred|Installation canceled!"));
            expect (rowsLocked, "no tick box or folder can change while a command runs");

            // No answers are queued now, and any box that appears would be recorded. An empty list
            // therefore proves that install, uninstall and a cancel click all do nothing once the
            // run has ended.
            f.answerer.clear();
            f.install();
            f.uninstall();
            f.program->buttonClicked (&f.program->cancelButton);
            expect (f.answerer.shown.empty(), "nothing starts after Installation canceled!");
            expect (takeQuitRequests() == Array<int> (-1));
            // Both the install and cancel buttons stay disabled after the cancelled run.
            expect (! f.program->installButton.isEnabled() && ! f.program->cancelButton.isEnabled());
        }

        beginTest ("A damaged file inside the bundle is never left on disk: Retry checks again, Ignore goes on, Cancel ends");
        {
            // Zip entry names use forward slashes, while the files on disk are checked with
            // backslashes.
            const String damaged ("AAX/Aurelex.aaxplugin/Contents/x64/Aurelex.aaxplugin");

            // Each case gives the answers that follow the confirmation, the titles expected after
            // the confirmation title, and whether the row ends up finished.
            struct Case
            {
                StringArray answers;
                const char* titles;
                bool finished;
            };

            const Case cases[] = {
                { { "Ignore" }, "An error has occurred|Installation has finished!", true },
                { { "Retry", "Ignore" }, "An error has occurred|An error has occurred|Installation has finished!", true },
                { { "Cancel Installation" }, "An error has occurred|Installation canceled!", false },
            };

            for (auto& c : cases)
            {
                // flipBit corrupts the entry's data, so its checksum check fails while it is
                // written.
                Fixture f (payload().damage (damaged, TestZip::Damage::flipBit));
                f.only ({ "AAX_64" });
                f.answerer.then ("Install Now!");
                for (auto& answer : c.answers)
                    f.answerer.then (answer);
                f.install();

                auto bundle = f.temp / "AAX_64\\Aurelex.aaxplugin";
                auto file = bundle.getChildFile ("Contents\\x64\\Aurelex.aaxplugin");
                auto what = c.answers.joinIntoString (", ");
                expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                              "Please confirm the installation settings:|" + String (c.titles), what);
                // Every case shows the same first error box, which names the target file and the
                // checksum cause.
                expectEquals (f.answerer.shown[1].message,
                              "Please close all running applications. Could not create the file:\n" + file.getFullPathName()
                                  + "\nThe installer is damaged (checksum mismatch). Please download it again.");
                // The x64 folder must be empty, so neither a partial file nor a temporary file is
                // left behind.
                expect (file.getParentDirectory().findChildFiles (File::findFilesAndDirectories, false).isEmpty(),
                        "nothing is left of the damaged file: " + what);
                // desktop.ini exists exactly in the cases that go on past the damaged file.
                // Cancelling stops before the rest of the bundle is written.
                expect (bundle.getChildFile ("desktop.ini").existsAsFile() == c.finished, what);
                expectEquals (f.row ("AAX_64")->statusText, String (c.finished ? "finished" : ""), what);
                // The row's first settings key is saved only when the row finishes.
                expect (CorvaneProperties().getValue (f.row ("AAX_64")->getSettingsKeys()[0], {}).isNotEmpty() == c.finished, what);
                expect (takeQuitRequests() == Array<int> (-1));
            }
        }

        beginTest ("A plug-in file that is cut short or cannot be decompressed names its cause and is removed");
        {
            struct Case
            {
                TestZip::Damage damage;
                const char* line;
            };

            // Each kind of damage yields its own cause line, which is appended after the file
            // path.
            const Case cases[] = {
                { TestZip::Damage::truncate, "The installer is damaged (incomplete data). Please download it again." },
                { TestZip::Damage::garbage, "The installer is damaged (decompression error). Please download it again." },
            };

            for (auto& c : cases)
            {
                // 5000 repeats of 15 characters make 75000 bytes, which are stored deflated so the
                // damage lands in compressed data.
                auto binary = String::repeatedString ("vst3-64 binary ", 5000);
                Fixture f (payload().deflated ("VST3 64bit/Aurelex.vst3", binary).damage ("VST3 64bit/Aurelex.vst3", c.damage));
                f.only ({ "VST_32", "VST3_64" });
                auto file = f.temp / "VST3_64\\Aurelex.vst3";
                // An earlier version sits at the destination. It must not survive the failed write
                // either.
                writeFile (file, "an earlier version");
                // One "Ignore" is enough here, since no retry prompt follows this failure.
                f.answerer.then ("Install Now!").then ("Ignore").then ("OK");
                f.install();

                expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                              String ("Please confirm the installation settings:|An error has occurred|Installation has finished!"));
                expectEquals (f.answerer.shown[1].message,
                              "Please close all running applications. Could not create the file:\n" + file.getFullPathName() + "\n" + c.line);
                expect (! file.exists(), c.line);
                // The destination folder must hold no temporary leftovers after the failure.
                expect ((f.temp / "VST3_64").findChildFiles (File::findFilesAndDirectories, false).isEmpty());
                expectEquals ((f.temp / "VST_32\\Aurelex.dll").loadFileAsString(), String ("vst2-32 binary"));
                // The ignored failure still lets the row finish, and the other row's file is
                // written normally.
                expectEquals (f.row ("VST3_64")->statusText, String ("finished"));
            }

            // The same entry undamaged: deflated in several pieces, written whole.
            auto binary = String::repeatedString ("vst3-64 binary ", 50000);
            // 50000 repeats of 15 characters make 750000 bytes. The whole content must come back
            // equal.
            Fixture g (payload().deflated ("VST3 64bit/Aurelex.vst3", binary));
            g.only ({ "VST3_64" });
            g.answerer.then ("Install Now!").then ("OK");
            g.install();
            expectEquals ((g.temp / "VST3_64\\Aurelex.vst3").loadFileAsString(), binary);
        }

        beginTest ("More than 150 files stop the removal before anything is deleted");
        {
            Fixture f;
            f.only ({ "VST3_64" });
            auto old = f.temp / "VST3_64\\Aurelex.vst3";
            // 151 files inside a folder that sits where the VST3 file goes, one more than the
            // limit.
            for (int i = 0; i < 151; ++i)
                writeFile (old.getChildFile ("f" + String (i)));

            // The answers cover the confirmation, the support error and the canceled box, in that
            // order.
            f.answerer.then ("Install Now!").then ("OK").then ("OK");
            f.install();
            // The VST3 target reports its own error number followed by the folder path.
            expectEquals (f.answerer.shown[1].message, "Please contact support: Error Number: 82468\n" + old.getFullPathName());
            expectEquals (f.answerer.shown[2].title, String ("Installation canceled!"));
            // All 151 files remain, so the count is checked before any deletion.
            expectEquals (old.findChildFiles (File::findFiles, false).size(), 151);
        }
        {
            Fixture g;
            g.only ({ "ContentLibrary" });
            auto library = g.temp / "ContentLibrary\\Library.Aurelex";
            // The same limit applies to the library, which reports a different error number.
            for (int i = 0; i < 151; ++i)
                writeFile (library.getChildFile ("p" + String (i) + ".tvx3"));

            g.answerer.then ("Install Now!").then ("OK").then ("OK");
            g.install();
            expectEquals (g.answerer.shown[1].message, "Please contact support: Error Number: 57846\n" + library.getFullPathName());
            expectEquals (library.findChildFiles (File::findFiles, false).size(), 151);
        }
        {
            Fixture h;
            h.only ({ "VST3_64" });
            auto bundle = h.temp / "VST3_64\\Aurelex.vst3";
            // Exactly 150 files is within the limit, so the old folder is replaced by the file.
            for (int i = 0; i < 150; ++i)
                writeFile (bundle.getChildFile ("Contents\\f" + String (i)));

            h.answerer.then ("Install Now!").then ("OK");
            h.install();
            expect (bundle.existsAsFile(), "an old bundle folder of 150 files is replaced by the file");
        }

        beginTest ("Uninstalling the library keeps the user's files; an emptied library folder goes");
        {
            Fixture f;
            f.only ({ "ContentLibrary", "VST_32" });
            auto library = f.temp / "ContentLibrary\\Library.Aurelex";
            // Bass.tvx3 matches a payload file, while Mine.wav is the user's own file.
            writeFile (library.getChildFile ("Presets\\Bass.tvx3"));
            writeFile (library.getChildFile ("Presets\\Mine.wav"));
            writeFile (f.temp / "VST_32\\Aurelex.dll");
            (f.temp / "VST_32\\Aurelex.dll").setReadOnly (true);

            f.answerer.then ("Uninstall Now!").then ("OK");
            f.uninstall();

            // Uninstalling shows "Uninstalling: " in place of the install confirmation.
            expectEquals (f.answerer.getTitles().joinIntoString ("|"), String ("Uninstalling: |Uninstallation has finished!"));
            // Each item to remove is given on its own line, and the list ends with a blank line.
            expectEquals (f.answerer.shown[0].message,
                          "The following files will be removed:\n" + library.getFullPathName() + "\n"
                              + (f.temp / "VST_32\\Aurelex.dll").getFullPathName() + "\n\n");
            expect (! library.getChildFile ("Presets\\Bass.tvx3").exists());
            expect (library.getChildFile ("Presets\\Mine.wav").existsAsFile());
            expect (! (f.temp / "VST_32\\Aurelex.dll").exists(), "a read-only file is removed too");
            // Only the installed items go; the VST_32 destination folder itself stays.
            expect ((f.temp / "VST_32").isDirectory(), "the destination folder stays");
        }
        {
            // Here the library holds only a payload file, so removing it empties the folder and
            // the folder is deleted too.
            Fixture g;
            g.only ({ "ContentLibrary" });
            auto emptied = g.temp / "ContentLibrary\\Library.Aurelex";
            writeFile (emptied.getChildFile ("Presets\\Bass.tvx3"));
            g.answerer.then ("Uninstall Now!").then ("OK");
            g.uninstall();
            expect (! emptied.exists());
        }

        beginTest ("A search cancelled inside removal deletes nothing further and ends the run");
        {
            Fixture f;
            f.only ({ "ContentLibrary" });
            auto library = f.temp / "ContentLibrary\\Library.Aurelex";
            writeFile (library.getChildFile ("Presets\\Bass.tvx3"));
            writeFile (library.getChildFile ("Presets\\Mine.wav"));

            // Slows each search entry, so the search window stays up long enough to be cancelled.
            getTestEnvironment().searchDelayPerEntry = 400;
            // Makes the answerer cancel every search window it sees.
            f.answerer.cancelSearches = true;
            f.answerer.then ("Uninstall Now!").then ("OK");
            f.uninstall();
            getTestEnvironment().searchDelayPerEntry = 0;

            expect (f.answerer.searchWindowsSeen >= 1);
            expectEquals (f.answerer.getTitles().joinIntoString ("|"), String ("Uninstalling: |Uninstallation canceled!"));
            expect (library.getChildFile ("Presets\\Mine.wav").existsAsFile());
            // Bass.tvx3 is a payload file and yet still exists, so the cancel stopped the removal
            // before anything was deleted.
            expect (library.getChildFile ("Presets\\Bass.tvx3").existsAsFile());
            expect (takeQuitRequests() == Array<int> (-1));
        }

        beginTest ("Installing the library never acts through a link inside it, nor writes through one");
        {
            Fixture f;
            f.only ({ "ContentLibrary" });
            // A folder outside the fixture's folder that stands for the user's own files.
            TempFolder user;
            writeFile (user / "Samples\\Kick.tvx3", "kick");
            writeFile (user / "Samples\\Sub\\Notes.txt", "notes");
            writeFile (user / "Readme.txt", "the user's");
            (user / "Readme.txt").setReadOnly (true);
            writeFile (user / "Presets\\Bass.tvx3", "the user's bass");

            auto library = f.temp / "ContentLibrary\\Library.Aurelex";
            // A file the payload does not contain, which keeps the library folder from being
            // emptied.
            writeFile (library.getChildFile ("Mine.wav"), "keeps the folder");
            // The library's Samples, Readme.txt and Presets entries become links into the user's
            // folder.
            expect (createLinkOutsideTheProgram (library.getChildFile ("Samples"), user / "Samples"));
            expect (createLinkOutsideTheProgram (library.getChildFile ("Readme.txt"), user / "Readme.txt"));
            expect (createLinkOutsideTheProgram (library.getChildFile ("Presets"), user / "Presets"));

            // The answers cover the confirmation, the Error box and the finished box.
            f.answerer.then ("Install Now!").then ("OK").then ("OK");
            f.install();

            expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                          String ("Please confirm the installation settings:|Error|Installation has finished!"));
            // The Error box names the library folder and the Presets link as the places that could
            // not be created.
            expectEquals (f.answerer.shown[1].message, "Could not create:\n" + library.getFullPathName()
                                                           + "\nCould not create:\n" + (library.getChildFile ("Presets")).getFullPathName());
            expectEquals ((user / "Samples\\Kick.tvx3").loadFileAsString(), String ("kick"));
            expectEquals ((user / "Samples\\Sub\\Notes.txt").loadFileAsString(), String ("notes"));
            expectEquals ((user / "Readme.txt").loadFileAsString(), String ("the user's"));
            expect (! (user / "Readme.txt").hasWriteAccess(), "read-only is not cleared through a link");
            expectEquals ((user / "Presets\\Bass.tvx3").loadFileAsString(), String ("the user's bass"));
            // The user's folder still holds exactly the 4 files written above.
            expectEquals (user.folder.findChildFiles (File::findFiles, true).size(), 4);
            // The Readme.txt link matches a payload file and is removed as a link, while Samples
            // and Presets stay links.
            expect (! platform::isLink (library.getChildFile ("Readme.txt")), "a matching link is removed as a link");
            expect (platform::isLink (library.getChildFile ("Samples")) && platform::isLink (library.getChildFile ("Presets")));
        }
        {
            // Uninstalling a library that only links remain in takes the links away with it.
            Fixture g;
            g.only ({ "ContentLibrary" });
            TempFolder user;
            writeFile (user / "Samples\\Kick.tvx3", "kick");
            auto library = g.temp / "ContentLibrary\\Library.Aurelex";
            writeFile (library.getChildFile ("Presets\\Bass.tvx3"), "bass");
            // The library holds one payload file plus a link to the user's Samples folder.
            expect (createLinkOutsideTheProgram (library.getChildFile ("Samples"), user / "Samples"));

            g.answerer.then ("Uninstall Now!").then ("OK");
            g.uninstall();

            expectEquals (g.answerer.getTitles().joinIntoString ("|"), String ("Uninstalling: |Uninstallation has finished!"));
            // The library folder and its link are both gone, while the user's file behind the link
            // is untouched.
            expect (! library.exists() && ! platform::isLink (library.getChildFile ("Samples")));
            expectEquals ((user / "Samples\\Kick.tvx3").loadFileAsString(), String ("kick"));
        }

        beginTest ("Nothing is written or deleted through a folder another user put above the library's default folder");
        {
            // A folder below the all-users root where the cases plant a link.
            auto velmora = AllUsersFolders::getRoot().getChildFile ("Velmora");

            struct Case
            {
                const char* what;
                const char* planted;   // below ProgramData
                const char* library;   // the library's place inside the user's folder
            };

            // The first case plants a link at Velmora, the second at Velmora\Aurelex. The library
            // path is given relative to the user's folder, so that following the link would land
            // on it.
            const Case cases[] = { { "a link at Velmora", "Velmora", "Aurelex\\Library.Aurelex" },
                                   { "a link at Velmora\\Aurelex", "Velmora\\Aurelex", "Library.Aurelex" } };

            for (auto& c : cases)
                for (auto uninstalling : { false, true })
                {
                    Fixture f;
                    f.only ({ "ContentLibrary" });
                    auto* row = f.row ("ContentLibrary");
                    // Points the row at the default product folder without sending a notification.
                    row->folderChooser.setCurrentFile (getCommonProductFolder ("Aurelex"), false, dontSendNotification);

                    // Clears anything left from an earlier case before the link is planted.
                    velmora.deleteRecursively();
                    TempFolder user;
                    writeFile (user.folder.getChildFile (c.library).getChildFile ("Kick.tvx3"), "the user's kick");
                    writeFile (user.folder.getChildFile (c.library).getChildFile ("Notes.txt"), "the user's notes");
                    auto planted = AllUsersFolders::getRoot().getChildFile (c.planted);
                    // The link's parent folder must exist before the link can be made.
                    planted.getParentDirectory().createDirectory();

                    expect (createLinkOutsideTheProgram (planted, user.folder));
                    // The entry count before the run is kept, so any new file or folder afterwards
                    // shows up as a difference.
                    auto entriesBefore = user.folder.findChildFiles (File::findFilesAndDirectories, true).size();

                    f.answerer.then (uninstalling ? "Uninstall Now!" : "Install Now!").then ("OK").then ("OK");
                    uninstalling ? f.uninstall() : f.install();

                    String what (String (c.what) + (uninstalling ? ", uninstall" : ", install"));
                    expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                                  String (uninstalling ? "Uninstalling: |Error|Uninstallation has finished!"
                                                       : "Please confirm the installation settings:|Error|Installation has finished!"), what);
                    // Guards the index, so a missing Error box makes the checks below fail instead
                    // of reading past the list.
                    auto message = f.answerer.shown.size() > 1 ? f.answerer.shown[1].message : String();
                    expect (message.startsWith ("Nothing is written or deleted through the folder:\n" + planted.getFullPathName() + "\n"), what);
                    expect (message.contains ("link or junction"), what);
                    expect (message.endsWith ("Choose the folder with the row's folder chooser instead."), what);

                    // The user's folder is exactly as it was: both files, nothing new.
                    expectEquals (user.folder.findChildFiles (File::findFilesAndDirectories, true).size(), entriesBefore, what);
                    expectEquals (user.folder.getChildFile (c.library).getChildFile ("Kick.tvx3").loadFileAsString(), String ("the user's kick"), what);
                    // The row's status stays empty, since the row did not finish.
                    expectEquals (row->statusText, String(), what);

                    // The planted link is removed as a link before the folder is cleared for the
                    // next case.
                    platform::removeLink (planted);

                    velmora.deleteRecursively();
                }

            // A folder the user picked with the chooser is theirs to pick, links and all.
            {
                Fixture f;
                f.only ({ "ContentLibrary" });
                velmora.deleteRecursively();
                TempFolder user;
                velmora.getParentDirectory().createDirectory();
                expect (createLinkOutsideTheProgram (velmora, user.folder));
                auto* row = f.row ("ContentLibrary");
                // Unlike the refused cases above, the choice is sent synchronously to the row, as
                // a pick made with the chooser would be. So a link at Velmora is accepted.
                row->folderChooser.setCurrentFile (getCommonProductFolder ("Aurelex"), false, sendNotificationSync);

                f.answerer.then ("Install Now!");
                f.install();

                expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                              String ("Please confirm the installation settings:|Installation has finished!"));
                // The library is written through the link into the user's folder.
                expectEquals ((user / "Aurelex\\Library.Aurelex\\Presets\\Bass.tvx3").loadFileAsString(), String ("bass"));
                platform::removeLink (velmora);
            }
        }

        beginTest ("The program's folders below ProgramData are its own; the library's is shared with users");
        {
            auto velmora = AllUsersFolders::getRoot().getChildFile ("Velmora");
            // Starts from no Velmora folder, so the install creates every folder and sets its
            // access.
            velmora.deleteRecursively();
            {
                Fixture f;
                f.only ({ "ContentLibrary" });
                f.row ("ContentLibrary")->folderChooser.setCurrentFile (getCommonProductFolder ("Aurelex"), false, dontSendNotification);
                f.answerer.then ("Install Now!");
                f.install();
                expectEquals (f.row ("ContentLibrary")->statusText, String ("finished"));
            }

            // Wine keeps only what its file modes can say: no access for everyone.
            auto hasAccess = [] (const File& folder, platform::FolderAccess access)
            {
                // Under Wine, both access kinds are checked only by the absence of "S-1-1-0". On
                // Windows, the folder's description must equal the one made for that access.
                return platform::isRunningUnderWine() ? ! describeAccess (folder).contains ("S-1-1-0")
                                                      : describeAccess (folder) == describeAccess (platform::getAccessDescriptor (access));
            };

            // The empty name checks Velmora itself; the other two are the folders below it.
            for (auto* own : { "", "Aurelex", "Corvane" })
                expect (hasAccess (velmora.getChildFile (own), platform::FolderAccess::programOnly), own);

            expect (hasAccess (velmora.getChildFile ("Aurelex\\Library.Aurelex"), platform::FolderAccess::sharedWithUsers),
                    "users may save their own presets in the library");
            // This asserts something only under Wine, where the Presets description must contain
            // "S-1-1-0". On Windows the expression is always true.
            expect (describeAccess (velmora.getChildFile ("Aurelex\\Library.Aurelex\\Presets")).contains ("S-1-1-0")
                        || ! platform::isRunningUnderWine(),
                    "what is made inside the library inherits");
            velmora.deleteRecursively();
        }

        beginTest ("A target item that is a link goes as the link; links inside a bundle are removed, never followed");
        {
            Fixture f;
            f.only ({ "VST3_64", "AAX_64" });
            TempFolder user;

            // 200 files behind the link, whose count must be unchanged afterwards.
            for (int i = 0; i < 200; ++i)
                writeFile (user / ("Bundle\\f" + String (i) + ".dat"));

            writeFile (user / "Shared\\kept.dat", "shared");
            (user / "Shared\\kept.dat").setReadOnly (true);
            writeFile (user / "notes.txt", "notes");
            (user / "notes.txt").setReadOnly (true);

            // The VST3 target item is itself a link to the user's Bundle folder.
            auto vst3 = f.temp / "VST3_64\\Aurelex.vst3";
            (f.temp / "VST3_64").createDirectory();
            expect (createLinkOutsideTheProgram (vst3, user / "Bundle"));

            auto bundle = f.temp / "AAX_64\\Aurelex.aaxplugin";
            writeFile (bundle.getChildFile ("Contents\\x64\\old.aaxplugin"), "old");
            // Inside the old bundle, one link points at a folder and one at a file, each
            // read-only.
            expect (createLinkOutsideTheProgram (bundle.getChildFile ("Contents\\Shared"), user / "Shared"));
            expect (createLinkOutsideTheProgram (bundle.getChildFile ("Contents\\notes.txt"), user / "notes.txt"));

            f.answerer.then ("Install Now!").then ("OK");
            f.install();

            expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                          String ("Please confirm the installation settings:|Installation has finished!"));
            // The link is replaced by the real file, not written through.
            expect (! platform::isLink (vst3));
            expectEquals (vst3.loadFileAsString(), String ("vst3-64 binary"));
            expectEquals ((bundle.getChildFile ("Contents\\x64\\Aurelex.aaxplugin")).loadFileAsString(), String ("aax binary"));
            // The folder link inside the bundle is gone, both as a folder and as a link.
            expect (! (bundle.getChildFile ("Contents\\Shared")).exists() && ! platform::isLink (bundle.getChildFile ("Contents\\Shared")));
            expectEquals ((user / "Bundle").findChildFiles (File::findFiles, false).size(), 200);
            expectEquals ((user / "Shared\\kept.dat").loadFileAsString(), String ("shared"));
            expectEquals ((user / "notes.txt").loadFileAsString(), String ("notes"));
            expect (! (user / "Shared\\kept.dat").hasWriteAccess() && ! (user / "notes.txt").hasWriteAccess(),
                    "read-only is not cleared through a link");
        }

        beginTest ("A symbolic-link entry becomes a link to its sibling folder, or an Error box where links fail");
        {
            // Adds a link entry named x86_64 whose target is its sibling x64.
            Fixture f (payload().link ("AAX/Aurelex.aaxplugin/Contents/x86_64", "x64"));
            f.only ({ "AAX_64" });
            f.answerer.then ("Install Now!");
            f.install();

            // Whether links can be made at all decides which outcome the test expects.
            TempFolder probe;
            (probe / "target").createDirectory();
            auto link = f.temp / "AAX_64\\Aurelex.aaxplugin\\Contents\\x86_64";

            // Where the system makes links the entry must be one; under Wine none can be made.
            if (platform::createSymbolicLink (probe / "link", probe / "target"))
            {
                expect (link.isSymbolicLink(), "a link, not a copy of the folder");
                // The link points at the sibling x64 folder.
                expectEquals (link.getLinkedTarget(), link.getSiblingFile ("x64"));
                expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                              String ("Please confirm the installation settings:|Installation has finished!"));
            }
            else
            {
                expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                              String ("Please confirm the installation settings:|Error|Installation has finished!"));
                expect (f.answerer.shown[1].message.endsWith ("\nFailed to create symbolic link: " + link.getFullPathName()));
                // When the link cannot be made, the Error box names it, yet the row still
                // finishes.
                expectEquals (f.row ("AAX_64")->statusText, String ("finished"));
            }
        }

        beginTest ("A damaged link entry asks like a damaged file: Ignore makes no link, Cancel ends the run");
        {
            for (auto* answer : { "Ignore", "Cancel Installation" })
            {
                const String name ("AAX/Aurelex.aaxplugin/Contents/Latest");
                // The link entry's data is corrupted, so it fails its checksum just as a file
                // would.
                Fixture f (payload().link (name, "x64").damage (name, TestZip::Damage::flipBit));
                f.only ({ "AAX_64" });
                f.answerer.then ("Install Now!").then (answer).then ("OK");
                f.install();

                auto link = f.temp / "AAX_64\\Aurelex.aaxplugin\\Contents\\Latest";
                auto cancelled = String (answer) == "Cancel Installation";
                expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                              "Please confirm the installation settings:|An error has occurred|"
                                  + String (cancelled ? "Installation canceled!" : "Installation has finished!"));
                expectEquals (f.answerer.shown.size() > 1 ? f.answerer.shown[1].message : String(),
                              "Please close all running applications. Could not create the file:\n" + link.getFullPathName()
                                  + "\nThe installer is damaged (checksum mismatch). Please download it again.");
                // Neither the link nor anything else exists at its path, whichever answer is
                // given.
                expect (! platform::isLink (link) && ! link.exists(), answer);
                expectEquals ((f.temp / "AAX_64\\Aurelex.aaxplugin\\Contents\\x64\\Aurelex.aaxplugin").loadFileAsString(),
                              String ("aax binary"), "the rest of the bundle is written first");
            }
        }

        beginTest ("Entries that point outside the bundle are refused and write nothing outside it");
        {
            // A file entry that climbs out of the bundle with .., and a link whose target climbs
            // three levels.
            Fixture f (payload()
                           .file ("AAX/Aurelex.aaxplugin/../../escape.txt", "no")
                           .link ("AAX/Aurelex.aaxplugin/Contents/outside", "../../.."));
            f.only ({ "AAX_64" });
            // The answers cover the confirmation, the Error box and the finished box.
            f.answerer.then ("Install Now!").then ("OK").then ("OK");
            f.install();

            expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                          String ("Please confirm the installation settings:|Error|Installation has finished!"));
            expect (f.answerer.shown[1].message.contains ("Could not create:\n"));
            // The escaping file is checked for at both levels it could reach.
            expect (! (f.temp / "escape.txt").exists() && ! (f.temp / "AAX_64\\escape.txt").exists());
            expect (! (f.temp / "AAX_64\\Aurelex.aaxplugin\\Contents\\outside").exists());
        }

        beginTest ("A sub-folder of the library that the user replaced by a link is neither written through nor emptied");
        {
            for (auto uninstalling : { false, true })
            {
                String what (uninstalling ? "uninstall" : "install");
                // A payload with a Bass folder, a nested Sub folder and files at each level.
                Fixture f (payload()
                               .folder ("ContentLibrary/Presets/Bass/")
                               .file ("ContentLibrary/Presets/Bass/Deep.tvx3", "deep")
                               .folder ("ContentLibrary/Presets/Bass/Sub/")
                               .file ("ContentLibrary/Presets/Bass/Sub/Low.tvx3", "low")
                               .file ("ContentLibrary/Presets/Lead.tvx3", "lead"));
                f.only ({ "ContentLibrary" });

                TempFolder user;
                // The user's files are made read-only, and two of them share names with payload
                // files.
                const std::pair<const char*, const char*> usersFiles[] = {
                    { "Deep.tvx3", "the user's deep" }, { "Own.tvx3", "the user's own" },
                    { "Notes.txt", "the user's notes" }, { "Sub\\Low.tvx3", "the user's low" },
                };
                for (auto& [name, content] : usersFiles)
                {
                    writeFile (user / ("MyBass\\" + String (name)), content);
                    (user / ("MyBass\\" + String (name))).setReadOnly (true);
                }

                auto library = f.item ("ContentLibrary");
                writeFile (library.getChildFile ("Presets\\Bass.tvx3"), "old bass");
                writeFile (library.getChildFile ("Presets\\Mine.wav"), "keeps the folder");
                // The library's Presets\Bass folder is replaced by a link to the user's MyBass
                // folder.
                auto link = library.getChildFile ("Presets\\Bass");
                expect (createLinkOutsideTheProgram (link, user / "MyBass"));

                f.answerer.then (uninstalling ? "Uninstall Now!" : "Install Now!").then ("OK").then ("OK");
                uninstalling ? f.uninstall() : f.install();

                expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                              String (uninstalling ? "Uninstalling: |Uninstallation has finished!"
                                                   : "Please confirm the installation settings:|Error|Installation has finished!"), what);

                // Only the install reports the link; the guard keeps a missing box from indexing
                // past the list.
                if (! uninstalling && f.answerer.shown.size() > 1)
                    expectEquals (f.answerer.shown[1].message, "Could not create:\n" + library.getFullPathName()
                                                                   + "\nCould not create:\n" + link.getFullPathName());

                for (auto& [name, content] : usersFiles)
                {
                    auto file = user / ("MyBass\\" + String (name));
                    expectEquals (file.loadFileAsString(), String (content), what + ": " + name);
                    expect (! file.hasWriteAccess(), what + ": read-only is not cleared through the link: " + name);
                    file.setReadOnly (false);
                }

                // 4 files plus the Sub folder make 5 entries, so nothing was added or removed.
                expectEquals ((user / "MyBass").findChildFiles (File::findFilesAndDirectories, true).size(), 5, what + ": nothing new in the user's folder");
                // Installing must leave the link in place, while uninstalling may remove it.
                expect (platform::isLink (link) || uninstalling, what + ": the link stays");
                // Bass.tvx3 is either gone or holds the payload's content, never the old one.
                expect (! library.getChildFile ("Presets\\Bass.tvx3").exists() || library.getChildFile ("Presets\\Bass.tvx3").loadFileAsString() == "bass", what);
            }
        }

        beginTest ("While an uninstall runs the rows and all three buttons are locked: a second click starts nothing, Cancel does not quit");
        {
            Fixture f;
            f.only ({ "VST_32", "VST3_64" });
            // f.item gives the row's target path; an old VST_32 file exists for the uninstall to
            // remove.
            writeFile (f.item ("VST_32"), "old");
            auto locked = f.item ("VST3_64");
            auto handle = holdEarlierFile (locked);
            expect (handle != INVALID_HANDLE_VALUE);

            // Set only at the first error box; it holds whether every button and row was disabled
            // at that moment.
            auto everythingLocked = false;
            auto prompts = 0;
            f.answerer.onShown = [&] (const DialogAnswerer::ShownBox& box)
            {
                if (box.title != "An error has occurred")
                    return;

                // Counts error boxes. At the second one the file is released, so the "Retry"
                // answer that follows succeeds.
                if (++prompts > 1)
                {
                    CloseHandle (handle);
                    handle = INVALID_HANDLE_VALUE;
                    return;
                }

                auto& p = *f.program;
                // All three buttons must be disabled while the prompt is up.
                everythingLocked = ! p.installButton.isEnabled() && ! p.uninstallButton.isEnabled() && ! p.cancelButton.isEnabled();

                for (auto* r : p.installers)
                    everythingLocked = everythingLocked && ! r->installToggle.isEnabled() && ! r->folderChooser.isEnabled();

                // A double click on "Uninstall" and a click on "Cancel" while the prompt is up, through
                // the buttons and straight to the handler, all handled before the prompt's answer.
                p.uninstallButton.triggerClick();
                p.uninstallButton.triggerClick();
                p.cancelButton.triggerClick();
                // Queued from inside the box's callback, these calls reach the handler directly,
                // bypassing the disabled buttons.
                MessageManager::callAsync ([&p]
                {
                    p.buttonClicked (&p.uninstallButton);
                    p.buttonClicked (&p.cancelButton);
                });
            };

            // The first Retry fails while the file is still held, and the second succeeds after
            // the release.
            f.answerer.then ("Uninstall Now!").then ("Retry").then ("Retry").then ("OK");
            f.uninstall();

            // Closes the handle only if no second error box did so already.
            if (handle != INVALID_HANDLE_VALUE)
                CloseHandle (handle);

            expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                          String ("Uninstalling: |An error has occurred|An error has occurred|Uninstallation has finished!"));
            expect (everythingLocked, "no row and no button can be used while an uninstall runs");
            // Both items are removed, the one that was locked included.
            expect (! f.item ("VST_32").exists() && ! locked.exists());
            expect (takeQuitRequests() == Array<int> (-1), "one quit, at the end");
        }
    }
};

// The static instance registers the test with JUCE's list of unit tests when the program starts.
static EngineTests engineTests;
