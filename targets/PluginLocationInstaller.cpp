/*
 * Implements one installer row for a plug-in format and bit width: a toggle and a folder chooser.
 * prepare reads the saved location, first under a product-specific key and then under a shared
 * one, and sets the chooser through findInstallLocation. It then checks that the payload archive
 * holds the row's entry, showing an error and quitting otherwise. findVst2Location and
 * findVst3Location try the saved folder first, then standard folders below the given root, and
 * then fall back to a Velmora subfolder. Whether the user picked the folder decides if the target
 * is treated as one of the program's all-users folders.
 */
#include "targets/PluginLocationInstaller.h"

#include "app/Environment.h"
#include "app/QuitWithExitCode.h"
#include "engine/FailurePrompts.h"
#include "payload/PayloadLayout.h"
#include "settings/AllUsersFolders.h"
#include "targets/SearchFiles.h"

using namespace juce;

using Row = MainContentComponent::PluginLocationInstaller;

// The chooser picks a directory; its text cannot be edited and it is not a save dialog.
Row::PluginLocationInstaller (MainContentComponent* ownerToUse)
    : owner (ownerToUse),
      hideSettings (ownerToUse),
      folderChooser ({}, {}, false, true, false, {}, {}, {})
{
    addAndMakeVisible (folderChooser);
    addAndMakeVisible (installToggle);
    // Listening lets a user's pick, and only that, set folderChosenByUser.
    folderChooser.addListener (this);

    installToggle.setWantsKeyboardFocus (false);
    installToggle.setToggleState (true, dontSendNotification);
    installToggle.setColour (ToggleButton::textColourId, Colour (0xffffffff));
}

Row::~PluginLocationInstaller()
{
    folderChooser.removeListener (this);
}

void Row::filenameComponentChanged (FilenameComponent*)
{
    // Only the user's own choice notifies: the program sets its folders without a message.
    folderChosenByUser = true;
}

bool Row::isOffered() const
{
    // A 32-bit row is always offered; a 64-bit row only on a 64-bit system.
    return ! is64Bit() || Environment::get().isOperatingSystem64Bit();
}

String Row::getCommandLineName() const
{
    auto type = getTypeName();

    if (type == "ContentLibrary")
        return "library";

    if (type == "AAX")
        return "aax";

    // For example, a 64-bit "VST" row gives "vst2-64" and a 32-bit "VST3" row gives "vst3-32"; the
    // content library and AAX carry no bit suffix.
    return (type == "VST" ? "vst2" : type.toLowerCase()) + (is64Bit() ? "-64" : "-32");
}

void Row::setFolderFromCommandLine (const File& folder)
{
    // The folder is set without notification, so the flag is set by hand: a command-line folder
    // counts as the user's own choice.
    folderChooser.setCurrentFile (folder, true, dontSendNotification);
    folderChosenByUser = true;
}

bool Row::isInProgramFolders() const
{
    // A folder that the user picked or that came from the command line is never treated as a
    // program folder below ProgramData.
    return ! folderChosenByUser && AllUsersFolders::contains (getTargetFile());
}

//==============================================================================
bool Row::shouldHideSettings() const { return false; }
bool Row::isFolder() const { return false; }
String Row::getReplacePattern() const { return {}; }

String Row::getDisplayName() const
{
    return getTypeName() + (is64Bit() ? " 64bit" : " 32bit") + (isEnabled() ? "" : " (not enabled)");
}

String Row::getKindKey() const
{
    return getTypeName() + (is64Bit() ? "_64" : "_32");
}

String Row::getZipPath() const
{
    return getTypeName() + (is64Bit() ? " 64bit" : " 32bit") + "/" + getTargetName();
}

StringArray Row::getSettingsKeys() const
{
    // For example, with kind "VST3_64" the keys are "InstallLocation_<product>_VST3_64" and then
    // "InstallLocation_VST3_64". prepare reads the second only when the first is empty.
    return { "InstallLocation_" + owner->productName + "_" + getKindKey(), "InstallLocation_" + getKindKey() };
}

File Row::getDestinationFolder() const
{
    return folderChooser.getCurrentFile();
}

File Row::getTargetFile() const
{
    return getDestinationFolder().getChildFile (getTargetName());
}

