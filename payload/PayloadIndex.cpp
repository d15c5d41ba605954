/*
 * Builds, over an in-memory zip archive, a case-insensitive index from entry name to entry number,
 * plus one record per entry read straight from the central directory: method, CRC-32, sizes and
 * local header offset. A record is filled only where the directory names the same entry as
 * juce::ZipFile at that position, so both lists share one numbering. writeEntry finds an entry's
 * data through its local header, copies stored data or inflates deflated data with a reused zlib
 * stream, and checks the byte count and CRC-32 against the record.
 */
#include "payload/PayloadIndex.h"

#include <zlib.h>

using namespace juce;

// Zip fields are little-endian, so the low byte comes first.
static uint16 readShort (const uint8* p) { return (uint16) (p[0] | (p[1] << 8)); }
static uint32 readInt (const uint8* p) { return (uint32) readShort (p) | ((uint32) readShort (p + 2) << 16); }

/** Where the central directory starts, found the way juce::ZipFile finds it, so that both
    read the same list; -1 when there is none. */
static int64 findCentralDirectory (const uint8* data, size_t size, int& numEntries)
{
    // 22 bytes is the smallest end record, and the scan runs backwards from the last place one
    // could start.
    if (size < 22)
        return -1;

    // The search stops 1 MiB plus one record from the end; for a 500-byte archive lowest is 0, and
    // the whole archive is scanned.
    auto lowest = size > 1048576 + 22 ? size - 1048576 - 22 : (size_t) 0;

    // The loop ends at lowest before the unsigned position could wrap below zero.
    for (auto pos = size - 22;; --pos)
    {
        if (readInt (data + pos) == 0x06054b50)
        {
            numEntries = readShort (data + pos + 10);
            auto offset = (int64) readInt (data + pos + 16);

            // Some archives point just past the first header's signature.
            if (offset >= 4 && (size_t) offset + 4 <= size && readInt (data + offset) != 0x02014b50
                && readInt (data + offset - 4) == 0x02014b50)
                offset -= 4;

            return offset;
        }

        if (pos == lowest)
            return -1;
    }
}

struct PayloadIndex::Inflater
{
    // Negative window bits make zlib read raw deflate data with no header, as zip entries store
    // it.
    Inflater() { isReady = inflateInit2 (&stream, -MAX_WBITS) == Z_OK; }
    ~Inflater() { if (isReady) inflateEnd (&stream); }

    z_stream stream = {};
    bool isReady = false;
    HeapBlock<Bytef> buffer { bufferSize };
};

PayloadIndex::PayloadIndex() = default;
PayloadIndex::~PayloadIndex() = default;

static uint64 readInt64 (const uint8* p) { return (uint64) readInt (p) | ((uint64) readInt (p + 4) << 32); }

void PayloadIndex::readZip64Fields (const uint8* extra, size_t length, Record& r)
{
    // The extra field is a run of blocks, each a tag and a size followed by that many bytes.
    for (size_t pos = 0; pos + 4 <= length;)
    {
        auto tag = readShort (extra + pos);
        auto size = (size_t) readShort (extra + pos + 2);
        auto* data = extra + pos + 4;
        pos += 4 + size;

        // Only the zip64 block, tag 1, is used; a block that runs past the field's end is skipped.
        if (tag != 0x0001 || pos > length)
            continue;

        size_t used = 0;

        // A 64-bit value is present only for a field that was saturated at 0xffffffff, and in this
        // order. When only the compressed size is saturated, the first 8 bytes go to
        // compressedSize.
        for (auto* field : { &r.uncompressedSize, &r.compressedSize, &r.headerOffset })
        {
            if (*field != 0xffffffffu)
                continue;

            if (used + 8 > size)
                break;

            *field = readInt64 (data + used);
            used += 8;
        }

        return;
    }
}

PayloadIndex::PayloadIndex (const void* archiveData, size_t size, const ZipFile& zip)
    : archive (static_cast<const uint8*> (archiveData))
    , archiveSize (size)
{
    auto numZipEntries = zip.getNumEntries();
    // The records are sized to the framework's count, so every entry number is in range; a record
    // never matched keeps isKnown false.
    records.resize ((size_t) numZipEntries);
    firstIndexByName.reserve ((size_t) numZipEntries);

    // emplace keeps the first entry, so names that differ only in case map to the lowest index.
    for (int i = 0; i < numZipEntries; ++i)
        firstIndexByName.emplace (zip.getEntry (i)->filename.toUpperCase(), i);

    int numEntries = 0;
    auto directory = findCentralDirectory (archive, archiveSize, numEntries);

    if (directory < 0 || (size_t) directory >= archiveSize)
        return;

    auto pos = (size_t) directory;

    // At most as many headers are read as both counts allow.
    for (int i = 0; i < jmin (numEntries, numZipEntries); ++i)
    {
        // 46 bytes is the fixed part of a central directory header.
        if (pos + 46 > archiveSize)
            break;

        auto* header = archive + pos;
        auto nameLength = readShort (header + 28);

        if (pos + 46 + nameLength > archiveSize)
            break;

        // A record only counts when it names the same entry as the framework's list.
        if (String::fromUTF8 ((const char*) header + 46, nameLength) == zip.getEntry (i)->filename)
        {
            auto& r = records[(size_t) i];
            r.isKnown = true;
            r.method = readShort (header + 10);
            r.crc = readInt (header + 16);
            r.compressedSize = readInt (header + 20);
            r.uncompressedSize = readInt (header + 24);
            r.headerOffset = readInt (header + 42);

            auto extraLength = readShort (header + 30);

            if (pos + 46 + nameLength + extraLength <= archiveSize)
                readZip64Fields (header + 46 + nameLength, extraLength, r);
        }

        // The step covers the name, extra and comment lengths, and is taken even for a record that
        // did not match, so the next header is still found.
        pos += 46u + nameLength + readShort (header + 30) + readShort (header + 32);
    }
}

