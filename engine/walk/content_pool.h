// The content step of many files at once. Worker threads check and rewrite the files of the
// folders being walked (into their temporary files) ahead of the walk, and hand each result to
// the walk when it reaches that file, in walk order, on the walk's own thread. What a worker
// tells the observer (a file's encoding, its changed pieces) is kept with its result and passed
// on then, so the host hears everything in the order of the walk and from the thread that started
// the run. Nothing a worker does is visible before the walk takes its result: it only reads the
// file and writes a temporary file beside it, which takes the file's place with the walk's
// changes (PendingChanges), or is removed when the walk does not take it.
//
// Workers start the files of the innermost folder first (the walk needs those next), then those
// of the folders around it, never more than a few per worker that the walk has not yet taken.
// Workers name files by full path; they never depend on the working folder, which the walk
// moves.
//
// One class over four files: content_pool.cpp (its life and its workers), content_pool_order.cpp
// (what is listed and started ahead, in walk order), content_pool_walk.cpp (the walk's moves
// through it), content_pool_results.cpp (the jobs handed to the walk, with their events).
#pragma once

#include "engine/base/rename_observer.h"
#include "engine/base/worker_count.h"
#include "engine/content/content.h"
#include "engine/content/rewrite.h"
#include "engine/walk/walk_listener.h"
#include "os/os.h"
#include "strings/cstring.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// What the content step of one file found, done by a worker.
class ContentJob
{
public:
    explicit ContentJob(CString path, bool listedAsRegular)
        : m_path(std::move(path)), m_listedAsRegular(listedAsRegular)
    {
    }
    ContentJob(const ContentJob&) = delete;
    ContentJob& operator=(const ContentJob&) = delete;

    const CString& Path() const { return m_path; }
    bool ListedAsRegular() const { return m_listedAsRegular; }

    ContentCheck check;
    // When the check found the old text: the rewrite, run into its temporary file.
    std::optional<FileRewrite> rewrite;
    FileRewrite::Outcome outcome = FileRewrite::Outcome::Unchanged;
    // The step failed because no file handle was left (others' open files may have taken them).
    bool outOfHandles = false;
    // For the walk's listener, when it examines the file: what it made of the file before the
    // run, or nothing where the file could not be read; after a rewrite (Rewritten), what it made
    // of the new content, or nothing where that was too large to keep. Examined by the worker, so
    // that the job keeps no file's bytes; the walk hands them to the listener in its order.
    std::unique_ptr<FileFinding> before;
    std::unique_ptr<FileFinding> after;

private:
    friend class ContentPool;

    // What the worker told the observer, to be told again on the walk's thread.
    struct Event
    {
        bool encoding = false; // OnFileEncoding, else OnPieceChanged
        TextEncoding textEncoding = TextEncoding::SingleByte;
        long long line = 0;
        bool utf16 = false;
        std::string before;
        std::string after;
        std::u16string beforeUnits;
        std::u16string afterUnits;
        std::vector<ReplacedSpan> spans;
    };

    const CString m_path;
    const bool m_listedAsRegular;
    std::vector<Event> m_events;
    size_t m_eventBytes = 0;
    std::atomic<bool> m_finished{false}; // the step has ended (the walk may look without the lock)
    bool m_watched = false;              // the walk waits for it and takes its events as they come
    bool m_discarded = false;            // the walk will not take it: its events are dropped
};

class ContentPool
{
public:
    // What a worker's steps are made in, kept from file to file.
    struct Buffers
    {
        ReplaceBuffers replaced;
        std::string wholeFile;  // a file the check reads whole (its first block did not hold it)
        WrittenCopy newContent; // a rewritten file's new content, for the check
    };
    // The content step of one file, on a worker: `observer` keeps what it is told for the walk;
    // `buffers` are the worker's own.
    using Step = std::function<void(ContentJob& job, RenameObserver& observer, Buffers& buffers)>;
    // The walk's rules, for the folders listed ahead of it.
    struct Rules
    {
        // Whether an entry of `folder` (a full path) goes through the content step.
        std::function<bool(const CString& folder, const os::FolderEntry& entry)> candidate;
        // Whether an entry gets a new name that a temporary file could take: nothing after it
        // in walk order starts before the walk has passed it.
        std::function<bool(const os::FolderEntry& entry)> barrier;
    };

    ContentPool(unsigned workers, Step step, Rules rules);
    // Whatever the walk has not taken is dropped (its temporary files removed).
    ~ContentPool();
    ContentPool(const ContentPool&) = delete;
    ContentPool& operator=(const ContentPool&) = delete;

