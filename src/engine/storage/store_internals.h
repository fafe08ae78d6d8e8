#pragma once
// Private to the table store: its cache entries, the changes of one write, the state of a
// transaction, and the store's implementation. The store is split by concept:
//   table_store.cpp     finding and locking files, the public face
//   table_refresh.cpp   bringing cached contents up to date with the file
//   table_apply.cpp     writing one statement's changes, staging a transaction's
//   table_rewrite.cpp   pack, ALTER and widening (a new file renamed over the table)
//   transaction.cpp     commit, rollback and recovery with the rollback journal

#include "engine/dbf/dbf_format.h"
#include "engine/dbf/table_file.h"
#include "engine/storage/index_file.h"
#include "engine/storage/rollback_journal.h"
#include "engine/storage/snapshot_data.h"
#include "engine/storage/table_store.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace kadrela::engine {

struct KeptJournal;

// Header byte 14: dBase IV's "incomplete transaction" flag. Ours is set while a
// transaction writes the table and cleared once its journal is gone (README).
constexpr size_t kOffTransactionFlag = 14;
constexpr size_t kOffCommitStamp = 12; // 2 bytes: the stamp of the commit that last wrote the table

struct PendingChanges {
    const TableSnapshotData *snap = nullptr;
    struct Row {
        std::vector<unsigned char> bytes; // the whole record, deletion mark included
        std::vector<Value> values;         // as they will read back (an updated row's)
        uint32_t record = 0;               // of an appended row, once known
    };
    // An appended row's values, as they will read back, are in appendedValues (one field
    // count of them a row, in the rows' order): no vector of its own per row.
    std::vector<Row> appends;
    std::vector<Value> appendedValues;
    std::map<uint32_t, Row> updates;
    std::set<uint32_t> removes;

    // The values of appended row i.
    const Value *appended(size_t i) const { return appendedValues.data() + i * snap->fieldCount; }
    Value *appended(size_t i) { return appendedValues.data() + i * snap->fieldCount; }
    Row encode(const std::vector<Value> &row) const;
    // Appends a row of width values in field order, cell(f) giving field f's (a
    // const Value &); defined in table_store.cpp, its only user.
    template <typename Cell>
    void append(size_t width, const Cell &cell);
    size_t count() const { return appends.size() + updates.size() + removes.size(); }
};

struct TxState;
struct JournalTable;

struct Entry {
    std::filesystem::path path;
    dev_t device = 0;
    ino_t inode = 0;
    std::string table;
    std::unique_ptr<dbf::TableFile> file;
    dbf::FileIdentity identity;
    unsigned char header[dbf::kFileHeaderSize] = {};
    bool valid = false;
    std::shared_ptr<TableSnapshot> snapshot;
    int lockDepth = 0;       // statements of this process inside the table's locks
    bool writing = false;
    int exclusiveHolds = 0;  // exclusive holds and maintenance of this process
    int sharedHolds = 0;     // shared holds (open tables) of this process
    TxState *tx = nullptr;   // the transaction holding the write lock to its end
    bool foreign = false;    // in another program's folder: opened read-only, never recovered
    int lookupOpens = 0;     // statements served through the index file without a full read
    uint64_t lookupRecords = 0;       // records those statements read
    uint64_t lookupRecordsInFile = 0; // records in the table at the last of them
    // The fields of the table's index files, as found beside it when first asked. A file
    // another process adds later goes without our upkeep: stale, so passed by and
    // written anew by the next full read.
    std::optional<std::vector<std::string>> indexFields;
    // The changes appended to each index file, as last read, and which ones they were.
    struct IndexChanges {
        std::shared_ptr<const index_file::Deltas> changes;
        std::pair<uint64_t, uint64_t> token;
    };
    std::map<std::string, IndexChanges> indexChanges;
};

// Keeping one of a table's index files true across one write: opened before the write,
// the changes of its key collected, appended or written whole after.
struct IndexUpkeep {
    std::optional<index_file::IndexFile> file;
    int field = -1;       // the indexed field in the table, -1 when it has gone
    bool current = false; // the file matched the table before the write
    std::vector<index_file::Change> changes;

    bool active() const { return file && field >= 0 && current; }
    void removed(const index_file::Key &key, uint32_t record) { changes.push_back({key, record, false}); }
    void added(const index_file::Key &key, uint32_t record) { changes.push_back({key, record, true}); }
};
using IndexUpkeeps = std::vector<IndexUpkeep>;

