/*
 * Checks how a VST3 row handles a plug-in packed as a bundle folder: the bytes the plan counts,
 * installing over an earlier file or bundle, and uninstalling either form. bundlePayload rebuilds
 * the engine payload with the single VST3 entry replaced by folder and file entries from
 * bundleFiles. describeDifference compares an installed folder against that same list.
 * writeEarlierBundle puts a read-only older bundle in place, so a test can start from a machine
 * that already holds one.
 */
#include "tests/engine/EngineFixture.h"

#include "platform/Links.h"

using namespace juce;

namespace
{
    /** The files of the VST3 bundle the tests install, relative to the bundle folder. */
    const std::pair<const char*, const char*> bundleFiles[] = {
        { "Contents/Resources/moduleinfo.json", "{ \"Name\": \"Aurelex\", \"Version\": \"1.6.038\" }" },
        { "Contents/x86_64-win/Aurelex.vst3", "vst3-64 library" },
        { "PlugIn.ico", "icon" },
        { "desktop.ini", "[.ShellClassInfo]\r\nIconResource=PlugIn.ico,0\r\n" },
    };

    /** The engine tests' payload with its 64-bit VST3 plug-in as a bundle folder. */
    TestZip bundlePayload()
    {
        // Every bundle entry is named under this prefix; the trailing slash lets names be appended
        // directly.
        const String bundle ("VST3 64bit/Aurelex.vst3/");
        // The single-file entry goes first, so this path holds only the bundle form.
        auto zip = enginePayload().remove ("VST3 64bit/Aurelex.vst3");
        // One folder entry per level, each ending in a slash, so the bundle and its subfolders
        // exist in the archive in their own right.
        zip.folder (bundle).folder (bundle + "Contents/").folder (bundle + "Contents/Resources/").folder (bundle + "Contents/x86_64-win/");

        for (auto& [name, content] : bundleFiles)
            zip.file (bundle + name, content);

        return zip;
    }

    /** An earlier installation's bundle, with a file the new one does not have, all read-only. */
    void writeEarlierBundle (const File& item)
    {
        // Three files of 3 bytes each, 9 in all; old-moduleinfo.json has no counterpart in
        // bundleFiles, so a correct install must remove it.
        const File files[] = { item.getChildFile ("Contents\\x86_64-win\\Aurelex.vst3"),
                               item.getChildFile ("Contents\\Resources\\old-moduleinfo.json"), item.getChildFile ("desktop.ini") };

        for (auto& file : files)
        {
            writeFile (file, "old");
            // Read-only files make replacing the bundle deal with protected files.
            file.setReadOnly (true);
        }

        // With applyRecursively false only the bundle folder itself is marked; its files were
        // marked one by one above.
        item.setReadOnly (true, false);
    }
}

class Vst3BundleTests : public UnitTest
{
public:
    Vst3BundleTests() : UnitTest ("VST3 bundles: planned, installed over either form, uninstalled", "engine") {}

    /** Empty when item holds exactly the bundle of the payload; otherwise what differs. */
    static String describeDifference (const File& item)
    {
        // A missing folder, or a single file where the bundle belongs, gives only this message.
        if (! item.isDirectory())
            return "no bundle folder";

        StringArray problems;
        // Every file below item, recursively; each expected file is struck from this list, so
        // whatever remains was not in the payload.
        auto files = item.findChildFiles (File::findFiles, true);

        for (auto& [name, content] : bundleFiles)
        {
            auto file = item.getChildFile (name);

            // A missing file loads as an empty string and so is reported as differing.
            if (file.loadFileAsString() != content)
                problems.add (String (name) + " differs");

            files.removeFirstMatchingValue (file);
        }

        // Example: leftovers from writeEarlierBundle would show as
        // Contents\Resources\old-moduleinfo.json left over.
        for (auto& extra : files)
            problems.add (extra.getRelativePathFrom (item) + " left over");

        return problems.joinIntoString (", ");
    }

