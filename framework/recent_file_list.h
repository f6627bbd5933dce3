// CRecentFileList: the most-recently-used list of paths, kept in the application's profile.
//
// The list has a fixed number of places (its capacity, GetSize()). Entry 0 is the newest; unused
// places hold empty texts. In the profile it is the section "Recent File List" with the values
// "File1" (newest) to "FileN"; ReadList and WriteList go through the application object's
// GetProfileString / WriteProfileString.
#pragma once

#include "strings/cstring.h"

#include <windows.h>

#include <vector>

class CCmdUI;

class CRecentFileList
{
public:
    // `capacity` places (at most 16, the commands ID_FILE_MRU_FILE1 onward).
    explicit CRecentFileList(int capacity, LPCWSTR section = L"Recent File List",
                             LPCWSTR entryPrefix = L"File");

    static constexpr int kMaxCapacity = 16;

    // The capacity: the number of places, used or not.
    int GetSize() const { return static_cast<int>(m_entries.size()); }
    // The number of places in use (they are always the first ones).
    int GetEntryCount() const;
    // The entry at `index` (0 is the newest); an empty text for an unused place or a bad index.
    const CString& operator[](int index) const;

    // Puts `path` in front. A path already listed (compared without regard to letter case, as
    // Windows compares paths) moves to the front instead; when the list is full the oldest entry
    // drops out. An empty path is ignored.
    void Add(LPCWSTR path);
    void Add(const CString& path) { Add(path.Wide()); }
    // Removes the entry at `index`; the later ones move up.
    void Remove(int index);

    // Reads the list from the profile, replacing what it held. Missing values are empty places.
    void ReadList();
    // Writes every place to the profile: entries as values, unused places as removed values.
    void WriteList() const;

    // The update handler of the placeholder item (ID_FILE_MRU_FILE1). With an empty list the
    // placeholder keeps (or gets back) its original text and is greyed. Otherwise the
    // placeholder and any earlier entry items are replaced, at the placeholder's place, by one
    // enabled item per entry, "&1 path" and so on (with '&' in paths doubled), commands
    // ID_FILE_MRU_FILE1 onward; the record's m_nIndex is left on the last inserted item and
    // m_nIndexMax is the popup's new item count.
    void UpdateMenu(CCmdUI* pCmdUI);

    // The menu text of entry `index` ("&1 C:\Work\Demo").
    CString MenuText(int index) const;

private:
    std::vector<CString> m_entries;
    CString m_section;
    CString m_entryPrefix;
    CString m_originalText; // the placeholder's text, kept the first time it is replaced
};
