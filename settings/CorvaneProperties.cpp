#include "settings/CorvaneProperties.h"

using namespace juce;

PropertiesFile::Options CorvaneProperties::getOptions()
{
    PropertiesFile::Options options;
    options.applicationName = "Corvane";
    options.filenameSuffix = "settings";
    options.folderName = "Velmora/Corvane";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = true;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 100;
    options.storageFormat = PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

File CorvaneProperties::getSettingsFile()
{
    auto options = getOptions();
    options.commonToAllUsers = true;
    return options.getDefaultFile();
}

CorvaneProperties::CorvaneProperties()
{
    applicationProperties.setStorageParameters (getOptions());
}

CorvaneProperties::~CorvaneProperties()
{
    applicationProperties.closeFiles();
}

PropertiesFile* CorvaneProperties::getCommonFile()
{
    return applicationProperties.getCommonSettings (false);
}

String CorvaneProperties::getValue (const String& key, const String& defaultValue)
{
    if (auto* file = getCommonFile())
        return file->getValue (key, defaultValue);

    return defaultValue;
}

void CorvaneProperties::setValue (const String& key, const String& value)
{
    if (auto* file = getCommonFile())
        file->setValue (key, value);
}

//==============================================================================
File getCommonProductFolder (const String& productName)
{
    PropertiesFile::Options options;
    options.applicationName = "Corvane";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
    options.millisecondsBeforeSaving = 100;
    options.ignoreCaseOfKeyNames = true;
    options.storageFormat = PropertiesFile::storeAsXML;
    options.folderName = "Velmora/" + productName;
    options.commonToAllUsers = true;
    return options.getDefaultFile().getParentDirectory();
}
