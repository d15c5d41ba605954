// The "Install Now!", "Uninstall" and "Cancel" commands of MainContentComponent and the plan
// that the install and uninstall commands show before they touch anything.

#include "app/Environment.h"
#include "app/QuitWithExitCode.h"
#include "engine/FailurePrompts.h"
#include "engine/InstalledApp.h"
#include "platform/Integration.h"
#include "platform/Platform.h"
#include "targets/PluginLocationInstaller.h"
#include "targets/SearchFiles.h"
#include "wizard/ProgressComponent.h"

using namespace juce;

/** Marks a command as running for as long as it lives; afterwards the wizard is ready again
    unless the run has ended it. */
struct MainContentComponent::ScopedCommand
{
    // Entering running makes buttonClicked drop install and uninstall clicks, and ignore Cancel,
    // for as long as the command lasts.
    explicit ScopedCommand (MainContentComponent& ownerToUse) : owner (ownerToUse) { owner.setStage (Stage::running); }

    ~ScopedCommand()
    {
        // runTargets sets Stage::ended whether it completes or stops. So only a command that
        // returns early goes back to ready, such as one with too little space or a declined
        // confirmation.
        if (owner.stage == Stage::running)
            owner.setStage (Stage::ready);
    }

    MainContentComponent& owner;
};

//==============================================================================
void MainContentComponent::buttonClicked (Button* button)
{
    if (button == &cancelButton)
    {
        // Cancel quits only while the rows are being scanned or the wizard is ready, never during
        // or after a command.
        if (stage == Stage::scanning || stage == Stage::ready)
            quitApplication();

        return;
    }

    // A click that arrives before the rows are prepared, or while (or after) a command runs,
    // would act on folders nobody has seen: it is dropped.
    if (stage != Stage::ready)
        return;

    // In an uninstall-only wizard, the install button does nothing.
    if (button == &installButton && ! isUninstallOnly())
        runInstallCommand();
    else if (button == &uninstallButton)
        runUninstallCommand();
}

InstallPlan MainContentComponent::collectPlan (bool forInstall)
{
    InstallPlan plan;
    auto n = installers.size();

    for (int i = 0; i < n; ++i)
    {
        auto* row = installers[i];

        if (! row->isOffered())
            continue;

        // Progress is set for every offered row, even one switched off, as i out of all n rows.
        // For example, row 3 of 8 sets 0.375.
        progressComponent->setProgress ((float) i / (float) n);

        if (! row->installToggle.getToggleState())
            continue;

        // Each toggled row adds its paths and its per-volume byte counts to the one shared plan.
        row->addToPlan (plan, forInstall);
    }

    progressComponent->setProgress (1.0f);
    return plan;
}

void MainContentComponent::runInstallCommand()
{
    ScopedCommand running (*this);

    auto plan = collectPlan (true);
    auto sections = plan.getSectionsText();

    bool shortage = false;
    // getDiskSpaceText reports a shortage through its reference argument. The command then stops
    // at the notice, and the ScopedCommand returns the wizard to ready.
    auto diskSpace = plan.getDiskSpaceText (shortage);

    if (shortage)
    {
        FailurePrompts::showNotice ("Not Enough Space!", diskSpace + "\n" + sections);
        return;
    }

    if (! FailurePrompts::confirm ("Please confirm the installation settings:", sections + "\n" + diskSpace + "\n", "Install Now!"))
        return;

    // A false result means runTargets has already shown the end box and quit, so nothing more is
    // done.
    if (! runTargets (true))
        return;

    // The installed apps entry is written before the final box, so it exists even if the box is
    // closed some other way.
    updateInstalledApps (true);
    FailurePrompts::showEndOfRun ("Installation has finished!", true);
    quitApplication();
}

void MainContentComponent::runUninstallCommand()
{
    ScopedCommand running (*this);

    auto plan = collectPlan (false);
    String text;

    if (! plan.existingItems.isEmpty())
        text << "The following files will be removed:\n" << InstallPlan::joinLines (plan.existingItems) << "\n";

    if (! FailurePrompts::confirm ("Uninstalling: ", text, "Uninstall Now!"))
        return;

    if (! runTargets (false))
        return;

    updateInstalledApps (false);
    FailurePrompts::showEndOfRun ("Uninstallation has finished!", true);
    quitApplication();
}

