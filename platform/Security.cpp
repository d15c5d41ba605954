/*
 * Creates folders with protected access lists and decides whether an item's owner, or an owner
 * given as a SID string, is trusted. On Windows this goes through the security-descriptor and SID
 * APIs. getDescriptorText maps each FolderAccess to its SDDL text, which both getAccessDescriptor
 * and createFolderWithAccess use. isTrustedSid accepts Administrators, SYSTEM or the account that
 * getProcessUser reads from the process token. On other systems a folder is created only where
 * nothing stands and the parent is a folder, and every owner counts as trusted.
 */
#include "platform/Security.h"

#if JUCE_WINDOWS
 #include <windows.h>
 #include <aclapi.h>
 #include <sddl.h>
#endif

namespace platform
{
#if JUCE_WINDOWS
namespace
{
    // Protected lists: nothing is inherited from above, where users may create folders.
    // 0x1200a9 is read and execute; 0x116 lets users add files and folders (and write the
    // attributes of those), as ProgramData itself does; CREATOR OWNER gives them what they add.
    const wchar_t* getDescriptorText (FolderAccess access)
    {
        switch (access)
        {
            case FolderAccess::inherited:
                // Null makes createFolderWithAccess create the folder with default security, so it
                // takes the parent's inherited list.
                return nullptr;
            case FolderAccess::programOnly:
                return L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
            case FolderAccess::sharedWithUsers:
                return L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;FA;;;CO)(A;OICI;0x1200a9;;;BU)(A;CI;0x116;;;BU)";
        }

        // Reached only for a value outside the enum, which is then treated like inherited.
        return nullptr;
    }

    /** The account this program runs as, copied out of its token. */
    juce::HeapBlock<juce::uint8> getProcessUser()
    {
        juce::HeapBlock<juce::uint8> user;
        HANDLE token = nullptr;

        if (! OpenProcessToken (GetCurrentProcess(), TOKEN_QUERY, &token))
            return user;

        DWORD size = 0;
        // This first call only fetches the needed size; it is expected to fail, so its result is
        // not checked.
        GetTokenInformation (token, TokenUser, nullptr, 0, &size);

        if (size > 0)
        {
            user.calloc (size);

            if (! GetTokenInformation (token, TokenUser, user.getData(), size, &size))
                user.free();
        }

        CloseHandle (token);
        return user;
    }

    bool isTrustedSid (PSID owner)
    {
        if (owner == nullptr)
            return false;

        if (IsWellKnownSid (owner, WinBuiltinAdministratorsSid) || IsWellKnownSid (owner, WinLocalSystemSid))
            return true;

        auto user = getProcessUser();
        // When the token could not be read, the owner counts as untrusted unless it is
        // Administrators or SYSTEM.
        return user != nullptr && EqualSid (owner, reinterpret_cast<TOKEN_USER*> (user.getData())->User.Sid);
    }
}
#endif

juce::String getAccessDescriptor (FolderAccess access)
{
   #if JUCE_WINDOWS
    return juce::String (getDescriptorText (access));
   #else
    juce::ignoreUnused (access);
    return {};
   #endif
}

bool createFolderWithAccess (const juce::File& folder, FolderAccess access)
{
   #if JUCE_WINDOWS
    auto path = folder.getFullPathName().toWideCharPointer();
    auto* text = getDescriptorText (access);

    if (text == nullptr)
        return CreateDirectoryW (path, nullptr) != 0;

    PSECURITY_DESCRIPTOR descriptor = nullptr;

    // If the text cannot be converted, no folder is created and the caller sees false.
    if (! ConvertStringSecurityDescriptorToSecurityDescriptorW (text, SDDL_REVISION_1, &descriptor, nullptr))
        return false;

    // The descriptor has to live until CreateDirectoryW returns. It is released afterwards with
    // LocalFree, as the conversion function requires.
    SECURITY_ATTRIBUTES attributes = { sizeof (SECURITY_ATTRIBUTES), descriptor, FALSE };
    auto created = CreateDirectoryW (path, &attributes) != 0;
    LocalFree (descriptor);
    return created;
   #else
    juce::ignoreUnused (access);
    // This matches the Windows behaviour: it fails when anything, a link included, is at the place
    // or when the parent is not a folder.
    return ! folder.isSymbolicLink() && ! folder.exists() && folder.getParentDirectory().isDirectory()
           && folder.createDirectory().wasOk();
   #endif
}

bool isOwnedByTrustedAccount (const juce::File& item)
{
   #if JUCE_WINDOWS
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;

    // Only the owner is requested. owner points into descriptor, so it is judged before descriptor
    // is freed.
    if (GetNamedSecurityInfoW (item.getFullPathName().toWideCharPointer(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                               &owner, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;

    auto trusted = isTrustedSid (owner);
    LocalFree (descriptor);
    return trusted;
   #else
    juce::ignoreUnused (item);
    // Systems without Windows owners trust every item, so callers never refuse there.
    return true;
   #endif
}

bool isTrustedOwner (const juce::String& sidText)
{
   #if JUCE_WINDOWS
    PSID sid = nullptr;

    if (! ConvertStringSidToSidW (sidText.toWideCharPointer(), &sid))
        return false;

    auto trusted = isTrustedSid (sid);
    LocalFree (sid);
    return trusted;
   #else
    juce::ignoreUnused (sidText);
    return true;
   #endif
}
}
