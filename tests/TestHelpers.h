#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <deque>
#include <optional>

namespace juce
{
    // Lets expectEquals describe geometry in its failure messages.
    inline String& operator<< (String& s, const Rectangle<int>& r) { return s << r.toString(); }
    inline String& operator<< (String& s, Point<int> p) { return s << p.toString(); }
    inline String& operator<< (String& s, const File& f) { return s << f.getFullPathName(); }
}

#include "app/Environment.h"
#include "app/MyLookAndFeel.h"
#include "payload/PayloadChunks.h"
#include "wizard/MainContentComponent.h"
#include "wizard/ProgressComponent.h"

//==============================================================================
/** The environment the tests run the program in: the payload and the system's answers are
    the test's to set, quit requests are recorded instead of ending the test program, every
    box is reported, and the pauses are timed. */
struct TestEnvironment : public Environment
{
    Payload getPayload() override;
    Payload getKeptUninstaller() override { return keptUninstaller; }
    bool isKeptUninstaller() override { return runAsKeptUninstaller; }
    bool isOperatingSystem64Bit() override { return ! simulate32BitSystem && Environment::isOperatingSystem64Bit(); }
    juce::int64 getBytesFreeOnVolume (const juce::File& item) override;
    void requestQuit (int exitCode) override;
    bool isQuitRequested() override;
    void alertCreated (juce::AlertWindow&, const juce::String& title, const juce::String& message) override;
    void pause (int milliseconds) override;
    int getSearchDelayPerEntry() override { return searchDelayPerEntry; }

    /** The archive the program reads instead of the embedded one (nullptr: the embedded one). */
    const juce::MemoryBlock* archive = nullptr;

    /** Chunks the program joins instead of the embedded ones (nullptr: the embedded ones). */
    const PayloadChunk* chunks = nullptr;
    int numChunks = 0;

    bool simulate32BitSystem = false;
    Payload keptUninstaller;               // the program file an install leaves (none)
    bool runAsKeptUninstaller = false;
    juce::int64 freeSpace = -1;            // every volume's free bytes, when not negative
    int searchDelayPerEntry = 0;           // slows a search down so that it can be cancelled
    double pausedMilliseconds = 0.0;       // spent in the pauses so far

    juce::Array<int> quitRequests;         // exit codes, -1 for a plain quit
    bool quitRequested = false;

    /** Told of every box, with its title and message. */
    std::function<void (juce::AlertWindow*, const juce::String& title, const juce::String& message)> onAlertCreated;
};

/** The environment of the test program, in use from its start. */
TestEnvironment& getTestEnvironment();

//==============================================================================
/** Builds ZIP archives in memory, with symbolic-link entries where asked. */
class TestZip
{
public:
    TestZip& file (const juce::String& name, const juce::String& content) { return add (name, content, false); }
    TestZip& folder (const juce::String& name) { return add (name, {}, false); }
    TestZip& link (const juce::String& name, const juce::String& target) { return add (name, target, true); }
    TestZip& bytes (const juce::String& name, const juce::MemoryBlock& content);

    /** Stores an entry deflated instead of as it is. */
    TestZip& deflated (const juce::String& name, const juce::String& content);

    /** Ways to spoil an entry's data as a bad download does; its size and CRC-32 stay. */
    enum class Damage
    {
        flipBit,  // one bit in the middle of the stored data
        truncate, // the stored data cut to half its length
        garbage   // data that is no valid deflate stream
    };

    TestZip& damage (const juce::String& name, Damage);

    /** The extra fields other archivers put into every record (the local header and the
        central directory carry different ones). */
    enum class Writer
    {
        plain,      // none, as this builder writes by default
        infoZip,    // zip: timestamps ("UT") and Unix ids ("ux")
        infoZip64,  // the records of zip -fz: the same plus ZIP64 sizes, 0xffffffff in the 32-bit
                    // fields (the end of the archive stays the plain 32-bit record)
        sevenZip,   // 7-Zip: NTFS times in the central directory, none in the local header
        ntfsTimesInBoth  // NTFS times in both headers
    };

    TestZip& writtenBy (Writer);

    /** The metadata of a complete product named Aurelex, each entry replaceable or removable. */
    static TestZip product (const juce::StringArray& without = {});

    TestZip& remove (const juce::String& name);

    juce::MemoryBlock build() const;

private:
    struct Entry
    {
        juce::String name;
        juce::MemoryBlock content;
        bool isLink = false;
        bool isDeflated = false;
        std::optional<Damage> damage;
    };