//==============================================================================
void Row::prepare()
{
    if (shouldHideSettings())
        addAndMakeVisible (hideSettings);

    auto keys = getSettingsKeys();
    savedLocation = owner->properties.getValue (keys[0], {});

    if (savedLocation.isEmpty())
        savedLocation = owner->properties.getValue (keys[1], {});

    // No notification is sent, so the program's own pick does not count as the user's choice.
    folderChooser.setCurrentFile (File (findInstallLocation()), true, dontSendNotification);
    installToggle.setButtonText (getDisplayName());

    // After a quit no box may appear: it would vanish unanswered.
    if (! isQuitRequested())
        checkArchiveHoldsContent();
}

void Row::setControlsEnabled (bool shouldBeEnabled)
{
    installToggle.setEnabled (shouldBeEnabled);
    folderChooser.setEnabled (shouldBeEnabled);
    hideSettings.setEnabled (shouldBeEnabled);
}

void Row::checkArchiveHoldsContent()
{
    auto zipPath = getZipPath();
    auto& zip = owner->payload;

    // A file row needs an archive entry whose name is exactly zipPath; a folder row is checked
    // with hasPrefix below instead.
    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (zip.getEntry (i)->filename == zipPath && ! isFolder())
            return;

    if (isFolder() && owner->payload.hasPrefix (zipPath))
        return;

    // When the entry is missing, the whole entry list is shown before the program quits.
    String message ("Please contact support:\n\npath not found:\n" + zipPath + "\n\nzip content:\n");

    for (int i = 0; i < zip.getNumEntries(); ++i)
        message << zip.getEntry (i)->filename << "\n";

    FailurePrompts::showInternalErrorText (message);
    quitWithExitCode (3000);
}

//==============================================================================
bool Row::isSavedLocationUsable() const
{
    // A saved location counts only while it is still a folder on disk.
    return savedLocation.isNotEmpty() && File (savedLocation).isDirectory();
}

File Row::findFirst (const File& folder, int whatToLookFor)
{
    Array<File> found;
    searchFiles (found, whatToLookFor, folder, true, getTargetName());
    // Only the first hit is used; an empty File means nothing was found.
    return found.isEmpty() ? File() : found.getFirst();
}

bool Row::isVst3Bundle() const
{
    auto hasFile = [this] (const String& name) { return owner->payload.hasEntry (name); };
    auto folder = getTypeName() + (is64Bit() ? " 64bit" : " 32bit");
    return PayloadLayout::getVst3Form (hasFile, folder, getTargetName(), is64Bit()) == PayloadLayout::Vst3Form::bundle;
}

/** True if folder is a VST3 bundle holding 64-bit code; for a 32-bit row one holding 32-bit
    code counts too. */
static bool isVst3Package (const File& folder, bool for32Bit)
{
    if (! folder.isDirectory())
        return false;

    // The bundle name is the text after the last backslash, so Windows separators are assumed.
    auto name = folder.getFullPathName().fromLastOccurrenceOf ("\\", false, false);

    // The 64-bit library is always accepted; the 32-bit one only when for32Bit is set.
    for (auto is64Bit : { true, false })
        if ((is64Bit || for32Bit) && folder.getChildFile (PayloadLayout::getVst3BundleLibrary (name, is64Bit)).existsAsFile())
            return true;

    return false;
}

String Row::findVst2Location (const String& root)
{
    auto name = getTargetName();
    File saved (savedLocation);

    if (isSavedLocationUsable())
    {
        if (saved.getChildFile (name).existsAsFile())
        {
            owner->addLogLine ("File found in old location");
            return savedLocation;
        }

        // Returns the folder that holds the found file, not the file itself.
        if (auto found = findFirst (saved, File::findFiles); found != File())
            return found.getParentDirectory().getFullPathName();
    }

    const StringArray candidates { root + "\\Steinberg\\VSTPlugins", root + "\\VSTPlugins",
                                   root + "\\Common Files\\Steinberg\\VST2" };

    for (auto& candidate : candidates)
        if (File (candidate).isDirectory())
            if (auto found = findFirst (File (candidate), File::findFiles); found != File())
                return found.getParentDirectory().getFullPathName();

    // Nothing was found anywhere, so a saved folder that still exists wins over the defaults.
    if (isSavedLocationUsable())
        return savedLocation;

    // A Velmora subfolder that already exists is preferred; failing that, one is proposed under
    // the first candidate that exists.
    for (auto& candidate : candidates)
        if (File (candidate + "\\Velmora").isDirectory())
            return candidate + "\\Velmora";

    for (auto& candidate : candidates)
        if (File (candidate).isDirectory())
            return candidate + "\\Velmora";

    // With no candidate on disk, the result is root + "\\VSTPlugins\\Velmora".
    return candidates[1] + "\\Velmora";
}

