#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "app/CommandLineOptions.h"
#include "engine/InstallPlan.h"
#include "payload/PayloadArchive.h"
#include "settings/CorvaneProperties.h"
#include "wizard/SetupLog.h"

class MyLookAndFeel;

//==============================================================================
/**
    The content of the main window and the hub of the installer.

    It owns every page, button and target row, the payload archive with the product's
    metadata, the settings store and the setup log. Its constructor does the whole start-up;
    after the licence has been accepted it prepares the rows and decides whether there is
    anything to uninstall.

    Where its parts are defined: the start-up, the metadata, the layout and the scan in
    wizard/MainContentComponent.cpp; the setup log in wizard/SetupLog.cpp; the commands, their
    plan and the run over the rows in engine/InstallCommands.cpp; the writing of a folder item
    in engine/FileInstallation.cpp. The nested pages and rows live in their own files in
    wizard/ and targets/.
*/
class MainContentComponent : public juce::Component,
                             public juce::Button::Listener
{
public:
    class ProgressComponent;
    class LicenseScreen;
    class PluginLocationInstaller;
    class LibraryInstaller;
    class PlugLocationInstallerVST_32;
    class PlugLocationInstallerVST_64;
    class PlugLocationInstallerVST3_32;
    class PlugLocationInstallerVST3_64;
    class PlugLocationInstallerAAX_64;

    //==============================================================================
    MainContentComponent (juce::String commandLineParameters, MyLookAndFeel* lookAndFeelToUse);
    ~MainContentComponent() override;

    //==============================================================================
    /** Starts what the command line asks for, once the program runs: an unattended install
        or uninstall, or the uninstall view (the licence is then not shown). Rows and folders
        named on the command line are set when the rows have been prepared. Without options
        the wizard waits for the user as always. */
    void startFromCommandLine();

    //==============================================================================
    /** Writes every entry below the prefix into targetFolder, keeping the folder structure.
        A damaged entry asks the user; wasCancelled is set when the answer ends the run. */
    juce::Result extractFolder (const juce::String& prefix, const juce::File& targetFolder, bool& wasCancelled);

    //==============================================================================
    /** Appends one line to the setup log and shows it as the progress display's status. */
    void addLogLine (const juce::String& line);

    /** Collects what an installation (or, with forInstall false, an uninstallation) would do. */
    InstallPlan collectPlan (bool forInstall);

    /** The 64-bit Program Files folder for a 32-bit one: " (x86)" removed if that folder exists,
        "C:\\Program Files" otherwise, and empty when the path names no "(x86)" folder. */
    static juce::String getProgramFiles64Path (const juce::String& programFiles32Path,
                                               const std::function<bool (const juce::String&)>& folderExists);

    /** Where the wizard stands. Commands start only on prepared rows, and never again once a
        run has ended: a click in between is dropped, not kept for later. */
    enum class Stage
    {
        licence,    // the licence page covers everything
        scanning,   // the start-up scan is preparing the rows
        ready,      // the rows are prepared: a command may start
        running,    // a command is collecting its plan, asking or running
        ended       // a run has ended; the program is about to quit
    };

    Stage getStage() const noexcept { return stage; }

    /** True while an install or uninstall command is running. */
    bool isCommandRunning() const noexcept { return stage == Stage::running; }

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void handleCommandMessage (int commandId) override;
    void buttonClicked (juce::Button*) override;

    //==============================================================================
    juce::File programFiles32;
    juce::File programFiles64;
    juce::String productName;
    juce::String fullName;
    std::unique_ptr<ProgressComponent> progressComponent; // owned here, a hidden child
    juce::String logText;
    PayloadArchive payload;
    juce::String commandLine;
    CommandLineOptions options; // read from commandLine
    juce::String userName;
    juce::TextButton cancelButton { "Cancel" };
    juce::TextButton installButton { "Install Now!" };
    juce::TextButton uninstallButton { "Uninstall" };
    SetupLogWindow setupLogWindow;
    juce::TextEditor setupLogEditor;
    SetupLogAppender setupLogAppender { setupLogEditor };
    juce::String productNameAdd;
    juce::String version;
    juce::String licenseText;
    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<LicenseScreen> licenseScreen;
    juce::OwnedArray<PluginLocationInstaller> installers;
    CorvaneProperties properties;
    MyLookAndFeel* lookAndFeel = nullptr;
    juce::ComponentAnimator animator;

private:
    //==============================================================================
    void setUpSetupLog();
    /** Reads a metadata text; a missing or empty one shows failureMessage and ends the program
        with exitCode (unless failureMessage is empty), a damaged one says so and ends it. */
    juce::String readRequiredText (const juce::String& entryName, const juce::String& failureMessage, int exitCode);
    void loadLogo();
    void createTargetRows();

    void runInstallCommand();
    void runUninstallCommand();
    bool runTargets (bool forInstall);

    /** After an install in which a row finished: the entry in the installed programs and the
        kept uninstaller; after an uninstall that left no item: their removal. */
    void updateInstalledApps (bool afterInstall);

    /** Sets the rows and folders the command line names; false, after saying why, if one
        cannot be used. */
    bool applyCommandLineToRows();
    void continueFromCommandLine();
    bool isUninstallOnly() const;

    /** The setup log's file (/log=, or the temporary folder's for /S), from the start-up on. */
    void openLogFile();
    /** A line for the log before the log's own lines begin: a start-up note until the file is open. */
    void noteLine (const juce::String& line);
    std::unique_ptr<juce::OutputStream> logFile;

    struct ScopedCommand;
    void setStage (Stage newStage);

    Stage stage = Stage::licence;
    bool somethingToUninstall = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
