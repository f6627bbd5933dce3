// What each kind of project file names, read from its text alone.
#include "engine/check/reference_parsers.h"

#include "engine/text/text_decoding.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

// "line:path (kind)" for each reference, in order.
std::vector<std::string> Listed(const std::vector<FileReference>& references)
{
    // Turns each reference into one string, so EXPECT_EQ compares line, path, kind and order
    // together. A path reported on the wrong line fails just as a missing one does.
    std::vector<std::string> out;
    for (const FileReference& reference : references)
    {
        out.push_back(std::to_string(reference.line) + ":" + reference.path.ToUtf8() + " (" +
                      ReferenceKindName(reference.kind) + ")");
    }
    return out;
}

// One input with the references it must give. The text is a plain C string, so it ends at its
// first zero byte. UTF-16 input cannot be a case here and has to be built as a std::string with a
// length.
struct Case
{
    const char* name;
    const char* text; // UTF-8
    // In order of appearance, in the form Listed makes. An empty list is a real expectation: the
    // text must give no reference at all.
    std::vector<std::string> expected;
};

// Goes in through ReferencesIn, so the choice of parser by file type is tested along with the
// parser itself. Tests that need one parser alone call it directly.
void Check(ReferenceFileType type, const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        // Puts the case's name into the failure output. EXPECT_EQ does not stop the loop, so one
        // run shows each case that fails.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Listed(ReferencesIn(type, CString::FromUtf8(c.text))), c.expected);
    }
}

TEST(ReferenceParsers, Solution)
{
    Check(
        ReferenceFileType::Solution,
        {
            {"a project",
             "\xEF\xBB\xBF\r\nMicrosoft Visual Studio Solution File, Format Version 12.00\r\n"
             "Project(\"{8BC9CEB8-8B4A-11D0-8D11-00A0C91BC942}\") = \"Alpha\", "
             "\"Alpha\\Alpha.vcxproj\", \"{5E2C9A74-31B8-4D6F-A0C3-8F17B64D2E95}\"\r\n"
             "EndProject\r\n",
             {"3:Alpha\\Alpha.vcxproj (solution project)"}},
            {"solution folders name no file; web sites neither",
             "Project(\"{2150E333-8FDC-42A3-9474-1A3956D46DE8}\") = \"Docs\", \"Docs\", \"{1}\"\n"
             "Project(\"{2150e333-8fdc-42a3-9474-1a3956d46de8}\") = \"x\", \"x\", \"{2}\"\n"
             "Project(\"{E24C65DC-7377-472B-9ABA-BC803B73C61A}\") = \"Web\", "
             "\"http://localhost/Web\", \"{3}\"\n"
             "\tProject(\"{8BC9CEB8-8B4A-11D0-8D11-00A0C91BC942}\") = \"Lib\", "
             "\"..\\lib/Lib.vcxproj\", \"{4}\"\n",
             {"4:..\\lib/Lib.vcxproj (solution project)"}},
            {"not a project line", "# Project(\"x\") = \"a\", \"b\", \"c\"\nProjectSection\n", {}},
        });
}

