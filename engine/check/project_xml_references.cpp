// The references of project files, filters files, shared items, property sheets and .vcproj
// files: their XML read tag by tag, without a full parser.
#include "engine/check/reference_parsers.h"
#include "engine/check/reference_text.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

using namespace reference_text;

namespace
{

// Turns the five named entities and the numeric ones into characters: "a&amp;b" and "a&#x26;b"
// both give "a&b". Anything else that starts with '&' is kept as written: the '&' is copied alone
// and the loop goes on with the unit after it.
std::u16string DecodeEntities(View text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != u'&')
        {
            out += text[i];
            continue;
        }
        const size_t end = text.find(u';', i);
        // The limit keeps a stray '&' from pairing with a ';' far along the text. It leaves room
        // for 9 units between the two, and the longest plain form, "&#x10FFFF;", needs 8.
        if (end == View::npos || end - i > 10)
        {
            out += text[i];
            continue;
        }
        const View name = text.substr(i + 1, end - i - 1);
        char32_t value = 0;
        if (name == u"amp")
        {
            value = u'&';
        }
        else if (name == u"lt")
        {
            value = u'<';
        }
        else if (name == u"gt")
        {
            value = u'>';
        }
        else if (name == u"quot")
        {
            value = u'"';
        }
        else if (name == u"apos")
        {
            value = u'\'';
        }
        else if (name.size() > 1 && name[0] == u'#')
        {
            const bool hex = name[1] == u'x' || name[1] == u'X';
            for (const char16_t ch : name.substr(hex ? 2 : 1))
            {
                int digit = -1;
                if (ch >= u'0' && ch <= u'9')
                {
                    digit = ch - u'0';
                }
                else if (hex && Lower(ch) >= u'a' && Lower(ch) <= u'f')
                {
                    digit = Lower(ch) - u'a' + 10;
                }
                // Testing the value before it grows keeps it from overflowing: at most 0x10FFFF *
                // 16 + 15 = 0x10FFFFF is reached, and the next digit or the test after the loop
                // turns it down.
                if (digit < 0 || value > 0x10FFFF)
                {
                    value = 0;
                    break;
                }
                value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
            }
        }
        // Zero stands for every failure: an unknown name, a bad digit, no digits at all. "&#0;" is
        // therefore kept as written too.
        if (value == 0 || value > 0x10FFFF)
        {
            out += text[i];
            continue;
        }
        if (value >= 0x10000)
        {
            // Above the 16-bit range a character takes a surrogate pair: 0x1F600 less 0x10000 is
            // 0xF600, whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give
            // 0xDE00.
            value -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (value >> 10));
            out += static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        }
        else
        {
            out += static_cast<char16_t>(value);
        }
        // Stands on the ';', which the loop's own step then passes.
        i = end;
    }
    return out;
}

// The views point into the text being read and are valid no longer than it is.
struct Attribute
{
    View name;
    View value;          // as written, entities not yet decoded
    size_t position = 0; // of the value in the text
};

// One Tag is filled again for each tag read, so pointers to its attributes last only until the
// next one.
struct Tag
{
    View name;
    std::vector<Attribute> attributes;
    size_t end = 0; // just after the closing '>'
};

// Reads the start tag at `at` ('<' followed by a name). False when it is not one.
bool ReadTag(View text, size_t at, Tag& tag)
{
    size_t i = at + 1;
    const size_t nameStart = i;
    while (i < text.size() && !IsSpace(text[i]) && text[i] != u'>' && text[i] != u'/')
    {
        ++i;
    }
    tag.name = text.substr(nameStart, i - nameStart);
    tag.attributes.clear();
    if (tag.name.empty())
    {
        return false;
    }
    while (i < text.size())
    {
        while (i < text.size() && IsSpace(text[i]))
        {
            ++i;
        }
        if (i >= text.size())
        {
            break;
        }
        // Reached only between attributes: a '>' or '/' inside a quoted value, as in Condition="1
        // > 0", has been passed over with the value. A '/' ends the attributes, and the tag then
        // runs to the next '>'.
        if (text[i] == u'>' || text[i] == u'/')
        {
            const size_t close = text.find(u'>', i);
            tag.end = close == View::npos ? text.size() : close + 1;
            return true;
        }
        const size_t attrStart = i;
        while (i < text.size() && !IsSpace(text[i]) && text[i] != u'=' && text[i] != u'>')
        {
            ++i;
        }
        Attribute attribute;
        attribute.name = text.substr(attrStart, i - attrStart);
        while (i < text.size() && IsSpace(text[i]))
        {
            ++i;
        }
        if (i >= text.size() || text[i] != u'=')
        {
            continue; // an attribute without a value: not XML, but harmless
        }
        ++i;
        while (i < text.size() && IsSpace(text[i]))
        {
            ++i;
        }
        if (i >= text.size() || (text[i] != u'"' && text[i] != u'\''))
        {
            // A value without quotes is dropped, and the next round reads it as if it were an
            // attribute name.
            continue;
        }
        const char16_t quote = text[i];
        const size_t close = text.find(quote, i + 1);
        // Without a closing quote there is no telling where the tag ends, so it takes the rest of
        // the text and keeps the attributes read before.
        if (close == View::npos)
        {
            break;
        }
        attribute.value = text.substr(i + 1, close - i - 1);
        attribute.position = i + 1;
        tag.attributes.push_back(attribute);
        i = close + 1;
    }
    tag.end = text.size();
    return true;
}

