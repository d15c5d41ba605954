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

String MainContentComponent::readRequiredText (const String& entryName, const String& failureMessage, int exitCode)
{
    auto text = readEntryAsText (entryName);

    if (text.isEmpty())
    {
        showFailureBox (failureMessage);
        quitWithExitCode (exitCode);
    }

    return text;
}

void MainContentComponent::loadLogo()
{
    std::unique_ptr<InputStream> stream (openEntry ("metaData/logo.svg"));
    auto missing = stream == nullptr;

    if (stream != nullptr)
    {
        MemoryOutputStream bytes (256);
        bytes.writeFromInputStream (*stream, -1);
        logo = Drawable::createFromImageData (bytes.getData(), bytes.getDataSize());
    }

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

String MainContentComponent::readEntryAsText (const String& entryName) const
{
    if (std::unique_ptr<InputStream> stream { openEntry (entryName) })
        return stream->readEntireStreamAsString();

    return {};
}

bool MainContentComponent::hasPrefix (const String& prefix) const
{
    if (payloadZip != nullptr)
        for (int i = 0; i < payloadZip->getNumEntries(); ++i)
            if (payloadZip->getEntry (i)->filename.startsWith (prefix))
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
