/*
 * Gathers, while a run goes on, what its user should be warned of, and words it at the end.
 * RunWarningWatch stands in front of another observer: it takes notes from the events it handles
 * and passes them on. It must be built before anything is renamed, because its constructor reads
 * the solutions of the folder above and resolves the projects they name against the old paths.
 * Warnings then turns the notes into sentences, in the future tense for a dry run, and
 * PreviewQuestion puts them under the question and the counts.
 */
#include "engine/run/run_warnings.h"

#include "engine/check/project_files.h"
#include "engine/check/reference_parsers.h"
#include "engine/paths/entry_names.h"
#include "engine/paths/paths.h"
#include "engine/paths/working_folder.h"
#include "engine/text/match.h"
#include "engine/text/text_decoding.h"
#include "os/os.h"

#include <string>

namespace
{

// The names listed in a warning before "and N more".
constexpr size_t kListedNames = 3;

// True when `path` is `base` or lies inside it, the names compared as the platform does.
bool IsAtOrInside(const CString& path, const CString& base)
{
    // An empty base contains nothing. The unit after the prefix must be a separator:
    // "C:\Work\AppOld" starts with "C:\Work\App", but its unit 11 is 'O', so it is not inside.
    const int length = base.GetLength();
    if (length == 0 || path.GetLength() < length || !SameEntryName(path.Left(length), base))
    {
        return false;
    }
    return path.GetLength() == length || IsSeparator(path[length]);
}

CString RelativeTo(const CString& folder, const CString& path)
{
    // With the trailing separators gone, exactly one separator stands between the base and the
    // rest, which the + 1 below skips.
    const CString base = StripTrailingSeparators(folder);
    if (IsAtOrInside(path, base) && path.GetLength() > base.GetLength())
    {
        return path.Mid(base.GetLength() + 1);
    }
    return path;
}

CString WithSystemSeparators(CString path)
{
    // The paths are later compared with paths from the disk, so they must be written with this
    // system's separator.
    const char16_t separator = os::Separator();
    for (int i = 0; i < path.GetLength(); ++i)
    {
        // A solution writes '\\' on every system; '/' is taken too.
        if (path[i] == u'\\' || path[i] == u'/')
        {
            path.SetAt(i, separator);
        }
    }
    return path;
}

// The solutions of the folder above the chosen one that name a project inside it.
std::vector<SolutionAbove> SolutionsAbove(const CString& folderPath)
{
    std::vector<SolutionAbove> found;
    const CString folder = StripTrailingSeparators(folderPath);
    const CString parent = ParentPath(folder);
    // Without a parent there is no folder above to look in, and one that can't be listed gives no
    // warnings either.
    if (parent.IsEmpty())
    {
        return found;
    }
    std::vector<os::FolderEntry> entries;
    if (!os::ListFolder(parent, entries))
    {
        return found;
    }
    SystemProjectFiles files;
    for (const os::FolderEntry& entry : entries)
    {
        std::string bytes;
        // The cheap tests come first, so that only files of the solution type are read. One that
        // can't be read is passed over.
        if (entry.folder || ReferenceFileTypeOf(entry.name) != ReferenceFileType::Solution ||
            !files.ReadFile(JoinPath(parent, entry.name), bytes))
        {
            continue;
        }
        for (const FileReference& reference : SolutionReferences(DecodeText(bytes)))
        {
            const CString full = JoinPath(parent, WithSystemSeparators(reference.path));
            // Only projects strictly inside the chosen folder count, since the run leaves the
            // others where they are.
            if (IsAtOrInside(full, folder) && full.GetLength() > folder.GetLength())
            {
                // Keeps the path as the solution writes it, for the warning, and the full path, to
                // match against renames. It starts as not renamed.
                found.push_back(SolutionAbove{entry.name, reference.path, full, false});
            }
        }
    }
    return found;
}

// The identifier around units [at, at + length) of a line, without its line end.
template <class Unit>
std::basic_string_view<Unit> IdentifierAround(std::basic_string_view<Unit> line, size_t at,
                                              size_t length)
{
    // Grows the match in both directions while word units follow. For "Alpha" in "int
    // MyAlphaCount;" at is 6 and length 5: first goes back to 4, last goes from 11 to 16, and the
    // result is "MyAlphaCount".
    size_t first = at;
    while (first > 0 && IsWordUnit(line[first - 1]))
    {
        --first;
    }
    size_t last = at + length;
    while (last < line.size() && IsWordUnit(line[last]))
    {
        ++last;
    }
    return line.substr(first, last - first);
}

CString AsText(std::string_view bytes)
{
    // The two overloads let the scan below make text from a line of bytes or of UTF-16 units with
    // the same call.
    return DecodeText(bytes);
}
CString AsText(std::u16string_view units)
{
    return CString(units);
}

} // namespace