// A record as a transaction leaves it: its bytes, or only a deletion mark.
struct DirtyRecord {
    std::vector<unsigned char> bytes;
    bool markOnly = false;
};

// One table written by a transaction.
struct TxTable {
    std::shared_ptr<Entry> entry;
    std::vector<unsigned char> originalHeader; // the full header as on disk before
    uint32_t originalRecords = 0;
    uint64_t originalSize = 0;
    std::map<uint32_t, DirtyRecord> dirty;
    dbf::FileIdentity originalIdentity;
};

// The transaction of one thread. Its changes live in the cached contents and in dirty
// until commit writes them; the tables stay locked until it ends.
struct TxState {
    std::vector<std::unique_ptr<TxTable>> tables; // in the order first written
    bool ended = false;
    std::string endedBy; // why it ended early (a failed statement's message)

    TxTable *find(const Entry *e) const
    {
        for (const auto &t : tables)
            if (t->entry.get() == e)
                return t.get();
        return nullptr;
    }
};

// The calling thread's transaction, or null.
TxState *currentTransaction();

// Thrown by refresh when a table carries the transaction flag of a writer that is gone.
struct HotTable {
    std::filesystem::path path;
};

std::string normalisePath(std::string_view path);
std::optional<std::filesystem::path> findCaseInsensitive(const std::filesystem::path &folder, const std::string &name);
void deleteCompanion(const std::filesystem::path &table, const char *extension);

// The header after a write: the index flag of another program's index cleared (then
// wholeHeader is true: the descriptors changed too), the change counter bumped, the range
// of records touched, the record count and the date.
std::vector<unsigned char> headerAfterWrite(const std::vector<unsigned char> &before, const std::filesystem::path &path,
                                            uint32_t records, uint32_t first, uint32_t end, bool &wholeHeader);

// A deterministic kill point for the crash tests: when KADRELA_CRASH_AFTER=N is set, the
// process ends with _exit at the Nth step that changes a file of a commit.
void crashPoint();

struct TableStore::Impl {
    std::recursive_mutex mutex;
    std::unordered_map<std::string, std::filesystem::path> aliases; // path as written -> file found
    std::unordered_map<std::string, std::weak_ptr<Entry>> lastEntry; // path as written
    std::map<std::pair<dev_t, ino_t>, std::shared_ptr<Entry>> entries;
    int busyTimeoutMs = 1000;
    int lockTimeoutMs = 10000;
    bool durable = true;
    TableStore::BusyHandler busyHandler;
    std::map<std::filesystem::path, int> foreignFolders; // real path -> holds (foreign_folder.cpp)
    // This process's journal file in each folder its commits wrote, kept between commits.
    std::map<std::filesystem::path, std::unique_ptr<JournalFile>> journals;
    // Per folder, the tables this process's commits wrote since its journal was last
    // emptied, not yet synced: the journal's entries are what a power cut needs of them.
    std::map<std::filesystem::path, std::vector<std::filesystem::path>> unsynced;

    ~Impl();

    bool inForeignFolder(const std::filesystem::path &table) const;
    void forgetIdleIn(const std::filesystem::path &realFolder);

    // --- finding and locking (table_store.cpp)
    std::filesystem::path resolve(std::string_view path) const;
    std::filesystem::path resolveCached(std::string_view path);
    std::shared_ptr<Entry> entryFor(const std::filesystem::path &path, const dbf::FileIdentity &id,
                                    const std::string &table);
    void forgetPath(const std::filesystem::path &path);
    void forget(const std::shared_ptr<Entry> &e);
    void waitForData(Entry &e, bool write);
    void lock(Entry &e, bool write);
    void unlock(Entry &e);
    enum class Use { Read, Write, Exclusive, Shared };
    void take(Entry &e, Use use);
    void give(Entry &e, Use use);
    std::shared_ptr<Entry> openLocked(std::string_view path, Use use, dbf::FileIdentity *identity = nullptr);
    void holdExclusive(Entry &e);
    void releaseExclusive(Entry &e);
    void holdShared(Entry &e);
    void releaseShared(Entry &e);

    // --- cached contents (table_refresh.cpp)
    void refresh(Entry &e, const dbf::FileIdentity &id);
    bool readChanges(Entry &e, const dbf::FileIdentity &id, const unsigned char *h);
    std::shared_ptr<TableSnapshot> loadSnapshot(Entry &e, const dbf::FileIdentity &id, const unsigned char *first);
    // The table's header and field descriptors read from its file (first: its first
    // kFileHeaderSize bytes, read already) and checked against its size, as a snapshot
    // without rows.
    std::shared_ptr<TableSnapshot> snapshotOfHeader(Entry &e, const dbf::FileIdentity &id, const unsigned char *first);
    void load(Entry &e, const dbf::FileIdentity &id, const unsigned char *first);

