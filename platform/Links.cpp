/*
 * Detects links and other reparse points and handles them as themselves: it removes them without
 * touching their targets, walks trees without entering them, and opens files for writing without
 * going through one. forEachInTree is the walk that deleteTree and clearReadOnly share, and isLink
 * guards each step, asking wineHost when Windows' attributes do not show a link.
 * openFileForWriting hands back a HandleOutputStream that owns the handle it opened on Windows,
 * and a juce::FileOutputStream elsewhere.
 */
#include "platform/Links.h"

#include "platform/WineHost.h"

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace platform
{
namespace
{
   #if JUCE_WINDOWS
    DWORD getAttributes (const juce::File& item)
    {
        // GetFileAttributesW reports the item itself, not its target, so a link whose target is
        // gone still carries the reparse flag; failure yields INVALID_FILE_ATTRIBUTES.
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

    // Under Wine a link to a file is not reported as one.
    return wineHost::isSymbolicLink (item).value_or (false);
   #else
    return item.isSymbolicLink();
   #endif
}

bool removeLink (const juce::File& link)
{
    // Anything that is not a link is refused here, so this never removes a plain file or folder.
    if (! isLink (link))
        return false;

   #if JUCE_WINDOWS
    // Under Wine the Windows calls below would remove what the link leads to.
    if (auto removed = wineHost::removeEntry (link))
        return *removed;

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

bool forEachInTree (const juce::File& item, const std::function<bool (const juce::File&, bool isLink)>& visit)
{
    // A link ends the descent: visit sees it once with isLink true, and its result is returned
    // directly.
    if (isLink (item))
        return visit (item, true);

    auto worked = true;

    // Only one level is listed at a time, so every child passes isLink before it is entered. The
    // recursive call stands before && worked, so the walk goes on after a failure.
    if (item.isDirectory())
        for (auto& child : item.findChildFiles (juce::File::findFilesAndDirectories, false))
            worked = forEachInTree (child, visit) && worked;

    // The folder's own visit comes after its contents, so deleteTree finds it empty.
    return visit (item, false) && worked;
}

bool deleteTree (const juce::File& item)
{
    return forEachInTree (item, [] (const juce::File& f, bool isLinkItself)
    {
        if (isLinkItself)
            return removeLink (f);

        // The read-only flag is cleared first, since a read-only file would refuse deletion.
        f.setReadOnly (false, false);
        return f.deleteFile();
    });
}

void clearReadOnly (const juce::File& item)
{
    forEachInTree (item, [] (const juce::File& f, bool isLinkItself)
    {
        if (! isLinkItself)
            f.setReadOnly (false, false);

        // Always true: the results of clearing are ignored.
        return true;
    });
}

bool isReachedThroughLink (const juce::File& item, const juce::File& top)
{
    // Walks upward from item: for C:\A\B\f with top C:\A it checks f, B and A, then stops.
    for (auto f = item;; f = f.getParentDirectory())
    {
        if (isLink (f))
            return true;

        // Stops at top, or at the root (whose parent is itself) when top is not above item.
        if (f == top || f.getParentDirectory() == f)
            return false;
    }
}

bool getFolderIdentity (const juce::File& folder, FolderIdentity& identity)
{
   #if JUCE_WINDOWS
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder. Without
    // FILE_FLAG_OPEN_REPARSE_POINT a link is followed, so the identity is that of its target.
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
    // High 1 and low 2 give 0x100000002.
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
        // Takes ownership of h, which the destructor closes.
        explicit HandleOutputStream (HANDLE h) : handle (h) {}
        ~HandleOutputStream() override { CloseHandle (handle); }

        // Nothing is buffered: write passes bytes straight to WriteFile.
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
                // Pieces of at most 1 GiB fit the DWORD count that WriteFile takes.
                auto piece = (DWORD) juce::jmin (numBytes, (size_t) 1 << 30);

                // A write of zero bytes ends with failure rather than looping forever.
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
    // Cleared first, so a failure never leaves an earlier stream set.
    stream.reset();

    // Looked at first where the system's own call would follow the link (Wine does).
    if (! mustBeNew && isLink (file))
        return OpenResult::placeTaken;

   #if JUCE_WINDOWS
    // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, so the check below sees it.
    // FILE_SHARE_READ lets others read but not write meanwhile; CREATE_NEW fails on anything
    // already there.
    auto handle = CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               mustBeNew ? CREATE_NEW : OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
    {
        auto error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? OpenResult::placeTaken
                                                                           : OpenResult::failed;
    }

    // After OPEN_ALWAYS succeeds, ERROR_ALREADY_EXISTS tells an existing file from a new one; it
    // must be read before any other call.
    auto existed = ! mustBeNew && GetLastError() == ERROR_ALREADY_EXISTS;
    BY_HANDLE_FILE_INFORMATION info;

    if (! GetFileInformationByHandle (handle, &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0)
    {
        CloseHandle (handle);
        return OpenResult::placeTaken;
    }

    // The position is at the start, so SetEndOfFile empties the existing file.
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

    // FileOutputStream starts writing at the end of an existing file, so the position is moved
    // back to 0 and the rest is cut off.
    if (out->failedToOpen() || ! out->setPosition (0) || out->truncate().failed())
        return OpenResult::failed;

    stream = std::move (out);
    return existed ? OpenResult::opened : OpenResult::created;
   #endif
}
}