bool MainContentComponent::runTargets (bool forInstall)
{
    auto n = installers.size();

    for (int i = 0; i < n; ++i)
    {
        auto* row = installers[i];

        if (! row->isOffered())
            continue;

        progressComponent->setProgress ((float) i / (float) n);

        // Rows run in order, and the first one to return false stops the rest. The stage becomes
        // ended, the end box reports the run as not finished, and the application quits.
        if (! (forInstall ? row->install() : row->uninstall()))
        {
            setStage (Stage::ended);
            progressComponent->setProgress (1.0f);
            FailurePrompts::showEndOfRun (forInstall ? "Installation canceled!" : "Uninstallation canceled!", false);
            quitApplication();
            return false;
        }

        // An empty log line separates one row's entries from the next.
        addLogLine ({});
    }

    progressComponent->setProgress (1.0f);
    setStage (Stage::ended);
    return true;
}

void MainContentComponent::updateInstalledApps (bool afterInstall)
{
    if (afterInstall)
    {
        // A program that carries no uninstaller (one that hosts the installer's parts) has
        // nothing to register.
        if (Environment::get().getKeptUninstaller().numChunks == 0)
            return;

        // installedBytes starts at 0 and sums the content size of every offered row whose target
        // now exists. That includes targets left from an earlier run.
        InstalledApp::Details details { productName, fullName, version, 0 };
        auto anyFinished = false;

        for (auto* row : installers)
        {
            // The product is registered only if at least one row finished during this run.
            anyFinished = anyFinished || row->hasFinished();

            if (row->isOffered() && row->getTargetFile().exists())
                details.installedBytes += row->getContentSize();
        }

        if (! anyFinished)
            return;

        auto registered = InstalledApp::registerProduct (details, Environment::get().getKeptUninstaller());
        addLogLine (registered.wasOk() ? "Installed Apps Entry: " + platform::getUninstallKeyPath (InstalledApp::getKeyName (productName))
                                       : "No Installed Apps Entry: " + registered.getErrorMessage());
        return;
    }

    // What a row has just removed counts as gone, even where the library kept the user's files.
    for (auto* row : installers)
        if (row->isOffered() && ! row->hasFinished() && row->getTargetFile().exists())
            return;

    // This is reached only when every offered row either finished its removal or has no target
    // left on disk.
    for (auto& line : InstalledApp::unregisterProduct (productName))
        addLogLine (line);
}

//==============================================================================
void MainContentComponent::PluginLocationInstaller::addToPlan (InstallPlan& plan, bool forInstall)
{
    auto folder = getDestinationFolder();

    if (! folder.isDirectory())
        plan.directoriesToCreate.add (folder.getFullPathName());

    auto item = folder.getChildFile (getTargetName());
    auto key = InstallPlan::getVolumeKey (item.getFullPathName(), item.getVolumeLabel());
    // Rows on the same volume share one spaceByVolume entry. Free bytes are looked up only the
    // first time, while freeBytes still reads -1.
    auto space = plan.spaceByVolume[key];

    if (forInstall && space.freeBytes == -1)
        space.freeBytes = InstallPlan::getUsableFreeBytes (Environment::get().getBytesFreeOnVolume (item));

    if (item.exists())
    {
        plan.existingItems.add (item.getFullPathName());

        if (forInstall)
        {
            // For an existing item, the payload size is added and the bytes already on disk are
            // subtracted, because replacing them frees that space. A 10 MB payload over an 8 MB
            // old folder therefore needs 2 MB more. neverFollow keeps the files behind links out
            // of the sum.
            space.requiredBytes += getPayloadSize();

            if (item.isDirectory())
            {
                Array<File> files;
                searchFiles (files, File::findFiles, item, true, "*", LinkHandling::neverFollow);

                for (auto& f : files)
                    space.requiredBytes -= f.getSize();
            }
            else
            {
                space.requiredBytes -= item.getSize();
            }
        }
    }
    else
    {
        plan.filesToCreate.add (item.getFullPathName());

        if (forInstall)
            space.requiredBytes += getPayloadSize();
    }

    // space is a copy taken from the map, so it is stored back for its changes to count.
    plan.spaceByVolume[key] = space;
}

int64 MainContentComponent::PluginLocationInstaller::getPayloadSize()
{
    // A row that is switched off needs no space.
    return installToggle.getToggleState() ? getContentSize() : 0;
}

int64 MainContentComponent::PluginLocationInstaller::getContentSize()
{
    // A folder item counts every entry under its zip path prefix, while a single file counts its
    // one entry.
    if (isFolder())
        return owner->payload.getPrefixSize (getZipPath());

    return owner->payload.getEntrySize (getZipPath());
}
