// Journals read back: the run's folder and where its own rename took it.
#include "engine/journal/run_journal.h"

#include "tests/engine/engine_fixture.h"

namespace
{

using namespace engine_testing;

std::string Field(const std::string& text)
{
    return std::to_string(text.size()) + ":" + text;
}

class JournalReader : public InTempFolder
{
};

// A run on a folder that lies in a root renamed it there: the journal names the root as the
// system spells a working folder, with its separator, and reads back whole.
TEST_F(JournalReader, TheRenameOfAFolderInARootReadsBack)
{
    const struct
    {
        const char* folder;
        const char* parent;
        const char* after;
    } cases[] = {
#if defined(_WIN32)
        {"C:\\Alpha", "C:\\", "C:\\Omega"},
        {"\\\\server\\share\\Alpha", "\\\\server\\share\\", "\\\\server\\share\\Omega"},
#else
        {"/Alpha", "/", "/Omega"},
#endif
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.folder);
        // The head, the folder's rename in its parent, that rename made, the end.
        Put("run/journal", std::string("H") + Field("1") + Field("1700000000") + Field(c.folder) +
                               Field("Alpha") + Field("Omega") + "\nN" + Field("1") +
                               Field(c.parent) + Field("Alpha") + Field("Omega") + "\nM" +
                               Field("1") + Field("1") + "\nE\n");
        JournalRun run;
        CString error;
        ASSERT_TRUE(ReadJournal(Path(u"run"), run, error)) << Utf8(error);
        EXPECT_EQ(Utf8(run.FolderAfter()), c.after);
    }
}

} // namespace
