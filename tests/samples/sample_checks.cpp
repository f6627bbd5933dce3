/*
 * Searches a project tree and its compiled resources for what a rename left wrong, and performs a
 * model rename of its own. File bytes are decoded to UTF-16 and searched by one routine that
 * handles case and whole words. Before leftovers are looked for, occurrences of the new text are
 * blanked, so that a new text containing the old one raises no finding. The model rename uses the
 * same search, then encodes the result in the form each file had. Nothing is kept between calls,
 * and only the model rename changes the disk.
 */
#include "tests/samples/sample_checks.h"

#include "engine/check/project_references.h"
#include "engine/text/text_decoding.h"
#include "strings/cstring.h"
#include "tests/support/temp_folder.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace sample_testing
{

namespace
{

using testing_support::ReadFileBytes;
using testing_support::ToCString;
using testing_support::ToPath;
using testing_support::WriteFileBytes;

// The types the content step rewrites once every source type is listed.
bool IsTextFile(const fs::path& path)
{
    // The size must match the list: a spare slot would be an empty string, which equals the
    // extension of a name ending in a dot once that dot is removed.
    static constexpr std::array<std::string_view, 33> kTypes = {
        "cpp",      "h",        "hpj",   "rc",  "vcproj", "vcxproj", "filters", "sln",   "txt",
        "htm",      "html",     "pln",   "c",   "cc",     "cxx",     "hpp",     "hxx",   "inl",
        "ixx",      "idl",      "odl",   "def", "rc2",    "rgs",     "reg",     "props", "targets",
        "vcxitems", "manifest", "cmake", "dsp", "dsw",    "mak"};
    std::string extension = path.extension().string();
    if (extension.empty())
    {
        return false;
    }
    extension.erase(0, 1);
    for (char& ch : extension)
    {
        // The cast to unsigned char keeps bytes above 127 from arriving as negative numbers.
        ch = static_cast<char>(LowerAscii(static_cast<unsigned char>(ch)));
    }
    return std::find(kTypes.begin(), kTypes.end(), extension) != kTypes.end();
}

std::string Relative(const fs::path& path, const fs::path& root)
{
    return ToCString(fs::relative(path, root)).ToUtf8();
}

// Each unit above 127 counts as part of a word, so Cyrillic letters join words as Latin ones do,
// and so does punctuation beyond ASCII.
bool WordUnit(char16_t unit)
{
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'z') ||
           (unit >= u'A' && unit <= u'Z') || unit == u'_' || unit > 127;
}

// Whether the occurrence at `at` counts under `words`.
bool Counts(std::u16string_view text, size_t at, size_t length, Words words)
{
    // Both ends of the text count as boundaries and are tested first, which keeps the index in
    // range. Alpha counts in "Alpha.rc" but not in "CAlphaApp" or "Alpha_1".
    return words == Words::Any || ((at == 0 || !WordUnit(text[at - 1])) &&
                                   (at + length == text.size() || !WordUnit(text[at + length])));
}

// Where `pattern` occurs in `text` ignoring the case of A to Z (or exactly), from `from`; npos
// when nowhere.
size_t FindIgnoringCase(std::u16string_view text, std::u16string_view pattern, size_t from = 0,
                        Words words = Words::Any, bool exactCase = false)
{
    // An empty pattern would match everywhere and ReplaceIgnoringCase would never advance; with
    // npos it returns its text unchanged.
    if (pattern.empty() || text.size() < pattern.size())
    {
        return std::u16string_view::npos;
    }
    for (size_t at = from; at + pattern.size() <= text.size(); ++at)
    {
        bool same = true;
        for (size_t i = 0; i < pattern.size() && same; ++i)
        {
            same = exactCase ? text[at + i] == pattern[i]
                             : LowerAscii(text[at + i]) == LowerAscii(pattern[i]);
        }
        // A match inside a longer word does not end the search: for whole words, "CAlpha Alpha"
        // rejects index 1 and returns 7.
        if (same && Counts(text, at, pattern.size(), words))
        {
            return at;
        }
    }
    return std::u16string_view::npos;
}

// The text with every occurrence of `newText` blanked, so that what the new text holds of the
// old one is not counted.
std::u16string WithoutNewText(std::u16string text, const std::u16string& newText)
{
    // The new text is matched exactly as written. When Alpha becomes Alpha2, "Alpha2" is blanked
    // but "alpha2" stays and is later found as old text.
    for (size_t at = text.find(newText); !newText.empty() && at != std::u16string::npos;
         at = text.find(newText, at + newText.size()))
    {
        // The filler has the length of what it covers, so an offset in the result is valid in the
        // original too; OldTextLeft relies on that.
        std::fill(text.begin() + static_cast<std::ptrdiff_t>(at),
                  text.begin() + static_cast<std::ptrdiff_t>(at + newText.size()), u'\x1');
    }
    return text;
}

bool HoldsOldText(const std::u16string& text, const std::u16string& oldText,
                  const std::u16string& newText, Words words)
{
    return FindIgnoringCase(WithoutNewText(text, newText), oldText, 0, words) !=
           std::u16string::npos;
}

// The search runs over the input and never over the output, so inserted text is not replaced
// again: "Alpha alpha" with Alpha2 gives "Alpha2 Alpha2". Passing the whole text with a start
// index lets the word test see the character before that index.
std::u16string ReplaceIgnoringCase(std::u16string_view text, std::u16string_view oldText,
                                   std::u16string_view newText, Words words, bool exactCase = false)
{
    std::u16string out;
    size_t at = 0;
    for (size_t found = FindIgnoringCase(text, oldText, 0, words, exactCase);
         found != std::u16string_view::npos;
         found = FindIgnoringCase(text, oldText, at, words, exactCase))
    {
        out.append(text.substr(at, found - at));
        out.append(newText);
        at = found + oldText.size();
    }
    out.append(text.substr(at));
    return out;
}

// The text in the file's own encoding and signature; false when it cannot hold the text.
bool Encode(const std::u16string& text, TextForm form, const std::string& original,
            std::string& out)
{
    // The signature is copied from the original bytes, so the text passed in must not contain it.
    out = original.substr(0, form.signatureLength);
    switch (form.encoding)
    {
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be:
        for (const char16_t unit : text)
        {
            // The unit 0x041F splits into low 0x1F and high 0x04, written as 1F 04 for
            // little-endian and 04 1F for big-endian.
            const char low = static_cast<char>(unit & 0xFF);
            const char high = static_cast<char>(unit >> 8);
            out += form.encoding == TextEncoding::Utf16Le ? low : high;
            out += form.encoding == TextEncoding::Utf16Le ? high : low;
        }
        return true;
    case TextEncoding::Utf8:
        out += CString(text).ToUtf8();
        return true;
    case TextEncoding::SingleByte:
        break;
    }
    std::string bytes;
    // On failure the output holds no more than the signature, so a caller must check the result
    // before using it.
    if (!CString(text).ToLatin1(bytes))
    {
        return false;
    }
    out += bytes;
    return true;
}

// The resource's data read as UTF-16 (at even offsets) and as bytes.
std::vector<std::u16string> DataTexts(const std::string& data)
{
    std::u16string units;
    for (size_t at = 0; at + 1 < data.size(); at += 2)
    {
        // Without the unsigned casts a low byte such as 0x9F would be sign-extended and overwrite
        // the high byte. An odd last byte is left out.
        units += static_cast<char16_t>(static_cast<unsigned char>(data[at]) |
                                       (static_cast<unsigned char>(data[at + 1]) << 8));
    }
    return {units, DecodeText(data).Str()};
}

std::string Key(const testing_support::CompiledResource& resource)
{
    return CString(resource.type).ToUtf8() + " " + CString(resource.name).ToUtf8() + " (" +
           std::to_string(resource.language) + ")";
}

} // namespace

