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

void setPayloadForTesting (const MemoryBlock* archive) { payloadForTesting = archive; }
const MemoryBlock* getPayloadForTesting() { return payloadForTesting; }

void MainContentComponent::openPayloadArchive()
{
    if (payloadForTesting != nullptr)
    {
        payloadData.write (payloadForTesting->getData(), payloadForTesting->getSize());
    }
    else
    {
        // The stream grows by at most a megabyte at a time: reserving the whole archive first
        // saves copying it over and over (a third of a second for 25 MB).
        size_t totalSize = 0;

        for (int i = 0; i < corvanePayloadChunkCount; ++i)
            totalSize += corvanePayloadChunkTable[i].size;

        payloadData.preallocate (totalSize);

        for (int i = 0; i < corvanePayloadChunkCount; ++i)
            payloadData.write (corvanePayloadChunkTable[i].data, corvanePayloadChunkTable[i].size);
    }

    payloadZip = std::make_unique<ZipFile> (new MemoryInputStream (payloadData.getData(), payloadData.getDataSize(), false),
                                            true);

    for (int i = 0; i < payloadZip->getNumEntries(); ++i)
        logText << payloadZip->getEntry (i)->filename << "\n";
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

    for (int i = 0; i < payloadZip->getNumEntries(); ++i)
        if (payloadZip->getEntry (i)->filename.equalsIgnoreCase (entryName))
            return payloadZip->createStreamForEntry (i);

    return nullptr;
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
                {
                    MemoryBlock block;
                    total += (int64) stream->readIntoMemoryBlock (block, -1);
                }
            }
        }
    }

    return total;
}
