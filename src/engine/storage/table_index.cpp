// The index file beside a table (index_file.*): reading one key's records through it,
// keeping it true with every write of ours, and writing it anew when another program
// changed the table behind it.

#include "engine/dbf/byte_order.h"
#include "engine/error.h"
#include "engine/storage/store_internals.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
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

// KeyedReads alive in this thread: its statements keep reading key by key however much
// of a table they have read.
thread_local int keyedReadsDepth = 0;

bool readsWhole(const Entry &e)
{
    return keyedReadsDepth == 0 && e.lookupOpens >= kLookupOpensBeforeFullRead
           && e.lookupRecords * 4 >= e.lookupRecordsInFile;
}

struct StatementLock {
    TableStore::Impl &impl;
    Entry &e;
    ~StatementLock() { impl.unlock(e); }
};

// The fields an index file can key: numbers and texts.
bool isIndexableField(const std::vector<FieldInfo> &fields, int field)
{
    if (field < 0)
        return false;
    const char type = fields[static_cast<size_t>(field)].type;
    return type == 'N' || type == 'F' || type == 'C';
}

int indexedField(const TableSnapshot &s, const std::string &name)
{
    const int field = s.fieldIndex(name);
    return isIndexableField(s.fields(), field) ? field : -1;
}

} // namespace

std::shared_ptr<TableSnapshot> TableStore::Impl::openThroughIndex(Entry &e, const FileIdentity &id)
{
    if (id.size < dbf::kFileHeaderSize)
        return nullptr;
    const std::vector<std::string> &names = indexFieldsOf(e);
    if (names.empty())
        return nullptr;
    unsigned char first[dbf::kFileHeaderSize];
    e.file->readAt(0, first, sizeof first);
    if (first[kOffTransactionFlag] != 0)
        return nullptr; // recovery first: the full read sees to it
    const index_file::Stamp now = index_file::stampOf(id, first);
    std::vector<std::string> current;
    std::vector<std::string> stale;
    for (const std::string &name : names) {
        std::optional<index_file::IndexFile> ix = index_file::IndexFile::open(e.path, name, false);
        if (!ix)
            continue;
        (ix->stamp() == now ? current : stale).push_back(name);
    }
    if (!stale.empty()) {
        // Another program changed the table (or our write died before the index's): read
        // it whole, as the caller would, and write the stale indexes anew from it.
        try {
            refresh(e, id);
            for (const std::string &name : stale)
                writeIndexWhole(e, name);
        } catch (const HotTable &) {
        } catch (const Error &) {
        }
        return nullptr;
    }
    std::shared_ptr<TableSnapshot> snap = snapshotOfHeader(e, id, first);
    TableSnapshotData &d = *snap->d;
    if (!dbf::firstMemoField(d.layout).empty())
        return nullptr;
    auto partial = std::make_unique<PartialRows>();
    for (const std::string &name : current)
        if (const int field = indexedField(*snap, name); field >= 0)
            partial->fields.push_back(field);
    if (partial->fields.empty())
        return nullptr;
    d.partial = std::move(partial);
    return snap;
}

