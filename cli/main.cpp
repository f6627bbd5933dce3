// The quorvel program's entry: the arguments as UTF-16 text, then the command line proper.
#include "cli/quorvel_cli.h"

#include <vector>

#if defined(_WIN32)

int wmain(int argc, wchar_t** argv)
{
    std::vector<CString> args;
    for (int i = 1; i < argc; ++i)
    {
        args.emplace_back(argv[i]);
    }
    return RunQuorvel(args);
}

#else

#include <csignal>

int main(int argc, char** argv)
{
    // A reader that goes away must not end a run half way: writes to it just fail.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<CString> args;
    for (int i = 1; i < argc; ++i)
    {
        args.push_back(CString::FromUtf8(argv[i]));
    }
    return RunQuorvel(args);
}

#endif
