#pragma once
// The journal of a process's commits in one folder: a log of redo entries (every table's
// records and header after each commit), appended and synced before the first byte of a
// table changes, and emptied once the tables it covers are synced. Older versions wrote
// one rollback journal a commit (the before-images); those are still read and applied.
// The byte layouts are described in src/engine/README.md.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kadrela::engine {

// A table is named by its file name in the journal's own folder, and recognised by the
// stamp its commit writes into the header beside the transaction flag: both are the same
// for every workstation that sees the folder, whatever path or device it reaches it by.
struct JournalTable {
    std::string name;
    uint16_t stamp = 0;
    uint64_t size = 0;                 // the file's size before
    std::vector<unsigned char> header; // the full header before
    uint32_t recordLength = 0;
    std::vector<std::pair<uint32_t, std::vector<unsigned char>>> records; // before-images
    std::vector<unsigned char> tail; // the bytes after the last record (the end mark)
};

// The tables of one folder that one commit changes; a commit over several folders writes
// one journal in each, under the same token.
struct JournalContents {
    std::vector<JournalTable> tables;
};

std::vector<unsigned char> encodeJournal(const JournalContents &j);
// False when the bytes are not a complete journal.
bool decodeJournal(const std::vector<unsigned char> &bytes, JournalContents &out);

// One table as a commit leaves it: its records (appended ones included) and header after.
struct RedoImage {
    uint32_t record = 0;
    bool markOnly = false;            // only the deletion mark written
    std::vector<unsigned char> bytes; // the whole record otherwise, as read from a log
    // A commit's image points at the record its transaction staged instead, which outlives
    // the entry: a group of households' records are not copied once more.
    const unsigned char *staged = nullptr;
    const unsigned char *data() const { return staged ? staged : bytes.data(); }
};
struct RedoTable {
    std::string name;
    uint16_t stamp = 0;       // the commit's
    uint16_t stampBefore = 0; // the header's before the commit
    uint32_t counterBefore = 0;
    std::vector<unsigned char> header; // the full header after (transaction flag zero)
    uint32_t recordLength = 0;
    std::vector<RedoImage> images;
    uint32_t counterAfter() const;
};
// One commit in the log of a folder; generation tells entries of the log as it is now from
// what an earlier, longer log left after them.
struct RedoEntry {
    uint32_t generation = 0;
    std::vector<RedoTable> tables;
};
std::vector<unsigned char> encodeRedoEntry(const RedoEntry &entry);
// The whole entries from the start of a log, up to the first that is not whole or is of
// another generation than the first. unmarked, when given, receives the entry after them
// when it is complete but for its mark (a commit killed before its entry was whole).
std::vector<RedoEntry> decodeRedoLog(const std::vector<unsigned char> &bytes, RedoEntry *unmarked = nullptr);
bool isRedoLog(const std::vector<unsigned char> &bytes);

// Journal files are hidden files of the tables' folder: ".kadrela-<token>.journal" (older
// versions wrote "...journal-new" first and renamed it when complete).
bool isJournalName(const std::string &fileName);
bool isUnfinishedJournalName(const std::string &fileName);
std::string newJournalToken();
// A commit's stamp: never 0, so that a table no commit stamped does not match.
uint16_t newCommitStamp();
// True when name is a plain file name (no folder part, not "." or "..").
bool isPlainFileName(const std::string &name);
std::filesystem::path journalPath(const std::filesystem::path &folder, const std::string &token);

// The journal file of this process in one folder, kept from one commit to the next and
// locked while it lives: another process that can lock it knows the writer is gone.
// Each commit appends an entry, its first 8 bytes (the mark) last; the file is emptied
// when the tables its entries cover have been synced. Only its creation adds an entry to
// the folder (and a sync of the folder).
class JournalFile {
public:
    // Creates an inactive journal under a new name in folder, syncs the folder when durable.
    JournalFile(const std::filesystem::path &folder, bool durable);
    ~JournalFile(); // removes the file (when this process made it) and closes it
    JournalFile(const JournalFile &) = delete;
    JournalFile &operator=(const JournalFile &) = delete;
    // False when the file is no longer this process's one at its path (the folder was
    // removed or replaced, the file deleted, or this is a child process after fork).
    bool usable() const;
    // Appends an encoded entry but for its mark; returns where it starts.
    uint64_t appendUnmarked(const std::vector<unsigned char> &entry);
    // Writes the mark of the entry appended at `at`: from here on the entry is whole.
    void mark(uint64_t at, const std::vector<unsigned char> &entry);
    // Cuts the log back to `at` (an entry whose commit failed).
    void cutBack(uint64_t at);
    void sync();
    // Empties the log (its tables are synced) and starts a new generation.
    void reset();
    uint64_t size() const { return m_size; }
    uint32_t generation() const { return m_generation; }
    // Closes the file and leaves it where it is (active, for the next reader to apply):
    // what a commit does that could not put its tables back.
    void abandon();
    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
    int m_fd = -1;
    pid_t m_owner = 0;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    uint64_t m_size = 0;
    uint32_t m_generation = 1;
};

// True when bytes are a journal no commit is using: empty or with a zero mark.
bool isInactiveJournal(const std::vector<unsigned char> &bytes);

// Opens a journal file and takes its lock; -1 when the writer still holds it (or it is
// gone). The caller closes the descriptor.
int lockAbandonedJournal(const std::filesystem::path &path);
std::vector<unsigned char> readWholeFile(int fd);
void syncFolder(const std::filesystem::path &folder);

} // namespace kadrela::engine
