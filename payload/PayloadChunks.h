#pragma once

#include <cstddef>

/** One constant array of the embedded payload archive. */
struct PayloadChunk
{
    const unsigned char* data;
    size_t size;
};

/** The archive's chunks in file order, generated at build time from the payload archive. */
extern "C" const PayloadChunk corvanePayloadChunkTable[];
extern "C" const int corvanePayloadChunkCount;

namespace juce { class MemoryBlock; }

/** Makes the program read this archive instead of the embedded one (nullptr: the embedded one). */
void setPayloadForTesting (const juce::MemoryBlock* archive);

/** The archive set by setPayloadForTesting, or nullptr. */
const juce::MemoryBlock* getPayloadForTesting();
