/*
 * Thin wrappers for the few operating-system questions the program asks: the 32-bit Program Files
 * folder, 64-bit detection, free space, symbolic links and Wine detection. On Windows some of them
 * call the Win32 API directly; elsewhere they fall back to the framework. The link functions use
 * isLink and removeLink to clear an old link before making a new one.
 */
#include "platform/Platform.h"

#include "platform/Links.h"

#if JUCE_WINDOWS
 #include <windows.h>
 #include <shlobj.h>
#endif

namespace platform
{
juce::File getProgramFiles32()
{
   #if JUCE_WINDOWS && JUCE_64BIT
    // A 64-bit process is told the 64-bit folder; ask for the one a 32-bit process sees.
    WCHAR path[MAX_PATH] = {};

    if (SUCCEEDED (SHGetFolderPathW (nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, path)))
        return juce::File (juce::String (path));
   #endif

    // Reached on 32-bit builds, on other systems, or when the shell query fails.
    return juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory);
}

bool isOperatingSystem64Bit()
{
    return juce::SystemStats::isOperatingSystem64Bit();
}

juce::int64 getBytesFreeOnVolume (const juce::File& item)
{
    return item.getBytesFreeOnVolume();
}

bool createSymbolicLink (const juce::File& link, const juce::File& target)
{
    return createSymbolicLink (link, target, target.isDirectory());
}

bool createSymbolicLink (const juce::File& link, const juce::File& target, bool asFolderLink)
{
    // A link already at the place is replaced, but a real file or folder there makes the call fail
    // rather than be overwritten.
    if (isLink (link))
        removeLink (link);

    if (link.exists())
        return false;

   #if JUCE_WINDOWS
    // The framework's own call does nothing in MinGW builds.
    DWORD flags = asFolderLink ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0;
    auto linkPath = link.getFullPathName().toWideCharPointer();
    auto targetPath = target.getFullPathName().toWideCharPointer();

    // If the call with the unprivileged-create flag fails, it is retried with the plain flags.
    if (! CreateSymbolicLinkW (linkPath, targetPath, flags | 0x2 /* ALLOW_UNPRIVILEGED_CREATE */))
        CreateSymbolicLinkW (linkPath, targetPath, flags);

    // Some systems report success without having created anything.
    return link.isSymbolicLink() || link.exists();
   #else
    juce::ignoreUnused (asFolderLink);
    return juce::File::createSymbolicLink (link, target.getFullPathName(), true);
   #endif
}

bool isRunningUnderWine()
{
   #if JUCE_WINDOWS
    // Only Wine's ntdll exports wine_get_version, so finding that export decides the answer.
    if (auto ntdll = GetModuleHandleW (L"ntdll.dll"))
        return GetProcAddress (ntdll, "wine_get_version") != nullptr;
   #endif
    return false;
}
}
