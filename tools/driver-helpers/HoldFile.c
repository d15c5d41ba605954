/* Holds a file open without sharing, the way another running program can, until a line
   arrives on standard input. Prints "held" once the file is open.
   usage: HoldFile.exe PATH */
#include <windows.h>
#include <stdio.h>

int wmain (int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;

    HANDLE h = CreateFileW (argv[1], GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE)
    {
        printf ("failed %lu\n", GetLastError());
        return 1;
    }

    printf ("held\n");
    fflush (stdout);

    char line[16];
    fgets (line, sizeof (line), stdin);
    CloseHandle (h);
    return 0;
}
