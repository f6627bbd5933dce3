// The journals' home for one test: the variable the program finds it by (LOCALAPPDATA on
// Windows, XDG_STATE_HOME elsewhere) points into a fresh temporary folder for the object's life,
// then back to what it was, so that a test sees only its own runs' journals. Programs started
// meanwhile inherit it.
#pragma once

#include "tests/support/temp_folder.h"

#include <optional>
#include <string>

namespace testing_support
{

class JournalHomeScope
{
public:
    JournalHomeScope();
    ~JournalHomeScope();
    JournalHomeScope(const JournalHomeScope&) = delete;
    JournalHomeScope& operator=(const JournalHomeScope&) = delete;

    // The folder the variable names, and the journals' home in it.
    const fs::path& Base() const { return m_base; }
    fs::path Home() const;
    // Points the variable somewhere else (a file, where no home can be made).
    void PointAt(const fs::path& base);

private:
    TempFolder m_temp;
    fs::path m_base;
    std::optional<std::string> m_previous;
};

} // namespace testing_support
