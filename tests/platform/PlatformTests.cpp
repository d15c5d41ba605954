#include "tests/TestHelpers.h"

#include "platform/Platform.h"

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

        beginTest ("Under Wine the repaint pump is running and the program knows it");
        {
            expect (platform::isRunningUnderWine());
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
            writeFile (temp / "plain");
            expect (! platform::createSymbolicLink (temp / "plain", temp / "target"), "a plain file is never replaced");
        }
    }
};

static PlatformTests platformTests;
