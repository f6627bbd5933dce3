// Child processes of tests: where the build put a program, and Windows command lines.
#pragma once

#include <filesystem>
#include <string>

namespace testing_support
{

// A program of this build by the path the build gives: on Windows that is a Unix path, which
// inside Wine is drive Z:.
std::filesystem::path BuiltProgram(std::string path);

#if defined(_WIN32)

// One argument quoted so that the C run time's parser gives it back unchanged.
std::wstring QuotedArgument(const std::wstring& arg);

#endif

} // namespace testing_support