// Calls `visit(tag)` for every start tag, outside comments, processing instructions and CDATA.
template <typename Visit> void ForEachTag(View text, Visit visit)
{
    Tag tag;
    for (size_t at = text.find(u'<', 0); at != View::npos; at = text.find(u'<', at))
    {
        const View rest = text.substr(at);
        // Comments and CDATA start "<!", as few tags do.
        if (rest.size() >= 2 && rest[1] == u'!' && rest.starts_with(u"<!--"))
        {
            // The search starts after the four units of the opening, so that its own dashes cannot
            // serve for the closing "-->". A comment that is not closed hides the rest of the
            // text.
            const size_t end = text.find(u"-->", at + 4);
            at = end == View::npos ? text.size() : end + 3;
            continue;
        }
        if (rest.size() >= 2 && rest[1] == u'!' && rest.starts_with(u"<![CDATA["))
        {
            const size_t end = text.find(u"]]>", at + 9);
            at = end == View::npos ? text.size() : end + 3;
            continue;
        }
        // End tags, declarations and the like are not skipped as a whole: one step on is enough
        // for the next search to find the following '<'.
        if (rest.size() < 2 || rest[1] == u'/' || rest[1] == u'?' || rest[1] == u'!')
        {
            ++at;
            continue;
        }
        if (!ReadTag(text, at, tag))
        {
            ++at;
            continue;
        }
        visit(tag);
        // Going on from the end of the tag keeps a '<' inside an attribute value from being taken
        // for a new tag. The end lies beyond `at`, so the loop always moves forward.
        at = tag.end;
    }
}

// Gives the first attribute of that name, ignoring case, or null. The pointer leads into `tag`.
const Attribute* FindAttribute(const Tag& tag, View name)
{
    for (const Attribute& attribute : tag.attributes)
    {
        if (attribute.name.size() == name.size() && EqualsIgnoringCase(attribute.name, name))
        {
            return &attribute;
        }
    }
    return nullptr;
}

// Items whose Include names no file of the project: configurations, filters, assemblies,
// packages, capabilities.
bool NamesNoFile(View element)
{
    static constexpr std::array<View, 14> kNotFiles = {u"ProjectConfiguration",
                                                       u"Filter",
                                                       u"Reference",
                                                       u"PackageReference",
                                                       u"COMReference",
                                                       u"SDKReference",
                                                       u"ProjectCapability",
                                                       u"AvailableItemName",
                                                       u"BootstrapperPackage",
                                                       u"Service",
                                                       u"WCFMetadata",
                                                       u"Folder",
                                                       u"ProjectTools",
                                                       u"PropertyPageSchema"};
    return std::any_of(kNotFiles.begin(), kNotFiles.end(), [&](View name) {
        // Most names differ in length: those are passed over at once.
        return name.size() == element.size() && EqualsIgnoringCase(element, name);
    });
}

// Adds each ';'-separated value of an attribute.
void AddValues(std::vector<FileReference>& out, const Attribute& attribute, ReferenceKind kind,
               LineIndex& lines, View separators = u";")
{
    // Most values hold no entity: they are read where they stand.
    std::u16string decodedEntities;
    // Entities are decoded before the value is split, because the ';' that closes an entity would
    // otherwise cut it: "a&amp;b.h;c.h" has to give "a&b.h" and "c.h". `decodedEntities` is
    // declared outside the block since `decoded` may go on pointing into it.
    View decoded = attribute.value;
    if (decoded.find(u'&') != View::npos)
    {
        decodedEntities = DecodeEntities(decoded);
        decoded = decodedEntities;
    }
    // All parts of a value get the line where the value begins, even when the list runs over
    // several lines.
    const int line = lines.LineOf(attribute.position);
    size_t start = 0;
    // With `<=`, an empty value or one that ends in a separator gives a last, empty part. After
    // the final part `start` is one past the size, which ends the loop.
    while (start <= decoded.size())
    {
        // find_first_of takes each unit through the separators: one separator is found as it is.
        size_t end = separators.size() == 1 ? decoded.find(separators[0], start)
                                            : decoded.find_first_of(separators, start);
        if (end == View::npos)
        {
            end = decoded.size();
        }
        View value = decoded.substr(start, end - start);
        // Values in .vcproj files may stand in quotes of their own ("&quot;..\inc&quot;").
        value = Trim(value);
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
        {
            value = value.substr(1, value.size() - 2);
        }
        Add(out, value, kind, line);
        start = end + 1;
    }
}