TEST(ReferenceParsers, MsBuildItemsAndImports)
{
    Check(ReferenceFileType::MsBuildProject,
          {
              {"items of every kind, on their lines",
               "<Project>\r\n"
               "  <ItemGroup Label=\"ProjectConfigurations\">\r\n"
               "    <ProjectConfiguration Include=\"Debug|Win32\">\r\n"
               "  </ItemGroup>\r\n"
               "  <ItemGroup>\r\n"
               "    <ClCompile Include=\"Alpha.cpp\" />\r\n"
               "    <ClInclude\r\n      Include='res\\Alpha.h'>\r\n"
               "    <ResourceCompile Include=\"Alpha.rc\" />\r\n"
               "    <None Include=\"res\\Alpha.rc2\" /><Image Include=\"res\\Alpha.ico\" />\r\n"
               "    <Text Include=\"ReadMe.txt\" />\r\n"
               "    <Manifest Include=\"Alpha.manifest\" />\r\n"
               "    <Midl Include=\"Alpha.idl\" />\r\n"
               "    <CustomBuild Include=\"gen.py\" />\r\n"
               "    <ProjectReference Include=\"..\\Lib\\Lib.vcxproj\">\r\n"
               "  </ItemGroup>\r\n"
               "</Project>",
               {"6:Alpha.cpp (project item)", "8:res\\Alpha.h (project item)",
                "9:Alpha.rc (project item)", "10:res\\Alpha.rc2 (project item)",
                "10:res\\Alpha.ico (project item)", "11:ReadMe.txt (project item)",
                "12:Alpha.manifest (project item)", "13:Alpha.idl (project item)",
                "14:gen.py (project item)", "15:..\\Lib\\Lib.vcxproj (project item)"}},
              {"properties, wildcards and items that name no file are left out",
               "<ClCompile Include=\"$(IntDir)gen.cpp\" />\n"
               "<ClCompile Include=\"src\\*.cpp\" /><ClCompile Include=\"a?.cpp\" />\n"
               "<ClCompile Include=\"@(Generated)\" /><None Include=\"%(Identity).x\" />\n"
               "<Filter Include=\"Source Files\" /><Reference Include=\"System\" />\n"
               "<PackageReference Include=\"zlib\" /><ProjectCapability Include=\"x\" />\n"
               "<Folder Include=\"docs\\\" />\n",
               {}},
              {"marks without a parenthesis are plain characters",
               "<None Include=\"a$b%c@d.txt;(e)$.txt;50%\" /><None Include=\"x$ (y)\" />",
               {"1:a$b%c@d.txt (project item)", "1:(e)$.txt (project item)", "1:50% (project item)",
                "1:x$ (y) (project item)"}},
              {"the own folder of a shared item project is the file's folder",
               "<ClCompile Include=\"$(MSBuildThisFileDirectory)Shared.cpp\" />",
               {"1:Shared.cpp (project item)"}},
              {"several values, entities",
               "<None Include=\"a.txt;b&amp;c.txt; ;&#x41;.txt\" />",
               {"1:a.txt (project item)", "1:b&c.txt (project item)", "1:A.txt (project item)"}},
              {"imports, with or without properties",
               "<Import Project=\"$(VCTargetsPath)\\Microsoft.Cpp.props\" />\n"
               "<Import Project=\"..\\Common.props\" Condition=\"exists('x')\" />\n",
               {"2:..\\Common.props (project import)"}},
              {"comments and declarations hold no items",
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<!-- <ClCompile Include=\"old.cpp\" /> -->\n"
               "<![CDATA[ <ClCompile Include=\"data.cpp\" /> ]]>\n"
               "<ClCompile Include=\"new.cpp\"/>",
               {"4:new.cpp (project item)"}},
          });
}

// Items of every length at every indentation, with and without entities, one or two a line:
// each found on its own line, wherever it falls in the blocks the markup is read in.
TEST(ReferenceParsers, MsBuildItemsOfEveryLengthOnTheirLines)
{
    // The expected list is built beside the text in the same loop, so both must be extended
    // together and in the same order.
    std::string text = "<Project>\r\n";
    std::vector<std::string> expected;
    int line = 1;
    for (size_t length = 1; length <= 40; ++length)
    {
        // Length 1 gives "b" and length 26 comes round to "a", so items of neighbouring lengths
        // also differ in their letter.
        const std::string name(length, static_cast<char>('a' + length % 26));
        // The indentation runs from 0 to 8 blanks and starts over every nine items, while the name
        // keeps growing. Tags and quotes therefore fall at ever different offsets in the text.
        text += std::string(length % 9, ' ') + "<ClCompile Include=\"" + name + ".cpp\" />";
        ++line;
        expected.push_back(std::to_string(line) + ":" + name + ".cpp (project item)");
        // Every third length puts a second element on the same line, with single quotes, an
        // entity, two values and a ">" inside a later attribute. For length 3 the name is "ddd",
        // and the value "ddd&amp;.txt;xddd" must give "ddd&.txt" and "xddd". The line counter
        // stays as it is, because no line end comes between the two elements.
        if (length % 3 == 0)
        {
            text += "<None Include='" + name + "&amp;.txt;x" + name + "' Label=\"a>b\"/>";
            expected.push_back(std::to_string(line) + ":" + name + "&.txt (project item)");
            expected.push_back(std::to_string(line) + ":x" + name + " (project item)");
        }
        // Even lengths end in CR LF and odd ones in LF alone. Either counts as one line, so a
        // parser that counted CR as well would drift from the second item on.
        text += length % 2 == 0 ? "\r\n" : "\n";
    }
    text += "</Project>";
    EXPECT_EQ(Listed(MsBuildReferences(CString::FromUtf8(text))), expected);
}

