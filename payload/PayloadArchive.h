#pragma once

#include "payload/PayloadChunks.h"
#include "payload/PayloadIndex.h"

//==============================================================================
/**
    The payload archive the program carries: its bytes, the open zip and the index over them,
    and the operations that read entries.

    The bytes are read in place where the pieces lie one after another, and joined once
    otherwise. Every read of an entry's bytes is checked against the size and CRC-32 that
    the archive stores; only the plan's size figures read through the zip itself.
*/
class PayloadArchive
{
public:
    PayloadArchive();
    ~PayloadArchive();

    /** Opens the archive held in these pieces, which must stay valid while it is used. An
        archive the zip reader cannot open has no entries. */
    void open (const PayloadChunk* chunks, int numChunks);

    //==============================================================================
    int getNumEntries() const;
    const juce::ZipFile::ZipEntry* getEntry (int index) const;

    /** The index over the same entries: finding by name and checked writing. */
    const PayloadIndex& getIndex() const { return *index; }

    /** The bytes copied to join the pieces: none when the archive is read in place. */
    size_t getNumBytesCopied() const { return joined.getDataSize(); }

    /** Every entry's name followed by a line break, in directory order. */
    juce::String getEntryNames() const;

    //==============================================================================
    /** Returns a stream for the first entry whose name equals this one, ignoring case, or
        nullptr. The caller owns the stream. */
    juce::InputStream* openEntry (const juce::String& entryName) const;

    /** How reading an entry went. */
    enum class EntryRead { found, missing, damaged };

    /** Reads an entry's bytes, checked against the size and CRC-32 the archive stores. */
    EntryRead readEntry (const juce::String& entryName, juce::MemoryOutputStream& bytes) const;

    /** Returns the whole text of an entry (a byte-order mark selects the encoding), or an empty
        string if there is none or its bytes are damaged. */
    juce::String readEntryAsText (const juce::String& entryName) const;

    /** True if at least one entry's name starts with this prefix (compared with case). */
    bool hasPrefix (const juce::String& prefix) const;

    /** True if an entry has exactly this name (compared with case). */
    bool hasEntry (const juce::String& entryName) const;

    /** The decompressed size of every entry below this prefix, symbolic links excluded. */
    juce::int64 getPrefixSize (const juce::String& prefix) const;

    /** The decompressed size of one entry, 0 when there is none. */
    juce::int64 getEntrySize (const juce::String& entryName) const;

    /** Decodes an entry's bytes as text, the way readEntryAsText does. */
    static juce::String decodeText (const juce::MemoryOutputStream& bytes);

private:
    juce::MemoryOutputStream joined { 0 };  // the pieces joined, where they are not adjacent
    std::unique_ptr<juce::ZipFile> zip;
    std::unique_ptr<PayloadIndex> index;     // over the same bytes as zip

    JUCE_DECLARE_NON_COPYABLE (PayloadArchive)
};
