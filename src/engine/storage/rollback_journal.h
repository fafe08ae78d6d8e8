#pragma once
// The rollback journal of a transaction's commit: for every table the commit changes, the
// header and size the table had and the records as they were before. Written and made
// durable before the first byte of a table changes; removed when the commit is complete.
// The byte layout is described in src/engine/README.md.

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
// Between commits its first 8 bytes are zero (inactive); a commit writes the journal
// after them, then the mark, then syncs; its end zeroes the mark again. Only its
// creation adds an entry to the folder (and a sync of the folder).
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
    // Makes bytes (an encoded journal) the active journal: written behind a zero mark, the
    // mark written last, synced when durable. A kill leaves it inactive or whole.
    void write(const std::vector<unsigned char> &bytes, bool durable);
    // The mark zeroed: the journal is no longer active (a commit's completion). A large
    // file is cut back to nothing.
    void finish();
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
};

// True when bytes are a journal no commit is using: empty or with a zero mark.
bool isInactiveJournal(const std::vector<unsigned char> &bytes);

// Opens a journal file and takes its lock; -1 when the writer still holds it (or it is
// gone). The caller closes the descriptor.
int lockAbandonedJournal(const std::filesystem::path &path);
std::vector<unsigned char> readWholeFile(int fd);
void syncFolder(const std::filesystem::path &folder);

} // namespace kadrela::engine
