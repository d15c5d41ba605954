#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "payload/PayloadChunks.h"

//==============================================================================
/**
    What the program is given by the world it runs in: the payload it carries, the answers to
    the system queries the engine makes, where a quit request goes, who hears of every box,
    the prescribed pauses and the pace of a search.

    The application runs on the real one, made here; a program that hosts the installer's
    components (the tests, the benchmark) hands it one of its own with use().
*/
class Environment
{
public:
    virtual ~Environment() = default;

    //==============================================================================
    /** The payload archive's pieces, in file order. */
    struct Payload
    {
        const PayloadChunk* chunks = nullptr;
        int numChunks = 0;
    };

    /** The payload the program carries: the archive embedded at build time. */
    virtual Payload getPayload();

    /** The uninstaller the program leaves behind: the same program with the product's
        metadata and the names of its items, without their bytes. None in that uninstaller. */
    virtual Payload getKeptUninstaller();

    /** True in the uninstaller the program leaves behind: it can only uninstall. */
    virtual bool isKeptUninstaller();

    /** True on a 64-bit Windows: 64-bit targets are offered and installed. */
    virtual bool isOperatingSystem64Bit();

    /** Free bytes on the item's volume for this process; 0 when the query fails. */
    virtual juce::int64 getBytesFreeOnVolume (const juce::File& item);

    /** Ends the program once no box is open any more, with this exit code (-1 leaves the
        code as it is). Returns at once. */
    virtual void requestQuit (int exitCode);

    /** True once the program has been asked to end, by requestQuit, the window's close
        button or the system. */
    virtual bool isQuitRequested();

    /** Told of every alert box the look and feel makes, before it is shown. */
    virtual void alertCreated (juce::AlertWindow& box, const juce::String& title, const juce::String& message);

    /** Keeps the message loop running for a while: the pauses that let the window follow. */
    virtual void pause (int milliseconds);

    /** How long a search waits after each entry it has looked at (none). */
    virtual int getSearchDelayPerEntry();

    //==============================================================================
    /** The environment the program runs on now. */
    static Environment& get();

    /** Makes the program run on another environment, which must outlive its use; nullptr
        goes back to the real one. */
    static void use (Environment* environment);

private:
    bool quitRequested = false;
};
