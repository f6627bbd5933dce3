/*
 * Classifies a file by its name alone, without opening it. The public functions all go through one
 * lookup that takes the extension in lower case and searches a constant table, and each reads a
 * different column of the row it gets. A name the table does not hold gives a null row, which the
 * callers turn into None or false.
 */
#include "engine/check/file_kinds.h"

#include "engine/check/reference_text.h"

#include <string_view>

using namespace reference_text;

namespace
{

struct FileKind
{
    View extension; // in lower case, without its full stop
    ReferenceFileType type;
    bool project;
    bool solutionOrBuildProject;
};

// The two flags are independent: a .sln marks a build folder but is no project, a .vcxitems is the
// reverse, and a .props is read as MSBuild yet is neither. Extensions must be in lower case here,
// since they are compared unit for unit with a lowered one.
constexpr FileKind kKinds[] = {
    {u"sln", ReferenceFileType::Solution, false, true},
    {u"vcxproj", ReferenceFileType::MsBuildProject, true, true},
    {u"vcxitems", ReferenceFileType::MsBuildProject, true, false},
    {u"props", ReferenceFileType::MsBuildProject, false, false},
    {u"vcproj", ReferenceFileType::Vcproj, true, true},
    {u"rc", ReferenceFileType::ResourceScript, false, false},
    {u"rc2", ReferenceFileType::ResourceScript, false, false},
    {u"c", ReferenceFileType::Source, false, false},
    {u"cc", ReferenceFileType::Source, false, false},
    {u"cpp", ReferenceFileType::Source, false, false},
    {u"cxx", ReferenceFileType::Source, false, false},
    {u"c++", ReferenceFileType::Source, false, false},
    {u"h", ReferenceFileType::Source, false, false},
    {u"hh", ReferenceFileType::Source, false, false},
    {u"hpp", ReferenceFileType::Source, false, false},
    {u"hxx", ReferenceFileType::Source, false, false},
    {u"h++", ReferenceFileType::Source, false, false},
    {u"inl", ReferenceFileType::Source, false, false},
    {u"ipp", ReferenceFileType::Source, false, false},
    {u"ixx", ReferenceFileType::Source, false, false},
    {u"idl", ReferenceFileType::Source, false, false},
    {u"odl", ReferenceFileType::Source, false, false},
};

// The kind of a name by its extension, or null.
const FileKind* KindOf(const CString& fileName)
{
    char16_t buffer[8]; // the longest extension known
    // "vcxitems" fills all eight units of the buffer, so a longer extension in the table needs a
    // larger one.
    const View extension = LowerShort(Extension(fileName.View()), buffer);
    if (extension.empty())
    {
        return nullptr;
    }
    for (const FileKind& kind : kKinds)
    {
        if (kind.extension == extension)
        {
            return &kind;
        }
    }
    return nullptr;
}

} // namespace

ReferenceFileType ReferenceFileTypeOf(const CString& fileName)
{
    // "app.vcxproj.filters" ends in "filters", which has no row, so it gets past this lookup to
    // the suffix test below. That test is made only here, so such a file has a type but is not a
    // project to IsProject.
    if (const FileKind* kind = KindOf(fileName))
    {
        return kind->type;
    }
    // A filters file has two extensions.
    if (EndsWithIgnoringCase(fileName.View(), u".vcxproj.filters"))
    {
        return ReferenceFileType::MsBuildProject;
    }
    return ReferenceFileType::None;
}

bool IsProject(const CString& fileName)
{
    const FileKind* kind = KindOf(fileName);
    return kind != nullptr && kind->project;
}

bool IsSolutionOrBuildProject(const CString& fileName)
{
    const FileKind* kind = KindOf(fileName);
    return kind != nullptr && kind->solutionOrBuildProject;
}
