// Hostile and odd input: each case builds a real tree in a sandbox beside an "outside" folder,
// runs the quorvel program on it as a child process with a deadline, and checks the whole
// sandbox afterwards against what the rules say: every byte of every file, every name, every
// permission, the modification time of every file that is not to be written, every message and
// the exit status. So nothing is lost, nothing outside the chosen folder changes, nothing hangs,
// and whatever cannot be done is said.
//
// QUORVEL_SOAK=1 runs the heaviest variants in full on every platform.
#include "tests/reliability/child_process.h"
#include "tests/reliability/expected_tree.h"
#include "tests/reliability/program_copy.h"
#include "tests/reliability/sandbox.h"
#include "tests/reliability/tree_snapshot.h"
#include "tests/support/file_holder.h"

#include "strings/cstring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <random>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{

using namespace reliability;
using namespace std::string_literals;

fs::path QuorvelPath()
{
    return BuiltProgram(QUORVEL_EXE);
}

// Only the first character counts: unset, empty, "0" and "01" all mean off, while any other first
// character, even that of "no", means on.
bool Soak()
{
    const char* value = std::getenv("QUORVEL_SOAK");
    return value && *value && *value != '0';
}

bool UnderWine()
{
#if defined(_WIN32)
    // Wine's ntdll exports wine_get_version and that of Windows does not. GetModuleHandleW only
    // looks up a module already loaded and adds no reference, so there is nothing to free.
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

std::string Utf8(const std::u16string& text)
{
    return CString(text).ToUtf8();
}

// One case: what to build below the sandbox (the project folder is "Alpha" unless `top` says
// otherwise), how to run, and what the rules cannot know by themselves.
struct Case
{
    // Also becomes the name of the test, with each character that is not a letter or digit turned
    // into an underscore, so two names must differ in more than punctuation.
    std::string name;
    // Called once the "outside" folder and the top folder exist, and before the first snapshot. An
    // ASSERT that fails inside it leaves only the builder, not RunCase.
    std::function<void(const Sandbox&, const std::string& top)> build;
    RunPlan plan;
    std::string top = "Alpha";
    bool asUser = false; // run as an unprivileged user (so permissions apply even for root)
    // Big files the rules are told about (their bytes are not kept in snapshots).
    std::function<std::vector<BigFile>(const Sandbox&)> bigFiles;
    // Handed to the child runner; a child that has not ended by then comes back as hung, and the
    // case fails.
    std::chrono::seconds deadline{120};
    // Runs around the run (holding files open, for instance) and tells what the rules cannot
    // know: it may change the expectation.
    std::function<void(const Sandbox&, const Tree& before, Expectation&)> beforeRun;
    // Called as soon as the child is back, ahead of every check, so that a failed ASSERT can't
    // skip it and the second snapshot can read what was held.
    std::function<void()> afterRun;
};

// GoogleTest finds this by argument lookup and prints the case's name; otherwise it would dump the
// raw bytes of the whole struct.
void PrintTo(const Case& test, std::ostream* out)
{
    *out << test.name;
}

RunPlan Plan(std::u16string oldText = u"Alpha", std::u16string newText = u"Demo")
{
    RunPlan plan;
    plan.oldText = std::move(oldText);
    plan.newText = std::move(newText);
    return plan;
}

// Every message expected appears exactly as often as expected, and there are no others.
void ExpectMessages(const std::vector<std::string>& expected, const std::string& err)
{
    // The total catches messages nobody expected. It counts every "Can't " in the output, so it
    // relies on each message holding that text exactly once.
    size_t total = 0;
    for (size_t at = err.find("Can't "); at != std::string::npos; at = err.find("Can't ", at + 1))
    {
        ++total;
    }
    EXPECT_EQ(total, expected.size()) << "messages:\n" << err;
    for (const std::string& message : expected)
    {
        // The same message may be expected more than once: if it is listed twice, wanted is 2 and
        // both rounds of the loop ask for 2 in the output.
        size_t wanted = 0;
        for (const std::string& other : expected)
        {
            wanted += other == message;
        }
        size_t found = 0;
        // The line end added to the message stops a path from matching a longer one that starts
        // the same way, such as "x/sub" within "x/sub2".
        for (size_t at = err.find(message + "\n"); at != std::string::npos;
             at = err.find(message + "\n", at + 1))
        {
            ++found;
        }
        EXPECT_EQ(found, wanted) << "message: " << message << "\nall messages:\n" << err;
    }
}

// The order matters: build, hand over to the other user, take a snapshot, work out the
// expectation, hold files, run, let go, take a second snapshot, compare. The expectation is drawn
// from the first snapshot alone, before the program has touched anything.
void RunCase(const Case& test)
{
    SCOPED_TRACE(test.name);
    Sandbox sandbox;
    fs::create_directories(sandbox / "outside");
    // The old text stands in both the contents and a name out here, so a run that strays outside
    // the top folder shows up as a difference in the snapshots, which cover the whole sandbox.
    PutFile(sandbox / "outside/victim.cpp", "Alpha outside the project\n");
    PutFile(sandbox / "outside/Alpha.h", "#define Alpha 1\n");
    fs::create_directories(sandbox / test.top);
    test.build(sandbox, test.top);

    RunPlan plan = test.plan;
    ChildOptions options;
    options.deadline = test.deadline;
    // Tells the rules whether file permissions will stop the program. This is the test's own
    // standing, and it is taken back below when the child runs as another user.
    plan.privileged = Privileged();
    // The other user runs a copy of the program that it can reach wherever the build lies.
    std::unique_ptr<ProgramCopy> program;
    // When the test itself is not privileged, the child is already an ordinary user and runs as it
    // is, with no copy and no change of owner.
    if (test.asUser && Privileged())
    {
        program = std::make_unique<ProgramCopy>(QuorvelPath());
        // The tree changes hands before the snapshot, so that the snapshot shows the tree as the
        // child will find it, and after the build, so that everything the builder made is
        // included.
        GiveTree(sandbox.Path(), kNobody, kNobody);
        options.userId = kNobody;
        options.groupId = kNobody;
        plan.privileged = false;
    }

    int unreadable = 0;
    const Tree before = Snapshot(sandbox.Path(), &unreadable);
    // What can't be read now could not be compared later, so the case ends here, before the
    // program runs.
    ASSERT_EQ(unreadable, 0);
    const std::vector<BigFile> big =
        test.bigFiles ? test.bigFiles(sandbox) : std::vector<BigFile>{};
    Expectation expected = Expect(before, sandbox.Path(), test.top, plan, big);
    // This has to follow the first snapshot: a file held without sharing could not be read for it
    // any more. The callback then corrects the expectation for what it holds.
    if (test.beforeRun)
    {
        test.beforeRun(sandbox, before, expected);
    }

    std::vector<std::string> args{"--yes", "--old", Utf8(plan.oldText)};
    // A switch is passed only where the plan departs from ignoring case, matching parts of words
    // and renaming names, so those three must be what the program does when not told otherwise.
    if (!plan.options.ignoreCase)
    {
        args.push_back("--match-case");
    }
    if (plan.options.wholeMatch)
    {
        args.push_back("--whole");
    }
    if (!plan.renameNames)
    {
        args.push_back("--no-names");
    }
    // Always passed, unlike the switches above. Any value other than Keep is sent as crlf, so a
    // further kind of line end in a plan would need its own word here.
    args.push_back("--line-ends");
    args.push_back(plan.lineEnds == reference::LineEnds::Keep ? "keep" : "crlf");
    if (plan.codePage != 0)
    {
        args.push_back("--code-page");
        args.push_back(std::to_string(plan.codePage));
    }
    // The other user has no state folder of its own here to keep a journal in.
    if (options.userId >= 0)
    {
        args.push_back("--no-journal");
    }
    // Ends the options, so that a folder or a new text that starts with a dash is not taken for a
    // switch.
    args.push_back("--");
    // The folder is given through the same PrintedPath that the expected messages use, so the
    // paths the program prints can be compared as text.
    args.push_back(PrintedPath(sandbox.Path(), test.top));
    args.push_back(Utf8(plan.newText));
    const ChildResult run = RunChild(program ? program->Path() : QuorvelPath(), args, options);
    if (test.afterRun)
    {
        test.afterRun();
    }

    // These two stop the case, because a child that was cut off or died has no exit status to
    // check and may have left the tree half done.
    ASSERT_FALSE(run.hung) << "no end after " << test.deadline.count() << " s";
    ASSERT_TRUE(run.exited) << run.err;
    // 1 when anything could not be done (and was said).
    EXPECT_EQ(run.status, expected.messages.empty() ? 0 : 1) << run.err;
    ExpectMessages(expected.messages, run.err);

    const Tree after = Snapshot(sandbox.Path(), &unreadable);
    EXPECT_EQ(unreadable, 0);
    // The time at which a file gets rewritten can't be foretold, so for these keys it is taken
    // from the result. All other times stay as expected and must match. A key missing from the
    // result is passed over here and is left for the comparison to report.
    for (const std::string& key : expected.written)
    {
        const auto found = after.find(key);
        if (found != after.end())
        {
            expected.tree[key].modifiedNs = found->second.modifiedNs;
        }
    }
    const std::string differences = Differences(expected.tree, after, true);
    EXPECT_TRUE(differences.empty()) << differences << "messages:\n" << run.err;
    uint64_t bytes = 0;
    for (const auto& [key, entry] : after)
    {
        bytes += entry.size;
    }
    // For the record: what was checked.
    std::printf("[ record   ] %s: %zu entries, %llu bytes checked, %zu messages, exit %d, %.2f s\n",
                test.name.c_str(), after.size(), static_cast<unsigned long long>(bytes),
                expected.messages.size(), run.status, run.elapsed.count() / 1e6);
}

// ---- Builders -------------------------------------------------------------------------------

std::string RandomBytes(size_t size, unsigned seed)
{
    // The C++ standard fixes the output of mt19937 for a given seed, so the bytes are the same on
    // every platform and in every run. Masking the raw numbers avoids the distributions, whose
    // results differ between libraries.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
    {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// A line of `pieces` pieces of 511 bytes, without a line end: one old text in each piece, and
// one that straddles the boundary of two pieces, which no piece holds whole. Returns the bytes
// the rewrite must give (written to `expected` when given).
std::string LongLine(size_t pieces, std::string* expected)
{
    // The split old text needs the pieces at pieces / 2 and the one after it, so there must be at
    // least three; with two, the second half would never be written.
    std::string line;
    line.reserve(pieces * 511);
    if (expected)
    {
        expected->clear();
        expected->reserve(pieces * 511);
    }
    const std::string filler(511, 'x');
    for (size_t i = 0; i < pieces; ++i)
    {
        std::string piece = filler;
        std::string changed = filler;
        if (i == pieces / 2)
        {
            // Positions 508 to 510 are the last three of the piece, so "Alp" ends one piece and
            // "ha" starts the next. The bytes expected for both equal the input: the split text is
            // to stay as it is.
            piece.replace(508, 3, "Alp"); // continues in the next piece
            changed = piece;
        }
        else if (i == pieces / 2 + 1)
        {
            piece.replace(0, 2, "ha");
            changed = piece;
        }
        else
        {
            // Moves the old text about from piece to piece: i = 1 puts it at 37, i = 13 at 481, i
            // = 14 at 18. The largest offset is 499, so its five letters end by 504 and never
            // reach the boundary at 511.
            const size_t at = (i * 37) % 500;
            piece.replace(at, 5, "Alpha");
            changed = piece;
            // "Demo" is one letter shorter, so each of these pieces shrinks to 510 bytes and the
            // space reserved above is an upper bound.
            changed.replace(at, 5, "Demo");
        }
        line += piece;
        if (expected)
        {
            *expected += changed;
        }
    }
    return line;
}

// In full this gives 205,201 pieces, or 104,857,711 bytes, just over 100 MiB. With all but two
// pieces one byte shorter, the result should be 104,652,512 bytes. The tenth is 20,520 pieces.
size_t LongLinePieces()
{
    // 100 MB natively; under Wine too in a soak, a tenth of it otherwise.
    const size_t full = 100u * 1024 * 1024 / 511 + 1;
    return UnderWine() && !Soak() ? full / 10 : full;
}

size_t ManyEntries()
{
    // Wine looks each new name up in the whole folder, ignoring case, so filling one folder
    // takes time that grows with the square of its size: 100,000 entries natively, 10,000
    // under Wine (30,000 in a soak).
    if (UnderWine())
    {
        return Soak() ? 30000 : 10000;
    }
    return 100000;
}

#if !defined(_WIN32)
// The target is stored as plain text and not looked up: a relative one counts from the folder of
// the link, and it need not exist.
void MakeLink(const fs::path& link, const std::string& target)
{
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0) << link;
}
#endif

#if defined(_WIN32)
// Another process holding a file (reliability_lock_holder) until this object ends.
class FileHolder
{
public:
    FileHolder(const fs::path& file, const std::wstring& mode)
        : m_holder(BuiltProgram(QUORVEL_LOCK_HOLDER_EXE), file, mode)
    {
        // ADD_FAILURE because the ASSERT macros return from the function, which a constructor
        // can't do. The case goes on, but is marked as failed.
        if (!m_holder.Ready())
        {
            ADD_FAILURE() << "the lock holder could not hold " << file;
        }
    }

private:
    testing_support::FileHolder m_holder;
};

// True when reading the file fails because another process has locked it.
bool ReadIsLocked(const fs::path& file)
{
    // Asks for reading only and shares everything, so that this open gets along with a holder that
    // allows readers. If the file can't be opened at all, that is not a lock on its bytes, and the
    // answer is false.
    HANDLE handle = ::CreateFileW(file.wstring().c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        return false;
    }
    char byte = 0;
    DWORD read = 0;
    // The error is fetched before the handle is closed, since CloseHandle may change it. Only a
    // lock violation counts; any other failed read gives false.
    const bool locked =
        !::ReadFile(handle, &byte, 1, &read, nullptr) && ::GetLastError() == ERROR_LOCK_VIOLATION;
    ::CloseHandle(handle);
    return locked;
}

// The file at `key` keeps its bytes (under `keyAfter`), and `message` is said about it.
void KeptWithMessage(const Tree& before, Expectation& expected, const std::string& key,
                     const std::string& keyAfter, const std::string& message)
{
    // The two keys differ when the name is still to change though the contents can't:
    // "Project/Alpha_locked.cpp" keeps its bytes as "Project/Demo_locked.cpp". Both must exist,
    // since at() throws on a missing key.
    const Entry& original = before.at(key);
    Entry& entry = expected.tree.at(keyAfter);
    entry.size = original.size;
    entry.hash = original.hash;
    entry.bytes = original.bytes;
    // Once it is off the list of written files, RunCase no longer takes its modification time from
    // the result, so the time is checked as well.
    std::erase(expected.written, keyAfter);
    expected.messages.push_back(message);
    ++expected.contentFailures;
}
#endif

// Only describes the cases: the builders are stored here and run later, one tree at a time, in
// RunCase.
std::vector<Case> Cases()
{
    std::vector<Case> cases;
    // The reference returned points into the vector and may dangle after the next add, so it has
    // to be used at once.
    const auto add = [&cases](std::string name,
                              std::function<void(const Sandbox&, const std::string&)> build,
                              RunPlan plan, std::string top = "Alpha") -> Case& {
        Case& test = cases.emplace_back();
        test.name = std::move(name);
        test.build = std::move(build);
        test.plan = std::move(plan);
        test.top = std::move(top);
        return test;
    };

    add(
        "nul-bytes",
        [](const Sandbox& s, const std::string& top) {
            // The s suffix makes a std::string of the full length; a plain literal would be cut at
            // its first NUL byte.
            PutFile(s / (top + "/zeros.cpp"), "a\0Alpha\0b\nAlpha\0\0\n\0\0\0Alpha"s);
            PutFile(s / (top + "/only-nul.h"), "\0\0\0\0"s);
        },
        Plan());
    add(
        "ctrl-z",
        [](const Sandbox& s, const std::string& top) {
            // Byte 0x1A ends a file for C library text mode on Windows, so what follows it is
            // easily lost. The literal is split after \x1a because the A of "Alpha" is a hex digit
            // and would be read as part of the escape; other literals below are split for the same
            // reason.
            PutFile(s / (top + "/ctrlz.cpp"), "before\x1a"
                                              "Alpha after\r\n\x1a\x1a"
                                              "Alpha\x1a");
            PutFile(s / (top + "/ctrlz-only.rc"), "\x1a\x1a\x1a");
        },
        Plan());
    {
        RunPlan crlf = Plan();
        crlf.lineEnds = reference::LineEnds::Crlf;
        add(
            "ctrl-z-and-mixed-line-ends-crlf",
            [](const Sandbox& s, const std::string& top) {
                // Holds each kind of line end side by side: CR LF, a bare LF, a bare CR, and CR CR
                // LF.
                PutFile(s / (top + "/mixed.cpp"), "\x1a"
                                                  "Alpha\r\nlf Alpha\nlone\rcr\r\r\n\x1a");
                PutFile(s / (top + "/plain.txt"), "no match\n");
            },
            crlf);
    }
    add(
        "100mb-single-line",
        [](const Sandbox& s, const std::string& top) {
            PutFile(s / (top + "/huge.cpp"), LongLine(LongLinePieces(), nullptr));
        },
        Plan())
        .bigFiles = [](const Sandbox&) {
        // The line is built a second time to get the bytes expected; just their size and hash are
        // passed on.
        std::string expected;
        LongLine(LongLinePieces(), &expected);
        return std::vector<BigFile>{{"Alpha/huge.cpp", expected.size(), HashBytes(expected)}};
    };
    cases.back().deadline = std::chrono::seconds(600);
    add(
        "utf16-with-and-without-bom",
        [](const Sandbox& s, const std::string& top) {
            const std::string le = "A\0l\0p\0h\0a\0 \0A\0l\0p\0h\0a\0\r\0\n\0"s;
            std::string be = "\0A\0l\0p\0h\0a\0\r\0\n"s;
            // The same text in both byte orders, with a mark and without: the last two files can
            // be recognised only by their NUL bytes.
            PutFile(s / (top + "/le-bom.cpp"), "\xFF\xFE" + le);
            PutFile(s / (top + "/be-bom.h"), "\xFE\xFF" + be);
            PutFile(s / (top + "/le-plain.txt"), le);
            PutFile(s / (top + "/be-plain.rc"), be);
        },
        Plan());
    add(
        "utf8-bom",
        [](const Sandbox& s, const std::string& top) {
            PutFile(s / (top + "/bom.cpp"), "\xEF\xBB\xBF"
                                            "Alpha \xC3\xA9t\xC3\xA9\r\n");
            PutFile(s / (top + "/bom-only.h"), "\xEF\xBB\xBF");
        },
        Plan());
    add(
        "invalid-utf8-content",
        [](const Sandbox& s, const std::string& top) {
            // Several ways to break UTF-8: a lead byte without its continuation, bytes that never
            // occur, a stray continuation, a surrogate, a code point above U+10FFFF and an
            // overlong form. Old texts stand right beside them.
            PutFile(s / (top + "/bad.cpp"), "\xC3\x28 Alpha \xFF\xFE\x80\n\xED\xA0\x80"
                                            "Alpha\xF4\x90\x80\x80\n\xC0\xAF");
        },
        Plan());
    add(
        "empty-files",
        [](const Sandbox& s, const std::string& top) {
            PutFile(s / (top + "/empty.cpp"), "");
            PutFile(s / (top + "/Alpha.h"), "");
            fs::create_directories(s / (top + "/AlphaEmpty"));
        },
        Plan());
    add(
        "random-binary-with-a-listed-extension",
        [](const Sandbox& s, const std::string& top) {
            std::string blob = RandomBytes(256 * 1024, 7);
            // Plants 64 old texts, at 1000, 5093 and so on up to 258859. at / 4093 gives the
            // number of the round, so the spelling alternates, starting with "aLpHa".
            for (size_t at = 1000; at + 5 < blob.size(); at += 4093)
            {
                blob.replace(at, 5, (at / 4093) % 2 ? "Alpha" : "aLpHa");
            }
            PutFile(s / (top + "/blob.cpp"), blob);
            // The same bytes under another extension, so any difference in treatment comes from
            // the name alone.
            PutFile(s / (top + "/blob.bin"), blob);
            PutFile(s / (top + "/noise.h"), RandomBytes(100 * 1024, 8));
        },
        Plan());
    add(
        "read-only-files",
        [](const Sandbox& s, const std::string& top) {
            PutFile(s / (top + "/ro.cpp"), "Alpha\n");
            PutFile(s / (top + "/Alpha_ro.h"), "Alpha\n");
            PutFile(s / (top + "/ro_clean.cpp"), "nothing to change\n");
            PutFile(s / (top + "/AlphaReadOnly/inside.cpp"), "Alpha\n");
            // The mode is set after the file is put inside, because without write permission an
            // ordinary user can't create, remove or rename entries in a folder.
            SetMode(s / (top + "/AlphaReadOnly"), 0555);
            PutFile(s / (top + "/rw.cpp"), "Alpha\n");
            SetMode(s / (top + "/ro.cpp"), 0444);
            SetMode(s / (top + "/Alpha_ro.h"), 0444);
            SetMode(s / (top + "/ro_clean.cpp"), 0444);
        },
        Plan());
    add(
        "existing-utext-tmp",
        [](const Sandbox& s, const std::string& top) {
            PutFile(s / (top + "/uText.tmp"), "precious Alpha\n");
            PutFile(s / (top + "/uText1.tmp"), "also precious\n");
            PutFile(s / (top + "/main.cpp"), "int Alpha;\n");
            PutFile(s / (top + "/sub/uText.tmp"), "");
            PutFile(s / (top + "/sub/Alpha.h"), "Alpha\n");
        },
        Plan());
    add(
        "new-name-already-exists",
        [](const Sandbox& s, const std::string& top) {
            PutFile(s / (top + "/Alpha.cpp"), "Alpha\n");
            // On POSIX systems a plain rename replaces an existing file without a word, and also
            // an empty folder, which is why DemoLib is left empty.
            PutFile(s / (top + "/Demo.cpp"), "Demo was here first, Alpha\n");
            PutFile(s / (top + "/AlphaLib/lib.h"), "Alpha\n");
            fs::create_directories(s / (top + "/DemoLib"));
        },
        Plan());
    add(
        "many-entries-in-one-folder",
        [](const Sandbox& s, const std::string& top) {
            const fs::path folder = s / (top + "/many");
            fs::create_directories(folder);
            const size_t count = ManyEntries();
            for (size_t i = 0; i < count; ++i)
            {
                // Every hundredth file has the old text in its name and contents: 1,000 of
                // 100,000. The others are empty and named by number, so they only fill the folder.
                if (i % 100 == 0)
                {
                    PutFile(folder / ("Alpha" + std::to_string(i) + ".txt"), "Alpha\n");
                }
                else
                {
                    std::string name = std::to_string(i);
                    name += ".dat";
                    PutFile(folder / name, "");
                }
            }
        },
        Plan())
        .deadline = std::chrono::seconds(900);
    add(
        "nesting-beyond-the-path-limit",
        [](const Sandbox& s, const std::string& top) {
#if defined(_WIN32)
            const std::string component(40, 'n');
            // Eight levels of 40 letters and a separator come to 328 characters.
            const int depth = 8; // past 260 characters
#else
            // Each name is 205 letters, within the usual limit of 255 for one name, and 24 levels
            // with separators come to 4,944. Every level also holds the old text, so each folder
            // in the chain has a name to change.
            const std::string component = "Alpha" + std::string(200, 'n');
            const int depth = 24; // past 4096 characters
#endif
            ASSERT_TRUE(MakeDeepChain(s / top, component, depth, "Alpha.h", "Alpha\n"));
        },
        Plan());
    {
        // Names take any letter; contents in single bytes (here Latin-1, on every system) take
        // only those of their code page, so these files are left as they were, and said so.
        RunPlan plan = Plan(u"Alpha", u"D\u00e9mo \u03a9");
        // Latin-1 has the e with an acute accent but not the Greek capital omega, so that one
        // letter is what keeps the new text out of these files.
        plan.codePage = 28591;
        add(
            "names-with-spaces-dashes-and-other-letters",
            [](const Sandbox& s, const std::string& top) {
                PutFile(s / (top + "/with space Alpha.cpp"), "Alpha\n");
                PutFile(s / (top + "/-Alpha.cpp"), "Alpha\n");
                PutFile(s / (top + "/--Alpha.h"), "--Alpha\n");
                PutFile(s / (top + "/\u0410\u043b\u044c\u0444\u0430 Alpha.txt"), "Alpha\n");
                PutFile(s / (top + "/-dash Alpha dir/\u30a2\u30eb\u30d5\u30a1_Alpha.h"), "Alpha\n");
                // UTF-8 and UTF-16 hold them all.
                PutFile(s / (top + "/utf8.txt"), "Alpha caf\xC3\xA9\n");
                PutFile(s / (top + "/wide.rc"), "\xFF\xFE"
                                                "A\0l\0p\0h\0a\0\n\0"s);
            },
            plan, "Alpha \u041f\u0440\u043e\u0435\u043a\u0442");
    }
    add(
        "old-text-of-one-character",
        [](const Sandbox& s, const std::string& top) {
            // A single letter can match several times in one word or name, as in "aa" and the
            // folder "data".
            PutFile(s / (top + "/main.cpp"), "a b A c aa\n");
            PutFile(s / (top + "/readme.txt"), "Alpha Beta\n");
            fs::create_directories(s / (top + "/data"));
        },
        Plan(u"a", u"4"));
    add(
        "texts-that-differ-only-in-case",
        [](const Sandbox& s, const std::string& top) {
            // On a file system that ignores case, the new name already exists: it is the same
            // entry. The new text also matches the old one when case is ignored, so text just
            // replaced would match again if it were searched once more.
            PutFile(s / (top + "/alpha_alpha.cpp"), "alpha alpha\nALPHA\n");
            PutFile(s / (top + "/alphadir/alpha.h"), "x alpha\n");
        },
        Plan(u"alpha", u"Alpha"), "alpha");
    {
        RunPlan matchCase = Plan(u"alpha", u"Alpha");
        // The same tree as above, but now "ALPHA" is a different text and must stay.
        matchCase.options.ignoreCase = false;
        add(
            "texts-that-differ-only-in-case-match-case",
            [](const Sandbox& s, const std::string& top) {
                PutFile(s / (top + "/alpha_alpha.cpp"), "alpha alpha\nALPHA\n");
                PutFile(s / (top + "/alphadir/alpha.h"), "x alpha\n");
            },
            matchCase, "alpha");
    }

#if defined(_WIN32)
    {
        // Shared because the two callbacks below use the same list, and because std::function and
        // the test parameters need something that can be copied, which a unique_ptr is not.
        auto holders = std::make_shared<std::vector<std::unique_ptr<FileHolder>>>();
        Case& held = add(
            "files-held-open-or-locked-by-another-process",
            [](const Sandbox& s, const std::string& top) {
                PutFile(s / (top + "/held.cpp"), "Alpha\n");
                PutFile(s / (top + "/Alpha_locked.cpp"), "Alpha\n");
                PutFile(s / (top + "/shared.cpp"), "Alpha\n");
                PutFile(s / (top + "/free.cpp"), "Alpha\n");
            },
            Plan(), "Project");
        held.beforeRun = [holders](const Sandbox& s, const Tree& before, Expectation& expected) {
            // All three holders start before the expectation is changed, since ReadIsLocked below
            // tries the real lock. free.cpp is held by nobody and must still be rewritten.
            holders->push_back(std::make_unique<FileHolder>(s / "Project/held.cpp", L"share-none"));
            holders->push_back(
                std::make_unique<FileHolder>(s / "Project/Alpha_locked.cpp", L"lock"));
            holders->push_back(
                std::make_unique<FileHolder>(s / "Project/shared.cpp", L"share-read"));
            KeptWithMessage(before, expected, "Project/held.cpp", "Project/held.cpp",
                            "Can't open for reading\n" + PrintedPath(s.Path(), "Project/held.cpp") +
                                "\n(in use by another program)");
            // Windows stops the read of a locked file; Wine does not enforce byte-range locks on
            // reads by others, so there the file is read, and then not replaced while another
            // program holds it open.
            KeptWithMessage(
                before, expected, "Project/Alpha_locked.cpp", "Project/Demo_locked.cpp",
                (ReadIsLocked(s / "Project/Alpha_locked.cpp") ? "Can't read\n" : "Can't write\n") +
                    PrintedPath(s.Path(), "Project/Alpha_locked.cpp"));
            // Sharing for reading lets the program read the file but not write to it, so the
            // failure comes at the writing and not at the opening.
            KeptWithMessage(before, expected, "Project/shared.cpp", "Project/shared.cpp",
                            "Can't write\n" + PrintedPath(s.Path(), "Project/shared.cpp") +
                                "\n(in use by another program)");
        };
        // Ends the holders, so that the second snapshot can read the files again.
        held.afterRun = [holders] { holders->clear(); };
    }
#else
    add(
        "unreadable-files-and-folders",
        [](const Sandbox& s, const std::string& top) {
            PutFile(s / (top + "/secret.cpp"), "Alpha\n");
            PutFile(s / (top + "/Alpha_secret.h"), "Alpha\n");
            PutFile(s / (top + "/AlphaLocked/inside.cpp"), "Alpha\n");
            PutFile(s / (top + "/nolist/inside.cpp"), "Alpha\n");
            PutFile(s / (top + "/fine.cpp"), "Alpha\n");
            SetMode(s / (top + "/secret.cpp"), 0);
            // The mode of a file governs its contents; renaming it depends on the folder it is in.
            // So this name can still change though the bytes can't be read.
            SetMode(s / (top + "/Alpha_secret.h"), 0);
            SetMode(s / (top + "/AlphaLocked"), 0);
            // Write and search without read: the folder can't be listed, though a path into it
            // that is already known would work. AlphaLocked above allows neither.
            SetMode(s / (top + "/nolist"), 0300);
        },
        Plan())
        .asUser = true;
    add(
        "fifo-with-a-listed-extension",
        [](const Sandbox& s, const std::string& top) {
            // Opening a pipe for reading waits until someone opens it for writing, which nobody
            // does here, so a program that opened one would sit until the deadline. after.cpp
            // shows that the run got past them.
            ASSERT_EQ(::mkfifo((s / (top + "/pipe.cpp")).c_str(), 0644), 0);
            ASSERT_EQ(::mkfifo((s / (top + "/Alpha_pipe.h")).c_str(), 0644), 0);
            PutFile(s / (top + "/after.cpp"), "Alpha\n");
        },
        Plan());
    add(
        "links-inside-and-outside",
        [](const Sandbox& s, const std::string& top) {
            PutFile(s / (top + "/real.cpp"), "Alpha\n");
            PutFile(s / (top + "/sub/inner.h"), "Alpha\n");
            MakeLink(s / (top + "/link_to_file.cpp"), "real.cpp");
            MakeLink(s / (top + "/Alpha_link.h"), "real.cpp");
            MakeLink(s / (top + "/AlphaLinkDir"), "sub");
            // This link and AlphaOut lead out of the project by absolute paths; writing through
            // either would change the files in "outside", which both snapshots cover.
            MakeLink(s / (top + "/out_link.cpp"), (s / "outside/victim.cpp").string());
            MakeLink(s / (top + "/AlphaOut"), (s / "outside").string());
            MakeLink(s / (top + "/dangling.cpp"), "nowhere/Alpha.cpp");
        },
        Plan());
    add(
        "link-loop",
        [](const Sandbox& s, const std::string& top) {
            MakeLink(s / (top + "/loop1.cpp"), "loop2.cpp");
            MakeLink(s / (top + "/loop2.cpp"), "loop1.cpp");
            // A walk that followed this link would come back to the same folder over and over.
            // Alpha_up leads to the sandbox itself, and so to "outside" as well.
            MakeLink(s / (top + "/self"), ".");
            MakeLink(s / (top + "/Alpha_up"), "..");
            PutFile(s / (top + "/sub/x.cpp"), "Alpha\n");
            MakeLink(s / (top + "/sub/back"), "..");
        },
        Plan());
    add(
        "invalid-utf8-names",
        [](const Sandbox& s, const std::string& top) {
            // POSIX names are bytes and need not be valid UTF-8. The old text stands next to the
            // bad bytes, so a rename has to carry them over unchanged.
            PutFile(s / (top + "/Alpha\xFF\xFE.cpp"), "Alpha\n");
            PutFile(s / (top + "/Alpha\x80"
                               "dir/\xC0\xAF"
                               "Alpha.h"),
                    "Alpha\n");
        },
        Plan());
#endif
    return cases;
}

// Holds no state: RunCase makes a new sandbox for each case, so the cases don't depend on their
// order.
class HostileInput : public ::testing::TestWithParam<Case>
{
};

TEST_P(HostileInput, NothingLostNothingOutsideNoHang)
{
    RunCase(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (char ch : info.param.name)
                             {
                                 // GoogleTest allows only letters, digits and underscores here, so
                                 // "link-loop" becomes "link_loop". The cast is needed because
                                 // isalnum is undefined for negative values, which a plain char
                                 // can have.
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

} // namespace
