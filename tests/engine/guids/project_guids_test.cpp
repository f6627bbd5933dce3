// Project GUIDs in the text of solution and project files: what defines one, what refers to one,
// and replacements that keep everything else, in every encoding Visual Studio saves.
#include "engine/guids/project_guids.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// An application, a library it references and a project outside the tree, in a solution folder.
const GuidKey kApp = "5E2C9A74-31B8-4D6F-A0C3-8F17B64D2E95";
const GuidKey kLib = "C8A41F26-9D07-4B3E-8E52-71F0A9D6B4C2";
const GuidKey kOutside = "0B0E4F1A-2222-4333-8444-555566667777";
const GuidKey kFolder = "2A9E3D0C-1B2C-4D3E-9F40-A1B2C3D4E5F6"; // a solution folder
const GuidKey kSolution = "A6D1F0B2-7C43-4E8A-9B15-2D60C8E4F371";
const GuidKey kCppType = "8BC9CEB8-8B4A-11D0-8D11-00A0C91BC942";
const GuidKey kFolderType = "2150E333-8FDC-42A3-9474-1A3956D46DE8";
const GuidKey kNewApp = "11111111-AAAA-4BBB-8CCC-DDDDDDDDDDDD";
const GuidKey kNewLib = "22222222-EEEE-4FFF-9AAA-BBBBBBBBBBBB";
const GuidKey kNewSolution = "33333333-CCCC-4DDD-ACCC-EEEEEEEEEEEE";

std::string Lower(std::string text)
{
    for (char& ch : text)
    {
        ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
    }
    return text;
}

// A solution as Visual Studio saves it, with GUIDs put in by a function, so the expected text
// after a replacement is the same solution with other GUIDs.
std::string Solution(const GuidKey& app, const GuidKey& lib, const GuidKey& solution)
{
    return "\xEF\xBB\xBF\r\n"
           "Microsoft Visual Studio Solution File, Format Version 12.00\r\n"
           "# Visual Studio Version 16\r\n"
           "Project(\"{" +
           kCppType + "}\") = \"Alpha\", \"Alpha\\Alpha.vcxproj\", \"{" + app +
           "}\"\r\n"
           "\tProjectSection(ProjectDependencies) = postProject\r\n"
           "\t\t{" +
           lib + "} = {" + lib +
           "}\r\n"
           "\tEndProjectSection\r\n"
           "EndProject\r\n"
           "Project(\"{" +
           kCppType + "}\") = \"AlphaLib\", \"AlphaLib\\AlphaLib.vcxproj\", \"{" + Lower(lib) +
           "}\"\r\n"
           "EndProject\r\n"
           "Project(\"{" +
           kCppType + "}\") = \"Shared\", \"..\\Shared\\Shared.vcxproj\", \"{" + kOutside +
           "}\"\r\n"
           "EndProject\r\n"
           "Project(\"{" +
           kFolderType + "}\") = \"Libraries\", \"Libraries\", \"{" + kFolder +
           "}\"\r\n"
           "EndProject\r\n"
           "Global\r\n"
           "\tGlobalSection(ProjectConfigurationPlatforms) = postSolution\r\n"
           "\t\t{" +
           app +
           "}.Debug|x64.ActiveCfg = Debug|x64\r\n"
           "\t\t{" +
           app +
           "}.Debug|x64.Build.0 = Debug|x64\r\n"
           "\t\t{" +
           lib +
           "}.Release|Win32.ActiveCfg = Release|Win32\r\n"
           "\t\t{" +
           kOutside +
           "}.Debug|x64.ActiveCfg = Debug|x64\r\n"
           "\tEndGlobalSection\r\n"
           "\tGlobalSection(NestedProjects) = preSolution\r\n"
           "\t\t{" +
           lib + "} = {" + kFolder +
           "}\r\n"
           "\t\t{" +
           kOutside + "} = {" + kFolder +
           "}\r\n"
           "\tEndGlobalSection\r\n"
           "\tGlobalSection(ExtensibilityGlobals) = postSolution\r\n"
           "\t\tSolutionGuid = {" +
           solution +
           "}\r\n"
           "\tEndGlobalSection\r\n"
           "EndGlobal\r\n";
}

// The application's project: its own GUID and a reference to the library (in lower case, as
// some versions write it) and one to the project outside the tree.
std::string AppProject(const GuidKey& app, const GuidKey& lib)
{
    return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
           "<Project DefaultTargets=\"Build\" "
           "xmlns=\"http://schemas.microsoft.com/developer/msbuild/2003\">\r\n"
           "  <PropertyGroup Label=\"Globals\">\r\n"
           "    <ProjectGuid>{" +
           app +
           "}</ProjectGuid>\r\n"
           "    <RootNamespace>Alpha</RootNamespace>\r\n"
           "  </PropertyGroup>\r\n"
           "  <ItemGroup>\r\n"
           "    <ProjectReference Include=\"..\\AlphaLib\\AlphaLib.vcxproj\">\r\n"
           "      <Project>{" +
           Lower(lib) +
           "}</Project>\r\n"
           "    </ProjectReference>\r\n"
           "    <ProjectReference Include=\"..\\..\\Shared\\Shared.vcxproj\">\r\n"
           "      <Project>{" +
           kOutside +
           "}</Project>\r\n"
           "    </ProjectReference>\r\n"
           "  </ItemGroup>\r\n"
           "</Project>\r\n";
}

