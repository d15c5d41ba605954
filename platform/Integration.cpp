/*
 * Keeps the program's entry in Windows' registry list of installed programs, lets only one copy
 * run through a named mutex, hands a later copy the first copy's window through a small named
 * shared memory block, and removes the running program's own file. SingleInstance's constructor
 * decides ownership; only the owner's publishWindow stores its window, which bringOtherCopyToFront
 * reads in another copy. On other systems the registry calls report failure or absence, every
 * instance owns, and files are deleted directly.
 */
#include "platform/Integration.h"

#include "platform/Platform.h"
#include "platform/Security.h"

#if JUCE_WINDOWS
 #include <windows.h>
#endif

#include <string>

using namespace juce;

namespace platform
{
//==============================================================================
#if JUCE_WINDOWS
/** Both builds use the list that Windows' own settings show first: the 64-bit one. */
static WindowsRegistry::WoW64Mode getRegistryView()
{
    // A 32-bit Windows has only one view, so the default is used there.
    return isOperatingSystem64Bit() ? WindowsRegistry::WoW64_64bit : WindowsRegistry::WoW64_Default;
}
#endif

String getUninstallKeyPath (const String& keyName)
{
    return "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + keyName;
}

bool writeUninstallEntry (const String& keyName, const StringPairArray& texts, const StringPairArray& numbers)
{
   #if JUCE_WINDOWS
    auto key = getUninstallKeyPath (keyName);
    // Deleting first leaves only the values given now, none from an earlier write.
    WindowsRegistry::deleteKey (key, getRegistryView());

    bool written = true;

    for (auto& name : texts.getAllKeys())
        written = WindowsRegistry::setValue (key + "\\" + name, texts[name], getRegistryView()) && written;

    for (auto& name : numbers.getAllKeys())
        written = WindowsRegistry::setValue (key + "\\" + name, (uint32) numbers[name].getLargeIntValue(), getRegistryView())
                  && written;

    return written;
   #else
    ignoreUnused (keyName, texts, numbers);
    return false;
   #endif
}

String readUninstallEntryValue (const String& keyName, const String& valueName)
{
   #if JUCE_WINDOWS
    return WindowsRegistry::getValue (getUninstallKeyPath (keyName) + "\\" + valueName, {}, getRegistryView());
   #else
    ignoreUnused (keyName, valueName);
    return {};
   #endif
}

bool hasUninstallEntry (const String& keyName)
{
   #if JUCE_WINDOWS
    return WindowsRegistry::keyExists (getUninstallKeyPath (keyName), getRegistryView());
   #else
    ignoreUnused (keyName);
    return false;
   #endif
}

bool deleteUninstallEntry (const String& keyName)
{
   #if JUCE_WINDOWS
    WindowsRegistry::deleteKey (getUninstallKeyPath (keyName), getRegistryView());
   #endif
    // Success is judged by what remains, so an entry that was already absent counts as removed.
    return ! hasUninstallEntry (keyName);
}

//==============================================================================
SingleInstance::SingleInstance (const String& nameToUse) : name (nameToUse)
{
   #if JUCE_WINDOWS
    // Global: a copy started in another session (another user logged on) counts too.
    mutex = CreateMutexW (nullptr, FALSE, ("Global\\" + name).toWideCharPointer());
    // When the mutex exists, CreateMutexW returns a handle to it and sets ERROR_ALREADY_EXISTS, so
    // GetLastError is read straight after; that handle is kept either way and closed in the
    // destructor.
    owned = mutex != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
   #else
    // Without a lock, every copy counts as the only one.
    owned = true;
   #endif
}

SingleInstance::~SingleInstance()
{
   #if JUCE_WINDOWS
    if (windowMapping != nullptr)
        CloseHandle (windowMapping);

    if (mutex != nullptr)
        CloseHandle (mutex);
   #endif
}

void SingleInstance::publishWindow (void* nativeWindowHandle)
{
   #if JUCE_WINDOWS
    // Only the owner publishes, and only once; later calls change nothing.
    if (! owned || windowMapping != nullptr)
        return;

    // An 8-byte block backed by the paging file. Its "Local\\" name limits it to the same session.
    // The mapping handle stays open until the destructor, which keeps the block and its contents
    // alive after the view is unmapped.
    windowMapping = CreateFileMappingW (INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof (uint64),
                                        ("Local\\" + name + ".Window").toWideCharPointer());

    if (windowMapping == nullptr)
        return;

    if (auto* view = MapViewOfFile (windowMapping, FILE_MAP_WRITE, 0, 0, sizeof (uint64)))
    {
        *static_cast<uint64*> (view) = (uint64) (pointer_sized_uint) nativeWindowHandle;
        UnmapViewOfFile (view);
    }
   #else
    ignoreUnused (nativeWindowHandle);
   #endif
}

bool SingleInstance::bringOtherCopyToFront()
{
   #if JUCE_WINDOWS
    // Fails when no owner has published a window.
    auto mapping = OpenFileMappingW (FILE_MAP_READ, FALSE, ("Local\\" + name + ".Window").toWideCharPointer());

    if (mapping == nullptr)
        return false;

    HWND window = nullptr;

    if (auto* view = MapViewOfFile (mapping, FILE_MAP_READ, 0, 0, sizeof (uint64)))
    {
        window = (HWND) (pointer_sized_uint) *static_cast<const uint64*> (view);
        UnmapViewOfFile (view);
    }

    CloseHandle (mapping);

    // IsWindow rejects a handle whose window has closed since it was published.
    if (window == nullptr || ! IsWindow (window))
        return false;

    if (IsIconic (window))
        ShowWindow (window, SW_RESTORE);

    SetForegroundWindow (window);
    return true;
   #else
    return false;
   #endif
}

//==============================================================================
String removeRunningProgram (const File& program, const File& folderToRemoveIfEmpty)
{
   #if JUCE_WINDOWS
    auto temp = File::getSpecialLocation (File::tempDirectory);
    Random random;
    String folderName;
    File folder;

    // A new folder of our own that no user can add to (the temporary folder of a deployment
    // tool's account is shared), with a name nobody could have prepared: only letters and
    // digits reach the command line below.
    for (int attempt = 0; attempt < 10 && folderName.isEmpty(); ++attempt)
    {
        // Sixteen zero-padded hex digits. After ten failed attempts folderName stays empty and the
        // fallback below runs.
        auto candidate = "Corvane-" + String::toHexString (random.nextInt64()).paddedLeft ('0', 16);

        if (createFolderWithAccess (temp.getChildFile (candidate), FolderAccess::programOnly))
        {
            folderName = candidate;
            folder = temp.getChildFile (candidate);
        }
    }

    auto moved = folder.getChildFile (program.getFileName());

    // Without a folder, or when the move fails, the file and its folder are both scheduled for
    // removal when Windows next starts.
    if (folderName.isEmpty()
        || ! MoveFileExW (program.getFullPathName().toWideCharPointer(), moved.getFullPathName().toWideCharPointer(), 0))
    {
        if (folderName.isNotEmpty())
            RemoveDirectoryW (folder.getFullPathName().toWideCharPointer());

        MoveFileExW (program.getFullPathName().toWideCharPointer(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        MoveFileExW (folderToRemoveIfEmpty.getFullPathName().toWideCharPointer(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        return "Remove File When Windows Starts: " + program.getFullPathName();
    }

    // With the file gone, the original folder is removed now; RemoveDirectoryW leaves a folder
    // that still holds anything.
    RemoveDirectoryW (folderToRemoveIfEmpty.getFullPathName().toWideCharPointer());

    // The moved file can go once this program has ended: the command processor waits a few
    // seconds (twice, for a slow end) and removes the folder.
    WCHAR systemFolder[MAX_PATH] = {};
    GetSystemDirectoryW (systemFolder, MAX_PATH);
    // cmd.exe is taken by full path from the system folder, so no other program of that name is
    // started.
    auto commandProcessor = File (String (systemFolder)).getChildFile ("cmd.exe").getFullPathName();
    // folderName is relative and resolves against the working directory, which CreateProcessW sets
    // to temp below; the name needs no quotes.
    auto removal = "rmdir /s /q " + folderName + " 2>nul";
    // ping -n 3 waits about two seconds and ping -n 6 about five; the removal runs after each, the
    // second catching a program that was slow to end. /d skips AutoRun commands and /q turns echo
    // off.
    auto commandLine = "cmd.exe /d /q /c ping -n 3 127.0.0.1 >nul & " + removal + " & ping -n 6 127.0.0.1 >nul & " + removal;

    STARTUPINFOW startup = {};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION process = {};
    std::wstring line (commandLine.toWideCharPointer()); // the call may write into it

    if (CreateProcessW (commandProcessor.toWideCharPointer(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, temp.getFullPathName().toWideCharPointer(), &startup, &process))
    {
        // Both handles are closed at once; the command processor runs on unwatched.
        CloseHandle (process.hThread);
        CloseHandle (process.hProcess);
        return "Remove File: " + program.getFullPathName();
    }

    // If the command processor did not start, the moved file is scheduled before its folder, so
    // the folder is empty by its turn.
    MoveFileExW (moved.getFullPathName().toWideCharPointer(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    MoveFileExW (folder.getFullPathName().toWideCharPointer(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return "Remove File When Windows Starts: " + program.getFullPathName();
   #else
    // Elsewhere the file goes at once; deleteFile removes the folder only if it is empty.
    program.deleteFile();
    folderToRemoveIfEmpty.deleteFile();
    return "Remove File: " + program.getFullPathName();
   #endif
}
}
