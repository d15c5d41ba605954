/*
 * Unit tests for the platform layer: Program Files folders, the 64-bit check, the repaint pump
 * under Wine, free disk space, symbolic links, folder identity, access lists on folders, owner
 * checks and guarded opening of files for writing. Each beginTest block builds its own files in a
 * TempFolder, so blocks do not depend on each other's leftovers. Several checks expect Wine and a
 * 64-bit system, so the suite assumes that environment. Links are made with
 * createLinkOutsideTheProgram, so these checks do not depend on platform::createSymbolicLink,
 * which may decline to make a link.
 */
#include "tests/TestHelpers.h"
#include "tests/engine/EngineFixture.h"

#include "platform/Links.h"
#include "platform/Platform.h"
#include "platform/Security.h"
#include "platform/WineRepaintPump.h"

using namespace juce;

class PlatformTests : public UnitTest
{
public:
    // The second argument is the category, so these tests can be run on their own by asking for
    // the "platform" category.
    PlatformTests() : UnitTest ("Platform seam", "platform") {}

    void runTest() override
    {
        beginTest ("Both builds see the 32-bit Program Files folder and a 64-bit Windows");
        {
            expectEquals (platform::getProgramFiles32().getFullPathName(), String ("C:\\Program Files (x86)"));
            expect (platform::isOperatingSystem64Bit());
            // Comparing the platform call with Environment shows that the program's own
            // environment object gives the same answer as the platform layer.
            expect (Environment().isOperatingSystem64Bit(), "the program's own environment asks the system");
        }

        beginTest ("The 64-bit Program Files folder follows from the 32-bit one");
        {
            // The fake existence check knows only two folders, so each case below shows which
            // candidate path was chosen without touching the real disk.
            auto exists = [] (const String& path) { return path == "C:\\Program Files" || path == "D:\\Apps"; };

            // These expectations require the following. A trailing " (x86)" is removed and the
            // result is returned if it exists. The match is case-sensitive, so "(X86)" gives an
            // empty string. If the stripped path is missing, "C:\Program Files" is returned when
            // it exists, as with "E:\Progs (x86)". A path without the suffix gives an empty
            // string.
            expectEquals (MainContentComponent::getProgramFiles64Path ("C:\\Program Files (x86)", exists), String ("C:\\Program Files"));
            expectEquals (MainContentComponent::getProgramFiles64Path ("D:\\Apps (x86)", exists), String ("D:\\Apps"));
            expectEquals (MainContentComponent::getProgramFiles64Path ("D:\\Apps (X86)", exists), String());
            expectEquals (MainContentComponent::getProgramFiles64Path ("E:\\Progs (x86)", exists), String ("C:\\Program Files"));
            expectEquals (MainContentComponent::getProgramFiles64Path ("C:\\Program Files", exists), String());
        }

        beginTest ("Under Wine the repaint pump brings a window's repaints to the screen, which Wine alone never does");
        {
            expect (platform::isRunningUnderWine());

            /** A window that counts how often it has been painted. */
            struct CountingWindow : public Component
            {
                void paint (Graphics& g) override
                {
                    ++paints;
                    g.fillAll (Colours::white);
                }

                int paints = 0;
            };

            // The loop stops at the first paint after paintsBefore, or after 100 rounds of
            // pumpMessages (20). A missing paint therefore fails the following expect instead of
            // hanging the test.
            auto pumpUntilPainted = [] (CountingWindow& w, int paintsBefore)
            {
                for (int i = 0; i < 100 && w.paints == paintsBefore; ++i)
                    pumpMessages (20);
            };

            CountingWindow window;
            window.setBounds (100, 100, 120, 80);
            window.addToDesktop (0);
            window.setVisible (true);
            pumpUntilPainted (window, 0);
            expect (window.paints > 0, "the system asks for the first paint itself");

            // Without the pump a repaint waits for a display-refresh signal that Wine never sends.
            auto before = window.paints;
            window.repaint();
            pumpMessages (300);
            // This checks the reason the pump exists. If Wine ever starts delivering repaints by
            // itself, this line fails and flags the pump as possibly unneeded.
            expectEquals (window.paints, before, "a repaint without the pump reached the screen: is the pump still needed?");

            auto pump = platform::createRepaintPumpIfNeeded();
            // The pump must exist and its timer must be running under Wine. The window then has to
            // be painted while the returned pump is still held.
            expect (pump != nullptr && pump->isTimerRunning());
            pumpUntilPainted (window, before);
            expect (window.paints > before, "the pump painted the waiting repaint");

            // A second repaint shows that the pump keeps working after its first paint and does
            // not deliver only a single one.
            before = window.paints;
            window.repaint();
            pumpUntilPainted (window, before);
            expect (window.paints > before, "and every later one");
        }

        beginTest ("Free space comes from the volume");
        {
            auto temp = File::getSpecialLocation (File::tempDirectory);
            expect (platform::getBytesFreeOnVolume (temp) > 0);
            expect (Environment().getBytesFreeOnVolume (temp) > 0, "the program's own environment asks the system");
        }

        beginTest ("A symbolic link is only reported as made when it exists");
        {
            TempFolder temp;
            (temp / "target").createDirectory();
            // The test accepts both outcomes, since creating the link may be refused, but the
            // returned flag must match whether something now exists at the link path.
            auto made = platform::createSymbolicLink (temp / "link", temp / "target");
            expect (made == (temp / "link").exists());

            if (made)
            {
                expect ((temp / "link").isSymbolicLink(), "a link, not a copy of the folder");
                expectEquals ((temp / "link").getLinkedTarget(), temp / "target");
            }
            writeFile (temp / "plain");
            // An existing plain file at the link path makes createSymbolicLink return false
            // instead of overwriting it.
            expect (! platform::createSymbolicLink (temp / "plain", temp / "target"), "a plain file is never replaced");
        }

        beginTest ("The link checks of these tests tell a link from a copy of its folder");
        {
            TempFolder temp;
            writeFile (temp / "target\\file.txt");
            (temp / "target").copyDirectoryTo (temp / "copy");

            // This block checks the test helpers themselves: a link made outside the program must
            // be reported as a link, and a copied folder must not be.
            expect (createLinkOutsideTheProgram (temp / "link", temp / "target"), "the system made a link");
            expect ((temp / "link").isSymbolicLink());
            expect (! (temp / "copy").isSymbolicLink(), "a copied folder is no link");

            // Wine cannot say where a link points; what is written into the folder shows through it.
            writeFile (temp / "target\\later.txt");
            // A file written into the target after the copy was made is visible through the link
            // but not in the copy. This tells the two apart without asking where the link points.
            expect ((temp / "link\\later.txt").existsAsFile(), "the link leads to the folder");
            expect (! (temp / "copy\\later.txt").exists());
        }

        beginTest ("Links of every kind are seen and removed as links; folders keep one identity");
        {
            TempFolder temp;
            writeFile (temp / "user\\a.txt", "a");
            writeFile (temp / "user.txt", "u");
            (temp / "user.txt").setReadOnly (true);
            (temp / "empty").createDirectory();

            struct Case
            {
                const char* name;
                const char* target;   // nullptr: a plain item, no link
            };

            // The cases cover links to a folder, to a file, to an empty folder and to a missing
            // target, plus two plain items and one name that does not exist. A dangling link must
            // still count as a link.
            const Case cases[] = { { "to folder", "user" }, { "to file", "user.txt" }, { "to empty", "empty" },
                                   { "dangling", "gone" }, { "user", nullptr }, { "user.txt", nullptr },
                                   { "missing", nullptr } };

            for (auto& c : cases)
                if (c.target != nullptr)
                    expect (createLinkOutsideTheProgram (temp / c.name, temp / c.target), c.name);

            for (auto& c : cases)
                expect (platform::isLink (temp / c.name) == (c.target != nullptr), c.name);

            platform::FolderIdentity viaLink, direct, parent;
            expect (platform::getFolderIdentity (temp / "to folder", viaLink) && platform::getFolderIdentity (temp / "user", direct));
            expect (platform::getFolderIdentity (temp.folder, parent));
            // FolderIdentity is compared only with operator<, so equality means neither side is
            // less than the other. A folder reached through a link must give the same identity as
            // the folder itself.
            expect (! (viaLink < direct) && ! (direct < viaLink), "one folder, one identity");
            // The parent must differ from the folder, in one direction or the other.
            expect (direct < parent || parent < direct);

            // A path counts as reached through a link when any part of it is a link, even if the
            // rest does not exist yet, as with "Sub\new.txt" below "to folder". A link on its own,
            // passed as both arguments, also counts.
            expect (platform::isReachedThroughLink (temp / "to folder\\Sub\\new.txt", temp.folder));
            expect (platform::isReachedThroughLink (temp / "to file", temp / "to file"));
            expect (! platform::isReachedThroughLink (temp / "user\\Sub\\new.txt", temp.folder));

            for (auto& c : cases)
            {
                // removeLink returns true only for links. Plain items and the missing name must be
                // refused and left as they are.
                expect (platform::removeLink (temp / c.name) == (c.target != nullptr), c.name);

                if (c.target != nullptr)
                    expect (! platform::isLink (temp / c.name) && ! (temp / c.name).exists(), c.name);
            }

            // Removing the links must leave every target untouched: contents, the read-only
            // attribute and even an empty folder.
            expectEquals ((temp / "user\\a.txt").loadFileAsString(), String ("a"));
            expectEquals ((temp / "user.txt").loadFileAsString(), String ("u"));
            expect (! (temp / "user.txt").hasWriteAccess(), "the target keeps its read-only attribute");
            expect ((temp / "empty").isDirectory(), "an empty target folder stays");
        }

        beginTest ("Folders made for the program carry a protected access list; another user's folder is not trusted");
        {
            TempFolder temp;
            const String everything ("1f01ff"), readAndRun ("1200a9");

            struct Case
            {
                platform::FolderAccess access;
                String expected;
            };

            // The expected strings use describeAccess's format. "P:" marks a protected list and
            // "-:" an inherited one, followed by entries joined with "|". sharedWithUsers adds an
            // entry with the suffix "OICIIO" and a narrower Users entry with "CI" to the
            // programOnly list.
            const Case cases[] = {
                { platform::FolderAccess::programOnly,
                  "P:S-1-5-18:" + everything + ":OICI|S-1-5-32-544:" + everything + ":OICI|S-1-5-32-545:" + readAndRun + ":OICI" },
                { platform::FolderAccess::sharedWithUsers,
                  "P:S-1-5-18:" + everything + ":OICI|S-1-5-32-544:" + everything + ":OICI|S-1-3-0:" + everything
                      + ":OICIIO|S-1-5-32-545:" + readAndRun + ":OICI|S-1-5-32-545:116:CI" },
            };

            for (auto& c : cases)
            {
                // Each access kind gets its own folder, named after the enum's integer value, so
                // the cases do not collide.
                auto folder = temp / String ((int) c.access);
                expectEquals (describeAccess (platform::getAccessDescriptor (c.access)), c.expected);
                expect (platform::createFolderWithAccess (folder, c.access));
                // A second call on the same folder must return false instead of applying the
                // access list again.
                expect (! platform::createFolderWithAccess (folder, c.access), "an existing folder is not made again");

                // Windows keeps the list as given; Wine keeps only what its file modes can say:
                // nothing for everyone, where a plain folder lets everyone read.
                if (platform::isRunningUnderWine())
                    expect (! describeAccess (folder).contains ("S-1-1-0"), describeAccess (folder));
                else
                    expectEquals (describeAccess (folder), c.expected);
            }

            expect (platform::getAccessDescriptor (platform::FolderAccess::inherited).isEmpty());
            expect (platform::createFolderWithAccess (temp / "plain", platform::FolderAccess::inherited));
            expect (describeAccess (temp / "plain").startsWith ("-:"), "a plain folder inherits");

            writeFile (temp / "user\\mine.txt", "mine");
            expect (createLinkOutsideTheProgram (temp / "link", temp / "user"));
            // Creating a folder where a link already is must fail. The recursive count of 1 shows
            // that nothing was added inside the linked folder, which still holds only mine.txt.
            expect (! platform::createFolderWithAccess (temp / "link", platform::FolderAccess::programOnly));
            expectEquals ((temp / "user").findChildFiles (File::findFilesAndDirectories, true).size(), 1);

            // Folders this program made, or an administrator or SYSTEM, are trusted; another
            // user's are not. Wine cannot give a file another owner: the owners are told apart
            // by the same decision the folders get.
            expect (platform::isOwnedByTrustedAccount (temp / "plain"));
            // isTrustedOwner is checked against account identifier strings directly, since under
            // Wine no file can be given another owner to test against.
            const char* owners[][2] = { { "S-1-5-32-544", "yes" }, { "S-1-5-18", "yes" },
                                        { "S-1-5-21-1004336348-1177238915-682003330-1013", "no" },
                                        { "S-1-5-32-546", "no" }, { "S-1-5-32-545", "no" }, { "S-1-1-0", "no" } };

            for (auto& owner : owners)
                expect (platform::isTrustedOwner (owner[0]) == (String (owner[1]) == "yes"), owner[0]);
        }

        beginTest ("A file is opened for writing only where no link is, and created only where nothing is");
        {
            TempFolder temp;
            writeFile (temp / "user.txt", "the user's own");
            writeFile (temp / "old.txt", "an earlier version");
            expect (createLinkOutsideTheProgram (temp / "link.txt", temp / "user.txt"));
            (temp / "folder").createDirectory();

            struct Case
            {
                const char* name;
                bool mustBeNew;
                platform::OpenResult expected;
            };

            // The order of the cases matters. old.txt is first refused with mustBeNew and then
            // opened without it. A link is refused either way. new2.txt shows that mustBeNew set
            // to false still creates a missing file.
            const Case cases[] = {
                { "link.txt", false, platform::OpenResult::placeTaken },
                { "link.txt", true,  platform::OpenResult::placeTaken },
                { "old.txt",  true,  platform::OpenResult::placeTaken },
                { "folder",   true,  platform::OpenResult::placeTaken },
                { "old.txt",  false, platform::OpenResult::opened },
                { "new.txt",  true,  platform::OpenResult::created },
                { "new2.txt", false, platform::OpenResult::created },
            };

            for (auto& c : cases)
            {
                std::unique_ptr<OutputStream> out;
                auto result = platform::openFileForWriting (temp / c.name, c.mustBeNew, out);
                expect (result == c.expected, c.name + String (c.mustBeNew ? " (new)" : ""));
                // A stream is handed back exactly when the result is opened or created. placeTaken
                // and failed leave out null.
                expect ((out != nullptr) == (result == platform::OpenResult::opened || result == platform::OpenResult::created));

                if (out != nullptr)
                    expect (out->writeText ("written", false, false, nullptr));
            }

            // Writing through the link case never happened, so the link's target keeps its text
            // and the link itself remains.
            expectEquals ((temp / "user.txt").loadFileAsString(), String ("the user's own"));
            expect (platform::isLink (temp / "link.txt"));
            expectEquals ((temp / "old.txt").loadFileAsString(), String ("written"), "emptied, then written");
            expectEquals ((temp / "new.txt").loadFileAsString(), String ("written"));

            HeldFile held (temp / "old.txt");
            std::unique_ptr<OutputStream> out;
            // While HeldFile keeps old.txt open, opening it for writing reports failed. The check
            // after release shows that the earlier contents were not truncated.
            expect (platform::openFileForWriting (temp / "old.txt", false, out) == platform::OpenResult::failed);
            held.release();
            expectEquals ((temp / "old.txt").loadFileAsString(), String ("written"), "a held file is left as it is");
        }
    }
};

// A JUCE UnitTest adds itself to the global list of tests when it is constructed, so this static
// instance is enough for the runner to find the suite.
static PlatformTests platformTests;
