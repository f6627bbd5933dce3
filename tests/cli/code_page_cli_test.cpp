// A project saved on a Russian system (its ANSI files in code page 1251), renamed to a Cyrillic
// name with no --code-page: the run takes the code page from the project's resource scripts and
// says so; the check reads the ANSI files in the run's code page, before and after.
#include "strings/cstring.h"
#include "tests/cli/process.h"
#include "tests/support/temp_folder.h"
#if !defined(_WIN32)
#include "tests/support/sample_build.h"
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using namespace testing_support;
using namespace cli_testing;

namespace
{

// The text in code page 1251, for the letters these projects hold: ASCII and Cyrillic.
std::string Cp1251(std::u16string_view text)
{
    std::string bytes;
    for (const char16_t ch : text)
    {
        if (ch < 0x80)
        {
            bytes += static_cast<char>(ch);
        }
        else if (ch >= u'\u0410' && ch <= u'\u044F')
        {
            bytes += static_cast<char>(ch - u'\u0410' + 0xC0);
        }
        else
        {
            ADD_FAILURE() << "not in the fixture's letters: " << static_cast<unsigned>(ch);
        }
    }
    return bytes;
}

std::string Utf8WithSignature(std::u16string_view text)
{
    return "\xEF\xBB\xBF" + CString(text).ToUtf8();
}

enum class Script
{
    AnsiWithPragma, // an older Visual C++'s: in 1251, with #pragma code_page(1251)
    Utf16Language,  // Visual Studio's: UTF-16, its language alone
    None,           // no resource script: nothing says the code page
};

std::u16string Replaced(std::u16string text, std::u16string_view name)
{
    for (size_t at = text.find(u'@'); at != std::u16string::npos; at = text.find(u'@', at))
    {
        text.replace(at, 1, name);
        at += name.size();
    }
    return text;
}

// The project named `name` ('@' in the texts), file by file: its path (with '/') and bytes. The
// sources and the header whose name holds Cyrillic are in 1251.
std::map<std::u16string, std::string> Project(std::u16string_view name, Script script)
{
    std::map<std::u16string, std::string> files;
    const auto add = [&](std::u16string path, std::string bytes) {
        files[Replaced(std::move(path), name)] = std::move(bytes);
    };
    const auto text = [&](std::u16string_view body) {
        return Replaced(std::u16string(body), name);
    };
    std::u16string items = u"    <ClCompile Include=\"@.cpp\" />\r\n"
                           u"    <ClInclude Include=\"@\u0412\u0438\u0434.h\" />\r\n"
                           u"    <ClInclude Include=\"resource.h\" />\r\n";
    if (script != Script::None)
    {
        items += u"    <ResourceCompile Include=\"@.rc\" />\r\n";
    }
    add(u"@/@.vcxproj",
        Utf8WithSignature(text(u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                               u"<Project DefaultTargets=\"Build\" "
                               u"xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\r\n"
                               u"  <ItemGroup>\r\n" +
                               items +
                               u"  </ItemGroup>\r\n"
                               u"</Project>\r\n")));
    // "Вид" (view), "Окно проекта" (the project's window), "Проект" (project).
    add(u"@/@\u0412\u0438\u0434.h", Cp1251(text(u"#pragma once\r\n// \u0412\u0438\u0434 @\r\n"
                                                u"inline int ViewCount() { return 0; }\r\n")));
    add(u"@/@.cpp",
        Cp1251(
            text(u"#include \"@\u0412\u0438\u0434.h\"\r\n#include \"resource.h\"\r\n\r\n"
                 u"// \u041E\u043A\u043D\u043E \u043F\u0440\u043E\u0435\u043A\u0442\u0430 @\r\n"
                 u"const char* Title() { return \"\u041F\u0440\u043E\u0435\u043A\u0442 @\"; }\r\n"
                 u"int main() { return ViewCount() + IDS_TITLE - IDS_TITLE; }\r\n")));
    const std::u16string resourceHeader = u"#define IDS_TITLE 101\r\n";
    const std::u16string rc =
        u"#include \"resource.h\"\r\n#include \"winres.h\"\r\n\r\n"
        u"#if !defined(AFX_RESOURCE_DLL) || defined(AFX_TARG_RUS)\r\n"
        u"LANGUAGE LANG_RUSSIAN, SUBLANG_DEFAULT\r\n" +
        std::u16string(script == Script::AnsiWithPragma ? u"#pragma code_page(1251)\r\n" : u"") +
        u"\r\nSTRINGTABLE\r\nBEGIN\r\n"
        u"    IDS_TITLE \"\u041F\u0440\u043E\u0435\u043A\u0442 @\"\r\n"
        u"END\r\n#endif\r\n";
    switch (script)
    {
    case Script::AnsiWithPragma:
        add(u"@/resource.h", Cp1251(resourceHeader));
        add(u"@/@.rc", Cp1251(text(rc)));
        break;
    case Script::Utf16Language:
        add(u"@/resource.h", Utf16Le(resourceHeader));
        add(u"@/@.rc", Utf16Le(text(rc)));
        break;
    case Script::None:
        add(u"@/resource.h", Cp1251(resourceHeader));
        break;
    }
    return files;
}

void Write(const fs::path& root, const std::map<std::u16string, std::string>& files)
{
    for (const auto& [path, bytes] : files)
    {
        const fs::path file = root / ToPath(CString(path));
        fs::create_directories(file.parent_path());
        WriteFileBytes(file, bytes);
    }
}

// The files below `root`, as Project names them.
std::map<std::u16string, std::string> Read(const fs::path& root)
{
    std::map<std::u16string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
    {
        if (entry.is_regular_file())
        {
            std::u16string path = ToCString(fs::relative(entry.path(), root)).Str();
            std::replace(path.begin(), path.end(), u'\\', u'/');
            files[path] = ReadFileBytes(entry.path());
        }
    }
    return files;
}

const std::u16string kBeta = u"\u0411\u0435\u0442\u0430"; // "Бета"

#if !defined(_WIN32)
// The project builds: its sources read in 1251, its script as its own encoding says.
void ExpectBuilds(const fs::path& project, Script script)
{
    const BuildResult sources = CompileSources(project, 1251);
    EXPECT_TRUE(sources.ok) << sources.log;
    if (script == Script::None)
    {
        return;
    }
    std::vector<CompiledResource> resources;
    const BuildResult compiled =
        CompileResources(project, &resources, script == Script::AnsiWithPragma ? 1251 : 65001);
    EXPECT_TRUE(compiled.ok) << compiled.log;
    // The string table holds the title as the script means it: "Проект" and the project's name.
    const std::string title =
        Utf16Le(u"\u041F\u0440\u043E\u0435\u043A\u0442 " + ToCString(project.filename()).Str())
            .substr(2);
    bool found = false;
    for (const CompiledResource& resource : resources)
    {
        found = found || (resource.type == u"#6" && Contains(resource.data, title));
    }
    EXPECT_TRUE(found) << compiled.log;
}
#endif

TEST(ProjectCodePage, ARussianProjectRenamesWholeToACyrillicName)
{
    const struct
    {
        Script script;
        const char* statement;
    } cases[] = {
        {Script::AnsiWithPragma, "#pragma code_page(1251)"},
        {Script::Utf16Language, "LANGUAGE LANG_RUSSIAN, SUBLANG_DEFAULT"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.statement);
        TempFolder temp;
        Write(temp.Path(), Project(u"Alpha", c.script));
        const fs::path folder = temp / "Alpha";
#if !defined(_WIN32)
        ExpectBuilds(folder, c.script);
#endif
        const std::string script = Utf8(folder / "Alpha.rc");
        const std::string line =
            " in code page 1251, as " + script + " declares (" + c.statement + ").\n";

        // The check alone reads the includes in 1251 too.
        const ProcessResult check = RunQuorvel({"--check", Utf8(folder)});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        EXPECT_EQ(check.out, "ANSI files are read" + line + "All 7 references resolve.\n");

        const ProcessResult dry = RunQuorvel({"--dry-run", Utf8(folder), CString(kBeta).ToUtf8()});
        EXPECT_EQ(dry.status, 0) << dry.err;
        EXPECT_EQ(dry.out.rfind("ANSI files are read and written" + line, 0), 0u) << dry.out;
        EXPECT_TRUE(Contains(dry.out, "Check: all 7 references would resolve.")) << dry.out;
        EXPECT_EQ(Read(temp.Path()), Project(u"Alpha", c.script)); // the dry run changed nothing

        const ProcessResult run =
            RunQuorvel({"--yes", "--no-journal", Utf8(folder), CString(kBeta).ToUtf8()});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.rfind("ANSI files are read and written" + line, 0), 0u) << run.out;
        EXPECT_TRUE(Contains(run.out, "Check: all 7 references resolve.")) << run.out;
        // Whole: exactly the project as it would have been saved under the new name.
        EXPECT_EQ(Read(temp.Path()), Project(kBeta, c.script));
        const fs::path renamed = temp / ToPath(CString(kBeta));
#if !defined(_WIN32)
        ExpectBuilds(renamed, c.script);
#endif
        const ProcessResult after = RunQuorvel({"--check", Utf8(renamed)});
        EXPECT_EQ(after.status, 0) << after.out << after.err;
    }
}

