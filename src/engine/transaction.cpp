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
#include <exception>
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

// The tables' syncs at once, each on its own thread: the file system gathers them into one
// journal commit, so a transaction over five tables waits for one disk flush, not five.
void syncTogether(const std::vector<TxTable *> &tables)
{
    std::vector<std::exception_ptr> errors(tables.size());
    std::vector<std::thread> threads;
    for (size_t i = 1; i < tables.size(); ++i)
        threads.emplace_back([&, i] {
            try {
                tables[i]->entry->file->sync();
            } catch (...) {
                errors[i] = std::current_exception();
            }
        });
    try {
        tables[0]->entry->file->sync();
    } catch (...) {
        errors[0] = std::current_exception();
    }
    for (auto &t : threads)
        t.join();
    for (const auto &e : errors)
        if (e)
            std::rethrow_exception(e);
    for (size_t i = 0; i < tables.size(); ++i)
        crashPoint();
}

} // namespace

// The keys a commit took from records and gave them: the records as the journal has them
// before and as the commit wrote them.
void TableStore::Impl::collectIndexChanges(const TxTable &t, const JournalTable &before, IndexUpkeep &upkeep)
{
    const dbf::Layout &l = t.entry->snapshot->d->layout;
    const auto keyOf = [&](const unsigned char *record) -> std::optional<double> {
        if (record[0] != dbf::kLiveMark)
            return std::nullopt;
        const auto f = static_cast<size_t>(upkeep.field);
        const Value v = dbf::decodeNonText(l.fields[f].type,
                                           std::string_view(reinterpret_cast<const char *>(record + l.offsets[f]),
                                                            static_cast<size_t>(l.fields[f].length)));
        return v.isNull() ? std::nullopt : std::optional<double>(v.asNumber());
    };
    auto image = before.records.begin();
    for (const auto &[rec, dirty] : t.dirty) {
        std::optional<double> was;
        while (image != before.records.end() && image->first < rec)
            ++image;
        if (image != before.records.end() && image->first == rec)
            was = keyOf(image->second.data());
        std::optional<double> is;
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

    // The journal: every record about to change as it is on disk now.
    const uint16_t stamp = newCommitStamp();
    std::vector<JournalTable> befores;
    for (TxTable *t : written) {
        Entry &e = *t->entry;
        const dbf::Layout &l = e.snapshot->d->layout;
        JournalTable jt;
        jt.name = e.path.filename().string();
        jt.stamp = stamp;
        jt.size = t->originalSize;
        jt.header = t->originalHeader;
        jt.header[kOffTransactionFlag] = 0;
        jt.recordLength = l.recordLength;
        for (const auto &[rec, dirty] : t->dirty) {
            if (rec >= t->originalRecords)
                break;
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
        befores.push_back(std::move(jt));
    }
    // One journal in each folder written, with that folder's tables: the recovery of a
    // folder trusts only what names its own files.
    std::vector<fs::path> folders;
    for (TxTable *t : written) {
        fs::path folder = t->entry->path.parent_path();
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    std::vector<std::pair<JournalFile *, std::vector<unsigned char>>> active;
    try {
        for (const fs::path &folder : folders) {
            JournalContents journal;
            for (size_t i = 0; i < written.size(); ++i)
                if (written[i]->entry->path.parent_path() == folder)
                    journal.tables.push_back(befores[i]);
            active.emplace_back(&journalIn(folder), encodeJournal(journal));
        }
        for (auto &[file, bytes] : active)
            file->write(bytes, durable);
    } catch (...) {
        // No table was touched: the journals written go back to inactive.
        for (auto &[file, bytes] : active) {
            try {
                file->finish();
            } catch (...) {
            }
        }
        rollback(tx);
        throw;
    }

    std::vector<std::vector<unsigned char>> headers(written.size());
    try {
        for (size_t i = 0; i < written.size(); ++i) {
            TxTable &t = *written[i];
            Entry &e = *t.entry;
            dbf::TableFile &f = *e.file;
            const TableSnapshotData &d = *e.snapshot->d;
            const dbf::Layout &l = d.layout;
            const uint32_t records = d.fileRecords;
            uint32_t first = t.dirty.begin()->first;
            uint32_t end = t.dirty.rbegin()->first + 1;
            bool wholeHeader = false;
            std::vector<unsigned char> header =
                headerAfterWrite(t.originalHeader, e.path, records, first, end, wholeHeader);
            header[kOffCommitStamp] = static_cast<unsigned char>(stamp & 0xFF);
            header[kOffCommitStamp + 1] = static_cast<unsigned char>(stamp >> 8);
            header[kOffTransactionFlag] = 1;
            // The stamp and the flag first: from here on a reader that finds the table
            // unlocked knows to look for this journal, and the journal knows the table.
            f.writeAt(kOffCommitStamp, header.data() + kOffCommitStamp, 3);
            crashPoint();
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
            f.writeAt(0, header.data(), wholeHeader ? header.size() : dbf::kFileHeaderSize);
            crashPoint();
            const uint64_t expectedEnd = l.recordOffset(records) + 1;
            if (t.originalSize > expectedEnd && records >= t.originalRecords) {
                f.truncate(expectedEnd); // bytes a killed append of another writer left
                crashPoint();
            }
            headers[i] = std::move(header);
        }
        if (durable)
            syncTogether(written);
        // The commit is complete once the journals are inactive.
        for (auto &[file, bytes] : active) {
            file->finish();
            crashPoint();
        }
    } catch (...) {
        // Writing failed (a full disk): the tables go back as the journal has them. When
        // even that fails, the journal stays for the next open to finish the job.
        bool restored = true;
        for (size_t i = 0; i < written.size(); ++i) {
            try {
                restoreTable(*written[i]->entry->file, befores[i], durable);
            } catch (...) {
                restored = false;
            }
        }
        for (auto &[file, bytes] : active) {
            try {
                if (restored)
                    file->finish();
            } catch (...) {
                restored = false;
            }
            if (!restored) {
                file->abandon();
                journals.erase(file->path().parent_path());
            }
        }
        rollback(tx);
        throw;
    }

    // The flag goes; the cached contents are the table's now.
    for (size_t i = 0; i < written.size(); ++i) {
        TxTable &t = *written[i];
        Entry &e = *t.entry;
        IndexUpkeep upkeep =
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
        if (upkeep.active())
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
    int undone = 0;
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
            ~Close() { ::close(fd); }
        } close{fd};
        if (isUnfinishedJournalName(p.filename().string())) {
            ::unlink(p.c_str()); // the commit never touched a table
            continue;
        }
        const std::vector<unsigned char> bytes = readWholeFile(fd);
        if (isInactiveJournal(bytes)) {
            ::unlink(p.c_str()); // kept between commits by a process now gone
            continue;
        }
        JournalContents journal;
        if (!decodeJournal(bytes, journal)) {
            keep("The transaction journal is damaged and the tables it covers may be half-written", {});
            continue;
        }
        std::vector<std::string> names;
        for (const JournalTable &jt : journal.tables)
            names.push_back(jt.name);
        // Every table it names must be a file of this folder, links resolved; otherwise
        // nothing of it is applied and it stays for someone to look at.
        std::string refused;
        for (const JournalTable &jt : journal.tables) {
            if (!isPlainFileName(jt.name)) {
                refused = "The transaction journal names a file outside its folder (" + jt.name + ") and is left alone";
                break;
            }
            const fs::path real = fs::canonical(here / jt.name, ec);
            FileIdentity id;
            if (ec || !dbf::identityOf(real, id)) {
                refused = "The transaction journal names a table missing from its folder (" + jt.name
                    + ") and is left alone";
                break;
            }
            if (real.parent_path() != realFolder) {
                refused = "The transaction journal names a file outside its folder (" + jt.name + ") and is left alone";
                break;
            }
        }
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
            ++undone;
    }
    return undone;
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
