// The quorvel command line as a real process on real folders.
#include "strings/cstring.h"
#include "tests/cli/process.h"
#include "tests/support/read_only_folder.h"
#if !defined(_WIN32)
#include "tests/support/sample_build.h"
#endif
#include "tests/support/temp_folder.h"
#include "tests/support/unreadable_file.h"
#if defined(_WIN32)
#include "tests/support/unix_side.h"
#endif

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace testing_support;
using namespace cli_testing;
using namespace std::string_literals;

namespace
{

#if defined(_WIN32)
constexpr const char* kEndOfInput = "\x1a\n"; // Ctrl+Z, Enter
#else
constexpr const char* kEndOfInput = "\x04"; // Ctrl+D
#endif

// Every file and folder below a root with its content.
using Tree = std::map<std::string, std::string>;

// The last line of an output, without its line end.
std::string LastLine(std::string text)
{
    // Just one line end is taken off: "a\nb\n" gives "b", while "a\n\n" gives an empty last line.
    // A text without a line feed is returned whole.
    text = WithoutCarriageReturns(text);
    if (!text.empty() && text.back() == '\n')
    {
        text.pop_back();
    }
    const size_t start = text.rfind('\n');
    return start == std::string::npos ? text : text.substr(start + 1);
}

// A small project: the folder Alpha in a fresh temporary folder.
class QuorvelCliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The three files carry what later tests tell apart: "Alpha" as a word, "Alpha" inside
        // "AlphaApp", a lower-case "alpha", and an occurrence at the very end of a file without a
        // line end. AlphaApp.h is deliberately absent, which is why the check of this project
        // reports one unresolved reference.
        WriteFileBytes(root / "Alpha" / "Alpha.sln", "Project = \"Alpha\", \"AlphaApp.vcxproj\"\n");
        WriteFileBytes(root / "Alpha" / "AlphaApp.cpp",
                       "// Alpha\n#include \"AlphaApp.h\"\nint alpha;\n");
        WriteFileBytes(root / "Alpha" / "last.txt", "x\nAlpha");
        folder = Utf8(root / "Alpha");
    }

    std::string Summary(const std::string& oldText, const std::string& newText) const
    {
        // The folder is printed by the path it had before the run, even when the run gives it a
        // new name.
        return "Project Name Changed:\n" + folder + "\nNew Name = " + newText +
               "\nOld Name = " + oldText + "\n";
    }

    // The line a run of the fixture ends with: its one include ("AlphaApp.h") names no file,
    // before the run and after it, which is not the run's doing.
    static std::string FixtureCheck(const std::string& folderAfter)
    {
        // `folderAfter` is the path the project has once the run is over: the renamed folder, or
        // the same one with --no-names. The text ends the standard output of a successful run on
        // this fixture.
        return "Check: the run broke no reference; 1 of the 1 reference did not resolve before "
               "the run and still does not (quorvel --check " +
               folderAfter + " lists them).\n";
    }

    // The fixture object is made anew for each test, so each one starts with its own untouched
    // folder, removed from memory of the others.
    TempFolder root;
    // The project folder's path in UTF-8 as it was before a run; it is not updated when a run
    // renames the folder.
    std::string folder;
};

TEST_F(QuorvelCliTest, HelpAndVersion)
{
    for (const char* help : {"--help", "-h"})
    {
        const ProcessResult result = RunQuorvel({help});
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(Contains(result.out, "Usage: quorvel [options] FOLDER NEW_TEXT\n"));
        EXPECT_TRUE(Contains(result.out, "--line-ends MODE"));
        EXPECT_EQ(result.err, "");
    }
    // The version, then the commit when the build knew it: "commit 0123456789ab (DATE)".
    const ProcessResult version = RunQuorvel({"--version"});
    EXPECT_EQ(version.status, 0);
    // regex_match must cover the whole output. The version line is required, the commit line of 12
    // hexadecimal digits is optional, and so is the bracketed part after it; anything further
    // fails.
    EXPECT_TRUE(std::regex_match(WithoutCarriageReturns(version.out),
                                 std::regex("quorvel " QUORVEL_VERSION "\n"
                                            "(commit [0-9a-f]{12}( \\([^)\n]*\\))?\n)?")))
        << version.out;
    EXPECT_EQ(version.err, "");
}

#if defined(_WIN32)

// The console program's version block: the build's version, and its own file name.
TEST_F(QuorvelCliTest, VersionBlock)
{
    const std::wstring path = cli_testing::QuorvelPath().wstring();
    DWORD ignored = 0;
    // The size is 0 when the file has no version block, which makes the vector empty and stops the
    // test at the assertion below.
    std::vector<char> block(GetFileVersionInfoSizeW(path.c_str(), &ignored));
    ASSERT_FALSE(block.empty());
    ASSERT_TRUE(
        GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The query returns a pointer into `block` and copies nothing, so `block` must stay alive and
    // unchanged while `fixed` or a string value is in use.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    // Each 32-bit half packs two numbers, the high word first: 0x00010002 gives "1.2". The four
    // together must spell the build's version, so that version needs four parts.
    const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, QUORVEL_VERSION);
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
    const std::wstring fileName = cli_testing::QuorvelPath().filename().wstring();
    EXPECT_EQ(fileName, L"quorvel.com"); // not Quorvel.exe by another case: the window's name
    const std::pair<const wchar_t*, std::wstring> strings[] = {
        {L"FileVersion", CString::FromUtf8(QUORVEL_VERSION).Wide()},
        {L"ProductVersion", CString::FromUtf8(QUORVEL_VERSION).Wide()},
        {L"OriginalFilename", fileName},
        {L"ProductName", L"Quorvel"},
    };
    for (const auto& [key, expected] : strings)
    {
        // The strings are stored under a key for language and code page, which is part of the
        // query path; a resource compiled under another key would not be found.
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
        wchar_t* value = nullptr;
        ASSERT_TRUE(
            VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length))
            << CString(query.c_str()).ToUtf8();
        EXPECT_EQ(std::wstring(value), expected) << CString(key).ToUtf8();
    }
}

#endif

TEST_F(QuorvelCliTest, BadUsageChangesNothing)
{
    // Each entry is wrong in one way: missing or surplus texts, an unknown option, a value given
    // to a plain switch, an option at the end without its value, values out of range or not
    // supported, and two options that exclude each other. In the entry where --code-page is
    // followed by the folder, the folder stands where the number belongs.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {folder},
        {"--yes", folder, "Beta", "Gamma"},
        {"--yes", "--bogus", folder, "Beta"},
        {"--yes", "--line-ends", "lf", folder, "Beta"},
        {"--yes", folder, "Beta", "--old"},
        {"--yes=1", folder, "Beta"},
        {"--yes", "--line-ends=", folder, "Beta"},
        {"--yes", "--code-page", "x", folder, "Beta"},
        {"--yes", "--code-page=0", folder, "Beta"},
        {"--yes", "--code-page", "70000", folder, "Beta"},
        {"--yes", "--code-page", "12345", folder, "Beta"}, // no such code page
        {"--yes", "--code-page", "37", folder, "Beta"},    // EBCDIC: ASCII is not its own
        {"--yes", "--code-page", folder, "Beta"},
        {"--yes", "--keep-case", "--match-case", folder, "Beta"},
    };
    // Taken once for the whole loop: no case may change the tree, so one comparison at the end
    // covers them together.
    const Tree before = SnapshotTree(root.Path());
    for (const auto& args : cases)
    {
        // The trace is the number of arguments, enough to find the failing entry together with the
        // printed error.
        SCOPED_TRACE(args.size());
        const ProcessResult result = RunQuorvel(args);
        // Status 2 stands for a call that was refused before any work. Nothing goes to standard
        // output, so a script reading it gets no half result.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(Contains(result.err, "quorvel: ")) << result.err;
        EXPECT_TRUE(Contains(result.err, "--help")) << result.err;
    }
    EXPECT_EQ(SnapshotTree(root.Path()), before);
}

