// A small file system of its own for one test, so that a run can meet a full disk: a tmpfs of
// `bytes` mounted on a folder of the test's temporary folder while the object lives.
//
// On Linux it is mounted in a mount namespace of its own (unprivileged, through a user namespace,
// where the kernel allows it; for the superuser without one): only programs started through
// Launcher() see it, and this process reaches it through Seen(). Under Wine the superuser mounts
// it beside the test's folder for everyone (Wine's server opens the files), and unmounts it at the
// end. Where neither is possible Ready() is false and WhyNot() says why.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support
{

class SmallDisk
{
public:
    // The name of the file Fill() makes at the disk's top.
    static constexpr const char* kFillName = "fill";

    SmallDisk(const std::filesystem::path& folder, size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Ready() const { return m_ready; }
    const std::string& WhyNot() const { return m_whyNot; }

    // The disk's folder, as the programs started through Launcher() name it.
    const std::filesystem::path& Path() const { return m_folder; }
    // Where this process finds a path of the disk (under Wine: the path itself).
    std::filesystem::path Seen(const std::filesystem::path& path) const;
    // The program and arguments that run a program (given after them) where the disk is
    // mounted; empty under Wine, where every program sees it.
    const std::vector<std::string>& Launcher() const { return m_launcher; }

    // Takes all the disk's room but `leave` bytes, with the file kFillName at its top.
    bool Fill(size_t leave = 0) const;
    // Gives the room back.
    bool Free() const;

private:
    std::filesystem::path m_folder;
    std::vector<std::string> m_launcher;
    bool m_ready = false;
    std::string m_whyNot;
#if !defined(_WIN32)
    int m_holder = -1;    // the process that keeps the namespace (and so the mount) alive
    int m_keepAlive = -1; // its standard input: closing it ends the process
#endif
};

} // namespace testing_support
