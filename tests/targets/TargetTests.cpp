/*
 * Tests the install-target rows of the main component and the file search they rely on. Most
 * sections build a ProgramUnderTest from a test archive, with a DialogAnswerer recording every
 * dialog. They pick a row by its kind key and check its names, archive paths, settings keys,
 * enabled state and tick box. They also check the folder its search proposes and the progress text
 * the search leaves behind. Search sections lay out temporary folders as a program-files tree and
 * as saved locations. Settings sections write the store before the program is built, so the rows
 * read those values. Global test-environment switches are set and reset within one section, and
 * quit requests are drained before any section counts them.
 */
#include "tests/TestHelpers.h"

#include "app/QuitWithExitCode.h"
#include "platform/Platform.h"
#include "targets/SearchFiles.h"
#include "targets/TargetKinds.h"

using namespace juce;
using Row = MainContentComponent::PluginLocationInstaller;

class TargetTests : public UnitTest
{
public:
    TargetTests() : UnitTest ("Install target rows, kinds and searches", "targets") {}

    // Names four kinds outright. The first section still expects six rows from it, so the VST3_64
    // and AAX_64 rows exist without entries of their own here.
    static TestZip allKinds()
    {
        return TestZip::product()
            .file ("ContentLibrary/Readme.txt", "r")
            .file ("VST 32bit/Aurelex.dll", "a")
            .file ("VST 64bit/Aurelex.dll", "b")
            .file ("VST3 32bit/Aurelex.vst3", "c");
    }

    // Returns the first row whose kind key matches. When none does, it records a failed
    // expectation and returns nullptr.
    Row* row (ProgramUnderTest& program, const String& kindKey)
    {
        for (auto* r : program->installers)
            if (r->getKindKey() == kindKey)
                return r;

        expect (false, "no row " + kindKey);
        return nullptr;
    }

    void runTest() override
    {
        // Starting with no remembered folders makes rows fall back to their searches.
        CorvaneProperties::getSettingsFile().deleteFile();

        beginTest ("The six kinds answer with their names, archive paths, keys and installed names");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (allKinds());

            struct Case { const char* key; const char* display; const char* zipPath; const char* target; bool folder, is64; };
            // Rows come in this fixed order. Folder kinds have an archive path ending in a slash,
            // and the library's installed name differs from its archive folder.
            const Case cases[] = {
                { "ContentLibrary", "Aurelex Content Library", "ContentLibrary/", "Library.Aurelex", true, false },
                { "VST_32", "VST 32bit", "VST 32bit/Aurelex.dll", "Aurelex.dll", false, false },
                { "VST_64", "VST 64bit", "VST 64bit/Aurelex.dll", "Aurelex.dll", false, true },
                { "VST3_32", "VST3 32bit", "VST3 32bit/Aurelex.vst3", "Aurelex.vst3", false, false },
                { "VST3_64", "VST3 64bit", "VST3 64bit/Aurelex.vst3", "Aurelex.vst3", false, true },
                { "AAX_64", "AAX 64bit", "AAX/Aurelex.aaxplugin/", "Aurelex.aaxplugin", true, true },
            };

            expectEquals (program->installers.size(), 6);

            for (int i = 0; i < 6; ++i)
            {
                auto* r = program->installers[i];
                auto& c = cases[i];
                expectEquals (r->getKindKey(), String (c.key));
                expectEquals (r->getDisplayName(), String (c.display));
                expectEquals (r->getZipPath(), String (c.zipPath));
                expectEquals (r->getTargetName(), String (c.target));
                expect (r->isFolder() == c.folder);
                expect (r->is64Bit() == c.is64);
                // Each row has two keys, the product-specific one first and then the shared one.
                // The later sections on remembered folders rely on this order.
                expectEquals (r->getSettingsKeys()[0], "InstallLocation_Aurelex_" + String (c.key));
                expectEquals (r->getSettingsKeys()[1], "InstallLocation_" + String (c.key));
            }

            // Only the library row carries a replace pattern, a semicolon list that splitPatterns
            // breaks up further down.
            expectEquals (program->installers[0]->getReplacePattern(), String ("*.tvx3;*.tvx3_relocated;*.txt"));
            expectEquals (program->installers[0]->getBounds(), Rectangle<int> (10, 110, 385, 123));
        }

