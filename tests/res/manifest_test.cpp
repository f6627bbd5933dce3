// The process manifest (resource 1 of type 24): its text, and its effect on this process.
#include "tests/res/resource_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace res_test;

namespace
{

constexpr WORD kManifest = 24;

using Attributes = std::map<std::string, std::string>;

// The attributes of the first element named `element` at or after `from`; `from` moves past it.
// Enough for a manifest: no comments or CDATA, attribute values in double quotes.
Attributes NextElement(const std::string& xml, const std::string& element, size_t& from)
{
    Attributes attributes;
    // Matches the beginning of a tag name, so "assembly" would also find "assemblyIdentity"; a
    // caller that needs the exact name adds the space after it.
    const size_t start = xml.find("<" + element, from);
    if (start == std::string::npos)
    {
        // A search from npos finds nothing, so further calls with the same position return empty
        // maps too.
        from = std::string::npos;
        return attributes;
    }
    // The tag is taken to end at the first '>', so attribute values must not contain one.
    const size_t end = xml.find('>', start);
    // In <a x="1"> with element "a", pos starts at 2, the equals sign is at 4, the name is "x",
    // the quotes are at 5 and 7, and pos becomes 8, where the tag ends.
    size_t pos = start + 1 + element.size();
    while (pos < end)
    {
        const size_t equals = xml.find('=', pos);
        // An equals sign past the end belongs to a later element; this happens when only blanks or
        // a slash are left in the tag.
        if (equals == std::string::npos || equals > end)
        {
            break;
        }
        const size_t nameStart = xml.find_first_not_of(" \t\r\n", pos);
        const std::string name = xml.substr(nameStart, equals - nameStart);
        const size_t open = xml.find('"', equals);
        const size_t close = xml.find('"', open + 1);
        attributes[name] = xml.substr(open + 1, close - open - 1);
        pos = close + 1;
    }
    from = end;
    return attributes;
}

Attributes FirstElement(const std::string& xml, const std::string& element)
{
    size_t from = 0;
    return NextElement(xml, element, from);
}

std::string Manifest()
{
    return ResourceBytes(MAKEINTRESOURCEW(kManifest), MAKEINTRESOURCEW(1));
}

// Gives what stands between the opening tag and the next closing tag of that name: <dpiAware
// xmlns="x">true</dpiAware> gives "true". Blanks are kept, so a value on a line of its own would
// not compare equal.
std::string TextOf(const std::string& xml, const std::string& element)
{
    const size_t open = xml.find("<" + element);
    const size_t start = xml.find('>', open) + 1;
    return xml.substr(start, xml.find("</" + element, start) - start);
}

TEST(Manifest, AssemblyIdentityAndDescription)
{
    const std::string xml = Manifest();
    ASSERT_FALSE(xml.empty());
    // The XML declaration has to be the very first thing in the text, with no blank or byte order
    // mark before it.
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    // The space keeps the search from stopping at assemblyIdentity. An attribute that is missing
    // reads as an empty string through operator[], so it fails the comparison and does not throw.
    EXPECT_EQ(FirstElement(xml, "assembly ")["manifestVersion"], "1.0");
    EXPECT_EQ(FirstElement(xml, "assembly ")["xmlns"], "urn:schemas-microsoft-com:asm.v1");

    Attributes identity = FirstElement(xml, "assemblyIdentity");
    EXPECT_EQ(identity["version"], "1.0.0.0");
    EXPECT_EQ(identity["processorArchitecture"], "X86");
    EXPECT_EQ(identity["type"], "win32");
    EXPECT_FALSE(identity["name"].empty());
    EXPECT_EQ(TextOf(xml, "description"), "Your app description here");
}

TEST(Manifest, DependsOnCommonControlsSix)
{
    const std::string xml = Manifest();
    // Starting at the dependency skips an assemblyIdentity placed before it, such as the program's
    // own.
    size_t from = xml.find("<dependentAssembly");
    ASSERT_NE(from, std::string::npos);
    Attributes controls = NextElement(xml, "assemblyIdentity", from);
    EXPECT_EQ(controls["type"], "win32");
    EXPECT_EQ(controls["name"], "Microsoft.Windows.Common-Controls");
    EXPECT_EQ(controls["version"], "6.0.0.0");
    EXPECT_EQ(controls["processorArchitecture"], "X86");
    EXPECT_EQ(controls["publicKeyToken"], "6595b64144ccf1df");
    EXPECT_EQ(controls["language"], "*");
    EXPECT_EQ(NextElement(xml, "dependentAssembly", from).size(), 0u) << "only one dependency";
}

TEST(Manifest, RunsAsInvokerAndIsDpiAware)
{
    const std::string xml = Manifest();
    Attributes level = FirstElement(xml, "requestedExecutionLevel");
    EXPECT_EQ(level["level"], "asInvoker");
    EXPECT_EQ(level["uiAccess"], "false");

    // Windows knows these settings by namespace as well as by name, and the namespace differs
    // between them: 2005 for dpiAware, 2016 for longPathAware.
    EXPECT_EQ(FirstElement(xml, "dpiAware")["xmlns"],
              "http://schemas.microsoft.com/SMI/2005/WindowsSettings");
    EXPECT_EQ(TextOf(xml, "dpiAware"), "true");
}

// Paths past MAX_PATH reach the program where the system has long paths turned on.
TEST(Manifest, IsLongPathAware)
{
    const std::string xml = Manifest();
    EXPECT_EQ(FirstElement(xml, "longPathAware")["xmlns"],
              "http://schemas.microsoft.com/SMI/2016/WindowsSettings");
    EXPECT_EQ(TextOf(xml, "longPathAware"), "true");
    // The order of the three positions shows that the setting lies inside windowsSettings. A
    // missing opening tag gives npos, the largest value, and fails the first comparison.
    const size_t settings = xml.find("<windowsSettings>");
    const size_t aware = xml.find("<longPathAware");
    EXPECT_LT(settings, aware);
    EXPECT_LT(aware, xml.find("</windowsSettings>"));
}

// The manifest is this program's own too: the loader built the process's activation context
// from it, which sends comctl32.dll to the side-by-side assembly of version 6.
TEST(Manifest, RedirectsCommonControlsForThisProcess)
{
    ACTCTX_SECTION_KEYED_DATA data{};
    // The size must be filled in before the call, which checks it. With flags of 0 no context
    // handle is returned, so there is nothing to release afterwards.
    data.cbSize = sizeof data;
    ASSERT_TRUE(FindActCtxSectionStringW(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION,
                                         L"comctl32.dll", &data))
        << GetLastError();

    // Loaded by its bare name, since a full path would bypass the redirection under test; the path
    // of the loaded module then shows which copy was chosen.
    HMODULE comctl = LoadLibraryW(L"comctl32.dll");
    ASSERT_NE(comctl, nullptr);
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(comctl, path, MAX_PATH);
    std::wstring lowered(path);
    // The case of the path is not fixed, so it is lowered to compare with a lower-case text.
    for (wchar_t& c : lowered)
    {
        c = static_cast<wchar_t>(towlower(c));
    }
    // Side-by-side folder names run architecture, name, public key token, version. The text stops
    // after "6." so that any build of version 6 matches, and "x86" ties the test to a 32-bit
    // process.
    EXPECT_NE(lowered.find(L"\\winsxs\\x86_microsoft.windows.common-controls_6595b64144ccf1df_6."),
              std::wstring::npos);
    FreeLibrary(comctl);
}

} // namespace