    TestZip& add (const juce::String& name, const juce::String& content, bool isLink);

    std::vector<Entry> entries;
    Writer writer = Writer::plain;
};

//==============================================================================
/** Answers the program's real modal dialogs from a timer, the way a user would, and records
    every box that was shown. Search windows are left alone unless cancelSearches is set. */
class DialogAnswerer : private juce::Timer
{
public:
    explicit DialogAnswerer (MyLookAndFeel& lookAndFeel);
    ~DialogAnswerer() override;

    /** The next box shown is answered with this button. */
    DialogAnswerer& then (const juce::String& buttonText);

    struct ShownBox
    {
        juce::String title, message, answer;
    };

    std::vector<ShownBox> shown;
    bool cancelSearches = false;

    /** Called for every box before it is answered (e.g. to release a locked file first). */
    std::function<void (const ShownBox&)> onShown;
    int searchWindowsSeen = 0;

    juce::StringArray getTitles() const;

    /** Answers given to boxes no test asked about: the first button. */
    void clear() { shown.clear(); answers.clear(); }

private:
    void timerCallback() override;

    MyLookAndFeel& lookAndFeel;
    DialogAnswerer* previous;   // only the newest answerer answers
    std::deque<juce::String> answers;
    std::map<juce::Component*, std::pair<juce::String, juce::String>> created;
    juce::Component::SafePointer<juce::Component> lastAnswered;
};

//==============================================================================
/** A folder below the temp folder that is removed again with everything in it. */
struct TempFolder
{
    TempFolder();
    ~TempFolder();

    juce::File operator/ (const juce::String& path) const { return folder.getChildFile (path); }
    juce::File folder;
};

/** Writes a file, creating its folders. */
void writeFile (const juce::File& file, const juce::String& content = "x");

/** Makes a symbolic link the way the system can: with CreateSymbolicLinkW on Windows, and under
    Wine (whose CreateSymbolicLinkW creates nothing) as a Unix link, which Windows programs there
    see as a reparse point. True if a link is seen afterwards. */
bool createLinkOutsideTheProgram (const juce::File& link, const juce::File& target);

/** The look and feel of the test program, installed as the default. */
MyLookAndFeel& getTestLookAndFeel();

/** Quit requests made by the program since the last call (exit codes, -1 for a plain quit).
    The program then goes on as if none had been made. */
juce::Array<int> takeQuitRequests();

/** A mouse press on a component with these modifiers. */
juce::MouseEvent makeMouseDown (juce::Component& component, juce::ModifierKeys mods);

/** Runs the message loop for a while. */
void pumpMessages (int milliseconds);

/** Runs the message loop until the condition holds or the time is up; returns the condition. */
bool pumpMessagesUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 20000);

/** Calls a function from the message loop every few milliseconds, for as long as it lives. */
struct RepeatingCallback : private juce::Timer
{
    RepeatingCallback (int intervalMilliseconds, std::function<void()> callbackToUse)
        : callback (std::move (callbackToUse))
    {
        startTimer (intervalMilliseconds);
    }

    ~RepeatingCallback() override { stopTimer(); }

private:
    void timerCallback() override { callback(); }

    std::function<void()> callback;
};

//==============================================================================
/** Creates a main content component on a payload built in memory. */
struct ProgramUnderTest
{
    explicit ProgramUnderTest (const TestZip& zip, const juce::String& commandLine = {});
    explicit ProgramUnderTest (const juce::MemoryBlock& archive, const juce::String& commandLine = {});

    /** On the archive embedded in the test program (the demo product). */
    struct Embedded;
    ~ProgramUnderTest();

    MainContentComponent& operator*() { return *content; }
    MainContentComponent* operator->() { return content.get(); }

    juce::MemoryBlock archive;
    std::unique_ptr<MainContentComponent> content;
};

struct ProgramUnderTest::Embedded
{
    Embedded()
    {
        takeQuitRequests();
        content = std::make_unique<MainContentComponent> (juce::String(), &getTestLookAndFeel());
    }

    MainContentComponent* operator->() { return content.get(); }
    std::unique_ptr<MainContentComponent> content;
};

//==============================================================================
/** A folder's access list as text: "P:" when protected ("-:" otherwise), then one
    "SID:mask:flags" per entry, joined with "|". */
juce::String describeAccess (const juce::File& folder);

/** The same for a security descriptor in the system's text form. */
juce::String describeAccess (const juce::String& descriptorText);
