#pragma once

#include <juce_core/juce_core.h>

/** Plain rules of the payload archive's layout, kept free of components so they can be tested. */
namespace PayloadLayout
{
    /** Where an archive entry below a folder prefix goes, relative to the installed folder. */
    struct MappedEntry
    {
        bool skip = false;      // the entry of the folder itself
        bool isFolder = false;
        bool isSafe = true;     // false when the rest would leave the installed folder
        juce::String relativePath;
    };

    /** Maps an entry name that starts with prefix onto a path inside the installed folder.
        A rest holding a ".." segment, a drive letter or a root is marked unsafe. */
    MappedEntry mapEntry (const juce::String& entryName, const juce::String& prefix);

    /** True if file lies inside folder (or is folder itself), after resolving "." and "..". */
    bool isInside (const juce::File& file, const juce::File& folder);

    /** The target of a symbolic-link entry: relative paths are taken from the link's folder. */
    juce::File resolveLinkTarget (const juce::File& link, const juce::String& targetText);
}
