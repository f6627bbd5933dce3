// A file that no program can open while the object lives: held open without sharing on Windows
// (it holds the text "Alpha"), a FIFO elsewhere (which the engine refuses to open, so it never
// blocks a run).
#pragma once

#include <filesystem>

namespace testing_support
{

class UnreadableFile
{
public:
    explicit UnreadableFile(const std::filesystem::path& path);
    ~UnreadableFile();
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

    // False when the file could not be made unreadable.
    bool Ready() const { return m_ready; }

private:
    bool m_ready = false;
#if defined(_WIN32)
    void* m_handle = nullptr;
#endif
};

} // namespace testing_support
