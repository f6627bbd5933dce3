// errno's codes in the os layer's set: the one place they are translated.
#include "os/os_error.h"

#include <cerrno>

namespace os
{

Error ErrorFromSystem(unsigned long code)
{
    switch (static_cast<int>(code))
    {
    case EBUSY:
    case ETXTBSY:
        return Error::Busy;
    case EACCES:
    case EPERM:
    case EROFS:
        return Error::AccessDenied;
    case EEXIST:
    case ENOTEMPTY:
        return Error::AlreadyExists;
    case ENOSPC:
    case EDQUOT:
        return Error::DiskFull;
    case ENAMETOOLONG:
        return Error::PathTooLong;
    case ENOENT:
    case ENOTDIR:
        return Error::NotFound;
    case EMFILE:
    case ENFILE:
        return Error::TooManyOpenFiles;
    case EISDIR:
    case ELOOP:
        return Error::NotAFile;
    }
    return Error::Other;
}

Error LastSystemError()
{
    return ErrorFromSystem(static_cast<unsigned long>(errno));
}

} // namespace os
