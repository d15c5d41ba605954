/*
 * The main window content reads the product's metadata and logo from the carried payload, builds
 * one row per plug-in format and lays the licence page over them. Agreeing posts command 1, whose
 * handler prepares each row while the progress panel advances and then enables the controls.
 * setStage enables or disables the buttons and the rows' controls for each stage. Missing or
 * damaged metadata shows a box and requests a quit with a numbered exit code. Command-line options
 * can accept the licence, choose rows and folders, and run an install or uninstall without clicks.
 */
#include "wizard/MainContentComponent.h"

#include "app/Environment.h"
#include "app/MyLookAndFeel.h"
#include "app/QuitWithExitCode.h"
#include "engine/FailurePrompts.h"
#include "platform/Platform.h"
#include "targets/TargetKinds.h"
#include "wizard/LicenseScreen.h"
#include "wizard/ProgressComponent.h"

using namespace juce;

static constexpr uint32 backgroundColour = 0xff001f36;

MainContentComponent::MainContentComponent (String commandLineParameters, MyLookAndFeel* lookAndFeelToUse)
    : progressComponent (std::make_unique<ProgressComponent>()),
      commandLine (std::move (commandLineParameters)),
      options (CommandLineOptions::parse (commandLine)),
      setupLogWindow ("Setup Log", Colour (0xff000000), DocumentWindow::allButtons, false),
      lookAndFeel (lookAndFeelToUse)
{
    userName = SystemStats::getLogonName();

    // Log lines from unattended answers go to noteLine. The destructor clears this callback
    // because it captures this.
    if (auto* answers = FailurePrompts::getUnattendedAnswers())
        answers->log = [this] (const String& line) { noteLine (line); };

    cancelButton.addListener (this);
    installButton.addListener (this);
    uninstallButton.addListener (this);

    addAndMakeVisible (cancelButton);
    addChildComponent (installButton);
    installButton.setVisible (! isUninstallOnly()); // the kept uninstaller carries no bytes to install
    addChildComponent (uninstallButton);
    uninstallButton.setEnabled (false);

    setUpSetupLog();

    programFiles32 = platform::getProgramFiles32();

    // The 64-bit folder is looked up only on a 64-bit system. Otherwise programFiles64 keeps its
    // default.
    if (Environment::get().isOperatingSystem64Bit())
        programFiles64 = File (getProgramFiles64Path (programFiles32.getFullPathName(),
                                                      [] (const String& path) { return File (path).isDirectory(); }));

    auto carried = Environment::get().getPayload();
    payload.open (carried.chunks, carried.numChunks);
    // The payload's entry names begin the log text that the setup-log window shows.
    logText << payload.getEntryNames();

    // Each required entry has its own exit code, 2000 to 2003. FullName is optional (no message,
    // exit code 0) and falls back to the product name.
    productName = readRequiredText ("metaData/productName.txt", "missing productName", 2000);
    fullName = readRequiredText ("metaData/FullName.txt", {}, 0);

    if (fullName.isEmpty())
        fullName = productName;

    productNameAdd = readRequiredText ("metaData/productNameAdd.txt", "missing productNameAdd", 2001);
    version = readRequiredText ("metaData/version.txt", "missing version", 2002);

    logText << "username:'" << userName << "'\n"
            << "Version: " << version << "\n"
            << "ProductName: " << productName << "\n"
            << "FullName: " << fullName << "\n"
            << "ProductNameAdd: " << productNameAdd << "\n";

    // The rows are made before the licence page is added, so the page lies above them.
    createTargetRows();

    licenseText = readRequiredText ("metaData/license.txt", "missing licenseTxt", 2003);
    licenseScreen = std::make_unique<LicenseScreen> (licenseText, this);
    addAndMakeVisible (*licenseScreen);

    loadLogo();

    addChildComponent (*progressComponent);
    setSize (800, 600);
    // Starting in the licence stage disables every control that the page covers.
    setStage (Stage::licence);

    // A silent run, or one asked to log to a file, opens the log file at once.
    if (options.silent || options.logFile.isNotEmpty())
        openLogFile();
}

MainContentComponent::~MainContentComponent()
{
    if (auto* answers = FailurePrompts::getUnattendedAnswers())
        answers->log = nullptr;
}

//==============================================================================
/** A metadata entry whose bytes are not what the archive says: the download went wrong. */
static void showDamagedBox (const String& entryName)
{
    FailurePrompts::showFailureBox ("The installer is damaged (" + entryName + "). Please download it again.");
    quitWithExitCode (damagedInstallerExitCode);
}

// Returns the entry's decoded text, or an empty string when the entry is missing or damaged. A
// damaged entry always ends in the damaged box, while an empty text does so only when
// failureMessage is not empty. The text is still returned after a quit is requested.
String MainContentComponent::readRequiredText (const String& entryName, const String& failureMessage, int exitCode)
{
    MemoryOutputStream bytes;
    auto read = payload.readEntry (entryName, bytes);
    auto text = read == PayloadArchive::EntryRead::found ? PayloadArchive::decodeText (bytes) : String();

    if (read == PayloadArchive::EntryRead::damaged)
    {
        showDamagedBox (entryName);
    }
    else if (text.isEmpty() && failureMessage.isNotEmpty())
    {
        FailurePrompts::showFailureBox (failureMessage);
        quitWithExitCode (exitCode);
    }

    return text;
}

