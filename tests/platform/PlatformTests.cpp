#include "tests/TestHelpers.h"

#include "platform/Links.h"
#include "platform/Platform.h"
#include "platform/WineRepaintPump.h"

using namespace juce;

class PlatformTests : public UnitTest
{
public:
    PlatformTests() : UnitTest ("Platform seam", "platform") {}

    void runTest() override
    {
        beginTest ("Both builds see the 32-bit Program Files folder and a 64-bit Windows");
        {
            expectEquals (platform::getProgramFiles32().getFullPathName(), String ("C:\\Program Files (x86)"));
            expect (platform::isOperatingSystem64Bit());

            platform::simulate32BitSystemForTesting (true);
            expect (! platform::isOperatingSystem64Bit());
            platform::simulate32BitSystemForTesting (false);
        }

        beginTest ("The 64-bit Program Files folder follows from the 32-bit one");
        {
            auto exists = [] (const String& path) { return path == "C:\\Program Files" || path == "D:\\Apps"; };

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
            expectEquals (window.paints, before, "a repaint without the pump reached the screen: is the pump still needed?");

            auto pump = platform::createRepaintPumpIfNeeded();
            expect (pump != nullptr && pump->isTimerRunning());
            pumpUntilPainted (window, before);
            expect (window.paints > before, "the pump painted the waiting repaint");

            before = window.paints;
            window.repaint();
            pumpUntilPainted (window, before);
            expect (window.paints > before, "and every later one");
        }

        beginTest ("Free space comes from the volume unless a test sets it");
        {
            auto temp = File::getSpecialLocation (File::tempDirectory);
            expect (platform::getBytesFreeOnVolume (temp) > 0);
            platform::setFreeSpaceForTesting (1234);
            expectEquals (platform::getBytesFreeOnVolume (temp), (int64) 1234);
            platform::setFreeSpaceForTesting (-1);
        }

        beginTest ("A symbolic link is only reported as made when it exists");
        {
            TempFolder temp;
            (temp / "target").createDirectory();
            auto made = platform::createSymbolicLink (temp / "link", temp / "target");
            expect (made == (temp / "link").exists());

            if (made)
            {
                expect ((temp / "link").isSymbolicLink(), "a link, not a copy of the folder");
                expectEquals ((temp / "link").getLinkedTarget(), temp / "target");
            }
            writeFile (temp / "plain");
            expect (! platform::createSymbolicLink (temp / "plain", temp / "target"), "a plain file is never replaced");
        }

        beginTest ("The link checks of these tests tell a link from a copy of its folder");
        {
            TempFolder temp;
            writeFile (temp / "target\\file.txt");
            (temp / "target").copyDirectoryTo (temp / "copy");

            expect (createLinkOutsideTheProgram (temp / "link", temp / "target"), "the system made a link");
            expect ((temp / "link").isSymbolicLink());
            expect (! (temp / "copy").isSymbolicLink(), "a copied folder is no link");

            // Wine cannot say where a link points; what is written into the folder shows through it.
            writeFile (temp / "target\\later.txt");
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
            expect (! (viaLink < direct) && ! (direct < viaLink), "one folder, one identity");
            expect (direct < parent || parent < direct);

            expect (platform::isReachedThroughLink (temp / "to folder\\Sub\\new.txt", temp.folder));
            expect (platform::isReachedThroughLink (temp / "to file", temp / "to file"));
            expect (! platform::isReachedThroughLink (temp / "user\\Sub\\new.txt", temp.folder));

            for (auto& c : cases)
            {
                expect (platform::removeLink (temp / c.name) == (c.target != nullptr), c.name);

                if (c.target != nullptr)
                    expect (! platform::isLink (temp / c.name) && ! (temp / c.name).exists(), c.name);
            }

            expectEquals ((temp / "user\\a.txt").loadFileAsString(), String ("a"));
            expectEquals ((temp / "user.txt").loadFileAsString(), String ("u"));
            expect (! (temp / "user.txt").hasWriteAccess(), "the target keeps its read-only attribute");
            expect ((temp / "empty").isDirectory(), "an empty target folder stays");
        }
    }
};

static PlatformTests platformTests;
