/*
 * The constructor starts with the path of the original program and switches to the copy only once
 * the folder, the copy and both permission changes have succeeded, so Path() names a program at
 * every early exit.
 */
#include "tests/reliability/program_copy.h"

#include "tests/reliability/sandbox.h"

#include <random>
#include <sstream>
#include <system_error>

namespace reliability
{

namespace
{

std::string UniqueName()
{
    std::random_device device;
    std::ostringstream name;
    name << "quorvel-program-" << std::hex << device() << device();
    return name.str();
}

} // namespace

ProgramCopy::ProgramCopy(const std::filesystem::path& program) : m_path(program)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec) / UniqueName();
    if (ec || !fs::create_directory(folder, ec))
    {
        return;
    }
    // Recorded before the copying starts, so the destructor also removes the folder when a later
    // step fails. While it is empty the destructor removes nothing.
    m_folder = folder;
    const fs::path copy = folder / program.filename();
    // Readable and executable by all, like the folder that holds it.
    const fs::perms open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(folder, open, ec);
    if (!ec && fs::copy_file(program, copy, ec) && !ec)
    {
        fs::permissions(copy, open, ec);
        if (!ec)
        {
            m_path = copy;
        }
    }
}

ProgramCopy::~ProgramCopy()
{
    if (!m_folder.empty())
    {
        RemoveTree(m_folder);
    }
}

} // namespace reliability
