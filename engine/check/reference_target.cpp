#include "engine/check/reference_target.h"

#include <algorithm>

namespace reference_check
{

namespace
{

std::vector<CString> Names(View path, bool (*separator)(char16_t))
{
    std::vector<CString> names;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i)
    {
        if (i == path.size() || separator(path[i]))
        {
            if (i > start)
            {
                names.emplace_back(path.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return names;
}

template <class Name>
void AppendFolded(std::u16string& key, const std::vector<Name>& names, size_t count)
{
    size_t at = key.size();
    size_t length = at;
    for (size_t i = 0; i < count; ++i)
    {
        length += TextView(names[i]).size() + 1;
    }
    key.resize(length);
    for (size_t i = 0; i < count; ++i)
    {
        for (const char16_t ch : TextView(names[i]))
        {
            key[at++] = Fold(ch);
        }
        key[at++] = u'/';
    }
}

} // namespace

// The root's length in a full path of this system; 0 when the path is not full.
size_t RootLength(View path, bool (*separator)(char16_t))
{
    if (path.size() >= 2 && separator(path[0]) && separator(path[1]))
    {
        // \\server\share\: the share belongs to the root.
        size_t parts = 0;
        for (size_t i = 2; i < path.size(); ++i)
        {
            if (separator(path[i]) && ++parts == 2)
            {
                return i + 1;
            }
        }
        return path.size();
    }
    if (path.size() >= 2 && path[1] == u':')
    {
        return path.size() >= 3 && separator(path[2]) ? 3 : 2;
    }
    return !path.empty() && separator(path[0]) ? 1 : 0;
}

SplitPath SplitFull(const CString& path)
{
    const size_t root = RootLength(path.View(), IsSeparator);
    SplitPath split;
    split.root = CString(path.View().substr(0, root));
    split.names = Names(path.View().substr(root), IsSeparator);
    return split;
}

// A full path of the system, folded as Target::key folds the path of the folder it names.
std::u16string FoldFolder(View text)
{
    const size_t root = RootLength(text, IsSeparator);
    std::u16string key;
    key.reserve(text.size() + 64);
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char16_t ch = text[i];
        if (IsSeparator(ch))
        {
            // Inside the root each separator counts; below it, names are what count.
            if (i < root || (!key.empty() && key.back() != u'/'))
            {
                key += u'/';
            }
            continue;
        }
        key += Fold(ch);
    }
    if (key.empty() || key.back() != u'/')
    {
        key += u'/';
    }
    return key;
}

// The folded path of a file that projects may list: its folder as the system splits it, its
// name as a reference is split.
std::u16string FoldedFilePath(const CString& path, Recent& recent)
{
    const View text = path.View();
    const size_t root = RootLength(text, IsSeparator);
    size_t name = text.size();
    while (name > root && !IsSeparator(text[name - 1]))
    {
        --name;
    }
    std::u16string key = recent.FoldedFolder(text.substr(0, name));
    for (const char16_t ch : text.substr(name))
    {
        if (IsReferenceSeparator(ch))
        {
            if (key.back() != u'/')
            {
                key += u'/';
            }
            continue;
        }
        key += Fold(ch);
    }
    if (key.back() != u'/')
    {
        key += u'/';
    }
    return key;
}

namespace
{

// Whether a reference's root ("C:", "\\server\share", "\", or none) can name a file here; a
// drive's root ("C:\") goes to `driveRoot`.
bool CheckableRoot(View ref, size_t refRoot, CString& driveRoot)
{
    if (refRoot == 0)
    {
        return true;
    }
    const bool drive = ref.size() >= 2 && ref[1] == u':';
    const bool share =
        ref.size() >= 2 && IsReferenceSeparator(ref[0]) && IsReferenceSeparator(ref[1]);
#if defined(_WIN32)
    if (share)
    {
        return false; // a network share: not looked at
    }
    if (drive)
    {
        driveRoot = CString(ref.substr(0, 2)) + u"\\";
    }
    return true;
#else
    (void)driveRoot;
    return !drive && !share; // names no file of this system
#endif
}

// The names of a path below its root into `names`, "." and ".." taken away; how many names
// of the base its ".." take away beyond them.
size_t NamesOf(View rest, std::vector<View>& names)
{
    size_t up = 0;
    size_t start = 0;
    for (size_t i = 0; i <= rest.size(); ++i)
    {
        if (i < rest.size() && !IsReferenceSeparator(rest[i]))
        {
            continue;
        }
        const View name = rest.substr(start, i - start);
        start = i + 1;
        if (name.empty() || name == u".")
        {
            continue;
        }
        if (name == u"..")
        {
            if (!names.empty())
            {
                names.pop_back();
            }
            else
            {
                ++up;
            }
            continue;
        }
        names.push_back(name);
    }
    return up;
}

// A target that starts from the root (of the base's drive, or of the named one), or from a
// folder `up` names above the base.
void FromAbove(const CString& base, const CString& driveRoot, bool fromRoot, size_t up,
               bool withKey, Target& target, Recent& recent)
{
    const SplitPath& split = recent.SplitBase(base);
    const CString& root = driveRoot.IsEmpty() ? split.root : driveRoot;
    const size_t kept = fromRoot ? 0 : split.names.size() - std::min(up, split.names.size());
    target.start = Join(root, split.names, kept);
    if (withKey)
    {
        for (const char16_t ch : root.View())
        {
            target.key += IsReferenceSeparator(ch) ? u'/' : Fold(ch);
        }
        AppendFolded(target.key, split.names, kept);
        AppendFolded(target.key, target.names, target.names.size());
    }
}

} // namespace

// Makes `target` (reused, so that its names keep their room) from a reference relative to
// `base`. `withKey`: the folded key is made too (Target::key).
void MakeTarget(const CString& base, View ref, bool withKey, Target& target, Recent& recent)
{
    target.checkable = false;
    target.fromBase = false;
    target.start.Empty();
    target.names.clear();
    target.key.clear();
    CString driveRoot;
    const size_t refRoot = RootLength(ref, IsReferenceSeparator);
    if (!CheckableRoot(ref, refRoot, driveRoot))
    {
        return;
    }
    const size_t up = NamesOf(ref.substr(refRoot), target.names);
    target.checkable = true;
    if (refRoot > 0 || up > 0)
    {
        FromAbove(base, driveRoot, refRoot > 0, up, withKey, target, recent);
        return;
    }
    // Most references go down from their folder.
    target.fromBase = true;
    if (withKey)
    {
        target.key = recent.FoldedFolder(base.View());
        AppendFolded(target.key, target.names, target.names.size());
    }
}

// Where a target's walk starts.
const CString& StartOf(const Target& target, const CString& base)
{
    return target.fromBase ? base : target.start;
}

// A folded key ("C:/WORK/SUB/NAME.CPP/") split into its folder ("C:/WORK/SUB/") and its last
// name ("NAME.CPP"); false when it holds no name.
bool SplitKey(View key, View& folder, View& name)
{
    if (key.size() < 2 || key.back() != u'/')
    {
        return false;
    }
    const size_t slash = key.rfind(u'/', key.size() - 2);
    if (slash == View::npos)
    {
        return false;
    }
    folder = key.substr(0, slash + 1);
    name = key.substr(slash + 1, key.size() - slash - 2);
    return !name.empty();
}

// The folder part of a full path: the path without its last name and the separator before it,
// or its root.
View FolderView(View text)
{
    size_t stop = text.size();
    while (stop > 0 && !IsSeparator(text[stop - 1]))
    {
        --stop;
    }
    const size_t root = RootLength(text, IsSeparator);
    return stop <= root ? text.substr(0, root) : text.substr(0, stop - 1);
}

CString FolderOf(const CString& path)
{
    return CString(FolderView(path.View()));
}

} // namespace reference_check
