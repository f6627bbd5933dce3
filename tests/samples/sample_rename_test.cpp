// A renamed sample project is whole: each sample is copied, renamed with the real quorvel
// program (as `quorvel --yes FOLDER NEW` runs it, so the old text is the folder's name and case
// is ignored), and then every reference must resolve, no file may still hold the old text, the
// sources must compile and the resource script must compile to the same resources as before,
// the texts aside.
//
// The same checks pass on the rename made by hand as it should come out, which shows that they
// ask for nothing more than a whole project.
#include "tests/cli/process.h"
#include "tests/samples/sample_checks.h"
#include "tests/support/sample_build.h"
#include "tests/support/temp_folder.h"

#include "strings/cstring.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using namespace sample_testing;
using testing_support::CompiledResource;
using testing_support::TempFolder;
using testing_support::ToCString;
using testing_support::ToPath;

struct RenameCase
{
    const char* sample; // its folder's name is the old text
    const char16_t* newText;
    Words words = Words::Any; // Whole: renamed with --whole
};

const RenameCase kAlphaToBeta{"Alpha", u"Beta"};
// The new text holds the old one.
const RenameCase kAlphaToAlpha2{"Alpha", u"Alpha2"};
// A Cyrillic name in UTF-8 files with a signature and in UTF-16 ones.
const RenameCase kProjectToEditor{"\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82",
                                  u"\u0420\u0435\u0434\u0430\u043A\u0442\u043E\u0440"};

// Whole words only: CAlphaApp, AlphaVersion.h, IDD_ALPHA_DIALOG and the #include that names
// AlphaVersion.h all stay, while Alpha\Alpha.vcxproj, Alpha.rc and res\Alpha.ico change.
const RenameCase kAlphaToBetaWhole{"Alpha", u"Beta", Words::Whole};
const RenameCase kProjectToEditorWhole{"\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82",
                                       u"\u0420\u0435\u0434\u0430\u043A\u0442\u043E\u0440",
                                       Words::Whole};

// Renames the folder; returns its path afterwards.
using Renamer = std::function<fs::path(const fs::path& folder, const std::u16string& oldText,
                                       const std::u16string& newText, Words words)>;