TEST_F(QuorvelCliTest, RefusedInputIsAnErrorWithAClearMessage)
{
    // A file standing where a folder is expected, used by the last case.
    WriteFileBytes(root / "plain.txt", "Alpha\n");
    const std::string missing = Utf8(root / "Missing");
    // The same message is expected for a slash, a colon and a tab in the new text, although the
    // tab is not in its list. The new text is used for names, so characters a file name cannot
    // hold are refused up front.
    const std::string badName =
        "A file name can't contain any of the following characters:\n\\ / : * ? \" < > |\n";
    const struct
    {
        // The new text "Alpha" equals the old one because, without --old, the old text is the
        // folder's name. The last case gives --old, so its outcome does not hang on a name derived
        // from "plain.txt".
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"--yes", folder, ""}, "the new text is empty"},
        {{"--yes", "--old", "", folder, "Beta"}, "the old text is empty"},
        {{"--yes", "--old=", folder, "Beta"}, "the old text is empty"},
        {{"--yes", folder, "Alpha"}, "the new text equals the old text"},
        {{"--yes", folder, "Be/ta"}, badName},
        {{"--yes", folder, "Be:ta"}, badName},
        {{"--yes", folder, "Be\tta"}, badName},
        {{"--yes", missing, "Beta"}, "Can't open the folder\n" + missing + "\n"},
        {{"--yes", "--old", "Alpha", Utf8(root / "plain.txt"), "Beta"},
         "Can't open the folder\n" + Utf8(root / "plain.txt") + "\n"},
    };
    const Tree before = SnapshotTree(root.Path());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        const ProcessResult result = RunQuorvel(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        // Status 2 alone would not tell these cases from bad usage; the message shows that the
        // intended check refused the input.
        EXPECT_TRUE(Contains(result.err, c.message)) << result.err;
    }
    EXPECT_EQ(SnapshotTree(root.Path()), before);
}

TEST_F(QuorvelCliTest, WithoutYesAndWithoutATerminalItDoesNotRun)
{
    const Tree before = SnapshotTree(root.Path());
    // Standard input is a file holding "y", a valid answer had it been typed. It must not count as
    // consent: without a terminal the run needs --yes.
    const ProcessResult result = RunQuorvel({folder, "Beta"}, "y\n");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(Contains(result.err, "not a terminal")) << result.err;
    EXPECT_TRUE(Contains(result.err, "--yes")) << result.err;
    EXPECT_EQ(SnapshotTree(root.Path()), before);
}

TEST_F(QuorvelCliTest, YesRunsAndPrintsTheSummary)
{
    for (const char* yes : {"--yes", "-y"})
    {
        // A fresh project for each spelling of the option, since the first run renames its folder.
        TempFolder other;
        // One source with one include that names no file, so the check line is the same as the
        // fixture's.
        WriteFileBytes(other / "Alpha" / "AlphaApp.cpp", "#include \"AlphaApp.h\"\n");
        const std::string path = Utf8(other / "Alpha");
        const ProcessResult result = RunQuorvel({yes, "--line-ends", "keep", path, "Beta"});
        EXPECT_EQ(result.status, 0);
        // Compared as a whole, not searched, so an additional line on standard output would fail
        // the test.
        EXPECT_EQ(result.out, "Project Name Changed:\n" + path +
                                  "\nNew Name = Beta\nOld Name = Alpha\n" +
                                  FixtureCheck(Utf8(other / "Beta")));
        EXPECT_EQ(result.err, ""); // no progress when standard error is not a terminal
        EXPECT_EQ(ReadFileBytes(other / "Beta" / "BetaApp.cpp"), "#include \"BetaApp.h\"\n");
    }
}

