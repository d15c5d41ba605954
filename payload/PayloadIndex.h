#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>

//==============================================================================
/**
    The payload archive's directory, read once when the archive is opened.

    It finds entries by name without scanning the whole list, and writes an entry out
    straight from the archive's bytes through a fixed-size buffer, checking the bytes
    against the size and CRC-32 that the archive stores for them. Entry numbers are those
    of the juce::ZipFile opened on the same bytes.
*/
class PayloadIndex
{
public:
    /** An index without entries. */
    PayloadIndex();

    /** Reads the directory of the archive held in these bytes, which must stay valid and
        unchanged for as long as the index is used. */
    PayloadIndex (const void* archiveData, size_t archiveSize, const juce::ZipFile& zip);

    ~PayloadIndex();

    //==============================================================================
    /** The first entry whose name equals this one ignoring case, or -1. */
    int indexOf (const juce::String& entryName) const;

    /** How writing an entry ended. */
    enum class Outcome
    {
        written,
        writeFailed,        // the destination refused the bytes
        checksumMismatch,   // the bytes differ from what the archive says they were
        decompressionError, // the compressed data is not valid, or cannot be found
        incompleteData      // the data ends before the entry's size is reached
    };

    /** Decompresses an entry into the destination piece by piece. Anything but written
        means the destination holds bytes that must not be used. Entries are written one
        at a time: the decompressor and its buffer are kept from one entry to the next. */
    Outcome writeEntry (int index, juce::OutputStream& destination) const;

    /** Pieces are never larger than this. */
    static constexpr size_t bufferSize = 256 * 1024;

private:
    //==============================================================================
    struct Record
    {
        bool isKnown = false; // false when the directory could not be read for it
        int method = 0;
        juce::uint32 crc = 0;
        juce::uint64 compressedSize = 0, uncompressedSize = 0;
        juce::uint64 headerOffset = 0;
    };

    bool findData (const Record&, const juce::uint8*& data, juce::uint64& available) const;

    /** A size or offset that does not fit its 32-bit field (or that the archiver wrote as ZIP64
        anyway, as zip -fz does) is all ones there and follows in the record's ZIP64 extra
        field, in the order of the fields. */
    static void readZip64Fields (const juce::uint8* extra, size_t length, Record&);

    // Allocating a fresh decompressor and buffer for every entry cost more than inflating a
    // small file: under Wine the memory is mapped and unmapped each time.
    struct Inflater;
    mutable std::unique_ptr<Inflater> inflater;

    const juce::uint8* archive = nullptr;
    size_t archiveSize = 0;
    std::vector<Record> records;
    std::unordered_map<juce::String, int> firstIndexByName;

    JUCE_LEAK_DETECTOR (PayloadIndex)
};
