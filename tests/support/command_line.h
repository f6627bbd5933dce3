// Windows command lines for the child processes of tests.
#pragma once

#if defined(_WIN32)

#include <string>

namespace testing_support
{

// One argument quoted so that the C run time's parser gives it back unchanged.
std::wstring QuotedArgument(const std::wstring& arg);

} // namespace testing_support

#endif
