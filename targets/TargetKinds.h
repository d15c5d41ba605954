/*
 * Declares the concrete rows. Each one supplies its type name, bitness, installed name and payload
 * location to the shared PluginLocationInstaller logic, and each overrides findInstallLocation.
 * The two VST3 rows decide at run time, through isVst3Bundle, whether the payload holds a bundle
 * folder or one file, and that choice sets both isFolder and getZipPath.
 */
#pragma once

#include "targets/PluginLocationInstaller.h"

//==============================================================================
/** VST2 32-bit: "VST 32bit/<product>.dll", found below the 32-bit Program Files. */
class MainContentComponent::PlugLocationInstallerVST_32 : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;

    // Both VST2 rows share the type name "VST", so only is64Bit tells them apart.
    juce::String getTypeName() const override { return "VST"; }
    bool is64Bit() const override { return false; }
    // The installed name depends only on the product name, so the 32- and 64-bit rows install the
    // same file name, each into its own folder.
    juce::String getTargetName() const override { return owner->productName + ".dll"; }
    juce::String findInstallLocation() override;
};

/** VST2 64-bit: "VST 64bit/<product>.dll", found below the 64-bit Program Files. */
class MainContentComponent::PlugLocationInstallerVST_64 : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;

    juce::String getTypeName() const override { return "VST"; }
    bool is64Bit() const override { return true; }
    juce::String getTargetName() const override { return owner->productName + ".dll"; }
    juce::String findInstallLocation() override;
};

/** VST3 32-bit: "VST3 32bit/<product>.vst3", one file or a bundle folder whose library
    is "Contents/x86-win/<product>.vst3". */
class MainContentComponent::PlugLocationInstallerVST3_32 : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;

    juce::String getTypeName() const override { return "VST3"; }
    bool is64Bit() const override { return false; }
    bool isFolder() const override { return isVst3Bundle(); }
    // When the payload holds a bundle, appending "/" turns the entry name into a folder prefix,
    // which matches isFolder just above.
    juce::String getZipPath() const override { return PluginLocationInstaller::getZipPath() + (isVst3Bundle() ? "/" : ""); }
    juce::String getTargetName() const override { return owner->productName + ".vst3"; }
    juce::String findInstallLocation() override;
};

/** VST3 64-bit: "VST3 64bit/<product>.vst3", one file or a bundle folder whose library
    is "Contents/x86_64-win/<product>.vst3". */
class MainContentComponent::PlugLocationInstallerVST3_64 : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;

    juce::String getTypeName() const override { return "VST3"; }
    bool is64Bit() const override { return true; }
    bool isFolder() const override { return isVst3Bundle(); }
    juce::String getZipPath() const override { return PluginLocationInstaller::getZipPath() + (isVst3Bundle() ? "/" : ""); }
    juce::String getTargetName() const override { return owner->productName + ".vst3"; }
    juce::String findInstallLocation() override;
};

/** AAX 64-bit: the bundle folder "AAX/<product>.aaxplugin/". */
class MainContentComponent::PlugLocationInstallerAAX_64 : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;

    juce::String getTypeName() const override { return "AAX"; }
    bool is64Bit() const override { return true; }
    // AAX content is always taken as a bundle folder.
    bool isFolder() const override { return true; }
    // Built from the type and target names rather than the base getZipPath: "AAX/" +
    // "<product>.aaxplugin" + "/". The trailing slash makes it a folder prefix.
    juce::String getZipPath() const override { return getTypeName() + "/" + getTargetName() + "/"; }
    juce::String getTargetName() const override { return owner->productName + ".aaxplugin"; }
    juce::String findInstallLocation() override;
};

/** The optional content library: "ContentLibrary/", installed as "Library.<product>" in the
    product's all-users folder; only its own file types are replaced. */
class MainContentComponent::LibraryInstaller : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;

    // The library's folder chooser stays covered by HideSettingsComponent until the user clicks
    // the cover away.
    bool shouldHideSettings() const override { return true; }
    juce::String getDisplayName() const override { return owner->productName + " Content Library"; }
    juce::String getTypeName() const override { return "ContentLibrary"; }
    // Not 64-bit, so the rule that drops 64-bit rows on a 32-bit Windows does not apply to the
    // library.
    bool is64Bit() const override { return false; }
    // The library's settings keys end in "ContentLibrary" instead of the base suffix.
    juce::String getKindKey() const override { return getTypeName(); }
    juce::String getZipPath() const override { return "ContentLibrary/"; }
    bool isFolder() const override { return true; }
    // The pattern is not empty, so an existing library folder is not replaced whole; only its
    // .tvx3, .tvx3_relocated and .txt files are.
    juce::String getReplacePattern() const override { return "*.tvx3;*.tvx3_relocated;*.txt"; }
    juce::String getTargetName() const override { return "Library." + owner->productName; }
    juce::String findInstallLocation() override;
};
