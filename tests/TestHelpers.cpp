/*
 * Shared fixtures for the tests and the benchmark. TestEnvironment overrides the payload,
 * free-space, quit and pause hooks, so a test can feed in an archive and record quit requests
 * instead of quitting. ProgramUnderTest builds the main component against an archive that TestZip
 * lays out in memory, with extra fields set by Writer and optional damage. DialogAnswerer polls
 * for modal alert boxes and clicks queued answers. The remaining helpers cover temporary folders,
 * links, message pumping and access lists as text.
 */
#include "tests/TestHelpers.h"

#include "app/QuitWithExitCode.h"
#include "platform/Links.h"
#include "platform/Platform.h"
#include "platform/WineHost.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <zlib.h>

// The tests and the benchmark are the installer, not its kept uninstaller, and carry none.
extern "C" const PayloadChunk corvaneUninstallerChunkTable[] = { { nullptr, 0 } };
// The count matches the table above, which holds only the single empty terminator entry.
extern "C" const int corvaneUninstallerChunkCount = 0;
extern "C" const int corvaneIsKeptUninstaller = 0;

using namespace juce;

//==============================================================================
TestEnvironment& getTestEnvironment()
{
    // One environment serves the whole test process and is built on first use; every helper below
    // reads and changes this same object.
    static TestEnvironment environment;
    return environment;
}

Environment::Payload TestEnvironment::getPayload()
{
    // Static so that the one-chunk payload returned below still points at valid memory after the
    // call; each call overwrites it.
    static PayloadChunk single;

    // An archive set by ProgramUnderTest takes precedence, then chunks set by a test, then the
    // real payload.
    if (archive != nullptr)
    {
        single = { static_cast<const unsigned char*> (archive->getData()), archive->getSize() };
        return { &single, 1 };
    }

    if (chunks != nullptr)
        return { chunks, numChunks };

    return Environment::getPayload();
}

int64 TestEnvironment::getBytesFreeOnVolume (const File& item)
{
    // A negative freeSpace means there is no override, so the real volume is asked.
    return freeSpace >= 0 ? freeSpace : Environment::getBytesFreeOnVolume (item);
}

void TestEnvironment::requestQuit (int exitCode)
{
    // Records the exit code instead of quitting; isQuitRequested then stays true until
    // takeQuitRequests resets it.
    quitRequested = true;
    quitRequests.add (exitCode);
}

bool TestEnvironment::isQuitRequested()
{
    return quitRequested;
}

void TestEnvironment::alertCreated (AlertWindow& box, const String& title, const String& message)
{
    if (onAlertCreated)
        onAlertCreated (&box, title, message);
}

void TestEnvironment::pause (int milliseconds)
{
    // Adds the time the real pause actually took, not the time asked for.
    auto start = Time::getMillisecondCounterHiRes();
    Environment::pause (milliseconds);
    pausedMilliseconds += Time::getMillisecondCounterHiRes() - start;
}

//==============================================================================
TestZip& TestZip::add (const String& name, const String& content, bool isLink)
{
    // Any entry with the same name is dropped first, so names stay unique and a re-added entry
    // moves to the end of the archive.
    remove (name);
    Entry e;
    e.name = name;
    e.content.append (content.toRawUTF8(), content.getNumBytesAsUTF8());
    e.isLink = isLink;
    entries.push_back (std::move (e));
    return *this;
}

TestZip& TestZip::bytes (const String& name, const MemoryBlock& content)
{
    remove (name);
    entries.push_back ({ name, content, false, false, {} });
    return *this;
}

TestZip& TestZip::deflated (const String& name, const String& content)
{
    // Goes through add, then marks the newest entry, which is the one just added, for raw deflate
    // at build time.
    add (name, content, false);
    entries.back().isDeflated = true;
    return *this;
}

TestZip& TestZip::damage (const String& name, Damage how)
{
    // Only marks the entry. The damage is applied in build after the CRC and size are taken from
    // the intact content, so a reader sees a mismatch.
    for (auto& e : entries)
        if (e.name == name)
            e.damage = how;

    return *this;
}

TestZip& TestZip::writtenBy (Writer w)
{
    writer = w;
    return *this;
}

namespace
{
    /** One extra field: its tag, its size and its data. */
    struct ExtraField
    {
        MemoryOutputStream out;