TEST_F(QuorvelCliTest, OptionsShapeTheRun)
{
    // Each case gives the whole tree expected afterwards, with "<folder>" as the content of a
    // folder. The lower-case "int alpha" shows the case rule: it becomes "Beta" by default, stays
    // under --match-case and becomes "betamax" under --keep-case. "AlphaApp" shows the word rule:
    // --whole leaves it alone in names and contents, while the folder Alpha and Alpha.sln still
    // change.
    const struct
    {
        const char* name;
        std::vector<std::string> options;
        std::string newText;
        Tree expected;
    } cases[] = {
        {"defaults",
         {},
         "Beta",
         {{"Beta", "<folder>"},
          {"Beta/Beta.sln", "Project = \"Beta\", \"BetaApp.vcxproj\"\n"},
          {"Beta/BetaApp.cpp", "// Beta\n#include \"BetaApp.h\"\nint Beta;\n"},
          {"Beta/last.txt", "x\nBeta"}}},
        {"--match-case",
         {"--match-case"},
         "Beta",
         {{"Beta", "<folder>"},
          {"Beta/Beta.sln", "Project = \"Beta\", \"BetaApp.vcxproj\"\n"},
          {"Beta/BetaApp.cpp", "// Beta\n#include \"BetaApp.h\"\nint alpha;\n"},
          {"Beta/last.txt", "x\nBeta"}}},
        {"--no-names",
         {"--no-names"},
         "Beta",
         {{"Alpha", "<folder>"},
          {"Alpha/Alpha.sln", "Project = \"Beta\", \"BetaApp.vcxproj\"\n"},
          {"Alpha/AlphaApp.cpp", "// Beta\n#include \"BetaApp.h\"\nint Beta;\n"},
          {"Alpha/last.txt", "x\nBeta"}}},
        {"--whole",
         {"--whole"},
         "Beta",
         {{"Beta", "<folder>"},
          {"Beta/AlphaApp.cpp", "// Beta\n#include \"AlphaApp.h\"\nint Beta;\n"},
          {"Beta/Beta.sln", "Project = \"Beta\", \"AlphaApp.vcxproj\"\n"},
          {"Beta/last.txt", "x\nBeta"}}},
        {"--keep-case",
         {"--keep-case"},
         "betaMax",
         {{"BetaMax", "<folder>"},
          {"BetaMax/BetaMax.sln", "Project = \"BetaMax\", \"BetaMaxApp.vcxproj\"\n"},
          {"BetaMax/BetaMaxApp.cpp", "// BetaMax\n#include \"BetaMaxApp.h\"\nint betamax;\n"},
          {"BetaMax/last.txt", "x\nBetaMax"}}},
        {"--old",
         {"--old", "App"},
         "Main",
         {{"Alpha", "<folder>"},
          {"Alpha/Alpha.sln", "Project = \"Alpha\", \"AlphaMain.vcxproj\"\n"},
          {"Alpha/AlphaMain.cpp", "// Alpha\n#include \"AlphaMain.h\"\nint alpha;\n"},
          {"Alpha/last.txt", "x\nAlpha"}}},
        {"--line-ends crlf",
         {"--line-ends=crlf", "--no-names"},
         "Beta",
         {{"Alpha", "<folder>"},
          {"Alpha/Alpha.sln", "Project = \"Beta\", \"BetaApp.vcxproj\"\r\n"},
          {"Alpha/AlphaApp.cpp", "// Beta\r\n#include \"BetaApp.h\"\r\nint Beta;\r\n"},
          {"Alpha/last.txt", "x\r\nBeta"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempFolder run;
        // Each case works on its own copy, so the fixture's folder stays as SetUp made it.
        fs::copy(root / "Alpha", run / "Alpha", fs::copy_options::recursive);
        // "keep" comes before the case's own options, so the case with --line-ends=crlf overrides
        // it: the later value wins. The other cases keep their line feeds on both platforms and
        // can share one expected tree.
        std::vector<std::string> args = {"--yes", "--line-ends", "keep"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(Utf8(run / "Alpha"));
        args.push_back(c.newText);
        const ProcessResult result = RunQuorvel(args);
        EXPECT_EQ(result.status, 0) << result.err;
        // Comparing whole trees also catches files that should not be there, such as a leftover
        // temporary file or the old name beside the new one.
        EXPECT_EQ(SnapshotTree(run.Path()), c.expected);
    }
}

TEST_F(QuorvelCliTest, DefaultLineEndsFollowThePlatform)
{
    // No --line-ends here, so the platform's own mode applies. --no-names leaves the file at its
    // path for the comparison below.
    const ProcessResult result = RunQuorvel({"--yes", "--no-names", folder, "Beta"});
    EXPECT_EQ(result.status, 0) << result.err;
#if defined(_WIN32)
    // The file was written with a bare line feed, so the carriage return comes from the run. The
    // last line gains no line end.
    EXPECT_EQ(ReadFileBytes(root / "Alpha" / "last.txt"), "x\r\nBeta");
#else
    EXPECT_EQ(ReadFileBytes(root / "Alpha" / "last.txt"), "x\nBeta");
#endif
}

TEST_F(QuorvelCliTest, RelativeFolderWithTrailingSeparator)
{
    // The folder is given as "Alpha/" (or with a backslash) relative to the working folder. The
    // separator must not end up in the old text, which would then be empty or match nothing.
    const ProcessResult result =
        RunQuorvel({"--yes", std::string("Alpha") + kSeparator, "Beta"}, {}, root.Path());
    EXPECT_EQ(result.status, 0) << result.err;
    // Summary uses the absolute path without the separator, so the program is expected to print
    // the folder in that full form.
    EXPECT_EQ(result.out, Summary("Alpha", "Beta") + FixtureCheck(Utf8(root / "Beta")));
    EXPECT_TRUE(fs::is_regular_file(root / "Beta" / "BetaApp.cpp"));
}

TEST_F(QuorvelCliTest, NamesAndTextsBeyondAscii)
{
    // Letters beyond ASCII, in the old text taken from the folder's name and in the new one. The
    // escapes keep this source independent of its own encoding.
    const fs::path alpha = root / ToPath(CString(u"\u00c4lpha"));
    WriteFileBytes(alpha / ToPath(CString(u"\u00c4lpha.dat")), "data\n");
    const std::string path = Utf8(alpha);
    const std::string newText = CString(u"B\u00eat\u0101").ToUtf8();
    const ProcessResult result = RunQuorvel({"--yes", path, newText});
    EXPECT_EQ(result.status, 0) << result.err;
    // The texts must come back on standard output as UTF-8, byte for byte. The project holds one
    // data file, so the check has no references to look at.
    EXPECT_EQ(result.out, "Project Name Changed:\n" + path + "\nNew Name = " + newText +
                              "\nOld Name = " + CString(u"\u00c4lpha").ToUtf8() +
                              "\nCheck: the project makes no file references.\n");
    // Folder and file both carry the new name, which shows that the arguments reached the program
    // undamaged as well.
    EXPECT_TRUE(fs::is_regular_file(root / ToPath(CString(u"B\u00eat\u0101")) /
                                    ToPath(CString(u"B\u00eat\u0101.dat"))));
}

TEST_F(QuorvelCliTest, EngineMessagesGoToStandardErrorAndTheRunGoesOn)
{
    // The object keeps the file unreadable while it lives, so it has to stay in scope during the
    // run.
    const UnreadableFile locked(root / "Alpha" / "Locked.cpp");
    ASSERT_TRUE(locked.Ready());
    const ProcessResult result = RunQuorvel({"--yes", "--line-ends", "keep", folder, "Beta"});
    // Status 1 marks a run that went ahead but could not do everything, as opposed to 2, where
    // nothing was started.
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(Contains(result.err,
                         "Can't open for reading\n" + Utf8(root / "Alpha" / "Locked.cpp") + "\n"))
        << result.err;
    // Windows may keep a folder that holds an open file from its new name.
    const fs::path project = fs::exists(root / "Beta") ? root / "Beta" : root / "Alpha";
    // The file that could not be read is named for the check too.
    EXPECT_TRUE(Contains(result.err, "Locked.cpp: could not be read for the check")) << result.err;
    // The summary is still printed, and the unreadable file does not count as a broken reference.
    // Only the start of the check line is compared, because the folder it names may have kept its
    // old name.
    EXPECT_TRUE(Contains(result.out, Summary("Alpha", "Beta") +
                                         "Check: the run broke no reference; 1 of the "
                                         "1 reference did not resolve before the run"))
        << result.out;
    // A readable file of the same folder was rewritten in spite of the error.
    EXPECT_EQ(ReadFileBytes(project / "BetaApp.cpp"),
              "// Beta\n#include \"BetaApp.h\"\nint Beta;\n");
}

TEST_F(QuorvelCliTest, TheTemporaryFileMessageSaysWhichFileItWasFor)
{
    // Files in this folder can be read, but no new file can be made in it, so each rewrite fails
    // at its temporary file.
    const ReadOnlyFolder readOnly(root / "Alpha");
    if (!readOnly.Ready())
    {
        GTEST_SKIP() << "no folder can be made read-only here";
    }
    // --no-names keeps the folder's path as it is, so the paths in the messages and the file read
    // at the end are known beforehand.
    const ProcessResult result =
        RunQuorvel({"--yes", "--no-names", "--line-ends", "keep", folder, "Beta"});
    EXPECT_EQ(result.status, 1);
    // As ever, the temporary file by its full path; then the file it was for, by its full path.
    const std::string inFolder = folder + kSeparator;
    // The fixture's three files all contain the old text, so each needs a rewrite and each must be
    // named in its own message.
    for (const char* file : {"Alpha.sln", "AlphaApp.cpp", "last.txt"})
    {
        EXPECT_TRUE(Contains(result.err, "Can't open for writing\n" + inFolder +
                                             "uText.tmp\n(to rewrite " + inFolder + file + ")\n"))
            << result.err;
    }
    // The closing count agrees with the three messages above.
    EXPECT_TRUE(Contains(result.err, "quorvel: 3 file(s) could not be read or written"))
        << result.err;
    EXPECT_EQ(result.out, Summary("Alpha", "Beta") + FixtureCheck(folder));
    // The original is replaced only through the temporary file, so a failure there leaves its
    // bytes as they were.
    EXPECT_EQ(ReadFileBytes(root / "Alpha" / "last.txt"), "x\nAlpha");
}

// A folder the user may not enter (it may be written, but neither read nor searched) is named
// with the system's reason, and the rest of the run goes on. The superuser enters any folder: on
// Linux it runs quorvel without its capabilities (setpriv); under Wine, whose server would enter it
// all the same, the test is skipped for it.
TEST_F(QuorvelCliTest, AFolderThatCannotBeEnteredIsNamedWithTheReason)
{
    const fs::path locked = root / "Alpha" / "Locked";
    // The file is written before the permissions are taken away; afterwards it could not be
    // created. Its "Alpha" would be replaced if the run could get in.
    WriteFileBytes(locked / "Alpha.cpp", "// Alpha\n");
    std::vector<std::string> launcher;
#if defined(_WIN32)
    const std::string unix = UnixPath(locked);
    if (unix.empty() || !RunUnixScript("chmod 200 " + ShellQuoted(unix)))
    {
        GTEST_SKIP() << "no Unix side to take the folder's permissions away";
    }
    const auto restore = [&] { RunUnixScript("chmod 755 " + ShellQuoted(unix)); };
    // Tries to open the folder with the permissions gone. No error means this user is not bound by
    // them, so the run would not meet the situation under test.
    std::error_code ec;
    fs::directory_iterator probe(locked, ec);
    if (!ec)
    {
        // GTEST_SKIP returns from the test, so the permissions are put back first; the temporary
        // folder could not be cleared otherwise.
        restore();
        GTEST_SKIP() << "the superuser enters any folder";
    }
#else
    // Mode 0200 leaves the owner the right to write but not to list or to enter.
    ASSERT_EQ(::chmod(locked.c_str(), 0200), 0);
    const auto restore = [&] { ::chmod(locked.c_str(), 0755); };
    if (::geteuid() == 0)
    {
        if (!fs::exists("/usr/bin/setpriv") && !fs::exists("/bin/setpriv"))
        {
            restore();
            GTEST_SKIP() << "the superuser enters any folder, and no setpriv can drop that";
        }
        // The user stays root, but without capabilities the permission bits apply to it like to
        // anyone else. The final "--" ends setpriv's own options, so that quorvel's are not read
        // as its own.
        launcher = {"setpriv", "--inh-caps=-all", "--bounding-set=-all", "--"};
    }
#endif
    const ProcessResult result =
        RunQuorvelThrough(launcher, {"--yes", "--line-ends", "keep", folder, "Beta"});
    restore();
    EXPECT_EQ(result.status, 1);
    // The path is the one the folder had when it was refused, before the project folder was
    // renamed.
    EXPECT_TRUE(Contains(WithoutCarriageReturns(result.err),
                         "Can't open the folder\n" + Utf8(locked) + "\n(access denied)\n"))
        << result.err;
    EXPECT_TRUE(Contains(result.err, "1 folder(s) could not be entered")) << result.err;
    // The rest of the project was renamed; the folder's contents were not touched.
    EXPECT_EQ(ReadFileBytes(root / "Beta" / "BetaApp.cpp"),
              "// Beta\n#include \"BetaApp.h\"\nint Beta;\n");
    EXPECT_EQ(ReadFileBytes(root / "Beta" / "Locked" / "Alpha.cpp"), "// Alpha\n");
}

// Each file in its own encoding. A file in the ANSI code page named with --code-page takes the
// new text in its bytes; where that code page cannot hold it, the file is left as it was and the
// reason is said.
TEST_F(QuorvelCliTest, CodePages)
{
    // A Cyrillic word of six letters, which some code pages can hold and others cannot.
    const std::string project = CString(u"\u041F\u0440\u043E\u0435\u043A\u0442").ToUtf8();
    WriteFileBytes(root / "Alpha" / "names.h", "// Alpha\n");
    // A UTF-16 file beside the single-byte one, to show that --code-page concerns only the latter.
    WriteFileBytes(root / "Alpha" / "wide.rc", Utf16Le(u"Alpha\r\n"));
    // Code page 1251 is the Windows Cyrillic one: the six letters become the six bytes CF F0 EE E5
    // EA F2 and the run succeeds. Code page 1252 has no Cyrillic letters, so names.h must keep
    // "Alpha" and the run ends with status 1.
    const struct
    {
        const char* codePage;
        int status;
        std::string names;
    } cases[] = {
        {"1251", 0, "// \xCF\xF0\xEE\xE5\xEA\xF2\n"},
        {"1252", 1, "// Alpha\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.codePage);
        TempFolder run;
        fs::copy(root / "Alpha", run / "Alpha", fs::copy_options::recursive);
        const ProcessResult result =
            RunQuorvel({"--yes", "--no-names", "--line-ends", "keep", "--code-page", c.codePage,
                        Utf8(run / "Alpha"), project});
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(ReadFileBytes(run / "Alpha" / "names.h"), c.names);
        // Expected in both cases: UTF-16 can hold the word whatever code page is named, and the
        // refusal of one file does not stop the others.
        EXPECT_EQ(ReadFileBytes(run / "Alpha" / "wide.rc"),
                  Utf16Le(u"\u041F\u0440\u043E\u0435\u043A\u0442\r\n"));
        if (c.status != 0)
        {
            // The message names the file and the code page, so the user can tell which option
            // value to change.
            EXPECT_TRUE(Contains(result.err, "Can't write\n" + Utf8(run / "Alpha" / "names.h") +
                                                 "\n(the new text cannot be written in code "
                                                 "page 1252)\n"))
                << result.err;
        }
    }
}

// The dry run names each file's encoding where it is not single-byte, and shows the lines of
// UTF-16 files as text.
TEST_F(QuorvelCliTest, DryRunNamesEncodings)
{
    TempFolder run;
    const fs::path top = run / "Alpha";
    // The occurrence is on the second line, beside a letter beyond ASCII, so the listing has to
    // count lines and show text in UTF-16 and not in bytes.
    WriteFileBytes(top / "wide.rc", Utf16Le(u"x\r\nAlpha \u041F\r\n"));
    // The "s" suffix makes a std::string of the literal's full length; as a plain C string it
    // would end at the first zero byte, right after the signature.
    WriteFileBytes(top / "big.rc", "\xFE\xFF\0A\0l\0p\0h\0a"s);
    // The literal is split because "A" is a hexadecimal digit and would otherwise be read as part
    // of the \xBF escape.
    WriteFileBytes(top / "bom.h", "\xEF\xBB\xBF"
                                  "Alpha\n");
    WriteFileBytes(top / "plain.h", "Alpha\n");
    const ProcessResult result =
        RunQuorvel({"--dry-run", "--no-names", "--line-ends", "keep", Utf8(top), "Beta"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string out = WithoutCarriageReturns(result.out);
    // The encoding stands in brackets behind the path, and plain.h, being single-byte, has none.
    // The number is the line's, then "-" with the old text and "+" with the new one. No signature
    // may show up in the first line.
    const std::string shown[] = {
        "rewrite " + Utf8(top / "wide.rc") + " (UTF-16 LE)\n  2 - Alpha " +
            CString(u"\u041F").ToUtf8() + "\n  2 + Beta " + CString(u"\u041F").ToUtf8() + "\n",
        "rewrite " + Utf8(top / "big.rc") + " (UTF-16 BE)\n  1 - Alpha\n  1 + Beta\n",
        "rewrite " + Utf8(top / "bom.h") + " (UTF-8)\n  1 - Alpha\n  1 + Beta\n",
        "rewrite " + Utf8(top / "plain.h") + "\n  1 - Alpha\n  1 + Beta\n",
    };
    for (const std::string& part : shown)
    {
        EXPECT_TRUE(Contains(out, part)) << part << "\nin:\n" << out;
    }
}

// The text with the root's path replaced by a mark.
std::string WithRoot(std::string text, const fs::path& root)
{
    // Makes outputs from two temporary folders comparable: with the root /tmp/x, "/tmp/x/Alpha"
    // becomes "<root>/Alpha".
    const std::string path = Utf8(root);
    for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at))
    {
        text.replace(at, path.size(), "<root>");
    }
    return text;
}

// The dry run's listing, replayed on the tree it ran on, must give the tree the real run makes.
class Replay
{
public:
    // The root is stored with its separator at the end, so cutting it from a listed path leaves a
    // path relative to the root, like those of the tree.
    Replay(const fs::path& root, const Tree& before) : m_root(Utf8(root) + kSeparator)
    {
        for (const auto& [path, content] : before)
        {
            // Each entry starts with the file's raw bytes. It is decoded only when a line of the
            // listing says that the file is rewritten.
            m_entries.push_back({path, content, false, false, ""});
        }
    }

    // Applies the listing; false with a reason when a line does not fit.
    ::testing::AssertionResult Apply(const std::string& listing)
    {
        // `file` is the entry named by the latest "rewrite" line, and the indented lines below it
        // apply to that entry. The pointer stays valid because the vector does not grow after the
        // constructor.
        std::istringstream lines(listing);
        std::string line;
        Entry* file = nullptr;
        while (std::getline(lines, line))
        {
            if (line.starts_with("rewrite "))
            {
                // The path, then the encoding when it is not single-byte; the lines of a UTF-16
                // file are shown as text.
                std::string path = line.substr(8);
                std::string encoding;
                // The encoding is recognised by the end of the line, and the label is cut off to
                // leave the path: "big.rc (UTF-16 BE)" gives "big.rc". Without a label `encoding`
                // stays empty.
                for (const char* name : {"UTF-16 LE", "UTF-16 BE", "UTF-8"})
                {
                    const std::string label = std::string(" (") + name + ")";
                    if (path.ends_with(label))
                    {
                        path.resize(path.size() - label.size());
                        encoding = name;
                    }
                }
                file = Find(Relative(path));
                if (!file)
                {
                    return ::testing::AssertionFailure() << "no such file: " << line;
                }
                // Compared in both directions: a wrong label fails, and so does a missing one,
                // since Encoding returns an empty string for single-byte files.
                if (encoding != Encoding(file->content))
                {
                    return ::testing::AssertionFailure() << "not " << encoding << ": " << line;
                }
                // The signature belongs to no line.
                if (encoding.starts_with("UTF-16") && !file->utf16)
                {
                    // Decoded once, and the flags remember how to turn the text back into bytes in
                    // Result. The listing shows such lines as UTF-8, so they can then be compared
                    // directly.
                    file->utf16 = true;
                    file->bigEndian = encoding == "UTF-16 BE";
                    file->content = FromUtf16(file->content, file->bigEndian);
                }
                else if (file->content.starts_with("\xEF\xBB\xBF"))
                {
                    file->signature = "\xEF\xBB\xBF";
                    file->content.erase(0, 3);
                }
                ++rewrites;
            }
            else if (line.starts_with("  ") && file)
            {
                std::istringstream changed(line);
                long long number = 0;
                std::string mark;
                changed >> number >> mark;
                // The text is cut at a computed offset and not read from the stream, which would
                // swallow its leading blanks. In "  2 - Alpha" the prefix is "  2 - ", 6
                // characters.
                const size_t text = ("  " + std::to_string(number) + ' ' + mark + ' ').size();
                // A "-" line must match what the file holds at that number now. This makes the
                // replay a test of the listing's numbers and old texts, not just of its new ones.
                if (mark == "-" && !ReplaceLine(*file, number, line.substr(text), true))
                {
                    return ::testing::AssertionFailure() << "line differs: " << line;
                }
                if (mark == "+")
                {
                    ReplaceLine(*file, number, line.substr(text), false);
                }
            }
            else if (line.starts_with("rename "))
            {
                // A renaming takes two lines, so the second is read here and does not come round
                // the loop.
                std::string to;
                std::getline(lines, to);
                if (!to.starts_with("    to "))
                {
                    return ::testing::AssertionFailure() << "rename without target: " << line;
                }
                // Both prefixes, "rename " and "    to ", are 7 characters long.
                Rename(Relative(line.substr(7)), Relative(to.substr(7)));
                // Ends the group of the last "rewrite": an indented line after this belongs to no
                // file and is reported as unexpected.
                file = nullptr;
                ++renames;
            }
            else if (!line.starts_with("Dry run: ") && !line.starts_with("Check: "))
            {
                return ::testing::AssertionFailure() << "unexpected line: " << line;
            }
        }
        return ::testing::AssertionSuccess();
    }

    // Builds the tree from the entries as they now stand, each file back in its own encoding with
    // its signature, so it can be compared with a snapshot of bytes.
    Tree Result() const
    {
        Tree tree;
        for (const Entry& entry : m_entries)
        {
            tree[entry.path] = entry.utf16 ? ToUtf16(entry.content, entry.bigEndian)
                                           : entry.signature + entry.content;
        }
        return tree;
    }

    // Counted so the test can tell a listing that did something from an empty one, which would
    // replay without error.
    int rewrites = 0;
    int renames = 0;

private:
    struct Entry
    {
        // Relative to the root, with "/" on both platforms, as in the snapshot's keys.
        std::string path;
        std::string content; // a UTF-16 file's as UTF-8, without its signature
        bool utf16 = false;
        bool bigEndian = false;
        std::string signature; // a UTF-8 file's, taken off while its lines are replaced
    };

    // How the listing names the encoding of a file's bytes.
    static std::string Encoding(const std::string& bytes)
    {
        // The signatures are checked first and settle the matter; content is examined only for a
        // file without one. An empty result stands for single-byte, which includes pure ASCII.
        if (bytes.starts_with("\xFF\xFE"))
        {
            return "UTF-16 LE";
        }
        if (bytes.starts_with("\xFE\xFF"))
        {
            return "UTF-16 BE";
        }
        if (bytes.starts_with("\xEF\xBB\xBF"))
        {
            return "UTF-8";
        }
        // Valid UTF-8 beyond ASCII: no byte of it read as an escape (a lone U+DC80 to U+DCFF).
        const CString text = CString::FromUtf8(bytes);
        const std::u16string_view units = text.View();
        bool valid = true;
        for (size_t i = 0; i < units.size(); ++i)
        {
            // A surrogate pair is stepped over as a whole, because its second half may lie in the
            // escape range: U+1F480 is D83D DC80, a valid character and no escape.
            if (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size())
            {
                ++i;
            }
            else if (units[i] >= 0xDC80 && units[i] <= 0xDCFF)
            {
                valid = false;
            }
        }
        // ASCII text is valid UTF-8 too, so at least one byte with the high bit set is asked for
        // before the file is called UTF-8.
        const bool beyondAscii =
            std::any_of(bytes.begin(), bytes.end(), [](char ch) { return (ch & 0x80) != 0; });
        return valid && beyondAscii ? "UTF-8" : "";
    }

    static std::string FromUtf16(const std::string& bytes, bool big)
    {
        std::u16string units;
        // Starts behind the two signature bytes and takes two at a time; an odd byte at the end is
        // left out. With `big`, the bytes 00 41 give 0x0041, and without it 41 00 does.
        for (size_t at = 2; at + 1 < bytes.size(); at += 2)
        {
            const unsigned first = static_cast<unsigned char>(bytes[at]);
            const unsigned second = static_cast<unsigned char>(bytes[at + 1]);
            units += static_cast<char16_t>(big ? first << 8 | second : second << 8 | first);
        }
        return CString(units).ToUtf8();
    }

    static std::string ToUtf16(const std::string& text, bool big)
    {
        // The reverse of FromUtf16. The signature is written unconditionally, which fits because
        // only files recognised by their signature are marked as UTF-16.
        std::string bytes = big ? "\xFE\xFF" : "\xFF\xFE";
        const CString units = CString::FromUtf8(text);
        for (char16_t unit : units.View())
        {
            const char high = static_cast<char>(unit >> 8);
            const char low = static_cast<char>(unit & 0xFF);
            bytes += big ? high : low;
            bytes += big ? low : high;
        }
        return bytes;
    }

    std::string Relative(const std::string& path) const
    {
        // A path outside the root is kept whole; it then matches no entry, and a rewrite of it is
        // reported as "no such file".
        std::string relative = path.starts_with(m_root) ? path.substr(m_root.size()) : path;
        std::replace(relative.begin(), relative.end(), kSeparator, '/');
        return relative;
    }

    Entry* Find(const std::string& path)
    {
        for (Entry& entry : m_entries)
        {
            if (entry.path == path)
            {
                return &entry;
            }
        }
        // Null tells Apply that the listing names a file the tree does not have.
        return nullptr;
    }

    // Checks (`check`) or replaces line `number` of the file, keeping its line end.
    static bool ReplaceLine(Entry& file, long long number, const std::string& text, bool check)
    {
        size_t start = 0;
        for (long long n = 1; n < number && start != std::string::npos; ++n)
        {
            start = file.content.find('\n', start);
            start = start == std::string::npos ? start : start + 1;
        }
        if (start == std::string::npos)
        {
            return false;
        }
        size_t end = file.content.find('\n', start);
        // The last line may have no line feed and then reaches to the end of the content.
        end = end == std::string::npos ? file.content.size() : end;
        // A carriage return before the line feed counts as part of the line end, so it is neither
        // compared nor replaced. The replay thus keeps line ends, as the runs do with --line-ends
        // keep.
        if (end > start && file.content[end - 1] == '\r')
        {
            --end;
        }
        if (check)
        {
            return file.content.compare(start, end - start, text) == 0;
        }
        file.content.replace(start, end - start, text);
        return true;
    }

    void Rename(const std::string& from, const std::string& to)
    {
        // Renames one path and, for a folder, what lies below it: "Alpha/Alpha" to "Alpha/Beta"
        // also turns "Alpha/Alpha/Name.txt" into "Alpha/Beta/Name.txt". The added "/" keeps a
        // neighbour such as "Alpha/Alphanotes.txt" from matching. Renamings apply in the listing's
        // order, so each line must give the path as the earlier ones left it.
        for (Entry& entry : m_entries)
        {
            if (entry.path == from)
            {
                entry.path = to;
            }
            else if (entry.path.starts_with(from + '/'))
            {
                entry.path = to + entry.path.substr(from.size());
            }
        }
    }

    const std::string m_root;
    std::vector<Entry> m_entries;
};

// The line about references that ends a run: on standard output when the run broke none, else
// on standard error.
std::string CheckLine(const ProcessResult& result)
{
    // The prefix decides which stream holds the line: without "Check: " at its start, the last
    // line of standard error is returned instead.
    const std::string out = LastLine(result.out);
    return out.starts_with("Check: ") ? out : LastLine(result.err);
}

// A dry run's words as the real run says them.
std::string AsRealRun(const std::string& text)
{
    // Rewrites the fixed phrases in which the two runs may differ, "would" against what happened.
    // Any other difference in wording stays and makes the comparison fail, so a new message with a
    // tense of its own needs a line here.
    std::string real = std::regex_replace(text, std::regex("the run would break"), "the run broke");
    real = std::regex_replace(real, std::regex("references would resolve"), "references resolve");
    // The warnings, said before a run and after it.
    real = std::regex_replace(real, std::regex("will no longer resolve"), "no longer resolve");
    real = std::regex_replace(real, std::regex("cannot be given"), "could not be given");
    real = std::regex_replace(real, std::regex(" would become "), " became ");
    return std::regex_replace(real, std::regex("reference would resolve"), "reference resolves");
}

TEST_F(QuorvelCliTest, DryRunListsExactlyWhatTheRunThenDoes)
{
    // The sample project, plus what a run must leave alone or cannot do: a hidden folder, a file
    // type not listed and a name that is taken already.
    TempFolder project;
    fs::copy(QUORVEL_SAMPLES "/Alpha", project / "Alpha", fs::copy_options::recursive);
    // This file and Alpha.dat hold the old text where a run does not rewrite contents: in a hidden
    // folder and in a type that is not listed.
    WriteFileBytes(project / "Alpha" / ".git" / "Alpha.txt", "Alpha\n");
    WriteFileBytes(project / "Alpha" / "Alpha.dat", "Alpha\n");
    WriteFileBytes(project / "Alpha" / "Alpha" / "Notes.txt", "Alpha notes\n");
    // This name is taken, so Alphanotes.txt cannot become Betanotes.txt. It gives the "Can't
    // rename" message and the status 1 expected below wherever the options call for that renaming.
    WriteFileBytes(project / "Alpha" / "Alpha" / "Betanotes.txt", "taken\n");
    WriteFileBytes(project / "Alpha" / "Alpha" / "Alphanotes.txt", "alpha and ALPHA\n");
    WriteFileBytes(project / "Alpha" / "Alpha" / "Name.txt", "Alpha"); // matches as a whole
    const std::vector<std::vector<std::string>> optionSets = {{},
                                                              {"--match-case"},
                                                              {"--no-names"},
                                                              {"--whole"},
                                                              {"--old", "App"},
                                                              {"--keep-case"},
                                                              {"--keep-case", "--whole"}};
    for (const auto& options : optionSets)
    {
        SCOPED_TRACE(options.empty() ? "defaults" : options[0]);
        // Two identical copies: the dry run works on `a`, which must stay as it is, and the real
        // run on `b`. Running both on one tree could not show that they agree.
        TempFolder a;
        TempFolder b;
        fs::copy(project / "Alpha", a / "Alpha", fs::copy_options::recursive);
        fs::copy(project / "Alpha", b / "Alpha", fs::copy_options::recursive);
        const Tree before = SnapshotTree(a.Path());

        // Line ends are kept because the listing shows changed text, not converted line ends, and
        // the replay could not reproduce a conversion.
        std::vector<std::string> args = {"--line-ends", "keep"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<std::string> dryArgs = args;
        dryArgs.insert(dryArgs.end(), {"--dry-run", Utf8(a / "Alpha"), "Beta"});
        const ProcessResult dry = RunQuorvel(dryArgs);
        // A name that cannot change makes the run incomplete, and one that breaks references
        // (contents rewritten, names kept: --no-names) no success: status 1, in both runs alike.
        const int expectedStatus =
            Contains(dry.err, "Can't rename ") || Contains(dry.err, "the run would break ") ? 1 : 0;
        if (options == std::vector<std::string>{"--no-names"})
        {
            // Contents now say Beta.h while the file is still called Alpha.h, so the dry run has
            // to foresee the broken include and name it.
            EXPECT_TRUE(Contains(dry.err, "Alpha.cpp: Beta.h (include)\n")) << dry.err;
        }
        // An assertion and not an expectation: with another status the real run and the replay
        // would only add follow-up failures.
        ASSERT_EQ(dry.status, expectedStatus) << dry.err;
        EXPECT_EQ(SnapshotTree(a.Path()), before) << "the dry run changed something";

        args.insert(args.end(), {"--yes", Utf8(b / "Alpha"), "Beta"});
        const ProcessResult real = RunQuorvel(args);
        // The same status as in the dry run, so a script can rely on the rehearsal's result.
        ASSERT_EQ(real.status, expectedStatus) << real.err;
        // The same names are kept, for the same reasons, and the same references break.
        EXPECT_EQ(AsRealRun(WithRoot(dry.err, a.Path())), WithRoot(real.err, b.Path()));

        // The check of the dry run says what the real run's says, of the tree it would leave.
        const std::string realCheck = CheckLine(real);
        // Compared separately because the line may be on either stream, and its place depends on
        // whether references break.
        EXPECT_EQ(AsRealRun(CheckLine(dry)), realCheck);
        EXPECT_TRUE(realCheck.starts_with("Check: ") || realCheck.starts_with("quorvel: the run"))
            << realCheck;

        Replay replay(a.Path(), before);
        // The snapshot taken before the dry run is the starting point. First each line must fit
        // that tree, then the replayed result must equal what the real run left in `b`, names and
        // bytes alike.
        ASSERT_TRUE(replay.Apply(dry.out)) << dry.out;
        EXPECT_EQ(replay.Result(), SnapshotTree(b.Path())) << dry.out;
        // Guards against an empty listing, which would pass the replay whenever the real run
        // changed nothing either.
        EXPECT_GT(replay.rewrites, 0) << dry.out;
        if (options.empty())
        {
            // The default options rename the folder and several files below it, and also meet the
            // taken name, so both kinds of output must appear.
            EXPECT_GT(replay.renames, 3) << dry.out;
            EXPECT_TRUE(Contains(dry.err, "Can't rename ")) << dry.err;
            EXPECT_TRUE(Contains(dry.out, "Dry run: ")) << dry.out;
        }
    }
}

TEST_F(QuorvelCliTest, KeepCaseRefusesWhatItCannotDoAndSaysSo)
{
    const Tree before = SnapshotTree(root.Path());
    const struct
    {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--yes", "--keep-case", "--match-case", folder, "Beta"},
         "--keep-case and --match-case cannot be used together"},
        // Every occurrence would keep its own case: nothing would change.
        {{"--yes", "--keep-case", folder, "ALPHA"},
         "with --keep-case the new text must differ from the old one in more than letter case"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        // Both calls have --yes, so nothing but the refusal itself keeps them from changing the
        // project.
        const ProcessResult result = RunQuorvel(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(Contains(result.err, c.message)) << result.err;
    }
    EXPECT_EQ(SnapshotTree(root.Path()), before);
}

// Each occurrence in its own case style, in names and in contents of every encoding, and the dry
// run shows the same.
TEST_F(QuorvelCliTest, KeepCaseOnATableOfOccurrences)
{
    // All capitals give all capitals, all small letters give small ones, and a capital followed by
    // small letters gives the new text with its first letter raised. A mixture that fits none of
    // these, such as aLPHA or AlPhA, takes the new text as typed. The letters around an occurrence
    // do not count: in CAlphaApp, "Alpha" is judged on its own.
    const struct
    {
        const char* occurrence;
        const char* expected; // for the new text betaMax
    } cases[] = {
        {"ALPHA_H", "BETAMAX_H"},
        {"alpha", "betamax"},
        {"Alpha", "BetaMax"},
        {"CAlphaApp", "CBetaMaxApp"},
        {"aLPHA", "betaMax"},
        {"AlPhA", "betaMax"},
        {"IDD_ALPHA_DIALOG", "IDD_BETAMAX_DIALOG"},
        {"alpha_1", "betamax_1"},
    };
    TempFolder run;
    const fs::path top = run / "Alpha";
    std::string text;
    std::string expected;
    // One line per case in both texts, so line i + 1 of each file belongs to case i, which the
    // check of the dry run relies on.
    for (const auto& c : cases)
    {
        text += std::string(c.occurrence) + "\r\n";
        expected += std::string(c.expected) + "\r\n";
    }
    const std::u16string wide = CString::FromUtf8(text).Str();
    const std::u16string wideExpected = CString::FromUtf8(expected).Str();
    // The same lines in three encodings (UTF-16, UTF-8 with a signature, single-byte), under names
    // that are occurrences in different case styles themselves. The differing extensions keep them
    // apart where file names ignore case.
    WriteFileBytes(top / "alpha.rc", Utf16Le(wide));
    WriteFileBytes(top / "ALPHA.H", "\xEF\xBB\xBF" + text);
    WriteFileBytes(top / "AlphaApp.cpp", text);
    // Empty, so only its name can change: aLPHA.txt is expected to become betaMax.txt.
    WriteFileBytes(top / "aLPHA.txt", "");

    // The dry run comes first on the same tree; were it to change anything, the real run's result
    // below would no longer match.
    const ProcessResult dry =
        RunQuorvel({"--dry-run", "--keep-case", "--line-ends", "keep", Utf8(top), "betaMax"});
    EXPECT_EQ(dry.status, 0) << dry.err;
    const std::string out = WithoutCarriageReturns(dry.out);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const std::string line = std::to_string(i + 1);
        EXPECT_TRUE(Contains(out, "  " + line + " - " + cases[i].occurrence + "\n  " + line +
                                      " + " + cases[i].expected + "\n"))
            << cases[i].occurrence << "\nin:\n"
            << out;
    }
    // The UTF-16 file must be listed too. The line checks above could be met by any one of the
    // three files.
    EXPECT_TRUE(Contains(out, Utf8(top / "alpha.rc"))) << out;

    const ProcessResult result =
        RunQuorvel({"--yes", "--keep-case", "--line-ends", "keep", Utf8(top), "betaMax"});
    EXPECT_EQ(result.status, 0) << result.err;
    const Tree after = SnapshotTree(run.Path());
    // The new text is betaMax, yet the folder is expected as BetaMax, because each name follows
    // the case of the occurrence it replaces, just like the contents.
    const Tree wanted = {{"BetaMax", "<folder>"},
                         {"BetaMax/betamax.rc", Utf16Le(wideExpected)},
                         {"BetaMax/BETAMAX.H", "\xEF\xBB\xBF" + expected},
                         {"BetaMax/BetaMaxApp.cpp", expected},
                         {"BetaMax/betaMax.txt", ""}};
    EXPECT_EQ(after, wanted);
}

#if !defined(_WIN32)
// Whether the project's one source and one resource script compile; the tools' log if not.
testing::AssertionResult SourceAndScriptBuild(const fs::path& project)
{
    for (const BuildResult& built : {CompileSources(project), CompileResources(project)})
    {
        // The step count is checked as well as the success: a build that found nothing to compile
        // would also report no error.
        if (!built.ok || built.steps != 1)
        {
            return testing::AssertionFailure() << built.log;
        }
    }
    return testing::AssertionSuccess();
}
#endif

// A project whose files spell the old text in other cases than the folder's: its project file
// and #include lines name alpha.rc, ALPHA.H and CAlphaApp.cpp. Under every rule the names change
// exactly where the lines that name them do, so the project still builds and every reference
// resolves.
TEST_F(QuorvelCliTest, NamesFollowTheContentsRuleAndTheProjectStillBuilds)
{
    // Names three files, each in the spelling it has on disk. Together with the two #include lines
    // in the script and the source that makes the five references counted below.
    const std::string vcxproj =
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<Project DefaultTargets=\"Build\" "
        "xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\r\n"
        "  <ItemGroup>\r\n    <ClCompile Include=\"CAlphaApp.cpp\" />\r\n  </ItemGroup>\r\n"
        "  <ItemGroup>\r\n    <ClInclude Include=\"ALPHA.H\" />\r\n  </ItemGroup>\r\n"
        "  <ItemGroup>\r\n    <ResourceCompile Include=\"alpha.rc\" />\r\n  </ItemGroup>\r\n"
        "</Project>\r\n";
    // Saved as UTF-16 further down, so the include in the script has to be found and changed in
    // that encoding.
    const std::u16string rc = u"#include \"ALPHA.H\"\r\n\r\nSTRINGTABLE\r\nBEGIN\r\n"
                              u"    IDS_ALPHA               \"Alpha\"\r\nEND\r\n";
    // The class is hidden from the resource compiler by RC_INVOKED, since the script includes this
    // header as well and needs just the number.
    const std::string header = "#pragma once\r\n#define IDS_ALPHA 101\r\n#ifndef RC_INVOKED\r\n"
                               "class CAlphaApp\r\n{\r\npublic:\r\n    int Run();\r\n};\r\n"
                               "#endif\r\n";
    const std::string source = "#include \"ALPHA.H\"\r\n\r\nint CAlphaApp::Run()\r\n{\r\n"
                               "    return IDS_ALPHA;\r\n}\r\n";
    // The names are in byte order, capitals before small letters, to match the sorted listing.
    // ALPHA.H and alpha.rc separate the rules: they become Beta by default, stay under
    // --match-case and give BETA.H and beta.rc under --keep-case. Under --whole, CAlphaApp.cpp
    // keeps its name because "Alpha" is only part of a word there.
    const struct
    {
        std::vector<std::string> options;
        std::vector<std::string> names; // the files afterwards
        const char* include;            // the #include line afterwards
    } cases[] = {
        {{}, {"Beta.H", "Beta.rc", "Beta.vcxproj", "CBetaApp.cpp"}, "#include \"Beta.H\""},
        {{"--match-case"},
         {"ALPHA.H", "Beta.vcxproj", "CBetaApp.cpp", "alpha.rc"},
         "#include \"ALPHA.H\""},
        {{"--whole"},
         {"Beta.H", "Beta.rc", "Beta.vcxproj", "CAlphaApp.cpp"},
         "#include \"Beta.H\""},
        {{"--keep-case"},
         {"BETA.H", "Beta.vcxproj", "CBetaApp.cpp", "beta.rc"},
         "#include \"BETA.H\""},
    };
    for (const auto& c : cases)
    {
        std::string label;
        for (const std::string& option : c.options)
        {
            label += option;
        }
        SCOPED_TRACE(label.empty() ? "ignoring case" : label);
        TempFolder run;
        const fs::path top = run / "Alpha";
        WriteFileBytes(top / "Alpha.vcxproj", vcxproj);
        WriteFileBytes(top / "alpha.rc", Utf16Le(rc));
        WriteFileBytes(top / "ALPHA.H", header);
        WriteFileBytes(top / "CAlphaApp.cpp", source);
#if !defined(_WIN32)
        // The project must build before the run, so that a failure afterwards can be put down to
        // the renaming.
        ASSERT_TRUE(SourceAndScriptBuild(top));
#endif
        std::vector<std::string> args = {"--yes", "--no-journal"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(Utf8(top));
        args.push_back("Beta");
        const ProcessResult result = RunQuorvel(args);
        EXPECT_EQ(result.status, 0) << result.err;
        // Three from the project file and two includes. A name changed without the line that names
        // it, or the reverse, would lower the number that resolve.
        EXPECT_TRUE(Contains(result.out, "Check: all 5 references resolve.")) << result.out;

        const fs::path renamed = run / "Beta";
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(renamed))
        {
            names.push_back(CString(entry.path().filename().u16string()).ToUtf8());
        }
        // A directory is listed in no particular order, so the names are sorted before they are
        // compared.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names);
        const std::string cpp = *std::find_if(
            names.begin(), names.end(), [](const std::string& n) { return n.ends_with(".cpp"); });
        // Only the first bytes are compared: the include is the first line of the source.
        EXPECT_EQ(ReadFileBytes(renamed / cpp).substr(0, std::string(c.include).size()), c.include);
        // A second, separate run looks at the files as they are on disk and so confirms the check
        // printed by the run itself.
        const ProcessResult check = RunQuorvel({"--check", Utf8(renamed)});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
#if !defined(_WIN32)
        // On a file system that tells case apart, this fails if an include differs from the file's
        // name by a single letter's case.
        EXPECT_TRUE(SourceAndScriptBuild(renamed));
#endif
    }
}

// Whole words see past the 511-unit pieces; a file where nothing is replaced is not written (nor
// listed by the dry run) in text mode; kept case goes by the letters' own case.
TEST_F(QuorvelCliTest, PiecesLineEndsAndKeptCaseAsTheReadmeSays)
{
    {
        TempFolder run;
        const fs::path top = run / "Alpha";
        const std::string text =
            std::string(511, '0') + "Alpha\n" + std::string(506, ' ') + "Alpha_1\n";
        WriteFileBytes(top / "main.cpp", text);
        const ProcessResult result = RunQuorvel(
            {"--yes", "--no-check", "--no-journal", "--whole", "--no-names", Utf8(top), "Beta"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(ReadFileBytes(top / "main.cpp"), text);
    }
    // The old text is there in some case, but no occurrence is replaced under the rule.
    const struct
    {
        // In CAlphaApp the old text is part of a word, and "alpha" differs in case, so neither
        // rule allows a replacement.
        const char* rule;
        const char* text;
    } untouched[] = {{"--whole", "class CAlphaApp;\n"}, {"--match-case", "int alpha;\n"}};
    for (const auto& c : untouched)
    {
        SCOPED_TRACE(c.rule);
        TempFolder run;
        const fs::path top = run / "Alpha";
        WriteFileBytes(top / "app.h", c.text);
        WriteFileBytes(top / "other.h", "int x;\n");
        // The crlf mode makes a write visible: the files have bare line feeds, so one that was
        // saved again would come back with carriage returns.
        const std::vector<std::string> options = {"--no-check", "--no-journal", c.rule,
                                                  "--no-names", "--line-ends",  "crlf"};
        std::vector<std::string> dryArgs = {"--dry-run"};
        dryArgs.insert(dryArgs.end(), options.begin(), options.end());
        dryArgs.push_back(Utf8(top));
        dryArgs.push_back("Beta");
        const ProcessResult dry = RunQuorvel(dryArgs);
        EXPECT_EQ(dry.status, 0) << dry.err;
        // A file that will not be written may not be announced either.
        EXPECT_FALSE(Contains(dry.out, "rewrite ")) << dry.out;
        std::vector<std::string> args = {"--yes"};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(Utf8(top));
        args.push_back("Beta");
        const ProcessResult result = RunQuorvel(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(ReadFileBytes(top / "app.h"), c.text);
        // This file does not contain the old text in any form, and its line ends must stay too.
        EXPECT_EQ(ReadFileBytes(top / "other.h"), "int x;\n");
    }
    {
        TempFolder run;
        // The literals are split after the escape because "c" and "C" are hexadecimal digits and
        // would be read as part of it.
        const fs::path top = run / fs::u8path("\xC3\x89"
                                              "clair");
        WriteFileBytes(top / fs::u8path("\xC3\x89"
                                        "clair.cpp"),
                       "\xC3\x89"
                       "clair \xC3\x89"
                       "CLAIR\n");
        const ProcessResult result =
            RunQuorvel({"--yes", "--no-check", "--no-journal", "--keep-case", "--line-ends", "keep",
                        Utf8(top), "Beta"});
        EXPECT_EQ(result.status, 0) << result.err;
        // The first letter is one beyond ASCII and counts as a capital by its own case: followed
        // by small letters it gives "Beta", followed by capitals "BETA". File and folder names
        // follow the same rule.
        EXPECT_EQ(ReadFileBytes(run / "Beta" / "Beta.cpp"), "Beta BETA\n");
    }
}

TEST_F(QuorvelCliTest, AnswersOnTheTerminal)
{
    // An empty answer counts as yes, and a whole word is accepted in place of its letter. "maybe"
    // is no answer, so the "no" typed after it decides. The end of the input is treated like a
    // refusal, with status 3.
    const struct
    {
        const char* typed;
        int status;
    } cases[] = {
        {"y\n", 0}, {"\n", 0},          {"Yes\n", 0},     {"n\n", 3},
        {"c\n", 3}, {"maybe\nno\n", 3}, {kEndOfInput, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        TempFolder run;
        fs::copy(root / "Alpha", run / "Alpha", fs::copy_options::recursive);
        const std::string path = Utf8(run / "Alpha");
        const ProcessResult result = RunQuorvelOnTerminal({path, "Beta"}, c.typed);
        EXPECT_EQ(result.status, c.status);
        const std::string shown = WithoutCarriageReturns(result.err);
        // The helper for pseudo-terminals waits for the end of this question before it types, so a
        // change of its wording has to be made there too.
        EXPECT_TRUE(Contains(shown, "Are you Sure ?\nDo you Confirm to Change\nthe Name of the "
                                    "Project: 'Alpha'\nwith the New Name: 'Beta'\nin Directory: " +
                                        path + " ?\n[Y]es, [n]o, [c]ancel:"))
            << shown;
        // One flag for three checks: after status 0 the new tree exists, the old one is gone and
        // the summary was printed; after status 3 it is the other way round.
        const bool ran = c.status == 0;
        EXPECT_EQ(fs::exists(run / "Beta" / "BetaApp.cpp"), ran);
        EXPECT_EQ(fs::exists(run / "Alpha" / "AlphaApp.cpp"), !ran);
        EXPECT_EQ(Contains(result.out, "Project Name Changed:\n"), ran);
    }
}

TEST_F(QuorvelCliTest, ProgressShowsOnATerminal)
{
    // Nothing needs to be typed, since --yes takes the question away; the terminal is there for
    // the progress display.
    const ProcessResult onTerminal = RunQuorvelOnTerminal({"--yes", folder, "Beta"}, "");
    EXPECT_EQ(onTerminal.status, 0);
    // The final counts stay on the terminal.
    EXPECT_TRUE(Contains(WithoutCarriageReturns(onTerminal.err),
                         "Files seen: 3, rewritten: 3, names changed: 3\n"))
        << onTerminal.err;
    // An exact comparison: progress belongs on the terminal alone and must not mix with the
    // summary in the output file.
    EXPECT_EQ(onTerminal.out, Summary("Alpha", "Beta") + FixtureCheck(Utf8(root / "Beta")));
}

} // namespace

TEST_F(QuorvelCliTest, TheDryRunAndTheRunWarnOfASolutionAboveAndOfIdentifiersTheNewTextBreaks)
{
    // The project folder inside the sample's solution folder: Alpha.sln above it names
    // Alpha\Alpha.vcxproj, which the run renames.
    TempFolder dryTree;
    // Separate copies, so the real run starts from the untouched sample and its messages can be
    // set against those of the dry run.
    TempFolder realTree;
    fs::copy(QUORVEL_SAMPLES "/Alpha", dryTree / "Alpha", fs::copy_options::recursive);
    fs::copy(QUORVEL_SAMPLES "/Alpha", realTree / "Alpha", fs::copy_options::recursive);
    // The wording before a run: what will happen, with advice to choose another folder. The real
    // run's text below speaks of what has happened.
    const std::string solution =
        "quorvel: warning: Alpha.sln in the folder above names Alpha\\Alpha.vcxproj and keeps "
        "naming it: the solution will no longer find its project. Choose the folder above to "
        "rename both.\n";
    // The space in "My Shop" makes it unusable inside a C++ name, so a word such as AlphaVersion
    // would fall into two. The run warns but does not refuse, since the text is fine for names of
    // files.
    const std::string identifier = "quorvel: warning: 'My Shop' is no C++ identifier, yet 'Alpha' "
                                   "stands inside ";
    // The inner Alpha folder is chosen, so the solution file lies outside the run and cannot be
    // rewritten along with the project.
    const ProcessResult dry =
        RunQuorvel({"--dry-run", Utf8(dryTree / "Alpha" / "Alpha"), "My Shop"});
    EXPECT_NE(dry.err.find(solution), std::string::npos) << dry.err;
    EXPECT_NE(dry.err.find(identifier), std::string::npos) << dry.err;
    EXPECT_NE(dry.err.find("AlphaVersion would become My ShopVersion."), std::string::npos)
        << dry.err;

    const ProcessResult real = RunQuorvel({"--yes", Utf8(realTree / "Alpha" / "Alpha"), "My Shop"});
    EXPECT_NE(real.err.find("quorvel: warning: Alpha.sln in the folder above names "
                            "Alpha\\Alpha.vcxproj and still names it: the solution no longer "
                            "finds its project. Run on the folder above to rename both.\n"),
              std::string::npos)
        << real.err;
    EXPECT_NE(real.err.find("AlphaVersion became My ShopVersion."), std::string::npos) << real.err;
    // Choosing the solution's folder renames both: no warning of a solution above.
    TempFolder whole;
    fs::copy(QUORVEL_SAMPLES "/Alpha", whole / "Alpha", fs::copy_options::recursive);
    // "Shop" is a valid identifier and the folder holds the solution as well, so neither reason
    // for a warning is left.
    const ProcessResult both = RunQuorvel({"--dry-run", Utf8(whole / "Alpha"), "Shop"});
    EXPECT_EQ(both.err.find("warning"), std::string::npos) << both.err;
}