    // The walk begins in `top` (a full path, as the system spells it): folders are listed ahead
    // of it from there, in the walk's order, and their files' content steps started.
    void Start(const CString& top);
    // The walk has entered `folder` (a full path, as the system spells it) and needs its
    // listing: the one taken ahead, or null when there is none (the walk then lists it itself,
    // and does the content steps of its files itself). Every Enter has its Leave.
    const std::vector<os::FolderEntry>* Enter(const CString& folder);
    // The walk leaves the folder it entered last: what it did not take of it is dropped.
    void Leave();
    // The walk leaves out `path` (a folder it could not enter, or did not finish): whatever was
    // listed ahead in it is dropped.
    void Skip(const CString& path);
    // The walk is at entry `index` of the folder it entered last.
    void At(size_t index);
    // The walk takes entry `index` of the folder it entered last, a candidate, the next one in
    // order. When a worker started it: the job, done, its events told to `observer` on this
    // thread as they came. Otherwise null: no worker will start it, and the walk does the step
    // itself.
    std::unique_ptr<ContentJob> Take(size_t index, RenameObserver& observer);
    // Tells what a taken job's last events were (Take tells the earlier ones of a job with many).
    static void TellRest(ContentJob& job, RenameObserver& observer);
    // From here on the walk does every content step itself: what runs ahead is dropped (a
    // worker's step failed where the walk's own succeeded, as when open files run short).
    void StopAhead();

private:
    class Recorder;
    struct Slot
    {
        size_t entry = 0;
        enum class State
        {
            Waiting,
            Running,
            Done,
            Taken,
        } state = State::Waiting;
        std::unique_ptr<ContentJob> job;
    };
    struct Level
    {
        CString folder;
        bool listed = false;
        std::vector<os::FolderEntry> entries;
        std::vector<Slot> slots;  // the candidates, in listing order
        size_t taken = 0;         // the slots the walk has taken
        size_t position = 0;      // the entry the walk is at
        bool hasBarriers = false; // some entry is a barrier
        bool dropped = false;     // the walk will take nothing more of it
        size_t running = 0;       // its slots that run
    };
    // What workers start, in walk order: a slot, or a barrier (an entry of a level the walk must
    // have passed first).
    struct Item
    {
        std::shared_ptr<Level> level;
        size_t slot = 0; // the slot, or for a barrier the entry
        bool barrier = false;
    };

    void Plan();
    // Lists a folder ahead and queues its content steps, and those of its subfolders, in walk
    // order. False when the pool stops.
    bool PlanFolder(const CString& folder);
    // A folder's level as listed ahead: its entries, its candidates, whether it has barriers.
    std::shared_ptr<Level> ListAhead(const CString& folder) const;
    // Waits for room in the queue and queues an item; false when the pool stops.
    bool Queue(std::unique_lock<std::mutex>& lock, Item item);
    void Work();
    // The step of one job, outside the lock, with what it tells kept for the walk.
    void RunStep(ContentJob& job, Buffers& buffers);
    // The next item a worker may start, or false. Called with the lock held.
    bool NextItem(Item& item);
    // Drops a level: nothing more starts there, what runs ends, and its jobs go (outside the
    // lock, with `gone`).
    void Drop(std::unique_lock<std::mutex>& lock, Level& level,
              std::vector<std::unique_ptr<ContentJob>>& gone);
    void Record(ContentJob& job, ContentJob::Event event);
    // Waits a moment, without sleeping, for a running job to end.
    static void SpinFor(const ContentJob& job);
    // Tells the events of the slot's job as they gather, until it is done. Called with the
    // lock held, which it lets go while it tells.
    void TellUntilDone(std::unique_lock<std::mutex>& lock, const Slot& slot,
                       RenameObserver& observer);
    static void Tell(const ContentJob::Event& event, const CString& path, RenameObserver& observer);
    static bool Under(const CString& path, const CString& folder);

    // Jobs started and not yet taken, at most.
    const size_t m_limit;
    const Step m_step;
    const Rules m_rules;
    const bool m_spin; // the walk waits for a running job a moment before it sleeps
    std::mutex m_mutex;
    std::condition_variable m_work;     // workers wait for an item to start
    std::condition_variable m_progress; // the walk waits for a job, a level, or a listing
    std::condition_variable m_room;     // a worker waits for room for its events
    std::condition_variable m_plan;     // the planner waits for room to list ahead
    std::deque<Item> m_queue;
    std::deque<std::shared_ptr<Level>> m_planned;  // listed ahead, not yet entered
    std::vector<std::shared_ptr<Level>> m_entered; // entered by the walk, innermost last
    std::vector<CString> m_skipped;                // folders the walk left out
    CString m_top;
    bool m_planning = false; // the planner has not ended
    bool m_diverged = false; // the walk went elsewhere than planned: nothing more is planned
    size_t m_started = 0;    // started and not yet taken or dropped
    size_t m_idle = 0;       // workers waiting for an item
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
    std::thread m_planner;
};