//==============================================================================
int PayloadIndex::indexOf (const String& entryName) const
{
    // Both sides are upper-cased, so "Readme.TXT" finds the entry stored as "README.txt".
    auto found = firstIndexByName.find (entryName.toUpperCase());
    return found != firstIndexByName.end() ? found->second : -1;
}

bool PayloadIndex::findData (const Record& r, const uint8*& data, uint64& available) const
{
    if (! r.isKnown || r.headerOffset + 30 > archiveSize)
        return false;

    auto* header = archive + r.headerOffset;

    if (readInt (header) != 0x04034b50)
        return false;

    // The data follows the local header's own name and extra lengths, which can differ from those
    // in the directory.
    auto start = r.headerOffset + 30 + readShort (header + 26) + readShort (header + 28);

    if (start > archiveSize)
        return false;

    data = archive + start;
    // The compressed size is clipped to the archive's end, so a size that is too large cannot take
    // the read past the bytes.
    available = jmin (r.compressedSize, (uint64) (archiveSize - start));
    return true;
}

PayloadIndex::Outcome PayloadIndex::writeEntry (int index, OutputStream& destination) const
{
    // An index out of range is reported as a decompression error.
    if (! isPositiveAndBelow (index, (int) records.size()))
        return Outcome::decompressionError;

    auto& r = records[(size_t) index];
    const uint8* data = nullptr;
    uint64 available = 0;

    if (! findData (r, data, available))
        return Outcome::decompressionError;

    // The CRC and the count cover only the bytes passed to the destination.
    auto crc = crc32 (0, nullptr, 0);
    uint64 written = 0;

    auto write = [&] (const void* bytes, size_t numBytes)
    {
        crc = crc32 (crc, static_cast<const Bytef*> (bytes), (uInt) numBytes);
        written += numBytes;
        return destination.write (bytes, numBytes);
    };

    if (r.method == 0)
    {
        for (uint64 done = 0; done < available;)
        {
            auto piece = (size_t) jmin ((uint64) bufferSize, available - done);

            if (! write (data + done, piece))
                return Outcome::writeFailed;

            done += piece;
        }
    }
    else if (r.method == Z_DEFLATED)
    {
        // One inflater is created on first use and reset for each entry, so its window and buffer
        // are allocated once.
        if (inflater == nullptr)
            inflater = std::make_unique<Inflater>();

        auto& stream = inflater->stream;
        auto& buffer = inflater->buffer;

        if (! inflater->isReady || inflateReset (&stream) != Z_OK)
            return Outcome::decompressionError;

        stream.next_in = const_cast<Bytef*> (data);
        stream.avail_in = (uInt) available;
        auto outcome = Outcome::written;

        for (;;)
        {
            stream.next_out = buffer;
            stream.avail_out = (uInt) bufferSize;
            auto result = inflate (&stream, Z_NO_FLUSH);
            auto produced = bufferSize - stream.avail_out;

            // The loop continues only while inflate reports progress and the output has not
            // exceeded the recorded size. Producing more than recorded ends it, and the later
            // checks report that as a mismatch.
            if (produced > 0 && ! write (buffer, produced))
                outcome = Outcome::writeFailed;
            else if (result == Z_BUF_ERROR && stream.avail_in == 0)
                outcome = Outcome::incompleteData;
            else if (result != Z_OK && result != Z_STREAM_END)
                outcome = Outcome::decompressionError;
            else if (result == Z_OK && written <= r.uncompressedSize)
                continue;

            break;
        }

        if (outcome != Outcome::written)
            return outcome;
    }
    else
    {
        return Outcome::decompressionError;
    }

    // A short output is incomplete; a longer one, or a CRC that differs, is a checksum mismatch.
    if (written < r.uncompressedSize)
        return Outcome::incompleteData;

    if (written != r.uncompressedSize || crc != r.crc)
        return Outcome::checksumMismatch;

    return Outcome::written;
}
