#include "settings/CorvaneProperties.h"

#include "platform/Links.h"
#include "settings/AllUsersFolders.h"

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
    // The file is neither read nor written through a folder another user could have put in
    // its way; the program then works without it, as without a settings file.
    if (! wayIsTrusted.has_value())
    {
        auto file = getSettingsFile();
        wayIsTrusted = ! platform::isLink (file) && ! AllUsersFolders::findUntrustedFolder (file).has_value();
    }

    return *wayIsTrusted ? applicationProperties.getCommonSettings (false) : nullptr;
}

String CorvaneProperties::getValue (const String& key, const String& defaultValue)
{
    if (unsavedValues.containsKey (key))
        return unsavedValues.getValue (key);

    if (auto* file = getCommonFile())
        return file->getValue (key, defaultValue);

    return defaultValue;
}

void CorvaneProperties::setValue (const String& key, const String& value)
{
    auto* file = getCommonFile();

    // The folders are made here, for the program only, before the file is first saved.
    if (file != nullptr && ! foldersMade)
        foldersMade = AllUsersFolders::createFolders (getSettingsFile().getParentDirectory(),
                                                      platform::FolderAccess::programOnly).wasOk();

    // Where the file cannot be trusted or its folder made, the value is kept for this run only.
    if (file != nullptr && foldersMade)
        file->setValue (key, value);
    else
        unsavedValues.setValue (key, value);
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
