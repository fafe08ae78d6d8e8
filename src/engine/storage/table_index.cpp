// The index file beside a table (index_file.*): reading one key's records through it,
// keeping it true with every write of ours, and writing it anew when another program
// changed the table behind it.

#include "engine/dbf/byte_order.h"
#include "engine/error.h"
#include "engine/storage/store_internals.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <optional>

namespace kadrela::engine {

using dbf::FileIdentity;

namespace {

// After this many statements of one process through the index file, and once they have
// read a quarter of the table's records, the table is read in full and cached: a process
// that visits most households is better served so. One that visits a part of the town
// (one locality's households) keeps reading only their records, and holds none of them
// past its statement.
constexpr int kLookupOpensBeforeFullRead = 64;

bool readsWhole(const Entry &e)
{
    return e.lookupOpens >= kLookupOpensBeforeFullRead && e.lookupRecords * 4 >= e.lookupRecordsInFile;
}

struct StatementLock {
    TableStore::Impl &impl;
    Entry &e;
    ~StatementLock() { impl.unlock(e); }
};

bool isNumberField(const std::vector<FieldInfo> &fields, int field)
{
    if (field < 0)
        return false;
    const char type = fields[static_cast<size_t>(field)].type;
    return type == 'N' || type == 'F';
}

// The key of a record's indexed field; nullopt for a deleted record or a blank key.
std::optional<double> keyOfRecord(const dbf::Layout &l, int field, const unsigned char *record)
{
    if (record[0] != dbf::kLiveMark)
        return std::nullopt;
    const auto f = static_cast<size_t>(field);
    const Value v = dbf::decodeNonText(
        l.fields[f].type,
        std::string_view(reinterpret_cast<const char *>(record + l.offsets[f]), static_cast<size_t>(l.fields[f].length)));
    if (v.isNull())
        return std::nullopt;
    return v.asNumber();
}

int indexedField(const TableSnapshot &s, const std::string &name)
{
    const int field = s.fieldIndex(name);
    return isNumberField(s.fields(), field) ? field : -1;
}

} // namespace

std::shared_ptr<TableSnapshot> TableStore::Impl::openThroughIndex(Entry &e, const FileIdentity &id)
{
    if (id.size < dbf::kFileHeaderSize)
        return nullptr;
    unsigned char first[dbf::kFileHeaderSize];
    e.file->readAt(0, first, sizeof first);
    if (first[kOffTransactionFlag] != 0)
        return nullptr; // recovery first: the full read sees to it
    std::optional<index_file::IndexFile> ix = index_file::IndexFile::open(e.path, false);
    if (!ix)
        return nullptr;
    if (ix->stamp() != index_file::stampOf(id, first)) {
        // Another program changed the table (or our write died before the index's): read
        // it whole, as the caller would, and write the index anew from it.
        try {
            refresh(e, id);
            writeIndexWhole(e, ix->field());
        } catch (const HotTable &) {
        } catch (const Error &) {
        }
        return nullptr;
    }
    std::shared_ptr<TableSnapshot> snap = snapshotOfHeader(e, id, first);
    TableSnapshotData &d = *snap->d;
    if (!dbf::firstMemoField(d.layout).empty())
        return nullptr;
    const int field = snap->fieldIndex(ix->field());
    if (!isNumberField(d.layout.fields, field))
        return nullptr;
    d.partial = std::make_unique<PartialRows>();
    d.partial->field = field;
    return snap;
}

void TableStore::Impl::openForWrite(Entry &e, const FileIdentity &id)
{
    if ((e.valid && e.snapshot) || readsWhole(e) || e.foreign
        || id.size < dbf::kFileHeaderSize) {
        refresh(e, id);
        return;
    }
    unsigned char first[dbf::kFileHeaderSize];
    e.file->readAt(0, first, sizeof first);
    if (first[kOffTransactionFlag] != 0) {
        refresh(e, id); // recovery first
        return;
    }
    std::shared_ptr<TableSnapshot> snap = openThroughIndex(e, id);
    if (!snap) {
        if (e.valid && e.snapshot)
            return; // a stale index file, written anew from a full read just now
        if (std::filesystem::exists(index_file::pathFor(e.path))) {
            refresh(e, id);
            return;
        }
        snap = snapshotOfHeader(e, id, first);
        if (!dbf::firstMemoField(snap->d->layout).empty()) {
            refresh(e, id);
            return;
        }
        snap->d->partial = std::make_unique<PartialRows>();
    }
    snap->d->partial->held = true;
    ++e.lookupOpens;
    e.snapshot = std::move(snap);
    e.identity = id;
    std::memcpy(e.header, first, sizeof first);
    e.valid = true;
}

void TableStore::Impl::dropHeldRows(Entry &e)
{
    if (e.snapshot && e.snapshot->d->partial) {
        if (e.snapshot->d->partial->complete && e.snapshot->d->partial->fileOrder) {
            // The whole table read, in file order, with the write's changes: the table's
            // cached contents from now on.
            e.snapshot->d->partial.reset();
            return;
        }
        // Contents that had to read the whole table out of file order: the next
        // statements read it whole and keep it, rather than once more for each write.
        if (e.snapshot->d->partial->complete) {
            e.lookupOpens = std::max(e.lookupOpens, kLookupOpensBeforeFullRead);
            e.lookupRecords = e.lookupRecordsInFile;
        }
        e.snapshot.reset();
        e.valid = false;
    }
}

std::shared_ptr<const TableSnapshot> TableStore::Impl::readFileWhole(const std::string &path)
{
    std::lock_guard guard(mutex);
    FileIdentity id;
    std::shared_ptr<Entry> e = openLocked(path, Use::Read, &id);
    StatementLock unlock{*this, *e};
    if (id.size < dbf::kFileHeaderSize)
        throw Error("Table file is damaged: " + e->table + " (shorter than a table header)");
    unsigned char first[dbf::kFileHeaderSize];
    e->file->readAt(0, first, sizeof first);
    return loadSnapshot(*e, id, first);
}

bool TableStore::Impl::readKeyThroughIndex(const TableSnapshotData &d, double key, std::vector<uint32_t> &records,
                                           std::vector<unsigned char> &bytes)
{
    std::lock_guard guard(mutex);
    FileIdentity id;
    std::shared_ptr<Entry> e = openLocked(d.path.string(), Use::Read, &id);
    StatementLock unlock{*this, *e};
    if ((e->tx && e->tx != currentTransaction()) || static_cast<uint64_t>(id.inode) != d.inode
        || id.size < dbf::kFileHeaderSize)
        return false; // another thread's transaction, or another file: the store's read knows
    unsigned char first[dbf::kFileHeaderSize];
    e->file->readAt(0, first, sizeof first);
    if (first[kOffTransactionFlag] != 0)
        return false;
    std::optional<index_file::IndexFile> ix = index_file::IndexFile::open(e->path, false);
    if (!ix || ix->stamp() != index_file::stampOf(id, first))
        return false;
    if (!e->indexChanges || e->indexChangesToken != ix->changesToken()) {
        auto changes = std::make_shared<index_file::Deltas>();
        if (!ix->readChanges(*changes))
            return false;
        e->indexChanges = std::move(changes);
        e->indexChangesToken = ix->changesToken();
    }
    if (!ix->lookup(key, *e->indexChanges, records))
        return false;
    const dbf::Layout &l = d.layout;
    const uint32_t count = dbf::getLe32(first + dbf::kOffRecordCount);
    e->lookupRecords += records.size();
    e->lookupRecordsInFile = count;
    if (dbf::getLe16(first + dbf::kOffHeaderLength) != l.headerLength
        || dbf::getLe16(first + dbf::kOffRecordLength) != l.recordLength)
        return false;
    bytes.resize(records.size() * l.recordLength);
    // Neighbouring records in one read each.
    for (size_t i = 0; i < records.size();) {
        size_t j = i + 1;
        while (j < records.size() && records[j] == records[j - 1] + 1)
            ++j;
        if (records[j - 1] >= count)
            return false;
        e->file->readAt(l.recordOffset(records[i]), bytes.data() + i * l.recordLength, (j - i) * l.recordLength);
        i = j;
    }
    // Every record the index names must carry the key: a wrong index is caught, not believed.
    for (size_t i = 0; i < records.size(); ++i) {
        const std::optional<double> k = keyOfRecord(l, d.partial->field, bytes.data() + i * l.recordLength);
        if (!k || *k != key)
            return false;
    }
    return true;
}

void TableStore::Impl::writeIndexWhole(Entry &e, const std::string &field)
{
    // Contents that hold only some of the records read the rest from the file, as the
    // write just left it.
    std::shared_ptr<const TableSnapshot> contents = e.snapshot;
    if (contents->d->partial)
        contents = loadSnapshot(e, e.identity, e.header);
    const TableSnapshot &s = *contents;
    const int f = indexedField(s, field);
    if (f < 0) {
        // The field has gone (ALTER) or is no number: the index goes too.
        ::unlink(index_file::pathFor(e.path).c_str());
        return;
    }
    const TableSnapshotData &d = *s.d;
    std::vector<std::pair<double, uint32_t>> entries;
    entries.reserve(d.rowSlot.size());
    Value held;
    for (size_t row = 0; row < d.rowSlot.size(); ++row) {
        const Value &v = d.cell(row, f, held);
        if (v.isNumber())
            entries.emplace_back(v.asNumber(), d.rowRecord[row]);
    }
    index_file::writeWhole(e.path, d.layout.fields[static_cast<size_t>(f)].name, std::move(entries),
                           index_file::stampOf(e.identity, e.header), durable);
    e.indexChanges.reset();
}

IndexUpkeep TableStore::Impl::beginIndexUpkeep(Entry &e, const index_file::Stamp &before)
{
    IndexUpkeep u;
    u.file = index_file::IndexFile::open(e.path, true);
    if (!u.file)
        return u;
    u.field = indexedField(*e.snapshot, u.file->field());
    u.current = u.file->stamp() == before;
    return u;
}

void TableStore::Impl::finishIndexUpkeep(Entry &e, IndexUpkeep &u)
{
    if (!u.file)
        return;
    try {
        if (u.active() && u.file->changes() + u.changes.size() <= index_file::changeLimit(u.file->entries()))
            u.file->append(u.changes, index_file::stampOf(e.identity, e.header));
        else
            writeIndexWhole(e, u.file->field());
    } catch (const Error &) {
        // The file keeps the stamp of the table before this write: readers pass it by
        // and the next write or full read writes it anew.
    }
}

// --- the public face ------------------------------------------------------------------

std::shared_ptr<const TableSnapshot> TableStore::readForLookups(std::string_view path)
{
    std::lock_guard guard(d->mutex);
    // The usual case, a table this process has read: straight to the cached contents,
    // without locking the table twice.
    if (auto last = d->lastEntry.find(std::string(path)); last != d->lastEntry.end())
        if (std::shared_ptr<Entry> e = last->second.lock();
            e && ((e->valid && e->snapshot) || e->tx || readsWhole(*e)))
            return read(path);
    {
        FileIdentity id;
        std::shared_ptr<Entry> e = d->openLocked(path, Impl::Use::Read, &id);
        StatementLock unlock{*d, *e};
        if (!e->tx && !e->writing && !(e->valid && e->snapshot) && !readsWhole(*e))
            if (std::shared_ptr<TableSnapshot> snap = d->openThroughIndex(*e, id)) {
                ++e->lookupOpens;
                return snap;
            }
    }
    return read(path);
}

void TableStore::keepIndexFile(std::string_view path, std::string_view field)
{
    std::lock_guard guard(d->mutex);
    read(path); // recovery and the contents, cached
    FileIdentity id;
    std::shared_ptr<Entry> e = d->openLocked(path, Impl::Use::Read, &id);
    StatementLock unlock{*d, *e};
    if (e->tx)
        throw Error("Table is being changed by a transaction of this program: " + e->table);
    d->refresh(*e, id);
    if (indexedField(*e->snapshot, std::string(field)) < 0)
        throw Error("Invalid field name: " + std::string(field) + " (table " + e->table + ", a number field)");
    d->writeIndexWhole(*e, std::string(field));
}

// --- the rows of a snapshot opened through the index file -------------------------------

void TableSnapshotData::appendRow(uint32_t record, std::vector<Value> values)
{
    const auto row = static_cast<uint32_t>(rowSlot.size());
    for (size_t f = 0; f < fieldCount; ++f)
        if (indexes[f])
            indexInsert(*indexes[f], static_cast<int>(f), values[f], row);
    rowSlot.push_back(addSlot(values));
    rowRecord.push_back(record);
    partial->records.insert(record);
    if (partial->rowByRecordBuilt)
        partial->rowByRecord.emplace(record, row);
}

const std::vector<uint32_t> &TableSnapshotData::partialRowsOf(double key)
{
    static const std::vector<uint32_t> none;
    if (!partial->keysRead.count(key)) {
        std::vector<uint32_t> records;
        std::vector<unsigned char> bytes;
        if (!TableStore::instance().impl().readKeyThroughIndex(*this, key, records, bytes)) {
            completeRows();
            return indexFor(partial->field).numbers.count(key) ? indexFor(partial->field).numbers[key] : none;
        }
        for (size_t i = 0; i < records.size(); ++i) {
            if (partial->records.count(records[i]))
                continue; // read before under the key it had then, or changed here since
            std::vector<Value> values(fieldCount);
            decodeRecord(bytes.data() + i * layout.recordLength, values.data());
            appendRow(records[i], std::move(values));
        }
        partial->keysRead.insert(key);
    }
    // The rows that carry the key here: those read for it, and those a write of this
    // process's own gave it.
    HashIndex &ix = indexFor(partial->field);
    auto found = ix.numbers.find(key);
    return found == ix.numbers.end() ? none : found->second;
}

void TableSnapshotData::completeRows()
{
    TableStore::Impl &store = TableStore::instance().impl();
    const std::shared_ptr<const TableSnapshot> whole =
        partial->held ? store.readFileWhole(path.string()) : TableStore::instance().read(path.string());
    partial->complete = true;
    if (partial->records.empty() && !partial->held) {
        partial->whole = whole;
        return;
    }
    if (partial->records.empty() && whole.use_count() == 1) {
        // Nothing read or changed here yet: the rows read are these contents' own, in file
        // order, without a copy.
        TableSnapshotData &read = *whole->d;
        std::swap(cells, read.cells);
        rowSlot.swap(read.rowSlot);
        rowRecord.swap(read.rowRecord);
        for (auto &ix : indexes)
            ix.reset(); // built over no rows
        partial->fileOrder = true;
        return;
    }
    for (size_t r = 0; r < whole->rowCount(); ++r) {
        if (partial->records.count(whole->recordNumber(r)))
            continue;
        std::vector<Value> values(fieldCount);
        for (size_t f = 0; f < fieldCount; ++f)
            values[f] = whole->at(r, static_cast<int>(f));
        appendRow(whole->recordNumber(r), std::move(values));
    }
}

} // namespace kadrela::engine