bool IsIdentifierText(const CString& text)
{
    // An empty text passes, so removing the old text altogether raises no identifier warning.
    for (char16_t unit : text.View())
    {
        if (!IsWordUnit(unit))
        {
            return false;
        }
    }
    return true;
}

RunWarningWatch::RunWarningWatch(RenameObserver& inner, const CommandFields& fields,
                                 bool solutionsAbove)
    : m_inner(inner), m_fields(fields), m_newIsIdentifierText(IsIdentifierText(fields.newText))
{
    // When names are not replaced, no project can move away from its solution, so the folder above
    // need not be read.
    if (solutionsAbove && fields.options.m_bRenameNames)
    {
        m_solutions = SolutionsAbove(fields.folderPath);
    }
}

void RunWarningWatch::OnPieceChanged(const CString& path, const ChangedPiece& piece)
{
    // Passed on first, so that the early returns below can't keep the piece from the inner
    // observer.
    m_inner.OnPieceChanged(path, piece);
    // Whole words only never touches an identifier the old text stands inside.
    if (m_newIsIdentifierText || m_fields.options.m_bWholeMatch)
    {
        return;
    }
    const ReferenceFileType type = ReferenceFileTypeOf(LastComponent(path));
    // Only sources and resource scripts are searched for identifiers; other types are left out of
    // the count.
    if (type != ReferenceFileType::Source && type != ReferenceFileType::ResourceScript)
    {
        return;
    }
    // Keeping the case also means finding the old text in any case, so either option makes the
    // search ignore case.
    const int ignoreCase = m_fields.options.m_bIgnoreCase || m_fields.options.m_bKeepCase;
    auto scan = [&](auto line, auto pattern) {
        using Unit = typename decltype(line)::value_type;
        // Each search goes on after the last match, so matches don't overlap. The test for an
        // empty pattern ends the loop, which would otherwise not advance.
        for (size_t at = FindContent<Unit>(line, pattern, 0, ignoreCase);
             at != decltype(line)::npos && !pattern.empty();
             at = FindContent<Unit>(line, pattern, at + pattern.size(), ignoreCase))
        {
            const size_t end = at + pattern.size();
            // A word unit on either side is enough: "Alpha" in "AlphaView" counts, while in
            // "(Alpha)" it does not. The bounds are tested before the units are read.
            const bool inside = (at > 0 && IsWordUnit(line[at - 1])) ||
                                (end < line.size() && IsWordUnit(line[end]));
            if (!inside)
            {
                continue;
            }
            // Every hit is counted, but only the first is kept as the example for the warning.
            if (m_insideIdentifiers++ == 0)
            {
                m_identifierBefore = AsText(IdentifierAround(line, at, pattern.size()));
                // Replaces within the whole identifier under the run's own case options: with
                // "My-App" for "Alpha", "AlphaView" gives "My-AppView".
                m_identifierAfter =
                    ReplaceAll(m_identifierBefore, m_fields.oldText, m_fields.newText, ignoreCase,
                               0, m_fields.options.m_bKeepCase);
            }
        }
    };
    if (piece.utf16)
    {
        scan(piece.beforeUnits, m_fields.oldText.View());
    }
    else
    {
        // The old text as the file's bytes most likely hold it: UTF-8 (plain ASCII alike).
        const std::string pattern = m_fields.oldText.ToUtf8();
        scan(piece.before, std::string_view(pattern));
    }
}

