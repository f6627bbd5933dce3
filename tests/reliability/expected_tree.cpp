/*
 * Predicts what a run leaves behind by replaying it in memory, touching no disk. The snapshot's
 * flat keys become a tree of nodes; the walk rewrites contents and names in those nodes through
 * the reference functions and gathers messages as it goes; the finished tree is then flattened
 * back into keys. Messages carry the names from before the run, because a folder is renamed only
 * after everything in it has been handled. The final keys can therefore be built only once the
 * walk is over.
 */
#include "tests/reliability/expected_tree.h"

#include "strings/cstring.h"

#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace reliability
{

namespace
{

struct Node
{
    std::string name; // as the file system spells it
    // The key in the snapshot, kept because `name` may change during the walk; Collect pairs it
    // with the final key.
    std::string originalKey;
    Entry entry;
    bool written = false; // its content is written anew
    // Held by pointer so that a node keeps its address while the vector grows; the index in Run
    // relies on that.
    std::vector<std::unique_ptr<Node>> children;
    // The children's names as the file system compares them, made when first needed.
    std::unordered_multiset<std::string> names;
    // Once this is true, every change of a child's name must be made in `names` as well, as Rename
    // does.
    bool namesMade = false;
};

std::u16string Text(const std::string& name)
{
    return CString::FromUtf8(name).Str();
}

std::string Name(const std::u16string& text)
{
    return CString(text).ToUtf8();
}

// Whether the name can stand as a single path component; a new name holding a separator would
// otherwise move the entry to another folder.
bool IsPlain(const std::u16string& name)
{
    if (name.empty() || name == u"." || name == u"..")
    {
        return false;
    }
    for (char16_t ch : name)
    {
        if (ch == u'/' || ch == u'\0')
        {
            return false;
        }
#if defined(_WIN32)
        if (ch == u'\\')
        {
            return false;
        }
#endif
    }
    return true;
}

// A name as the file system compares names: ignoring the case of A to Z on Windows.
std::string Compared(const std::string& name)
{
#if defined(_WIN32)
    return Name(reference::Lowered(Text(name)));
#else
    return name;
#endif
}

// The unit matters for names beyond ASCII: outside Windows the limit counts bytes, so "é" in UTF-8
// takes two.
size_t PathLength(const std::string& path)
{
#if defined(_WIN32)
    return static_cast<size_t>(CString::FromUtf8(path).GetLength());
#else
    return path.size();
#endif
}

// Good for one Run: the messages are moved out at the end and the failure count is not reset. The
// plan and the big files are held by reference and must outlive the model.
class Model
{
public:
    Model(const fs::path& sandbox, const RunPlan& plan, const std::vector<BigFile>& bigFiles)
        : m_sandbox(sandbox), m_plan(plan), m_bigFiles(bigFiles)
    {
    }

    Expectation Run(const Tree& before, const std::string& top)
    {
        Node root;
        std::unordered_map<std::string, Node*> index;
        // A folder must come before its contents here, since `at` throws when the parent is not
        // yet indexed. "Alpha/src/AlphaApp.rc" is split at its last slash into the parent
        // "Alpha/src" and the name "AlphaApp.rc".
        for (const auto& [key, entry] : before)
        {
            const size_t slash = key.rfind('/');
            Node* parent = slash == std::string::npos ? &root : index.at(key.substr(0, slash));
            auto node = std::make_unique<Node>();
            node->name = slash == std::string::npos ? key : key.substr(slash + 1);
            node->entry = entry;
            node->originalKey = key;
            // Taken before the move below, which leaves `node` null.
            index[key] = node.get();
            parent->children.push_back(std::move(node));
        }
        Node* topNode = index.at(top);
        // The root is passed as the parent, so `top` must be an entry directly in the sandbox; its
        // new name is checked against the entries beside it.
        WalkFolder(root, *topNode, top);

        Expectation expectation;
        Collect(root, "", expectation);
        expectation.messages = std::move(m_messages);
        expectation.contentFailures = m_contentFailures;
        return expectation;
    }

private:
    bool Readable(const Entry& entry) const { return m_plan.privileged || (entry.mode & 0400); }
    // A privileged run still needs some write bit: mode 0464 is writable for it through the
    // group's bit but not for an ordinary run, and 0444 is writable for neither.
    bool Writable(const Entry& entry) const
    {
        return m_plan.privileged ? (entry.mode & 0222) != 0 : (entry.mode & 0200) != 0;
    }
    // Listing a folder takes the read bit and reaching its entries takes the execute bit, so 0400
    // alone is not enough.
    bool Enterable(const Entry& entry) const
    {
        return m_plan.privileged || (entry.mode & 0500) == 0500;
    }

    void Message(const std::string& text, bool contentFailure)
    {
        m_messages.push_back(text);
        if (contentFailure)
        {
            ++m_contentFailures;
        }
    }

    // Gives `node`, a child of `parent` at `key`, its new name unless that is taken.
    void Rename(Node& parent, Node& node, const std::string& key, const std::u16string& newName)
    {
        const std::string name = Name(newName);
        // Built from the current names, `node` included, and only in folders where a rename comes
        // up.
        if (!parent.namesMade)
        {
            for (const auto& sibling : parent.children)
            {
                parent.names.insert(Compared(sibling->name));
            }
            parent.namesMade = true;
        }
        const std::string compared = Compared(name);
        // The node's own name must not block it. On Windows, "alpha" to "Alpha" finds one equal
        // name, its own, and 1 > 1 is false, so the rename goes ahead; a sibling with an equal
        // name would make it 2.
        const size_t itself = Compared(node.name) == compared ? 1 : 0;
        const bool taken = !IsPlain(newName) || parent.names.count(compared) > itself;
        if (taken)
        {
            const size_t slash = key.rfind('/');
            const std::string newKey =
                (slash == std::string::npos ? std::string() : key.substr(0, slash + 1)) + name;
            Message("Can't rename " + PrintedPath(m_sandbox, key) + "\n          to " +
                        PrintedPath(m_sandbox, newKey) +
                        " (the name is taken, or the system refused)",
                    false);
            return;
        }
        // Erases through an iterator because erasing by value would drop every equal name. It must
        // come before `node.name` changes, as the old name is what is looked up.
        parent.names.erase(parent.names.find(Compared(node.name)));
        parent.names.insert(compared);
        node.name = name;
    }

    void WalkFolder(Node& parent, Node& folder, const std::string& key)
    {
        // The 1 is for the terminator: with a limit of 260, a path of 259 is entered and one of
        // 260 is not. Returning here also leaves the folder's own name unchanged.
        if (!Enterable(folder.entry) ||
            PathLength(PrintedPath(m_sandbox, key)) + 1 > m_plan.pathLimit)
        {
            Message("Can't open the folder\n" + PrintedPath(m_sandbox, key), false);
            return;
        }
        // Each entry as the listing gave it, before any of them was renamed.
        std::vector<Node*> entries;
        for (const auto& child : folder.children)
        {
            entries.push_back(child.get());
        }
        for (Node* child : entries)
        {
            const std::string childKey = key + "/" + child->name;
            // A skipped entry stays among the children, so its name can still block a rename and
            // Collect still lists it.
            if (child->name.empty() || child->name[0] == '.')
            {
                continue;
            }
            if (child->entry.kind == Kind::Folder && Writable(child->entry))
            {
                WalkFolder(folder, *child, childKey);
            }
            else
            {
                // A folder the walk does not descend into is said, then handled like a file.
                if (child->entry.kind == Kind::Folder)
                {
                    Message("Can't open the folder\n" + PrintedPath(m_sandbox, childKey), false);
                }
                // A folder arriving here can still be renamed. If its name has a listed extension,
                // Content adds a second message, and that one counts as a content failure.
                ProcessFile(folder, *child, childKey);
            }
        }
        std::u16string newName;
        if (m_plan.renameNames && reference::NewFolderName(Text(folder.name), m_plan.oldText,
                                                           m_plan.newText, m_plan.options, newName))
        {
            Rename(parent, folder, key, newName);
        }
    }

    void ProcessFile(Node& folder, Node& file, const std::string& key)
    {
        Entry& entry = file.entry;
        // Judged by the name before the rename. A link skips the content step but can still get a
        // new name.
        if (entry.kind != Kind::Link && reference::ListedExtension(Text(file.name)))
        {
            Content(file, key);
        }
        std::u16string newName;
        if (m_plan.renameNames && reference::NewFileName(Text(file.name), m_plan.oldText,
                                                         m_plan.newText, m_plan.options, newName))
        {
            Rename(folder, file, key, newName);
        }
    }

    void Content(Node& file, const std::string& key)
    {
        Entry& entry = file.entry;
        if (entry.kind != Kind::File || !Readable(entry))
        {
            Message("Can't open for reading\n" + PrintedPath(m_sandbox, key), true);
            return;
        }
        bool rewritten = false;
        std::string bytes;
        uint64_t size = entry.size;
        uint64_t hash = entry.hash;
        if (entry.hasBytes)
        {
            const reference::CodePage codePage =
                m_plan.codePage == 65001 ? reference::CodePage::Utf8 : reference::CodePage::Latin1;
            reference::Rewrite result =
                reference::RewriteContent(entry.bytes, m_plan.oldText, m_plan.newText,
                                          m_plan.options, m_plan.lineEnds, codePage);
            // Tested before the write permission, so a read-only file whose new text cannot be
            // encoded gets this message and not the plain one.
            if (result.failed)
            {
                Message("Can't write\n" + PrintedPath(m_sandbox, key) +
                            "\n(the new text cannot be written in " +
                            (result.form.encoding == reference::Encoding::Utf8
                                 ? std::string("UTF-8")
                             : m_plan.codePage == 65001 ? "code page 65001"
                                                        : "Latin-1 (code page 28591)") +
                            ")",
                        true);
                return;
            }
            rewritten = result.rewritten;
            bytes = std::move(result.bytes);
            size = bytes.size();
            hash = HashBytes(bytes);
        }
        else
        {
            // No bytes were kept, so the outcome comes from the caller's list, matched by the key
            // before the run. A file missing from it, or listed with its old size and hash, counts
            // as unchanged.
            for (const BigFile& big : m_bigFiles)
            {
                if (big.key == key)
                {
                    rewritten = big.hash != entry.hash || big.size != entry.size;
                    size = big.size;
                    hash = big.hash;
                }
            }
        }
        // Leaving before the permission test keeps a read-only file with nothing to replace free
        // of messages.
        if (!rewritten)
        {
            return;
        }
        if (!Writable(entry))
        {
            Message("Can't write\n" + PrintedPath(m_sandbox, key), true);
            return;
        }
        // Kind and mode stay as they were, so a rewritten file is expected to keep its
        // permissions.
        entry.size = size;
        entry.hash = hash;
        entry.bytes = std::move(bytes);
        file.written = true;
    }

    // Builds keys from the names after the walk, so a renamed folder shows in the key of
    // everything below it: "Alpha/Alpha.h" can end as "Omega/Omega.h". The root itself gets no
    // key.
    void Collect(const Node& node, const std::string& prefix, Expectation& expectation)
    {
        for (const auto& child : node.children)
        {
            const std::string key = prefix + child->name;
            if (child->written)
            {
                expectation.written.push_back(key);
            }
            expectation.tree[key] = child->entry;
            expectation.finalKey[child->originalKey] = key;
            Collect(*child, key + "/", expectation);
        }
    }

    const fs::path m_sandbox;
    const RunPlan& m_plan;
    const std::vector<BigFile>& m_bigFiles;
    std::vector<std::string> m_messages;
    int m_contentFailures = 0;
};

} // namespace

// WalkFolder also measures this path against the limit, so a change to its form can change which
// folders are entered.
std::string PrintedPath(const fs::path& sandbox, const std::string& key)
{
#if defined(_WIN32)
    std::string path = CString(sandbox.wstring().c_str()).ToUtf8();
    std::string rest = key;
    for (char& ch : rest)
    {
        if (ch == '/')
        {
            ch = '\\';
        }
    }
    return path + "\\" + rest;
#else
    return sandbox.string() + "/" + key;
#endif
}

Expectation Expect(const Tree& before, const fs::path& sandbox, const std::string& top,
                   const RunPlan& plan, const std::vector<BigFile>& bigFiles)
{
    Model model(sandbox, plan, bigFiles);
    return model.Run(before, top);
}

} // namespace reliability
