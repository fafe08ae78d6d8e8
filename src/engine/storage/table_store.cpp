// The table store: finding a table's file, its locks, and the public face. See
// store_internals.h for how the rest of the store is divided.

#include "engine/storage/table_store.h"

#include "base/ascii_case.h"
#include "base/file_lock.h"
#include "engine/dbf/byte_order.h"
#include "engine/error.h"
#include "engine/storage/store_internals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kadrela::engine {

namespace fs = std::filesystem;
using dbf::FileIdentity;
using dbf::TableFile;

// --- pending changes of one write -----------------------------------------------------

namespace {

void requireWidth(const TableSnapshotData &snap, size_t width)
{
    const size_t fields = snap.layout.fields.size();
    if (width != fields)
        throw Error("Wrong number of values for table " + snap.table + ": " + std::to_string(width) + " given, "
                    + std::to_string(fields) + " fields");
}

} // namespace

PendingChanges::Row PendingChanges::encode(const std::vector<Value> &row) const
{
    const dbf::Layout &l = snap->layout;
    requireWidth(*snap, row.size());
    Row r;
    r.bytes.assign(l.recordLength, ' ');
    r.bytes[0] = dbf::kLiveMark;
    r.values.reserve(row.size());
    for (size_t f = 0; f < row.size(); ++f)
        r.values.push_back(dbf::encodeFieldReadBack(row[f], l.fields[f], r.bytes.data() + l.offsets[f], snap->table));
    return r;
}

template <typename Cell>
void PendingChanges::append(size_t width, const Cell &cell)
{
    const dbf::Layout &l = snap->layout;
    requireWidth(*snap, width);
    Row r;
    r.bytes.assign(l.recordLength, ' ');
    r.bytes[0] = dbf::kLiveMark;
    const size_t before = appendedValues.size();
    try {
        for (size_t f = 0; f < width; ++f)
            appendedValues.push_back(
                dbf::encodeFieldReadBack(cell(f), l.fields[f], r.bytes.data() + l.offsets[f], snap->table));
    } catch (...) {
        // A value that does not fit leaves no part of its row behind.
        appendedValues.resize(before);
        throw;
    }
    appends.push_back(std::move(r));
}

TableWriter::TableWriter(const TableSnapshot &current, PendingChanges &pending)
    : m_current(current), m_pending(pending)
{
}

TableWriter::~TableWriter() = default;

const TableSnapshot &TableWriter::current() const
{
    if (m_current.d->lacksRows())
        m_current.d->completeRows();
    return m_current;
}

const TableSnapshot &TableWriter::currentForLookups() const
{
    return m_current;
}

void TableWriter::append(const std::vector<Value> &row)
{
    m_pending.append(row.size(), [&](size_t f) -> const Value & { return row[f]; });
}

void TableWriter::append(const std::vector<const Value *> &row)
{
    m_pending.append(row.size(), [&](size_t f) -> const Value & { return *row[f]; });
}

void TableWriter::reserveAppends(size_t rows)
{
    m_pending.appends.reserve(m_pending.appends.size() + rows);
    m_pending.appendedValues.reserve(m_pending.appendedValues.size() + rows * m_pending.snap->fieldCount);
}

namespace {

// A record named by its number must be one of the table's live records. Contents that
// hold only some records (a write through the index file) read the rest first: the
// record may be one they have not read.
void requireRecord(const TableSnapshotData &snap, uint32_t recordNumber)
{
    if (snap.rowOfRecord(recordNumber) >= 0)
        return;
    if (snap.lacksRows()) {
        // The store's own contents of this write, held non-const by it.
        const_cast<TableSnapshotData &>(snap).completeRows();
        if (snap.rowOfRecord(recordNumber) >= 0)
            return;
    }
    throw Error("Record " + std::to_string(recordNumber + 1) + " does not exist in table " + snap.table);
}

} // namespace