// Unlike an MSBuild Include, a RelativePath holds one path: "a;b.cpp" stays whole. The leading
// ".\" is kept as written, the line is that of the attribute (5, while its tag opens on 4), and a
// path with a property is left out.
TEST(ReferenceParsers, VcprojRelativePaths)
{
    Check(ReferenceFileType::Vcproj,
          {
              {"files and filters",
               "<VisualStudioProject ProjectType=\"Visual C++\" Name=\"Alpha\">\r\n"
               "\t<Files>\r\n"
               "\t\t<Filter Name=\"Source Files\" Filter=\"cpp;c\">\r\n"
               "\t\t\t<File\r\n\t\t\t\tRelativePath=\".\\Alpha.cpp\"\r\n\t\t\t\t>\r\n"
               "\t\t\t</File>\r\n"
               "\t\t\t<File RelativePath=\"..\\shared\\a;b.cpp\"></File>\r\n"
               "\t\t\t<File RelativePath=\"$(SolutionDir)x.cpp\"></File>\r\n",
               {"5:.\\Alpha.cpp (project file)", "8:..\\shared\\a;b.cpp (project file)"}},
          });
}

TEST(ReferenceParsers, ResourceScripts)
{
    Check(
        ReferenceFileType::ResourceScript,
        {
            {"file resources and includes, with the script's escapes",
             "// Microsoft Visual C++ generated resource script.\r\n"
             "#include \"resource.h\"\r\n"
             "#include <winres.h>\r\n"
             "IDI_ALPHA               ICON                    \"res\\\\Alpha.ico\"\r\n"
             "IDB_LOGO BITMAP DISCARDABLE \"res\\\\Logo.bmp\" // the logo\r\n"
             "IDC_HAND CURSOR \"res/hand.cur\"\r\n"
             "IDR_DATA RCDATA \"data\\\\\"\"quoted\"\".bin\"\r\n"
             "IDR_PAGE HTML \"page.htm\"\r\n"
             "1 TYPELIB \"Alpha.tlb\"\r\n"
             "1 24 \"Alpha.manifest\"\r\n"
             "IDR_REG REGISTRY \"Alpha.rgs\"\r\n"
             "  #  include \"res\\\\Alpha.rc2\"  // non-Microsoft Visual C++ edited resources\r\n",
             {"2:resource.h (resource include)", "4:res\\Alpha.ico (resource file)",
              "5:res\\Logo.bmp (resource file)", "6:res/hand.cur (resource file)",
              "7:data\\\"quoted\".bin (resource file)", "8:page.htm (resource file)",
              "9:Alpha.tlb (resource file)", "10:Alpha.manifest (resource file)",
              "11:Alpha.rgs (resource file)", "12:res\\\\Alpha.rc2 (resource include)"}},
            {"texts that are no files",
             "IDD_ALPHA_DIALOG DIALOGEX 0, 0, 220, 80\r\n"
             "CAPTION \"Alpha\"\r\n"
             "FONT 8, \"MS Shell Dlg\", 0, 0, 0x1\r\n"
             "BEGIN\r\n"
             "    LTEXT           \"Alpha, Version 1.0\",IDC_STATIC,42,14,114,8\r\n"
             "    CONTROL \"\",IDC_X,\"Button\",BS_AUTOCHECKBOX,7,7,50,10\r\n"
             "END\r\n"
             "STRINGTABLE\r\nBEGIN\r\n    IDS_APP_TITLE           \"Alpha\"\r\n"
             "    IDS_WIDE L\"Alpha.ico\"\r\n    IDS_PAIR, \"x.ico\"\r\nEND\r\n"
             "    VALUE \"OriginalFilename\", \"Alpha.exe\"\r\n"
             "    BLOCK \"StringFileInfo\"\r\n"
             "    MENUITEM \"&About Alpha...\", IDM_ABOUT\r\n"
             "3 TEXTINCLUDE\r\nBEGIN\r\n"
             "    \"#include \"\"res\\\\Alpha.rc2\"\"\\r\\n\"\r\nEND\r\n"
             "IDI_X ICON \"x.ico\" \"y.ico\"\r\n",
             {}},
            {"comments hide statements",
             "/* IDI_OLD ICON \"old.ico\"\r\n#include \"old.h\" */ IDI_NEW ICON \"new.ico\"\r\n"
             "// #include \"gone.h\"\r\n",
             {"2:new.ico (resource file)"}},
        });
}

