#include "engine/content/rewrite.h"

#include "engine/base/change_log.h"
#include "engine/paths/paths.h"
#include "engine/text/match.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

template <class Unit> class FileRewrite::Pass
{
public:
    using View = std::basic_string_view<Unit>;

    Pass(FileRewrite& rewrite, const ContentTexts& texts, TextEncoding encoding,
         std::basic_string<Unit>& replaced)
        : m_rewrite(rewrite), m_allTexts(texts), m_encoding(encoding),
          m_texts(TextsFor(texts, encoding)),
          m_order(encoding == TextEncoding::Utf16Be ? ByteOrder::Big : ByteOrder::Little),
          m_replaced(replaced)
    {
    }

    Outcome Run()
    {
        FileRewrite& r = m_rewrite;
        const LineEnds lineEnds = r.m_settings.lineEnds;
        BasicPieceReader<Unit> reader(r.m_source.file, lineEnds, std::move(r.m_source.start),
                                      r.m_signature.size(), m_order);
        m_writer.emplace(r.m_temp.IsOpen() ? &r.m_temp : nullptr, lineEnds, m_order);
        m_writer->HashTo(r.m_hash ? &*r.m_hash : nullptr);
        if (r.m_copy != nullptr)
        {
            r.m_copy->Reset();
            m_writer->CopyTo(r.m_copy);
        }
        if (!m_writer->WriteBytes(r.m_signature))
        {
            return WriteFailed();
        }
        for (; reader.NextRun(m_run); m_runStart += m_run.size())
        {
            m_unitAfterRun = reader.UnitAfterRun();
            if (!RewriteRun())
            {
                return Outcome::Failed;
            }
            m_unitBeforeRun = UnitValue(m_run.back());
        }
        if (reader.Failed() || !r.m_source.file.Close())
        {
            return r.Fail(MessageKind::CantRead);
        }
        if (!m_writer->WriteBytes(reader.OddByte()))
        {
            return WriteFailed();
        }
        const bool written = m_writer->Flush();
        if (!written)
        {
            r.m_reason = os::ErrorText(m_writer->WriteError());
        }
        return r.Finish(written);
    }

private:
    static const TextsInEncoding<Unit>& TextsFor(const ContentTexts& texts, TextEncoding encoding)
    {
        if constexpr (std::is_same_v<Unit, char16_t>)
        {
            (void)encoding;
            return texts.Units();
        }
        else
        {
            return texts.Bytes(encoding);
        }
    }

    // At the first change in Keep mode: the temporary file, and in it the bytes so far.
    bool StartWriting()
    {
        FileRewrite& r = m_rewrite;
        if (!r.m_writes || r.m_temp.IsOpen())
        {
            return true;
        }
        if (!r.CreateTemp())
        {
            return false;
        }
        m_writer.emplace(&r.m_temp, r.m_settings.lineEnds, m_order);
        m_writer->HashTo(r.m_hash ? &*r.m_hash : nullptr);
        if (r.m_copy != nullptr)
        {
            // The new writer writes the file from its start again.
            r.m_copy->Reset();
            m_writer->CopyTo(r.m_copy);
        }
        // The units so far are still in the buffer when the change is in the first run;
        // otherwise they are read anew: in Keep mode the file's bytes as they are, in Crlf mode
        // its text, whose line ends are written anew.
        const bool copied =
            m_runStart == 0 && m_unwritten <= m_run.size()
                ? m_writer->WriteBytes(r.m_signature) &&
                      m_writer->Write(m_run.substr(0, static_cast<size_t>(m_unwritten)))
            : r.m_settings.lineEnds == LineEnds::Keep
                ? CopyStart(r.m_signature.size() + m_unwritten * sizeof(Unit))
                : CopyStartText(m_unwritten);
        if (!copied)
        {
            if (m_writer->Failed())
            {
                WriteFailed();
            }
            else
            {
                r.Fail(MessageKind::CantRead);
            }
            return false;
        }
        return true;
    }

    // The pieces of a run that hold the old text go through ReplaceAll; the text between them
    // is copied through as it is.
    bool RewriteRun()
    {
        const RenameOptions& options = m_rewrite.m_settings.options;
        const int ignoreCase = options.m_bIgnoreCase || options.m_bKeepCase;
        const View oldText(m_texts.oldText);
        size_t done = 0;
        size_t begin = 0;
        size_t end = 0;
        while (m_texts.oldOccurs && FindPieceHolding(m_run, oldText, ignoreCase, done, begin, end))
        {
            if (!CopyThrough(m_run.substr(done, begin - done)) || !ReplacePiece(begin, end))
            {
                return false;
            }
            done = end;
        }
        return CopyThrough(m_run.substr(done));
    }

    // The piece [begin, end) of the run.
    bool ReplacePiece(size_t begin, size_t end)
    {
        FileRewrite& r = m_rewrite;
        const RenameOptions& options = r.m_settings.options;
        const View oldText(m_texts.oldText);
        const View piece = m_run.substr(begin, end - begin);
        View out = piece;
        const int ignoreCase = options.m_bIgnoreCase || options.m_bKeepCase;
        // A word goes on past a piece's ends: its neighbours are the file's units around it.
        MatchContext<Unit> context;
        context.before = begin > 0 ? UnitValue(m_run[begin - 1]) : m_unitBeforeRun;
        context.after = end < m_run.size() ? UnitValue(m_run[end]) : m_unitAfterRun;
        context.forms = &m_texts.forms;
        if (MatchContent(piece, oldText, ignoreCase, options.m_bWholeMatch, context) >= 0)
        {
            if (!m_texts.newWritable || (options.m_bKeepCase && !m_texts.formsWritable))
            {
                r.m_reason = m_allTexts.NotWritableReason(m_encoding);
                r.Fail(MessageKind::CantWrite);
                return false;
            }
            ReplaceContent(piece, oldText, View(m_texts.newText), ignoreCase, options.m_bWholeMatch,
                           m_replaced, options.m_bKeepCase, context, &m_spans);
            if (View(m_replaced) != piece)
            {
                if (!r.m_changed && !StartWriting())
                {
                    return false;
                }
                r.m_changed = true;
                out = m_replaced;
                ChangedPiece changed;
                changed.line = r.m_line;
                changed.spans = m_spans;
                if constexpr (std::is_same_v<Unit, char16_t>)
                {
                    changed.utf16 = true;
                    changed.beforeUnits = piece;
                    changed.afterUnits = out;
                }
                else
                {
                    changed.before = piece;
                    changed.after = out;
                }
                r.m_observer.OnPieceChanged(r.m_path, changed);
            }
        }
        if (!Write(out))
        {
            WriteFailed();
            return false;
        }
        if (!piece.empty() && piece.back() == Unit('\n'))
        {
            ++r.m_line;
        }
        return true;
    }

    bool CopyThrough(View text)
    {
        m_rewrite.m_line += std::count(text.begin(), text.end(), Unit('\n'));
        if (!Write(text))
        {
            WriteFailed();
            return false;
        }
        return true;
    }

    bool Write(View text)
    {
        if (!m_rewrite.m_temp.IsOpen())
        {
            m_unwritten += text.size();
        }
        return m_writer->Write(text);
    }

    // Writes the first `count` bytes of the file, read anew, as they are.
    bool CopyStart(uint64_t count)
    {
        if (count == 0)
        {
            return true;
        }
        os::File file;
        if (!os::OpenForReading(m_rewrite.m_fileName, file, m_rewrite.m_listedAsRegular))
        {
            return false;
        }
        std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(count, 64 * 1024)));
        while (count > 0)
        {
            const long long read = file.Read(
                buffer.data(), static_cast<size_t>(std::min<uint64_t>(count, buffer.size())));
            if (read <= 0)
            {
                return false;
            }
            if (!m_writer->WriteBytes(std::string_view(buffer.data(), static_cast<size_t>(read))))
            {
                return false;
            }
            count -= static_cast<uint64_t>(read);
        }
        return file.Close();
    }

    // Writes the first `count` units of the file's text (after its signature), read anew, with
    // its line ends written as the writer writes them.
    bool CopyStartText(uint64_t count)
    {
        FileRewrite& r = m_rewrite;
        os::File file;
        if (!os::OpenForReading(r.m_fileName, file, r.m_listedAsRegular))
        {
            return false;
        }
        BasicPieceReader<Unit> reader(file, r.m_settings.lineEnds, m_order);
        if (!m_writer->WriteBytes(r.m_signature))
        {
            return false;
        }
        // The signature is read as text too: its units are passed over.
        uint64_t skip = r.m_signature.size() / sizeof(Unit);
        View run;
        while (count > 0 && reader.NextRun(run))
        {
            const size_t skipped = static_cast<size_t>(std::min<uint64_t>(skip, run.size()));
            skip -= skipped;
            run.remove_prefix(skipped);
            const size_t length = static_cast<size_t>(std::min<uint64_t>(count, run.size()));
            if (!m_writer->Write(run.substr(0, length)))
            {
                return false;
            }
            count -= length;
        }
        return count == 0 && file.Close();
    }

    // A write to the temporary file failed: CantWrite, with the system's reason.
    Outcome WriteFailed()
    {
        m_rewrite.m_reason = os::ErrorText(m_writer->WriteError());
        return m_rewrite.Fail(MessageKind::CantWrite);
    }

    static long UnitValue(Unit unit)
    {
        return static_cast<long>(static_cast<std::make_unsigned_t<Unit>>(unit));
    }

    FileRewrite& m_rewrite;
    const ContentTexts& m_allTexts;
    const TextEncoding m_encoding;
    const TextsInEncoding<Unit>& m_texts;
    const ByteOrder m_order;
    std::basic_string<Unit>& m_replaced;
    std::vector<ReplacedSpan> m_spans; // where the replacements of the piece lie, for listings
    std::optional<BasicPieceWriter<Unit>> m_writer;
    View m_run;                // the run being rewritten
    uint64_t m_runStart = 0;   // where it starts, in units after the signature
    uint64_t m_unwritten = 0;  // units passed before the temporary file was made
    long m_unitBeforeRun = -1; // the last unit of the run before, -1 for the first
    long m_unitAfterRun = -1;  // the unit after the run, -1 at the end of the file
};

