// The Unix side of Wine, for tests of the Windows build that change what Windows cannot (a
// folder's Unix permissions, a mount). On Windows itself none of it is there: the paths are empty
// and no script runs.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support
{

// The Unix path Wine maps a Windows path to; empty on Windows itself.
std::string UnixPath(const std::filesystem::path& path);
// The Windows path Wine gives a Unix path.
std::wstring DosPath(const char* unix);
// The text in single quotes for the shell.
std::string ShellQuoted(const std::string& text);
// Runs a shell script on the Unix side of Wine and waits for its end. No double quote in the
// script: it travels inside the quotes of a Windows command line.
bool RunUnixScript(const std::string& script);

} // namespace testing_support
