#include "engine/paths/paths.h"

#include "os/os.h"

int LastSeparator(const CString& path)
{
    return path.ReverseFind(os::Separator());
}

CString LastComponent(const CString& path)
{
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
    return LastComponent(StripTrailingSeparators(path));
}

CString ParentPath(CString path)
{
    path = StripTrailingSeparators(path);
    const int last = LastSeparator(path);
    return last < 0 ? path : path.Left(last);
}

CString JoinPath(const CString& folder, const CString& name)
{
    if (folder.IsEmpty())
    {
        return name;
    }
    // Made in one piece: paths are joined for every entry of every folder.
    const bool separated = IsSeparator(folder[folder.GetLength() - 1]);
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
