/* Starts a program, waits for it and prints its whole exit code ("exit N"). Wine hands only
   the low eight bits of an exit code on to Linux; the installer's codes go up to 3000.
   usage: RunAndWait.exe PROGRAM [ARGUMENTS...] */
#include <windows.h>
#include <stdio.h>

int wmain (void)
{
    /* Our own command line minus our own name: the program and its arguments as given. */
    wchar_t* rest = GetCommandLineW();
    int quoted = 0;

    while (*rest != 0 && (quoted || (*rest != L' ' && *rest != L'\t')))
    {
        if (*rest == L'"')
            quoted = ! quoted;
        ++rest;
    }

    while (*rest == L' ' || *rest == L'\t')
        ++rest;

    STARTUPINFOW si = { sizeof (si) };
    PROCESS_INFORMATION pi;

    if (! CreateProcessW (NULL, rest, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi))
    {
        printf ("failed %lu\n", GetLastError());
        return 1;
    }

    printf ("pid %lu\n", pi.dwProcessId);
    fflush (stdout);
    WaitForSingleObject (pi.hProcess, INFINITE);

    DWORD code = 0;
    GetExitCodeProcess (pi.hProcess, &code);
    printf ("exit %lu\n", code);
    fflush (stdout);
    return 0;
}