TEST(ReferenceParsers, SourceIncludes)
{
    Check(
        ReferenceFileType::Source,
        {
            {"quoted includes only",
             "\xEF\xBB\xBF// Alpha.cpp\r\n#include \"framework.h\"\r\n#include <windows.h>\r\n"
             "#   include   \"sub/Alpha.h\" // why\r\n#include\"res\\Alpha.rc.h\"\r\n"
             "#include MACRO_HEADER\r\n#includes \"x\"\r\n#import \"x.tlb\"\r\n",
             {"2:framework.h (include)", "4:sub/Alpha.h (include)", "5:res\\Alpha.rc.h (include)"}},
            {"comments, strings and characters",
             "/* #include \"a.h\"\n#include \"b.h\" */\n"
             "const char* s = \"/* not a comment\";\n#include \"c.h\"\n"
             "char q = '\"';\n#include \"d.h\"\n"
             "int n = 1'000'000; // C++14\n#include \"e.h\"\n"
             "const char* t = \"\\\" /*\";\n#include \"f.h\"\n",
             {"4:c.h (include)", "6:d.h (include)", "8:e.h (include)", "10:f.h (include)"}},
            {"non-Latin names",
             "#include \"\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82.h\"",
             {"1:\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82.h (include)"}},
        });
}