void MainContentComponent::loadLogo()
{
    MemoryOutputStream bytes (256);
    auto read = payload.readEntry ("metaData/logo.svg", bytes);
    // If the entry is missing, damaged or not a drawable image, a white path of fullName in the
    // bold italic typeface at 30 px stands in, so paint always has a logo. Missing and damaged
    // entries then also show a box and request a quit, with 2004 for a missing entry.
    auto missing = read == PayloadArchive::EntryRead::missing;

    if (read == PayloadArchive::EntryRead::found)
        logo = Drawable::createFromImageData (bytes.getData(), bytes.getDataSize());

    if (missing || logo == nullptr)
    {
        GlyphArrangement glyphs;
        glyphs.addLineOfText (Font (lookAndFeel != nullptr ? lookAndFeel->boldItalicTypeface : Typeface::Ptr())
                                  .withHeight (30.0f),
                              fullName, 0.0f, 30.0f);
        Path path;
        glyphs.createPath (path);

        auto textLogo = std::make_unique<DrawablePath>();
        textLogo->setPath (path);
        textLogo->setFill (Colour (0xffffffff));
        logo = std::move (textLogo);
    }

    if (read == PayloadArchive::EntryRead::damaged)
        showDamagedBox ("metaData/logo.svg");

    if (missing)
    {
        FailurePrompts::showFailureBox ("missing logo");
        quitWithExitCode (2004);
    }
}


//==============================================================================
String MainContentComponent::getProgramFiles64Path (const String& programFiles32Path,
                                                    const std::function<bool (const String&)>& folderExists)
{
    // C:\Program Files (x86) gives C:\Program Files. Any path containing (x86) gives itself
    // without " (x86)" if that folder exists, and the literal C:\Program Files otherwise. A path
    // without (x86) gives an empty path.
    if (! programFiles32Path.contains ("(x86)"))
        return {};

    auto path = programFiles32Path.replace (" (x86)", "", true);
    return folderExists (path) ? path : String ("C:\\Program Files");
}

void MainContentComponent::createTargetRows()
{
    if (payload.hasPrefix ("ContentLibrary"))
        installers.add (new LibraryInstaller (this));

    if (payload.hasPrefix ("VST 32bit"))
        installers.add (new PlugLocationInstallerVST_32 (this));

    if (payload.hasPrefix ("VST 64bit"))
        installers.add (new PlugLocationInstallerVST_64 (this));

    if (payload.hasPrefix ("VST3 32bit"))
        installers.add (new PlugLocationInstallerVST3_32 (this));

    installers.add (new PlugLocationInstallerVST3_64 (this));
    installers.add (new PlugLocationInstallerAAX_64 (this));

    for (auto* row : installers)
    {
        addAndMakeVisible (row);

        if (! row->isOffered())
            row->setEnabled (false);
    }
}

//==============================================================================
void MainContentComponent::paint (Graphics& g)
{
    g.fillAll (Colour (backgroundColour));

    g.setFont (16.0f);
    g.setColour (Colour (0x80ffffff));
    // The version line uses a fixed width of 800 pixels, matching the 800 x 600 size set in the
    // constructor.
    g.drawFittedText (productNameAdd + " " + version, 0, 80, 800, 20, Justification::centred, -1, 0.0f);

    if (logo != nullptr)
        logo->drawWithin (g, Rectangle<float> (100.0f, 20.0f, 600.0f, 50.0f), RectanglePlacement::centred, 1.0f);
}

void MainContentComponent::resized()
{
    auto w = getWidth();
    auto h = getHeight();

    // jmin keeps the page's top inside a window shorter than 100.
    auto top = jmin (h, 100);
    licenseScreen->setBounds (0, top, w, h - top);

    cancelButton.setBounds (10, h - 90, w / 2 - 15, 80);
    installButton.setBounds (w / 2 + 5, h - 90, w / 2 - 15, 80);
    uninstallButton.setBounds (w - 100, 80, 90, 20);

    // At a height of 600 the rows are (600 - 200) / 3 = 133 apart and 123 high. Even indices go
    // left and odd ones right, two to a line, starting at y 110.
    auto rowHeight = (h - 200) / 3;

    for (int i = 0; i < installers.size(); ++i)
        installers[i]->setBounds (i % 2 == 0 ? 10 : w / 2 + 5, (i / 2) * rowHeight + 110, w / 2 - 15, rowHeight - 10);

    progressComponent->setSize (400, 100);
    // Centring after sizing puts the 400 x 100 panel at (200, 250) in an 800 x 600 window.
    progressComponent->setCentrePosition (w / 2, h / 2);
}

