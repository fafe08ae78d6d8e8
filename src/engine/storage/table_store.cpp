#include "engine/storage/table_store.h"

#include "engine/dbf/byte_order.h"
#include "engine/dbf/dbf_format.h"
#include "engine/dbf/table_file.h"
#include "engine/error.h"
#include "engine/storage/snapshot_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>

namespace kadrela::engine {

namespace fs = std::filesystem;
using dbf::FileIdentity;
using dbf::TableFile;

// --- pending changes of one write -----------------------------------------------------

struct PendingChanges {
    const TableSnapshotData *snap = nullptr;
    struct Row {
        std::vector<unsigned char> bytes; // the whole record, deletion mark included
        std::vector<Value> values;         // as they will read back
        uint32_t record = 0;               // of an appended row, once known
    };
    std::vector<Row> appends;
    std::map<uint32_t, Row> updates;
    std::set<uint32_t> removes;

    Row encode(const std::vector<Value> &row) const
    {
        const dbf::Layout &l = snap->layout;
        if (row.size() != l.fields.size())
            throw Error("Wrong number of values for table " + snap->table + ": "
                        + std::to_string(row.size()) + " given, " + std::to_string(l.fields.size())
                        + " fields");
        Row r;
        r.bytes.assign(l.recordLength, ' ');
        r.bytes[0] = dbf::kLiveMark;
        for (size_t f = 0; f < row.size(); ++f)
            dbf::encodeField(row[f], l.fields[f], r.bytes.data() + l.offsets[f], snap->table);
        r.values.resize(row.size());
        snap->decodeRecord(r.bytes.data(), r.values.data());
        // A text that reads back unchanged keeps sharing the caller's characters.
        for (size_t f = 0; f < row.size(); ++f)
            if (row[f].isText() && r.values[f].isText() && r.values[f].textView() == row[f].textView())
                r.values[f] = row[f];
        return r;
    }
    size_t count() const { return appends.size() + updates.size() + removes.size(); }
};

TableWriter::TableWriter(const TableSnapshot &current, PendingChanges &pending)
    : m_current(current), m_pending(pending)
{
}

TableWriter::~TableWriter() = default;

const TableSnapshot &TableWriter::current() const
{
    return m_current;
}

void TableWriter::append(std::vector<Value> row)
{
    m_pending.appends.push_back(m_pending.encode(row));
}

void TableWriter::update(uint32_t recordNumber, std::vector<Value> row)
{
    if (m_pending.snap->rowOfRecord(recordNumber) < 0)
        throw Error("Record " + std::to_string(recordNumber + 1) + " does not exist in table "
                    + m_pending.snap->table);
    m_pending.updates[recordNumber] = m_pending.encode(row);
}

void TableWriter::remove(uint32_t recordNumber)
{
    if (m_pending.snap->rowOfRecord(recordNumber) < 0)
        throw Error("Record " + std::to_string(recordNumber + 1) + " does not exist in table "
                    + m_pending.snap->table);
    m_pending.removes.insert(recordNumber);
}

size_t TableWriter::changeCount() const
{
    return m_pending.count();
}

// --- the store ------------------------------------------------------------------------

namespace {

struct Entry {
    fs::path path;
    dev_t device = 0;
    ino_t inode = 0;
    std::string table;
    std::unique_ptr<TableFile> file;
    FileIdentity identity;
    unsigned char header[dbf::kFileHeaderSize] = {};
    bool valid = false;
    std::shared_ptr<TableSnapshot> snapshot;
    int lockDepth = 0;       // statements of this process inside the table's locks
    bool writing = false;
    int exclusiveHolds = 0;  // exclusive holds and maintenance of this process
    int sharedHolds = 0;     // shared holds (open tables) of this process
};

std::string upperAscii(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string normalise(std::string_view path)
{
    std::string s(path);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// A file of folder whose name equals name without regard to ASCII case.
std::optional<fs::path> findCaseInsensitive(const fs::path &folder, const std::string &name)
{
    std::error_code ec;
    std::string wanted = upperAscii(name);
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    if (ec)
        return std::nullopt;
    for (const auto &de : it) {
        std::string candidate = de.path().filename().string();
        if (upperAscii(candidate) == wanted)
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

} // namespace

struct TableStore::Impl {
    std::recursive_mutex mutex;
    std::unordered_map<std::string, fs::path> aliases; // path as written -> file found
    std::unordered_map<std::string, std::weak_ptr<Entry>> lastEntry; // path as written
    std::map<std::pair<dev_t, ino_t>, std::shared_ptr<Entry>> entries;
    int busyTimeoutMs = 1000;

    fs::path resolve(std::string_view path) const
    {
        fs::path p(normalise(path));
        std::error_code ec;
        if (fs::exists(p, ec))
            return p;
        if (auto f = findCaseInsensitive(p.parent_path(), p.filename().string()))
            return *f;
        return p;
    }

    fs::path resolveCached(std::string_view path)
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

    std::shared_ptr<Entry> entryFor(const fs::path &path, const FileIdentity &id, const std::string &table)
    {
        auto key = std::make_pair(id.device, id.inode);
        auto it = entries.find(key);
        if (it != entries.end())
            return it->second;
        forgetPath(path); // an earlier file of this name was deleted or replaced
        auto e = std::make_shared<Entry>();
        e->path = path;
        e->table = table;
        e->file = std::make_unique<TableFile>(path, table);
        e->device = id.device;
        e->inode = id.inode;
        FileIdentity opened = e->file->identity();
        if (opened.device != id.device || opened.inode != id.inode)
            return nullptr; // replaced while we opened it; the caller tries again
        entries.emplace(key, e);
        return e;
    }

    // Closes the entries of files that used to be at path, unless a statement or an
    // exclusive use still needs them.
    void forgetPath(const fs::path &path)
    {
        for (auto it = entries.begin(); it != entries.end();) {
            Entry &e = *it->second;
            if (e.path == path && e.lockDepth == 0 && e.exclusiveHolds == 0 && e.sharedHolds == 0)
                it = entries.erase(it);
            else
                ++it;
        }
    }

    void forget(const std::shared_ptr<Entry> &e)
    {
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->second == e) {
                entries.erase(it);
                break;
            }
    }

    void lock(Entry &e, bool write)
    {
        if (e.lockDepth > 0) {
            if (write)
                throw Error("Table is already being changed by this statement: " + e.table);
            ++e.lockDepth;
            return;
        }
        if (e.exclusiveHolds == 0) {
            TableFile &f = *e.file;
            bool fast = !write
                && f.lockTry(dbf::kOpenLockOffset, 2, TableFile::Mode::Shared, 0);
            if (!fast) {
                if (!f.lockTry(dbf::kOpenLockOffset, 1, TableFile::Mode::Shared, busyTimeoutMs))
                    throw Error("Table is opened exclusively by another program: " + e.table);
                try {
                    f.lockWait(dbf::kDataLockOffset, 1,
                               write ? TableFile::Mode::Exclusive : TableFile::Mode::Shared);
                } catch (...) {
                    f.unlock(dbf::kOpenLockOffset, 2);
                    throw;
                }
            }
        }
        e.lockDepth = 1;
        e.writing = write;
    }

    void unlock(Entry &e)
    {
        if (--e.lockDepth > 0)
            return;
        e.writing = false;
        if (e.exclusiveHolds > 0)
            return;
        if (e.sharedHolds > 0)
            e.file->unlock(dbf::kDataLockOffset, 1); // the open byte stays held
        else
            e.file->unlock(dbf::kOpenLockOffset, 2);
    }

    enum class Use { Read, Write, Exclusive, Shared };

    void take(Entry &e, Use use)
    {
        if (use == Use::Exclusive)
            holdExclusive(e);
        else if (use == Use::Shared)
            holdShared(e);
        else
            lock(e, use == Use::Write);
    }

    void give(Entry &e, Use use)
    {
        if (use == Use::Exclusive)
            releaseExclusive(e);
        else if (use == Use::Shared)
            releaseShared(e);
        else
            unlock(e);
    }

    // Finds the table's file, locks it for the use and makes sure the path still names
    // the locked file (another program may have replaced it by a pack). Returns the
    // entry, locked.
    std::shared_ptr<Entry> openLocked(std::string_view path, Use use, FileIdentity *identity = nullptr)
    {
        std::string table(path);
        // The usual case: the same path names the same file as last time. Lock first,
        // then one stat tells whether it still does.
        auto last = lastEntry.find(table);
        if (last != lastEntry.end()) {
            if (std::shared_ptr<Entry> e = last->second.lock()) {
                take(*e, use);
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
            if (e->lockDepth == 0 && e->exclusiveHolds == 0 && e->sharedHolds == 0)
                forget(e);
            aliases.erase(std::string(path));
        }
        throw Error("Table keeps changing under us: " + table);
    }

    // Under the entry's lock: makes entry.snapshot match the file, whose identity the
    // caller took after locking.
    void refresh(Entry &e, const FileIdentity &id)
    {
        unsigned char header[dbf::kFileHeaderSize];
        if (id.size < dbf::kFileHeaderSize)
            throw Error("Table file is damaged: " + e.table + " (shorter than a table header)");
        e.file->readAt(0, header, sizeof header);
        if (e.valid && e.snapshot && id == e.identity
            && std::memcmp(header, e.header, sizeof header) == 0)
            return;
        if (e.valid && e.snapshot && id.device == e.identity.device && id.inode == e.identity.inode
            && readChanges(e, id, header))
            return;
        e.valid = false;
        load(e, id, header);
    }

    // When the file changed by exactly one write of another process of ours, the header
    // says which records that write touched: those are read and applied to the cached
    // contents instead of reading the whole table. False when that is not possible.
    bool readChanges(Entry &e, const FileIdentity &id, const unsigned char *h)
    {
        const unsigned char *old = e.header;
        if (h[dbf::kOffVersion] != old[dbf::kOffVersion]
            || std::memcmp(h + dbf::kOffHeaderLength, old + dbf::kOffHeaderLength, 4) != 0
            || dbf::getLe32(h + dbf::kOffChangeCounter) != dbf::getLe32(old + dbf::kOffChangeCounter) + 1)
            return false;
        TableSnapshotData &d = *e.snapshot->d;
        const dbf::Layout &l = d.layout;
        uint32_t n0 = d.fileRecords;
        uint32_t n1 = dbf::getLe32(h + dbf::kOffRecordCount);
        uint32_t first = dbf::getLe32(h + dbf::kOffLastWriteFirst);
        uint32_t span = dbf::getLe32(h + dbf::kOffLastWriteSpan);
        uint64_t end = static_cast<uint64_t>(first) + span;
        if (n1 < n0 || end > n1 || (n1 > n0 && (first > n0 || end < n1)))
            return false;
        if (l.headerLength + static_cast<uint64_t>(n1) * l.recordLength > id.size)
            return false; // let the full read report the damage
        if (span > 50000 && span > n1 / 4)
            return false; // most of the table: read it all
        std::vector<unsigned char> bytes(static_cast<size_t>(span) * l.recordLength);
        if (span)
            e.file->readAt(l.recordOffset(first), bytes.data(), bytes.size());

        PendingChanges pending;
        pending.snap = &d;
        std::vector<Value> values(d.fieldCount);
        for (uint32_t i = 0; i < span; ++i) {
            uint32_t rec = first + i;
            const unsigned char *b = bytes.data() + static_cast<size_t>(i) * l.recordLength;
            bool deleted = b[0] == dbf::kDeletedMark;
            if (rec < n0) {
                long row = d.rowOfRecord(rec);
                if (row < 0) {
                    if (!deleted)
                        return false; // a record recalled from deletion: read it all
                    continue;
                }
                if (deleted) {
                    pending.removes.insert(rec);
                    continue;
                }
                d.decodeRecord(b, values.data());
                bool same = true;
                for (size_t f = 0; f < d.fieldCount && same; ++f)
                    same = values[f] == d.cell(static_cast<size_t>(row), static_cast<int>(f));
                if (!same)
                    pending.updates[rec].values = values;
            } else if (!deleted) {
                PendingChanges::Row r;
                r.values.resize(d.fieldCount);
                d.decodeRecord(b, r.values.data());
                r.record = rec;
                pending.appends.push_back(std::move(r));
            }
        }
        if (e.snapshot.use_count() > 1)
            e.snapshot = std::make_shared<TableSnapshot>(*e.snapshot);
        TableSnapshotData &nd = *e.snapshot->d;
        applyToSnapshot(nd, pending, n0);
        nd.fileRecords = n1;
        nd.layout.recordCount = n1;
        std::memcpy(nd.header.data(), h, dbf::kFileHeaderSize);
        e.identity = id;
        std::memcpy(e.header, h, dbf::kFileHeaderSize);
        return true;
    }

    void load(Entry &e, const FileIdentity &id, const unsigned char *first)
    {
        dbf::Layout layout = dbf::parseFileHeader(first, dbf::kFileHeaderSize, id.size, e.table);
        std::vector<unsigned char> header(layout.headerLength);
        e.file->readAt(0, header.data(), header.size());
        dbf::parseDescriptors(layout, header.data(), header.size(), id.size, e.table);
        size_t dataSize = static_cast<size_t>(layout.recordCount) * layout.recordLength;
        std::vector<unsigned char> data(dataSize);
        if (dataSize)
            e.file->readAt(layout.headerLength, data.data(), dataSize);

        auto snap = std::make_shared<TableSnapshot>();
        TableSnapshotData &d = *snap->d;
        d.path = e.path;
        d.table = e.table;
        d.header = std::move(header);
        d.fileRecords = layout.recordCount;
        d.device = static_cast<uint64_t>(id.device);
        d.inode = static_cast<uint64_t>(id.inode);
        d.setLayout(std::move(layout));
        const dbf::Layout &l = d.layout;
        size_t nf = d.fieldCount;
        size_t live = 0;
        for (uint32_t r = 0; r < l.recordCount; ++r)
            if (data[static_cast<size_t>(r) * l.recordLength] != dbf::kDeletedMark)
                ++live;
        d.cells.resize(live * nf);
        d.rowSlot.reserve(live);
        d.rowRecord.reserve(live);
        // Texts repeat a lot (localities, claim groups): each distinct text of a field is
        // decoded once and shared by its cells.
        std::vector<std::unordered_map<std::string_view, std::shared_ptr<const std::string>>> interned(nf);
        size_t slot = 0;
        for (uint32_t r = 0; r < l.recordCount; ++r) {
            const unsigned char *rec = data.data() + static_cast<size_t>(r) * l.recordLength;
            if (rec[0] == dbf::kDeletedMark)
                continue;
            Value *out = d.cells.data() + slot * nf;
            for (size_t f = 0; f < nf; ++f) {
                const FieldInfo &field = l.fields[f];
                std::string_view bytes(reinterpret_cast<const char *>(rec + l.offsets[f]),
                                       static_cast<size_t>(field.length));
                if (field.type != 'C') {
                    out[f] = dbf::decodeNonText(field.type, bytes);
                    continue;
                }
                const std::string_view t = dbf::trimTextBytes(bytes);
                if (t.empty()) {
                    out[f] = Value::text(std::shared_ptr<const std::string>());
                    continue;
                }
                auto &pool = interned[f];
                auto it = pool.find(t);
                if (it == pool.end())
                    it = pool.emplace(t, std::make_shared<const std::string>(dbf::decodeTextUtf8(t))).first;
                out[f] = Value::text(it->second);
            }
            d.rowSlot.push_back(static_cast<uint32_t>(slot));
            d.rowRecord.push_back(r);
            ++slot;
        }
        e.snapshot = std::move(snap);
        e.identity = id;
        std::memcpy(e.header, first, dbf::kFileHeaderSize);
        e.valid = true;
    }

    void apply(Entry &e, PendingChanges &pending);
    void applyToSnapshot(TableSnapshotData &d, PendingChanges &pending, uint32_t firstAppended);

    struct Rewrite {
        std::vector<FieldInfo> fields;
        std::vector<int> source; // per new field: old field index, or -1 for a new blank field
        bool dropDeleted = false;
    };
    void rewrite(std::string_view path, const std::function<Rewrite(const dbf::Layout &)> &plan);

    void holdExclusive(Entry &e)
    {
        if (e.exclusiveHolds == 0) {
            if (e.lockDepth > 0)
                throw Error("Table is in use by this statement: " + e.table);
            if (!e.file->lockTry(dbf::kOpenLockOffset, 1, TableFile::Mode::Exclusive, busyTimeoutMs))
                throw Error("Table is in use by another program: " + e.table);
        }
        ++e.exclusiveHolds;
    }

    void releaseExclusive(Entry &e)
    {
        if (--e.exclusiveHolds > 0)
            return;
        if (e.sharedHolds > 0)
            e.file->lockWait(dbf::kOpenLockOffset, 1, TableFile::Mode::Shared); // back to shared
        else if (e.lockDepth == 0)
            e.file->unlock(dbf::kOpenLockOffset, 2);
    }

    void holdShared(Entry &e)
    {
        if (e.exclusiveHolds == 0 && e.sharedHolds == 0 && e.lockDepth == 0) {
            if (!e.file->lockTry(dbf::kOpenLockOffset, 1, TableFile::Mode::Shared, busyTimeoutMs))
                throw Error("Table is opened exclusively by another program: " + e.table);
        }
        ++e.sharedHolds;
    }

    void releaseShared(Entry &e)
    {
        if (--e.sharedHolds == 0 && e.exclusiveHolds == 0 && e.lockDepth == 0)
            e.file->unlock(dbf::kOpenLockOffset, 1);
    }
};

void TableStore::Impl::apply(Entry &e, PendingChanges &pending)
{
    TableSnapshotData &d = *e.snapshot->d;
    TableFile &f = *e.file;
    if (!f.writable())
        throw Error("Table is read-only: " + e.table);
    const dbf::Layout &l = d.layout;
    uint64_t newRecords = static_cast<uint64_t>(d.fileRecords) + pending.appends.size();
    if (l.headerLength + newRecords * l.recordLength + 1 > dbf::kMaxFileSize || newRecords > 0xFFFFFFFFu)
        throw Error("Table is full: " + e.table);

    std::vector<unsigned char> header = d.header;
    bool wholeHeader = false;
    if (header[dbf::kOffIndexFlag] != 0) {
        // A production index of another program that we do not maintain: it would go stale
        // with our first write, so it goes and the table no longer claims it.
        deleteCompanion(e.path, ".mdx");
        header[dbf::kOffIndexFlag] = 0;
        for (size_t pos = dbf::kFileHeaderSize; pos + dbf::kDescriptorSize <= header.size()
             && header[pos] != dbf::kHeaderTerminator;
             pos += dbf::kDescriptorSize)
            header[pos + dbf::kDescIndexFlag] = 0;
        wholeHeader = true;
    }
    uint32_t counter = dbf::getLe32(header.data() + dbf::kOffChangeCounter) + 1;
    dbf::putLe32(header.data() + dbf::kOffChangeCounter, counter);
    // The records this write touches, for other processes to read just those (refresh).
    uint32_t first = static_cast<uint32_t>(newRecords);
    uint32_t end = d.fileRecords;
    for (size_t i = 0; i < pending.appends.size(); ++i)
        pending.appends[i].record = d.fileRecords + static_cast<uint32_t>(i);
    if (!pending.appends.empty()) {
        first = d.fileRecords;
        end = static_cast<uint32_t>(newRecords);
    }
    if (!pending.updates.empty()) {
        first = std::min(first, pending.updates.begin()->first);
        end = std::max(end, pending.updates.rbegin()->first + 1);
    }
    if (!pending.removes.empty()) {
        first = std::min(first, *pending.removes.begin());
        end = std::max(end, *pending.removes.rbegin() + 1);
    }
    if (first > end)
        first = end;
    dbf::putLe32(header.data() + dbf::kOffLastWriteFirst, first);
    dbf::putLe32(header.data() + dbf::kOffLastWriteSpan, end - first);
    dbf::putLe32(header.data() + dbf::kOffRecordCount, static_cast<uint32_t>(newRecords));
    dbf::stampUpdateDate(header.data());

    try {
        for (const auto &[rec, row] : pending.updates)
            if (!pending.removes.count(rec))
                f.writeAt(l.recordOffset(rec), row.bytes.data(), row.bytes.size());
        for (uint32_t rec : pending.removes) {
            unsigned char mark = dbf::kDeletedMark;
            f.writeAt(l.recordOffset(rec), &mark, 1);
        }
        if (!pending.appends.empty()) {
            std::vector<unsigned char> buf;
            buf.reserve(pending.appends.size() * l.recordLength + 1);
            for (const auto &row : pending.appends)
                buf.insert(buf.end(), row.bytes.begin(), row.bytes.end());
            buf.push_back(dbf::kEndOfFile);
            f.writeAt(l.recordOffset(d.fileRecords), buf.data(), buf.size());
        }
        // The header goes last: a reader that does not lock never counts a record whose
        // bytes are not all on disk.
        f.writeAt(0, header.data(), wholeHeader ? header.size() : dbf::kFileHeaderSize);
    } catch (...) {
        e.valid = false;
        throw;
    }

    // Bring the cached contents along instead of reading the file again. A snapshot that
    // a caller still holds is left as it was, and a copy is changed.
    if (e.snapshot.use_count() > 1)
        e.snapshot = std::make_shared<TableSnapshot>(*e.snapshot);
    TableSnapshotData &nd = *e.snapshot->d;
    uint32_t firstAppended = nd.fileRecords;
    nd.header = header;
    nd.layout.recordCount = static_cast<uint32_t>(newRecords);
    nd.layout.indexFlag = 0;
    applyToSnapshot(nd, pending, firstAppended);
    nd.fileRecords = static_cast<uint32_t>(newRecords);
    e.identity = f.identity();
    std::memcpy(e.header, header.data(), dbf::kFileHeaderSize);
    e.valid = true;
}

void TableStore::Impl::applyToSnapshot(TableSnapshotData &d, PendingChanges &pending, uint32_t firstAppended)
{
    size_t nf = d.fieldCount;
    for (auto &[rec, row] : pending.updates) {
        if (pending.removes.count(rec))
            continue;
        long r = d.rowOfRecord(rec);
        if (r < 0)
            continue;
        size_t slot = d.rowSlot[static_cast<size_t>(r)];
        for (size_t fi = 0; fi < nf; ++fi) {
            Value &cell = d.cells[slot * nf + fi];
            if (d.indexes[fi] && !(cell == row.values[fi])) {
                d.indexErase(*d.indexes[fi], static_cast<int>(fi), cell, static_cast<uint32_t>(r));
                d.indexInsert(*d.indexes[fi], static_cast<int>(fi), row.values[fi], static_cast<uint32_t>(r));
            }
            cell = std::move(row.values[fi]);
        }
    }
    if (!pending.removes.empty()) {
        std::vector<uint32_t> removedRows;
        for (uint32_t rec : pending.removes) {
            long r = d.rowOfRecord(rec);
            if (r >= 0)
                removedRows.push_back(static_cast<uint32_t>(r));
        }
        std::sort(removedRows.begin(), removedRows.end());
        size_t out = 0;
        size_t k = 0;
        for (size_t r = 0; r < d.rowSlot.size(); ++r) {
            if (k < removedRows.size() && removedRows[k] == r) {
                size_t slot = d.rowSlot[r];
                for (size_t fi = 0; fi < nf; ++fi)
                    d.cells[slot * nf + fi] = Value();
                ++k;
                continue;
            }
            d.rowSlot[out] = d.rowSlot[r];
            d.rowRecord[out] = d.rowRecord[r];
            ++out;
        }
        d.rowSlot.resize(out);
        d.rowRecord.resize(out);
        auto remap = [&](std::vector<uint32_t> &rows) {
            size_t w = 0;
            for (uint32_t row : rows) {
                auto it = std::lower_bound(removedRows.begin(), removedRows.end(), row);
                if (it != removedRows.end() && *it == row)
                    continue;
                rows[w++] = row - static_cast<uint32_t>(it - removedRows.begin());
            }
            rows.resize(w);
        };
        for (auto &ix : d.indexes) {
            if (!ix)
                continue;
            for (auto it = ix->texts.begin(); it != ix->texts.end();) {
                remap(it->second);
                it = it->second.empty() ? ix->texts.erase(it) : std::next(it);
            }
            for (auto it = ix->numbers.begin(); it != ix->numbers.end();) {
                remap(it->second);
                it = it->second.empty() ? ix->numbers.erase(it) : std::next(it);
            }
        }
    }
    (void)firstAppended;
    for (auto &row : pending.appends) {
        size_t slot = d.cells.size() / (nf ? nf : 1);
        auto newRow = static_cast<uint32_t>(d.rowSlot.size());
        for (size_t fi = 0; fi < nf; ++fi)
            if (d.indexes[fi])
                d.indexInsert(*d.indexes[fi], static_cast<int>(fi), row.values[fi], newRow);
        for (auto &v : row.values)
            d.cells.push_back(std::move(v));
        d.rowSlot.push_back(static_cast<uint32_t>(slot));
        d.rowRecord.push_back(row.record);
    }
}

void TableStore::Impl::rewrite(std::string_view path, const std::function<Rewrite(const dbf::Layout &)> &plan)
{
    std::shared_ptr<Entry> e = openLocked(path, Use::Exclusive);
    struct Release {
        Impl &impl;
        std::shared_ptr<Entry> e;
        ~Release() { impl.releaseExclusive(*e); }
    } release{*this, e};
    if (!e->file->writable())
        throw Error("Table is read-only: " + e->table);

    FileIdentity id = e->file->identity();
    unsigned char first[dbf::kFileHeaderSize];
    if (id.size < dbf::kFileHeaderSize)
        throw Error("Table file is damaged: " + e->table + " (shorter than a table header)");
    e->file->readAt(0, first, sizeof first);
    dbf::Layout old = dbf::parseFileHeader(first, sizeof first, id.size, e->table);
    std::vector<unsigned char> oldHeader(old.headerLength);
    e->file->readAt(0, oldHeader.data(), oldHeader.size());
    dbf::parseDescriptors(old, oldHeader.data(), oldHeader.size(), id.size, e->table);

    Rewrite r = plan(old);
    dbf::validateFields(r.fields, e->table);

    uint32_t newLength = 1;
    std::vector<uint32_t> newOffsets;
    for (const FieldInfo &fi : r.fields) {
        newOffsets.push_back(newLength);
        newLength += static_cast<uint32_t>(fi.length);
    }

    std::string tmpName(1, '.');
    tmpName.append(e->path.filename().string()).append(1, '.').append(std::to_string(::getpid())).append(".tmp");
    fs::path tmp = e->path.parent_path() / tmpName;
    int fd = ::open(tmp.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        throw Error("Cannot write a new copy of table " + e->table + ": " + std::strerror(errno));
    auto fail = [&](const std::string &why) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw Error(why);
    };
    dbf::adviseRandomAccess(fd);
    uint64_t written = 0;
    auto put = [&](const unsigned char *p, size_t n) {
        try {
            dbf::writePages(fd, written, p, n, e->table);
        } catch (const Error &err) {
            fail(err.what());
        }
        written += n;
    };

    // Count the records to keep first: the header carries the count.
    const size_t chunkRecords = 4096;
    std::vector<unsigned char> in(chunkRecords * old.recordLength);
    uint32_t kept = 0;
    for (uint32_t base = 0; base < old.recordCount; base += chunkRecords) {
        uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(chunkRecords), old.recordCount - base);
        e->file->readAt(old.recordOffset(base), in.data(), static_cast<size_t>(n) * old.recordLength);
        for (uint32_t i = 0; i < n; ++i)
            if (!r.dropDeleted || in[static_cast<size_t>(i) * old.recordLength] != dbf::kDeletedMark)
                ++kept;
    }
    uint64_t newSize = r.fields.size() * dbf::kDescriptorSize + dbf::kFileHeaderSize + 1
        + static_cast<uint64_t>(kept) * newLength + 1;
    if (newSize > dbf::kMaxFileSize || newLength > 65535)
        fail("Table would be too large: " + e->table);

    std::vector<unsigned char> header = dbf::buildHeader(
        r.fields, kept, dbf::getLe32(first + dbf::kOffChangeCounter) + 1);
    if (old.languageDriver != 0)
        header[dbf::kOffLanguageDriver] = old.languageDriver;
    put(header.data(), header.size());

    std::vector<unsigned char> out;
    out.reserve(chunkRecords * newLength + 1);
    for (uint32_t base = 0; base < old.recordCount; base += chunkRecords) {
        uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(chunkRecords), old.recordCount - base);
        e->file->readAt(old.recordOffset(base), in.data(), static_cast<size_t>(n) * old.recordLength);
        out.clear();
        for (uint32_t i = 0; i < n; ++i) {
            const unsigned char *rec = in.data() + static_cast<size_t>(i) * old.recordLength;
            if (r.dropDeleted && rec[0] == dbf::kDeletedMark)
                continue;
            size_t at = out.size();
            out.resize(at + newLength, ' ');
            out[at] = rec[0] == dbf::kDeletedMark ? dbf::kDeletedMark : dbf::kLiveMark;
            for (size_t fi = 0; fi < r.fields.size(); ++fi) {
                int src = r.source[fi];
                if (src < 0)
                    continue;
                const FieldInfo &of = old.fields[static_cast<size_t>(src)];
                const FieldInfo &nfield = r.fields[fi];
                size_t n2 = static_cast<size_t>(std::min(of.length, nfield.length));
                std::memcpy(out.data() + at + newOffsets[fi], rec + old.offsets[static_cast<size_t>(src)], n2);
            }
        }
        put(out.data(), out.size());
    }
    unsigned char eof = dbf::kEndOfFile;
    put(&eof, 1);
    struct stat st {};
    if (::stat(e->path.c_str(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);
    if (::fsync(fd) != 0)
        fail("Cannot write a new copy of table " + e->table + ": " + std::strerror(errno));
    ::close(fd);
    if (::rename(tmp.c_str(), e->path.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw Error("Cannot replace table " + e->table + ": " + std::strerror(err));
    }
    deleteCompanion(e->path, ".mdx");
    e->valid = false;
    forget(e);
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

std::shared_ptr<const TableSnapshot> TableStore::read(std::string_view path)
{
    std::lock_guard guard(d->mutex);
    FileIdentity id;
    std::shared_ptr<Entry> e = d->openLocked(path, Impl::Use::Read, &id);
    struct Unlock {
        Impl &impl;
        Entry &e;
        ~Unlock() { impl.unlock(e); }
    } unlock{*d, *e};
    if (e->writing)
        return e->snapshot; // read inside this process's own write: fresh already
    d->refresh(*e, id);
    return e->snapshot;
}

void TableStore::write(std::string_view path, const std::function<void(TableWriter &)> &fn)
{
    std::lock_guard guard(d->mutex);
    FileIdentity id;
    std::shared_ptr<Entry> e = d->openLocked(path, Impl::Use::Write, &id);
    struct Unlock {
        Impl &impl;
        Entry &e;
        ~Unlock() { impl.unlock(e); }
    } unlock{*d, *e};
    d->refresh(*e, id);
    PendingChanges pending;
    pending.snap = e->snapshot->d.get();
    {
        std::shared_ptr<TableSnapshot> keep = e->snapshot;
        TableWriter writer(*keep, pending);
        fn(writer);
    }
    if (pending.count() == 0)
        return;
    d->apply(*e, pending);
}

void TableStore::create(std::string_view path, const std::vector<FieldInfo> &fields)
{
    std::lock_guard guard(d->mutex);
    std::string table(path);
    dbf::validateFields(fields, table);
    fs::path p(normalise(path));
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
    d->aliases.erase(table);
    d->lastEntry.erase(table);
    e->valid = false;
    d->forget(e);
}

void TableStore::alter(std::string_view path, const std::vector<FieldInfo> &add,
                       const std::vector<std::string> &dropNames)
{
    std::lock_guard guard(d->mutex);
    std::string table(path);
    d->rewrite(path, [&](const dbf::Layout &old) {
        Impl::Rewrite r;
        std::set<std::string> dropped;
        for (const std::string &name : dropNames) {
            bool found = std::any_of(old.fields.begin(), old.fields.end(), [&](const FieldInfo &f) {
                return upperAscii(f.name) == upperAscii(name);
            });
            if (!found)
                throw Error("Invalid field name: " + name + " (table " + table + ")");
            dropped.insert(upperAscii(name));
        }
        for (size_t i = 0; i < old.fields.size(); ++i) {
            if (dropped.count(upperAscii(old.fields[i].name)))
                continue;
            r.fields.push_back(old.fields[i]);
            r.source.push_back(static_cast<int>(i));
        }
        for (const FieldInfo &f : add) {
            r.fields.push_back(f);
            r.source.push_back(-1);
        }
        return r;
    });
}

void TableStore::pack(std::string_view path)
{
    std::lock_guard guard(d->mutex);
    d->rewrite(path, [](const dbf::Layout &old) {
        Impl::Rewrite r;
        r.fields = old.fields;
        for (size_t i = 0; i < old.fields.size(); ++i)
            r.source.push_back(static_cast<int>(i));
        r.dropDeleted = true;
        return r;
    });
}

void TableStore::widenCharField(std::string_view path, std::string_view field, int newLength)
{
    std::lock_guard guard(d->mutex);
    std::string table(path);
    std::string name(field);
    d->rewrite(path, [&](const dbf::Layout &old) {
        Impl::Rewrite r;
        r.fields = old.fields;
        int found = -1;
        for (size_t i = 0; i < old.fields.size(); ++i) {
            r.source.push_back(static_cast<int>(i));
            if (upperAscii(old.fields[i].name) == upperAscii(name))
                found = static_cast<int>(i);
        }
        if (found < 0)
            throw Error("Invalid field name: " + name + " (table " + table + ")");
        FieldInfo &f = r.fields[static_cast<size_t>(found)];
        if (f.type != 'C')
            throw Error("Field is not a text field: " + name + " (table " + table + ")");
        if (newLength < f.length)
            throw Error("Field " + name + " of table " + table + " is " + std::to_string(f.length)
                        + " characters wide; it cannot be made narrower");
        f.length = newLength;
        return r;
    });
}

std::vector<FieldInfo> TableStore::fields(std::string_view path)
{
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

void TableStore::clear()
{
    std::lock_guard guard(d->mutex);
    d->aliases.clear();
    d->lastEntry.clear();
    d->entries.clear();
}

} // namespace kadrela::engine