void RunWarningWatch::OnRenamed(const CString& oldPath, const CString& newPath)
{
    // Renaming a folder on the way to a project breaks the solution's path as surely as renaming
    // the project file: "C:\Work\Alpha" marks "C:\Work\Alpha\Alpha.vcxproj".
    for (SolutionAbove& solution : m_solutions)
    {
        if (IsAtOrInside(solution.fullPath, oldPath))
        {
            solution.renamed = true;
        }
    }
    m_inner.OnRenamed(oldPath, newPath);
}

void RunWarningWatch::OnRenameFailed(const CString& oldPath, const CString& newPath,
                                     const CString& reason)
{
    // An existing entry at the new path tells a taken name from other failures, which are only
    // passed on.
    if (PathExists(newPath))
    {
        m_taken.push_back(RelativeTo(m_fields.folderPath, oldPath) + u" -> " +
                          LastComponent(newPath));
    }
    m_inner.OnRenameFailed(oldPath, newPath, reason);
}

std::vector<CString> RunWarningWatch::Warnings(bool dryRun,
                                               const RunReferenceReport* references) const
{
    std::vector<CString> warnings;
    // The check's own report lists every reference a run breaks; this says why, where names
    // stay as they are while the contents name them anew.
    if (references != nullptr && !references->broken.empty() && !m_fields.options.m_bRenameNames)
    {
        warnings.push_back(CString::FromNumber(static_cast<long long>(references->broken.size())) +
                           u" file references" +
                           (dryRun ? u" will no longer resolve" : u" no longer resolve") +
                           u": files keep their names while the project files name them anew.");
    }
    if (!m_taken.empty())
    {
        CString text = CString::FromNumber(static_cast<long long>(m_taken.size())) +
                       (dryRun ? u" name(s) cannot be given" : u" name(s) could not be given") +
                       u", because an entry of that name exists: ";
        // With five taken names, the first three are listed and "and 2 more" follows.
        for (size_t i = 0; i < m_taken.size() && i < kListedNames; ++i)
        {
            text += (i == 0 ? u"" : u", ") + m_taken[i];
        }
        if (m_taken.size() > kListedNames)
        {
            text += u" and " +
                    CString::FromNumber(static_cast<long long>(m_taken.size() - kListedNames)) +
                    u" more";
        }
        warnings.push_back(text + u".");
    }
    for (const SolutionAbove& solution : m_solutions)
    {
        // A solution whose project kept its path still finds it. There is one warning for each
        // renamed project, so a solution can appear more than once.
        if (!solution.renamed)
        {
            continue;
        }
        warnings.push_back(solution.solution + u" in the folder above names " + solution.named +
                           (dryRun ? u" and keeps naming it: the solution will no longer find "
                                     u"its project. Choose the folder above to rename both."
                                   : u" and still names it: the solution no longer finds its "
                                     u"project. Run on the folder above to rename both."));
    }
    // The count rises only when the new text has a unit that can't stand in an identifier, so the
    // sentence holds whenever it is shown.
    if (m_insideIdentifiers > 0)
    {
        warnings.push_back(u"'" + m_fields.newText + u"' is no C++ identifier, yet '" +
                           m_fields.oldText + u"' stands inside " +
                           CString::FromNumber(m_insideIdentifiers) + u" identifier(s): " +
                           m_identifierBefore + (dryRun ? u" would become " : u" became ") +
                           m_identifierAfter + u".");
    }
    return warnings;
}

CString DryRunCountsLine(const RunStats& stats)
{
    return CString::FromNumber(stats.filesRewritten) + u" file(s) will be rewritten and " +
           CString::FromNumber(stats.namesChanged) + u" name(s) will change.";
}

CString PreviewQuestion(const CommandFields& fields, const RunStats& dryRun,
                        const std::vector<CString>& warnings)
{
    CString text = BuildQuestion(fields) + u"\n\n" + DryRunCountsLine(dryRun);
    // A blank line sets each warning apart from the text before it; with no warnings the counts
    // end the question.
    for (const CString& warning : warnings)
    {
        text += u"\n\n" + warning;
    }
    return text;
}
