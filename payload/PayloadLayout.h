#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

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

    /** One entry of a folder item, as it is to be written. */
    struct ItemEntry
    {
        juce::File destination;
        bool isFolder = false;
        bool isLink = false;
        juce::File linkTarget; // where a link leads
    };

    /** The order in which a folder item's entries are written, as positions in entries: every
        entry but the links in archive order, then the links in archive order. Whatever a link
        leads to is then there before it, and no later entry is written through it. */
    std::vector<size_t> getWritingOrder (const std::vector<ItemEntry>& entries);

    /** True if a link to target leads to one of the item's folders (through its other links
        too), judged from the archive alone: a folder entry names target, or entries lie
        below it. The disk cannot tell: the target may not be written yet. */
    bool leadsToFolder (const std::vector<ItemEntry>& entries, const juce::File& target);

    //==============================================================================
    /** How a VST3 plug-in lies in the archive: one file, or a bundle folder holding the
        library of its architecture. */
    enum class Vst3Form
    {
        missing,
        file,
        bundle
    };

    /** The library inside a VST3 bundle named pluginName, relative to the bundle:
        "Contents/x86_64-win/<pluginName>" for 64-bit code, "Contents/x86-win/<pluginName>"
        for 32-bit code. */
    juce::String getVst3BundleLibrary (const juce::String& pluginName, bool is64Bit);

    /** The form of the plug-in pluginName ("Aurelex.vst3") below the archive folder
        ("VST3 64bit"). hasFile tells whether a file entry of exactly that name exists. The
        single file wins, so a payload that holds one behaves as before bundles were taken;
        a bundle counts only when it holds the library of the architecture. */
    Vst3Form getVst3Form (const std::function<bool (const juce::String&)>& hasFile, const juce::String& folder,
                          const juce::String& pluginName, bool is64Bit);
}
