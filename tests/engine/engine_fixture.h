// Shared fixture of the engine's tests: a fresh temporary folder that is the working folder
// while a test runs, the extension list filled, and an observer that records what a run says.
#pragma once

#include "engine/content/extensions.h"
#include "engine/paths/working_folder.h"
#include "engine/walk/rename_engine.h"
#include "os/os.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine_testing
{

namespace fs = std::filesystem;
using testing_support::ListTree;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::ToCString;
using testing_support::ToPath;
using testing_support::WriteFileBytes;

inline std::string Utf8(const CString& text)
{
    return text.ToUtf8();
}

// A path of this platform from one written with '/'.
inline CString Native(const char16_t* path)
{
    CString out(path);
    for (int i = 0; i < out.GetLength(); ++i)
    {
        if (out[i] == u'/')
        {
            out.SetAt(i, os::Separator());
        }
    }
    return out;
}

// Everything a run reports, paths relative to `root` (with '/'), for comparisons.
class RecordingObserver : public RenameObserver
{
public:
    explicit RecordingObserver(CString root = CString()) : m_root(std::move(root)) {}

    void ShowMessage(const CString& text) override { messages.push_back(Utf8(text)); }
    void OnFileSeen(const CString& path) override { seen.push_back(Relative(path)); }
    // The pieces of UTF-16 files are recorded as UTF-8, after "utf-16:".
    void OnPieceChanged(const CString& path, const ChangedPiece& piece) override
    {
        const std::string before =
            piece.utf16 ? "utf-16:" + Utf8(CString(piece.beforeUnits)) : std::string(piece.before);
        const std::string after =
            piece.utf16 ? Utf8(CString(piece.afterUnits)) : std::string(piece.after);
        pieces.push_back(Relative(path) + ":" + std::to_string(piece.line) + ":" + before + "=>" +
                         after);
    }
    void OnFileEncoding(const CString& path, TextEncoding encoding) override
    {
        encodings.push_back(Relative(path) + ":" + std::to_string(static_cast<int>(encoding)));
    }
    void OnContentRewritten(const CString& path) override { rewritten.push_back(Relative(path)); }
    void OnRenamed(const CString& oldPath, const CString& newPath) override
    {
        renamed.push_back(Relative(oldPath) + " -> " + Relative(newPath));
    }
    void OnRenameFailed(const CString& oldPath, const CString& newPath,
                        const CString& reason) override
    {
        renameReasons.push_back(reason);
        renameFailed.push_back(Relative(oldPath) + " -> " + Relative(newPath));
    }
    void OnFolderSkipped(const CString& path, const CString& reason) override
    {
        (void)reason;
        skipped.push_back(Relative(path));
    }

    std::vector<std::string> messages, seen, pieces, rewritten, renamed, renameFailed, skipped,
        encodings;
    std::vector<CString> renameReasons; // beside renameFailed: why, as the engine told it

private:
    std::string Relative(const CString& path) const
    {
        CString rest = path;
        if (!m_root.IsEmpty() && path.Left(m_root.GetLength()) == m_root)
        {
            rest = path.Mid(m_root.GetLength());
        }
        std::string out = Utf8(rest);
        for (char& ch : out)
        {
            if (ch == '\\')
            {
                ch = '/';
            }
        }
        return out;
    }

    CString m_root;
};

// Walks `path` as the rename command does, in Keep mode: the working folder saved before and
// restored after, which is checked, as is the folder stack.
inline RunStats WalkAsTheCommandDoes(RenameObserver& observer, const CString& path,
                                     const char16_t* oldText, const char16_t* newText,
                                     RenameOptions options = RenameOptions{})
{
    RunSettings settings;
    settings.options = options;
    settings.lineEnds = LineEnds::Keep;
    CString before;
    EXPECT_TRUE(os::GetWorkingFolder(before));
    RenameEngine engine(settings, observer);
    PushFolder();
    engine.WalkFolder(path, oldText, newText);
    PopFolder();
    CString after;
    EXPECT_TRUE(os::GetWorkingFolder(after));
    EXPECT_EQ(Utf8(after), Utf8(before));
    EXPECT_TRUE(FolderStack.IsEmpty());
    return engine.Stats();
}

class InTempFolder : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (ExtensionList.IsEmpty())
        {
            FillExtensionList();
        }
    }
    void SetUp() override
    {
        ASSERT_TRUE(os::GetWorkingFolder(m_saved));
        ASSERT_TRUE(os::SetWorkingFolder(m_temp.PathString()));
    }
    void TearDown() override
    {
        // Leave the folder before it is removed; Windows cannot remove a working folder.
        EXPECT_TRUE(os::SetWorkingFolder(m_saved));
        EXPECT_TRUE(FolderStack.IsEmpty());
    }

    fs::path PathOf(const std::string& relative) const { return m_temp / fs::u8path(relative); }
    void Put(const std::string& relative, const std::string& bytes) const
    {
        WriteFileBytes(PathOf(relative), bytes);
    }
    std::string Get(const std::string& relative) const { return ReadFileBytes(PathOf(relative)); }
    void MakeFolder(const std::string& relative) const { fs::create_directories(PathOf(relative)); }
    bool Exists(const std::string& relative) const
    {
        std::error_code ec;
        return fs::exists(fs::symlink_status(PathOf(relative), ec));
    }
    // The folder's tree as sorted relative paths, folders marked with '/'.
    std::string Tree() const { return ListTree(m_temp.Path()); }
    CString Root() const { return m_temp.PathString(); }
    CString Path(const char16_t* relative) const
    {
        return Root() + os::Separator() + Native(relative);
    }

    TempFolder m_temp;
    CString m_saved;
};

} // namespace engine_testing