    // --- writing (table_apply.cpp)
    void apply(Entry &e, PendingChanges &pending);
    void applyToSnapshot(TableSnapshotData &d, PendingChanges &pending, uint32_t firstAppended);
    void stage(Entry &e, TxTable &t, PendingChanges &pending);
    // Cuts a file back to the records its header counts and puts the end mark after them.
    void mendEnd(Entry &e, const unsigned char *header);

    // --- the index file beside a table (table_index.cpp)
    // A snapshot that reads one key's records through the table's index file when asked,
    // or null when the table has no index file that matches it (then a stale one is
    // written anew from a full read, under the same lock).
    std::shared_ptr<TableSnapshot> openThroughIndex(Entry &e, const dbf::FileIdentity &id);
    // The records of the table whose indexed field is key, and their bytes, read under the
    // table's read lock; false when the index file does not match the table (the caller
    // then reads the table in full).
    // For a write (or a transaction's first write) to a table this process holds no
    // contents of: contents that read only the records the statements ask for, through
    // the table's index file, or only its header when it has no index file; the whole
    // table otherwise. Under the table's write lock. The contents are dropped when the
    // write or the transaction ends (dropHeldRows).
    void openForWrite(Entry &e, const dbf::FileIdentity &id);
    void dropHeldRows(Entry &e);
    // The table as its file holds it, read whole and not cached: the rest of a write's
    // contents that hold only some records.
    std::shared_ptr<const TableSnapshot> readFileWhole(const std::string &path);
    bool readKeyThroughIndex(const TableSnapshotData &d, int field, const index_file::Key &key,
                             std::vector<uint32_t> &records,
                             std::vector<unsigned char> &bytes);
    IndexUpkeeps beginIndexUpkeep(Entry &e, const index_file::Stamp &before);
    // Before a statement's write: every index file of the table claims no table until the
    // upkeep stamps it (index_file::IndexFile::invalidate). Error, before the table is
    // touched, for a file that can be neither stamped so nor removed.
    void invalidateIndexFiles(Entry &e, IndexUpkeeps &upkeep);
    // After the write, with e's snapshot, identity and header those the write left.
    void finishIndexUpkeep(Entry &e, IndexUpkeeps &upkeep);
    // The fields of the table's index files (found beside it once).
    const std::vector<std::string> &indexFieldsOf(Entry &e);
    void writeIndexWhole(Entry &e, const std::string &field);
    // The keys one statement's changes take from records and give them, read before the
    // cached contents change.
    void collectIndexChanges(const TableSnapshotData &d, const PendingChanges &pending, IndexUpkeeps &upkeep);
    // The same for a transaction's commit, from the journal's before-images.
    void collectIndexChanges(const TxTable &t, const JournalTable &before, IndexUpkeeps &upkeep);

    // --- rewrites (table_rewrite.cpp)
    struct Rewrite {
        std::vector<FieldInfo> fields;
        std::vector<int> source; // per new field: old field index, or -1 for a new blank field
        bool dropDeleted = false;
    };
    void rewrite(std::string_view path, const std::function<Rewrite(const dbf::Layout &)> &plan);

    // --- transactions (transaction.cpp)
    TxTable &enlist(TxState &tx, const std::shared_ptr<Entry> &e, const dbf::FileIdentity &id);
    void commit(TxState &tx);
    // This process's journal file in folder, made when missing or no longer usable.
    JournalFile &journalIn(const std::filesystem::path &folder);
    // Syncs the tables the folder's journal covers and empties it.
    void checkpoint(const std::filesystem::path &folder);
    // Every folder's journal checkpointed and removed (a journal whose tables could not be
    // synced is left for recovery).
    void settleJournals();
    void syncTableFile(const std::filesystem::path &path);
    void rollback(TxState &tx);
    void release(TxState &tx);
    // Restores the tables of every journal of the folder whose writer is gone; returns
    // how many journals it rolled back.
    int recoverFolder(const std::filesystem::path &folder, std::vector<KeptJournal> &kept);
    // After refresh found the table flagged: recovery, then the flag of a writer that left
    // no journal is cleared.
    void recoverTable(const std::filesystem::path &path, const std::string &table);
    void clearStaleFlag(const std::filesystem::path &path, const std::string &table);
};

} // namespace kadrela::engine