        beginTest ("On a 32-bit Windows the 64-bit rows are disabled and say so");
        {
            // The switch is global and must be reset before the section ends, or every later
            // section would see a 32-bit system.
            getTestEnvironment().simulate32BitSystem = true;
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (allKinds());

            // Without a 64-bit system, the 64-bit program-files folder stays an empty File.
            expect (program->programFiles64 == File());

            for (auto* r : program->installers)
            {
                // A row is enabled exactly when it is not 64-bit. Calling prepare on each row
                // gives its tick box the text checked below.
                expect (r->isEnabled() == ! r->is64Bit());
                r->prepare();
            }

            // The tick box's text is what prepare() gives it.
            const std::pair<const char*, const char*> texts[] = {
                { "ContentLibrary", "Aurelex Content Library" }, { "VST_32", "VST 32bit" },
                { "VST_64", "VST 64bit (not enabled)" }, { "VST3_32", "VST3 32bit" },
                { "VST3_64", "VST3 64bit (not enabled)" }, { "AAX_64", "AAX 64bit (not enabled)" }
            };

            for (auto& [kind, text] : texts)
                expectEquals (row (program, kind)->installToggle.getButtonText(), String (text));

            // The "(not enabled)" suffix is part of the display name as well, not only the tick
            // box text; rows that are not 64-bit keep their plain name.
            expectEquals (row (program, "VST3_64")->getDisplayName(), String ("VST3 64bit (not enabled)"));
            expectEquals (row (program, "ContentLibrary")->getDisplayName(), String ("Aurelex Content Library"));
            getTestEnvironment().simulate32BitSystem = false;
        }

        beginTest ("Rows exist only for the kinds the archive holds; VST3 64 and AAX always");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            // An archive holding only the 32-bit VST3 entry.
            ProgramUnderTest program (TestZip::product().file ("VST3 32bit/Aurelex.vst3", "c"));
            StringArray keys;

            for (auto* r : program->installers)
                keys.add (r->getKindKey());

