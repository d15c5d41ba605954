/*
 * Picks each target's initial destination folder. The VST rows search for an earlier installation
 * below the matching 32- or 64-bit Program Files root through the shared helpers. AAX runs its own
 * sequence of checks, and the library uses the product's common all-users folder.
 */
#include "targets/TargetKinds.h"

using namespace juce;

String MainContentComponent::PlugLocationInstallerVST_32::findInstallLocation()
{
    return findVst2Location (owner->programFiles32.getFullPathName());
}

String MainContentComponent::PlugLocationInstallerVST_64::findInstallLocation()
{
    return findVst2Location (owner->programFiles64.getFullPathName());
}

String MainContentComponent::PlugLocationInstallerVST3_32::findInstallLocation()
{
    return findVst3Location (owner->programFiles32.getFullPathName());
}

String MainContentComponent::PlugLocationInstallerVST3_64::findInstallLocation()
{
    return findVst3Location (owner->programFiles64.getFullPathName());
}

String MainContentComponent::PlugLocationInstallerAAX_64::findInstallLocation()
{
    auto plugIns = owner->programFiles64.getFullPathName() + "\\Common Files\\Avid\\Audio\\Plug-Ins";
    auto ownFolder = plugIns + "\\Velmora";
    File saved (savedLocation);

    // Tried in order: the saved folder holding the bundle, a search below the saved folder, a
    // search below Plug-Ins, the saved folder itself, then the fixed subfolder.
    if (isSavedLocationUsable())
    {
        if (saved.getChildFile (getTargetName()).isDirectory())
        {
            owner->addLogLine ("File found in old location");
            return savedLocation;
        }

        // A hit at <saved>\Sub\<product>.aaxplugin yields <saved>\Sub, the folder that holds the
        // bundle.
        if (auto found = findFirst (saved, File::findDirectories); found != File())
            return found.getParentDirectory().getFullPathName();
    }

    if (File (plugIns).isDirectory())
        if (auto found = findFirst (File (plugIns), File::findDirectories); found != File())
            return found.getParentDirectory().getFullPathName();

    if (isSavedLocationUsable())
        return savedLocation;

    if (File (ownFolder).isDirectory() || File (plugIns).isDirectory())
        return ownFolder;

    // With no Plug-Ins folder at all, the row is offered unticked.
    installToggle.setToggleState (false, dontSendNotification);
    return ownFolder;
}

String MainContentComponent::LibraryInstaller::findInstallLocation()
{
    return getCommonProductFolder (owner->productName).getFullPathName();
}
