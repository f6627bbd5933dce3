/*
 * Runs the program under test as a child process and returns its exit status and output bytes,
 * with a Windows half and a POSIX half chosen at build time. Plain runs put the input in a file of
 * a temporary folder, start the child with its streams on files there, wait for its end and then
 * read the output files back. Terminal runs give the child a console screen buffer or a
 * pseudo-terminal instead and collect the text it shows. A child that cannot be started is
 * reported as a test failure and leaves the status at -1.
 */
#include "tests/cli/process.h"

#include "strings/cstring.h"
#include "tests/support/command_line.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves this declaration to the program. It is passed to each spawn so the child gets this
// process's environment, including the journal folder set by PointJournalsAt.
extern char** environ;
#endif

namespace cli_testing
{

namespace fs = std::filesystem;
using testing_support::ReadFileBytes;
using testing_support::TempFolder;
using testing_support::WriteFileBytes;

void PointJournalsAt(const std::string& folder)
{
#if defined(_WIN32)
    // This changes the process's own environment as well as the C runtime's copy, so a child
    // started with a null environment block receives it.
    _putenv_s("LOCALAPPDATA", folder.c_str());
#else
    ::setenv("XDG_STATE_HOME", folder.c_str(), 1);
#endif
}

fs::path QuorvelPath()
{
    return testing_support::BuiltProgram(QUORVEL_EXE);
}

#if defined(_WIN32)

namespace
{

std::wstring Wide(const std::string& utf8)
{
    return std::wstring(CString::FromUtf8(utf8).Wide());
}

// Windows hands a new process one string, not an array, so each argument is quoted on its own
// before joining; otherwise a folder name with a space would arrive as two arguments. The
// program's path goes first because the child reads it as argument zero.
std::wstring CommandLine(const std::vector<std::string>& args)
{
    std::wstring line = testing_support::QuotedArgument(QuorvelPath().wstring());
    for (const std::string& arg : args)
    {
        line += L' ';
        line += testing_support::QuotedArgument(Wide(arg));
    }
    return line;
}

// Sole owner of a Windows handle, closed at the end of the scope. Copying is deleted because two
// owners would close the same handle twice.
class Handle
{
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle()
    {
        // Both values mean "no handle": CreateFileW fails with INVALID_HANDLE_VALUE, other calls
        // with null.
        if (m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr)
        {
            CloseHandle(m_handle);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

HANDLE OpenInheritable(const fs::path& path, DWORD access, DWORD disposition)
{
    // TRUE marks the handle as inheritable. Without it CreateProcessW would not pass the handle
    // on, even though it is named in the startup information.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    return CreateFileW(path.wstring().c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// A program that waits for an answer nobody gives would hang the tests: it is ended after this.
constexpr DWORD kHangLimitMs = 120000;

// The three handles must be inheritable and stay open until this returns. Gives the child's exit
// status, or -1 when it did not start; a child stopped for taking too long reports 255.
int Start(const std::vector<std::string>& args, HANDLE input, HANDLE output, HANDLE error,
          const fs::path& workingFolder)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    PROCESS_INFORMATION process{};
    std::wstring line = CommandLine(args);
    const std::wstring folder = workingFolder.wstring();
    // CreateProcessW may write into the command line, hence the mutable line.data(). The TRUE lets
    // the child inherit handles, and a null folder starts it in this process's working folder.
    if (!CreateProcessW(QuorvelPath().wstring().c_str(), line.data(), nullptr, nullptr, TRUE, 0,
                        nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &process))
    {
        ADD_FAILURE() << "cannot start quorvel: error " << GetLastError();
        return -1;
    }
    if (WaitForSingleObject(process.hProcess, kHangLimitMs) != WAIT_OBJECT_0)
    {
        ADD_FAILURE() << "quorvel did not end; it was stopped";
        TerminateProcess(process.hProcess, 255);
        // TerminateProcess only asks for the end. Waiting again makes sure the process is gone
        // before its exit code is read and its output files are opened.
        WaitForSingleObject(process.hProcess, INFINITE);
    }
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

} // namespace

ProcessResult RunQuorvel(const std::vector<std::string>& args, const std::string& input,
                         const fs::path& workingFolder)
{
    TempFolder streams;
    // The input file has to exist before it is opened below with OPEN_EXISTING; the two output
    // files are made by CREATE_ALWAYS.
    WriteFileBytes(streams / "in", input);
    ProcessResult result;
    {
        // The inner scope closes this process's three handles once the child has ended, before the
        // output files are read.
        Handle in(OpenInheritable(streams / "in", GENERIC_READ, OPEN_EXISTING));
        Handle out(OpenInheritable(streams / "out", GENERIC_WRITE, CREATE_ALWAYS));
        Handle err(OpenInheritable(streams / "err", GENERIC_WRITE, CREATE_ALWAYS));
        result.status = Start(args, in.Get(), out.Get(), err.Get(), workingFolder);
    }
    result.out = ReadFileBytes(streams / "out");
    result.err = ReadFileBytes(streams / "err");
    return result;
}

ProcessResult RunQuorvelThrough(const std::vector<std::string>& launcher,
                                const std::vector<std::string>& args)
{
    if (!launcher.empty())
    {
        ADD_FAILURE() << "no launcher runs quorvel on Windows";
        // The empty result keeps the default status of -1, which no caller can take for a
        // successful run.
        return {};
    }
    return RunQuorvel(args);
}

namespace
{

// This process's own console, made once: Wine gives a console with a working input buffer only
// when it can show it, so the Windows tests run on a (virtual) display.
HANDLE ConsoleInput()
{
    // A static initialised by a lambda runs once, so later calls share the same console and the
    // same handle, or the same failure. The handle is kept until the test process ends.
    static const HANDLE input = [] {
        // A process can be attached to one console at a time, and AllocConsole fails while it has
        // one.
        FreeConsole();
        if (!AllocConsole())
        {
            return INVALID_HANDLE_VALUE;
        }
        SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
        // CONIN$ names the console's input buffer even when standard input is redirected. The
        // handle is inheritable because it becomes the child's standard input.
        return CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    }();
    return input;
}

// Puts the text into the console's input buffer as key presses, a press and a release for each
// character: "y\n" becomes four records. False when the console refuses them.
bool Type(HANDLE input, const std::string& typed)
{
    std::vector<INPUT_RECORD> records;
    for (wchar_t ch : Wide(typed))
    {
        // The Enter key delivers a carriage return, so a line feed in the text is typed as one.
        const wchar_t key = ch == L'\n' ? L'\r' : ch;
        for (BOOL down : {TRUE, FALSE})
        {
            INPUT_RECORD record{};
            record.EventType = KEY_EVENT;
            record.Event.KeyEvent.bKeyDown = down;
            record.Event.KeyEvent.wRepeatCount = 1;
            // VkKeyScanW returns the key code in its low byte and the shift state in its high
            // byte; the mask keeps the key code.
            record.Event.KeyEvent.wVirtualKeyCode =
                key == L'\r' ? VK_RETURN : static_cast<WORD>(VkKeyScanW(key) & 0xff);
            record.Event.KeyEvent.uChar.UnicodeChar = key;
            records.push_back(record);
        }
    }
    DWORD written = 0;
    // Flushing first drops keys an earlier run left unread, which would otherwise answer this
    // run's question. With nothing to type, the write is skipped and the flush alone decides the
    // result.
    return FlushConsoleInputBuffer(input) &&
           (records.empty() || WriteConsoleInputW(input, records.data(),
                                                  static_cast<DWORD>(records.size()), &written));
}

// The text of a screen buffer, one line per row, without the blanks that fill each row.
std::string ScreenText(HANDLE screen, COORD size)
{
    std::string text;
    for (SHORT row = 0; row < size.Y; ++row)
    {
        std::wstring line(static_cast<size_t>(size.X), L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, line.data(), size.X, COORD{0, row}, &read);
        line.resize(read);
        // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row
        // is erased.
        line.erase(line.find_last_not_of(L' ') + 1);
        text += CString(line.c_str()).ToUtf8() + "\n";
    }
    // Drops the empty rows below the last text, then one line end is put back; a blank screen
    // gives "\n".
    text.erase(text.find_last_not_of('\n') + 1);
    return text + "\n";
}

} // namespace

ProcessResult RunQuorvelOnTerminal(const std::vector<std::string>& args, const std::string& typed)
{
    ProcessResult result;
    const HANDLE input = ConsoleInput();
    // The keys are typed before the child starts; the input buffer holds them until it reads.
    if (input == INVALID_HANDLE_VALUE || !Type(input, typed))
    {
        ADD_FAILURE() << "no console to type on (the Windows tests need a display: xvfb-run)";
        return result;
    }
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    Handle screen(CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                            CONSOLE_TEXTMODE_BUFFER, nullptr));
    // 240 columns by 200 rows. ScreenText reads just these cells, so longer output would wrap or
    // scroll away.
    const COORD size{240, 200};
    // The active buffer, as on a real console, so what is typed is echoed among the rest.
    if (screen.Get() == INVALID_HANDLE_VALUE || !SetConsoleScreenBufferSize(screen.Get(), size) ||
        !SetConsoleActiveScreenBuffer(screen.Get()))
    {
        ADD_FAILURE() << "no console screen buffer";
        return result;
    }
    TempFolder streams;
    {
        Handle out(OpenInheritable(streams / "out", GENERIC_WRITE, CREATE_ALWAYS));
        result.status = Start(args, input, out.Get(), screen.Get(), {});
    }
    result.out = ReadFileBytes(streams / "out");
    // The screen buffer belongs to this process's handle, so its text is still there after the
    // child has ended.
    result.err = ScreenText(screen.Get(), size);
    return result;
}

#else

namespace
{

// The arguments as the C strings execve takes, program name first: the launcher's, when there
// is one, then quorvel's.
class Argv
{
public:
    // The strings are completed before the first pointer is taken, since a growing vector moves
    // its strings and would leave earlier pointers dangling. With launcher {"setpriv", "--"} and
    // args {"-h"} the order is setpriv, --, quorvel's path, -h. The object must outlive the spawn
    // call that uses Get().
    explicit Argv(const std::vector<std::string>& args,
                  const std::vector<std::string>& launcher = {})
        : m_strings(launcher)
    {
        m_strings.push_back(QuorvelPath().string());
        m_strings.insert(m_strings.end(), args.begin(), args.end());
        for (std::string& s : m_strings)
        {
            m_pointers.push_back(s.data());
        }
        // The null pointer marks the end of the array for execve.
        m_pointers.push_back(nullptr);
    }
    char** Get() { return m_pointers.data(); }

private:
    std::vector<std::string> m_strings;
    std::vector<char*> m_pointers;
};

// On this side the limit is for one silent wait on the terminal, not for the whole run: each piece
// of output starts it anew.
constexpr int kHangLimitMs = 120000;

// The end of the question on the terminal, after which the program reads the answer.
constexpr const char* kAnswerPrompt = "[c]ancel: ";

// Collects the child's status, going back to waiting when a signal interrupts the call. A child
// ended by a signal is reported as shells do, as 128 plus the signal's number: SIGKILL (9) gives
// 137.
int Wait(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Appends to `shown` everything the terminal shows, until the program has closed it (then
// reads fail). `beforeRead` runs before each wait. A program that waits for an answer nobody
// gives would hang the tests: it is ended.
void ReadTerminal(
    int master, pid_t pid, std::string& shown, const std::function<void()>& beforeRead = [] {})
{
    char buffer[4096];
    for (;;)
    {
        beforeRead();
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, kHangLimitMs) == 0)
        {
            ADD_FAILURE() << "quorvel did not end; it was stopped";
            // Only killed here; the caller's Wait collects the status afterwards.
            kill(pid, SIGKILL);
            break;
        }
        const ssize_t count = read(master, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR)
        {
            continue;
        }
        // The normal way out: once the child's side is closed, Linux makes the read fail with an
        // error rather than return 0, so a negative count is no test failure.
        if (count <= 0)
        {
            break;
        }
        shown.append(buffer, static_cast<size_t>(count));
    }
}

// Starts quorvel with the file actions, then destroys them. Where it cannot start: a failure,
// the terminal's end `master` closed, and 0.
pid_t StartOnTerminal(const std::vector<std::string>& args, posix_spawn_file_actions_t& actions,
                      int master)
{
    Argv argv(args);
    pid_t pid = 0;
    // posix_spawn returns the error number itself and does not report it through errno. The path
    // is taken from the argument array, whose first entry is quorvel.
    const int started = posix_spawn(&pid, argv.Get()[0], &actions, nullptr, argv.Get(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
    {
        // The callers return at once on 0, so their end of the terminal must be closed here.
        close(master);
        ADD_FAILURE() << "cannot start quorvel: error " << started;
        return 0;
    }
    return pid;
}

} // namespace

namespace
{

ProcessResult Run(const std::vector<std::string>& launcher, const std::vector<std::string>& args,
                  const std::string& input, const fs::path& workingFolder)
{
    TempFolder streams;
    WriteFileBytes(streams / "in", input);
    const std::string in = (streams / "in").string();
    const std::string out = (streams / "out").string();
    const std::string err = (streams / "err").string();
    const std::string folder = workingFolder.string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they are added, giving it descriptors 0, 1 and 2
    // on the three files.
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!folder.empty())
    {
        // Added after the opens, so the stream paths are resolved before the child changes its
        // folder.
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    }
    Argv argv(args, launcher);
    pid_t pid = 0;
    // A launcher is looked up on the PATH (the "p" variant), while quorvel itself is started by
    // its path, so an installed copy cannot take its place.
    const int started =
        launcher.empty()
            ? posix_spawn(&pid, argv.Get()[0], &actions, nullptr, argv.Get(), environ)
            : posix_spawnp(&pid, argv.Get()[0], &actions, nullptr, argv.Get(), environ);
    posix_spawn_file_actions_destroy(&actions);

    ProcessResult result;
    if (started != 0)
    {
        ADD_FAILURE() << "cannot start quorvel: error " << started;
        return result;
    }
    result.status = Wait(pid);
    result.out = ReadFileBytes(out);
    result.err = ReadFileBytes(err);
    return result;
}

} // namespace

ProcessResult RunQuorvel(const std::vector<std::string>& args, const std::string& input,
                         const fs::path& workingFolder)
{
    return Run({}, args, input, workingFolder);
}

ProcessResult RunQuorvelThrough(const std::vector<std::string>& launcher,
                                const std::vector<std::string>& args)
{
    return Run(launcher, args, {}, {});
}

ProcessResult RunQuorvelOnTerminal(const std::vector<std::string>& args, const std::string& typed)
{
    ProcessResult result;
    // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal, here and
    // in the child's open below.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The child's side can be opened only after grantpt and unlockpt have succeeded.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    {
        ADD_FAILURE() << "no pseudo-terminal";
        return result;
    }
    // ptsname returns a pointer to storage that a later call may overwrite, so the name is copied.
    const std::string terminal = ptsname(master);
    TempFolder streams;
    const std::string out = (streams / "out").string();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child must not hold the controlling end too, or the terminal would stay connected after
    // this process closes its own.
    posix_spawn_file_actions_addclose(&actions, master);
    posix_spawn_file_actions_addopen(&actions, 0, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Standard error shares the terminal opened as standard input, while standard output goes to a
    // file; so `err` receives the questions and the echo of what is typed.
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    const pid_t pid = StartOnTerminal(args, actions, master);
    if (pid == 0)
    {
        return result;
    }

    // What is typed goes in once the question is on the screen, as a person types: typed any
    // earlier, its echo could land between the parts of the question.
    bool typedYet = typed.empty();
    const auto typeWhenAsked = [&] {
        // The search covers everything shown so far, so a prompt that arrives split over two reads
        // is still found.
        if (typedYet || result.err.find(kAnswerPrompt) == std::string::npos)
        {
            return;
        }
        // Set before the write, so a failed write is reported once and not tried again on each
        // later read.
        typedYet = true;
        if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
        {
            ADD_FAILURE() << "cannot type on the terminal";
        }
    };
    ReadTerminal(master, pid, result.err, typeWhenAsked);
    close(master);
    result.status = Wait(pid);
    result.out = ReadFileBytes(out);
    return result;
}

ProcessResult RunQuorvelInTerminalWindow(const std::vector<std::string>& args, int columns)
{
    ProcessResult result;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
    {
        ADD_FAILURE() << "no pseudo-terminal";
        return result;
    }
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    // The size is set before the child starts, so the program finds it the first time it asks.
    if (ioctl(master, TIOCSWINSZ, &size) != 0)
    {
        ADD_FAILURE() << "cannot size the pseudo-terminal";
    }
    const std::string terminal = ptsname(master);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, master);
    posix_spawn_file_actions_addopen(&actions, 0, terminal.c_str(), O_RDWR | O_NOCTTY, 0);
    // Output and errors join standard input on the terminal, so `out` holds both in the order
    // shown and `err` stays empty.
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    const pid_t pid = StartOnTerminal(args, actions, master);
    if (pid == 0)
    {
        return result;
    }
    ReadTerminal(master, pid, result.out);
    close(master);
    result.status = Wait(pid);
    return result;
}

#endif

std::string WithoutCarriageReturns(std::string text)
{
    // Removes each carriage return, also one that does not stand before a line feed.
    std::erase(text, '\r');
    return text;
}

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace cli_testing