        // Writes the tag, the 16-bit data size, then the data, all little-endian. For example,
        // unixIds writes 11 bytes of data, so its field takes 15 bytes.
        ExtraField& field (int tag, const std::function<void (MemoryOutputStream&)>& writeData)
        {
            MemoryOutputStream data;
            writeData (data);
            out.writeShort ((short) tag);
            out.writeShort ((short) data.getDataSize());
            out << data.getMemoryBlock();
            return *this;
        }

        ExtraField& infoZipTimes (bool withAccessTime)
        {
            return field (0x5455, [&] (MemoryOutputStream& d)
            {
                d.writeByte (3);   // modification and access time present
                d.writeInt (0x6b22bc2b);
                // The central copy passes false and carries only the modification time: 5 bytes of
                // data against 9 in the local copy.
                if (withAccessTime)
                    d.writeInt (0x6b22bc2b);
            });
        }

        ExtraField& unixIds()
        {
            return field (0x7875, [] (MemoryOutputStream& d)
            {
                d.writeByte (1);
                d.writeByte (4); d.writeInt (1000);
                d.writeByte (4); d.writeInt (1000);
            });
        }

        ExtraField& ntfsTimes()
        {
            return field (0x000a, [] (MemoryOutputStream& d)
            {
                // A zero 4-byte word, then attribute 1 of 24 bytes holding three 8-byte times (3 ×
                // 8 = 24): 32 bytes of data in all.
                d.writeInt (0);
                d.writeShort (1); d.writeShort (24);
                for (int i = 0; i < 3; ++i)
                    d.writeInt64 (0x01d9a1b2c3d4e5f6LL);
            });
        }

        MemoryBlock get() const { return out.getMemoryBlock(); }
    };
}

