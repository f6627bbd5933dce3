#include "tests/support/journal_home.h"

#include <cstdlib>

namespace testing_support
{

namespace
{

#if defined(_WIN32)
constexpr const char* kVariable = "LOCALAPPDATA";
constexpr const char* kHome = "Quorvel";
#else
constexpr const char* kVariable = "XDG_STATE_HOME";
constexpr const char* kHome = "quorvel";
#endif

void Set(const std::optional<std::string>& value)
{
#if defined(_WIN32)
    // _putenv_s sets the process's environment too, which the program reads and children get;
    // an empty value removes the variable.
    _putenv_s(kVariable, value ? value->c_str() : "");
#else
    if (value)
    {
        ::setenv(kVariable, value->c_str(), 1);
    }
    else
    {
        ::unsetenv(kVariable);
    }
#endif
}

} // namespace

JournalHomeScope::JournalHomeScope() : m_base(m_temp / "state")
{
    if (const char* previous = std::getenv(kVariable))
    {
        m_previous = previous;
    }
    PointAt(m_base);
}

JournalHomeScope::~JournalHomeScope()
{
    Set(m_previous);
}

fs::path JournalHomeScope::Home() const
{
    return m_base / kHome;
}

void JournalHomeScope::PointAt(const fs::path& base)
{
    Set(Utf8(base));
}

} // namespace testing_support