// Turns down "\inc", "/inc", and whatever has a drive, "C:\inc" and "C:inc" alike; "inc" and
// "..\inc" pass.
bool IsPlainRelativeFolder(View path)
{
    if (path.empty() || path[0] == u'\\' || path[0] == u'/')
    {
        return false;
    }
    return !(path.size() >= 2 && path[1] == u':');
}

// Adds to what `out` already holds, so the lists of several configurations run together, each
// folder at the place where it first came up. Splits as AddValues does, but trims once more inside
// the quotes.
void AddIncludeFolders(std::vector<CString>& out, View list, View separators)
{
    const std::u16string decoded = DecodeEntities(list);
    size_t start = 0;
    while (start <= decoded.size())
    {
        size_t end = decoded.find_first_of(separators, start);
        if (end == std::u16string::npos)
        {
            end = decoded.size();
        }
        View value = Trim(View(decoded).substr(start, end - start));
        if (value.size() >= 2 && value.front() == u'"' && value.back() == u'"')
        {
            value = Trim(value.substr(1, value.size() - 2));
        }
        const View path = UsablePath(value);
        // Equal means spelt the same here: "Inc" and "inc" are both kept.
        if (!path.empty() && IsPlainRelativeFolder(path) &&
            std::find(out.begin(), out.end(), CString(path)) == out.end())
        {
            out.push_back(CString(path));
        }
        start = end + 1;
    }
}

} // namespace

// Takes the Project of each Import and the Include of the other elements, unless NamesNoFile rules
// the element out. Each tag is judged by itself, whatever it is nested in, and conditions are not
// evaluated, so the references of every configuration are collected.
std::vector<FileReference> MsBuildReferences(const CString& text)
{
    std::vector<FileReference> out;
    LineIndex lines(text.View());
    ForEachTag(text.View(), [&](const Tag& tag) {
        if (tag.name.size() == 6 && EqualsIgnoringCase(tag.name, u"Import"))
        {
            if (const Attribute* project = FindAttribute(tag, u"Project"))
            {
                AddValues(out, *project, ReferenceKind::ProjectImport, lines);
            }
            // Import is done with here, whether or not it had a Project, so an Include on it is
            // not read as an item.
            return;
        }
        if (NamesNoFile(tag.name))
        {
            return;
        }
        if (const Attribute* include = FindAttribute(tag, u"Include"))
        {
            AddValues(out, *include, ReferenceKind::ProjectItem, lines);
        }
    });
    return out;
}

std::vector<FileReference> VcprojReferences(const CString& text)
{
    std::vector<FileReference> out;
    LineIndex lines(text.View());
    ForEachTag(text.View(), [&](const Tag& tag) {
        if (const Attribute* path = FindAttribute(tag, u"RelativePath"))
        {
            // With no separators nothing is found to split at, and the value stays one path even
            // if it holds a ';'.
            AddValues(out, *path, ReferenceKind::RelativePath, lines, u"");
        }
    });
    return out;
}

// A .vcproj keeps the folders in an attribute, split at ';' and ',', an MSBuild project in the
// content of an element, split at ';' alone. Other types give an empty list.
std::vector<CString> AdditionalIncludeFolders(ReferenceFileType type, const CString& text)
{
    std::vector<CString> out;
    const View all = text.View();
    if (type == ReferenceFileType::Vcproj)
    {
        ForEachTag(all, [&](const Tag& tag) {
            if (const Attribute* folders = FindAttribute(tag, u"AdditionalIncludeDirectories"))
            {
                AddIncludeFolders(out, folders->value, u";,");
            }
        });
        return out;
    }
    if (type != ReferenceFileType::MsBuildProject)
    {
        return out;
    }
    // ForEachTag hands over tags but not the text between them, so the element is searched for
    // directly and its content read up to the next '<'.
    constexpr View kOpen = u"<AdditionalIncludeDirectories>";
    for (size_t at = all.find(kOpen); at != View::npos; at = all.find(kOpen, at))
    {
        at += kOpen.size();
        const size_t close = all.find(u'<', at);
        if (close == View::npos)
        {
            break;
        }
        AddIncludeFolders(out, all.substr(at, close - at), u";");
        // Goes on from the '<' itself, which may already open the next such element.
        at = close;
    }
    return out;
}
