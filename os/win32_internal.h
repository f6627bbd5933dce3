// What the Win32 files of the os layer share: the one way a name reaches the wide-character file
// API, and the holders of the handles they open.
#pragma once

#include "strings/cstring.h"

#include <windows.h>

#include <string>

namespace os::win32
{

// A name as the wide-character file API takes it, for the length of one call. A name whose
// full path is near MAX_PATH or past it gets the \\?\ form of that full path, which the API
// takes up to 32,767 characters whatever the system's long-path setting: a project's files may
// lie deeper than their folders (whose paths fit the working-folder limit), and copies and the
// journal name them by full path. The full path is the one the system would make of the name
// itself (separators, . and .. parts, the working folder), so both forms name the same entry.
class WideName
{
public:
    explicit WideName(const CString& text);
    WideName(const WideName&) = delete;
    WideName& operator=(const WideName&) = delete;

    operator const wchar_t*() const { return m_text; }

private:
    const wchar_t* m_text;
    std::wstring m_long;
};

inline WideName W(const CString& text)
{
    return WideName(text);
}

// The \\?\ form of `name` when the plain one might not reach it, else `name` itself; a name
// already in the \\?\ or \\.\ form stays as it is. What WideName passes to the system.
std::wstring LongForm(const std::wstring& name);

// A kernel handle, closed when it goes out of scope.
class Handle
{
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }
    HANDLE Release()
    {
        HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }
    bool Close()
    {
        if (!IsOpen())
        {
            return true;
        }
        return ::CloseHandle(Release()) != 0;
    }

private:
    HANDLE m_handle;
};

// A directory search, closed when it goes out of scope.
class FindHandle
{
public:
    FindHandle(const wchar_t* pattern, WIN32_FIND_DATAW& data)
        : m_handle(::FindFirstFileW(pattern, &data))
    {
    }
    FindHandle(const CString& pattern, WIN32_FIND_DATAW& data) : FindHandle(W(pattern), data) {}
    ~FindHandle()
    {
        if (IsOpen())
        {
            ::FindClose(m_handle);
        }
    }
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;

    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Either separator of a Windows path.
inline bool IsSeparator(wchar_t ch)
{
    return ch == L'\\' || ch == L'/';
}

// The codes by which a call says an entry of the name stands there already.
inline bool IsExistsError(DWORD error)
{
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

constexpr DWORD kNoAttributes = INVALID_FILE_ATTRIBUTES;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace os::win32