String Row::findVst3Location (const String& root)
{
    auto name = getTargetName();
    File saved (savedLocation);

    if (isSavedLocationUsable())
    {
        // A bundle folder with the target's name is checked before a plain file of that name, so a
        // bundle wins when both exist.
        if (isVst3Package (saved.getChildFile (name), ! is64Bit()))
        {
            owner->addLogLine ("Package found in old location");
            return savedLocation;
        }

        if (saved.getChildFile (name).existsAsFile())
        {
            owner->addLogLine ("File found in old location");
            return savedLocation;
        }

        // The search looks for a bundle folder before a loose binary, in the saved folder here and
        // in Common Files\VST3 below.
        auto folder = findFirst (saved, File::findDirectories);

        if (folder != File() && isVst3Package (folder, ! is64Bit()))
        {
            owner->addLogLine ("Package found after search in old location");
            return folder.getParentDirectory().getFullPathName();
        }

        if (auto file = findFirst (saved, File::findFiles); file != File())
        {
            owner->addLogLine ("File found after search in old location");
            return file.getParentDirectory().getFullPathName();
        }
    }

    File preferred (root + "\\Common Files\\VST3");

    if (preferred.isDirectory())
    {
        auto folder = findFirst (preferred, File::findDirectories);

        if (folder != File() && isVst3Package (folder, ! is64Bit()))
        {
            owner->addLogLine ("Package found after search in preferred location");
            return folder.getParentDirectory().getFullPathName();
        }

        if (auto file = findFirst (preferred, File::findFiles); file != File())
        {
            owner->addLogLine ("Binary found after search in preferred location");
            return file.getParentDirectory().getFullPathName();
        }
    }

    if (isSavedLocationUsable())
        return savedLocation;

    // With nothing found and no usable saved folder, the default is the Velmora subfolder of
    // Common Files\VST3, whether or not it exists.
    return root + "\\Common Files\\VST3\\Velmora";
}

//==============================================================================
void Row::paint (Graphics& g)
{
    auto w = getWidth();
    auto h = getHeight();
    auto disabled = ! isEnabled();

    if (disabled)
        g.beginTransparencyLayer (0.5f);

    g.fillAll (Colour (0x40ffffff));

    // t and b are each a third of the height, capped to what remains, and the text fills the
    // middle band indented by 35 px. For example, with h = 60, t = b = 20 and the text box starts
    // at y 25 and is 10 px tall.
    auto t = jmin (h, h / 3);
    auto b = jmin (h - t, h / 3);
    g.setColour (Colour (0xffffffff));
    g.drawFittedText (statusText, jmin (w, 30) + 5, t + 5, jmax (w - jmin (w, 30) - 10, 0), jmax (h - t - b - 10, 0),
                      Justification::centredLeft, 1, 1.0f);

    if (disabled)
        g.endTransparencyLayer();
}

void Row::resized()
{
    auto w = getWidth();
    auto h = getHeight();
    // c is two thirds of the height. The toggle gets the top third, and the chooser the rest less
    // 5 px margins. For example, with h = 60, c = 40: the toggle is 20 px tall and the chooser 10
    // px tall at y 45.
    auto c = jmin (h, (2 * h) / 3);

    folderChooser.setBounds (5, c + 5, jmax (w - 10, 0), jmax (h - c - 10, 0));
    installToggle.setBounds (jmin (w, 5), 0, w - jmin (w, 5), h - c);
    // When shown, the overlay covers exactly the chooser, so clicks reach the overlay first.
    hideSettings.setBounds (folderChooser.getBounds());
}

//==============================================================================
Row::HideSettingsComponent::HideSettingsComponent (MainContentComponent* ownerToUse)
    : owner (ownerToUse)
{
}

void Row::HideSettingsComponent::paint (Graphics& g)
{
    g.fillAll (Colour (0x4c808080));
}

void Row::HideSettingsComponent::mouseDown (const MouseEvent&)
{
    // A disabled overlay ignores clicks. Otherwise it shows the notice and fades itself out, which
    // uncovers the chooser.
    if (! isEnabled())
        return;

    FailurePrompts::showNotice ("Please note:", "It's not recommended to change the default installation folder.");
    owner->animator.fadeOut (this, 250);
}