void TableWriter::update(uint32_t recordNumber, std::vector<Value> row)
{
    requireRecord(*m_pending.snap, recordNumber);
    m_pending.updates[recordNumber] = m_pending.encode(row);
}

void TableWriter::remove(uint32_t recordNumber)
{
    requireRecord(*m_pending.snap, recordNumber);
    m_pending.removes.insert(recordNumber);
}

size_t TableWriter::changeCount() const
{
    return m_pending.count();
}

// --- helpers --------------------------------------------------------------------------

std::string normalisePath(std::string_view path)
{
    std::string s(path);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// A file of folder whose name equals name without regard to ASCII case.
std::optional<fs::path> findCaseInsensitive(const fs::path &folder, const std::string &name)
{
    std::error_code ec;
    std::string wanted = base::upperAscii(name);
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    if (ec)
        return std::nullopt;
    for (const auto &de : it) {
        std::string candidate = de.path().filename().string();
        if (base::upperAscii(candidate) == wanted)
            return folder / candidate;
    }
    return std::nullopt;
}

void deleteCompanion(const fs::path &table, const char *extension)
{
    fs::path companion = table;
    companion.replace_extension(extension);
    fs::path found = companion;
    if (auto f = findCaseInsensitive(table.parent_path(), companion.filename().string()))
        found = *f;
    std::error_code ec;
    fs::remove(found, ec);
}

// --- finding and locking --------------------------------------------------------------

fs::path TableStore::Impl::resolve(std::string_view path) const
{
    fs::path p(normalisePath(path));
    std::error_code ec;
    if (fs::exists(p, ec))
        return p;
    if (auto f = findCaseInsensitive(p.parent_path(), p.filename().string()))
        return *f;
    return p;
}

fs::path TableStore::Impl::resolveCached(std::string_view path)
{
    std::string key(path);
    auto it = aliases.find(key);
    if (it != aliases.end())
        return it->second;
    fs::path p = resolve(path);
    FileIdentity id;
    if (dbf::identityOf(p, id))
        aliases.emplace(std::move(key), p);
    return p;
}

std::shared_ptr<Entry> TableStore::Impl::entryFor(const fs::path &path, const FileIdentity &id,
                                                  const std::string &table)
{
    auto key = std::make_pair(id.device, id.inode);
    auto it = entries.find(key);
    if (it != entries.end())
        return it->second;
    forgetPath(path); // an earlier file of this name was deleted or replaced
    auto e = std::make_shared<Entry>();
    e->path = path;
    e->table = table;
    e->foreign = inForeignFolder(path);
    e->file = std::make_unique<TableFile>(path, table, e->foreign);
    e->device = id.device;
    e->inode = id.inode;
    FileIdentity opened = e->file->identity();
    if (opened.device != id.device || opened.inode != id.inode)
        return nullptr; // replaced while we opened it; the caller tries again
    entries.emplace(key, e);
    return e;
}

// Closes the entries of files that used to be at path, unless a statement, a transaction
// or an exclusive use still needs them.
void TableStore::Impl::forgetPath(const fs::path &path)
{
    for (auto it = entries.begin(); it != entries.end();) {
        Entry &e = *it->second;
        if (e.path == path && e.lockDepth == 0 && e.exclusiveHolds == 0 && e.sharedHolds == 0 && !e.tx)
            it = entries.erase(it);
        else
            ++it;
    }
}

void TableStore::Impl::forget(const std::shared_ptr<Entry> &e)
{
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->second == e) {
            entries.erase(it);
            break;
        }
}

// Takes the data byte (the open byte is held), waiting for another program's write or
// transaction at most the lock timeout at a time.
void TableStore::Impl::waitForData(Entry &e, bool write)
{
    TableFile &f = *e.file;
    const TableFile::Mode mode = write ? TableFile::Mode::Exclusive : TableFile::Mode::Shared;
    TxState *tx = currentTransaction();
    const bool holdsOthers = tx && !tx->tables.empty();
    for (;;) {
        if (f.lockTry(dbf::kDataLockOffset, 1, mode, lockTimeoutMs))
            return;
        if (holdsOthers)
            throw Error("Table is busy: " + e.table
                        + " is being changed by another program while this transaction holds other tables;"
                          " the transaction was rolled back");
        if (!busyHandler || !busyHandler(e.table))
            throw Error("Table is busy: " + e.table + " is being changed by another program");
    }
}