    void runTest() override
    {
        beginTest ("The plan counts the files of a bundle, not its links");
        {
            // The link points Contents/Current at the x86_64-win folder; the plan must add no
            // bytes for it.
            EngineFixture f (bundlePayload().link ("VST3 64bit/Aurelex.vst3/Contents/Current", "x86_64-win"));
            f.only ({ "VST3_64" });

            int64 expected = 0;

            // expected is the total length of the four contents, the bytes the bundle's files will
            // take.
            for (auto& [name, content] : bundleFiles)
                expected += (int64) strlen (content);

            auto item = f.item ("VST3_64");
            auto plan = f.program->collectPlan (true);
            auto key = InstallPlan::getVolumeKey (item.getFullPathName(), item.getVolumeLabel());

            // The whole bundle appears as one item to create, under its folder path.
            expectEquals (plan.filesToCreate.joinIntoString ("|"), item.getFullPathName());
            expectEquals (plan.spaceByVolume[key].requiredBytes, expected);

            // An earlier bundle on the same place is subtracted file by file.
            writeEarlierBundle (item);
            plan = f.program->collectPlan (true);
            expectEquals (plan.existingItems.joinIntoString ("|"), item.getFullPathName());
            // The three old files' 9 bytes count as already present, even the one the new bundle
            // lacks, so the need drops by 9.
            expectEquals (plan.spaceByVolume[key].requiredBytes, expected - 9);
        }

        beginTest ("Whatever is at the VST3 item's place is replaced, file by bundle and bundle by file");
        {
            enum class Earlier { nothing, file, bundle };

            struct Case
            {
                const char* what;
                bool payloadIsBundle;
                Earlier earlier;
            };

            const Case cases[] = {
                { "a bundle on a clean machine", true, Earlier::nothing },
                { "a bundle over a single file", true, Earlier::file },
                { "a bundle over an older bundle", true, Earlier::bundle },
                { "a single file over a bundle", false, Earlier::bundle },
            };

            for (auto& c : cases)
            {
                EngineFixture f (c.payloadIsBundle ? bundlePayload() : enginePayload());
                f.only ({ "VST3_64" });
                auto item = f.item ("VST3_64");

                if (c.earlier == Earlier::file)
                    writeFile (item, "old");
                else if (c.earlier == Earlier::bundle)
                    writeEarlierBundle (item);

                // Answers the confirmation box, then the finished box.
                f.answerer.then ("Install Now!").then ("OK");
                f.install();

                expectEquals (f.answerer.getTitles().joinIntoString ("|"),
                              String ("Please confirm the installation settings:|Installation has finished!"), c.what);
                // With nothing in place the item is listed as created; over a file or a bundle it
                // is listed as replaced.
                expect (f.answerer.shown[0].message.contains (c.earlier == Earlier::nothing ? "The following files will be created:\n" + item.getFullPathName()
                                                                                           : "The following files will be replaced:\n" + item.getFullPathName()),
                        c.what);

                if (c.payloadIsBundle)
                    expectEquals (describeDifference (item), String(), c.what);
                else
                    expect (item.existsAsFile() && item.loadFileAsString() == "vst3-64 binary", c.what);

                expect (! platform::isLink (item), c.what);
                // The folders stored for the row are the item's parent path, twice, joined by a
                // bar.
                expectEquals (f.storedFolders ("VST3_64"), item.getParentDirectory().getFullPathName() + "|" + item.getParentDirectory().getFullPathName(), c.what);
            }
        }

        beginTest ("Uninstall removes the VST3 item in either form and keeps its folder");
        {
            // Covers all four pairs, including a bundle on disk with a file payload, so removal
            // must follow what is on disk rather than the payload's form.
            for (auto payloadIsBundle : { true, false })
            {
                for (auto earlierIsBundle : { true, false })
                {
                    auto what = String (payloadIsBundle ? "bundle payload, " : "file payload, ") + (earlierIsBundle ? "bundle installed" : "file installed");
                    EngineFixture f (payloadIsBundle ? bundlePayload() : enginePayload());
                    f.only ({ "VST3_64" });
                    auto item = f.item ("VST3_64");

                    if (earlierIsBundle)
                        writeEarlierBundle (item);
                    else
                        writeFile (item, "old");

                    f.answerer.then ("Uninstall Now!").then ("OK");
                    f.uninstall();

                    expectEquals (f.answerer.getTitles().joinIntoString ("|"), String ("Uninstalling: |Uninstallation has finished!"), what);
                    // The removal list names the item once, followed by a blank line.
                    expectEquals (f.answerer.shown[0].message, "The following files will be removed:\n" + item.getFullPathName() + "\n\n", what);
                    expect (! item.exists(), what);
                    // Only the item goes; the folder holding it stays.
                    expect (item.getParentDirectory().isDirectory(), what);
                }
            }
        }
    }
};

// The static instance registers the test in UnitTest's global list at startup.
static Vst3BundleTests vst3BundleTests;
