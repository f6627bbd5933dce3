/*
 * Takes paths apart and joins them as text alone. RootLength says how many leading characters form
 * the root, and FolderName, ParentPath and JoinPath rely on it so that a root is not taken for a
 * name or changed in meaning.
 */
#include "engine/paths/paths.h"

#include "os/os.h"

#include <algorithm>

int LastSeparator(const CString& path)
{
    return path.ReverseFind(os::Separator());
}

CString LastComponent(const CString& path)
{
    // Without a separator the search gives -1, so the whole path is returned; a path ending in one
    // gives an empty name.
    return path.Mid(LastSeparator(path) + 1);
}

CString StripTrailingSeparators(CString path)
{
    const char16_t separator = os::Separator();
    int length = path.GetLength();
    while (length > 0 && path[length - 1] == separator)
    {
        --length;
    }
    return path.Left(length);
}

CString FolderName(const CString& path)
{
    const CString stripped = StripTrailingSeparators(path);
    // The root's length is the lower bound because stripping does not spare roots: "C:\" becomes
    // "C:", whose name must be empty, not "C:".
    return stripped.Mid(std::max(LastSeparator(stripped) + 1, RootLength(stripped)));
}

int RootLength(const CString& path)
{
    const char16_t separator = os::Separator();
    const int length = path.GetLength();
    if (length == 0)
    {
        return 0;
    }
#if defined(_WIN32)
    if (length >= 2 && path[1] == u':')
    {
        return length >= 3 && path[2] == separator ? 3 : 2;
    }
    if (length >= 2 && path[0] == separator && path[1] == separator)
    {
        // \\server\share\: the server's name and the share's, each up to its separator.
        int at = 2;
        for (int part = 0; part < 2 && at < length; ++part)
        {
            while (at < length && path[at] != separator)
            {
                ++at;
            }
            if (at < length)
            {
                ++at;
            }
        }
        return at;
    }
#endif
    return path[0] == separator ? 1 : 0;
}

CString ParentPath(const CString& path)
{
    const char16_t separator = os::Separator();
    const int root = RootLength(path);
    int end = path.GetLength();
    while (end > root && path[end - 1] == separator)
    {
        --end;
    }
    if (end == root)
    {
        return CString(); // a root, or the empty path
    }
    int last = end - 1;
    while (last >= root && path[last] != separator)
    {
        --last;
    }
    if (last < root)
    {
        return path.Left(root); // the entry lies in the root, or in the working folder
    }
    // A run of separators counts as one, so "/a//b" gives "/a"; stopping at the root keeps the
    // root whole.
    while (last > root && path[last - 1] == separator)
    {
        --last;
    }
    return path.Left(last);
}

CString JoinPath(const CString& folder, const CString& name)
{
    if (folder.IsEmpty())
    {
        return name;
    }
    // Made in one piece: paths are joined for every entry of every folder.
    const char16_t end = folder[folder.GetLength() - 1];
    // A bare drive takes no separator: "C:" and "x" must give "C:x", in the drive's current
    // folder, since "C:\x" lies in its root.
    const bool separated = IsSeparator(end) || (folder.GetLength() == 2 && RootLength(folder) == 2);
    std::u16string path;
    path.reserve(static_cast<size_t>(folder.GetLength() + name.GetLength()) + 1);
    path += folder.View();
    if (!separated)
    {
        path += os::Separator();
    }
    path += name.View();
    return CString(std::move(path));
}
