// A reference as the check follows it: made lexically full against the folder it is relative
// to, where its walk starts and the names to find from there, and the folded key that is equal
// for every spelling of one path. Also the full paths of this system taken apart and folded.
#pragma once

#include "engine/check/folder_index.h"
#include "engine/paths/paths.h"
#include "os/os.h"
#include "strings/cstring.h"
#include "strings/text_map.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace reference_check
{

using View = std::u16string_view;

inline bool IsReferenceSeparator(char16_t ch)
{
    return ch == u'\\' || ch == u'/';
}

// A full path taken apart: the root ("/", "C:\", "\\server\share\") and the names below it.
struct SplitPath
{
    CString root;
    std::vector<CString> names;
};

// The root's length in a full path of this system; 0 when the path is not full.
size_t RootLength(View path, bool (*separator)(char16_t));

SplitPath SplitFull(const CString& path);

inline char16_t Fold(char16_t ch)
{
    return FoldForLookup(ch);
}

template <class Name>
CString Join(const CString& root, const std::vector<Name>& names, size_t count)
{
    size_t length = static_cast<size_t>(root.GetLength());
    for (size_t i = 0; i < count; ++i)
    {
        length += TextView(names[i]).size() + 1;
    }
    std::u16string path;
    path.reserve(length);
    path += root.View();
    const char16_t separator = os::Separator();
    for (size_t i = 0; i < count; ++i)
    {
        // As JoinPath joins them.
        if (!path.empty() && !IsSeparator(path.back()))
        {
            path += separator;
        }
        path += TextView(names[i]);
    }
    return CString(std::move(path));
}

// A full path of the system, folded as Target::key folds the path of the folder it names.
std::u16string FoldFolder(View text);

// What one thread of the check keeps from a call for the next: the files of one folder and the
// items of one project come one after another, and the references of a file share one base.
// Each thread's Check holds its own. Not in thread_local storage: with MinGW-w64's emulated TLS
// (GCC 12, winpthreads) the storage of a thread_local object is freed when its thread ends
// before the object's destructor runs, which then frees whatever pointer the heap left in it.
class Recent
{
public:
    // The folder's folded key (FoldFolder).
    const std::u16string& FoldedFolder(View folder)
    {
        if (!m_folderKnown || !SameUnits(folder, m_folder))
        {
            m_folder.assign(folder);
            m_foldedFolder = FoldFolder(folder);
            m_folderKnown = true;
        }
        return m_foldedFolder;
    }

    // The base folder taken apart.
    const SplitPath& SplitBase(const CString& base)
    {
        for (const Base& known : m_bases)
        {
            if (!known.base.IsEmpty() && known.base == base)
            {
                return known.split;
            }
        }
        Base& entry = m_bases[m_nextBase++ % std::size(m_bases)];
        entry.base = base;
        entry.split = SplitFull(base);
        return entry.split;
    }

private:
    struct Base
    {
        CString base;
        SplitPath split;
    };
    std::u16string m_folder;
    std::u16string m_foldedFolder;
    bool m_folderKnown = false;
    Base m_bases[4];
    size_t m_nextBase = 0;
};

// The folded path of a file that projects may list: its folder as the system splits it, its
// name as a reference is split.
std::u16string FoldedFilePath(const CString& path, Recent& recent);

// A reference made lexically full against the folder it is relative to: where the walk starts
// (a folder known to exist, spelt exactly) and the names to find from there, ignoring case.
// The names are views of the reference: a target lives no longer than the text it was made from.
struct Target
{
    bool checkable = false;
    // Most references go down from their folder: the walk then starts there, in `base`.
    bool fromBase = false;
    CString start; // when not from the base
    std::vector<View> names;
    std::u16string key; // the whole path, folded: equal for paths that name the same entry
};

// Makes `target` (reused, so that its names keep their room) from a reference relative to
// `base`. `withKey`: the folded key is made too (Target::key).
void MakeTarget(const CString& base, View ref, bool withKey, Target& target, Recent& recent);

// Where a target's walk starts.
const CString& StartOf(const Target& target, const CString& base);

// A folded key ("C:/WORK/SUB/NAME.CPP/") split into its folder ("C:/WORK/SUB/") and its last
// name ("NAME.CPP"); false when it holds no name.
bool SplitKey(View key, View& folder, View& name);

// The folder part of a full path: the path without its last name and the separator before it,
// or its root.
View FolderView(View text);

CString FolderOf(const CString& path);

} // namespace reference_check
