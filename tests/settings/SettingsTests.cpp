/*
 * Exercises the shared settings store end to end: where its file lives in the all-users data
 * folder, the XML it writes, lookups that ignore case, and how pending changes reach disk. Each
 * section builds a CorvaneProperties in an inner scope so that its destructor runs before the file
 * is reread by a fresh instance or parsed as XML. All sections share one file on disk and must run
 * in order. The first starts with no file, later ones damage the file, block its folder or plant
 * links on its path, and the last deletes it again.
 */
#include "tests/TestHelpers.h"

#include "platform/Links.h"
#include "platform/Platform.h"
#include "platform/Security.h"
#include "settings/AllUsersFolders.h"

using namespace juce;

class SettingsTests : public UnitTest
{
public:
    SettingsTests() : UnitTest ("Settings store", "settings") {}

    void runTest() override
    {
        // The user-profile path is never written by the store; it is kept only to prove nothing
        // lands there.
        auto file = CorvaneProperties::getSettingsFile();
        auto userFile = File::getSpecialLocation (File::userApplicationDataDirectory).getChildFile ("Velmora/Corvane/Corvane.settings");
        // A fresh start means the first section's XML holds a single VALUE element.
        file.deleteFile();

        beginTest ("The all-users file: its place, its XML, keys that ignore case");
        {
            expectEquals (file, File::getSpecialLocation (File::commonApplicationDataDirectory)
                                    .getChildFile ("Velmora\\Corvane\\Corvane.settings"));
            {
                CorvaneProperties properties;
                properties.setValue ("InstallLocation_Aurelex_VST3_64", "C:\\Plugins");
                // An all-lowercase key finds the value stored under the mixed-case one, so keys
                // compare without case.
                expectEquals (properties.getValue ("installlocation_aurelex_vst3_64", {}), String ("C:\\Plugins"));
                // The file only appears after messages have been pumped for a while, with the
                // store still alive. The write is not immediate on setValue.
                pumpMessages (400);
                expect (file.existsAsFile());
            }

            // Parsed after the store is destroyed, so the content checked is whatever its last
            // write left.
            auto xml = parseXML (file);
            expect (xml != nullptr && xml->hasTagName ("PROPERTIES"));
            auto* value = xml != nullptr ? xml->getChildByName ("VALUE") : nullptr;
            expect (value != nullptr && value->getStringAttribute ("name") == "InstallLocation_Aurelex_VST3_64"
                    && value->getStringAttribute ("val") == "C:\\Plugins");
            expect (! userFile.exists());
            // A count of one means no side files, such as temporaries, remain next to the settings
            // file.
            expect (file.getParentDirectory().findChildFiles (File::findFiles, false).size() == 1, "no temporary files left");
        }

        beginTest ("Pending changes are written when the store is destroyed");
        {
            {
                CorvaneProperties properties;
                // No messages are pumped here, so the value can only reach disk through the
                // destructor.
                properties.setValue ("InstallLocation_VST_32", "D:\\Quick");
            }
            CorvaneProperties reread;
            expectEquals (reread.getValue ("InstallLocation_VST_32", {}), String ("D:\\Quick"));
        }

        beginTest ("A missing, empty, truncated or foreign file reads empty and is replaced cleanly");
        {
            // The four inputs are an empty file, XML cut off inside an attribute, plain text, and
            // valid XML whose root is not PROPERTIES. The last proves that a VALUE under a foreign
            // root is not read.
            const char* contents[] = { "", "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"a\" va", "not xml at all",
                                       "<OTHER><VALUE name=\"InstallLocation_VST_32\" val=\"x\"/></OTHER>" };

            for (auto* content : contents)
            {
                file.replaceWithText (content);
                {
                    CorvaneProperties properties;
                    // Each bad file must read as empty rather than fail. The set plus destruction
                    // must overwrite it, so the reread below finds the new value.
                    expectEquals (properties.getValue ("InstallLocation_VST_32", {}), String());
                    properties.setValue ("InstallLocation_VST_32", "C:\\Fresh");
                }
                CorvaneProperties reread;
                expectEquals (reread.getValue ("InstallLocation_VST_32", {}), String ("C:\\Fresh"));
            }
        }

        beginTest ("A save that cannot be written is ignored and the value stays for the run");
        {
            // A plain file takes the settings folder's name, so the settings file can never be
            // created. The parent folder is made first so that blocking file can be written.
            file.getParentDirectory().deleteRecursively();
            file.getParentDirectory().getParentDirectory().createDirectory();
            file.getParentDirectory().replaceWithText ("a file where the folder should be");
            {
                CorvaneProperties properties;
                properties.setValue ("InstallLocation_AAX_64", "C:\\Stays");
                pumpMessages (300);
                // The failed save must neither throw nor drop the value held in memory.
                expectEquals (properties.getValue ("InstallLocation_AAX_64", {}), String ("C:\\Stays"));
            }
            // Removing the blocking file lets later sections create the folder again.
            file.getParentDirectory().deleteFile();
        }

        beginTest ("The settings are neither read nor written through a link another user planted on their way");
        {
            auto velmora = file.getParentDirectory().getParentDirectory();
            velmora.deleteRecursively();
            // An outside tree holds a settings file with a value that must never be read. Its text
            // is kept to prove it is never overwritten.
            TempFolder elsewhere;
            writeFile (elsewhere / "Corvane\\Corvane.settings",
                       "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"InstallLocation_VST_32\" val=\"C:\\Windows\"/></PROPERTIES>");
            auto before = (elsewhere / "Corvane\\Corvane.settings").loadFileAsString();

            // Each pair plants a link at one level of the path (the top folder, the product
            // folder, the file itself). It points at the matching place in the outside tree, so
            // every level is tried as a redirect.
            const char* cases[][2] = { { "Velmora", "" },
                                       { "Velmora\\Corvane", "Corvane" },
                                       { "Velmora\\Corvane\\Corvane.settings", "Corvane\\Corvane.settings" } };

            for (auto& c : cases)
            {
                velmora.deleteRecursively();
                auto link = AllUsersFolders::getRoot().getChildFile (c[0]);
                link.getParentDirectory().createDirectory();
                expect (createLinkOutsideTheProgram (link, elsewhere.folder.getChildFile (c[1])), c[0]);
                {
                    CorvaneProperties properties;
                    // A redirected path reads as empty, yet values still set and read back for the
                    // run.
                    expectEquals (properties.getValue ("InstallLocation_VST_32", {}), String(), c[0]);
                    properties.setValue ("InstallLocation_VST_32", "D:\\Mine");
                    expectEquals (properties.getValue ("InstallLocation_VST_32", {}), String ("D:\\Mine"), "kept for the run");
                }
                pumpMessages (300);
                // After destruction and pumping, the outside file is unchanged. The outside tree
                // still holds exactly two entries, its folder and its file.
                expectEquals ((elsewhere / "Corvane\\Corvane.settings").loadFileAsString(), before, c[0]);
                expectEquals (elsewhere.folder.findChildFiles (File::findFilesAndDirectories, true).size(), 2, c[0]);
                // Each case starts from a path with no link on it.
                platform::removeLink (link);
            }

            // Folders made for the settings are the program's: no other user can put anything in them.
            velmora.deleteRecursively();
            {
                // With no links in place, the store creates the whole folder chain itself; the
                // access checks below inspect those folders.
                CorvaneProperties properties;
                properties.setValue ("InstallLocation_VST_32", "D:\\Mine");
            }
            expect (file.existsAsFile());

            // Wine keeps only what its file modes can say: no access for everyone.
            for (auto& folder : { velmora, file.getParentDirectory() })
                expect (platform::isRunningUnderWine() ? ! describeAccess (folder).contains ("S-1-1-0")
                                                       : describeAccess (folder) == describeAccess (platform::getAccessDescriptor (platform::FolderAccess::programOnly)),
                        folder.getFullPathName());
        }

        beginTest ("The content library's default folder is computed and not created");
        {
            // The product folder is only a computed path, so asking for it must not create it.
            auto folder = getCommonProductFolder ("Aurelex");
            expectEquals (folder, File::getSpecialLocation (File::commonApplicationDataDirectory).getChildFile ("Velmora\\Aurelex"));
            expect (! folder.exists());
        }

        // No settings file is left behind for other test classes.
        file.deleteFile();
    }
};

// The framework's UnitTest constructor registers this static instance so the test runner finds it.
static SettingsTests settingsTests;