const GuidMap kMap = {{kApp, kNewApp}, {kLib, kNewLib}, {kSolution, kNewSolution}};

// "{" + key + "}" (built so, since some compilers warn wrongly about the operator's copies).
std::string Braced(const std::string& key)
{
    return std::string("{").append(key).append("}");
}

std::string Utf16(const std::string& ascii, bool bigEndian)
{
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char ch : ascii)
    {
        bytes += bigEndian ? std::string{'\0', ch} : std::string{ch, '\0'};
    }
    return bytes;
}

} // namespace

TEST(GuidFileKind, ByExtensionInAnyCase)
{
    EXPECT_EQ(GuidFileKindOf(u"Alpha.sln"), GuidFileKind::Solution);
    EXPECT_EQ(GuidFileKindOf(u"ALPHA.SLN"), GuidFileKind::Solution);
    EXPECT_EQ(GuidFileKindOf(u"Alpha.vcxproj"), GuidFileKind::VcxProject);
    EXPECT_EQ(GuidFileKindOf(u"Alpha.vcproj"), GuidFileKind::VcProject);
    EXPECT_EQ(GuidFileKindOf(u"Alpha.vcxproj.filters"), GuidFileKind::None);
    EXPECT_EQ(GuidFileKindOf(u"Alpha.vcxproj.user"), GuidFileKind::None);
    EXPECT_EQ(GuidFileKindOf(u"sln"), GuidFileKind::None);
}

TEST(FindDefinedGuids, EachKindDefinesItsOwn)
{
    EXPECT_EQ(FindDefinedGuids(AppProject(kApp, kLib), GuidFileKind::VcxProject),
              std::vector<GuidKey>{kApp});
    // A solution defines its own GUID only: its projects are defined by their files.
    EXPECT_EQ(FindDefinedGuids(Solution(kApp, kLib, kSolution), GuidFileKind::Solution),
              std::vector<GuidKey>{kSolution});
    const std::string vcproj = "<?xml version=\"1.0\" encoding=\"Windows-1252\"?>\r\n"
                               "<VisualStudioProject\r\n\tProjectType=\"Visual C++\"\r\n"
                               "\tName=\"Alpha\"\r\n\tProjectGUID=\"{" +
                               Lower(kApp) + "}\"\r\n\tKeyword=\"Win32Proj\"\r\n\t>\r\n";
    EXPECT_EQ(FindDefinedGuids(vcproj, GuidFileKind::VcProject), std::vector<GuidKey>{kApp});
    // Without braces, and with the element given twice (one per configuration).
    EXPECT_EQ(FindDefinedGuids("<ProjectGuid>" + kApp + "</ProjectGuid><projectguid> {" + kLib +
                                   "}</projectguid>",
                               GuidFileKind::VcxProject),
              (std::vector<GuidKey>{kApp, kLib}));
    // Neither another element nor a reference defines anything.
    EXPECT_TRUE(FindDefinedGuids("<ProjectGuidX>{" + kApp + "}</ProjectGuidX><Project>{" + kLib +
                                     "}</Project>",
                                 GuidFileKind::VcxProject)
                    .empty());
    EXPECT_TRUE(FindDefinedGuids("SolutionGuid {" + kApp + "}", GuidFileKind::Solution).empty());
    EXPECT_TRUE(FindDefinedGuids(AppProject(kApp, kLib), GuidFileKind::None).empty());
}

TEST(ReplaceGuids, EveryReferenceFollowsAndNothingElseChanges)
{
    std::string solution = Solution(kApp, kLib, kSolution);
    // Project(...) line, dependencies (both sides), configurations, nested projects, the
    // solution's own GUID; the types, the solution folder and the outside project stay.
    EXPECT_EQ(ReplaceGuids(solution, GuidFileKind::Solution, kMap), 9);
    EXPECT_EQ(solution, Solution(kNewApp, kNewLib, kNewSolution));

    std::string project = AppProject(kApp, kLib);
    EXPECT_EQ(CountGuids(project, GuidFileKind::VcxProject, kMap), 2);
    EXPECT_EQ(ReplaceGuids(project, GuidFileKind::VcxProject, kMap), 2);
    EXPECT_EQ(project, AppProject(kNewApp, kNewLib));
}

