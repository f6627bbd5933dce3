/*
 * Reads a journal's files into memory and checks the pieces of text the reader takes from them.
 * The readers hand raw bytes to RecordReader; the predicates then decide whether a field or file
 * name has the form a run writes, before a path is built from it or a file removed. They keep no
 * state and judge by the text alone, without looking at the disk.
 */
#include "engine/journal/journal_format.h"

#include "engine/base/file_pieces.h"
#include "engine/base/messages.h"
#include "engine/base/sha256.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"
#include "os/temp_names.h"

#include <algorithm>
#include <chrono>
#include <string_view>

namespace journal_format
{

bool ReadAll(const CString& path, std::string& bytes, uint64_t limit)
{
    os::File file;
    if (!os::OpenForReading(path, file))
    {
        return false;
    }
    bytes.clear();
    return ReadPieces(file, [&](std::string_view piece) {
        bytes += piece;
        // Checked after the piece is added, so a file of exactly `limit` bytes still passes.
        return bytes.size() <= limit;
    });
}

// The first `limit` bytes of a file, or all of it when shorter.
bool ReadStart(const CString& path, std::string& bytes, size_t limit)
{
    os::File file;
    if (!os::OpenForReading(path, file))
    {
        return false;
    }
    bytes.assign(limit, '\0');
    size_t used = 0;
    while (used < limit)
    {
        // One read may give fewer bytes than asked, so it goes on until the limit or the file's
        // end; ReadHead takes a text shorter than its limit for the whole file.
        const long long read = file.Read(bytes.data() + used, limit - used);
        if (read < 0)
        {
            return false;
        }
        if (read == 0)
        {
            break;
        }
        used += static_cast<size_t>(read);
    }
    bytes.resize(used);
    return true;
}

bool ParseNumber(std::string_view text, long long& number)
{
    // Eighteen digits stay below 2^63, so the sum cannot overflow. Signs and blanks are refused;
    // on failure `number` may hold a part, as 12 for "12x".
    if (text.empty() || text.size() > 18)
    {
        return false;
    }
    number = 0;
    for (const char ch : text)
    {
        if (ch < '0' || ch > '9')
        {
            return false;
        }
        number = number * 10 + (ch - '0');
    }
    return true;
}

// A full path as the system spells a working folder: a root, then components that are neither
// empty nor "." nor "..".
bool IsPlainFullPath(const CString& path)
{
    int at = 0;
#if defined(_WIN32)
    if (path.GetLength() >= 3 && path[1] == u':' && IsSeparator(path[2]))
    {
        at = 3;
    }
    else if (path.GetLength() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]))
    {
        at = 2;
    }
    else
    {
        return false;
    }
#else
    if (path.IsEmpty() || path[0] != u'/')
    {
        return false;
    }
    at = 1;
#endif
    // A root alone, such as "/", is a full path.
    if (at == path.GetLength())
    {
        return true;
    }
    int start = at;
    for (int i = at; i <= path.GetLength(); ++i)
    {
        // The end counts as a separator, so the last component is checked too; "/a/" fails on the
        // empty one after its last slash.
        if (i == path.GetLength() || IsSeparator(path[i]))
        {
            const CString component = path.Mid(start, i - start);
            if (component.IsEmpty() || component == u"." || component == u"..")
            {
                return false;
            }
            start = i + 1;
        }
    }
    return true;
}

// Compares text only, so ".." is not resolved: callers check IsPlainFullPath first.
bool IsInside(const CString& path, const CString& folder)
{
    if (path == folder)
    {
        return true;
    }
    // The separator expected at the prefix's end keeps "/a/bc" from counting as inside "/a/b".
    const CString prefix = JoinPath(folder, CString());
    return path.GetLength() > prefix.GetLength() && path.Left(prefix.GetLength()) == prefix;
}

bool IsKeptName(const CString& name)
{
    if (name.GetLength() < 2 || name.GetLength() > 20 || name[0] != u'k')
    {
        return false;
    }
    for (int i = 1; i < name.GetLength(); ++i)
    {
        if (name[i] < u'0' || name[i] > u'9')
        {
            return false;
        }
    }
    return true;
}

// "u1", "u2", ...: the logs of undos.
bool IsUndoLogName(const CString& name)
{
    return name.GetLength() >= 2 && name[0] == u'u' && IsKeptName(u"k" + name.Mid(1));
}

bool IsSweepName(const CString& name)
{
    // Swapping the first letter borrows the digit and length rules: "s12" is tested as "k12".
    return name.GetLength() >= 2 && name[0] == u's' && IsKeptName(u"k" + name.Mid(1));
}

// Upper-case digits are refused.
bool IsHash(std::string_view hex)
{
    return hex.size() == 64 && std::all_of(hex.begin(), hex.end(), [](char ch) {
               return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f');
           });
}

} // namespace journal_format