FileRewrite::FileRewrite(const RunSettings& settings, const CString& fileName, const CString& path,
                         bool listedAsRegular, RenameObserver& observer, ReplaceBuffers& replaced)
    : m_settings(settings), m_fileName(fileName), m_path(path), m_listedAsRegular(listedAsRegular),
      m_observer(observer), m_replaced(replaced)
{
}

FileRewrite::~FileRewrite()
{
    // Closed before it is removed.
    m_temp.Close();
    if (!m_tempName.IsEmpty())
    {
        os::RemoveFile(m_tempName);
    }
}

FileRewrite::Outcome FileRewrite::Run(const ContentTexts& texts)
{
    // A dry run names every file's encoding, so it decides it for files without a signature
    // too; a real run only when a text needs it.
    MessageKind failure = MessageKind::CantRead;
    if (!m_source.Open(m_fileName, m_listedAsRegular,
                       texts.TextsNeedEncoding() || m_settings.dryRun, failure))
    {
        return Fail(failure);
    }
    const TextForm form = m_source.form;
    if (m_source.decided)
    {
        m_observer.OnFileEncoding(m_path, form.encoding);
    }
    m_signature.assign(m_source.start.Bytes().substr(0, form.signatureLength));
    m_writable = os::CanWrite(m_fileName, &m_notWritable);
    m_writes = m_writable && !m_settings.dryRun;
    switch (form.encoding)
    {
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be:
        return Pass<char16_t>(*this, texts, form.encoding, m_replaced.units).Run();
    case TextEncoding::Utf8:
    case TextEncoding::SingleByte:
        break;
    }
    return Pass<char>(*this, texts, form.encoding, m_replaced.bytes).Run();
}

