// The payload archive and the product metadata, as members of MainContentComponent.

#include "wizard/MainContentComponent.h"

#include "app/MyLookAndFeel.h"
#include "app/QuitWithExitCode.h"
#include "payload/PayloadChunks.h"

using namespace juce;

static void showFailureBox (const String& message)
{
    AlertWindow::showMessageBox (MessageBoxIconType::InfoIcon, "Something went wrong", message, "OK");
}

static const MemoryBlock* payloadForTesting = nullptr;
static const PayloadChunk* chunksForTesting = nullptr;
static int numChunksForTesting = 0;

void setPayloadForTesting (const MemoryBlock* archive) { payloadForTesting = archive; }
const MemoryBlock* getPayloadForTesting() { return payloadForTesting; }

void setPayloadChunksForTesting (const PayloadChunk* chunks, int numChunks)
{
    chunksForTesting = chunks;
    numChunksForTesting = numChunks;
}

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

void MainContentComponent::openPayloadArchive()
{
    PayloadChunk single = { nullptr, 0 };
    auto* chunks = corvanePayloadChunkTable;
    auto numChunks = corvanePayloadChunkCount;

    if (payloadForTesting != nullptr)
    {
        single = { static_cast<const unsigned char*> (payloadForTesting->getData()), payloadForTesting->getSize() };
        chunks = &single;
        numChunks = 1;
    }
    else if (chunksForTesting != nullptr)
    {
        chunks = chunksForTesting;
        numChunks = numChunksForTesting;
    }

    auto bytes = joinPayloadChunks (chunks, numChunks, payloadData);

    payloadZip = std::make_unique<ZipFile> (new MemoryInputStream (bytes.data, bytes.size, false), true);
    payloadIndex = std::make_unique<PayloadIndex> (bytes.data, bytes.size, *payloadZip);

    // A juce::String measures itself on every append: the names are gathered first, or a
    // product of thousands of files would take seconds to start.
    MemoryOutputStream names;

    for (int i = 0; i < payloadZip->getNumEntries(); ++i)
        names << payloadZip->getEntry (i)->filename << "\n";

    logText << names.toUTF8();
}

/** Entries of the metadata whose bytes are not what the archive says: the download went wrong. */
static void showDamagedBox (const String& entryName)
{
    showFailureBox ("The installer is damaged (" + entryName + "). Please download it again.");
    quitWithExitCode (damagedInstallerExitCode);
}

static String decodeText (const MemoryOutputStream& bytes)
{
    return MemoryInputStream (bytes.getData(), bytes.getDataSize(), false).readEntireStreamAsString();
}

String MainContentComponent::readRequiredText (const String& entryName, const String& failureMessage, int exitCode)
{
    MemoryOutputStream bytes;
    auto read = readEntry (entryName, bytes);
    auto text = read == EntryRead::found ? decodeText (bytes) : String();

    if (read == EntryRead::damaged)
    {
        showDamagedBox (entryName);
    }
    else if (text.isEmpty() && failureMessage.isNotEmpty())
    {
        showFailureBox (failureMessage);
        quitWithExitCode (exitCode);
    }

    return text;
}

void MainContentComponent::loadLogo()
{
    MemoryOutputStream bytes (256);
    auto read = readEntry ("metaData/logo.svg", bytes);
    auto missing = read == EntryRead::missing;

    if (read == EntryRead::found)
        logo = Drawable::createFromImageData (bytes.getData(), bytes.getDataSize());

    if (missing || logo == nullptr)
    {
        GlyphArrangement glyphs;
        glyphs.addLineOfText (Font (lookAndFeel != nullptr ? lookAndFeel->boldItalicTypeface : Typeface::Ptr())
                                  .withHeight (30.0f),
                              fullName, 0.0f, 30.0f);
        Path path;
        glyphs.createPath (path);

        auto textLogo = std::make_unique<DrawablePath>();
        textLogo->setPath (path);
        textLogo->setFill (Colour (0xffffffff));
        logo = std::move (textLogo);
    }

    if (read == EntryRead::damaged)
        showDamagedBox ("metaData/logo.svg");

    if (missing)
    {
        showFailureBox ("missing logo");
        quitWithExitCode (2004);
    }
}

//==============================================================================
InputStream* MainContentComponent::openEntry (const String& entryName) const
{
    if (payloadZip == nullptr)
        return nullptr;

    auto index = payloadIndex->indexOf (entryName);
    return index >= 0 ? payloadZip->createStreamForEntry (index) : nullptr;
}

MainContentComponent::EntryRead MainContentComponent::readEntry (const String& entryName, MemoryOutputStream& bytes) const
{
    auto index = payloadIndex != nullptr ? payloadIndex->indexOf (entryName) : -1;

    if (index < 0)
        return EntryRead::missing;

    return payloadIndex->writeEntry (index, bytes) == PayloadIndex::Outcome::written ? EntryRead::found
                                                                                      : EntryRead::damaged;
}

String MainContentComponent::readEntryAsText (const String& entryName) const
{
    MemoryOutputStream bytes;
    return readEntry (entryName, bytes) == EntryRead::found ? decodeText (bytes) : String();
}

bool MainContentComponent::hasPrefix (const String& prefix) const
{
    if (payloadZip != nullptr)
        for (int i = 0; i < payloadZip->getNumEntries(); ++i)
            if (payloadZip->getEntry (i)->filename.startsWith (prefix))
                return true;

    return false;
}

bool MainContentComponent::hasEntry (const String& entryName) const
{
    if (payloadZip == nullptr || payloadIndex == nullptr)
        return false;

    // The index finds the first name that is equal ignoring case; only when that one is spelt
    // otherwise are all the names looked at.
    auto index = payloadIndex->indexOf (entryName);

    if (index < 0)
        return false;

    if (payloadZip->getEntry (index)->filename == entryName)
        return true;

    for (int i = 0; i < payloadZip->getNumEntries(); ++i)
        if (payloadZip->getEntry (i)->filename == entryName)
            return true;

    return false;
}

int64 MainContentComponent::getPrefixSize (const String& prefix) const
{
    int64 total = 0;

    if (payloadZip != nullptr)
    {
        for (int i = 0; i < payloadZip->getNumEntries(); ++i)
        {
            auto* entry = payloadZip->getEntry (i);

            if (! entry->filename.startsWith (prefix))
                continue;

            if (std::unique_ptr<InputStream> stream { openEntry (entry->filename) })
            {
                if (! entry->isSymbolicLink)
                    total += PayloadIndex::countRemainingBytes (*stream);
            }
        }
    }

    return total;
}
