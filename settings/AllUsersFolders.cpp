#include "settings/AllUsersFolders.h"

#include "platform/Links.h"

using namespace juce;

namespace AllUsersFolders
{
File getRoot()
{
    return File::getSpecialLocation (File::commonApplicationDataDirectory);
}

bool contains (const File& item)
{
    return item.isAChildOf (getRoot());
}

String Refusal::getMessage() const
{
    return "Nothing is written or deleted through the folder:\n" + folder.getFullPathName() + "\n" + reason
           + "\n\nChoose the folder with the row's folder chooser instead.";
}

/** Why a folder on the way cannot be trusted, or nothing. */
static std::optional<Refusal> judge (const File& folder)
{
    if (platform::isLink (folder))
        return Refusal { folder, "It is a link or junction, which may lead into another user's folder." };

    if (folder.isDirectory() && ! platform::isOwnedByTrustedAccount (folder))
        return Refusal { folder, "It belongs to another user of this computer." };

    return std::nullopt;
}

/** The folders below the root down to (and with) the last one, outermost first. */
static Array<File> getWayDown (const File& last)
{
    Array<File> way;
    auto root = getRoot();

    for (auto f = last; f.isAChildOf (root); f = f.getParentDirectory())
        way.insert (0, f);

    return way;
}

std::optional<Refusal> findUntrustedFolder (const File& item)
{
    for (auto& folder : getWayDown (item.getParentDirectory()))
    {
        if (auto refusal = judge (folder))
            return refusal;

        // Below a folder that is not there, nothing is there either.
        if (! folder.exists())
            break;
    }

    return std::nullopt;
}

Result createFolders (const File& folder, platform::FolderAccess lastAccess)
{
    auto way = getWayDown (folder);

    for (auto& f : way)
    {
        if (platform::isLink (f) || f.exists())
        {
            if (auto refusal = judge (f))
                return Result::fail (refusal->getMessage());

            if (f.isDirectory())
                continue;
        }

        auto access = f == folder ? lastAccess : platform::FolderAccess::programOnly;

        if (platform::createFolderWithAccess (f, access))
            continue;

        // Something took the place since it was looked at: it is judged like the rest.
        if (auto refusal = judge (f))
            return Result::fail (refusal->getMessage());

        if (! f.isDirectory())
            return Result::fail ("Please close all running applications. Could not create the directory:\n"
                                 + f.getFullPathName());
    }

    return Result::ok();
}
}
