/*
 * Keeps the run-time list of extensions and tests file names against it; before FillExtensionList
 * has run, no name matches.
 */
#include "engine/extensions.h"

const char16_t* const ExtensionTable[13] = {
    u"cpp", u"h",   u"hpj", u"rc",   u"vcproj", u"vcxproj", u"filters",
    u"sln", u"txt", u"htm", u"html", u"pln",    u"",
};

CStringArray ExtensionList;

void FillExtensionList()
{
    for (const char16_t* const* entry = ExtensionTable; **entry != u'\0'; ++entry)
    {
        ExtensionList.Add(CString(*entry));
    }
}

bool IsListedExtension(const CString& fileName)
{
    const int dot = fileName.ReverseFind(u'.');
    if (dot < 0)
    {
        return false;
    }
    // "a.b.cpp" gives "cpp". "name." gives an empty extension, which matches no table entry, as
    // the closing empty string is not added.
    const CString extension = fileName.Mid(dot + 1);
    for (int i = 0; i < ExtensionList.GetSize(); ++i)
    {
        if (ExtensionList[i].Compare(extension) == 0)
        {
            return true;
        }
    }
    return false;
}
