// The content step on a whole file against the reference: the same bytes afterwards, a rewrite
// exactly when the reference makes one, a message exactly when the new text cannot be written in
// the file's encoding, and no temporary file left. The flags put a signature before the bytes
// now and then (UTF-16 LE or BE, UTF-8), so every encoding is fuzzed, and choose case, whole
// words and keep-case; Latin-1 is the ANSI code page.
#include "engine/content/extensions.h"
#include "engine/walk/rename_engine.h"
#include "tests/fuzz/fuzz_folder.h"
#include "tests/fuzz/fuzz_input.h"

#include <vector>

using namespace fuzzing;

namespace
{

class Recorder : public RenameObserver
{
public:
    void ShowMessage(const CString& text) override { messages += text.ToUtf8() + "; "; }
    void OnContentRewritten(const CString&) override { ++rewritten; }

    std::string messages;
    int rewritten = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFolder();
    if (ExtensionList.IsEmpty())
    {
        FillExtensionList();
    }
    FuzzInput input(data, size);
    const uint8_t flags = input.Byte();
    const reference::Options options{(flags & 1) != 0, (flags & 2) != 0, (flags & 32) != 0};
    const reference::LineEnds mode =
        (flags & 4) != 0 ? reference::LineEnds::Crlf : reference::LineEnds::Keep;
    std::u16string oldText = input.Text(4);
    if (oldText.empty())
    {
        oldText.push_back(u'a'); // the command refuses an empty old text
    }
    const std::u16string newText = input.Text(8);
    const char* const signatures[] = {"", "\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"};
    const std::string bytes = signatures[(flags >> 3) & 3] + input.Rest();
    const std::string details = "flags " + std::to_string(flags & 63) + " old " + Shown(oldText) +
                                " new " + Shown(newText) + " content " + Shown(bytes);

    PutFile("f.cpp", bytes);
    RunSettings settings;
    settings.options.m_bIgnoreCase = options.ignoreCase;
    settings.options.m_bWholeMatch = options.wholeMatch;
    settings.options.m_bKeepCase = options.keepCase;
    settings.lineEnds = mode == reference::LineEnds::Keep ? LineEnds::Keep : LineEnds::Crlf;
    settings.codePage = 28591;
    Recorder recorder;
    RenameEngine engine(settings, recorder);
    engine.ProcessContent(u"f.cpp", CString(oldText), CString(newText));

    const reference::Rewrite expected =
        reference::RewriteContent(bytes, oldText, newText, options, mode);
    if (recorder.messages != (expected.failed ? "Can't write\nf.cpp; " : ""))
    {
        Differs("content step (message)", recorder.messages + details);
    }
    if (recorder.rewritten != (expected.rewritten ? 1 : 0))
    {
        Differs("content step (rewritten or not)", details);
    }
    if (GetFile("f.cpp") != expected.bytes)
    {
        Differs("content step (bytes)", details);
    }
    std::vector<os::FolderEntry> entries;
    if (!os::ListWorkingFolder(entries) || entries.size() != 1)
    {
        Differs("content step (files left)", details);
    }
    return 0;
}