void TableStore::Impl::lock(Entry &e, bool write)
{
    if (e.tx) {
        if (e.tx != currentTransaction()) {
            // Another thread's transaction holds the process's write lock. Its changes are
            // not on disk yet, so a read sees the file (read() loads it uncached).
            if (write)
                throw Error("Table is being changed by another transaction of this program: " + e.table);
        } else if (e.lockDepth > 0 && write) {
            throw Error("Table is already being changed by this statement: " + e.table);
        }
        ++e.lockDepth;
        if (e.lockDepth == 1)
            e.writing = write;
        return;
    }
    if (e.lockDepth > 0) {
        if (write)
            throw Error("Table is already being changed by this statement: " + e.table);
        ++e.lockDepth;
        return;
    }
    if (e.exclusiveHolds == 0) {
        TableFile &f = *e.file;
        bool fast = !write && f.lockTry(dbf::kOpenLockOffset, 2, TableFile::Mode::Shared, 0);
        if (!fast) {
            if (e.sharedHolds == 0
                && !f.lockTry(dbf::kOpenLockOffset, 1, TableFile::Mode::Shared, busyTimeoutMs))
                throw Error("Table is opened exclusively by another program: " + e.table);
            try {
                waitForData(e, write);
            } catch (...) {
                if (e.sharedHolds > 0)
                    f.unlock(dbf::kDataLockOffset, 1);
                else
                    f.unlock(dbf::kOpenLockOffset, 2);
                throw;
            }
        }
    }
    e.lockDepth = 1;
    e.writing = write;
}

void TableStore::Impl::unlock(Entry &e)
{
    if (--e.lockDepth > 0)
        return;
    e.writing = false;
    if (e.exclusiveHolds > 0 || e.tx)
        return; // a transaction keeps its tables to its end
    if (e.sharedHolds > 0)
        e.file->unlock(dbf::kDataLockOffset, 1); // the open byte stays held
    else
        e.file->unlock(dbf::kOpenLockOffset, 2);
}

void TableStore::Impl::take(Entry &e, Use use)
{
    if (use == Use::Exclusive)
        holdExclusive(e);
    else if (use == Use::Shared)
        holdShared(e);
    else
        lock(e, use == Use::Write);
}

void TableStore::Impl::give(Entry &e, Use use)
{
    if (use == Use::Exclusive)
        releaseExclusive(e);
    else if (use == Use::Shared)
        releaseShared(e);
    else
        unlock(e);
}

// Finds the table's file, locks it for the use and makes sure the path still names the
// locked file (another program may have replaced it by a pack). Returns the entry, locked.
std::shared_ptr<Entry> TableStore::Impl::openLocked(std::string_view path, Use use, FileIdentity *identity)
{
    std::string table(path);
    // The usual case: the same path names the same file as last time. Lock first, then
    // one stat tells whether it still does.
    auto last = lastEntry.find(table);
    if (last != lastEntry.end()) {
        if (std::shared_ptr<Entry> e = last->second.lock()) {
            take(*e, use);
            if (e->tx && e->tx == currentTransaction()) {
                // This thread's transaction holds the write lock to its end: no other program
                // can replace the file meanwhile (a pack or ALTER needs the table unused).
                if (identity)
                    *identity = e->identity;
                return e;
            }
            FileIdentity now;
            if (dbf::identityOf(e->path, now) && now.device == e->device && now.inode == e->inode) {
                if (identity)
                    *identity = now;
                return e;
            }
            give(*e, use);
        }
        lastEntry.erase(last);
    }
    for (int attempt = 0; attempt < 10; ++attempt) {
        fs::path p = resolveCached(path);
        FileIdentity id;
        if (!dbf::identityOf(p, id)) {
            aliases.erase(std::string(path));
            forgetPath(p);
            p = resolve(path);
            if (!dbf::identityOf(p, id))
                throw Error("Table does not exist: " + table);
        }
        std::shared_ptr<Entry> e = entryFor(p, id, table);
        if (!e)
            continue;
        take(*e, use);
        FileIdentity now;
        if (dbf::identityOf(p, now) && now.device == id.device && now.inode == id.inode) {
            if (identity)
                *identity = now;
            lastEntry[table] = e;
            return e;
        }
        give(*e, use);
        if (e->lockDepth == 0 && e->exclusiveHolds == 0 && e->sharedHolds == 0 && !e->tx)
            forget(e);
        aliases.erase(std::string(path));
    }
    throw Error("Table keeps changing under us: " + table);
}