TEST(ProjectCodePage, ScriptsThatDisagreeLeaveTheSystemsAndGivenOneOverrides)
{
    TempFolder temp;
    Write(temp.Path(), Project(u"Alpha", Script::AnsiWithPragma));
    // A second script saved in Central Europe: the project no longer says one code page.
    WriteFileBytes(temp / "Alpha" / "Other.rc", "LANGUAGE LANG_CZECH, SUBLANG_DEFAULT\r\n"
                                                "#pragma code_page(1250)\r\n");
    const fs::path folder = temp / "Alpha";
    const ProcessResult dry = RunQuorvel({"--dry-run", Utf8(folder), CString(kBeta).ToUtf8()});
    EXPECT_FALSE(Contains(dry.out, "ANSI files are read")) << dry.out;
    // Neither Latin-1 nor 1252 (Wine's) holds Cyrillic.
    EXPECT_EQ(dry.status, 1) << dry.out;
    EXPECT_TRUE(Contains(dry.err, "the new text cannot be written in")) << dry.err;

    // Named on the command line, the code page is the run's, and nothing more is said of it.
    const ProcessResult run = RunQuorvel(
        {"--yes", "--no-journal", "--code-page", "1251", Utf8(folder), CString(kBeta).ToUtf8()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(Contains(run.out, "ANSI files are read")) << run.out;
    std::map<std::u16string, std::string> expected = Project(kBeta, Script::AnsiWithPragma);
    expected[kBeta + u"/Other.rc"] = ReadFileBytes(temp / ToPath(CString(kBeta)) / "Other.rc");
    EXPECT_EQ(Read(temp.Path()), expected);
}

// With the code page given, the check reads the includes in it: "#include "AlphaВид.h"" in 1251
// names the header the project holds, before the run and after it.
TEST(ProjectCodePage, TheCheckReadsInTheGivenCodePage)
{
    TempFolder temp;
    Write(temp.Path(), Project(u"Alpha", Script::None));
    const fs::path folder = temp / "Alpha";

    const ProcessResult before = RunQuorvel({"--check", "--code-page", "1251", Utf8(folder)});
    EXPECT_EQ(before.status, 0) << before.out;
    EXPECT_EQ(before.out, "All 5 references resolve.\n");

    const ProcessResult run = RunQuorvel(
        {"--yes", "--no-journal", "--code-page", "1251", Utf8(folder), CString(kBeta).ToUtf8()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(Contains(run.err, "broke")) << run.err;
    EXPECT_TRUE(Contains(run.out, "Check: all 5 references resolve.")) << run.out;
    EXPECT_EQ(Read(temp.Path()), Project(kBeta, Script::None));

    const fs::path renamed = temp / ToPath(CString(kBeta));
    const ProcessResult after = RunQuorvel({"--check", "--code-page", "1251", Utf8(renamed)});
    EXPECT_EQ(after.status, 0) << after.out;
    EXPECT_EQ(after.out, "All 5 references resolve.\n");
    // Read in another code page, the Cyrillic name is another name, which no file has.
    const ProcessResult greek = RunQuorvel({"--check", "--code-page", "1253", Utf8(renamed)});
    EXPECT_EQ(greek.status, 1) << greek.out;
}

} // namespace
