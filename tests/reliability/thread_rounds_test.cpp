// The threaded parts of the engine, round after round in one process, each round against what
// one thread finds: the reference check on 2, 3, 4 and 8 threads, and a dry run whose content
// steps run on four workers. Threads start and end many times over, where faults of their
// start, their end and what they share come out (a fault that ends a run one time in fifteen
// shows within a few rounds). QUORVEL_THREAD_ROUNDS sets the check's rounds (make soak runs
// more); the dry run, which costs more a round, takes a quarter as many.
#include "engine/check/project_references.h"
#include "tests/engine/engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using namespace engine_testing;

int Rounds()
{
    const char* given = std::getenv("QUORVEL_THREAD_ROUNDS");
    const int rounds = given != nullptr ? std::atoi(given) : 0;
    return rounds > 0 ? rounds : 25;
}

// A lister by full path, which many threads may call at once.
class ListingsByPath : public ProjectFiles
{
public:
    bool ListFolder(const CString& path, std::vector<os::FolderEntry>& entries) override
    {
        return os::ListFolder(path, entries);
    }
    bool ReadFile(const CString&, std::string& bytes) override
    {
        bytes.clear();
        return false;
    }
};

std::vector<std::string> Described(const ReferenceCheck& check)
{
    std::vector<std::string> out;
    for (const UnresolvedReference& unresolved : check.unresolved)
    {
        out.push_back(DescribeUnresolved(unresolved).ToUtf8() + ":" +
                      std::to_string(unresolved.reference.line));
    }
    out.push_back("references: " + std::to_string(check.references));
    return out;
}

class ThreadRounds : public InTempFolder
{
protected:
    // Projects whose sources include their own headers, a shared one and some that are gone,
    // with items the projects list and that are missing: enough files for several threads.
    void MakeProjects(int projects, int units)
    {
        Put("P/Shared/shared.h", "#pragma once\r\n");
        for (int p = 0; p < projects; ++p)
        {
            const std::string project = "P/Part" + std::to_string(p);
            std::string items;
            for (int f = 0; f < units; ++f)
            {
                const std::string name = "unit" + std::to_string(f);
                Put(project + "/src/" + name + ".cpp",
                    "#include \"" + name + ".h\"\r\n#include \"Shared.h\"\r\n#include \"" +
                        (f % 7 == 0 ? "gone" + std::to_string(f % 3) : name) +
                        ".h\"\r\n#include \"..\\\\src\\\\" + name + ".h\"\r\n");
                if (f % 5 != 0)
                {
                    Put(project + "/src/" + name + ".h", "#pragma once\r\n");
                }
                items += "    <ClCompile Include=\"src\\" + name + ".cpp\" />\r\n";
                if (f % 11 == 0)
                {
                    items +=
                        "    <ClInclude Include=\"src\\missing" + std::to_string(f) + ".h\" />\r\n";
                }
            }
            Put(project + "/Part.vcxproj",
                "\xEF\xBB\xBF<Project>\r\n  <ItemDefinitionGroup><ClCompile>"
                "<AdditionalIncludeDirectories>..\\Shared;%(AdditionalIncludeDirectories)"
                "</AdditionalIncludeDirectories></ClCompile></ItemDefinitionGroup>\r\n"
                "  <ItemGroup>\r\n" +
                    items + "  </ItemGroup>\r\n</Project>\r\n");
        }
    }

    RecordingObserver DryRun(unsigned jobs)
    {
        RunSettings settings;
        settings.dryRun = true;
        settings.jobs = jobs;
        RecordingObserver observer(Root());
        RenameEngine engine(settings, observer);
        PushFolder();
        engine.WalkFolder(Path(u"P"), u"unit", u"piece");
        PopFolder();
        return observer;
    }
};

TEST_F(ThreadRounds, TheCheckOnManyThreadsFindsWhatOneFinds)
{
    MakeProjects(12, 120);
    SystemProjectFiles system;
    std::vector<CString> unreadable;
    const std::vector<ScannedFile> scanned = ScanReferences(Path(u"P"), system, unreadable);
    ASSERT_TRUE(unreadable.empty());
    ListingsByPath listings;
    const std::vector<std::string> one =
        Described(ResolveReferences(scanned, listings, nullptr, 1));
    ASSERT_GT(one.size(), 1u);
    TextSet only;
    for (size_t i = 0; i < scanned.size(); i += 37)
    {
        only.insert(std::u16string(scanned[i].path.View()));
    }
    const std::vector<std::string> some = Described(ResolveReferences(scanned, listings, &only, 1));
    for (int round = 0; round < Rounds(); ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const unsigned threads : {2u, 3u, 4u, 8u})
        {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            ASSERT_EQ(Described(ResolveReferences(scanned, listings, nullptr, threads)), one);
        }
        ASSERT_EQ(Described(ResolveReferences(scanned, listings, &only, 4)), some);
    }
}

TEST_F(ThreadRounds, ADryRunOnFourWorkersReportsWhatOneReports)
{
    MakeProjects(4, 60);
    const RecordingObserver one = DryRun(1);
    ASSERT_FALSE(one.pieces.empty());
    for (int round = 0; round < std::max(1, Rounds() / 4); ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        const RecordingObserver four = DryRun(4);
        ASSERT_EQ(four.seen, one.seen);
        ASSERT_EQ(four.pieces, one.pieces);
        ASSERT_EQ(four.renamed, one.renamed);
        ASSERT_EQ(four.messages, one.messages);
    }
}

} // namespace
