#include "tests/TestHelpers.h"

#include "payload/PayloadLayout.h"

using namespace juce;

class PayloadTests : public UnitTest
{
public:
    PayloadTests() : UnitTest ("Payload archive and metadata", "payload") {}

    void runTest() override
    {
        beginTest ("The embedded archive is joined from 1,000,000-byte chunks in order and opens");
        {
            int64 total = 0;

            for (int i = 0; i < corvanePayloadChunkCount; ++i)
            {
                if (i < corvanePayloadChunkCount - 1)
                    expectEquals ((int) corvanePayloadChunkTable[i].size, 1000000);

                total += (int64) corvanePayloadChunkTable[i].size;
            }

            expect (corvanePayloadChunkCount > 1);
            ProgramUnderTest::Embedded program;
            expectEquals ((int64) program->payloadData.getDataSize(), total);
            expect (program->payloadZip->getNumEntries() > 10);
            expectEquals (program->productName, String ("Aurelex"));
        }

        beginTest ("Entry names are found ignoring case, prefixes compare with case");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (TestZip::product()
                                          .file ("VST 32bit/Aurelex.dll", "12345")
                                          .folder ("Empty/")
                                          .folder ("Empty/Inner/"));

            std::unique_ptr<InputStream> stream (program->openEntry ("METADATA/VERSION.TXT"));
            expect (stream != nullptr);
            expectEquals (program->readEntryAsText ("metaData/version.txt"), String ("1.6.038"));
            expectEquals (program->readEntryAsText ("no/such/entry.txt"), String());

            expect (program->hasPrefix ("VST 32bit"));
            expect (! program->hasPrefix ("vst 32bit"));
            expect (! program->hasPrefix ("VST3 32bit"));
            expect (! program->hasPrefix ("VST 64bit"));

            expectEquals (program->getPrefixSize ("Empty/"), (int64) 0);
            expectEquals (program->getPrefixSize ("VST 32bit/"), (int64) 5);
            expect (answerer.shown.empty());
        }

        beginTest ("Metadata failures show their box and request their exit code, in order");
        {
            struct Case
            {
                StringArray removed;
                StringArray boxes;
                Array<int> codes;
            };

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
                expect (program->logo != nullptr);
            }
        }

        beginTest ("An archive that is not a zip gives every box in order and ends with the last code");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            MemoryBlock garbage ("this is not a zip archive at all", 32);
            ProgramUnderTest program (garbage);

            expectEquals (answerer.shown.size(), (size_t) 5);
            expect (takeQuitRequests() == Array<int> (2000, 2001, 2002, 2003, 2004));
            expect (program->licenseScreen != nullptr);
        }

        beginTest ("Metadata values are taken as they are; an empty full name becomes the product name");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (TestZip::product().file ("metaData/version.txt", "1.6.038\r\n"));

            expectEquals (program->version, String ("1.6.038\r\n"));
            expectEquals (program->fullName, String ("Aurelex"));
            expect (program->logText.contains ("FullName: Aurelex\n"));
            expect (program->logText.contains ("Version: 1.6.038\r\n\n"));
            expect (program->logText.startsWith ("metaData/\nmetaData/productName.txt\n"));
            expect (takeQuitRequests().isEmpty());
        }

        beginTest ("A logo that is not an image gives the white text logo and no box");
        {
            DialogAnswerer answerer (getTestLookAndFeel());
            ProgramUnderTest program (TestZip::product().file ("metaData/logo.svg", "not an image"));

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
            expect (PayloadLayout::isInside (PayloadLayout::resolveLinkTarget (bundle.getChildFile ("Contents\\Latest"), "x64"), bundle));
            expect (! PayloadLayout::isInside (PayloadLayout::resolveLinkTarget (bundle.getChildFile ("Contents\\Latest"), "../../.."), bundle));
            expect (! PayloadLayout::isInside (File ("C:\\Plug-Ins\\A.aaxplugin2\\x"), bundle));
        }
    }
};

static PayloadTests payloadTests;
