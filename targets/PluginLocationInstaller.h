#pragma once

#include "wizard/MainContentComponent.h"

//==============================================================================
/**
    One install target (a plug-in format in one architecture, or the content library) as a row
    of the wizard: a tick box with the target's name, a status line and the destination folder.

    The concrete kinds answer the per-kind questions; the engine asks every row for them and
    calls install, uninstall and removeExisting.
*/
class MainContentComponent::PluginLocationInstaller : public juce::Component,
                                                      private juce::FilenameComponentListener
{
public:
    explicit PluginLocationInstaller (MainContentComponent* owner);
    ~PluginLocationInstaller() override;

    //==============================================================================
    /** True if a cover lies over the folder chooser until the user clicks it away. */
    virtual bool shouldHideSettings() const;

    /** The tick box's text. */
    virtual juce::String getDisplayName() const;

    /** "VST", "VST3", "AAX" or "ContentLibrary". */
    virtual juce::String getTypeName() const = 0;

    /** True if the target holds 64-bit plug-in code. */
    virtual bool is64Bit() const = 0;

    /** The folder offered at start: an earlier installation's, or a default. */
    virtual juce::String findInstallLocation() = 0;

    /** The suffix of the two settings keys that remember the folder. */
    virtual juce::String getKindKey() const;

    /** Where the target's content lies in the payload: an entry name, or a folder prefix. */
    virtual juce::String getZipPath() const;

    /** True if the content is a folder tree rather than one file. */
    virtual bool isFolder() const;

    /** Wildcards of the files replaced inside an existing folder; empty replaces it whole. */
    virtual juce::String getReplacePattern() const;

    /** The name of the installed file or folder inside the destination folder. */
    virtual juce::String getTargetName() const = 0;

    /** Finds the folder of an earlier VST3 installation below a Program Files root. */
    virtual juce::String findVst3Location (const juce::String& root);

    /** Finds the folder of an earlier VST2 installation below a Program Files root. */
    virtual juce::String findVst2Location (const juce::String& root);

    //==============================================================================
    /** Reads the remembered folder, finds the initial folder and checks the payload holds
        the content (ends the program with exit code 3000 otherwise). */
    void prepare();

    /** Lets the user change the tick box and the folder, or not (before the rows are prepared
        and while a command runs). The row itself stays enabled. */
    void setControlsEnabled (bool shouldBeEnabled);

    /** The installed file or folder: the destination folder's child getTargetName(). */
    juce::File getTargetFile() const;

    /** The destination folder. */
    juce::File getDestinationFolder() const;

    /** Adds this target to a plan being collected. */
    void addToPlan (InstallPlan& plan, bool forInstall);

    /** The number of bytes installing this target writes: 0 when it is not ticked. */
    juce::int64 getPayloadSize();

    /** The number of bytes of the target's content in the payload. */
    juce::int64 getContentSize();

    /** The row's name on the command line: "vst2-32", "vst3-64", "aax", "library". */
    juce::String getCommandLineName() const;

    /** Sets the destination folder as the administrator gave it on the command line: it counts
        as a folder the user picked. */
    void setFolderFromCommandLine (const juce::File& folder);

    /** False for a 64-bit row on a 32-bit Windows: it is neither planned, run nor counted. */
    bool isOffered() const;

    /** True once the row's install or uninstall has finished in this run. */
    bool hasFinished() const noexcept { return finished; }

    /** Installs the target; false means the run is to stop. */
    bool install();

    /** Removes whatever is at the target's place; false means the run is to stop. */
    bool removeExisting();

    /** Removes the installed item; false means the run is to stop. */
    bool uninstall();

    /** The two settings keys of this target: the product's own, then the shared one. */
    juce::StringArray getSettingsKeys() const;

    /** True if the target item lies in the program's own folders below the all-users folder:
        there unless the user picked the folder with the chooser. Nothing is written or
        deleted there through a folder another user could have put in the way. */
    bool isInProgramFolders() const;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** The translucent cover over the library's folder chooser. */
    class HideSettingsComponent : public juce::Component
    {
    public:
        explicit HideSettingsComponent (MainContentComponent* owner);

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

    private:
        MainContentComponent* owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HideSettingsComponent)
    };

    //==============================================================================
    juce::String savedLocation;
    MainContentComponent* owner;
    HideSettingsComponent hideSettings;
    juce::FilenameComponent folderChooser;
    juce::ToggleButton installToggle;
    juce::String statusText;

protected:
    /** True if the saved folder is set and exists. */
    bool isSavedLocationUsable() const;

    /** True if the payload holds this row's VST3 plug-in as a bundle folder rather than as one
        file. */
    bool isVst3Bundle() const;

    /** searchFiles for getTargetName() below folder; returns the first match or an empty File. */
    juce::File findFirst (const juce::File& folder, int whatToLookFor);

private:
    void filenameComponentChanged (juce::FilenameComponent*) override;

    /** False, after telling the user why, if the way to the item cannot be trusted. */
    bool checkWayToItem();

    void checkArchiveHoldsContent();
    void markFinished();
    bool writeSingleFile (const juce::File& targetItem);
    bool createFolderWithPrompt (const juce::File& folder, bool isItem);

    bool folderChosenByUser = false;
    bool finished = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLocationInstaller)
};
