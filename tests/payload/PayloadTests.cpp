/*
 * Checks the payload archive the installer carries and the metadata read from it: how the embedded
 * chunks lie and are joined, and how entries are found, streamed and verified. It also checks how
 * missing, damaged or unusual metadata turns into boxes and quit codes. Most tests build a zip
 * with TestZip and start a program on it under a DialogAnswerer that records every box. They then
 * inspect the program's payload, its fields and the quit requests it made. Other tests call
 * PayloadLayout's functions directly to map archive names into an installed folder, pick a VST3
 * form and order links after other entries.
 */
#include "tests/TestHelpers.h"

#include "payload/PayloadLayout.h"

using namespace juce;

class PayloadTests : public UnitTest
{
public:
    PayloadTests() : UnitTest ("Payload archive and metadata", "payload") {}

    void runTest() override
    {
        beginTest ("The embedded archive's 1,000,000-byte chunks lie one after another and are read in place");
        {
            // total sums every chunk's size, to compare with the size of the last entry read.
            int64 total = 0;

            for (int i = 0; i < corvanePayloadChunkCount; ++i)
            {
                // Every chunk but the last is exactly 1,000,000 bytes and ends where the next
                // begins, so the table spans one continuous block; the last may be shorter.
                if (i < corvanePayloadChunkCount - 1)
                {
                    expectEquals ((int) corvanePayloadChunkTable[i].size, 1000000);
                    expect (corvanePayloadChunkTable[i].data + corvanePayloadChunkTable[i].size == corvanePayloadChunkTable[i + 1].data);
                }

                total += (int64) corvanePayloadChunkTable[i].size;
            }

            // More than one chunk, so reading across a chunk boundary is actually exercised.
            expect (corvanePayloadChunkCount > 1);
            ProgramUnderTest::Embedded program;
            // Zero bytes copied: the archive is read where the chunks lie.
            expectEquals ((int64) program->payload.getNumBytesCopied(), (int64) 0, "no copy of the archive");
            expect (program->payload.getNumEntries() > 10);
            expectEquals (program->productName, String ("Aurelex"));

            // The last entries lie near the archive's end: all of it is read.
            auto& zip = program->payload;
            auto last = zip.getNumEntries() - 1;
            // Walks back over trailing entries of size 0, such as folder entries, to the last
            // entry with content.
            while (zip.getEntry (last)->uncompressedSize == 0)
                --last;

            MemoryOutputStream out;
            // Writing that entry reads near the archive's end in place; the byte count written
            // must equal its uncompressed size.
            expect (program->payload.getIndex().writeEntry (last, out) == PayloadIndex::Outcome::written);
            expectEquals ((int64) out.getDataSize(), zip.getEntry (last)->uncompressedSize);
            expect (total > zip.getEntry (last)->uncompressedSize);
        }

        beginTest ("Chunks that do not lie one after another are joined into one copy; adjacent ones are not");
        {
            auto archive = TestZip::product().build();
            auto* bytes = static_cast<const unsigned char*> (archive.getData());
            std::vector<MemoryBlock> pieces;
            std::vector<PayloadChunk> separate, adjacent;

            // Cuts the archive into 700-byte pieces, the last holding the rest: a 1,500-byte
            // archive gives 700, 700 and 100.
            for (size_t offset = 0; offset < archive.getSize(); offset += 700)
            {
                auto size = jmin ((size_t) 700, archive.getSize() - offset);
                // pieces owns copies, each in its own block, while adjacent points into the
                // archive itself, so its chunks touch end to start.
                pieces.emplace_back (bytes + offset, size);
                adjacent.push_back ({ bytes + offset, size });
            }

            // separate points at the copies, which lie at unrelated addresses.
            for (auto& piece : pieces)
                separate.push_back ({ static_cast<const unsigned char*> (piece.getData()), piece.getSize() });

            MemoryOutputStream joined;
            // Adjacent chunks come back as one range over the original bytes, and nothing is
            // written to joined.
            auto inPlace = joinPayloadChunks (adjacent.data(), (int) adjacent.size(), joined);
            expect (inPlace.data == archive.getData() && inPlace.size == archive.getSize());
            expectEquals ((int) joined.getDataSize(), 0);

            // joined is still empty here, so the separate chunks are copied into it from its start
            // and the returned range points into it.
            auto copy = joinPayloadChunks (separate.data(), (int) separate.size(), joined);
            expect (copy.data == joined.getData());
            expect (MemoryBlock (copy.data, copy.size) == archive);

            DialogAnswerer answerer (getTestLookAndFeel());
            // The program reads its payload from these chunks while it is constructed, so the
            // pointer is cleared right after; its later reads come from its own copy.
            getTestEnvironment().chunks = separate.data();
            getTestEnvironment().numChunks = (int) separate.size();
            auto program = std::make_unique<MainContentComponent> (String(), &getTestLookAndFeel());
            getTestEnvironment().chunks = nullptr;

            expect (answerer.shown.empty());
            // Exactly one copy of the whole archive was made, since these chunks are not adjacent.
            expectEquals ((int) program->payload.getNumBytesCopied(), (int) archive.getSize());
            expectEquals (program->version, String ("1.6.038"));
            expectEquals (program->payload.readEntryAsText ("VST3 64bit/Aurelex.vst3"), String ("vst3-64 binary"));
            program = nullptr;
            // Destroying the program requested no quit.
            expect (takeQuitRequests().isEmpty());
        }

        beginTest ("Entry names are found ignoring case, prefixes compare with case");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (TestZip::product()
                                          .file ("VST 32bit/Aurelex.dll", "12345")
                                          .folder ("Empty/")
                                          .folder ("Empty/Inner/"));

            // Lookup ignores case: an all-capitals name still finds the entry.
            std::unique_ptr<InputStream> stream (program->payload.openEntry ("METADATA/VERSION.TXT"));
            expect (stream != nullptr);
            expectEquals (program->payload.readEntryAsText ("metaData/version.txt"), String ("1.6.038"));
            expectEquals (program->payload.readEntryAsText ("no/such/entry.txt"), String());

            // hasPrefix compares with case, so vst 32bit fails where VST 32bit matches.
            expect (program->payload.hasPrefix ("VST 32bit"));
            expect (! program->payload.hasPrefix ("vst 32bit"));
            expect (! program->payload.hasPrefix ("VST3 32bit"));
            expect (! program->payload.hasPrefix ("VST 64bit"));

            // getPrefixSize sums the uncompressed sizes under a prefix: the Empty folders hold no
            // bytes, giving 0, and VST 32bit/ holds the five bytes of 12345.
            expectEquals (program->payload.getPrefixSize ("Empty/"), (int64) 0);
            expectEquals (program->payload.getPrefixSize ("VST 32bit/"), (int64) 5);
            expect (answerer.shown.empty());
        }