void TableStore::Impl::holdExclusive(Entry &e)
{
    if (e.exclusiveHolds == 0) {
        if (e.lockDepth > 0)
            throw Error("Table is in use by this statement: " + e.table);
        if (e.tx)
            throw Error("Table is being changed by a transaction of this program: " + e.table);
        if (!e.file->lockTry(dbf::kOpenLockOffset, 1, TableFile::Mode::Exclusive, busyTimeoutMs))
            throw Error("Table is in use by another program: " + e.table);
    }
    ++e.exclusiveHolds;
}

void TableStore::Impl::releaseExclusive(Entry &e)
{
    if (--e.exclusiveHolds > 0)
        return;
    if (e.sharedHolds > 0)
        e.file->lockWait(dbf::kOpenLockOffset, 1, TableFile::Mode::Shared); // back to shared
    else if (e.lockDepth == 0)
        e.file->unlock(dbf::kOpenLockOffset, 2);
}

void TableStore::Impl::holdShared(Entry &e)
{
    if (e.exclusiveHolds == 0 && e.sharedHolds == 0 && e.lockDepth == 0 && !e.tx) {
        if (!e.file->lockTry(dbf::kOpenLockOffset, 1, TableFile::Mode::Shared, busyTimeoutMs))
            throw Error("Table is opened exclusively by another program: " + e.table);
    }
    ++e.sharedHolds;
}

void TableStore::Impl::releaseShared(Entry &e)
{
    if (--e.sharedHolds == 0 && e.exclusiveHolds == 0 && e.lockDepth == 0 && !e.tx)
        e.file->unlock(dbf::kOpenLockOffset, 1);
}

// --- public face ----------------------------------------------------------------------

TableStore::TableStore() : d(std::make_unique<Impl>()) {}
TableStore::~TableStore() = default;

TableStore &TableStore::instance()
{
    static TableStore store;
    return store;
}

fs::path TableStore::resolve(std::string_view path) const
{
    // The name found last time, without asking the file system again: every read and
    // write checks it anyway and looks again when the file is gone.
    std::lock_guard guard(d->mutex);
    return d->resolveCached(path);
}

bool TableStore::exists(std::string_view path) const
{
    std::lock_guard guard(d->mutex);
    FileIdentity id;
    if (dbf::identityOf(d->resolveCached(path), id))
        return true;
    d->aliases.erase(std::string(path));
    return dbf::identityOf(d->resolve(path), id);
}

namespace {

struct StatementLock {
    TableStore::Impl &impl;
    Entry &e;
    ~StatementLock() { impl.unlock(e); }
};

} // namespace

