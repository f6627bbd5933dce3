// Win32's error codes in the os layer's set: the one place they are translated.
#include "os/os_error.h"

#include <windows.h>

namespace os
{

// Codes not listed fall through to Error::Other, so a caller cannot tell them apart; a new case is
// needed before code can react to one.
Error ErrorFromSystem(unsigned long code)
{
    switch (code)
    {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return Error::Busy;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return Error::AccessDenied;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return Error::AlreadyExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return Error::DiskFull;
    // ERROR_BUFFER_OVERFLOW belongs here because Windows also uses it for a file name that is too
    // long.
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
        return Error::PathTooLong;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return Error::NotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
        return Error::TooManyOpenFiles;
    case ERROR_DIRECTORY:
        return Error::NotAFile;
    }
    return Error::Other;
}

// Call it right after the failing call: another API call in between may overwrite the thread's
// last error.
Error LastSystemError()
{
    return ErrorFromSystem(::GetLastError());
}

} // namespace os
