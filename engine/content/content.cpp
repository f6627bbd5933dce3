/*
 * Opens a file, tells its encoding from the first block or from all its bytes, and searches its
 * pieces for the old text in that encoding. Open leaves the first block in `start` and the file
 * positioned right after it; CheckContent moves that block into the reader, which reads on from
 * there. The order matters: the block must go to the WholeFileReader before the move, because the
 * reader rewrites it in place.
 */
#include "engine/content/content.h"

#include "engine/content/piece_buffer.h"
#include "engine/text/match.h"

#include <memory>

using piece_buffer::kBufferSize;

bool ContentFile::Open(const CString& fileName, bool listedAsRegular, bool allBytes,
                       MessageKind& failure)
{
    // Opens the file at its start and reads its first block, whose signature tells its form.
    const auto openAtStart = [&] {
        os::Error error = os::Error::Other;
        if (!os::OpenForReading(fileName, file, listedAsRegular, &error))
        {
            failure = MessageKind::CantOpenForReading;
            openFailure = os::ErrorText(error);
            return false;
        }
        // A read error in this block does not fail Open: `start` keeps it, and a reader built from
        // the block takes it over and reports it through Failed().
        start.Read(file);
        form = SignatureForm(start.Bytes());
        return true;
    };
    if (!openAtStart())
    {
        return false;
    }
    decided = form.signatureLength > 0;
    if (decided || !allBytes)
    {
        return true;
    }
    Utf8Check check;
    check.Add(start.Bytes());
    const bool whole = start.AtEnd();
    if (!whole)
    {
        // Read through to the end, then from the start once more.
        std::unique_ptr<char[]> buffer(new char[kBufferSize]);
        // The check already has the first block, so this reads on behind it. A negative count
        // enters the loop too and is caught inside.
        for (long long count; (count = file.Read(buffer.get(), kBufferSize)) != 0;)
        {
            if (count < 0)
            {
                failure = MessageKind::CantRead;
                return false;
            }
            check.Add(std::string_view(buffer.get(), static_cast<size_t>(count)));
        }
        // The file now stands at its end, while a reader expects it right behind the first block,
        // so it is opened again.
        file.Close();
        if (!openAtStart())
        {
            return false;
        }
        // A file that now starts otherwise changed under the run: it is taken as it reads now.
        if (form.signatureLength > 0)
        {
            decided = true;
            return true;
        }
    }
    form.encoding = check.IsUtf8Text() ? TextEncoding::Utf8 : TextEncoding::SingleByte;
    decided = true;
    return true;
}

namespace
{

// False also after a read error, so the caller must ask the reader's Failed() before taking it as
// absence.
template <class Unit>
bool AnyPieceHolds(BasicPieceReader<Unit>& reader, std::basic_string_view<Unit> oldText)
{
    std::basic_string_view<Unit> run;
    size_t begin = 0;
    size_t end = 0;
    while (reader.NextRun(run))
    {
        if (FindPieceHolding(run, oldText, 1, 0, begin, end))
        {
            return true;
        }
    }
    return false;
}

} // namespace

ContentCheck CheckContent(const CString& fileName, const ContentTexts& texts, LineEnds lineEnds,
                          bool listedAsRegular, WholeFileReader* whole)
{
    ContentFile content;
    MessageKind failure = MessageKind::CantRead;
    if (!content.Open(fileName, listedAsRegular, texts.OldTextNeedsEncoding(), failure))
    {
        return {ContentCheck::Result::Failed, failure, content.openFailure};
    }
    // AtEnd is also true after a read error, when the block may hold only part of the file, hence
    // the second test. The view must be used within the call, since the reader rewrites the block
    // afterwards.
    if (whole != nullptr && content.start.AtEnd() && !content.start.Failed())
    {
        whole->Whole(content.start.Bytes());
    }
    const TextForm form = content.form;
    bool holds = false;
    bool failed = false;
    if (form.encoding == TextEncoding::Utf16Le || form.encoding == TextEncoding::Utf16Be)
    {
        BasicPieceReader<char16_t> reader(
            content.file, lineEnds, std::move(content.start), form.signatureLength,
            form.encoding == TextEncoding::Utf16Be ? ByteOrder::Big : ByteOrder::Little);
        holds = AnyPieceHolds<char16_t>(reader, texts.Units().oldText);
        failed = reader.Failed();
    }
    else
    {
        const TextsInEncoding<char>& inFile = texts.Bytes(form.encoding);
        if (!inFile.oldOccurs)
        {
            return {ContentCheck::Result::Absent, MessageKind::CantRead, CString()};
        }
        // The skipped signature is not counted in the first piece: after a 3-byte UTF-8 signature
        // the first 511 bytes are counted from byte 3.
        PieceReader reader(content.file, lineEnds, std::move(content.start), form.signatureLength);
        holds = AnyPieceHolds<char>(reader, inFile.oldText);
        failed = reader.Failed();
    }
    if (holds)
    {
        return {ContentCheck::Result::Holds, MessageKind::CantRead, CString()};
    }
    if (failed || !content.file.Close())
    {
        return {ContentCheck::Result::Failed, MessageKind::CantRead, CString()};
    }
    return {ContentCheck::Result::Absent, MessageKind::CantRead, CString()};
}

int ContainsText(CString fileName, CString oldText, LineEnds lineEnds, RenameObserver& observer,
                 bool listedAsRegular)
{
    const ContentTexts texts(oldText, oldText, 0);
    const ContentCheck check = CheckContent(fileName, texts, lineEnds, listedAsRegular);
    if (check.result == ContentCheck::Result::Failed)
    {
        observer.ShowMessage(MessageText(check.failure, MessageName(check.failure, fileName)));
    }
    return check.result == ContentCheck::Result::Holds ? 1 : 0;
}
