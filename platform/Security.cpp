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
                return nullptr;
            case FolderAccess::programOnly:
                return L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
            case FolderAccess::sharedWithUsers:
                return L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICIIO;FA;;;CO)(A;OICI;0x1200a9;;;BU)(A;CI;0x116;;;BU)";
        }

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
}
#endif

bool createFolderWithAccess (const juce::File& folder, FolderAccess access)
{
   #if JUCE_WINDOWS
    auto path = folder.getFullPathName().toWideCharPointer();
    auto* text = getDescriptorText (access);

    if (text == nullptr)
        return CreateDirectoryW (path, nullptr) != 0;

    PSECURITY_DESCRIPTOR descriptor = nullptr;

    if (! ConvertStringSecurityDescriptorToSecurityDescriptorW (text, SDDL_REVISION_1, &descriptor, nullptr))
        return false;

    SECURITY_ATTRIBUTES attributes = { sizeof (SECURITY_ATTRIBUTES), descriptor, FALSE };
    auto created = CreateDirectoryW (path, &attributes) != 0;
    LocalFree (descriptor);
    return created;
   #else
    juce::ignoreUnused (access);
    return ! folder.isSymbolicLink() && ! folder.exists() && folder.getParentDirectory().isDirectory()
           && folder.createDirectory().wasOk();
   #endif
}

bool isOwnedByTrustedAccount (const juce::File& item)
{
   #if JUCE_WINDOWS
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;

    if (GetNamedSecurityInfoW (item.getFullPathName().toWideCharPointer(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                               &owner, nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;

    auto trusted = owner != nullptr
                   && (IsWellKnownSid (owner, WinBuiltinAdministratorsSid) || IsWellKnownSid (owner, WinLocalSystemSid));

    if (! trusted && owner != nullptr)
    {
        auto user = getProcessUser();
        trusted = user != nullptr && EqualSid (owner, reinterpret_cast<TOKEN_USER*> (user.getData())->User.Sid);
    }

    LocalFree (descriptor);
    return trusted;
   #else
    juce::ignoreUnused (item);
    return true;
   #endif
}
}
