// The quoted includes of C and C++ sources, from their text or straight from their bytes.
#include "engine/check/code_lines.h"
#include "engine/check/reference_parsers.h"
#include "engine/check/reference_text.h"
#include "engine/text/text_decoding.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

using namespace reference_text;

namespace
{

// Where the first "/*" in [from, to) starts, or npos: looked for by its '*', which code has far
// fewer of than '/'.
template <class Unit>
size_t FindBlockCommentStart(std::basic_string_view<Unit> text, size_t from, size_t to)
{
    text = text.substr(0, to);
    for (size_t star = text.find(Unit('*'), from + 1); star != text.npos;
         star = text.find(Unit('*'), star + 1))
    {
        if (text[star - 1] == Unit('/'))
        {
            return star - 1;
        }
    }
    return text.npos;
}

// The includes of a source's text, or of its bytes (without their signature) in UTF-8 or a
// single-byte code page, read where they stand: the bytes of a name are the only ones decoded. A
// line outside block comments is an include or not by itself: those are found by their '#', a byte
// that only directives hold in most code, and "/*" is looked for only up to each. From a line that
// holds "/*" on, the lines are read whole (CodeLines) until one ends outside a comment.
template <class Unit> class IncludeScan
{
public:
    using Text = std::basic_string_view<Unit>;

    // `file` and `codePage` are those of bytes: with them the names beyond ASCII are decoded.
    IncludeScan(std::string_view file, Text text, unsigned codePage)
        : m_file(file), m_text(text), m_codePage(codePage)
    {
    }

    std::vector<FileReference> Run()
    {
        size_t at = 0; // a line start, outside block comments
        while (at < m_text.size())
        {
            // Every include holds a '#', comments blanked or not: past the last, none is left.
            const size_t hash = m_text.find(Unit('#'), at);
            if (hash == Text::npos)
            {
                break;
            }
            size_t lineEnd = m_text.find(Unit('\n'), hash);
            if (lineEnd == Text::npos)
            {
                lineEnd = m_text.size();
            }
            const size_t comment = FindBlockCommentStart(m_text, at, lineEnd);
            if (comment != Text::npos)
            {
                at = Commented(LineStart(comment));
                continue;
            }
            Directive(hash, lineEnd);
            at = lineEnd + 1;
        }
        return std::move(m_out);
    }

private:
    size_t LineStart(size_t at) const
    {
        const size_t previousEnd = at == 0 ? Text::npos : m_text.rfind(Unit('\n'), at - 1);
        return previousEnd == Text::npos ? 0 : previousEnd + 1;
    }

    // The 1-based line of a position; positions come in increasing order.
    int LineOf(size_t position)
    {
        m_line += static_cast<int>(CountLineEnds(m_text, m_counted, position));
        m_counted = position;
        return m_line;
    }

    // The line of a '#' at `hash`, outside block comments, when it is an include.
    void Directive(size_t hash, size_t lineEnd)
    {
        size_t lineStart = hash;
        while (lineStart > 0 && m_text[lineStart - 1] != Unit('\n') &&
               IsSpace(Unit16(m_text[lineStart - 1])))
        {
            --lineStart;
        }
        Text name;
        if ((lineStart == 0 || m_text[lineStart - 1] == Unit('\n')) &&
            QuotedInclude(m_text.substr(hash, lineEnd - hash), name))
        {
            Add(name, LineOf(lineStart));
        }
    }

    // The lines from `begin` (a line start outside block comments, its line holding "/*") up to
    // the first that ends outside a comment; where the line after it starts.
    size_t Commented(size_t begin)
    {
        const Text rest = m_text.substr(begin);
        CodeLines<Unit> lines(rest, true);
        Text line;
        int number = 0;
        const int first = LineOf(begin);
        while (lines.Next(line, number))
        {
            Text name;
            if (QuotedInclude(line, name))
            {
                Add(name, first + number - 1);
            }
            if (!lines.InBlockComment())
            {
                break;
            }
        }
        return begin + std::min(lines.Position(), rest.size());
    }

    void Add(Text name, int line)
    {
        const Text path = UsablePath(name);
        if (path.empty())
        {
            return;
        }
        if (m_out.empty())
        {
            m_out.reserve(8); // most sources include a few files
        }
        m_out.push_back({Decoded(path), ReferenceKind::SourceInclude, line});
    }

    CString Decoded(Text path)
    {
        if constexpr (std::is_same_v<Unit, char16_t>)
        {
            return CString(path);
        }
        else
        {
            if (std::all_of(path.begin(), path.end(),
                            [](char ch) { return static_cast<unsigned char>(ch) < 0x80; }))
            {
                return CString(std::u16string(path.begin(), path.end()));
            }
            if (!m_form)
            {
                m_form = TextForm{DetectTextForm(m_file).encoding, 0};
            }
            return DecodeText(path, *m_form, m_codePage);
        }
    }

    std::string_view m_file; // with its signature: the file's form is told from all of it
    Text m_text;
    const unsigned m_codePage;
    std::optional<TextForm> m_form; // the file's, told only when a name is not plain ASCII
    std::vector<FileReference> m_out;
    int m_line = 1;
    size_t m_counted = 0; // the line ends before this position are counted in m_line
};

} // namespace

std::vector<FileReference> SourceIncludes(const CString& text)
{
    return IncludeScan<char16_t>({}, text.View(), 0).Run();
}

std::vector<FileReference> SourceIncludesInBytes(std::string_view bytes, unsigned codePage)
{
    const TextForm signature = SignatureForm(bytes.substr(0, std::min<size_t>(bytes.size(), 4)));
    // UTF-16 takes the whole way: its text is decoded first.
    if (signature.encoding == TextEncoding::Utf16Le || signature.encoding == TextEncoding::Utf16Be)
    {
        return SourceIncludes(DecodeText(bytes));
    }
    return IncludeScan<char>(bytes, bytes.substr(signature.signatureLength), codePage).Run();
}
