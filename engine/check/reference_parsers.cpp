#include "engine/check/reference_parsers.h"
#include "engine/check/reference_text.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

using namespace reference_text;

const char* ReferenceKindName(ReferenceKind kind)
{
    switch (kind)
    {
    case ReferenceKind::SolutionProject:
        return "solution project";
    case ReferenceKind::ProjectItem:
        return "project item";
    case ReferenceKind::ProjectImport:
        return "project import";
    case ReferenceKind::RelativePath:
        return "project file";
    case ReferenceKind::ResourceFile:
        return "resource file";
    case ReferenceKind::ResourceInclude:
        return "resource include";
    case ReferenceKind::SourceInclude:
        return "include";
    }
    return "reference";
}

std::vector<FileReference> ReferencesIn(ReferenceFileType type, const CString& text)
{
    switch (type)
    {
    case ReferenceFileType::Solution:
        return SolutionReferences(text);
    case ReferenceFileType::MsBuildProject:
        return MsBuildReferences(text);
    case ReferenceFileType::Vcproj:
        return VcprojReferences(text);
    case ReferenceFileType::ResourceScript:
        return ResourceScriptReferences(text);
    case ReferenceFileType::Source:
        return SourceIncludes(text);
    case ReferenceFileType::None:
        break;
    }
    return {};
}

bool IsToolsetFile(const CString& path)
{
    const View name = LastPart(path.View());
    if (StartsWithIgnoringCase(name, u"afx"))
    {
        return true; // MFC's headers and resource scripts
    }
    static constexpr std::array<View, 30> kToolset = {
        u"winres.h",   u"winresrc.h",  u"verrsrc.h",   u"winver.h",   u"windows.h",  u"commctrl.h",
        u"richedit.h", u"sdkddkver.h", u"winsdkver.h", u"winuser.h",  u"winnt.h",    u"dde.h",
        u"ddeml.h",    u"dlgs.h",      u"ole2.h",      u"olectl.h",   u"prsht.h",    u"shlobj.h",
        u"atlbase.h",  u"atlcom.h",    u"atlctl.h",    u"atlwin.h",   u"atlstr.h",   u"atlres.h",
        u"atlconv.h",  u"atlimage.h",  u"atlapp.h",    u"atlframe.h", u"atlctrls.h", u"atldlgs.h"};
    char16_t buffer[11]; // the longest name of the list
    const View lower = LowerShort(name, buffer);
    return !lower.empty() && std::find(kToolset.begin(), kToolset.end(), lower) != kToolset.end();
}