TEST(ReplaceGuids, EachOccurrenceKeepsItsLetterCaseAndBraces)
{
    const struct
    {
        std::string before;
        std::string after;
    } cases[] = {
        {Braced(kApp), Braced(kNewApp)},
        {Braced(Lower(kApp)), Braced(Lower(kNewApp))},
        {kApp, kNewApp},
        {"\"" + kApp + "\"", "\"" + kNewApp + "\""},
        // Mixed: each group as the group it replaces; one of digits alone as the whole.
        {"{5e2c9a74-31B8-4d6f-a0c3-8f17b64d2e95}", "{11111111-AAAA-4bbb-8ccc-dddddddddddd}"},
        {"{c8a41f26-9d07-4B3E-8e52-71F0A9D6B4C2}", "{22222222-eeee-4FFF-9aaa-BBBBBBBBBBBB}"},
        {"{5E2C9A74-31b8-4D6F-A0C3-8F17B64D2E95}", "{11111111-aaaa-4BBB-8CCC-DDDDDDDDDDDD}"},
    };
    for (const auto& c : cases)
    {
        std::string text = c.before;
        EXPECT_EQ(ReplaceGuids(text, GuidFileKind::VcxProject, kMap), 1) << c.before;
        EXPECT_EQ(text, c.after);
    }
}

TEST(ReplaceGuids, OnlyWholeGuidsOfTheMap)
{
    const std::string untouched[] = {
        "0" + kApp,               // part of a longer run of digits
        kApp + "0",               //
        "-" + kApp,               //
        kApp.substr(0, 35) + "G", // not a GUID
        "{" + kOutside + "}",     // not a project of the tree
        "5E2C9A74_31B8-4D6F-A0C3-8F17B64D2E95",
        "",
    };
    for (const std::string& text : untouched)
    {
        std::string copy = text;
        EXPECT_EQ(ReplaceGuids(copy, GuidFileKind::Solution, kMap), 0) << text;
        EXPECT_EQ(copy, text);
    }
    // Two GUIDs side by side, each standing alone between its braces.
    std::string pair = "{" + kApp + "}{" + kLib + "}";
    EXPECT_EQ(ReplaceGuids(pair, GuidFileKind::Solution, kMap), 2);
    EXPECT_EQ(pair, "{" + kNewApp + "}{" + kNewLib + "}");
}

TEST(ReplaceGuids, AProjectTypeStaysEvenWhenItEqualsAProjectGuid)
{
    // Only a project's type stands first in a Project("{...}") line; elsewhere the same GUID is
    // a reference.
    const std::string line = "Project(\"{" + kApp + "}\") = \"X\", \"X.vcxproj\", \"{" + kApp +
                             "}\"\r\n  Project(\"{" + kApp + "}\")\r\nMyProject(\"{" + kApp +
                             "}\")\r\n";
    std::string text = line;
    EXPECT_EQ(ReplaceGuids(text, GuidFileKind::Solution, kMap), 2);
    EXPECT_EQ(text, "Project(\"{" + kApp + "}\") = \"X\", \"X.vcxproj\", \"{" + kNewApp +
                        "}\"\r\n  Project(\"{" + kApp + "}\")\r\nMyProject(\"{" + kNewApp +
                        "}\")\r\n");
    // In a project file the rule does not apply.
    text = line;
    EXPECT_EQ(ReplaceGuids(text, GuidFileKind::VcxProject, kMap), 4);
}

TEST(ReplaceGuids, Utf16FilesByCodeUnitAndAnsiFilesByByte)
{
    const std::string before = Solution(kApp, kLib, kSolution).substr(3); // without UTF-8's mark
    const std::string after = Solution(kNewApp, kNewLib, kNewSolution).substr(3);
    for (const bool bigEndian : {false, true})
    {
        SCOPED_TRACE(bigEndian ? "UTF-16 BE" : "UTF-16 LE");
        std::string text = Utf16(before, bigEndian);
        EXPECT_EQ(FindDefinedGuids(text, GuidFileKind::Solution), std::vector<GuidKey>{kSolution});
        EXPECT_EQ(ReplaceGuids(text, GuidFileKind::Solution, kMap), 9);
        EXPECT_EQ(text, Utf16(after, bigEndian));
    }
    // A byte above 127 right before a GUID (an ANSI or UTF-8 letter) is no digit.
    std::string ansi = "Name=\"Caf\xE9\"{" + kApp + "}\xE9";
    EXPECT_EQ(ReplaceGuids(ansi, GuidFileKind::VcProject, kMap), 1);
    EXPECT_EQ(ansi, "Name=\"Caf\xE9\"{" + kNewApp + "}\xE9");
    // UTF-16 without its signature is not read as UTF-16: nothing is found, nothing changes.
    std::string unsigned16 = Utf16(before, false).substr(2);
    const std::string kept = unsigned16;
    EXPECT_EQ(ReplaceGuids(unsigned16, GuidFileKind::Solution, kMap), 0);
    EXPECT_EQ(unsigned16, kept);
}

TEST(GuidFromRandomBytes, IsAVersionFourGuid)
{
    const uint8_t zeros[16] = {};
    EXPECT_EQ(GuidFromRandomBytes(zeros), "00000000-0000-4000-8000-000000000000");
    uint8_t ones[16];
    for (uint8_t& byte : ones)
    {
        byte = 0xFF;
    }
    EXPECT_EQ(GuidFromRandomBytes(ones), "FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF");
    const uint8_t counting[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                  0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(GuidFromRandomBytes(counting), "01234567-89AB-4DEF-8123-456789ABCDEF");
    EXPECT_EQ(ShownGuid(kApp).ToUtf8(), "{" + kApp + "}");
}