// The quick way from bytes finds exactly what the text finds, whatever the file holds.
TEST(ReferenceParsers, SourceIncludesFromBytesAgreeWithTheText)
{
    // The length is passed because the text is full of zero bytes, at the first of which a plain C
    // string would end. The 30 bytes are the two of the signature and fourteen UTF-16 units, up to
    // and including the closing quote.
    const std::string utf16 =
        std::string("\xFF\xFE#\0i\0n\0c\0l\0u\0d\0e\0 \0\"\0a\0.\0h\0\"\0\n\0", 30);
    // The checks after the loop pick entries by index (3, 12 and 13). A new entry put in before
    // those would make them test another text, so add new ones at the end.
    const std::vector<std::string> files = {
        "",
        "#include \"a.h\"",
        "\xEF\xBB\xBF#include \"a.h\"\r\n\t # include \"b.h\"\r\n",
        "int x; #include \"not.h\"\n  #include \"yes.h\"\n",
        "const char* s = \"#include \\\"in-string.h\\\"\";\n#include \"after.h\"\n",
        "#include // \"commented.h\"\n#include \"x.h\" // \"y.h\"\n",
        "#define A '#'\n#include \"after-char.h\"\n#\n#include\n",
        "/* #include \"hidden.h\"\n*/ #include \"visible.h\"\n#include \"z.h\"\n",
        "#include \"caf\xE9.h\"\n",                       // Latin-1
        "#include \"caf\xC3\xA9.h\"\n#include \"b.h\"\n", // UTF-8 without a signature
        "line\rstill line one\r\n#include \"two.h\"\r\n\r\n#include \"four.h\"",
        utf16,
        // Block comments: before, around and inside the directive, over several lines.
        "# /*c*/ include \"in-directive.h\"\n/*a*/#include \"after-comment.h\"\n",
        "/* one */ /* two\n#include \"hidden.h\"\n still */ # include \"shown.h\"\n#include "
        "\"c.h\"",
        "#include /* \"not-a-name.h\" */ \"name.h\"\n#include \"a.h\" /* open\n#include "
        "\"b.h\"\n*/",
        "/* never closed\n#include \"hidden.h\"\n",
        "const char* s = \"/*\"; #include \"no.h\"\n#include \"yes.h\"\n// /* not open\n#include "
        "\"z.h\"\n",
        "char c = '/'; char d = '*'; /**/\n#include \"after-empty-comment.h\"\n",
        "int n = 1'0; /* x */ char q = '\"';\n#include \"q.h\"\n",
        // Line continuations are not joined: a directive ends at its line end.
        "#include \\\n\"continued.h\"\n#define X \\\n#include \"next.h\"\n",
        // Names: spaces, properties and wildcards, escapes, an unclosed quote, no newline at the
        // end.
        "#include \"  spaced.h  \"\n#include \"$(IntDir)gen.h\"\n#include \"*.h\"\n#include "
        "\"a\\\"b.h\"\n",
        "#include \"$(MSBuildThisFileDirectory)own.h\"\n#include \"\"\n#include \"open.h",
        "#include\t\"tab.h\"\f\n\v#include \"vt.h\"\r\n#include\"x.h\"/*\n*/#include \"y.h\"",
        "#includes \"x.h\"\n#include_next \"y.h\"\n#INCLUDE \"z.h\"\n##include \"w.h\"\n",
        // Characters beyond ASCII: UTF-8 with and without a signature, Latin-1, invalid UTF-8.
        "\xEF\xBB\xBF/* \xC3\xA9 */ #include \"\xC3\xA9t\xC3\xA9.h\"\n#include \"\xE2\x82\"x.h\"\n",
        "/* caf\xE9 */\n#include \"caf\xE9.h\"\n#include \"\xC3\xA9.h\"\n",
        "\xEF\xBB\xBF#include \"bad\xC3.h\"\r\n#include \"\xF0\x9F\x98\x80.h\"\r\n",
        "#include \"\xF0\x9F\x98\x80.h\" /* \xF0\x9F\x98\x80\n\xF0\x9F\x98\x80 */ #include "
        "\"no.h\"\n",
        // A backslash last in a string, last in the file.
        "/* */ #include \"a.h\\",
        "/*",
        "*/ #include \"a.h\"",
    };
    for (const std::string& bytes : files)
    {
        SCOPED_TRACE(bytes);
        // Compares two ways to the same answer: straight from the bytes, and from the decoded
        // text. It proves only that they agree. If both were wrong in the same way it would still
        // pass, which is why a few results are spelled out below.
        EXPECT_EQ(Listed(SourceIncludesInBytes(bytes)), Listed(SourceIncludes(DecodeText(bytes))));
    }
    EXPECT_EQ(Listed(SourceIncludesInBytes(files[3])),
              std::vector<std::string>{"2:yes.h (include)"});
    // A comment counts as a blank, so it may stand between # and include or ahead of the # without
    // spoiling the directive.
    EXPECT_EQ(
        Listed(SourceIncludesInBytes(files[12])),
        (std::vector<std::string>{"1:in-directive.h (include)", "2:after-comment.h (include)"}));
    EXPECT_EQ(Listed(SourceIncludesInBytes(files[13])),
              (std::vector<std::string>{"3:shown.h (include)", "4:c.h (include)"}));
}