            // The three keys keep the same relative order as in the first section.
            expectEquals (keys.joinIntoString (","), String ("VST3_32,VST3_64,AAX_64"));
        }

        beginTest ("VST2 search: saved folder, standard folders, then defaults");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (allKinds());
            // The VST2 search order is a saved folder holding the plug-in, then a plug-in file
            // found under the standard folders, then an existing standard folder, then the default
            // path under the maker's folder.
            auto* vst = row (program, "VST_64");
            TempFolder temp;
            auto root = (temp / "PF").getFullPathName();

            // Nothing exists below the root yet, so the default path is returned.
            expectEquals (vst->findVst2Location (root), root + "\\VSTPlugins\\Velmora");

            (temp / "PF\\Steinberg\\VSTPlugins").createDirectory();
            // Once this standard folder exists it replaces the default.
            expectEquals (vst->findVst2Location (root), root + "\\Steinberg\\VSTPlugins\\Velmora");

            // The file name's case differs from the plug-in's, yet it is still found. The folder
            // holding it then beats both folder defaults.
            writeFile (temp / "PF\\VSTPlugins\\Vendor\\AURELEX.DLL");
            expectEquals (vst->findVst2Location (root), root + "\\VSTPlugins\\Vendor");

            // A remembered folder that does not exist is skipped, and the search result stands.
            vst->savedLocation = (temp / "gone").getFullPathName();
            expectEquals (vst->findVst2Location (root), root + "\\VSTPlugins\\Vendor");

            writeFile (temp / "Saved\\Aurelex.dll");
            vst->savedLocation = (temp / "Saved").getFullPathName();
            program->addLogLine ({});
            // A remembered folder that holds the plug-in wins without any search.
            expectEquals (vst->findVst2Location (root), vst->savedLocation);
            expectEquals (program->progressComponent->text, String ("File found in old location"));
        }

        beginTest ("VST3 search: bundles and single files below the preferred folder");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (allKinds());
            auto* vst3 = row (program, "VST3_64");
            TempFolder temp;
            auto root = (temp / "PF").getFullPathName();

            // With nothing on disk, VST3 defaults to Common Files\VST3 plus the maker's folder.
            expectEquals (vst3->findVst3Location (root), root + "\\Common Files\\VST3\\Velmora");

            writeFile (temp / "PF\\Common Files\\VST3\\Deep\\Er\\Aurelex.vst3");
            // A single file found at any depth returns its own folder, two levels down here, with
            // the "Binary" wording.
            expectEquals (vst3->findVst3Location (root), root + "\\Common Files\\VST3\\Deep\\Er");
            expectEquals (program->progressComponent->text, String ("Binary found after search in preferred location"));

            (temp / "PF\\Common Files\\VST3\\Deep").deleteRecursively();
            // A package is a folder named after the plug-in that holds the file under
            // Contents\x86_64-win. The result is the folder that contains the package, with the
            // "Package" wording.
            writeFile (temp / "PF\\Common Files\\VST3\\Other\\Aurelex.vst3\\Contents\\x86_64-win\\Aurelex.vst3");
            expectEquals (vst3->findVst3Location (root), root + "\\Common Files\\VST3\\Other");
            expectEquals (program->progressComponent->text, String ("Package found after search in preferred location"));

            // A package in the remembered folder wins over the one under the preferred folder.
            writeFile (temp / "Saved\\Aurelex.vst3\\Contents\\x86_64-win\\Aurelex.vst3");
            vst3->savedLocation = (temp / "Saved").getFullPathName();
            expectEquals (vst3->findVst3Location (root), vst3->savedLocation);
            expectEquals (program->progressComponent->text, String ("Package found in old location"));
        }

        beginTest ("AAX search: unticked when no Avid folder exists, kept with a usable saved folder");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (allKinds());
            auto* aax = row (program, "AAX_64");
            TempFolder temp;
            // The AAX search looks below the 64-bit program-files folder, pointed here at a
            // temporary tree.
            program->programFiles64 = temp / "PF";

            // With no AAX plug-in folder on disk, the default path is still offered but the row is
            // unticked.
            expectEquals (aax->findInstallLocation(), (temp / "PF").getFullPathName() + "\\Common Files\\Avid\\Audio\\Plug-Ins\\Velmora");
            expect (! aax->installToggle.getToggleState());

            // Re-ticked first, so the check below shows that a usable remembered bundle keeps the
            // tick instead of leaving it untouched by chance.
            aax->installToggle.setToggleState (true, dontSendNotification);
            (temp / "Saved\\Aurelex.aaxplugin").createDirectory();
            aax->savedLocation = (temp / "Saved").getFullPathName();
            expectEquals (aax->findInstallLocation(), aax->savedLocation);
            expect (aax->installToggle.getToggleState());
            expectEquals (program->progressComponent->text, String ("File found in old location"));
        }

        beginTest ("Only the first folder found is tested as a VST3 package; then the file search decides");
        {
            // The same layout is tried below the preferred folder and below a remembered folder.
            for (auto inSavedFolder : { false, true })
            {
                DialogAnswerer answerer (getTestLookAndFeel());
                ProgramUnderTest program (allKinds());
                auto* vst3 = row (program, "VST3_64");
                TempFolder temp;
                auto root = (temp / "PF").getFullPathName();
                auto base = inSavedFolder ? temp / "Saved" : temp / "PF\\Common Files\\VST3";

                // A folder of the plug-in's name that is no package, holding a real package
                // further down: the outer one is found first.
                writeFile (base.getChildFile ("X\\Aurelex.vst3\\readme.txt"));
                // The real package sits two levels under the outer folder, with its binary under
                // Contents\x86_64-win.
                auto inner = base.getChildFile ("X\\Aurelex.vst3\\Sub\\Aurelex.vst3");
                writeFile (inner.getChildFile ("Contents\\x86_64-win\\Aurelex.vst3"));

                if (inSavedFolder)
                    vst3->savedLocation = base.getFullPathName();

                // The outer folder fails the package test, and no other folder is tried as one.
                // The file search then finds the binary and returns its architecture folder inside
                // the inner package.
                expectEquals (vst3->findVst3Location (root), inner.getChildFile ("Contents\\x86_64-win").getFullPathName());
                // The wording names the place searched: "File … old location" for the remembered
                // folder, "Binary … preferred location" otherwise.
                expectEquals (program->progressComponent->text,
                              String (inSavedFolder ? "File found after search in old location"
                                                    : "Binary found after search in preferred location"));
            }
        }

        beginTest ("The AAX row stays ticked whenever the Avid plug-in folder exists, bundle or not");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (allKinds());
            auto* aax = row (program, "AAX_64");

            struct Case
            {
                const char* what;
                const char* folderToMake;   // below Program Files; nullptr: nothing
                const char* offered;        // below the Avid plug-in folder
                bool ticked;
            };

            // Only a missing plug-in folder unticks the row; an existing one keeps the tick, empty
            // or not. A bundle found in a subfolder makes that subfolder the offer.
            const Case cases[] = {
                { "no Avid folder", nullptr, "Velmora", false },
                { "an empty Avid folder", "Common Files\\Avid\\Audio\\Plug-Ins", "Velmora", true },
                { "the maker's folder in it", "Common Files\\Avid\\Audio\\Plug-Ins\\Velmora", "Velmora", true },
                { "a bundle in it", "Common Files\\Avid\\Audio\\Plug-Ins\\Other\\Aurelex.aaxplugin", "Other", true },
            };

            for (auto& c : cases)
            {
                TempFolder temp;
                // The program and row are reused across cases, so the saved location and tick are
                // reset before each search.
                program->programFiles64 = temp / "PF";
                if (c.folderToMake != nullptr)
                    (temp / "PF").getChildFile (c.folderToMake).createDirectory();

                aax->savedLocation = {};
                aax->installToggle.setToggleState (true, dontSendNotification);

                expectEquals (aax->findInstallLocation(),
                              (temp / "PF\\Common Files\\Avid\\Audio\\Plug-Ins").getChildFile (c.offered).getFullPathName(), c.what);
                expect (aax->installToggle.getToggleState() == c.ticked, c.what);
            }
        }

        beginTest ("A search window stays transparent for its first second, then shows itself");
        {
            TempFolder temp;
            // 24 files at a per-entry delay of 100 keep the search running long enough to sample
            // the window both before and after it shows itself.
            for (int i = 0; i < 24; ++i)
                writeFile (temp / ("Lib\\f" + String (i) + ".bin"));

            /** Looks at the search window from the message thread while the search runs. */
            struct Watcher : public Timer
            {
                // Samples only the modal window whose name starts with the search title. Each
                // sample records the time since the watcher was made, the window's alpha, and
                // whether it is on screen.
                void timerCallback() override
                {
                    auto* modal = Component::getCurrentlyModalComponent();

                    if (modal != nullptr && modal->getName().startsWith ("Search for previously installed"))
                        samples.push_back ({ Time::getMillisecondCounterHiRes() - start, modal->getAlpha(), modal->isShowing() });
                }

                struct Sample
                {
                    double milliseconds;
                    float alpha;
                    bool showing;
                };

                double start = Time::getMillisecondCounterHiRes();
                std::vector<Sample> samples;
            };

            getTestEnvironment().searchDelayPerEntry = 100;
            Watcher watcher;
            // Samples are taken every 20 ms. They arrive while searchFiles is still running, which
            // shows the search keeps the message loop turning.
            watcher.startTimer (20);
            Array<File> found;
            searchFiles (found, File::findFiles, temp / "Lib", true, "*.bin");
            watcher.stopTimer();
            // Reset so later searches run at full speed.
            getTestEnvironment().searchDelayPerEntry = 0;

            expectEquals (found.size(), 24);
            expect (! watcher.samples.empty(), "the window was seen");

            // Times are taken from the window's first sample. The framework's timers may fire a
            // little early on a busy machine, so a transparent phase of half a second is the
            // least that counts as "its first second".
            auto firstSampleAt = watcher.samples.empty() ? 0.0 : watcher.samples.front().milliseconds;
            // A negative value means no fully opaque sample has been seen yet.
            auto shownAt = -1.0;
            int seenBeforeShown = 0, offScreen = 0;

            for (auto& sample : watcher.samples)
            {
                if (! sample.showing)
                    ++offScreen;

                // The first fully opaque sample marks when the window showed itself. Any non-zero
                // alpha before that would count as being seen too early.
                if (sample.alpha == 1.0f && shownAt < 0.0)
                    shownAt = sample.milliseconds;

                if (shownAt < 0.0 && sample.alpha != 0.0f)
                    ++seenBeforeShown;
            }

            expectEquals (offScreen, 0, "the window is on the screen from the start");
            expectEquals (seenBeforeShown, 0, "fully transparent until it shows itself");
            expect (! watcher.samples.empty() && watcher.samples.front().alpha == 0.0f, "transparent when it opens");
            // For example, a first sample at 40 ms and the first opaque one at 1,050 ms give
            // 1,010, which passes. Opacity at 400 ms would fail.
            expect (shownAt - firstSampleAt >= 500.0,
                    "visible after its first second, shown " + String (shownAt - firstSampleAt) + " ms after it opened");
        }

        beginTest ("prepare reads the product key, falls through to the shared key, labels the row");
        {
            TempFolder temp;
            writeFile (temp / "Other\\Aurelex.dll");
            {
                CorvaneProperties properties;
                // An empty product key counts as unset, so prepare falls through to the shared
                // key.
                properties.setValue ("InstallLocation_Aurelex_VST_32", "");
                properties.setValue ("InstallLocation_VST_32", (temp / "Other").getFullPathName());
            }

            // The program is built after the store was written and destroyed, so its rows read
            // these values.
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (allKinds());
            auto* vst = row (program, "VST_32");
            vst->prepare();

            expectEquals (vst->savedLocation, (temp / "Other").getFullPathName());
            expectEquals (vst->folderChooser.getCurrentFile(), temp / "Other");
            expectEquals (vst->installToggle.getButtonText(), String ("VST 32bit"));
            // No dialog means the shared folder was accepted without asking.
            expect (answerer.shown.empty());
            CorvaneProperties::getSettingsFile().deleteFile();
        }

        beginTest ("The remembered folder: the product's own key wins over the shared one");
        {
            TempFolder temp;
            auto own = temp / "Own", shared = temp / "Shared";
            writeFile (own.getChildFile ("Aurelex.dll"));
            writeFile (shared.getChildFile ("Aurelex.dll"));

            struct Case
            {
                File productKey, sharedKey, expected;   // File(): the key is not stored
            };

            // The four cases cover both keys set, only the product key, only the shared key, and
            // neither. The product key wins whenever it is stored.
            const Case cases[] = { { own, shared, own }, { own, {}, own }, { {}, shared, shared }, { {}, {}, {} } };

            for (auto& c : cases)
            {
                // Each case starts from an empty store.
                CorvaneProperties::getSettingsFile().deleteFile();
                {
                    CorvaneProperties properties;
                    // Here File() leaves a key out entirely, unlike the empty value stored in the
                    // previous section.
                    if (c.productKey != File())
                        properties.setValue ("InstallLocation_Aurelex_VST_32", c.productKey.getFullPathName());
                    if (c.sharedKey != File())
                        properties.setValue ("InstallLocation_VST_32", c.sharedKey.getFullPathName());
                }

                String what;
                what << "product key " << c.productKey.getFileName() << ", shared key " << c.sharedKey.getFileName();

                DialogAnswerer answerer (getTestLookAndFeel());
                ProgramUnderTest program (allKinds());
                auto* vst = row (program, "VST_32");
                vst->prepare();

                expectEquals (vst->savedLocation, c.expected.getFullPathName(), what);
                // The chooser is checked only when a folder is expected; with neither key the
                // saved location must be empty.
                if (c.expected != File())
                    expectEquals (vst->folderChooser.getCurrentFile(), c.expected, what);
            }

            CorvaneProperties::getSettingsFile().deleteFile();
        }

        beginTest ("A payload without the row's content stops with Internal Error and code 3000");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            // The archive names the VST3 64 path, but its content is missing. The error message
            // lists what the archive does hold, starting with metaData/.
            ProgramUnderTest program (TestZip::product ({ "VST3 64bit/Aurelex.vst3" }));
            // Drains earlier quit requests so that the check below sees only this prepare's
            // request.
            takeQuitRequests();
            row (program, "VST3_64")->prepare();

            expect (answerer.shown.size() == 1 && answerer.shown[0].title == "Internal Error");
            expect (answerer.shown[0].message.startsWith ("Please contact support:\n\npath not found:\nVST3 64bit/Aurelex.vst3\n\nzip content:\nmetaData/\n"));
            // prepare requests a quit with code 3000 besides showing the dialog.
            expect (takeQuitRequests() == Array<int> (3000));

            // The same archive serves the AAX folder kind, which raises no dialog, so its prefix
            // must be satisfied by this archive.
            answerer.clear();
            row (program, "AAX_64")->prepare();
            expect (answerer.shown.empty(), "a folder kind needs one entry below its prefix");
        }

        beginTest ("A VST3 bundle in the payload makes its row a folder item; one without its library stops with code 3000");
        {
            struct Case
            {
                const char* what;
                TestZip zip;
                const char* zipPath64;      // nullptr: the row stops the program
                const char* zipPath32;
            };

            // Builds a product archive with both the 64-bit folder and the file named. It adds a
            // bundle folder with a desktop.ini and one library for each listed architecture under
            // Contents.
            auto bundle = [] (const char* folder, StringArray archs)
            {
                auto zip = TestZip::product ({ "VST3 64bit/", "VST3 64bit/Aurelex.vst3" });
                zip.folder (String (folder) + "/Aurelex.vst3/").file (String (folder) + "/Aurelex.vst3/desktop.ini", "ini");

                for (auto& arch : archs)
                    zip.file (String (folder) + "/Aurelex.vst3/Contents/" + arch + "/Aurelex.vst3", arch);

                return zip;
            };

            // A 64-bit bundle with x86_64 code, plus a 32-bit bundle holding both architectures.
            auto both = bundle ("VST3 64bit", { "x86_64-win" });
            both.file ("VST3 32bit/Aurelex.vst3/Contents/x86-win/Aurelex.vst3", "x86-win")
                .file ("VST3 32bit/Aurelex.vst3/Contents/x86_64-win/Aurelex.vst3", "x86_64-win");

            // A 64-bit bundle needs an x86_64-win library. With only 32-bit code, or none, the row
            // stops the program, marked by nullptr paths.
            const Case cases[] = {
                { "single files", allKinds(), "VST3 64bit/Aurelex.vst3", "VST3 32bit/Aurelex.vst3" },
                { "a 64-bit bundle, and a 32-bit row's bundle holding both architectures", both,
                  "VST3 64bit/Aurelex.vst3/", "VST3 32bit/Aurelex.vst3/" },
                { "a 64-bit bundle holding only 32-bit code", bundle ("VST3 64bit", { "x86-win" }), nullptr, nullptr },
                { "a 64-bit bundle without any library", bundle ("VST3 64bit", {}), nullptr, nullptr },
            };

            for (auto& c : cases)
            {
                DialogAnswerer answerer (getTestLookAndFeel());
                ProgramUnderTest program (c.zip);

                for (auto [kind, expected] : { std::pair { "VST3_64", c.zipPath64 }, std::pair { "VST3_32", c.zipPath32 } })
                {
                    Row* r = nullptr;

                    for (auto* candidate : program->installers)
                        if (candidate->getKindKey() == kind)
                            r = candidate;

                    // Archives made by the bundle lambda alone hold no 32-bit VST3 kind, so that
                    // row is absent and skipped.
                    if (r == nullptr)
                        continue;

                    answerer.clear();
                    takeQuitRequests();
                    r->prepare();
                    auto what = String (c.what) + ", " + kind;

                    if (expected == nullptr)
                    {
                        expect (answerer.getTitles() == StringArray ("Internal Error"), what);
                        // Even with a bundle present, the message names the single-file path that
                        // was not found.
                        expect (answerer.shown[0].message.startsWith ("Please contact support:\n\npath not found:\nVST3 64bit/Aurelex.vst3\n"), what);
                        expect (takeQuitRequests() == Array<int> (3000), what);
                        continue;
                    }

                    expectEquals (r->getZipPath(), String (expected), what);
                    // A row counts as a folder item exactly when its archive path ends in a slash.
                    expect (r->isFolder() == String (expected).endsWith ("/"), what);
                    expectEquals (r->getTargetName(), String ("Aurelex.vst3"), what);
                    expect (answerer.shown.empty(), what);
                    expect (takeQuitRequests().isEmpty(), what);
                }
            }
        }

        beginTest ("The 32-bit VST3 row takes a bundle of 32-bit code for an earlier installation, the 64-bit row does not");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (allKinds());
            TempFolder temp;
            auto root = (temp / "PF").getFullPathName();
            auto other = temp / "PF\\Common Files\\VST3\\Other";
            writeFile (other.getChildFile ("Aurelex.vst3\\Contents\\x86-win\\Aurelex.vst3"));

            // The 32-bit row accepts a package holding only x86-win code, and returns the folder
            // that contains the package.
            expectEquals (row (program, "VST3_32")->findVst3Location (root), other.getFullPathName());
            expectEquals (program->progressComponent->text, String ("Package found after search in preferred location"));

            // The 64-bit row sees no package of its own there, only a file of the plug-in's name.
            expectEquals (row (program, "VST3_64")->findVst3Location (root), other.getFullPathName() + "\\Aurelex.vst3\\Contents\\x86-win");

            // The same package in a remembered folder is taken directly, with the old-location
            // wording.
            auto* vst3 = row (program, "VST3_32");
            vst3->savedLocation = other.getFullPathName();
            expectEquals (vst3->findVst3Location (root), other.getFullPathName());
            expectEquals (program->progressComponent->text, String ("Package found in old location"));
        }

        beginTest ("The library's cover shows a note on the first click and then fades away");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (allKinds());
            auto* library = row (program, "ContentLibrary");
            // After this command message the library row's cover is visible over its folder
            // chooser, as the next checks require.
            program->handleCommandMessage (1);

            expect (library->hideSettings.isVisible());
            expectEquals (library->hideSettings.getBounds(), library->folderChooser.getBounds());
            // A left click on the cover shows one note and hides the cover.
            library->hideSettings.mouseDown (makeMouseDown (library->hideSettings, ModifierKeys::leftButtonModifier));
            expect (answerer.shown.size() == 1 && answerer.shown[0].title == "Please note:");
            expect (! library->hideSettings.isVisible());
        }

        beginTest ("searchFiles: wildcard lists, case, empty roots");
        {
            expectEquals (SearchFileThread::splitPatterns ("*.tvx3;*.tvx3_relocated;*.txt").joinIntoString ("|"),
                          String ("*.tvx3|*.tvx3_relocated|*.txt"));
            // Commas and semicolons both separate, spaces are trimmed, and empty parts are
            // dropped. " a , ;b;; " gives a and b.
            expectEquals (SearchFileThread::splitPatterns (" a , ;b;; ").joinIntoString ("|"), String ("a|b"));

            TempFolder temp;
            writeFile (temp / "Lib\\Preset.TXT");
            writeFile (temp / "Lib\\Sub\\Bass.tvx3");
            writeFile (temp / "Lib\\Sub\\user.wav");

            Array<File> found;
            // Preset.TXT matches *.txt without case, Bass.tvx3 matches *.tvx3 and user.wav matches
            // nothing, so two are found.
            auto outcome = searchFiles (found, File::findFiles, temp / "Lib", true, "*.tvx3;*.tvx3_relocated;*.txt");
            expectEquals (outcome.numFound, 2);
            expect (outcome.complete);

            // A missing root finds nothing and leaves the two earlier results in the list.
            expectEquals (searchFiles (found, File::findFiles, temp / "Missing", true, "*").numFound, 0);
            expectEquals (found.size(), 2, "the list is appended to, never cleared");
        }

        beginTest ("A quit ends a running search as incomplete and starts no new one; the window behind stays closable");
        {
            TempFolder temp;
            for (int i = 0; i < 40; ++i)
                writeFile (temp / ("Lib\\f" + String (i) + ".txt"));

            DocumentWindow behind ("Behind", Colours::black, DocumentWindow::allButtons, true);
            Label inside;
            behind.setContentNonOwned (&inside, false);
            auto frameUsable = false, insideBlocked = false;

            takeQuitRequests();
            getTestEnvironment().searchDelayPerEntry = 100;
            // Every 300 ms it records once whether the window behind and its content are blocked,
            // then requests a quit. After that, isQuitRequested keeps it from acting again.
            RepeatingCallback quitter (300, [&]
            {
                if (isQuitRequested())
                    return;

                frameUsable = ! behind.isCurrentlyBlockedByAnotherModalComponent();
                insideBlocked = inside.isCurrentlyBlockedByAnotherModalComponent();
                quitApplication();
            });

            Array<File> found;
            // With the delay, the quit arrives while this search is still walking the 40 files.
            auto outcome = searchFiles (found, File::findFiles, temp / "Lib", true, "*");
            getTestEnvironment().searchDelayPerEntry = 0;

            expect (! outcome.complete);
            expect (found.size() < 40, String (found.size()));
            expect (frameUsable, "the close button of the window behind works during a search");
            expect (insideBlocked, "its content does not");

            // Once a quit is pending, a new search starts nothing and reports incomplete with zero
            // found.
            outcome = searchFiles (found, File::findFiles, temp / "Lib", true, "*");
            expect (! outcome.complete && outcome.numFound == 0);
            // Exactly one quit request with code -1 was queued, by the callback above.
            expect (takeQuitRequests() == Array<int> (-1));
        }

        beginTest ("Searches follow a link once and never back up the tree; inside an item never");
        {
            TempFolder temp;
            auto root = temp / "Root";
            // Five links surround the real file. Up points at the parent, Self at the root and
            // Sub\Loop at its own folder, while two more lead to the same outside folder.
            writeFile (root.getChildFile ("Sub\\Aurelex.dll"));
            writeFile (temp / "Elsewhere\\Aurelex.dll");
            expect (createLinkOutsideTheProgram (root.getChildFile ("Up"), temp.folder));
            expect (createLinkOutsideTheProgram (root.getChildFile ("Self"), root));
            expect (createLinkOutsideTheProgram (root.getChildFile ("Sub\\Loop"), root.getChildFile ("Sub")));
            expect (createLinkOutsideTheProgram (root.getChildFile ("Away"), temp / "Elsewhere"));
            expect (createLinkOutsideTheProgram (root.getChildFile ("Away Again"), temp / "Elsewhere"));

            // A walk that kept growing is stopped after a while, so it shows as incomplete.
            takeQuitRequests();
            auto started = Time::getMillisecondCounter();
            // getMillisecondCounter counts milliseconds, so the guard checks every half second and
            // requests a quit once 20 seconds have passed.
            RepeatingCallback guard (500, [&] { if (Time::getMillisecondCounter() - started > 20000) quitApplication(); });

            // Paths relative to the root, sorted and joined, so the comparison does not depend on
            // the order of the walk.
            auto relativeNames = [&] (const Array<File>& files)
            {
                StringArray names;

                for (auto& f : files)
                    names.add (f.getRelativePathFrom (root));

                names.sort (true);
                return names.joinIntoString ("|");
            };

            for (auto links : { LinkHandling::followOnce, LinkHandling::neverFollow })
            {
                Array<File> found;
                auto outcome = searchFiles (found, File::findFiles, root, true, "Aurelex.dll", links);
                expect (outcome.complete);

                // Following once reaches the outside plug-in through just one of its two links,
                // whichever comes first. Up, Self and Loop lead back up the tree and add nothing.
                if (links == LinkHandling::followOnce)
                    expect (relativeNames (found) == "Away Again\\Aurelex.dll|Sub\\Aurelex.dll"
                                || relativeNames (found) == "Away\\Aurelex.dll|Sub\\Aurelex.dll",
                            relativeNames (found).substring (0, 200));
                else
                    expectEquals (relativeNames (found), String ("Sub\\Aurelex.dll"));
            }

            // The first link of a walk that leads back to a folder on the way to it.
            auto deep = temp / "Deep";
            writeFile (deep.getChildFile ("A\\Aurelex.dll"));
            deep.getChildFile ("A\\B").createDirectory();
            // Back points from A\B to A, a folder on the way to it. Following it would list A's
            // file a second time, so a single result proves it was skipped.
            expect (createLinkOutsideTheProgram (deep.getChildFile ("A\\B\\Back"), deep.getChildFile ("A")));
            Array<File> once;
            expect (searchFiles (once, File::findFiles, deep, true, "Aurelex.dll").complete);
            expect (once.size() == 1 && once.getFirst() == deep.getChildFile ("A\\Aurelex.dll"),
                    String (once.size()) + " found");

            Array<File> inside;
            // The root itself is a link, and with neverFollow it is not entered, so nothing is
            // listed.
            searchFiles (inside, File::findFiles, root.getChildFile ("Away"), true, "*", LinkHandling::neverFollow);
            expect (inside.isEmpty(), "a root that is a link leads out of the item");
            // No quit request means the guard never fired, so none of the walks ran away.
            expect (takeQuitRequests().isEmpty());
        }

        beginTest ("A remembered VST3 folder without the plug-in is still offered, unless the preferred folder holds it");
        {
            struct Case
            {
                const char* what;
                const char* savedHolds;       // below the remembered folder; empty: nothing
                const char* preferredHolds;   // below Common Files\VST3; empty: the folder is missing
                const char* expected;         // "saved", or a folder below the program files root
            };

            // A remembered folder is offered even when emptied or holding another product's
            // plug-in. Only the plug-in found below the preferred VST3 folder takes over.
            const Case cases[] = {
                { "emptied by an uninstall, no VST3 folder", "", "", "saved" },
                { "emptied, an empty VST3 folder", "", "Other\\Readme.txt", "saved" },
                { "shared through the common key by another product", "Nimbus.vst3", "Other\\Readme.txt", "saved" },
                { "the plug-in below the VST3 folder wins", "Nimbus.vst3", "Other\\Aurelex.vst3", "Common Files\\VST3\\Other" },
            };

            for (auto& c : cases)
            {
                for (auto kind : { "VST3_32", "VST3_64" })
                {
                    String what = String (kind) + ": " + c.what;
                    DialogAnswerer answerer (getTestLookAndFeel());
                    ProgramUnderTest program (allKinds());
                    auto* vst3 = row (program, kind);
                    TempFolder temp;
                    auto root = (temp / "PF").getFullPathName();
                    auto saved = temp / "Remembered";
                    saved.createDirectory();

                    if (String (c.savedHolds).isNotEmpty())
                        writeFile (saved.getChildFile (c.savedHolds));
                    if (String (c.preferredHolds).isNotEmpty())
                        writeFile (temp / ("PF\\Common Files\\VST3\\" + String (c.preferredHolds)));

                    vst3->savedLocation = saved.getFullPathName();
                    // "saved" resolves to the remembered folder; any other entry is a path below
                    // the program-files root.
                    auto expected = String (c.expected) == "saved" ? saved.getFullPathName() : root + "\\" + c.expected;
                    expectEquals (vst3->findVst3Location (root), expected, what);
                }
            }
        }
    }
};

static TargetTests targetTests;
