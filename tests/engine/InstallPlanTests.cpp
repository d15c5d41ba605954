/*
 * Checks InstallPlan's static size and text helpers and the texts an InstallPlan builds from its
 * per-volume byte counts and path lists. Each case fills a fresh plan's public containers directly
 * and compares the whole returned string, so spacing, trailing newlines and the blank lines
 * between sections all count. The static instance at the end registers the test with JUCE's
 * UnitTest list.
 */
#include "tests/TestHelpers.h"

using namespace juce;

class InstallPlanTests : public UnitTest
{
public:
    InstallPlanTests() : UnitTest ("Install plan arithmetic and texts", "engine") {}

    void runTest() override
    {
        beginTest ("Size texts");
        {
            // 1000 MB is where the text switches to gigabytes with two decimals (1234 gives 1.23
            // GB); zero and negative counts stay in megabytes.
            const std::pair<int64, const char*> cases[] = { { 999, "999 MB" }, { 1000, "1.00 GB" }, { 1234, "1.23 GB" },
                                                             { -3, "-3 MB" }, { 0, "0 MB" } };
            for (auto& [mb, text] : cases)
                expectEquals (InstallPlan::formatMegabytes (mb), String (text));

            // Every line, the last included, ends with a newline; no lines give an empty string.
            expectEquals (InstallPlan::joinLines ({ "a", "b" }), String ("a\nb\n"));
            expectEquals (InstallPlan::joinLines ({}), String());
        }

        beginTest ("Disk-space lines: savings, rounding, the reserve and the shortage");
        {
            struct Case { int64 required, free; const char* text; bool shortage; };
            // One MB is 1000000 bytes here: 5000000 needed against 5000000 free fits, 6000000
            // against 5000000 is a shortage, and -1999998 still shows as required space at 0 MB
            // rather than as freed space.
            const Case cases[] = {
                { -5500000, 0, "Freed hard disk space on 'C:\\ ': -4 MB\n", false },
                { -1999998, 0, "Required additional space on 'C:\\ ': 0 MB   Free space on disk: 0 MB\n", false },
                { 5000000, 5000000, "Required additional space on 'C:\\ ': 5 MB   Free space on disk: 5 MB\n", false },
                { 6000000, 5000000, "Warning!:Required additional space on 'C:\\ ': 6 MB   Free space on disk: 5 MB\n", true },
                { 1, 0, "Warning!:Required additional space on 'C:\\ ': 1 MB   Free space on disk: 0 MB\n", true },
            };

            for (auto& c : cases)
            {
                InstallPlan plan;
                plan.spaceByVolume[InstallPlan::getVolumeKey ("C:\\Program Files\\x", {})] = { c.required, c.free };
                // Starts true so the cases without a shortage prove that the call clears it.
                bool shortage = true;
                expectEquals (plan.getDiskSpaceText (shortage), String (c.text));
                expect (shortage == c.shortage);
            }

            // 10485760 bytes are held back: 5 bytes beyond them are usable, and 100 bytes in total
            // give 0, not a negative count.
            expectEquals (InstallPlan::getUsableFreeBytes (10485760 + 5), (int64) 5);
            expectEquals (InstallPlan::getUsableFreeBytes (100), (int64) 0);
            // 1000001 bytes are just over one MB and round up to 2.
            expectEquals (InstallPlan::toMegabytesRoundedUp (1000001), (int64) 2);
        }

        beginTest ("Volumes are ordered by code points; the sections follow the list order");
        {
            InstallPlan plan;
            // D is inserted first, yet C's line comes out first.
            plan.spaceByVolume[InstallPlan::getVolumeKey ("D:\\x", "Data")] = { 1, 1000000 };
            plan.spaceByVolume[InstallPlan::getVolumeKey ("C:\\x", "System")] = { 1, 1000000 };
            bool shortage = false;
            expect (plan.getDiskSpaceText (shortage).startsWith ("Required additional space on 'C:\\ System'"));

            // The duplicate is printed twice: each section prints its list as it stands, under a
            // heading and followed by a blank line.
            plan.directoriesToCreate.addArray ({ "C:\\A", "C:\\A" });
            plan.existingItems.add ("C:\\B\\x.dll");
            expectEquals (plan.getSectionsText(),
                          String ("The following directories will be created:\nC:\\A\nC:\\A\n\n"
                                  "The following files will be replaced:\nC:\\B\\x.dll\n\n"));
            expectEquals (InstallPlan().getSectionsText(), String());
        }
    }
};

static InstallPlanTests installPlanTests;
