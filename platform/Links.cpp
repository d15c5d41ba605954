#include "platform/Links.h"

#include "platform/Platform.h"

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace platform
{
namespace
{
   #if JUCE_WINDOWS && JUCE_64BIT && defined (__x86_64__)
    /** Wine 8 resolves links in every file call: deleting, moving or changing the attributes
        of a link acts on its target, and a link to a file is not even reported as a link.
        Under Wine on Linux the link is therefore looked at and removed on the host, through
        its Unix path. Everywhere else the Windows calls do the right thing. */
    template <typename Function>
    Function findFunction (const wchar_t* module, const char* name)
    {
        return reinterpret_cast<Function> (reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (module), name)));
    }

    struct HostPath
    {
        explicit HostPath (const juce::File& file)
        {
            if (auto* toUnix = getConverter())
                path = toUnix (file.getFullPathName().toWideCharPointer());
        }

        ~HostPath()
        {
            if (path != nullptr)
                HeapFree (GetProcessHeap(), 0, path);
        }

        char* path = nullptr;

    private:
        using Converter = char* (CDECL*) (LPCWSTR);

        static Converter getConverter()
        {
            static auto converter = [] () -> Converter
            {
                if (! isRunningUnderWine())
                    return nullptr;

                using GetHostVersion = void (CDECL*) (const char**, const char**);
                auto getHostVersion = findFunction<GetHostVersion> (L"ntdll.dll", "wine_get_host_version");
                const char* system = nullptr;
                const char* release = nullptr;

                if (getHostVersion != nullptr)
                    getHostVersion (&system, &release);

                // The system call numbers below are Linux's.
                if (system == nullptr || juce::String (system) != "Linux")
                    return nullptr;

                return findFunction<Converter> (L"kernel32.dll", "wine_get_unix_file_name");
            }();

            return converter;
        }
    };

    long callHost (long number, const void* first, void* second = nullptr)
    {
        long result;
        __asm__ volatile ("syscall"
                          : "=a"(result)
                          : "a"(number), "D"(first), "S"(second)
                          : "rcx", "r11", "memory");
        return result;
    }

    constexpr long hostLstat = 6, hostUnlink = 87;

    bool isHostLink (const char* path)
    {
        alignas (8) unsigned char status[256] = {}; // struct stat: 144 bytes, st_mode at byte 24

        if (callHost (hostLstat, path, status) != 0)
            return false;

        juce::uint32 mode;
        memcpy (&mode, status + 24, sizeof (mode));
        return (mode & 0170000) == 0120000;
    }
   #endif

   #if JUCE_WINDOWS
    DWORD getAttributes (const juce::File& item)
    {
        return GetFileAttributesW (item.getFullPathName().toWideCharPointer());
    }
   #endif
}

bool isLink (const juce::File& item)
{
   #if JUCE_WINDOWS
    auto attributes = getAttributes (item);

    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return true;

    #if JUCE_64BIT && defined (__x86_64__)
    HostPath host (item);

    if (host.path != nullptr)
        return isHostLink (host.path);
    #endif

    return false;
   #else
    return item.isSymbolicLink();
   #endif
}

bool removeLink (const juce::File& link)
{
    if (! isLink (link))
        return false;

   #if JUCE_WINDOWS
    #if JUCE_64BIT && defined (__x86_64__)
    HostPath host (link);

    if (host.path != nullptr)
        return callHost (hostUnlink, host.path) == 0;
    #endif

    // A directory link or junction goes with RemoveDirectory, a file link with DeleteFile;
    // neither touches the target.
    auto path = link.getFullPathName().toWideCharPointer();
    auto attributes = getAttributes (link);

    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return RemoveDirectoryW (path) != 0;

    return DeleteFileW (path) != 0;
   #else
    return link.deleteFile();
   #endif
}

bool deleteTree (const juce::File& item)
{
    if (isLink (item))
        return removeLink (item);

    item.setReadOnly (false, false);
    auto worked = true;

    if (item.isDirectory())
        for (auto& child : item.findChildFiles (juce::File::findFilesAndDirectories, false))
            worked = deleteTree (child) && worked;

    return item.deleteFile() && worked;
}

bool isReachedThroughLink (const juce::File& item, const juce::File& top)
{
    for (auto f = item;; f = f.getParentDirectory())
    {
        if (isLink (f))
            return true;

        if (f == top || f.getParentDirectory() == f)
            return false;
    }
}

bool getFolderIdentity (const juce::File& folder, FolderIdentity& identity)
{
   #if JUCE_WINDOWS
    auto handle = CreateFileW (folder.getFullPathName().toWideCharPointer(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return false;

    BY_HANDLE_FILE_INFORMATION info;
    auto ok = GetFileInformationByHandle (handle, &info) != 0;
    CloseHandle (handle);

    if (! ok)
        return false;

    identity.volume = info.dwVolumeSerialNumber;
    identity.index = ((juce::uint64) info.nFileIndexHigh << 32) | info.nFileIndexLow;
    return true;
   #else
    juce::ignoreUnused (folder, identity);
    return false;
   #endif
}
}