static MemoryBlock compressRaw (const MemoryBlock& content)
{
    z_stream stream = {};
    // Negative window bits give raw deflate without the zlib header and checksum, which is the
    // form ZIP method 8 stores.
    deflateInit2 (&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // deflateBound makes the buffer large enough for the single Z_FINISH call to end the stream;
    // the block is then cut to total_out.
    MemoryBlock out (deflateBound (&stream, (uLong) content.getSize()));
    stream.next_in = (Bytef*) content.getData();
    stream.avail_in = (uInt) content.getSize();
    stream.next_out = (Bytef*) out.getData();
    stream.avail_out = (uInt) out.getSize();
    deflate (&stream, Z_FINISH);
    out.setSize (stream.total_out);
    deflateEnd (&stream);
    return out;
}

TestZip& TestZip::remove (const String& name)
{
    entries.erase (std::remove_if (entries.begin(), entries.end(), [&] (auto& e) { return e.name == name; }),
                   entries.end());
    return *this;
}

// Removal matches exact names only, so taking out a folder entry such as "AAX/" leaves the entries
// inside it.
TestZip TestZip::product (const StringArray& without)
{
    TestZip zip;
    zip.folder ("metaData/")
        .file ("metaData/productName.txt", "Aurelex")
        .file ("metaData/FullName.txt", "")
        .file ("metaData/productNameAdd.txt", "Studio")
        .file ("metaData/version.txt", "1.6.038")
        .file ("metaData/license.txt", "Licence agreement")
        .file ("metaData/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 60 10\">"
                                    "<rect width=\"60\" height=\"10\" fill=\"#fff\"/></svg>")
        .folder ("VST3 64bit/")
        .file ("VST3 64bit/Aurelex.vst3", "vst3-64 binary")
        .folder ("AAX/")
        .folder ("AAX/Aurelex.aaxplugin/")
        .folder ("AAX/Aurelex.aaxplugin/Contents/")
        .folder ("AAX/Aurelex.aaxplugin/Contents/x64/")
        .file ("AAX/Aurelex.aaxplugin/Contents/x64/Aurelex.aaxplugin", "aax binary")
        .file ("AAX/Aurelex.aaxplugin/desktop.ini", "[.ShellClassInfo]");

    for (auto& name : without)
        zip.remove (name);

    return zip;
}

MemoryBlock TestZip::build() const
{
    // Local headers and data go to out in entry order. The matching central records collect in
    // directory, which is appended after the last entry.
    MemoryOutputStream out, directory;
    auto zip64 = writer == Writer::infoZip64;

    for (auto& e : entries)
    {
        auto offset = (uint32) out.getPosition();
        auto crc = (uint32) crc32 (0, (const Bytef*) e.content.getData(), (uInt) e.content.getSize());
        auto size = (uint32) e.content.getSize();
        auto data = e.isDeflated ? compressRaw (e.content) : e.content;

        // Damage touches only the stored bytes. With 10 stored bytes, flipBit changes byte 5,
        // truncate keeps 5 bytes, and garbage sets all 10 to 0xff.
        if (e.damage == Damage::flipBit)
            data[data.getSize() / 2] ^= 0x10;
        else if (e.damage == Damage::truncate)
            data.setSize (data.getSize() / 2);
        else if (e.damage == Damage::garbage)
            data.fillWith (0xff);

        auto storedSize = (uint32) data.getSize();
        auto method = (short) (e.isDeflated ? 8 : 0);
        auto nameLength = (uint16) e.name.getNumBytesAsUTF8();
        // Unix type and permission bits for a link, a folder (name ends in "/") or a regular file;
        // they go into the high 16 bits of the external attributes.
        uint32 mode = e.isLink ? 0120777 : (e.name.endsWith ("/") ? 040755 : 0100644);

        ExtraField localExtra, centralExtra;

        // infoZip64 adds the same time and id fields as infoZip and differs only in its sizes
        // field and version.
        if (writer == Writer::infoZip || zip64)
        {
            localExtra.infoZipTimes (true).unixIds();
            centralExtra.infoZipTimes (false).unixIds();
        }

        if (zip64)
        {
            // The local zip64 field holds both sizes and the central one only the uncompressed
            // size, matching which 32-bit size slots are written as -1.
            localExtra.field (0x0001, [&] (MemoryOutputStream& d) { d.writeInt64 (size); d.writeInt64 (storedSize); });
            centralExtra.field (0x0001, [&] (MemoryOutputStream& d) { d.writeInt64 (size); });
        }

        if (writer == Writer::ntfsTimesInBoth)
            localExtra.ntfsTimes();

        // sevenZip puts NTFS times in the central record only; ntfsTimesInBoth puts them in both.
        if (writer == Writer::sevenZip || writer == Writer::ntfsTimesInBoth)
            centralExtra.ntfsTimes();

        auto localFields = localExtra.get(), centralFields = centralExtra.get();
        auto version = (short) (zip64 ? 45 : 20);

        out.writeInt (0x04034b50);
        out.writeShort (version); out.writeShort (0); out.writeShort (method); // version, flags, method
        out.writeShort (0); out.writeShort (0x21);                             // time, date (1980-01-01)
        out.writeInt ((int) crc);
        // Under zip64 both local sizes are -1, which points readers at the extra field.
        out.writeInt (zip64 ? -1 : (int) storedSize); out.writeInt (zip64 ? -1 : (int) size);
        out.writeShort ((short) nameLength); out.writeShort ((short) localFields.getSize());
        out.write (e.name.toRawUTF8(), nameLength);
        out << localFields;
        out.write (data.getData(), data.getSize());

        directory.writeInt (0x02014b50);
        // Version made by: host byte 3 with 20. Under that host byte, readers take the high
        // external-attribute bits as a Unix mode.
        directory.writeShort ((3 << 8) | 20); directory.writeShort (version);
        directory.writeShort (0); directory.writeShort (method);
        directory.writeShort (0); directory.writeShort (0x21);
        directory.writeInt ((int) crc); directory.writeInt ((int) storedSize); directory.writeInt (zip64 ? -1 : (int) size);
        directory.writeShort ((short) nameLength);
        directory.writeShort ((short) centralFields.getSize()); directory.writeShort (0); directory.writeShort (0); directory.writeShort (0);
        directory.writeInt ((int) (mode << 16));
        directory.writeInt ((int) offset);
        directory.write (e.name.toRawUTF8(), nameLength);
        directory << centralFields;
    }

    auto directoryOffset = (uint32) out.getPosition();
    out << directory.getMemoryBlock();
    // End record: disk numbers 0, the entry counts on this disk and in total, the directory's size
    // and offset, and no comment.
    out.writeInt (0x06054b50);
    out.writeShort (0); out.writeShort (0);
    out.writeShort ((short) entries.size()); out.writeShort ((short) entries.size());
    out.writeInt ((int) directory.getDataSize());
    out.writeInt ((int) directoryOffset);
    out.writeShort (0);
    return out.getMemoryBlock();
}

//==============================================================================
static DialogAnswerer* activeAnswerer = nullptr;

// Answerers nest like a stack. The newest one becomes active, only the active one answers, and
// previous is restored when it ends.
DialogAnswerer::DialogAnswerer (MyLookAndFeel& lf) : lookAndFeel (lf), previous (activeAnswerer)
{
    activeAnswerer = this;
    getTestEnvironment().onAlertCreated = [this] (AlertWindow* w, const String& title, const String& message)
    {
        created[w] = { title, message };
    };
    startTimer (30);
}

DialogAnswerer::~DialogAnswerer()
{
    stopTimer();
    activeAnswerer = previous;
    getTestEnvironment().onAlertCreated = nullptr;

    // Points the hook back at the outer answerer's map, so nested answerers that end in reverse
    // order leave the outer one recording.
    if (previous != nullptr)
        getTestEnvironment().onAlertCreated = [p = previous] (AlertWindow* w, const String& title, const String& message)
        {
            p->created[w] = { title, message };
        };
}

DialogAnswerer& DialogAnswerer::then (const String& buttonText)
{
    // Answers are used first in, first out, one per box; once they run out, every box gets "OK".
    answers.push_back (buttonText);
    return *this;
}

StringArray DialogAnswerer::getTitles() const
{
    StringArray titles;

    for (auto& box : shown)
        titles.add (box.title);

    return titles;
}

void DialogAnswerer::timerCallback()
{
    if (activeAnswerer != this)
        return;

    auto* alert = dynamic_cast<AlertWindow*> (Component::getCurrentlyModalComponent());

    // A box that has been answered may stay modal for a moment; skipping it keeps one box from
    // taking two answers.
    if (alert == nullptr || alert == lastAnswered.getComponent())
        return;

    // A box the hook never saw is reported by its component name with an empty message.
    auto info = created.count (alert) > 0 ? created[alert] : std::make_pair (alert->getName(), String());

    // Search windows are matched by their title prefix. They use no queued answer, are not listed
    // in shown, and are cancelled only when cancelSearches is set.
    if (info.first.startsWith ("Search for previously installed"))
    {
        if (cancelSearches)
        {
            ++searchWindowsSeen;
            lastAnswered = alert;
            alert->triggerButtonClick ("Cancel");
        }

        return;
    }

    String answer = "OK";

    if (! answers.empty())
    {
        answer = answers.front();
        answers.pop_front();
    }

    if (SystemStats::getEnvironmentVariable ("CORVANE_TEST_VERBOSE", {}).isNotEmpty())
        std::cout << "  box '" << info.first << "' answered '" << answer << "'" << std::endl;

    shown.push_back ({ info.first, info.second, answer });
    lastAnswered = alert;

    if (onShown)
        onShown (shown.back());

    auto hasButton = false;

    // The answer counts as a button only if a child button has exactly that name.
    for (auto* child : alert->getChildren())
        if (auto* button = dynamic_cast<Button*> (child))
            hasButton = hasButton || button->getName() == answer;

    if (answer == "Escape")
        static_cast<Component*> (alert)->keyPressed (KeyPress (KeyPress::escapeKey));
    else if (hasButton)
        alert->triggerButtonClick (answer);
    else
        alert->exitModalState (0);  // a test that expected another box must not hang here
}

//==============================================================================
TempFolder::TempFolder()
    : folder (File::getSpecialLocation (File::tempDirectory).getNonexistentChildFile ("corvane-test", {}, false))
{
    // getNonexistentChildFile picks an unused name starting with corvane-test, so TempFolders that
    // are alive at the same time get different folders.
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    platform::deleteTree (folder);
}

void writeFile (const File& file, const String& content)
{
    // Parent folders are created first, so a nested path can be written in one call.
    file.getParentDirectory().createDirectory();
    file.replaceWithText (content);
}

bool createLinkOutsideTheProgram (const File& link, const File& target)
{
    if (platform::createSymbolicLink (link, target))
        return true;

    auto hostTarget = platform::wineHost::getHostPath (target);
    auto hostLink = platform::wineHost::getHostPath (link);

    if (! hostTarget.has_value() || ! hostLink.has_value())
        return false;

    // Wine starts a host program when asked to run one (drive Z: is the host's root), but gives
    // no handle to wait on: the link is awaited instead.
    ChildProcess ln;

    if (! ln.start (StringArray { "Z:\\bin\\ln", "-s", *hostTarget, *hostLink }, 0))
        return false;

    // Polls up to 1000 × 10 ms, about ten seconds, for the link to appear.
    for (int i = 0; i < 1000 && ! platform::isLink (link); ++i)
        Thread::sleep (10);

    return platform::isLink (link);
}

MyLookAndFeel& getTestLookAndFeel()
{
    static MyLookAndFeel lookAndFeel;
    return lookAndFeel;
}

Array<int> takeQuitRequests()
{
    auto& environment = getTestEnvironment();
    // Returns the exit codes recorded so far, clears them, and resets the flag so the next program
    // does not start with a quit pending.
    auto requests = environment.quitRequests;
    environment.quitRequests.clear();
    environment.quitRequested = false;
    return requests;
}

MouseEvent makeMouseDown (Component& component, ModifierKeys mods)
{
    auto now = Time::getCurrentTime();
    // One click at the component's origin with full pressure; the component is both the event and
    // the originating component, and the current time is used for both times.
    return MouseEvent (Desktop::getInstance().getMainMouseSource(), {}, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                       &component, &component, now, {}, now, 1, false);
}

void pumpMessages (int milliseconds)
{
    MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    // The condition is checked once more after the deadline, so the result reflects the last
    // state.
    auto end = Time::getMillisecondCounter() + (uint32) timeoutMilliseconds;

    while (! condition() && Time::getMillisecondCounter() < end)
        pumpMessages (10);

    return condition();
}

//==============================================================================
ProgramUnderTest::ProgramUnderTest (const TestZip& zip, const String& commandLine)
    : ProgramUnderTest (zip.build(), commandLine)
{
}

ProgramUnderTest::ProgramUnderTest (const MemoryBlock& archiveToUse, const String& commandLine)
    : archive (archiveToUse)
{
    // A quit left over from an earlier test would otherwise be seen by this program.
    getTestEnvironment().quitRequested = false;
    // The test's own copy of the archive is offered as the payload only while the component is
    // built; after that, getPayload falls back.
    getTestEnvironment().archive = &archive;
    content = std::make_unique<MainContentComponent> (commandLine, &getTestLookAndFeel());
    getTestEnvironment().archive = nullptr;
}

ProgramUnderTest::~ProgramUnderTest()
{
    // Destroys the component explicitly, before the archive member it was built from.
    content = nullptr;
}

//==============================================================================
/** An access list as text: "P:" when protected, then "who:mask:flags" per entry. */
static String describeDescriptor (PSECURITY_DESCRIPTOR descriptor)
{
    PACL dacl = nullptr;
    BOOL present = FALSE, defaulted = FALSE;
    GetSecurityDescriptorDacl (descriptor, &present, &dacl, &defaulted);

    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl (descriptor, &control, &revision);
    // Starts with "P:" when the list is protected from inheritance and "-:" otherwise; entries are
    // joined with "|".
    String text ((control & SE_DACL_PROTECTED) != 0 ? "P:" : "-:");
    StringArray aces;

    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i)
    {
        ACCESS_ALLOWED_ACE* ace = nullptr;

        // Only access-allowed entries are listed; entries of any other type, such as deny entries,
        // are skipped.
        if (! GetAce (dacl, i, reinterpret_cast<void**> (&ace)) || ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;

        LPWSTR sid = nullptr;
        ConvertSidToStringSidW (&ace->SidStart, &sid);
        auto flags = ace->Header.AceFlags;
        // Each entry reads sid:mask:flags, with the mask in lowercase hex; for example, an
        // inherited entry for files and folders ends ":OICIID".
        aces.add (String (sid) + ":" + String::toHexString ((int) ace->Mask) + ":"
                  + ((flags & OBJECT_INHERIT_ACE) ? "OI" : "") + ((flags & CONTAINER_INHERIT_ACE) ? "CI" : "")
                  + ((flags & INHERIT_ONLY_ACE) ? "IO" : "") + ((flags & INHERITED_ACE) ? "ID" : ""));
        LocalFree (sid);
    }

    return text + aces.joinIntoString ("|");
}

String describeAccess (const File& folder)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;

    // Only the access list is requested; "unreadable" reports a failure to get it.
    if (GetNamedSecurityInfoW (folder.getFullPathName().toWideCharPointer(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                               nullptr, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return "unreadable";

    auto text = describeDescriptor (descriptor);
    LocalFree (descriptor);
    return text;
}

String describeAccess (const String& descriptorText)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;

    // Parses SDDL text into the same form, so a test can compare a folder's access with an
    // expected list; a parse failure gives "invalid".
    if (! ConvertStringSecurityDescriptorToSecurityDescriptorW (descriptorText.toWideCharPointer(), SDDL_REVISION_1,
                                                                &descriptor, nullptr))
        return "invalid";

    auto text = describeDescriptor (descriptor);
    LocalFree (descriptor);
    return text;
}
