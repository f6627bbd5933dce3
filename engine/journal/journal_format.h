// What the journal's writer, reader and cleaners share: the record format, the names of a
// journal's pieces, and the reading of its files.
#pragma once

#include "engine/journal/run_journal.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace journal_format
{

inline constexpr const char16_t* kJournalText = u"journal";
inline constexpr std::string_view kVersion = "1";
// A journal's text larger than this is no journal a run wrote.
inline constexpr uint64_t kMaxJournalText = 1ull << 30;

// A record: its kind, then each field as its length, a colon and its bytes, then a line end.
class RecordWriter
{
public:
    RecordWriter(std::string& out, char kind) : m_out(out) { m_out += kind; }
    ~RecordWriter() { m_out += '\n'; }
    RecordWriter& operator<<(std::string_view field)
    {
        m_out += std::to_string(field.size());
        m_out += ':';
        m_out += field;
        return *this;
    }
    RecordWriter& operator<<(const CString& field) { return *this << field.ToUtf8(); }
    RecordWriter& operator<<(long long number) { return *this << std::to_string(number); }

private:
    std::string& m_out;
};

// Reads the records back; a field cut off ends the reading.
class RecordReader
{
public:
    explicit RecordReader(std::string_view text) : m_text(text) {}

    // Where the next record begins: the bytes read so far.
    size_t Position() const { return m_at; }

    // The next record's kind and fields; false at the end or at a record cut off.
    bool Next(char& kind, std::vector<std::string_view>& fields)
    {
        fields.clear();
        if (m_at >= m_text.size())
        {
            return false;
        }
        kind = m_text[m_at++];
        for (;;)
        {
            if (m_at >= m_text.size())
            {
                return false;
            }
            if (m_text[m_at] == '\n')
            {
                ++m_at;
                return true;
            }
            size_t length = 0;
            size_t digits = 0;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9' &&
                   digits < 12)
            {
                length = length * 10 + static_cast<size_t>(m_text[m_at++] - '0');
                ++digits;
            }
            if (digits == 0 || m_at >= m_text.size() || m_text[m_at] != ':' ||
                m_text.size() - m_at - 1 < length)
            {
                m_at = m_text.size();
                return false;
            }
            fields.push_back(m_text.substr(m_at + 1, length));
            m_at += 1 + length;
        }
    }

private:
    std::string_view m_text;
    size_t m_at = 0;
};

bool ReadAll(const CString& path, std::string& bytes, uint64_t limit);
// The first `limit` bytes of a file, or all of it when shorter.
bool ReadStart(const CString& path, std::string& bytes, size_t limit);
bool ParseNumber(std::string_view text, long long& number);
// A full path as the system spells a working folder: a root, then components that are neither
// empty nor "." nor "..".
bool IsPlainFullPath(const CString& path);
bool IsInside(const CString& path, const CString& folder);
bool IsKeptName(const CString& name);
// "u1", "u2", ...: the logs of undos.
bool IsUndoLogName(const CString& name);
// "s1", "s2", ...: the notes that the temporary files named so far are removed
// (cut_off_temporaries).
bool IsSweepName(const CString& name);
bool IsHash(std::string_view hex);

// What a journal's first record says, read without the rest of it.
struct JournalHead
{
    long long time = 0;
    CString folder;
};

bool ReadHead(const CString& journalFolder, JournalHead& head);
// The journals' folders of the home, full paths, oldest first.
std::vector<CString> JournalFolders(const CString& home);

} // namespace journal_format
