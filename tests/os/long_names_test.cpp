// Names past MAX_PATH. The file layer makes, writes, copies, links, lists and removes entries
// whose full paths are that long. On Windows it hands every name to the system one way: a name
// the plain form may not reach (its full path near MAX_PATH or past it) goes as the \\?\ form
// of the full path the system makes of it; every other name goes as it is.
#include "os_fixture.h"

#if defined(_WIN32)
#include "os/win32_internal.h"
#endif

using namespace os_testing;

namespace
{

const CString kSep(os::Separator(), 1);

CString Letters(size_t count, char letter)
{
    return CString::FromUtf8(std::string(count, letter));
}

// A folder of the temporary folder whose full path is 250 characters long (past the 248 to
// which CreateDirectoryW takes plain names), its files' past MAX_PATH.
class LongNames : public InTempFolder
{
protected:
    CString DeepFolder() const
    {
        const CString here = m_temp.PathString();
        return here + kSep + Letters(250 - here.GetLength() - 1, 'f');
    }
};

TEST_F(LongNames, FilesPastTheLimitAreMadeReadCopiedLinkedListedAndRemoved)
{
    const CString folder = DeepFolder();
    ASSERT_EQ(folder.GetLength(), 250);
    ASSERT_TRUE(os::CreateFolder(folder));
    const CString file = folder + kSep + Letters(60, 'n') + u".txt";
    os::File written;
    CString actual;
    ASSERT_TRUE(os::CreateTempFile(file, written, actual));
    ASSERT_TRUE(written.Write("Alpha", 5));
    ASSERT_TRUE(written.Close());
    uint64_t size = 0;
    EXPECT_TRUE(os::FileSize(actual, size));
    EXPECT_EQ(size, 5u);
    const CString copy = folder + kSep + Letters(60, 'c');
    EXPECT_TRUE(os::CopyRegularFile(actual, copy));
    const CString linked = folder + kSep + Letters(60, 'l');
    EXPECT_TRUE(os::LinkFile(copy, linked));
    const CString renamed = folder + kSep + Letters(61, 'r');
    EXPECT_TRUE(os::RenameNoReplace(linked, renamed));
    std::vector<os::TypedEntry> entries;
    EXPECT_TRUE(os::ListFolder(folder, entries));
    EXPECT_EQ(entries.size(), 3u);
    os::File read;
    ASSERT_TRUE(os::OpenForReading(renamed, read));
    char bytes[8] = {};
    EXPECT_EQ(read.Read(bytes, sizeof bytes), 5);
    EXPECT_EQ(std::string(bytes, 5), "Alpha");
    read.Close();
    EXPECT_TRUE(os::RemoveTree(folder));
    EXPECT_FALSE(os::EntryExists(folder));
}

#if defined(_WIN32)

using os::win32::LongForm;

std::wstring Wide(const CString& text)
{
    return text.Wide();
}

class LongFormTest : public InTempFolder
{
protected:
    void SetUp() override
    {
        InTempFolder::SetUp();
        ASSERT_TRUE(os::GetWorkingFolder(m_here));
    }

    // `name` followed by enough characters to make the full path under the working folder
    // `length` long.
    std::wstring Padded(const std::wstring& name, size_t length) const
    {
        const size_t used = Here().size() + 1 + name.size();
        return name + std::wstring(length > used ? length - used : 0, L'x');
    }
    std::wstring Here() const { return Wide(m_here); }

private:
    CString m_here;
};

TEST_F(LongFormTest, ShortNamesGoAsTheyAre)
{
    for (const std::wstring& name :
         {Here() + L"\\a.cpp", std::wstring(L"a.cpp"), std::wstring(L"sub/../a.cpp"),
          Here() + L"/sub/a.cpp", std::wstring(L"\\\\server\\share\\a.cpp"),
          std::wstring(L"\\\\?\\") + Here() + L"\\a.cpp", std::wstring(L"\\\\.\\NUL")})
    {
        EXPECT_EQ(LongForm(name), name) << CString(name.c_str()).ToUtf8();
    }
}

TEST_F(LongFormTest, LongNamesGoAsTheExtendedFormOfTheirFullPath)
{
    // 248 is where CreateDirectoryW stops taking plain names; 300 is past MAX_PATH.
    for (const size_t length : {248u, 259u, 300u, 1000u})
    {
        SCOPED_TRACE(length);
        const std::wstring leaf = Padded(L"a", length);
        const std::wstring full = Here() + L"\\" + leaf;
        ASSERT_EQ(full.size(), length);
        const std::wstring expected = L"\\\\?\\" + full;
        const struct
        {
            const char* what;
            std::wstring name;
        } cases[] = {
            {"full path", full},
            {"relative to the working folder", leaf},
            {"forward slashes", Here() + L"/" + leaf},
            {"with . and .. parts", Here() + L"\\.\\sub\\..\\" + leaf},
            {"already extended", expected},
        };
        for (const auto& c : cases)
        {
            EXPECT_EQ(LongForm(c.name), expected) << c.what;
        }
    }
}

TEST_F(LongFormTest, ASharesLongPathGoesAsTheExtendedUncForm)
{
    const std::wstring path = L"\\\\server\\share\\" + std::wstring(300, L'x');
    EXPECT_EQ(LongForm(path), L"\\\\?\\UNC\\server\\share\\" + std::wstring(300, L'x'));
}

#endif

} // namespace