std::shared_ptr<const TableSnapshot> TableStore::read(std::string_view path)
{
    std::lock_guard guard(d->mutex);
    for (int attempt = 0;; ++attempt) {
        std::optional<HotTable> hot;
        {
            FileIdentity id;
            std::shared_ptr<Entry> e = d->openLocked(path, Impl::Use::Read, &id);
            StatementLock unlock{*d, *e};
            if (e->tx) {
                if (e->tx == currentTransaction())
                    return e->snapshot; // the transaction's own contents (perhaps only some records)
                unsigned char first[dbf::kFileHeaderSize];
                e->file->readAt(0, first, sizeof first);
                return d->loadSnapshot(*e, id, first); // the file, without this thread's changes
            }
            if (e->writing)
                return e->snapshot; // read inside this process's own write: fresh already
            try {
                d->refresh(*e, id);
                return e->snapshot;
            } catch (const HotTable &h) {
                if (attempt > 0)
                    throw Error("Table is left half-written by a transaction that cannot be undone: " + e->table);
                hot = h;
            }
        }
        d->recoverTable(hot->path, std::string(path));
    }
}

void TableStore::write(std::string_view path, const std::function<void(TableWriter &)> &fn)
{
    std::lock_guard guard(d->mutex);
    TxState *tx = currentTransaction();
    try {
        for (int attempt = 0;; ++attempt) {
            std::optional<HotTable> hot;
            {
                FileIdentity id;
                std::shared_ptr<Entry> e = d->openLocked(path, Impl::Use::Write, &id);
                StatementLock unlock{*d, *e};
                TxTable *staged = nullptr;
                try {
                    if (tx)
                        staged = e->tx == tx ? tx->find(e.get()) : &d->enlist(*tx, e, id);
                    else
                        d->openForWrite(*e, id);
                } catch (const HotTable &h) {
                    if (attempt > 0)
                        throw Error("Table is left half-written by a transaction that cannot be undone: "
                                    + e->table);
                    hot = h;
                }
                if (!hot) {
                    // Contents of only some records serve this write alone; a transaction's
                    // serve it to its end.
                    struct DropHeldRows {
                        Impl *impl;
                        Entry &entry;
                        ~DropHeldRows()
                        {
                            if (impl)
                                impl->dropHeldRows(entry);
                        }
                    } dropAfter{staged ? nullptr : d.get(), *e};
                    dbf::refuseMemoTable(e->snapshot->d->layout, e->table);
                    PendingChanges pending;
                    pending.snap = e->snapshot->d.get();
                    {
                        std::shared_ptr<TableSnapshot> keep = e->snapshot;
                        TableWriter writer(*keep, pending);
                        fn(writer);
                    }
                    if (pending.count() == 0)
                        return;
                    if (staged)
                        d->stage(*e, *staged, pending);
                    else
                        d->apply(*e, pending);
                    return;
                }
            }
            d->recoverTable(hot->path, std::string(path));
        }
    } catch (const Error &err) {
        // A failed statement ends the transaction it belongs to: nothing of it stays.
        if (tx && !tx->ended) {
            d->rollback(*tx);
            tx->endedBy = err.what();
        }
        throw;
    }
}

void TableStore::create(std::string_view path, const std::vector<FieldInfo> &fields)
{
    std::lock_guard guard(d->mutex);
    std::string table(path);
    dbf::validateFields(fields, table);
    fs::path p(normalisePath(path));
    if (exists(path))
        throw Error("Table already exists: " + table);
    std::vector<unsigned char> bytes = dbf::buildHeader(fields, 0, 0);
    bytes.push_back(dbf::kEndOfFile);
    int fd = ::open(p.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) {
        int err = errno;
        if (err == EEXIST)
            throw Error("Table already exists: " + table);
        throw Error("Cannot create table " + table + ": " + std::strerror(err));
    }
    ssize_t w = ::write(fd, bytes.data(), bytes.size());
    int err = errno;
    ::close(fd);
    if (w != static_cast<ssize_t>(bytes.size())) {
        ::unlink(p.c_str());
        throw Error("Cannot create table " + table + ": " + std::strerror(err));
    }
    d->aliases.erase(table);
}

