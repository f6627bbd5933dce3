// Another program that holds a file the way editors, compilers and virus scanners do, until it
// is ended:
//     reliability_lock_holder share-none|share-read|lock FILE READY
// share-none opens FILE without sharing it; share-read opens it for writing and lets others only
// read; lock opens it shared and locks all of it. READY is created once the file is held.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4)
    {
        return 2;
    }
    const std::wstring mode = argv[1];
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (mode == L"share-none")
    {
        share = 0;
    }
    else if (mode == L"share-read")
    {
        share = FILE_SHARE_READ;
    }
    HANDLE file = ::CreateFileW(argv[2], GENERIC_READ | GENERIC_WRITE, share, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
    {
        return 3;
    }
    if (mode == L"lock")
    {
        OVERLAPPED whole{};
        if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                          MAXDWORD, &whole))
        {
            return 4;
        }
    }
    HANDLE ready = ::CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE)
    {
        return 5;
    }
    ::CloseHandle(ready);
    ::Sleep(INFINITE);
    return 0;
}