// The same over files made of those pieces in any order, with either line end, in every
// encoding without UTF-16: comments and strings opened on one line and closed on another.
TEST(ReferenceParsers, SourceIncludesFromBytesAgreeWithTheTextOnMixedLines)
{
    // Several pieces leave something open for the next line: a comment, a string that ends in a
    // backslash, a continued #define. Others close a comment that may not have been opened. What a
    // line means therefore depends on the pieces drawn before it.
    const std::vector<std::string> pieces = {
        "#include \"a.h\"",
        "  #  include  \"b c.h\"  // x",
        "# /*c*/ include \"d.h\"",
        "/*",
        "*/",
        "*/ #include \"e.h\"",
        " /* x */ #include \"f.h\" /*",
        "x = \"/*\"; y = '*'; z = 1'2'3;",
        "char c = '\"'; /* \" */",
        "// /* #include \"g.h\"",
        "#include \"h.h\\",
        "#define X \\",
        "#include \"caf\xC3\xA9.h\"",
        "#include \"caf\xE9.h\"",
        "\xC3\xA9 /* \xE9",
        "#include \"$(Dir)i.h\"",
        "#include <j.h>",
        "",
        "\r",
        "\t",
    };
    // The seed is fixed, so each run builds the same 3000 files and a failure can be repeated.
    // Changing the seed, the pieces or the order of the draws changes all files after that point.
    uint32_t state = 12345;
    const auto next = [&state](uint32_t below) {
        // The unsigned product is meant to wrap at 32 bits, which is well defined. The result is
        // taken from the upper 16 bits, since the low bits of such a generator repeat after short
        // cycles. The bound must not be zero.
        state = state * 1103515245u + 12345u;
        return (state >> 16) % below;
    };
    for (int i = 0; i < 3000; ++i)
    {
        // About one file in four starts with a UTF-8 signature. The others leave the encoding to
        // be judged from their bytes.
        std::string bytes = next(4) == 0 ? "\xEF\xBB\xBF" : "";
        const uint32_t lines = 1 + next(12);
        const bool crlf = next(2) == 0;
        for (uint32_t line = 0; line < lines; ++line)
        {
            bytes += pieces[next(static_cast<uint32_t>(pieces.size()))];
            // Lines are always separated, but the last one gets a line end only half the time, so
            // files that stop inside a directive, string or comment are covered too.
            if (line + 1 < lines || next(2) == 0)
            {
                bytes += crlf ? "\r\n" : "\n";
            }
        }
        SCOPED_TRACE(bytes);
        // ASSERT ends the test at the first file on which the two ways differ, and the trace shows
        // that file's bytes.
        ASSERT_EQ(Listed(SourceIncludesInBytes(bytes)), Listed(SourceIncludes(DecodeText(bytes))));
    }
}

TEST(ReferenceParsers, AdditionalIncludeFolders)
{
    // Only relative folders without properties are kept: the $(SolutionDir) entry, the drive path,
    // the path from the root and the inherited %(...) list all drop out. The second element shows
    // that blanks around a name are trimmed and that "inc", already found, is not listed twice.
    const CString msbuild = CString::FromUtf8(
        "<AdditionalIncludeDirectories>inc;..\\shared;$(SolutionDir)x;C:\\SDK\\include;"
        "\\abs;%(AdditionalIncludeDirectories)</AdditionalIncludeDirectories>\n"
        "<AdditionalIncludeDirectories>inc; res </AdditionalIncludeDirectories>\n");
    EXPECT_EQ(AdditionalIncludeFolders(ReferenceFileType::MsBuildProject, msbuild),
              (std::vector<CString>{u"inc", u"..\\shared", u"res"}));
    // Here the folders are in an attribute, may be cut by commas as well as semicolons, and may be
    // quoted. The quotes come as &quot; and are removed, so "..\inc" is listed without them.
    const CString vcproj = CString::FromUtf8(
        "<Tool Name=\"VCCLCompilerTool\" AdditionalIncludeDirectories=\"&quot;..\\inc&quot;,"
        "lib;$(VCInstallDir)x\" />");
    EXPECT_EQ(AdditionalIncludeFolders(ReferenceFileType::Vcproj, vcproj),
              (std::vector<CString>{u"..\\inc", u"lib"}));
    // The file type decides, not the text: the same markup gives nothing when it is passed as
    // source.
    EXPECT_TRUE(AdditionalIncludeFolders(ReferenceFileType::Source, msbuild).empty());
}

TEST(ReferenceParsers, ToolsetFiles)
{
    // The match ignores case and looks at the last part of the path, after either slash:
    // "l.deu\afxres.rc" and "sub/WINSDKVER.H" both count.
    for (const char16_t* path :
         {u"winres.h", u"WinRes.h", u"afxres.h", u"l.deu\\afxres.rc", u"windows.h", u"atlbase.h",
          u"verrsrc.h", u"sub/WINSDKVER.H", u"AfxWin.h"})
    {
        EXPECT_TRUE(IsToolsetFile(path)) << CString(path).ToUtf8();
    }
    // Near misses. The whole file name has to match, extension included, so "winres2.h",
    // "winsdkver.hpp" and "windows" do not count. Nor does "windows.h/x.h", where the known name
    // is only a folder.
    for (const char16_t* path : {u"resource.h", u"Alpha.h", u"winres2.h", u"atlas.h",
                                 u"winsdkver.hpp", u"windows.h/x.h", u"", u"windows"})
    {
        EXPECT_FALSE(IsToolsetFile(path)) << CString(path).ToUtf8();
    }
}

} // namespace