fs::path Sample(const std::string& name)
{
    // Sample names are UTF-8 and may be Cyrillic; a plain narrow path on Windows would be read in
    // the ANSI code page.
    return fs::u8path(QUORVEL_SAMPLES) / fs::u8path(name);
}

std::vector<std::string> UnresolvedReferences(const fs::path& folder)
{
    SystemProjectFiles files;
    const CString root = ToCString(folder);
    const ReferenceCheck check = CheckReferences(root, files);
    std::vector<std::string> out;
    for (const UnresolvedReference& unresolved : check.unresolved)
    {
        // Cuts off the folder and the separator after it, which assumes that the description
        // starts with the full path and that the folder has no trailing separator.
        out.push_back(DescribeUnresolved(unresolved).Mid(root.GetLength() + 1).ToUtf8());
    }
    for (const CString& path : check.unreadable)
    {
        out.push_back("cannot read " + path.ToUtf8());
    }
    // A check that met no references would otherwise look like a success.
    if (check.references == 0)
    {
        out.push_back("no reference at all");
    }
    return out;
}

std::vector<std::string> OldTextLeft(const fs::path& folder, const std::u16string& oldText,
                                     const std::u16string& newText, Words words)
{
    std::vector<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        const std::string name = Relative(entry.path(), folder);
        // Names of folders and of unlisted file types are checked as well; only contents are
        // limited to the text types.
        if (HoldsOldText(ToCString(entry.path().filename()).Str(), oldText, newText, words))
        {
            out.push_back(name + ": the name");
        }
        if (!entry.is_regular_file() || !IsTextFile(entry.path()))
        {
            continue;
        }
        const std::u16string original = DecodeText(ReadFileBytes(entry.path())).Str();
        // The search uses the blanked copy, while the finding below quotes the original line.
        const std::u16string text = WithoutNewText(original, newText);
        long long shownLine = 0;
        for (size_t at = FindIgnoringCase(text, oldText, 0, words); at != std::u16string::npos;
             at = FindIgnoringCase(text, oldText, at + 1, words))
        {
            const long long line =
                1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), u'\n');
            if (line == shownLine)
            {
                continue; // one finding a line
            }
            // The starting value 0 matches no line, since lines are counted from 1.
            shownLine = line;
            const size_t newline = text.rfind(u'\n', at);
            const size_t begin = newline == std::u16string::npos ? 0 : newline + 1;
            size_t end = text.find(u'\n', at);
            end = end == std::u16string::npos ? text.size() : end;
            std::u16string shown = original.substr(begin, end - begin);
            std::erase(shown, u'\r');
            out.push_back(name + ":" + std::to_string(line) + ": " + CString(shown).ToUtf8());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> ResourceChanges(
    const std::vector<testing_support::CompiledResource>& before,
    const std::vector<testing_support::CompiledResource>& after, const std::u16string& oldText,
    const std::u16string& newText, Words words)
{
    std::vector<std::string> out;
    if (before.size() != after.size())
    {
        out.push_back(std::to_string(before.size()) + " resources before, " +
                      std::to_string(after.size()) + " after");
    }
    // Resources are paired by index, so one inserted in the middle makes the later pairs differ
    // too. After a size mismatch the common part is still compared.
    for (size_t i = 0; i < std::min(before.size(), after.size()); ++i)
    {
        const std::string key = Key(before[i]);
        if (Key(after[i]) != key)
        {
            out.push_back("resource " + std::to_string(i) + " was " + key + ", is " +
                          Key(after[i]));
            continue;
        }
        bool heldOld = false;
        for (const std::u16string& text : DataTexts(before[i].data))
        {
            // The empty new text turns blanking off, so a resource that already held Alpha2 before
            // the rename counts as holding Alpha.
            heldOld = heldOld || HoldsOldText(text, oldText, u"", words);
        }
        if (!heldOld)
        {
            if (after[i].data != before[i].data)
            {
                out.push_back(key + ": held no old text, yet its bytes changed");
            }
            continue;
        }
        bool holdsNew = false;
        bool holdsOld = false;
        for (const std::u16string& text : DataTexts(after[i].data))
        {
            holdsNew = holdsNew || text.find(newText) != std::u16string::npos;
            holdsOld = holdsOld || HoldsOldText(text, oldText, newText, words);
        }
        // The new text in either reading is enough, but the old text in either one is a finding,
        // and it takes precedence in the message.
        if (!holdsNew || holdsOld)
        {
            out.push_back(key + (holdsOld ? ": still holds the old text" : ": lacks the new text"));
        }
    }
    return out;
}