os::File FileRewrite::TakeTemp(CString& tempName, std::string& newHash)
{
    newHash = m_hash ? Sha256::Hex(m_hash->Finish()) : std::string();
    m_hash.reset();
    tempName = m_tempName;
    m_tempName.Empty();
    return std::move(m_temp);
}

FileRewrite::Outcome FileRewrite::Fail(MessageKind kind)
{
    m_failure = kind;
    return Outcome::Failed;
}

bool FileRewrite::CreateTemp()
{
    // Beside the file: in the working folder for a bare name, else in the folder of its path.
    const CString preferred = JoinPath(ParentPath(m_fileName), kTempFileName);
    // With a journal the file is recorded before it is made, so that no kill leaves it behind.
    os::Error error = os::Error::Other;
    if (!CreateRunTemporary(m_settings.journal, ParentPath(m_path), preferred, m_temp, m_tempName,
                            &error))
    {
        m_tempName.Empty();
        m_reason = os::ErrorText(error);
        Fail(MessageKind::CantOpenForWriting);
        return false;
    }
    if (m_settings.journal)
    {
        m_hash.emplace();
    }
    return true;
}

FileRewrite::Outcome FileRewrite::Finish(bool written)
{
    // A file in which nothing is replaced is left as it is, in either mode (text mode would
    // write its line ends anew).
    if (!m_changed)
    {
        return Outcome::Unchanged;
    }
    if (!m_writable)
    {
        m_reason = os::ErrorText(m_notWritable);
        return Fail(MessageKind::CantWrite);
    }
    if (!m_settings.dryRun && !written)
    {
        return Fail(MessageKind::CantWrite);
    }
    return Outcome::Rewritten;
}
