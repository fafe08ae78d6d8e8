// Transactions: staging in the table store (table_apply.cpp), and here their commit
// under a rollback journal, their rollback, and the recovery of a commit whose process
// died. The journal and the header flag are described in src/engine/README.md.

#include "engine/transaction.h"

#include "engine/dbf/byte_order.h"
#include "engine/error.h"
#include "engine/server/server_backend.h"
#include "engine/storage/rollback_journal.h"
#include "engine/storage/store_internals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <exception>
#include <functional>
#include <optional>
#include <thread>

namespace kadrela::engine {

namespace fs = std::filesystem;
using dbf::FileIdentity;

namespace {

thread_local std::shared_ptr<TxState> tCurrent;

struct StatementLock {
    TableStore::Impl &impl;
    Entry &e;
    ~StatementLock() { impl.unlock(e); }
};

uint32_t counterOf(const unsigned char *header)
{
    return dbf::getLe32(header + dbf::kOffChangeCounter);
}

} // namespace

TxState *currentTransaction()
{
    TxState *tx = tCurrent.get();
    return tx && !tx->ended ? tx : nullptr;
}

void crashPoint()
{
    // Read at every step (a handful per commit), so that a test's child process can set it.
    static long steps = 0;
    const char *v = std::getenv("KADRELA_CRASH_AFTER");
    if (v && *v && ++steps >= std::atol(v))
        ::_exit(86);
}

// --- the store's side -----------------------------------------------------------------

TxTable &TableStore::Impl::enlist(TxState &tx, const std::shared_ptr<Entry> &e, const FileIdentity &id)
{
    openForWrite(*e, id);
    auto t = std::make_unique<TxTable>();
    t->entry = e;
    t->originalHeader = e->snapshot->d->header;
    t->originalRecords = e->snapshot->d->fileRecords;
    t->originalSize = id.size;
    t->originalIdentity = id;
    e->tx = &tx;
    tx.tables.push_back(std::move(t));
    return *tx.tables.back();
}

void TableStore::Impl::release(TxState &tx)
{
    for (auto &t : tx.tables) {
        Entry &e = *t->entry;
        e.tx = nullptr;
        dropHeldRows(e);
        if (e.lockDepth > 0 || e.exclusiveHolds > 0)
            continue;
        if (e.sharedHolds > 0)
            e.file->unlock(dbf::kDataLockOffset, 1);
        else
            e.file->unlock(dbf::kOpenLockOffset, 2);
    }
    tx.tables.clear();
    tx.ended = true;
}

void TableStore::Impl::rollback(TxState &tx)
{
    // Nothing reached the files: the cached contents go back to them.
    for (auto &t : tx.tables) {
        t->entry->valid = false;
        t->entry->snapshot.reset();
    }
    release(tx);
}

namespace {

// Puts a table back as a journal describes it: the records as they were, the size and
// the header. The caller holds the table's write lock.
void restoreTable(dbf::TableFile &f, const JournalTable &t, bool durable)
{
    for (const auto &[rec, bytes] : t.records) {
        const uint64_t at = dbf::getLe16(t.header.data() + dbf::kOffHeaderLength)
            + static_cast<uint64_t>(rec) * t.recordLength;
        f.writeAt(at, bytes.data(), bytes.size());
    }
    const uint64_t tailAt = dbf::getLe16(t.header.data() + dbf::kOffHeaderLength)
        + static_cast<uint64_t>(dbf::getLe32(t.header.data() + dbf::kOffRecordCount)) * t.recordLength;
    if (!t.tail.empty())
        f.writeAt(tailAt, t.tail.data(), t.tail.size());
    f.truncate(std::min<uint64_t>(t.size, tailAt + std::max<size_t>(t.tail.size(), 1)));
    f.writeAt(0, t.header.data(), t.header.size());
    if (durable)
        f.sync();
}

// Syncs at once, each on its own thread: the file system gathers them into one journal
// commit, so a commit waits for one disk flush, not one per file.
void syncTogether(const std::vector<std::function<void()>> &syncs)
{
    std::vector<std::exception_ptr> errors(syncs.size());
    std::vector<std::thread> threads;
    for (size_t i = 1; i < syncs.size(); ++i)
        threads.emplace_back([&, i] {
            try {
                syncs[i]();
            } catch (...) {
                errors[i] = std::current_exception();
            }
        });
    if (!syncs.empty()) {
        try {
            syncs[0]();
        } catch (...) {
            errors[0] = std::current_exception();
        }
    }
    for (auto &t : threads)
        t.join();
    for (const auto &e : errors)
        if (e)
            std::rethrow_exception(e);
}

// Writes what a redo entry says a table holds after its commit: the records, the end mark
// after the counted ones, the header. Writing it twice leaves the same bytes.
void redoTable(dbf::TableFile &f, const RedoTable &t)
{
    const uint64_t headerLength = dbf::getLe16(t.header.data() + dbf::kOffHeaderLength);
    for (const RedoImage &i : t.images) {
        const uint64_t at = headerLength + static_cast<uint64_t>(i.record) * t.recordLength;
        if (i.markOnly) {
            const unsigned char mark = dbf::kDeletedMark;
            f.writeAt(at, &mark, 1);
        } else {
            f.writeAt(at, i.data(), t.recordLength);
        }
    }
    const uint64_t tailAt = headerLength + static_cast<uint64_t>(dbf::getLe32(t.header.data() + dbf::kOffRecordCount)) * t.recordLength;
    const unsigned char end = dbf::kEndOfFile;
    f.writeAt(tailAt, &end, 1);
    f.truncate(tailAt + 1);
    f.writeAt(0, t.header.data(), t.header.size());
}

// Above this size a folder's journal is emptied (its tables synced) before the next commit.
constexpr uint64_t kCheckpointSize = 1 << 20;

} // namespace

// The keys a commit took from records and gave them: the records as the journal has them
// before and as the commit wrote them.
void TableStore::Impl::collectIndexChanges(const TxTable &t, const JournalTable &before, IndexUpkeeps &all)
{
    const TableSnapshotData &d = *t.entry->snapshot->d;
    for (IndexUpkeep &upkeep : all) {
        if (!upkeep.active())
            continue;
        const auto keyOf = [&](const unsigned char *record) -> std::optional<index_file::Key> {
            index_file::Key key;
            if (!d.recordIndexFileKey(upkeep.field, record, key))
                return std::nullopt;
            return key;
        };
        auto image = before.records.begin();
        for (const auto &[rec, dirty] : t.dirty) {
            std::optional<index_file::Key> was;
            while (image != before.records.end() && image->first < rec)
                ++image;
            if (image != before.records.end() && image->first == rec)
                was = keyOf(image->second.data());
            std::optional<index_file::Key> is;
            if (!dirty.markOnly)
                is = keyOf(dirty.bytes.data());
            if (was == is)
                continue;
            if (was)
                upkeep.removed(*was, rec);
            if (is)
                upkeep.added(*is, rec);
        }
    }
}

JournalFile &TableStore::Impl::journalIn(const fs::path &folder)
{
    std::unique_ptr<JournalFile> &kept = journals[folder];
    if (!kept || !kept->usable()) {
        if (kept)
            kept->abandon(); // another's now (a child after fork) or gone with its folder
        kept.reset();
        kept = std::make_unique<JournalFile>(folder, durable);
    }
    return *kept;
}

void TableStore::Impl::checkpoint(const fs::path &folder)
{
    auto pending = unsynced.find(folder);
    if (durable && pending != unsynced.end() && !pending->second.empty()) {
        std::vector<std::function<void()>> syncs;
        for (const fs::path &path : pending->second)
            syncs.emplace_back([this, path] { syncTableFile(path); });
        syncTogether(syncs);
    }
    if (pending != unsynced.end())
        pending->second.clear();
    auto kept = journals.find(folder);
    if (kept != journals.end() && kept->second && kept->second->size() > 0)
        kept->second->reset();
}

void TableStore::Impl::settleJournals()
{
    for (auto &[folder, file] : journals) {
        try {
            if (file && file->usable())
                checkpoint(folder);
        } catch (...) {
            if (file)
                file->abandon(); // its entries are what recovery needs of the tables
        }
    }
    journals.clear();
    unsynced.clear();
}

TableStore::Impl::~Impl()
{
    settleJournals();
}

// The table's file synced through this process's one descriptor of it; a table this
// process holds no descriptor of any more through a descriptor of its own (no lock of
// this process is on it to be dropped by closing it). A table gone was dropped or
// replaced by a rewrite, which synced its new file.
void TableStore::Impl::syncTableFile(const fs::path &path)
{
    FileIdentity id;
    if (!dbf::identityOf(path, id))
        return;
    auto found = entries.find({id.device, id.inode});
    if (found != entries.end() && found->second->file) {
        found->second->file->sync();
        return;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const int rc = ::fdatasync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0)
        throw Error("Cannot write the table " + path.string() + " to the disk: " + std::strerror(err));
}

void TableStore::Impl::commit(TxState &tx)
{
    std::vector<TxTable *> written;
    for (auto &t : tx.tables)
        if (!t->dirty.empty())
            written.push_back(t.get());
    if (written.empty()) {
        release(tx);
        return;
    }

    // Every record about to change as it is on disk now (a failed write puts them back;
    // the index files take the keys they lose from them), and the redo entry: every table
    // as the commit leaves it.
    const uint16_t stamp = newCommitStamp();
    std::vector<JournalTable> befores;
    std::vector<RedoTable> redos;
    std::vector<std::vector<unsigned char>> headers(written.size());
    std::vector<bool> wholeHeaders(written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        TxTable *t = written[i];
        Entry &e = *t->entry;
        const TableSnapshotData &d = *e.snapshot->d;
        const dbf::Layout &l = d.layout;
        JournalTable jt;
        jt.name = e.path.filename().string();
        jt.stamp = stamp;
        jt.size = t->originalSize;
        jt.header = t->originalHeader;
        jt.header[kOffTransactionFlag] = 0;
        jt.recordLength = l.recordLength;
        RedoTable rt;
        rt.name = jt.name;
        rt.stamp = stamp;
        rt.stampBefore = dbf::getLe16(t->originalHeader.data() + kOffCommitStamp);
        rt.counterBefore = counterOf(t->originalHeader.data());
        rt.recordLength = l.recordLength;
        for (const auto &[rec, dirty] : t->dirty) {
            rt.images.push_back({rec, dirty.markOnly, {}, dirty.markOnly ? nullptr : dirty.bytes.data()});
            if (rec >= t->originalRecords)
                continue;
            std::vector<unsigned char> before(l.recordLength);
            e.file->readAt(l.recordOffset(rec), before.data(), before.size());
            jt.records.emplace_back(rec, std::move(before));
        }
        // Appends write over the end mark (and anything a killed writer left after the
        // records): it is kept too, up to a page.
        const uint64_t tailAt = l.recordOffset(t->originalRecords);
        if (t->originalSize > tailAt) {
            jt.tail.resize(static_cast<size_t>(std::min<uint64_t>(t->originalSize - tailAt, 4096)));
            e.file->readAt(tailAt, jt.tail.data(), jt.tail.size());
        }
        bool wholeHeader = false;
        std::vector<unsigned char> header = headerAfterWrite(t->originalHeader, e.path, d.fileRecords,
                                                             t->dirty.begin()->first, t->dirty.rbegin()->first + 1,
                                                             wholeHeader);
        header[kOffCommitStamp] = static_cast<unsigned char>(stamp & 0xFF);
        header[kOffCommitStamp + 1] = static_cast<unsigned char>(stamp >> 8);
        header[kOffTransactionFlag] = 0;
        rt.header = header;
        header[kOffTransactionFlag] = 1;
        headers[i] = std::move(header);
        wholeHeaders[i] = wholeHeader;
        befores.push_back(std::move(jt));
        redos.push_back(std::move(rt));
    }
    // One journal in each folder written, with that folder's tables: the recovery of a
    // folder trusts only what names its own files.
    std::vector<fs::path> folders;
    for (TxTable *t : written) {
        fs::path folder = t->entry->path.parent_path();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    struct Appended {
        JournalFile *file;
        std::vector<unsigned char> bytes;
        uint64_t at = 0;
        bool appended = false;
    };
    std::vector<Appended> active;
    size_t flagged = 0;
    auto undoFlags = [&] {
        for (size_t i = 0; i < flagged; ++i) {
            try {
                written[i]->entry->file->writeAt(kOffCommitStamp, written[i]->originalHeader.data() + kOffCommitStamp, 3);
            } catch (...) {
            }
        }
    };
    try {
        for (const fs::path &folder : folders) {
            JournalFile &log = journalIn(folder);
            if (log.size() > kCheckpointSize)
                checkpoint(folder);
            RedoEntry entry;
            entry.generation = log.generation();
            for (size_t i = 0; i < written.size(); ++i)
                if (written[i]->entry->path.parent_path() == folder)
                    entry.tables.push_back(std::move(redos[i])); // each table is in one folder
            active.push_back({&log, encodeRedoEntry(entry)});
        }
        for (Appended &a : active) {
            a.at = a.file->appendUnmarked(a.bytes);
            a.appended = true;
        }
        // The stamp and the flag before the entry is whole: from here on a reader that finds
        // a table unlocked knows to look for this entry, and no table of a whole entry can
        // be written by another before it is finished.
        for (; flagged < written.size(); ++flagged) {
            written[flagged]->entry->file->writeAt(kOffCommitStamp, headers[flagged].data() + kOffCommitStamp, 3);
            crashPoint();
        }
        for (Appended &a : active)
            a.file->mark(a.at, a.bytes);
        if (durable) {
            // The commit point: the entries on disk. A table last written outside a
            // transaction (stamp 0) is synced with them, so that no entry ever starts from
            // contents a power cut may lose.
            std::vector<std::function<void()>> syncs;
            for (Appended &a : active)
                syncs.emplace_back([file = a.file] { file->sync(); });
            for (TxTable *t : written)
                if (dbf::getLe16(t->originalHeader.data() + kOffCommitStamp) == 0)
                    syncs.emplace_back([f = t->entry->file.get()] { f->sync(); });
            syncTogether(syncs);
            for (size_t i = 0; i < syncs.size(); ++i)
                crashPoint();
        }
    } catch (...) {
        // No record was touched: the entries go and the flags with them.
        for (Appended &a : active) {
            try {
                if (a.appended)
                    a.file->cutBack(a.at);
            } catch (...) {
            }
        }
        undoFlags();
        rollback(tx);
        throw;
    }

    try {
        for (size_t i = 0; i < written.size(); ++i) {
            TxTable &t = *written[i];
            Entry &e = *t.entry;
            dbf::TableFile &f = *e.file;
            const TableSnapshotData &d = *e.snapshot->d;
            const dbf::Layout &l = d.layout;
            const uint32_t records = d.fileRecords;
            std::vector<unsigned char> appended;
            // A group of households appends tens of MB: one buffer of that size, not a
            // doubling one that copies and faults in its pages again at every step.
            if (records > t.originalRecords)
                appended.reserve(static_cast<size_t>(records - t.originalRecords) * l.recordLength + 1);
            for (const auto &[rec, dirty] : t.dirty) {
                if (rec >= t.originalRecords) {
                    appended.insert(appended.end(), dirty.bytes.begin(), dirty.bytes.end());
                    continue;
                }
                if (dirty.markOnly) {
                    const unsigned char mark = dbf::kDeletedMark;
                    f.writeAt(l.recordOffset(rec), &mark, 1);
                } else {
                    f.writeAt(l.recordOffset(rec), dirty.bytes.data(), dirty.bytes.size());
                }
                crashPoint();
            }
            if (!appended.empty()) {
                appended.push_back(dbf::kEndOfFile);
                f.writeAt(l.recordOffset(t.originalRecords), appended.data(), appended.size());
                crashPoint();
            }
            const std::vector<unsigned char> &header = headers[i];
            f.writeAt(0, header.data(), wholeHeaders[i] ? header.size() : dbf::kFileHeaderSize);
            crashPoint();
            const uint64_t expectedEnd = l.recordOffset(records) + 1;
            if (t.originalSize > expectedEnd && records >= t.originalRecords) {
                f.truncate(expectedEnd); // bytes a killed append of another writer left
                crashPoint();
            }
        }
    } catch (...) {
        // Writing failed (a full disk): the tables go back as they were and the entries go.
        // When even that fails, the entries stay for the next reader to finish the commit.
        bool restored = true;
        for (size_t i = 0; i < written.size(); ++i) {
            try {
                restoreTable(*written[i]->entry->file, befores[i], durable);
            } catch (...) {
                restored = false;
            }
        }
        for (Appended &a : active) {
            try {
                if (restored) {
                    a.file->cutBack(a.at);
                    continue;
                }
            } catch (...) {
            }
            a.file->abandon();
            journals.erase(a.file->path().parent_path());
        }
        rollback(tx);
        throw;
    }
    // The tables are synced when their folder's journal is emptied.
    for (TxTable *t : written) {
        std::vector<fs::path> &pending = unsynced[t->entry->path.parent_path()];
        if (std::find(pending.begin(), pending.end(), t->entry->path) == pending.end())
            pending.push_back(t->entry->path);
    }

    // The flag goes; the cached contents are the table's now.
    for (size_t i = 0; i < written.size(); ++i) {
        TxTable &t = *written[i];
        Entry &e = *t.entry;
        IndexUpkeeps upkeep =
            beginIndexUpkeep(e, index_file::stampOf(t.originalIdentity, t.originalHeader.data()));
        const unsigned char zero = 0;
        std::vector<unsigned char> &header = headers[i];
        header[kOffTransactionFlag] = 0;
        try {
            e.file->writeAt(kOffTransactionFlag, &zero, 1);
            crashPoint();
            if (e.snapshot.use_count() > 1)
                e.snapshot = std::make_shared<TableSnapshot>(*e.snapshot);
            TableSnapshotData &nd = *e.snapshot->d;
            nd.header = header;
            nd.layout.indexFlag = 0;
            e.identity = e.file->identity();
            std::memcpy(e.header, header.data(), dbf::kFileHeaderSize);
            e.valid = true;
        } catch (const Error &) {
            e.valid = false; // a stale flag is cleared by the next reader
            continue;        // and the index, stamped with the table before, is passed by
        }
        collectIndexChanges(t, befores[i], upkeep);
        finishIndexUpkeep(e, upkeep);
    }
    release(tx);
}

namespace {

bool namesTable(const KeptJournal &k, const std::string &name)
{
    return k.tables.empty() || std::find(k.tables.begin(), k.tables.end(), name) != k.tables.end();
}

} // namespace

namespace {

// The commits of one table a dead writer's journals hold, oldest first: the run that ends
// with the newest, each starting from the change counter the one before left. An entry
// below a break was synced (a checkpoint emptied the journal that followed it, or a write
// outside a transaction synced the table first) and is not needed.
std::vector<const RedoTable *> chainOf(const std::vector<const RedoTable *> &all)
{
    std::vector<const RedoTable *> chain;
    const auto newest = std::max_element(all.begin(), all.end(), [](const RedoTable *a, const RedoTable *b) {
        return a->counterAfter() < b->counterAfter();
    });
    if (newest == all.end())
        return chain;
    chain.push_back(*newest);
    while (chain.size() < all.size()) {
        const uint32_t from = chain.back()->counterBefore;
        const auto earlier = std::find_if(all.begin(), all.end(), [&](const RedoTable *t) {
            return t->counterAfter() == from && t->counterAfter() != t->counterBefore;
        });
        if (earlier == all.end())
            break;
        chain.push_back(*earlier);
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// Whether a table's header is one the chain's commits leave on the way: the state before
// the first, a commit's stamp and flag over the state before it, a commit's header, or the
// newest with the flag of a commit whose entry never became whole. Any other header means
// the table was written since (or replaced) and the chain is history.
bool headerFromChain(const std::vector<const RedoTable *> &chain, const unsigned char *h)
{
    const uint32_t counter = counterOf(h);
    const uint16_t stamp = dbf::getLe16(h + kOffCommitStamp);
    if (counter == chain.front()->counterBefore && stamp == chain.front()->stampBefore)
        return true;
    if (counter == chain.back()->counterAfter() && h[kOffTransactionFlag] != 0)
        return true;
    return std::any_of(chain.begin(), chain.end(), [&](const RedoTable *t) {
        return t->stamp == stamp && (counter == t->counterBefore || counter == t->counterAfter());
    });
}

// Whether every entry of the chain fits the table as its header describes it: the same
// header and record lengths, records within the count, a file within the format's size.
// A chain that does not is another table's under the same name, or damage.
bool chainFitsTable(const std::vector<const RedoTable *> &chain, const unsigned char *h)
{
    const uint16_t headerLength = dbf::getLe16(h + dbf::kOffHeaderLength);
    const uint16_t recordLength = dbf::getLe16(h + dbf::kOffRecordLength);
    return std::all_of(chain.begin(), chain.end(), [&](const RedoTable *t) {
        const uint32_t count = dbf::getLe32(t->header.data() + dbf::kOffRecordCount);
        return t->header.size() <= headerLength && dbf::getLe16(t->header.data() + dbf::kOffHeaderLength) == headerLength
            && t->recordLength == recordLength && dbf::getLe16(t->header.data() + dbf::kOffRecordLength) == recordLength
            && headerLength + static_cast<uint64_t>(count) * recordLength + 1 <= dbf::kMaxFileSize
            && std::all_of(t->images.begin(), t->images.end(), [&](const RedoImage &i) {
                   return i.record < count && (i.markOnly || i.bytes.size() == recordLength);
               });
    });
}

} // namespace

int TableStore::Impl::recoverFolder(const fs::path &folder, std::vector<KeptJournal> &kept)
{
    std::error_code ec;
    const fs::path here = folder.empty() ? fs::path(".") : folder;
    const fs::path realFolder = fs::canonical(here, ec);
    if (ec)
        return 0;
    std::vector<fs::path> found;
    for (const auto &de : fs::directory_iterator(here, ec)) {
        const std::string name = de.path().filename().string();
        if (isJournalName(name) || isUnfinishedJournalName(name))
            found.push_back(de.path());
    }
    std::sort(found.begin(), found.end());
    // Every table a journal names must be a file of this folder, links resolved; otherwise
    // nothing of it is applied and it stays for someone to look at.
    auto refusal = [&](const std::vector<std::string> &names) -> std::string {
        for (const std::string &name : names) {
            if (!isPlainFileName(name))
                return "The transaction journal names a file outside its folder (" + name + ") and is left alone";
            const fs::path real = fs::canonical(here / name, ec);
            FileIdentity id;
            if (ec || !dbf::identityOf(real, id))
                return "The transaction journal names a table missing from its folder (" + name + ") and is left alone";
            if (real.parent_path() != realFolder)
                return "The transaction journal names a file outside its folder (" + name + ") and is left alone";
        }
        return {};
    };
    struct DeadLog {
        fs::path path;
        int fd = -1;
        std::vector<RedoEntry> entries;
        std::vector<std::string> names;
        RedoEntry unmarked; // a commit killed before its entry was whole
    };
    std::vector<DeadLog> logs;
    struct CloseAll {
        std::vector<DeadLog> &logs;
        ~CloseAll()
        {
            for (const DeadLog &l : logs)
                ::close(l.fd);
        }
    } closeAll{logs};
    int finished = 0;
    for (const fs::path &p : found) {
        auto keep = [&](const std::string &why, std::vector<std::string> tables) {
            kept.push_back({p, why + ": " + p.string(), std::move(tables)});
        };
        if (!fs::is_regular_file(fs::symlink_status(p, ec))) {
            keep("A transaction journal that is not a plain file is left alone", {});
            continue;
        }
        const int fd = lockAbandonedJournal(p);
        if (fd < 0)
            continue; // its writer is alive (or another process is recovering it)
        struct Close {
            int fd;
            ~Close()
            {
                if (fd >= 0)
                    ::close(fd);
            }
        } close{fd};
        if (isUnfinishedJournalName(p.filename().string())) {
            ::unlink(p.c_str()); // the commit never touched a table
            continue;
        }
        const std::vector<unsigned char> bytes = readWholeFile(fd);
        RedoEntry unmarked;
        std::vector<RedoEntry> entries = decodeRedoLog(bytes, &unmarked);
        if (isInactiveJournal(bytes) && unmarked.tables.empty()) {
            ::unlink(p.c_str()); // kept between commits by a process now gone
            continue;
        }
        if (isRedoLog(bytes) || !unmarked.tables.empty()) {
            DeadLog log{p, fd, std::move(entries), {}, std::move(unmarked)};
            auto name = [&](const RedoEntry &entry) {
                for (const RedoTable &t : entry.tables)
                    if (std::find(log.names.begin(), log.names.end(), t.name) == log.names.end())
                        log.names.push_back(t.name);
            };
            for (const RedoEntry &entry : log.entries)
                name(entry);
            name(log.unmarked);
            const std::string refused = refusal(log.names);
            if (!refused.empty()) {
                keep(refused, log.names);
                continue;
            }
            close.fd = -1;
            logs.push_back(std::move(log));
            continue;
        }
        // A rollback journal of an older version: its before-images put back.
        JournalContents journal;
        if (!decodeJournal(bytes, journal)) {
            keep("The transaction journal is damaged and the tables it covers may be half-written", {});
            continue;
        }
        std::vector<std::string> names;
        for (const JournalTable &jt : journal.tables)
            names.push_back(jt.name);
        const std::string refused = refusal(names);
        if (!refused.empty()) {
            keep(refused, names);
            continue;
        }
        bool restored = false;
        bool deferred = false;
        for (const JournalTable &jt : journal.tables) {
            const fs::path path = here / jt.name;
            FileIdentity id;
            if (!dbf::identityOf(path, id))
                continue;
            std::shared_ptr<Entry> e = entryFor(path, id, path.string());
            if (!e || e->tx) {
                deferred = true; // this process is writing it: not a dead writer's table
                continue;
            }
            lock(*e, true);
            StatementLock unlock{*this, *e};
            unsigned char h[dbf::kFileHeaderSize];
            e->file->readAt(0, h, sizeof h);
            // Only the table this commit stamped and flagged, its counter as before the
            // commit or one on; any other was never reached by it, or is whole again.
            const uint32_t before = counterOf(jt.header.data());
            if (h[kOffTransactionFlag] == 0 || dbf::getLe16(h + kOffCommitStamp) != jt.stamp
                || (counterOf(h) != before && counterOf(h) != before + 1))
                continue;
            restoreTable(*e->file, jt, durable);
            e->valid = false;
            e->snapshot.reset();
            restored = true;
        }
        if (deferred)
            continue;
        ::unlink(p.c_str());
        if (restored)
            ++finished;
    }

    // The redo entries of the dead writers, table by table: what a kill left unfinished or a
    // power cut lost of their commits is written again; then the tables are synced and
    // the journals go.
    std::map<std::string, std::vector<const RedoTable *>> byTable;
    for (const DeadLog &log : logs)
        for (const RedoEntry &entry : log.entries)
            for (const RedoTable &t : entry.tables)
                byTable[t.name].push_back(&t);
    std::vector<std::string> deferredTables, finishedTables;
    // A commit killed between flagging its tables and marking its entry wrote nothing
    // else: the tables get their stamp back and lose the flag, as they were.
    for (const DeadLog &log : logs) {
        for (const RedoTable &t : log.unmarked.tables) {
            const fs::path path = here / t.name;
            FileIdentity id;
            if (!dbf::identityOf(path, id))
                continue;
            std::shared_ptr<Entry> e = entryFor(path, id, path.string());
            if (!e || e->tx)
                continue;
            lock(*e, true);
            StatementLock unlock{*this, *e};
            unsigned char h[dbf::kFileHeaderSize];
            e->file->readAt(0, h, sizeof h);
            if (h[kOffTransactionFlag] == 0 || dbf::getLe16(h + kOffCommitStamp) != t.stamp
                || counterOf(h) != t.counterBefore)
                continue;
            const unsigned char before[3] = {static_cast<unsigned char>(t.stampBefore & 0xFF),
                                             static_cast<unsigned char>(t.stampBefore >> 8), 0};
            e->file->writeAt(kOffCommitStamp, before, sizeof before);
            e->valid = false;
        }
    }
    for (const auto &[name, all] : byTable) {
        const fs::path path = here / name;
        FileIdentity id;
        if (!dbf::identityOf(path, id))
            continue;
        std::shared_ptr<Entry> e = entryFor(path, id, path.string());
        if (!e || e->tx) {
            deferredTables.push_back(name); // this process is writing it: not a dead writer's table
            continue;
        }
        lock(*e, true);
        StatementLock unlock{*this, *e};
        unsigned char h[dbf::kFileHeaderSize];
        e->file->readAt(0, h, sizeof h);
        const std::vector<const RedoTable *> chain = chainOf(all);
        if (!chain.empty() && headerFromChain(chain, h) && chainFitsTable(chain, h)) {
            for (const RedoTable *t : chain)
                redoTable(*e->file, *t);
            e->valid = false;
            e->snapshot.reset();
            if (h[kOffTransactionFlag] != 0 || counterOf(h) != chain.back()->counterAfter())
                finishedTables.push_back(name);
        }
        if (durable)
            e->file->sync();
    }
    for (const DeadLog &log : logs) {
        const auto named = [&](const std::vector<std::string> &tables) {
            return std::any_of(log.names.begin(), log.names.end(), [&](const std::string &n) {
                return std::find(tables.begin(), tables.end(), n) != tables.end();
            });
        };
        if (named(deferredTables))
            continue;
        ::unlink(log.path.c_str());
        if (named(finishedTables))
            ++finished;
    }
    return finished;
}

void TableStore::Impl::recoverTable(const fs::path &path, const std::string &table)
{
    std::vector<KeptJournal> kept;
    recoverFolder(path.parent_path(), kept);
    // A journal left alone that may cover this table: its flag stays, and so does the
    // refusal to read a table that may be half-written.
    for (const KeptJournal &k : kept)
        if (namesTable(k, path.filename().string()))
            throw Error(k.reason);
    clearStaleFlag(path, table);
}

// A flag still set once the folder's journals are dealt with belongs to a commit that
// completed but whose process died before clearing it (or to another program): the
// contents are whole, the flag goes. Under the table's write lock, so a live writer's flag
// is seen cleared by the writer itself.
void TableStore::Impl::clearStaleFlag(const fs::path &path, const std::string &table)
{
    FileIdentity id;
    if (!dbf::identityOf(path, id))
        return;
    std::shared_ptr<Entry> e = entryFor(path, id, table);
    if (!e || e->tx)
        return;
    lock(*e, true);
    StatementLock unlock{*this, *e};
    unsigned char flag = 0;
    e->file->readAt(kOffTransactionFlag, &flag, 1);
    if (flag != 0) {
        const unsigned char zero = 0;
        e->file->writeAt(kOffTransactionFlag, &zero, 1);
        e->valid = false;
    }
}

// --- the public face ------------------------------------------------------------------

Transaction::Transaction()
{
    if (currentTransaction()) {
        m_state = tCurrent;
        m_joined = true;
        return;
    }
    m_state = std::make_shared<TxState>();
    tCurrent = m_state;
}

Transaction::Transaction(const std::vector<std::string> &tablesToWrite) : Transaction()
{
    std::vector<std::pair<std::string, std::string>> ordered;
    TableStore &store = TableStore::instance();
    // Tables on a server are locked by the server, row by row, as the statements reach them.
    for (const std::string &t : tablesToWrite)
        if (!server::isServerTable(t) && store.exists(t))
            ordered.emplace_back(fs::path(store.resolve(t)).lexically_normal().string(), t);
    std::sort(ordered.begin(), ordered.end());
    ordered.erase(std::unique(ordered.begin(), ordered.end(),
                              [](const auto &a, const auto &b) { return a.first == b.first; }),
                  ordered.end());
    // A write that changes nothing takes the table's lock and keeps it to the end.
    for (const auto &[resolved, path] : ordered)
        store.write(path, [](TableWriter &) {});
}

Transaction::~Transaction()
{
    if (!m_done) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

void Transaction::commit()
{
    if (m_done)
        throw Error("The transaction has already ended");
    m_done = true;
    if (m_state->ended) {
        if (tCurrent == m_state)
            tCurrent.reset();
        throw Error("The transaction was rolled back"
                    + (m_state->endedBy.empty() ? std::string() : ": " + m_state->endedBy));
    }
    if (m_joined)
        return; // the outer transaction commits
    TableStore::Impl &impl = TableStore::instance().impl();
    // A server and a folder cannot commit as one: had the server committed and the files
    // then failed, the two would disagree. Such a transaction stores nothing.
    if (server::threadTransactionsWrote()) {
        const auto written = std::find_if(m_state->tables.begin(), m_state->tables.end(),
                                          [](const auto &t) { return !t->dirty.empty(); });
        if (written != m_state->tables.end()) {
            const std::string message = "A transaction cannot change tables on the server and the table "
                                        + (*written)->entry->path.string() + " at once; nothing was stored";
            server::rollbackThreadTransactions();
            std::lock_guard guard(impl.mutex);
            impl.rollback(*m_state);
            m_state->ended = true;
            if (tCurrent == m_state)
                tCurrent.reset();
            throw Error(message);
        }
    }
    // The server's part commits first: when it fails, the tables here are not touched.
    try {
        server::commitThreadTransactions();
    } catch (...) {
        std::lock_guard guard(impl.mutex);
        impl.rollback(*m_state);
        m_state->ended = true;
        if (tCurrent == m_state)
            tCurrent.reset();
        throw;
    }
    try {
        std::lock_guard guard(impl.mutex);
        impl.commit(*m_state);
    } catch (...) {
        m_state->ended = true;
        if (tCurrent == m_state)
            tCurrent.reset();
        throw;
    }
    if (tCurrent == m_state)
        tCurrent.reset();
}

void Transaction::rollback()
{
    if (m_done)
        return;
    m_done = true;
    if (!m_state->ended) {
        TableStore::Impl &impl = TableStore::instance().impl();
        server::rollbackThreadTransactions();
        std::lock_guard guard(impl.mutex);
        impl.rollback(*m_state);
        if (m_joined)
            m_state->endedBy = "an inner part of it was rolled back";
    }
    if (!m_joined && tCurrent == m_state)
        tCurrent.reset();
}

bool Transaction::inProgress()
{
    return currentTransaction() != nullptr;
}

void Transaction::abortCurrent(const std::string &why)
{
    TxState *tx = currentTransaction();
    if (!tx)
        return;
    server::rollbackThreadTransactions();
    TableStore::Impl &impl = TableStore::instance().impl();
    std::lock_guard guard(impl.mutex);
    impl.rollback(*tx);
    tx->endedBy = why;
}

int recoverInterruptedTransactions(const fs::path &folder, std::vector<KeptJournal> &kept)
{
    TableStore::Impl &impl = TableStore::instance().impl();
    std::lock_guard guard(impl.mutex);
    const int undone = impl.recoverFolder(folder, kept);
    // Flags that dead writers left after their journals went: cleared now rather than by
    // whichever reader comes first (another program may read the flag as "incomplete").
    std::error_code ec;
    for (const auto &de : fs::directory_iterator(folder.empty() ? fs::path(".") : folder, ec)) {
        std::string extension = de.path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::error_code e;
        if (extension != ".dbf" || !fs::is_regular_file(de.symlink_status(e)))
            continue;
        const std::string name = de.path().filename().string();
        if (std::any_of(kept.begin(), kept.end(), [&](const KeptJournal &k) { return namesTable(k, name); }))
            continue;
        unsigned char flag = 0;
        const int fd = ::open(de.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        const bool set = ::pread(fd, &flag, 1, static_cast<off_t>(kOffTransactionFlag)) == 1 && flag != 0;
        ::close(fd);
        if (!set)
            continue;
        try {
            impl.clearStaleFlag(de.path(), de.path().string());
        } catch (const Error &) {
            // busy past the lock timeout: a live writer's, or left for the next reader
        }
    }
    return undone;
}

int recoverInterruptedTransactions(const fs::path &folder)
{
    std::vector<KeptJournal> kept;
    const int undone = recoverInterruptedTransactions(folder, kept);
    if (!kept.empty())
        throw Error(kept.front().reason);
    return undone;
}

} // namespace kadrela::engine
