// Why a call of the os layer failed, in one set every platform translates its own codes into
// (posix_internal.h from errno, win32_error.cpp from GetLastError), so that a message can name
// the reason the same way on each.
#pragma once

namespace os
{

// Each error once: its name and the short message a summary shows after a file's name.
#define QUORVEL_OS_ERRORS(X)                                                                       \
    X(Busy, "in use by another program")                                                           \
    X(AccessDenied, "access denied")                                                               \
    X(AlreadyExists, "a file or folder of that name already exists")                               \
    X(DiskFull, "the disk is full")                                                                \
    X(PathTooLong, "the path is too long")                                                         \
    X(NotFound, "not found")                                                                       \
    X(TooManyOpenFiles, "too many files are open")                                                 \
    X(NotAFile, "not a regular file")                                                              \
    X(Other, "the system refused")

enum class Error
{
#define QUORVEL_OS_ERROR_ENUM(name, text) name,
    QUORVEL_OS_ERRORS(QUORVEL_OS_ERROR_ENUM)
#undef QUORVEL_OS_ERROR_ENUM
};

// The short message of an error: "in use by another program".
const char16_t* ErrorText(Error error);
// The error's name as the table spells it: "Busy".
const char* ErrorName(Error error);

// Where a call may tell why it failed: it stores the reason through `out` when `out` is not null.
inline void Tell(Error* out, Error error)
{
    if (out != nullptr)
    {
        *out = error;
    }
}

// Tells `error` through `out` and returns false, for a call's failing return.
inline bool Fail(Error* out, Error error)
{
    Tell(out, error);
    return false;
}

// The error a platform code stands for (errno on POSIX, GetLastError() on Windows); anything
// the table does not name is Other.
Error ErrorFromSystem(unsigned long code);
// The error of the system call that just failed on this thread.
Error LastSystemError();

// Tells the error of the system call that just failed and returns false.
inline bool FailWithSystemError(Error* out)
{
    return Fail(out, LastSystemError());
}

} // namespace os
