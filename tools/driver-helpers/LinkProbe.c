/* Tells whether this system creates symbolic links: makes a directory link to TARGET at LINK
   and prints "created" when the link is there afterwards, else "not created".
   usage: LinkProbe.exe LINK TARGET */
#include <windows.h>
#include <stdio.h>

int wmain (int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;

    if (! CreateSymbolicLinkW (argv[1], argv[2], SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2))
        CreateSymbolicLinkW (argv[1], argv[2], SYMBOLIC_LINK_FLAG_DIRECTORY);

    DWORD attributes = GetFileAttributesW (argv[1]);
    int created = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    printf (created ? "created\n" : "not created\n");
    RemoveDirectoryW (argv[1]);
    return 0;
}
