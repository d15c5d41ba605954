#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>

//==============================================================================
/**
    The settings file shared by all users of the machine: the folder each install target was
    last installed to. The file is opened on first use and written 100 ms after a change, and
    at the latest when the store is destroyed.
*/
class CorvaneProperties
{
public:
    CorvaneProperties();
    virtual ~CorvaneProperties();

    /** The all-users value for the key (keys ignore case), or defaultValue. */
    juce::String getValue (const juce::String& key, const juce::String& defaultValue);

    /** Stores a value under the key in the all-users file. */
    void setValue (const juce::String& key, const juce::String& value);

    /** The storage options of the settings file. */
    static juce::PropertiesFile::Options getOptions();

    /** The all-users settings file's location. */
    static juce::File getSettingsFile();

private:
    juce::PropertiesFile* getCommonFile();

    juce::ApplicationProperties applicationProperties;
    std::optional<bool> wayIsTrusted;
    bool foldersMade = false;
    juce::PropertySet unsavedValues { true };

    JUCE_DECLARE_NON_COPYABLE (CorvaneProperties)
};

/** The machine-wide default folder of a product's content library: "Velmora/<productName>"
    below the all-users application-data folder. Opens and creates nothing. */
juce::File getCommonProductFolder (const juce::String& productName);