void MainContentComponent::handleCommandMessage (int)
{
    // Runs once: a second command message, or one sent after the scan, finds the stage past
    // licence and returns.
    if (stage != Stage::licence)
        return;

    setStage (Stage::scanning);
    auto n = installers.size();

    for (int i = 0; i < n; ++i)
    {
        // Checked before each row, so a prepare that requested a quit stops the scan and later
        // rows stay unprepared.
        if (isQuitRequested())
            return;

        // With 5 rows the progress reads 0, 0.2, 0.4, 0.6 and 0.8 before each prepare, and then 1
        // hides the panel.
        progressComponent->setProgress ((float) i / (float) n);
        installers[i]->prepare();
    }

    if (isQuitRequested())
        return;

    progressComponent->setProgress (1.0f);

    auto plan = collectPlan (false);
    // In the ready stage the uninstall button is enabled only when the plan found existing items.
    somethingToUninstall = ! plan.existingItems.isEmpty();
    uninstallButton.setVisible (true);
    setStage (Stage::ready);

    // Command-line options, or a kept uninstaller, continue without further clicks.
    if (options.hasOptions() || isUninstallOnly())
        continueFromCommandLine();
}

//==============================================================================
bool MainContentComponent::isUninstallOnly() const
{
    return Environment::get().isKeptUninstaller();
}

void MainContentComponent::startFromCommandLine()
{
    // Only a silent run, an uninstall or a kept uninstaller skips the licence page. Otherwise the
    // page waits for I Agree.
    if (! (options.silent || options.uninstall || isUninstallOnly()))
        return;

    // The start itself may have ended the program (a broken payload); the scan runs once the
    // message loop does, as after a click on the licence page.
    MessageManager::callAsync ([safeThis = SafePointer<MainContentComponent> (this)]
    {
        // The stage check drops the call when I Agree has already started the scan.
        if (safeThis == nullptr || isQuitRequested() || safeThis->stage != Stage::licence)
            return;

        if (safeThis->options.silent && ! safeThis->isUninstallOnly() && ! safeThis->options.uninstall)
            safeThis->noteLine ("The licence agreement counts as accepted (/S)");

        safeThis->licenseScreen->setVisible (false);
        safeThis->handleCommandMessage (1);
    });
}

void MainContentComponent::continueFromCommandLine()
{
    // A bad name or folder ends the program with CommandLineOptions::failed.
    if (! applyCommandLineToRows())
    {
        setStage (Stage::ended);
        quitWithExitCode (CommandLineOptions::failed);
        return;
    }

    auto uninstalling = options.uninstall || isUninstallOnly();

    if (options.silent)
    {
        uninstalling ? runUninstallCommand() : runInstallCommand();

        // A run that stopped before its end (not enough space) ends the program too.
        if (stage != Stage::ended)
        {
            setStage (Stage::ended);
            quitApplication();
        }
    }
    else if (uninstalling)
    {
        // Without a silent option the uninstall still starts at once and the window stays open. A
        // non-silent install only presets the rows.
        runUninstallCommand();
    }
}

bool MainContentComponent::applyCommandLineToRows()
{
    // The names come from the component list and from the folder keys, lower-cased and without
    // duplicates.
    auto named = options.components;

    for (auto& name : options.folders.getAllKeys())
        named.addIfNotAlreadyThere (name.toLowerCase());

    for (auto& name : named)
    {
        PluginLocationInstaller* row = nullptr;

        // If several rows share a name, the last one wins.
        for (auto* r : installers)
            if (r->getCommandLineName() == name)
                row = r;

        String problem;

        if (row == nullptr)
            problem = "This product has no " + name + " component.";
        else if (! row->isOffered())
            problem = "The " + name + " component needs a 64-bit Windows.";

        auto path = options.folders.getValue (name, {});

        // A folder must be an absolute path and must not name an existing file.
        if (problem.isEmpty() && path.isNotEmpty() && (! File::isAbsolutePath (path) || File (path).existsAsFile()))
            problem = "The folder of the " + name + " component cannot be used:\n" + path;

        if (problem.isNotEmpty())
        {
            addLogLine ("Command Line: " + problem.replace ("\n", " "));
            FailurePrompts::showItemError (problem);
            // The first problem stops the loop. Folders of names earlier in the list have already
            // been applied.
            return false;
        }

        if (path.isNotEmpty())
            row->setFolderFromCommandLine (File (path));
    }

    // With a component list, each row is ticked exactly when it is named. With folders only, just
    // the rows named by folders are ticked, and the others keep their state.
    if (options.componentsGiven || options.folders.size() > 0)
        for (auto* row : installers)
            if (options.componentsGiven || named.contains (row->getCommandLineName()))
                row->installToggle.setToggleState (named.contains (row->getCommandLineName()), dontSendNotification);

    return true;
}

void MainContentComponent::setStage (Stage newStage)
{
    stage = newStage;

    // Disabled controls take neither clicks nor the keyboard focus: nothing covered by the
    // licence page, and no row a command is working on, can be reached.
    auto ready = stage == Stage::ready;
    // Cancel also works during the scan. Install works only when ready, and Uninstall also needs
    // something found to uninstall.
    cancelButton.setEnabled (stage == Stage::scanning || ready);
    installButton.setEnabled (ready);
    uninstallButton.setEnabled (ready && somethingToUninstall);

    for (auto* row : installers)
        row->setControlsEnabled (ready);
}
