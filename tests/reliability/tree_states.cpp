/*
 * Compares the tree an interrupted run left behind with the tree before it and the tree a whole
 * run would give. Account looks for each earlier entry under the mixtures of old and new names its
 * path could have, then checks kind, permissions, content and the order of the steps. The keys it
 * finds go into a set, so a last pass over the tree left can tell temporary files from foreign
 * ones. FinishedKey needs the States that Account built from the same Expectation. Describe turns
 * either list of complaints into text.
 */
#include "tests/reliability/tree_states.h"

namespace reliability
{

namespace
{

bool EndsWith(const std::string& text, const char* end)
{
    // The size test comes first because the subtraction is unsigned: a text shorter than the
    // ending would wrap round to a huge position.
    const std::string tail = end;
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

std::vector<std::string> Names(const std::string& key)
{
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t slash; (slash = key.find('/', start)) != std::string::npos; start = slash + 1)
    {
        names.push_back(key.substr(start, slash - start));
    }
    // The part after the last slash has no slash to end it, so it is added here. The result
    // therefore has at least one name, even for an empty key, and Account may call back() on lists
    // of that length.
    names.push_back(key.substr(start));
    return names;
}

bool IsTemporaryName(const std::string& key)
{
    // Without a slash rfind gives npos, and npos + 1 is 0, so a key in the root is taken whole.
    const std::string name = key.substr(key.rfind('/') + 1);
    if (name.rfind("uText", 0) != 0)
    {
        return false;
    }
#if defined(_WIN32)
    if (EndsWith(name, ".bak") || EndsWith(name, ".ren"))
    {
        return true;
    }
#endif
    return EndsWith(name, ".tmp");
}

States Account(const Tree& before, const Expectation& finished, const Tree& left)
{
    States states;
    std::set<std::string> accounted;
    for (const auto& [key, original] : before)
    {
        const auto finalKey = finished.finalKey.find(key);
        if (finalKey == finished.finalKey.end())
        {
            // Nothing is marked as accounted here, so if the entry is still in the tree left, the
            // last loop reports it too.
            states.problems.push_back("not in the expectation: " + key);
            continue;
        }
        const Entry& done = finished.tree.at(finalKey->second);
        const std::vector<std::string> old = Names(key);
        const std::vector<std::string> now = Names(finalKey->second);
        // Every spelling of the path: each name along it old or new.
        std::set<std::string> found;
        std::vector<bool> namesDone;
        // Bit i of the mask picks the new name at depth i, so three names give 8 spellings. Both
        // paths need the same number of names, and the work doubles with each level.
        for (unsigned mask = 0; mask < (1u << old.size()); ++mask)
        {
            std::string candidate;
            for (size_t i = 0; i < old.size(); ++i)
            {
                candidate += (i ? "/" : "") + ((mask >> i) & 1 ? now[i] : old[i]);
            }
            // Where a name doesn't change, two masks spell the same path; the set keeps it from
            // counting twice.
            if (left.count(candidate) && found.insert(candidate).second)
            {
                namesDone.clear();
                for (size_t i = 0; i < old.size(); ++i)
                {
                    // An unchanged name counts as done whatever its bit is, so it doesn't matter
                    // which of the equal masks came first.
                    namesDone.push_back(old[i] == now[i] || ((mask >> i) & 1));
                }
            }
        }
        if (found.size() == 2 && original.kind == Kind::File)
        {
            const std::string other = *found.rbegin();
            const Entry& first = left.at(*found.begin());
            const Entry& second = left.at(other);
            // Inode 0 means the platform gave none, so two such files are never taken for one.
            if (first.kind == Kind::File && first.inode != 0 && first.inode == second.inode)
            {
                states.halfRenamed.push_back(key);
                accounted.insert(other);
                found.erase(other);
                namesDone.back() = false; // one of them still has the old name
            }
        }
        if (found.size() != 1)
        {
            states.problems.push_back((found.empty() ? "lost: " : "there twice: ") + key);
            // Marking every place found keeps the last loop from reporting the same files again as
            // foreign.
            for (const std::string& where : found)
            {
                accounted.insert(where);
            }
            continue;
        }
        EntryState state;
        state.where = *found.begin();
        accounted.insert(state.where);
        const Entry& entry = left.at(state.where);
        if (entry.kind != original.kind)
        {
            states.problems.push_back("became a " + std::string(KindName(entry.kind)) + ": " +
                                      state.where);
            continue;
        }
        if (entry.kind != Kind::Link && entry.mode != original.mode)
        {
            states.problems.push_back("permissions lost: " + state.where);
        }
        if (entry.kind == Kind::File)
        {
            const bool isOld = entry.size == original.size && entry.hash == original.hash;
            const bool isNew = entry.size == done.size && entry.hash == done.hash;
            if (!isOld && !isNew)
            {
                states.problems.push_back("neither its old nor its new bytes: " + state.where +
                                          " (" + std::to_string(entry.size) + " bytes)");
            }
            state.contentDone = isNew;
            // A file that the run leaves alone matches both old and new: its content is done, yet
            // it counts under filesOld.
            state.changedContent = isNew && !isOld;
            ++(state.changedContent ? states.filesNew : states.filesOld);
            states.bytes += entry.size;
        }
        state.nameDone = namesDone.back();
        // Once a name on the path is new, everything after it is finished.
        for (size_t i = 0; i < namesDone.size(); ++i)
        {
            if (!namesDone[i] || old[i] == now[i])
            {
                continue;
            }
            // For A/b/c.txt on its way to X/Y/c.txt, finding X/b/c.txt is out of order: X is new
            // while b is still old. The outermost new name covers all the later ones, hence the
            // break below.
            for (size_t j = i + 1; j < namesDone.size(); ++j)
            {
                if (!namesDone[j])
                {
                    states.outOfOrder.push_back("a folder renamed before what it holds: " +
                                                state.where);
                }
            }
            if (!state.contentDone)
            {
                states.outOfOrder.push_back("renamed before its content was: " + state.where);
            }
            break;
        }
        states.entries[key] = state;
    }
    for (const auto& [key, entry] : left)
    {
        if (accounted.count(key))
        {
            continue;
        }
        if (IsTemporaryName(key) && entry.kind == Kind::File)
        {
            states.temporary.push_back(key);
        }
        else
        {
            states.problems.push_back("neither the project's nor a temporary file: " + key);
        }
    }
    return states;
}

std::string FinishedKey(const States& states, const Expectation& finished,
                        const std::string& temporary)
{
    const size_t slash = temporary.rfind('/');
    const std::string folder = temporary.substr(0, slash);
    for (const auto& [key, state] : states.entries)
    {
        // Entries are keyed by their old path, but the temporary file's folder is spelt as it
        // stands now, so the search goes by where. With src1/sub1 now at src1/sub2 and ending at
        // src2/sub2, src1/sub2/uText.tmp becomes src2/sub2/uText.tmp.
        if (state.where == folder)
        {
            return finished.finalKey.at(key) + temporary.substr(slash);
        }
    }
    return temporary;
}

std::string Describe(const std::vector<std::string>& problems)
{
    std::string text;
    // With 23 problems the text has 20 lines and then "... and 3 more".
    for (size_t i = 0; i < problems.size() && i < 20; ++i)
    {
        text += problems[i] + "\n";
    }
    if (problems.size() > 20)
    {
        text += "... and " + std::to_string(problems.size() - 20) + " more\n";
    }
    return text;
}

} // namespace reliability
