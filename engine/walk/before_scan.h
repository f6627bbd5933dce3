// The listener's reading of a file before the run, as the walk and the workers both make it: the
// finding on the containment check's first block when that block held the whole file, else on
// the file read once more, whole (ReadWholeFile).
#pragma once

#include "engine/content/content.h"
#include "engine/walk/walk_listener.h"
#include "strings/cstring.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

enum class WholeRead
{
    Read,
    NotOpened,
    Failed, // could not be read, or larger than the limit
};

// The whole of a file of the working folder (or named by full path), when it is no larger than
// `limit`.
WholeRead ReadWholeFile(const CString& fileName, bool listedAsRegular, size_t limit,
                        std::string& bytes);

// The listener's finding on a file before the run, made on the containment check's first block
// where it lies when that block holds the whole file.
class BeforeScan final : public WholeFileReader
{
public:
    BeforeScan(const CString& path, const WalkListener* listener)
        : m_path(path), m_listener(listener)
    {
    }

    void Whole(std::string_view bytes) override { finding = m_listener->Examine(m_path, bytes); }

    std::unique_ptr<FileFinding> finding;

private:
    const CString& m_path;
    const WalkListener* const m_listener;
};