fs::path RenameByHand(const fs::path& folder, const std::u16string& oldText,
                      const std::u16string& newText, Words words)
{
    std::vector<fs::path> entries;
    // The paths are collected before anything is renamed, because changing the tree under a
    // running iterator could skip or repeat entries.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
    {
        entries.push_back(entry.path());
    }
    entries.push_back(folder);
    // Deepest first, so that a folder gets its new name after everything in it.
    std::stable_sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
        // Depth is the number of path components, so the folder itself comes last. Renaming an
        // entry therefore never invalidates a path still waiting in the list.
        return std::distance(a.begin(), a.end()) > std::distance(b.begin(), b.end());
    });
    for (const fs::path& path : entries)
    {
        if (fs::is_regular_file(path) && IsTextFile(path))
        {
            const std::string bytes = ReadFileBytes(path);
            const TextForm form = DetectTextForm(bytes);
            std::string rewritten;
            // A file is written only when its bytes really change; one whose encoding cannot hold
            // the new text keeps its contents.
            if (Encode(ReplaceIgnoringCase(DecodeText(bytes, form).Str(), oldText, newText, words),
                       form, bytes, rewritten) &&
                rewritten != bytes)
            {
                WriteFileBytes(path, rewritten);
            }
        }
        const std::u16string name = ToCString(path.filename()).Str();
        // Names are matched with exact case, unlike contents: "Alpha.rc" is renamed, while
        // "alpha.rc" keeps its name.
        const std::u16string renamed = ReplaceIgnoringCase(name, oldText, newText, words, true);
        if (renamed != name)
        {
            fs::rename(path, path.parent_path() / ToPath(CString(renamed)));
            // Reached last, and only if the folder's own name changes; otherwise the original path
            // is returned below.
            if (path == folder)
            {
                return path.parent_path() / ToPath(CString(renamed));
            }
        }
    }
    return folder;
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
    {
        out += "  " + line + "\n";
    }
    return out;
}

} // namespace sample_testing