fs::path RenameWithTheProgram(const fs::path& folder, const std::u16string&,
                              const std::u16string& newText, Words words)
{
    std::vector<std::string> args = {"--yes"};
    if (words == Words::Whole)
    {
        args.push_back("--whole");
    }
    args.push_back(ToCString(folder).ToUtf8());
    args.push_back(CString(newText).ToUtf8());
    const cli_testing::ProcessResult run = cli_testing::RunQuorvel(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return folder.parent_path() / ToPath(CString(newText));
}

// Makes a renamed copy beside the folder with new GUIDs (quorvel --yes --new-guids --copy-to);
// returns the copy's path. The folder itself must stay as it was.
fs::path CopyWithTheProgram(const fs::path& folder, const std::u16string&,
                            const std::u16string& newText, Words words)
{
    const std::string before = testing_support::ListTree(folder);
    const fs::path copy = folder.parent_path() / ToPath(CString(newText) + u" copy");
    std::vector<std::string> args = {"--yes", "--new-guids", "--copy-to", ToCString(copy).ToUtf8()};
    if (words == Words::Whole)
    {
        args.push_back("--whole");
    }
    args.push_back(ToCString(folder).ToUtf8());
    args.push_back(CString(newText).ToUtf8());
    const cli_testing::ProcessResult run = cli_testing::RunQuorvel(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(testing_support::ListTree(folder), before);
    return copy;
}

void ExpectWholeAfterRename(const RenameCase& c, const Renamer& rename)
{
    const std::u16string oldText = CString::FromUtf8(c.sample).Str();
    const std::u16string newText = c.newText;
    SCOPED_TRACE(CString(oldText + u" -> " + newText).ToUtf8());
    TempFolder work;
    const fs::path copy = work / fs::u8path(c.sample);
    fs::copy(Sample(c.sample), copy, fs::copy_options::recursive);

    std::vector<CompiledResource> before;
    const testing_support::BuildResult beforeBuild =
        testing_support::CompileResources(copy, &before);
    ASSERT_TRUE(beforeBuild.ok) << beforeBuild.log;

    const fs::path renamed = rename(copy, oldText, newText, c.words);
    ASSERT_TRUE(fs::is_directory(renamed)) << renamed;

    const std::vector<std::string> unresolved = UnresolvedReferences(renamed);
    EXPECT_TRUE(unresolved.empty()) << "references that do not resolve:\n" << Lines(unresolved);
    const std::vector<std::string> left = OldTextLeft(renamed, oldText, newText, c.words);
    EXPECT_TRUE(left.empty()) << "the old text is still there:\n" << Lines(left);
    const testing_support::BuildResult sources = testing_support::CompileSources(renamed);
    EXPECT_TRUE(sources.ok) << "the sources do not compile:\n" << sources.log;
    std::vector<CompiledResource> after;
    const testing_support::BuildResult resources =
        testing_support::CompileResources(renamed, &after);
    EXPECT_TRUE(resources.ok) << "the resource script does not compile:\n" << resources.log;
    if (resources.ok)
    {
        const std::vector<std::string> changes =
            ResourceChanges(before, after, oldText, newText, c.words);
        EXPECT_TRUE(changes.empty()) << "the resources differ:\n" << Lines(changes);
    }
}

TEST(SampleRename, TheRenameAsItShouldComeOutPassesEveryCheck)
{
    for (const RenameCase& c :
         {kAlphaToBeta, kAlphaToAlpha2, kProjectToEditor, kAlphaToBetaWhole, kProjectToEditorWhole})
    {
        ExpectWholeAfterRename(c, RenameByHand);
    }
}

TEST(SampleRename, TheChecksSeeABrokenRename)
{
    // Everything renamed but resource.h: its names still hold the old text, and the sources
    // that use the new ones no longer compile.
    TempFolder work;
    const fs::path copy = work / "Alpha";
    fs::copy(Sample("Alpha"), copy, fs::copy_options::recursive);
    const std::string header = testing_support::ReadFileBytes(copy / "Alpha" / "resource.h");
    const fs::path renamed = RenameByHand(copy, u"Alpha", u"Beta");
    testing_support::WriteFileBytes(renamed / "Beta" / "resource.h", header);
    EXPECT_FALSE(OldTextLeft(renamed, u"Alpha", u"Beta").empty());
    EXPECT_FALSE(testing_support::CompileSources(renamed).ok);
    // And a file resource that names a file the rename gave a new name.
    fs::rename(renamed / "Beta" / "res" / "Beta.ico", renamed / "Beta" / "res" / "Other.ico");
    EXPECT_EQ(
        UnresolvedReferences(renamed),
        (std::vector<std::string>{"Beta/Beta.rc: res\\Beta.ico (resource file)",
                                  "Beta/Beta.vcxproj: res\\Beta.ico (project item)",
                                  "Beta/Beta.vcxproj.filters: res\\Beta.ico (project item)"}));
    EXPECT_FALSE(testing_support::CompileResources(renamed).ok);
}

// The resource script and resource.h are UTF-16 (their Alpha names follow), and the .c and
// .rc2 files are listed types (BetaChecksum.c includes BetaVersion.h).
TEST(SampleRename, AlphaToBeta)
{
    ExpectWholeAfterRename(kAlphaToBeta, RenameWithTheProgram);
}

// Every occurrence is replaced when the new text holds the old one (the solution names
// Alpha2\Alpha2.vcxproj).
TEST(SampleRename, AlphaToAlpha2)
{
    ExpectWholeAfterRename(kAlphaToAlpha2, RenameWithTheProgram);
}

// UTF-8 and UTF-16 contents are matched in their own encodings: every #include "Проект.h" and
// the solution's project path name the files as they are now called.
TEST(SampleRename, ProjectToEditor)
{
    ExpectWholeAfterRename(kProjectToEditor, RenameWithTheProgram);
}

// A copy with new GUIDs is the same tree as the rename in place but for the GUIDs, which no
// build step reads: it waits for what the three above wait for.
TEST(SampleRename, CopiesWithNewGuids)
{
    for (const RenameCase& c : {kAlphaToBeta, kAlphaToAlpha2, kProjectToEditor, kAlphaToBetaWhole})
    {
        ExpectWholeAfterRename(c, CopyWithTheProgram);
    }
}

// Whole words: the project still builds and every reference resolves, though names that merely
// hold the old text keep it, in their files' names and in every line that names them.
TEST(SampleRename, AlphaToBetaWholeWords)
{
    ExpectWholeAfterRename(kAlphaToBetaWhole, RenameWithTheProgram);
    TempFolder work;
    fs::copy(Sample("Alpha"), work / "Alpha", fs::copy_options::recursive);
    const fs::path renamed = RenameWithTheProgram(work / "Alpha", u"Alpha", u"Beta", Words::Whole);
    EXPECT_TRUE(fs::exists(renamed / "Beta" / "Beta.vcxproj"));
    EXPECT_TRUE(fs::exists(renamed / "Beta" / "AlphaVersion.h"));
    EXPECT_FALSE(OldTextLeft(renamed, u"Alpha", u"Beta").empty()); // AlphaVersion and the like
}

// Identifiers beyond ASCII are whole words in UTF-8 and UTF-16 files alike.
TEST(SampleRename, ProjectToEditorWholeWords)
{
    ExpectWholeAfterRename(kProjectToEditorWhole, RenameWithTheProgram);
}

} // namespace
