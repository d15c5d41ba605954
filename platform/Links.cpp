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

//==============================================================================
#if JUCE_WINDOWS
namespace
{
    /** Writes straight to an open file handle, which it closes. */
    class HandleOutputStream : public juce::OutputStream
    {
    public:
        explicit HandleOutputStream (HANDLE h) : handle (h) {}
        ~HandleOutputStream() override { CloseHandle (handle); }

        void flush() override {}
        juce::int64 getPosition() override { return position; }

        bool setPosition (juce::int64 newPosition) override
        {
            LARGE_INTEGER distance;
            distance.QuadPart = newPosition;

            if (! SetFilePointerEx (handle, distance, nullptr, FILE_BEGIN))
                return false;

            position = newPosition;
            return true;
        }

        bool write (const void* data, size_t numBytes) override
        {
            auto* bytes = static_cast<const char*> (data);

            while (numBytes > 0)
            {
                DWORD written = 0;
                auto piece = (DWORD) juce::jmin (numBytes, (size_t) 1 << 30);

                if (! WriteFile (handle, bytes, piece, &written, nullptr) || written == 0)
                    return false;

                bytes += written;
                numBytes -= written;
                position += written;
            }

            return true;
        }

    private:
        HANDLE handle;
        juce::int64 position = 0;
    };
}
#endif

OpenResult openFileForWriting (const juce::File& file, bool mustBeNew, std::unique_ptr<juce::OutputStream>& stream)
{
    stream.reset();

    // Looked at first where the system's own call would follow the link (Wine does).
    if (! mustBeNew && isLink (file))
        return OpenResult::placeTaken;

   #if JUCE_WINDOWS
    auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               mustBeNew ? CREATE_NEW : OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
    {
        auto error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? OpenResult::placeTaken
                                                                           : OpenResult::failed;
    }

    auto existed = ! mustBeNew && GetLastError() == ERROR_ALREADY_EXISTS;
    BY_HANDLE_FILE_INFORMATION info;

    if (! GetFileInformationByHandle (handle, &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    {
        CloseHandle (handle);
        return OpenResult::placeTaken;
    }

    if (existed && ! SetEndOfFile (handle))
    {
        CloseHandle (handle);
        return OpenResult::failed;
    }

    stream = std::make_unique<HandleOutputStream> (handle);
    return existed ? OpenResult::opened : OpenResult::created;
   #else
    auto existed = file.exists();

    if (existed && (mustBeNew || file.isDirectory()))
        return OpenResult::placeTaken;

    auto out = std::make_unique<juce::FileOutputStream> (file);

    if (out->failedToOpen() || ! out->setPosition (0) || out->truncate().failed())
        return OpenResult::failed;

    stream = std::move (out);
    return existed ? OpenResult::opened : OpenResult::created;
   #endif
}
}
