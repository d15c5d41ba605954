#include "payload/PayloadArchive.h"

using namespace juce;

PayloadBytes joinPayloadChunks (const PayloadChunk* chunks, int numChunks, MemoryOutputStream& joined)
{
    size_t totalSize = 0;
    auto contiguous = true;

    for (int i = 0; i < numChunks; ++i)
    {
        contiguous = contiguous && (i == 0 || chunks[i - 1].data + chunks[i - 1].size == chunks[i].data);
        totalSize += chunks[i].size;
    }

    if (numChunks == 0)
        return {};

    if (contiguous)
        return { chunks[0].data, totalSize };

    // The stream grows by at most a megabyte at a time: reserving the whole archive first
    // saves copying it over and over.
    joined.preallocate (totalSize);

    for (int i = 0; i < numChunks; ++i)
        joined.write (chunks[i].data, chunks[i].size);

    return { joined.getData(), joined.getDataSize() };
}

/** The bytes a stream still holds, read through a small buffer and thrown away. */
static int64 countRemainingBytes (InputStream& stream)
{
    // Like InputStream::readIntoMemoryBlock: a stream that knows its length is read up to it.
    auto remaining = stream.getTotalLength() - stream.getPosition();
    auto limit = remaining > 0 ? remaining : std::numeric_limits<int64>::max();

    HeapBlock<char> buffer (65536);
    int64 total = 0;

    while (total < limit)
    {
        auto numRead = stream.read (buffer, (int) jmin ((int64) 65536, limit - total));

        if (numRead <= 0)
            break;

        total += numRead;
    }

    return total;
}

//==============================================================================
PayloadArchive::PayloadArchive() : index (std::make_unique<PayloadIndex>()) {}
PayloadArchive::~PayloadArchive() = default;

void PayloadArchive::open (const PayloadChunk* chunks, int numChunks)
{
    auto bytes = joinPayloadChunks (chunks, numChunks, joined);
    zip = std::make_unique<ZipFile> (new MemoryInputStream (bytes.data, bytes.size, false), true);
    index = std::make_unique<PayloadIndex> (bytes.data, bytes.size, *zip);
}

int PayloadArchive::getNumEntries() const
{
    return zip != nullptr ? zip->getNumEntries() : 0;
}

const ZipFile::ZipEntry* PayloadArchive::getEntry (int i) const
{
    return zip != nullptr ? zip->getEntry (i) : nullptr;
}

String PayloadArchive::getEntryNames() const
{
    // A juce::String measures itself on every append: the names are gathered first, or a
    // product of thousands of files would take seconds to start.
    MemoryOutputStream names;

    for (int i = 0; i < getNumEntries(); ++i)
        names << getEntry (i)->filename << "\n";

    return names.toUTF8();
}

//==============================================================================
InputStream* PayloadArchive::openEntry (const String& entryName) const
{
    auto i = index->indexOf (entryName);
    return i >= 0 ? zip->createStreamForEntry (i) : nullptr;
}

PayloadArchive::EntryRead PayloadArchive::readEntry (const String& entryName, MemoryOutputStream& bytes) const
{
    auto i = index->indexOf (entryName);

    if (i < 0)
        return EntryRead::missing;

    return index->writeEntry (i, bytes) == PayloadIndex::Outcome::written ? EntryRead::found : EntryRead::damaged;
}

String PayloadArchive::decodeText (const MemoryOutputStream& bytes)
{
    return MemoryInputStream (bytes.getData(), bytes.getDataSize(), false).readEntireStreamAsString();
}

String PayloadArchive::readEntryAsText (const String& entryName) const
{
    MemoryOutputStream bytes;
    return readEntry (entryName, bytes) == EntryRead::found ? decodeText (bytes) : String();
}

bool PayloadArchive::hasPrefix (const String& prefix) const
{
    for (int i = 0; i < getNumEntries(); ++i)
        if (getEntry (i)->filename.startsWith (prefix))
            return true;

    return false;
}

bool PayloadArchive::hasEntry (const String& entryName) const
{
    // The index finds the first name that is equal ignoring case; only when that one is spelt
    // otherwise are all the names looked at.
    auto i = index->indexOf (entryName);

    if (i < 0)
        return false;

    if (getEntry (i)->filename == entryName)
        return true;

    for (int j = 0; j < getNumEntries(); ++j)
        if (getEntry (j)->filename == entryName)
            return true;

    return false;
}

int64 PayloadArchive::getPrefixSize (const String& prefix) const
{
    int64 total = 0;

    for (int i = 0; i < getNumEntries(); ++i)
    {
        auto* entry = getEntry (i);

        if (entry->filename.startsWith (prefix) && ! entry->isSymbolicLink)
            total += getEntrySize (entry->filename);
    }

    return total;
}

int64 PayloadArchive::getEntrySize (const String& entryName) const
{
    if (std::unique_ptr<InputStream> stream { openEntry (entryName) })
        return countRemainingBytes (*stream);

    return 0;
}
