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