        beginTest ("The first entry whose name equals the one asked for, ignoring case, is the one opened");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (TestZip::product()
                                          .file ("Docs/Read Me.txt", "first")
                                          .file ("DOCS/read me.TXT", "second")
                                          .file ("Docs/Read Me.txt.bak", "third"));

            // Two entries differ only in case; either spelling finds the first, and indexOf gives
            // both spellings the same index.
            expectEquals (program->payload.readEntryAsText ("docs/READ ME.txt"), String ("first"));
            expectEquals (program->payload.readEntryAsText ("DOCS/read me.TXT"), String ("first"));
            // A name must match whole: the .BAK spelling finds the .bak entry, while a mere prefix
            // of an entry's name finds nothing.
            expectEquals (program->payload.readEntryAsText ("docs/read me.txt.BAK"), String ("third"));
            expectEquals (program->payload.readEntryAsText ("docs/read me"), String());
            expectEquals (program->payload.getIndex().indexOf ("Docs/Read Me.txt"), program->payload.getIndex().indexOf ("DOCS/READ ME.TXT"));
            expectEquals (program->payload.getIndex().indexOf ("Docs/Read"), -1);
        }

        beginTest ("Entries are written piece by piece and checked against their size and CRC-32");
        {
            using Outcome = PayloadIndex::Outcome;
            // big is 16 characters times 40,000, 640,000 bytes, enough for several pieces; odd is
            // 22 characters times 20,000, 440,000 bytes, stored uncompressed.
            auto big = String::repeatedString ("0123456789abcdef", 40000); // several pieces
            auto odd = String::repeatedString ("stored, not deflated. ", 20000);

            struct Case
            {
                const char* name;
                bool deflated;
                std::optional<TestZip::Damage> damage;
                Outcome outcome;
                String content;
            };

            // Each case gives an entry name, whether it is deflated, an optional damage and the
            // outcome writeEntry must report; content is compared only when the outcome is
            // written.
            const Case cases[] = {
                { "stored", false, {}, Outcome::written, odd },
                { "deflated", true, {}, Outcome::written, big },
                { "empty", false, {}, Outcome::written, {} },
                { "empty deflated", true, {}, Outcome::written, {} },
                { "stored, one bit flipped", false, TestZip::Damage::flipBit, Outcome::checksumMismatch, odd },
                { "stored, cut short", false, TestZip::Damage::truncate, Outcome::incompleteData, odd },
                { "deflated, cut short", true, TestZip::Damage::truncate, Outcome::incompleteData, big },
                { "deflated, not deflate data", true, TestZip::Damage::garbage, Outcome::decompressionError, big },
            };

            // All entries go into one archive, each damaged on its own, so one program serves
            // every case.
            TestZip zip = TestZip::product();

            for (auto& c : cases)
            {
                if (c.deflated)
                    zip.deflated (c.name, c.content);
                else
                    zip.file (c.name, c.content);

                if (c.damage)
                    zip.damage (c.name, *c.damage);
            }

            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (zip);

            for (auto& c : cases)
            {
                MemoryOutputStream out;
                auto outcome = program->payload.getIndex().writeEntry (program->payload.getIndex().indexOf (c.name), out);
                expect (outcome == c.outcome, c.name);

                if (c.outcome == Outcome::written)
                    expect (out.toString() == c.content, c.name);
            }

            // A destination that refuses the bytes stops the writing.
            struct Refusing : public OutputStream
            {
                // Every write is refused, so the first piece already fails.
                bool write (const void*, size_t) override { return false; }
                void flush() override {}
                bool setPosition (int64) override { return false; }
                int64 getPosition() override { return 0; }
            } refusing;

            // A refused write reports writeFailed; the index -1, as indexOf gives for a missing
            // name, reports decompressionError.
            expect (program->payload.getIndex().writeEntry (program->payload.getIndex().indexOf ("deflated"), refusing) == Outcome::writeFailed);
            expect (program->payload.getIndex().writeEntry (-1, refusing) == Outcome::decompressionError);
        }

        beginTest ("Metadata failures show their box and request their exit code, in order");
        {
            struct Case
            {
                StringArray removed;
                StringArray boxes;
                Array<int> codes;
            };

            // Each case removes metadata entries and expects one box and one code per missing
            // entry, in the order given; with productName and version both missing, productName's
            // box and 2000 come before version's and 2002. A missing FullName.txt causes neither.
            const Case cases[] = {
                { { "metaData/version.txt" }, { "missing version" }, { 2002 } },
                { { "metaData/productName.txt", "metaData/version.txt" }, { "missing productName", "missing version" }, { 2000, 2002 } },
                { { "metaData/productNameAdd.txt" }, { "missing productNameAdd" }, { 2001 } },
                { { "metaData/license.txt" }, { "missing licenseTxt" }, { 2003 } },
                { { "metaData/logo.svg" }, { "missing logo" }, { 2004 } },
                { { "metaData/FullName.txt" }, {}, {} },
            };

            for (auto& c : cases)
            {
                DialogAnswerer answerer (getTestLookAndFeel());
                ProgramUnderTest program (TestZip::product (c.removed));

                StringArray messages;
                for (auto& box : answerer.shown)
                {
                    expectEquals (box.title, String ("Something went wrong"));
                    messages.add (box.message);
                }

                expectEquals (messages.joinIntoString ("|"), c.boxes.joinIntoString ("|"));
                expect (takeQuitRequests() == c.codes, c.removed.joinIntoString (","));
                // A logo exists even when logo.svg is missing.
                expect (program->logo != nullptr);
            }
        }

        beginTest ("An archive that is not a zip gives every box in order and ends with the last code");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            MemoryBlock garbage ("this is not a zip archive at all", 32);
            ProgramUnderTest program (garbage);

            // Nothing can be read, so all five metadata boxes appear and 2000 to 2004 are
            // requested in that order; the license screen is still built.
            expectEquals (answerer.shown.size(), (size_t) 5);
            expect (takeQuitRequests() == Array<int> (2000, 2001, 2002, 2003, 2004));
            expect (program->licenseScreen != nullptr);
        }

        beginTest ("Metadata values are taken as they are; an empty full name becomes the product name");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            // The version carries a CRLF ending, to show that values are not trimmed.
            ProgramUnderTest program (TestZip::product().file ("metaData/version.txt", "1.6.038\r\n"));

            expectEquals (program->version, String ("1.6.038\r\n"));
            expectEquals (program->fullName, String ("Aurelex"));
            // The full name falls back to the product name, and the log records the result.
            expect (program->logText.contains ("FullName: Aurelex\n"));
            // The CRLF stays in the logged version, followed by the log line's own newline.
            expect (program->logText.contains ("Version: 1.6.038\r\n\n"));
            // The log opens with the archive's entry names, one per line.
            expect (program->logText.startsWith ("metaData/\nmetaData/productName.txt\n"));
            expect (takeQuitRequests().isEmpty());
        }

        beginTest ("A logo that is not an image gives the white text logo and no box");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (TestZip::product().file ("metaData/logo.svg", "not an image"));

            // An unreadable logo gives way to a DrawablePath with a non-empty path, with no box or
            // quit code.
            auto* textLogo = dynamic_cast<DrawablePath*> (program->logo.get());
            expect (textLogo != nullptr);
            expect (! textLogo->getPath().isEmpty());
            expect (answerer.shown.empty());
            expect (takeQuitRequests().isEmpty());
        }

        beginTest ("Entry names map into the installed folder and never out of it");
        {
            struct Case
            {
                const char* name;
                bool skip, isFolder, isSafe;
                const char* path;
            };

            // The entry equal to the prefix is skipped, and folder entries lose their trailing
            // slash. A .. part, split by either slash, or a drive letter makes a path unsafe; ..
            // inside a name does not. One extra slash after the prefix is dropped, giving
            // root.txt, but two leave /root.txt, which is unsafe.
            const Case cases[] = {
                { "AAX/A.aaxplugin/", true, false, true, "" },
                { "AAX/A.aaxplugin/Contents/", false, true, true, "Contents" },
                { "AAX/A.aaxplugin/Contents/x64/A.aaxplugin", false, false, true, "Contents/x64/A.aaxplugin" },
                { "AAX/A.aaxplugin/../../escape.txt", false, false, false, "../../escape.txt" },
                { "AAX/A.aaxplugin/sub/..\\..\\x", false, false, false, "sub/..\\..\\x" },
                { "AAX/A.aaxplugin/C:/Windows/x.dll", false, false, false, "C:/Windows/x.dll" },
                { "AAX/A.aaxplugin//root.txt", false, false, true, "root.txt" },
                { "AAX/A.aaxplugin///root.txt", false, false, false, "/root.txt" },
                { "AAX/A.aaxplugin/dots..ok.txt", false, false, true, "dots..ok.txt" },
            };

            for (auto& c : cases)
            {
                // Every name is mapped relative to the bundle prefix AAX/A.aaxplugin/.
                auto mapped = PayloadLayout::mapEntry (c.name, "AAX/A.aaxplugin/");
                expect (mapped.skip == c.skip, c.name);

                if (! c.skip)
                {
                    expect (mapped.isFolder == c.isFolder, c.name);
                    expect (mapped.isSafe == c.isSafe, c.name);
                    expectEquals (mapped.relativePath, String (c.path), c.name);
                }
            }

            File bundle ("C:\\Plug-Ins\\A.aaxplugin");
            // A link target resolves from the link's folder: x64 from Contents\Latest stays in the
            // bundle, ../../.. climbs out of it.
            expect (PayloadLayout::isInside (PayloadLayout::resolveLinkTarget (bundle.getChildFile ("Contents\\Latest"), "x64"), bundle));
            expect (! PayloadLayout::isInside (PayloadLayout::resolveLinkTarget (bundle.getChildFile ("Contents\\Latest"), "../../.."), bundle));
            // A sibling whose name merely starts with the bundle's name is not inside it.
            expect (! PayloadLayout::isInside (File ("C:\\Plug-Ins\\A.aaxplugin2\\x"), bundle));
        }

        beginTest ("A VST3 row takes its plug-in as one file or as a bundle holding its architecture's library");
        {
            using Form = PayloadLayout::Vst3Form;

            struct Case
            {
                const char* what;
                StringArray entries;
                Form form64, form32;
            };

            // The library sits under Contents/x86_64-win for 64-bit rows and Contents/x86-win for
            // 32-bit rows, with the bundle's own name. Lacking it, naming it otherwise or putting
            // a folder there gives missing. A single file wins over a bundle and serves both rows.
            const Case cases[] = {
                { "one file", { "P.vst3" }, Form::file, Form::file },
                { "a 64-bit bundle", { "P.vst3/", "P.vst3/Contents/x86_64-win/P.vst3", "P.vst3/Contents/Resources/moduleinfo.json" },
                  Form::bundle, Form::missing },
                { "a 32-bit bundle", { "P.vst3/Contents/x86-win/P.vst3", "P.vst3/desktop.ini" }, Form::missing, Form::bundle },
                { "a bundle holding both architectures", { "P.vst3/Contents/x86-win/P.vst3", "P.vst3/Contents/x86_64-win/P.vst3" },
                  Form::bundle, Form::bundle },
                { "a bundle without its library", { "P.vst3/", "P.vst3/Contents/Resources/moduleinfo.json", "P.vst3/PlugIn.ico" },
                  Form::missing, Form::missing },
                { "a library of another name", { "P.vst3/Contents/x86_64-win/Q.vst3" }, Form::missing, Form::missing },
                { "a folder entry where the library belongs", { "P.vst3/Contents/x86_64-win/P.vst3/" }, Form::missing, Form::missing },
                { "both forms: the file wins", { "P.vst3", "P.vst3/Contents/x86_64-win/P.vst3" }, Form::file, Form::file },
                { "letter case differs", { "p.VST3", "p.vst3/Contents/x86_64-win/P.vst3" }, Form::missing, Form::missing },
                { "nothing", {}, Form::missing, Form::missing },
            };

            for (auto& c : cases)
            {
                for (auto is64Bit : { true, false })
                {
                    auto folder = String (is64Bit ? "VST3 64bit" : "VST3 32bit");
                    // entries are listed without the row folder, so hasFile strips everything up
                    // to the first slash and requires the row's folder: VST3 64bit/P.vst3 checks
                    // P.vst3. contains compares with case, so p.VST3 matches nothing.
                    auto hasFile = [&] (const String& name) { return c.entries.contains (name.fromFirstOccurrenceOf ("/", false, false)) && name.startsWith (folder + "/"); };
                    auto form = PayloadLayout::getVst3Form (hasFile, folder, "P.vst3", is64Bit);
                    expect (form == (is64Bit ? c.form64 : c.form32), String (c.what) + (is64Bit ? ", 64-bit row" : ", 32-bit row"));
                }
            }
        }

        beginTest ("Links are written after everything else, and their kind comes from the archive");
        {
            File bundle ("C:\\Plug-Ins\\A.aaxplugin");

            struct Entry
            {
                const char* path;
                char kind;           // 'd' folder, 'f' file, 'l' link
                const char* target;  // a link's text
            };

            struct Case
            {
                const char* what;
                std::vector<Entry> entries;
                const char* order;       // positions, in writing order
                const char* folderLinks; // per link in the order written: 'd' folder link, 'f' file link
            };

            // Positions are listed in writing order. In the first case folder 0, folder 2 and file
            // 3 precede link 1, giving 0231. In the fourth, Resources comes first, then a, b and
            // loop. a leads through b to a folder, so both are folder links, while the self-loop
            // is a file link: ddf. x64 with only an entry below it still counts as a folder. A
            // target with no entry, like missing, counts as a file, and X64 matches x64/ ignoring
            // case.
            const Case cases[] = {
                { "a folder link ahead of its folder",
                  { { "Contents", 'd', "" }, { "Contents/Latest", 'l', "x64" }, { "Contents/x64", 'd', "" },
                    { "Contents/x64/A.aaxplugin", 'f', "" } }, "0231", "d" },
                { "a folder named only by what lies below it",
                  { { "Latest", 'l', "x64" }, { "x64/A.aaxplugin", 'f', "" } }, "10", "d" },
                { "a file link", { { "current.dll", 'l', "x64/A.dll" }, { "x64/A.dll", 'f', "" } }, "10", "f" },
                { "a link to a link to a folder, and a loop",
                  { { "a", 'l', "b" }, { "b", 'l', "Resources" }, { "Resources", 'd', "" }, { "loop", 'l', "loop" } },
                  "2013", "ddf" },
                { "a link to what the item does not hold", { { "gone", 'l', "missing" }, { "x.txt", 'f', "" } }, "10", "f" },
                { "names that differ in case only", { { "Latest", 'l', "X64" }, { "x64/", 'd', "" } }, "10", "d" },
            };

            for (auto& c : cases)
            {
                std::vector<PayloadLayout::ItemEntry> entries;

                for (auto& e : c.entries)
                {
                    auto destination = bundle.getChildFile (e.path);
                    // Each entry carries its destination, folder and link flags and, for a link,
                    // the target resolved from the link's own folder.
                    entries.push_back ({ destination, e.kind == 'd', e.kind == 'l',
                                         e.kind == 'l' ? PayloadLayout::resolveLinkTarget (destination, e.target) : File() });
                }

                String order, kinds;

                for (auto position : PayloadLayout::getWritingOrder (entries))
                {
                    order << (int) position;

                    // Only links add a letter, d when leadsToFolder follows the target to a folder
                    // among the entries.
                    if (entries[position].isLink)
                        kinds << (PayloadLayout::leadsToFolder (entries, entries[position].linkTarget) ? "d" : "f");
                }

                expectEquals (order, String (c.order), c.what);
                expectEquals (kinds, String (c.folderLinks), c.what);
            }
        }

        beginTest ("Damaged metadata says the installer is damaged, is never used, and ends the program");
        {
            struct Case
            {
                const char* entry;
                std::function<String (MainContentComponent&)> value;
            };

            // Each case names one metadata entry and reads back the field that entry fills; for
            // the logo, an empty string means the text logo stands in.
            const Case cases[] = {
                { "metaData/productName.txt", [] (auto& p) { return p.productName; } },
                { "metaData/FullName.txt", [] (auto& p) { return p.fullName; } },
                { "metaData/productNameAdd.txt", [] (auto& p) { return p.productNameAdd; } },
                { "metaData/version.txt", [] (auto& p) { return p.version; } },
                { "metaData/license.txt", [] (auto& p) { return p.licenseText; } },
                { "metaData/logo.svg", [] (auto& p) { return String (dynamic_cast<DrawablePath*> (p.logo.get()) != nullptr ? "" : "the logo"); } },
            };

            for (auto& c : cases)
            {
                DialogAnswerer answerer (getTestLookAndFeel());
                // FullName.txt gets content, so its case has bytes to damage.
                ProgramUnderTest program (TestZip::product()
                                              .file ("metaData/FullName.txt", "Aurelex Complete")
                                              .damage (c.entry, TestZip::Damage::flipBit));

                // Exactly one box and the single code 2005, whichever entry is damaged.
                expectEquals (answerer.getTitles().joinIntoString ("|"), String ("Something went wrong"), c.entry);

                if (! answerer.shown.empty())
                    expectEquals (answerer.shown[0].message,
                                  "The installer is damaged (" + String (c.entry) + "). Please download it again.");
                expect (takeQuitRequests() == Array<int> (2005), c.entry);
                // A damaged full name falls back to the product name, as an empty one does.
                expectEquals (c.value (*program), String (String (c.entry) == "metaData/FullName.txt" ? "Aurelex" : ""), c.entry);
            }
        }

        beginTest ("Records with the extra fields other archivers write: every entry is found and read byte for byte");
        {
            // Seed 25 makes the 300,000 bytes the same on every run.
            Random random (25);
            MemoryBlock binary (300000);

            for (size_t i = 0; i < binary.getSize(); ++i)
                binary[i] = (char) random.nextInt (256);

            auto text = String::repeatedString ("deflated text ", 3000);
            // Each writer adds the extra record fields that archiver writes; the reader must step
            // over them and still find every entry.
            const std::pair<const char*, TestZip::Writer> writers[] = {
                { "zip", TestZip::Writer::infoZip },
                { "records of zip -fz", TestZip::Writer::infoZip64 },
                { "7-Zip", TestZip::Writer::sevenZip },
                { "NTFS times in both headers", TestZip::Writer::ntfsTimesInBoth },
            };

            for (auto& [what, writer] : writers)
            {
                auto zip = TestZip::product()
                               .bytes ("VST 32bit/Aurelex.dll", binary)
                               .deflated ("VST3 64bit/Aurelex.vst3", text)
                               .writtenBy (writer);

                DialogAnswerer answerer (getTestLookAndFeel());
                ProgramUnderTest program (zip);
                expect (answerer.shown.empty(), what);
                expectEquals (program->productName, String ("Aurelex"), what);
                expectEquals (program->version, String ("1.6.038"), what);

                auto read = [&] (const char* name)
                {
                    MemoryOutputStream bytes;
                    auto found = program->payload.readEntry (name, bytes) == PayloadArchive::EntryRead::found;
                    return found ? bytes.getMemoryBlock() : MemoryBlock();
                };

                expect (read ("VST 32bit/Aurelex.dll") == binary, what);
                expect (read ("VST3 64bit/Aurelex.vst3").toString() == text, what);
                expectEquals (read ("AAX/Aurelex.aaxplugin/desktop.ini").toString(), String ("[.ShellClassInfo]"), what);
                // 10 bytes of aax binary plus 17 of [.ShellClassInfo] lie under the aax bundle
                // prefix.
                expectEquals (program->payload.getPrefixSize ("AAX/Aurelex.aaxplugin/"), (int64) (10 + 17), what);
                expectEquals (program->payload.getPrefixSize ("VST 32bit/"), (int64) binary.getSize(), what);

                TempFolder temp;
                auto bundle = temp / "Aurelex.aaxplugin";
                bundle.createDirectory();
                auto cancelled = false;
                // extractFolder writes every entry under the prefix into bundle; cancelled stays
                // false when nothing stops it.
                auto result = program->extractFolder ("AAX/Aurelex.aaxplugin/", bundle, cancelled);
                expect (result.wasOk() && ! cancelled, what + String (": ") + result.getErrorMessage());
                expectEquals (bundle.getChildFile ("Contents\\x64\\Aurelex.aaxplugin").loadFileAsString(), String ("aax binary"), what);
                expectEquals (bundle.getChildFile ("desktop.ini").loadFileAsString(), String ("[.ShellClassInfo]"), what);
                expect (answerer.shown.empty(), what);
            }
        }
    }
};

// The static instance registers the test in UnitTest's global list at startup.
static PayloadTests payloadTests;
