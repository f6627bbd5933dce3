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