const std::vector<std::string> &TableStore::Impl::indexFieldsOf(Entry &e)
{
    if (!e.indexFields)
        e.indexFields = index_file::fieldsBeside(e.path);
    return *e.indexFields;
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
        if (!indexFieldsOf(e).empty()) {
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

bool TableStore::Impl::readKeyThroughIndex(const TableSnapshotData &d, int field, const index_file::Key &key,
                                           std::vector<uint32_t> &records, std::vector<unsigned char> &bytes)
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
    const std::string &name = d.layout.fields[static_cast<size_t>(field)].name;
    std::optional<index_file::IndexFile> ix = index_file::IndexFile::open(e->path, name, false);
    if (!ix || ix->stamp() != index_file::stampOf(id, first))
        return false;
    Entry::IndexChanges &known = e->indexChanges[ix->field()];
    if (!known.changes || known.token != ix->changesToken()) {
        auto changes = std::make_shared<index_file::Deltas>();
        if (!ix->readChanges(*changes))
            return false;
        known.changes = std::move(changes);
        known.token = ix->changesToken();
    }
    if (!ix->lookup(key, *known.changes, records))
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
    std::string found;
    for (size_t i = 0; i < records.size(); ++i)
        if (!d.recordIndexFileKey(field, bytes.data() + i * l.recordLength, found) || found != key)
            return false;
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
    std::string name = field;
    for (char &c : name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const int f = indexedField(s, name);
    e.indexChanges.erase(name);
    indexFieldsOf(e);
    std::vector<std::string> &fields = *e.indexFields;
    if (f < 0) {
        // The field has gone (ALTER) or cannot be keyed: the index goes too.
        ::unlink(index_file::pathFor(e.path, name).c_str());
        fields.erase(std::remove(fields.begin(), fields.end(), name), fields.end());
        return;
    }
    const TableSnapshotData &d = *s.d;
    std::vector<std::pair<index_file::Key, uint32_t>> entries;
    entries.reserve(d.rowSlot.size());
    Value held;
    std::string key;
    for (size_t row = 0; row < d.rowSlot.size(); ++row)
        if (d.indexFileKey(f, d.cell(row, f, held), key))
            entries.emplace_back(key, d.rowRecord[row]);
    const FieldInfo &info = d.layout.fields[static_cast<size_t>(f)];
    index_file::writeWhole(e.path, name, info.type == 'C' ? 'C' : 'N', std::move(entries),
                           index_file::stampOf(e.identity, e.header), durable);
    if (std::find(fields.begin(), fields.end(), name) == fields.end())
        fields.push_back(name);
}

IndexUpkeeps TableStore::Impl::beginIndexUpkeep(Entry &e, const index_file::Stamp &before)
{
    IndexUpkeeps all;
    for (const std::string &name : indexFieldsOf(e)) {
        IndexUpkeep u;
        u.file = index_file::IndexFile::open(e.path, name, true);
        if (!u.file)
            continue;
        u.field = indexedField(*e.snapshot, u.file->field());
        u.current = u.file->stamp() == before;
        all.push_back(std::move(u));
    }
    return all;
}

void TableStore::Impl::finishIndexUpkeep(Entry &e, IndexUpkeeps &all)
{
    for (IndexUpkeep &u : all) {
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
}

// --- the public face ------------------------------------------------------------------

void TableStore::keepReadingByKey(bool keep)
{
    keyedReadsDepth += keep ? 1 : -1;
}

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
    const int f = indexedField(*e->snapshot, std::string(field));
    if (f < 0)
        throw Error("Invalid field name: " + std::string(field) + " (table " + e->table + ", a number or text field)");
    d->writeIndexWhole(*e, e->snapshot->fields()[static_cast<size_t>(f)].name);
    ::unlink(index_file::formerPathFor(e->path).c_str()); // the first format's, read no more
}

std::optional<std::vector<std::string>> TableStore::indexedTexts(std::string_view path, std::string_view field)
{
    std::lock_guard guard(d->mutex);
    FileIdentity id;
    std::shared_ptr<Entry> e = d->openLocked(path, Impl::Use::Read, &id);
    StatementLock unlock{*d, *e};
    if (e->tx || e->writing || id.size < dbf::kFileHeaderSize)
        return std::nullopt; // this process's own changes, not in the file yet
    unsigned char first[dbf::kFileHeaderSize];
    e->file->readAt(0, first, sizeof first);
    if (first[kOffTransactionFlag] != 0)
        return std::nullopt;
    std::optional<index_file::IndexFile> ix = index_file::IndexFile::open(e->path, std::string(field), false);
    if (!ix || ix->stamp() != index_file::stampOf(id, first) || ix->kind() != 'C')
        return std::nullopt;
    index_file::Deltas changes;
    std::vector<std::string> keys;
    if (!ix->readChanges(changes) || !ix->keys(changes, keys))
        return std::nullopt;
    return keys;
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

bool TableSnapshotData::indexFileKey(int field, const Value &v, std::string &key) const
{
    std::string text;
    double number = 0;
    if (!keyOf(field, v, text, number))
        return false;
    key = layout.fields[static_cast<size_t>(field)].type == 'C' ? std::move(text) : index_file::numberKey(number);
    return true;
}

bool TableSnapshotData::recordIndexFileKey(int field, const unsigned char *record, std::string &key) const
{
    if (record[0] != dbf::kLiveMark)
        return false;
    const auto f = static_cast<size_t>(field);
    const FieldInfo &info = layout.fields[f];
    const std::string_view bytes(reinterpret_cast<const char *>(record + layout.offsets[f]),
                                 static_cast<size_t>(info.length));
    return indexFileKey(field,
                        info.type == 'C' ? Value::text(dbf::decodeTextUtf8(bytes)) : dbf::decodeNonText(info.type, bytes),
                        key);
}

const std::vector<uint32_t> &TableSnapshotData::partialRowsOf(int field, const Value &key, const std::string &text,
                                                              double number)
{
    static const std::vector<uint32_t> none;
    const bool textual = layout.fields[static_cast<size_t>(field)].type == 'C';
    const index_file::Key fileKey = textual ? text : index_file::numberKey(number);
    std::unordered_set<std::string> &read = partial->keysRead[field];
    if (!read.count(fileKey)) {
        std::vector<uint32_t> records;
        std::vector<unsigned char> bytes;
        if (!TableStore::instance().impl().readKeyThroughIndex(*this, field, fileKey, records, bytes)) {
            completeRows();
            if (partial->whole)
                return partial->whole->rowsEqualTo(field, key);
        } else {
            for (size_t i = 0; i < records.size(); ++i) {
                if (partial->records.count(records[i]))
                    continue; // read before under the key it had then, or changed here since
                std::vector<Value> values(fieldCount);
                decodeRecord(bytes.data() + i * layout.recordLength, values.data());
                appendRow(records[i], std::move(values));
            }
            read.insert(fileKey);
        }
    }
    // The rows that carry the key here: those read for it, and those a write of this
    // process's own gave it.
    HashIndex &ix = indexFor(field);
    if (ix.textual) {
        auto found = ix.texts.find(text);
        return found == ix.texts.end() ? none : found->second;
    }
    auto found = ix.numbers.find(number);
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
