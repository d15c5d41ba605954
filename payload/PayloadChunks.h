#pragma once

#include <juce_core/juce_core.h>

/** One constant array of the embedded payload archive. */
struct PayloadChunk
{
    const unsigned char* data;
    size_t size;
};

/** The archive's chunks in file order, generated at build time from the payload archive. */
extern "C" const PayloadChunk corvanePayloadChunkTable[];
extern "C" const int corvanePayloadChunkCount;

/** The kept uninstaller's program file in the same form (none in that uninstaller itself),
    and whether this program is that uninstaller (not 0). */
extern "C" const PayloadChunk corvaneUninstallerChunkTable[];
extern "C" const int corvaneUninstallerChunkCount;
extern "C" const int corvaneIsKeptUninstaller;

/** The archive as one run of bytes that someone else owns. */
struct PayloadBytes
{
    const void* data = nullptr;
    size_t size = 0;
};

/** The chunks as one run of bytes: the chunks themselves when each one begins where the one
    before it ends (the archive is then read in place), otherwise a copy joined in joined. */
PayloadBytes joinPayloadChunks (const PayloadChunk* chunks, int numChunks, juce::MemoryOutputStream& joined);