void TableStore::drop(std::string_view path)
{
    std::lock_guard guard(d->mutex);
    std::string table(path);
    if (currentTransaction())
        throw Error("DROP TABLE cannot run inside a transaction: " + table);
    // Like pack, only when no other program has the table open or is in a statement on it.
    std::shared_ptr<Entry> e = d->openLocked(path, Impl::Use::Exclusive);
    struct Release {
        Impl &impl;
        std::shared_ptr<Entry> e;
        ~Release() { impl.releaseExclusive(*e); }
    } release{*d, e};
    if (e->lockDepth > 0)
        throw Error("Table is in use by this statement: " + table);
    if (::unlink(e->path.c_str()) != 0)
        throw Error("Cannot delete table " + table + ": " + std::strerror(errno));
    deleteCompanion(e->path, ".mdx");
    deleteCompanion(e->path, ".kix"); // the first format's
    for (const std::string &field : index_file::fieldsBeside(e->path))
        ::unlink(index_file::pathFor(e->path, field).c_str());
    d->aliases.erase(table);
    d->lastEntry.erase(table);
    e->valid = false;
    d->forget(e);
}

std::vector<FieldInfo> TableStore::fields(std::string_view path)
{
    std::lock_guard guard(d->mutex);
    {
        // A table this process holds no contents of: its header is enough, the records
        // are not read (start-up asks every table for its fields).
        FileIdentity id;
        std::shared_ptr<Entry> e = d->openLocked(path, Impl::Use::Read, &id);
        StatementLock unlock{*d, *e};
        if (!e->tx && !e->writing && !(e->valid && e->snapshot) && id.size >= dbf::kFileHeaderSize) {
            unsigned char first[dbf::kFileHeaderSize];
            e->file->readAt(0, first, sizeof first);
            if (first[kOffTransactionFlag] == 0) // else recovery first: the full read sees to it
                return d->snapshotOfHeader(*e, id, first)->fields();
        }
    }
    return read(path)->fields();
}

TableStore::Hold::Hold(std::shared_ptr<void> entry, bool exclusive)
    : m_entry(std::move(entry)), m_exclusive(exclusive)
{
}

TableStore::Hold::~Hold()
{
    TableStore &store = TableStore::instance();
    std::lock_guard guard(store.d->mutex);
    auto *e = static_cast<Entry *>(m_entry.get());
    try {
        if (m_exclusive)
            store.d->releaseExclusive(*e);
        else
            store.d->releaseShared(*e);
    } catch (const Error &) {
        // Going back from exclusive to shared failed: the lock is gone, nothing to undo.
    }
}

std::unique_ptr<TableStore::Hold> TableStore::useExclusively(std::string_view path)
{
    std::lock_guard guard(d->mutex);
    std::shared_ptr<Entry> e = d->openLocked(path, Impl::Use::Exclusive);
    return std::unique_ptr<Hold>(new Hold(e, true));
}

std::unique_ptr<TableStore::Hold> TableStore::useShared(std::string_view path)
{
    std::lock_guard guard(d->mutex);
    std::shared_ptr<Entry> e = d->openLocked(path, Impl::Use::Shared);
    return std::unique_ptr<Hold>(new Hold(e, false));
}

void TableStore::setBusyTimeout(int milliseconds)
{
    std::lock_guard guard(d->mutex);
    d->busyTimeoutMs = milliseconds;
}

// The program's shared files (settings, document series) wait for another program's lock
// as its tables do: the same timeout, the same question.
void TableStore::setLockTimeout(int milliseconds)
{
    std::lock_guard guard(d->mutex);
    d->lockTimeoutMs = milliseconds;
    base::setFileLockTimeout(milliseconds);
}

void TableStore::setBusyHandler(BusyHandler handler)
{
    std::lock_guard guard(d->mutex);
    d->busyHandler = handler;
    base::setFileLockBusyHandler(std::move(handler));
}

void TableStore::setDurableCommits(bool durable)
{
    std::lock_guard guard(d->mutex);
    d->durable = durable;
}

void TableStore::clear()
{
    std::lock_guard guard(d->mutex);
    d->aliases.clear();
    d->lastEntry.clear();
    d->settleJournals();
    d->entries.clear();
}

} // namespace kadrela::engine
