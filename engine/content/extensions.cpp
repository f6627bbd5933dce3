#include "engine/content/extensions.h"

const char16_t* const ExtensionTable[34] = {
    u"cpp",      u"h",     u"hpj", u"rc",   u"vcproj", u"vcxproj", u"filters",
    u"sln",      u"txt",   u"htm", u"html", u"pln",    u"c",       u"cc",
    u"cxx",      u"hpp",   u"hxx", u"inl",  u"ixx",    u"idl",     u"odl",
    u"def",      u"rc2",   u"rgs", u"reg",  u"props",  u"targets", u"vcxitems",
    u"manifest", u"cmake", u"dsp", u"dsw",  u"mak",    u"",
};

CStringArray ExtensionList;

void FillExtensionList()
{
    for (const char16_t* const* entry = ExtensionTable; **entry != u'\0'; ++entry)
    {
        ExtensionList.Add(CString(*entry));
    }
}

void EnsureExtensionList()
{
    if (ExtensionList.IsEmpty())
    {
        FillExtensionList();
    }
}

bool IsListedExtension(const CString& fileName)
{
    const int dot = fileName.ReverseFind(u'.');
    if (dot < 0)
    {
        return false;
    }
    // The entries are in lower case, so lowering the extension compares it ignoring case. Every
    // file of a run comes here: the lengths are compared first.
    CString extension = fileName.Mid(dot + 1);
    extension.MakeLower();
    const int length = extension.GetLength();
    for (int i = 0; i < ExtensionList.GetSize(); ++i)
    {
        const CString& entry = ExtensionList[i];
        if (entry.GetLength() == length && entry.Compare(extension) == 0)
        {
            return true;
        }
    }
    return false;
}
