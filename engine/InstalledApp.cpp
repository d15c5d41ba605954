/*
 * Registers and unregisters the product in Windows' list of installed programs. registerProduct
 * first writes the kept uninstaller's bytes into the product's all-users folder, and only when
 * that succeeds writes the entry whose uninstall commands start it. unregisterProduct removes the
 * entry, then the uninstaller file or link, and then its folder when nothing else is left in it.
 * Both stop at the uninstaller's path when AllUsersFolders reports an untrusted folder on the way
 * to it.
 */
#include "engine/InstalledApp.h"

#include "platform/Integration.h"
#include "platform/Links.h"
#include "settings/AllUsersFolders.h"
#include "settings/CorvaneProperties.h"

using namespace juce;

namespace InstalledApp
{
/** True if the file is this program's own, by whichever path it was started: another drive
    letter for the same folder or a short name give another text for the same file. */
static bool isRunningProgram (const File& file)
{
    // The paths are compared as text first; the volume and index identities are compared only when
    // the texts differ, and a failure to read either identity counts as a different file.
    auto running = File::getSpecialLocation (File::currentExecutableFile);

    if (file == running)
        return true;

    platform::FolderIdentity a, b;
    return platform::getFolderIdentity (file, a) && platform::getFolderIdentity (running, b)
           && a.volume == b.volume && a.index == b.index;
}

String getPublisher()
{
    return "Velmora";
}

String getKeyName (const String& productName)
{
    return getPublisher() + " " + productName;
}

File getKeptUninstaller (const String& productName)
{
    return getCommonProductFolder (productName).getChildFile ("Uninstall " + productName + ".exe");
}

void getEntryValues (const Details& details, StringPairArray& texts, StringPairArray& numbers)
{
    // DisplayIcon takes the plain path, while the two commands quote it so that a path with spaces
    // stays one argument.
    auto program = getKeptUninstaller (details.productName).getFullPathName();
    auto quoted = program.quoted();

    texts.set ("DisplayName", details.displayName.isNotEmpty() ? details.displayName : details.productName);
    texts.set ("DisplayVersion", details.version);
    texts.set ("Publisher", getPublisher());
    texts.set ("DisplayIcon", program);
    // The date is eight digits: year, month, day.
    texts.set ("InstallDate", Time::getCurrentTime().formatted ("%Y%m%d"));
    texts.set ("UninstallString", quoted + " /uninstall");
    texts.set ("QuietUninstallString", quoted + " /uninstall /S");

    // EstimatedSize is in kilobytes, rounded up: 1025 bytes gives 2.
    numbers.set ("EstimatedSize", String ((details.installedBytes + 1023) / 1024));
    numbers.set ("NoModify", "1");
    numbers.set ("NoRepair", "1");
}

Result registerProduct (const Details& details, const Environment::Payload& uninstaller)
{
    auto& name = details.productName;

    // The name becomes both a file name and a key name, so any character that a file name cannot
    // hold is refused.
    if (name.isEmpty() || name.containsAnyOf ("\\/:*?\"<>|"))
        return Result::fail ("The product name cannot name an entry: " + name);

    if (uninstaller.numChunks == 0)
        return Result::fail ("This program carries no uninstaller");

    auto program = getKeptUninstaller (name);

    // The folder check comes before any folder is created, so nothing is made below a refused
    // folder.
    if (auto refusal = AllUsersFolders::findUntrustedFolder (program))
        return Result::fail ("Untrusted Folder: " + refusal->folder.getFullPathName());

    auto folders = AllUsersFolders::createFolders (program.getParentDirectory(), platform::FolderAccess::programOnly);

    if (folders.failed())
        return folders;

    std::unique_ptr<OutputStream> stream;
    auto opened = platform::openFileForWriting (program, false, stream);
    // Only a freshly opened or created file counts as a stream to write; any other outcome leaves
    // written false.
    auto written = opened == platform::OpenResult::opened || opened == platform::OpenResult::created;

    // The loop stops at the first chunk that fails to write.
    for (int i = 0; written && i < uninstaller.numChunks; ++i)
        written = stream->write (uninstaller.chunks[i].data, uninstaller.chunks[i].size);

    // The stream is flushed and released before a failed file is deleted or the entry is written.
    if (stream != nullptr)
    {
        stream->flush();
        stream = nullptr;
    }

    if (! written)
    {
        // A half-written uninstaller must not be what the entry starts.
        if (opened == platform::OpenResult::opened || opened == platform::OpenResult::created)
            program.deleteFile();

        return Result::fail ("Could not create the file: " + program.getFullPathName());
    }

    StringPairArray texts, numbers;
    getEntryValues (details, texts, numbers);

    // The entry is written last, so it is written only once the uninstaller file has been written
    // in full.
    if (! platform::writeUninstallEntry (getKeyName (name), texts, numbers))
        return Result::fail ("Could not write the entry: " + platform::getUninstallKeyPath (getKeyName (name)));

    return Result::ok();
}

StringArray unregisterProduct (const String& productName)
{
    StringArray lines;
    auto key = getKeyName (productName);

    // An entry is removed only if it exists; a failure is logged, and the file is still handled.
    if (platform::hasUninstallEntry (key))
        lines.add (platform::deleteUninstallEntry (key) ? "Remove Entry: " + platform::getUninstallKeyPath (key)
                                                        : "Could not remove the entry: " + platform::getUninstallKeyPath (key));

    auto program = getKeptUninstaller (productName);

    // A link is handled even when existsAsFile is false for it.
    if (! (program.existsAsFile() || platform::isLink (program)))
        return lines;

    if (auto refusal = AllUsersFolders::findUntrustedFolder (program))
    {
        lines.add ("Untrusted Folder: " + refusal->folder.getFullPathName());
        return lines;
    }

    // The running uninstaller cannot be deleted here; the line from removeRunningProgram is
    // logged, and the folder is left in place.
    if (! platform::isLink (program) && isRunningProgram (program))
    {
        lines.add (platform::removeRunningProgram (program, program.getParentDirectory()));
        return lines;
    }

    auto removed = platform::isLink (program) ? platform::removeLink (program) : program.deleteFile();
    lines.add ((removed ? "Remove File: " : "Could not remove the file: ") + program.getFullPathName());

    if (removed)
        program.getParentDirectory().deleteFile(); // only if nothing else is in it

    return lines;
}
}
