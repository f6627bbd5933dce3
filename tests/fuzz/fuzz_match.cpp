// MatchText and ReplaceAll, and their byte and code-unit forms, against the reference.
#include "engine/text/match.h"
#include "tests/fuzz/fuzz_input.h"

using namespace fuzzing;

// The bytes are read in a fixed order: flags, then three texts, each led by its own length byte.
// Input that runs out reads as zeros, so an empty input still compares three empty texts with
// every option off.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t flags = input.Byte();
    // Only the low three bits count: flags 5 sets the first and third options and leaves whole
    // words off.
    const reference::Options options{(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0};
    // Keep-case matches ignoring case; MatchText is told so as the engine's callers tell it.
    const int matchIgnoringCase = options.ignoreCase || options.keepCase;
    // Short texts keep the reference's slow, bounded endless loops affordable.
    const std::u16string text = input.Text(24);
    // The length byte is taken modulo 5, so 7 gives two characters and 5 gives none; an empty old
    // text is compared too.
    const std::u16string oldText = input.Text(4);
    const std::u16string newText = input.Text(8);
    const std::string details = "flags " + std::to_string(flags & 7) + " text " + Shown(text) +
                                " old " + Shown(oldText) + " new " + Shown(newText);

    // The reference gets the options unmerged: with flags 4 the engine is told to ignore case,
    // while the reference must conclude it from keep-case.
    if (MatchText(CString(text), CString(oldText), matchIgnoringCase, options.wholeMatch) !=
        reference::Match(text, oldText, options))
    {
        Differs("MatchText", details);
    }
    if (ReplaceAll(CString(text), CString(oldText), CString(newText), options.ignoreCase,
                   options.wholeMatch, options.keepCase)
            .Str() != reference::Replace(text, oldText, newText, options))
    {
        Differs("ReplaceAll", details);
    }

    if (MatchContent<char16_t>(text, oldText, matchIgnoringCase, options.wholeMatch) !=
        reference::Match(text, oldText, options))
    {
        Differs("MatchContent (code units)", details);
    }
    // Compared whether or not anything matched, so the output must equal the reference's even
    // without a replacement.
    std::u16string units;
    ReplaceContent<char16_t>(text, oldText, newText, options.ignoreCase, options.wholeMatch, units,
                             options.keepCase);
    if (units != reference::Replace(text, oldText, newText, options))
    {
        Differs("ReplaceContent (code units)", details);
    }

    // Both sides get the same narrowed bytes, so characters without a single-byte form cannot
    // cause a difference by themselves.
    const std::string textBytes = reference::Narrow(text);
    const std::string oldBytes = reference::Narrow(oldText);
    const std::string newBytes = reference::Narrow(newText);
    if (MatchBytes(textBytes, oldBytes, matchIgnoringCase, options.wholeMatch) !=
        reference::MatchBytes(textBytes, oldBytes, options))
    {
        Differs("MatchBytes", details);
    }
    std::string out;
    ReplaceBytes(textBytes, oldBytes, newBytes, options.ignoreCase, options.wholeMatch, out,
                 options.keepCase);
    if (out != reference::ReplaceBytes(textBytes, oldBytes, newBytes, options))
    {
        Differs("ReplaceBytes", details);
    }
    // Reached only when all six comparisons agree, since Differs aborts at the first difference.
    return 0;
}
