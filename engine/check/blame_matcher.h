// The blame of a run's check: which references that do not resolve after the run did not
// resolve before it either, and so were not broken by it.
#pragma once

#include "engine/check/project_references.h"
#include "engine/paths/paths.h"
#include "os/os.h"
#include "strings/cstring.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace reference_check
{

// What a reference names, lexically, from the folder it is relative to: a path of the tree it is
// read in, with the system's separator.
CString Named(const CString& folder, const CString& reference);

// A file as the check saw it before or after the run: its references, its path in that tree
// and those of its references that did not resolve there (in order).
struct CheckedState
{
    const ScannedFile& file;
    const CString& path;
    std::span<const UnresolvedReference> unresolved;
};

// Tells, for each reference of a file that does not resolve after the run, whether it did not
// resolve before the run either. A reference is known by its line, its kind and its place among
// the references of that line and kind: the rewrite replaces text inside references, so the n-th
// of a line stays the n-th, however many a line holds. Where a line holds another number of them
// after the run, a reference is known by what it names instead, the tree before the run's path
// mapped through the run's names. One object for all files: its buffers are kept from file to
// file, as thousands of files may name what resolves in neither tree.
class BlameMatcher
{
public:
    // `already` gets one flag for each of after.unresolved. `afterOf` maps a path of the tree
    // before the run to the tree after it.
    template <class AfterOf>
    void Match(const CheckedState& before, const CheckedState& after, AfterOf afterOf,
               std::vector<bool>& already)
    {
        // The (line, kind) of the lines where something does not resolve after the run, and
        // each side's references on them, grouped by line in the file's order.
        m_keys.clear();
        for (const UnresolvedReference& unresolved : after.unresolved)
        {
            m_keys.push_back(KeyOf(unresolved.reference));
        }
        std::sort(m_keys.begin(), m_keys.end());
        m_keys.erase(std::unique(m_keys.begin(), m_keys.end()), m_keys.end());
        Group(before.file, m_before);
        Group(after.file, m_after);
        m_brokenBefore.assign(m_before.members.size(), 0);
        for (const UnresolvedReference& unresolved : before.unresolved)
        {
            const size_t line = LineOf(unresolved.reference);
            const size_t at = line == kNone ? kNone : m_before.Place(line, unresolved.reference);
            if (at != kNone)
            {
                m_brokenBefore[at] = 1;
            }
        }
        m_named.clear();
        already.clear();
        for (const UnresolvedReference& unresolved : after.unresolved)
        {
            const size_t line = LineOf(unresolved.reference);
            const size_t at = m_after.Place(line, unresolved.reference);
            const size_t count = m_after.starts[line + 1] - m_after.starts[line];
            const size_t first = m_before.starts[line];
            bool was = false;
            if (at != kNone && m_before.starts[line + 1] - first == count)
            {
                was = m_brokenBefore[first + at - m_after.starts[line]] != 0;
            }
            else if (at != kNone)
            {
                was = SameNamed(before, after, afterOf, line, unresolved.reference);
            }
            already.push_back(was);
        }
    }

private:
    static constexpr size_t kNone = static_cast<size_t>(-1);
    using Key = std::pair<int, int>;

    static Key KeyOf(const FileReference& reference)
    {
        return {reference.line, static_cast<int>(reference.kind)};
    }

    // The references of one side on the lines asked about: members[starts[g], starts[g + 1])
    // are those of the g-th, in order.
    struct Side
    {
        std::vector<const FileReference*> members;
        std::vector<size_t> starts;
        std::vector<size_t> next; // where Place looks first, on each line

        // A reference's place in `members`, found from where the one before it on its line was:
        // the unresolved references of a file come in its order.
        size_t Place(size_t line, const FileReference& reference)
        {
            size_t& at = next[line];
            while (at < starts[line + 1] && members[at]->path != reference.path)
            {
                ++at;
            }
            return at < starts[line + 1] ? at++ : kNone;
        }
    };

    size_t LineOf(const FileReference& reference) const
    {
        const auto found = std::lower_bound(m_keys.begin(), m_keys.end(), KeyOf(reference));
        return found != m_keys.end() && *found == KeyOf(reference)
                   ? static_cast<size_t>(found - m_keys.begin())
                   : kNone;
    }

    void Group(const ScannedFile& file, Side& side)
    {
        side.starts.assign(m_keys.size() + 1, 0);
        m_lineOf.clear();
        for (const FileReference& reference : file.references)
        {
            const size_t line = LineOf(reference);
            m_lineOf.push_back(line);
            if (line != kNone)
            {
                ++side.starts[line + 1];
            }
        }
        for (size_t g = 0; g < m_keys.size(); ++g)
        {
            side.starts[g + 1] += side.starts[g];
        }
        side.next.assign(side.starts.begin(), side.starts.end() - 1);
        side.members.resize(side.starts.back());
        for (size_t i = 0; i < file.references.size(); ++i)
        {
            if (m_lineOf[i] != kNone)
            {
                side.members[side.next[m_lineOf[i]]++] = &file.references[i];
            }
        }
        side.next.assign(side.starts.begin(), side.starts.end() - 1);
    }

    // Whether a reference that did not resolve before the run, on that line and not yet
    // accounted for, names after the run what `reference` names.
    template <class AfterOf>
    bool SameNamed(const CheckedState& before, const CheckedState& after, AfterOf afterOf,
                   size_t line, const FileReference& reference)
    {
        if (m_named.empty())
        {
            m_named.resize(m_before.members.size());
        }
        const CString named = Named(ParentPath(after.path), reference.path);
        for (size_t i = m_before.starts[line]; i < m_before.starts[line + 1]; ++i)
        {
            if (m_brokenBefore[i] != 1)
            {
                continue;
            }
            if (m_named[i].IsEmpty())
            {
                m_named[i] = afterOf(Named(ParentPath(before.path), m_before.members[i]->path));
            }
            if (SameNameIgnoringCase(m_named[i], named))
            {
                m_brokenBefore[i] = 2; // accounted for
                return true;
            }
        }
        return false;
    }

    std::vector<Key> m_keys;
    std::vector<size_t> m_lineOf;
    Side m_before;
    Side m_after;
    std::vector<uint8_t> m_brokenBefore; // 1: did not resolve before the run, 2: accounted for
    std::vector<CString> m_named;        // what those name after the run, once asked
};

} // namespace reference_check
