#include "platform/WineHost.h"

#include "platform/Platform.h"

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace platform::wineHost
{
#if JUCE_WINDOWS && (defined (__x86_64__) || defined (__i386__))
namespace
{
    // Linux's numbers for statx and unlink. Both builds use statx, whose number lies beyond any
    // table of Windows system calls: a Wine build that intercepts a program's system calls
    // refuses it as an unknown Windows call, so the first question asked fails harmlessly.
   #if defined (__x86_64__)
    constexpr intptr_t statxCall = 332, unlinkCall = 87;
   #else
    constexpr intptr_t statxCall = 383, unlinkCall = 10;
   #endif
    constexpr intptr_t atCurrentFolder = -100, atNoFollow = 0x100, statxType = 1;
    constexpr juce::uint32 typeMask = 0170000, typeFolder = 0040000, typeLink = 0120000;

    intptr_t callHost (intptr_t number, intptr_t a, intptr_t b = 0, intptr_t c = 0, intptr_t d = 0, intptr_t e = 0)
    {
        intptr_t result;
       #if defined (__x86_64__)
        register intptr_t r10 asm ("r10") = d;
        register intptr_t r8 asm ("r8") = e;
        __asm__ volatile ("syscall"
                          : "=a" (result)
                          : "a" (number), "D" (a), "S" (b), "d" (c), "r" (r10), "r" (r8)
                          : "rcx", "r11", "memory");
       #else
        // The 32-bit entry; under an emulator such as qemu-user it is emulated like any other.
        __asm__ volatile ("int $0x80"
                          : "=a" (result)
                          : "a" (number), "b" (a), "c" (b), "d" (c), "S" (d), "D" (e)
                          : "memory");
       #endif
        return result;
    }

    /** The type bits of the entry at a host path, without following a link; 0 if unreadable. */
    juce::uint32 getEntryType (const char* path)
    {
        alignas (8) unsigned char record[256] = {}; // struct statx: stx_mode is 16 bits at byte 28

        if (callHost (statxCall, atCurrentFolder, (intptr_t) path, atNoFollow, statxType, (intptr_t) record) != 0)
            return 0;

        juce::uint16 mode;
        memcpy (&mode, record + 28, sizeof (mode));
        return mode & typeMask;
    }

    template <typename Function>
    Function findFunction (const wchar_t* module, const char* name)
    {
        return reinterpret_cast<Function> (reinterpret_cast<void*> (GetProcAddress (GetModuleHandleW (module), name)));
    }

    using Converter = char* (CDECL*) (LPCWSTR);

    Converter findConverter()
    {
        if (! isRunningUnderWine())
            return nullptr;

        using GetHostVersion = void (CDECL*) (const char**, const char**);
        auto getHostVersion = findFunction<GetHostVersion> (L"ntdll.dll", "wine_get_host_version");
        const char* system = nullptr;
        const char* release = nullptr;

        if (getHostVersion != nullptr)
            getHostVersion (&system, &release);

        if (system == nullptr || juce::String (system) != "Linux")
            return nullptr;

        if (getEntryType ("/") != typeFolder)
            return nullptr;

        return findFunction<Converter> (L"kernel32.dll", "wine_get_unix_file_name");
    }

    Converter getConverter()
    {
        static const auto converter = findConverter();
        return converter;
    }

    /** An item's Unix path, as Wine gives it. */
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

        JUCE_DECLARE_NON_COPYABLE (HostPath)
    };
}

bool isAvailable()
{
    return getConverter() != nullptr;
}

std::optional<bool> isSymbolicLink (const juce::File& item)
{
    HostPath host (item);

    if (host.path == nullptr)
        return std::nullopt;

    return getEntryType (host.path) == typeLink;
}

std::optional<juce::String> getHostPath (const juce::File& item)
{
    HostPath host (item);

    if (host.path == nullptr)
        return std::nullopt;

    return juce::String (juce::CharPointer_UTF8 (host.path));
}

std::optional<bool> removeEntry (const juce::File& item)
{
    HostPath host (item);

    if (host.path == nullptr)
        return std::nullopt;

    return callHost (unlinkCall, (intptr_t) host.path) == 0;
}
#else
bool isAvailable()
{
    return false;
}

std::optional<bool> isSymbolicLink (const juce::File&)
{
    return std::nullopt;
}

std::optional<juce::String> getHostPath (const juce::File&)
{
    return std::nullopt;
}

std::optional<bool> removeEntry (const juce::File&)
{
    return std::nullopt;
}
#endif
}
