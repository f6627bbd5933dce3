// Writing a file's pieces back, in its own encoding and line ends (the pieces and the line-end
// modes are those of piece_reader.h).
#pragma once

#include "engine/base/sha256.h"
#include "engine/content/piece_reader.h"
#include "os/os.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// A copy of what a writer writes, in the file's bytes, up to a limit (the new content of a
// rewritten file, for a caller that reads it). Past the limit it keeps nothing.
struct WrittenCopy
{
    std::string bytes;
    size_t limit = 0;
    bool overflowed = false;

    void Reset()
    {
        bytes.clear();
        overflowed = false;
    }
    void Add(const char* data, size_t size)
    {
        if (overflowed || bytes.size() + size > limit)
        {
            overflowed = true;
            bytes.clear();
            return;
        }
        bytes.append(data, size);
    }
};

// Writes pieces through one large buffer, translating line ends for Crlf and turning the byte
// order of UTF-16 where the file's is not the machine's. Without a file it writes nothing and
// never fails (a dry run, or a file that will not be replaced).
template <class Unit> class BasicPieceWriter
{
public:
    using View = std::basic_string_view<Unit>;

    BasicPieceWriter(os::File* file, LineEnds lineEnds, ByteOrder order = ByteOrder::Little);
    BasicPieceWriter(const BasicPieceWriter&) = delete;
    BasicPieceWriter& operator=(const BasicPieceWriter&) = delete;

    bool Write(View piece);
    // Bytes as they are: a signature, a UTF-16 file's odd last byte, a file's start read anew.
    bool WriteBytes(std::string_view bytes);
    // Writes out what is buffered. False when any write so far failed.
    bool Flush();
    bool Failed() const { return m_failed; }
    // Why the file's write failed, once Failed().
    os::Error WriteError() const { return m_error; }
    // Everything written from now on is also added to the copy, with or without a file.
    void CopyTo(WrittenCopy* copy) { m_copy = copy; }
    // Every byte written to the file is also hashed, as it goes out (the journal's hash of the
    // new content, without reading the file again).
    void HashTo(Sha256* hash) { m_hash = hash; }

private:
    void Append(const Unit* data, size_t count);
    void AppendBytes(const char* data, size_t size);

    os::File* m_file;
    const LineEnds m_lineEnds;
    const bool m_swap;
    std::unique_ptr<char[]> m_buffer;
    size_t m_used = 0;
    bool m_failed = false;
    os::Error m_error = os::Error::Other;
    WrittenCopy* m_copy = nullptr;
    Sha256* m_hash = nullptr;
};

using PieceWriter = BasicPieceWriter<char>;
