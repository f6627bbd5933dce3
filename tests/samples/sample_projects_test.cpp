// The sample projects as they stand: saved as Visual Studio saves them, every reference
// resolves, and their sources and resource scripts compile with the MinGW tools.
#include "tests/samples/sample_checks.h"
#include "tests/support/sample_build.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

using namespace sample_testing;
using testing_support::CompiledResource;
using testing_support::ReadFileBytes;

// The second name is spelt as UTF-8 bytes, so each test also runs on a name beyond ASCII.
const char* const kSamples[] = {"Alpha", "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82"};

// Steps through the text in units of one byte, or two for little-endian UTF-16, and fails at the
// first line feed with no carriage return in the unit before it. A line feed at the very start
// fails too; a carriage return alone passes. With unit 2, the bytes 0D 00 0A 00 pass: the line
// feed at 2 looks back to the 0D at 0.
bool OnlyCrLf(const std::string& bytes, size_t unit)
{
    for (size_t at = 0; at + unit <= bytes.size(); at += unit)
    {
        // The high byte must be zero, or U+010A, stored as 0A 01, would count as a line feed.
        const bool lf = bytes[at] == '\n' && (unit == 1 || bytes[at + 1] == '\0');
        const bool cr = at >= unit && bytes[at - unit] == '\r';
        if (lf && !cr)
        {
            return false;
        }
    }
    return true;
}

TEST(SampleProjects, SavedAsVisualStudioSavesThem)
{
    for (const char* sample : kSamples)
    {
        SCOPED_TRACE(sample);
        int scripts = 0;
        for (const auto& entry : fs::recursive_directory_iterator(Sample(sample)))
        {
            if (!entry.is_regular_file())
            {
                continue;
            }
            const std::string name = testing_support::ToCString(entry.path().filename()).ToUtf8();
            const std::string bytes = ReadFileBytes(entry.path());
            const std::string extension = entry.path().extension().string();
            SCOPED_TRACE(name);
            if (extension == ".rc" || name == "resource.h")
            {
                ++scripts;
                EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
                EXPECT_TRUE(OnlyCrLf(bytes.substr(2), 2));
            }
            else if (extension == ".sln" || extension == ".vcxproj" || extension == ".filters")
            {
                EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
                EXPECT_TRUE(OnlyCrLf(bytes, 1));
            }
            else if (extension != ".ico")
            {
                // An .rc2 file lands here, since the test above wants exactly .rc: it is read as
                // single bytes and needs no signature.
                EXPECT_TRUE(OnlyCrLf(bytes, 1));
            }
        }
        // Exactly two files must have taken the first branch, so a sample without them cannot pass
        // unchecked.
        EXPECT_EQ(scripts, 2);
    }
}

TEST(SampleProjects, EveryReferenceResolves)
{
    for (const char* sample : kSamples)
    {
        const std::vector<std::string> unresolved = UnresolvedReferences(Sample(sample));
        EXPECT_TRUE(unresolved.empty()) << sample << ":\n" << Lines(unresolved);
    }
}

TEST(SampleProjects, SourcesCompile)
{
    for (const char* sample : kSamples)
    {
        const testing_support::BuildResult build = testing_support::CompileSources(Sample(sample));
        EXPECT_TRUE(build.ok) << build.log;
        // A result that is ok but ran no step must not pass.
        EXPECT_GE(build.steps, 1) << build.log;
    }
}

TEST(SampleProjects, ResourceScriptsCompile)
{
    for (const char* sample : kSamples)
    {
        SCOPED_TRACE(sample);
        std::vector<CompiledResource> resources;
        const testing_support::BuildResult build =
            testing_support::CompileResources(Sample(sample), &resources);
        ASSERT_TRUE(build.ok) << build.log;
        // A multiset ignores the order of the resources but counts repeats; a set would merge the
        // two #3 entries and hide a lost image.
        std::multiset<std::u16string> types;
        for (const CompiledResource& resource : resources)
        {
            types.insert(resource.type);
        }
        // The icon's two images and their group, the dialog, the readme of the .rc2, the version
        // block and the string table.
        EXPECT_EQ(types, (std::multiset<std::u16string>{u"#3", u"#3", u"#14", u"#5", u"#10", u"#16",
                                                        u"#6"}))
            << build.log;
        // The icon's images are the file's, byte for byte.
        const std::string icon = ReadFileBytes(Sample(sample) / fs::u8path(sample) / "res" /
                                               fs::u8path(std::string(sample) + ".ico"));
        for (const CompiledResource& resource : resources)
        {
            // The #14 group is not compared, because a resource compiler rewrites the icon file's
            // directory to make it.
            if (resource.type == u"#3")
            {
                EXPECT_NE(icon.find(resource.data), std::string::npos);
            }
        }
    }
}

} // namespace
