// The index file beside a table (index_file.*): reading one key's records through it,
// keeping it true with every write of ours, and writing it anew when another program
// changed the table behind it.

#include "engine/dbf/byte_order.h"
#include "engine/error.h"
#include "engine/storage/store_internals.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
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

int64_t clockNowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A file system gives every write within one tick of its clock the same modification time
// (a few milliseconds on a local disk, up to two seconds on some shares), so contents read
// while the table's last change was still that recent could miss another write of the
// same tick that leaves size and header alone: an index stamped with them could be
// believed when it is wrong. Only contents read from readFrom on, when the table's
// modification time lay more than this behind the clock, are written into an index.
constexpr int64_t kSettledChangeNs = 2'000'000'000;

bool changeIsSettled(const FileIdentity &id, int64_t readFrom)
{
    return id.mtimeNs < readFrom - kSettledChangeNs;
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
        // it whole, as the caller would, and write the stale indexes anew from it, unless
        // the change is too recent to be sure of (changeIsSettled).
        try {
            const int64_t readFrom = clockNowNs();
            refresh(e, id);
            if (changeIsSettled(e.identity, readFrom))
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

void TableStore::scanFields(std::string_view path, const std::vector<std::string> &names,
                            const std::function<void(const std::vector<Value> &)> &fn)
{
    std::lock_guard guard(d->mutex);
    {
        FileIdentity id;
        std::shared_ptr<Entry> e = d->openLocked(path, Impl::Use::Read, &id);
        StatementLock unlock{*d, *e};
        unsigned char first[dbf::kFileHeaderSize];
        if (id.size >= dbf::kFileHeaderSize)
            e->file->readAt(0, first, sizeof first);
        const bool fromFile = !e->tx && !e->writing && !(e->valid && e->snapshot) && !readsWhole(*e)
                              && id.size >= dbf::kFileHeaderSize && first[kOffTransactionFlag] == 0;
        if (fromFile) {
            std::shared_ptr<TableSnapshot> header = d->snapshotOfHeader(*e, id, first);
            const dbf::Layout &l = header->d->layout;
            std::vector<size_t> fields;
            for (const std::string &name : names) {
                const int f = header->fieldIndex(name);
                if (f < 0)
                    throw Error("Invalid field name: " + name + " (table " + e->table + ")");
                fields.push_back(static_cast<size_t>(f));
            }
            if (dbf::firstMemoField(l).empty()) {
                const uint32_t perRead =
                    std::max<uint32_t>(1, static_cast<uint32_t>((4U << 20) / std::max<uint32_t>(1, l.recordLength)));
                std::vector<unsigned char> data;
                std::vector<Value> values(fields.size());
                // Neighbouring records mostly repeat a field's bytes (a household's locality
                // and roll): the value decoded last is given again.
                std::vector<std::string> lastBytes(fields.size());
                std::vector<bool> decoded(fields.size(), false);
                for (uint32_t start = 0; start < l.recordCount; start += perRead) {
                    const uint32_t count = std::min(perRead, l.recordCount - start);
                    data.resize(static_cast<size_t>(count) * l.recordLength);
                    e->file->readAt(l.recordOffset(start), data.data(), data.size());
                    for (uint32_t i = 0; i < count; ++i) {
                        const unsigned char *rec = data.data() + static_cast<size_t>(i) * l.recordLength;
                        if (!dbf::isDeletionMark(rec[0]))
                            throw Error(dbf::missingDeletionMark(e->table, start + i + 1ULL));
                        if (rec[0] == dbf::kDeletedMark)
                            continue;
                        for (size_t k = 0; k < fields.size(); ++k) {
                            const FieldInfo &info = l.fields[fields[k]];
                            const std::string_view bytes(reinterpret_cast<const char *>(rec + l.offsets[fields[k]]),
                                                         static_cast<size_t>(info.length));
                            if (decoded[k] && bytes == lastBytes[k])
                                continue;
                            values[k] = info.type == 'C' ? Value::text(dbf::decodeTextUtf8(dbf::trimTextBytes(bytes)))
                                                         : dbf::decodeNonText(info.type, bytes);
                            lastBytes[k].assign(bytes);
                            decoded[k] = true;
                        }
                        fn(values);
                    }
                }
                return;
            }
        }
    }
    // Contents of this process's own, a commit to recover first, or memo texts: the
    // store's read.
    std::shared_ptr<const TableSnapshot> s = read(path);
    std::vector<int> fields;
    for (const std::string &name : names) {
        const int f = s->fieldIndex(name);
        if (f < 0)
            throw Error("Invalid field name: " + name + " (table " + std::string(path) + ")");
        fields.push_back(f);
    }
    std::vector<Value> values(fields.size());
    for (size_t row = 0; row < s->rowCount(); ++row) {
        for (size_t k = 0; k < fields.size(); ++k)
            values[k] = s->at(row, fields[k]);
        fn(values);
    }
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

void TableStore::Impl::invalidateIndexFiles(Entry &e, IndexUpkeeps &all)
{
    for (const std::string &name : indexFieldsOf(e)) {
        auto opened = std::find_if(all.begin(), all.end(), [&](const IndexUpkeep &u) { return u.file->field() == name; });
        if (opened != all.end()) {
            opened->file->invalidate();
            continue;
        }
        // One that could not be opened for writing (read-only): readers could still
        // believe it, so it goes.
        const std::filesystem::path path = index_file::pathFor(e.path, name);
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            throw Error("Cannot write the index file " + path.string() + ": " + std::strerror(errno));
    }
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

bool TableStore::indexFileMatches(std::string_view path, std::string_view field)
{
    std::lock_guard guard(d->mutex);
    FileIdentity id;
    std::shared_ptr<Entry> e = d->openLocked(path, Impl::Use::Read, &id);
    StatementLock unlock{*d, *e};
    if (e->tx || e->writing || id.size < dbf::kFileHeaderSize)
        return false;
    unsigned char first[dbf::kFileHeaderSize];
    e->file->readAt(0, first, sizeof first);
    if (first[kOffTransactionFlag] != 0)
        return false; // recovery first
    std::optional<index_file::IndexFile> ix = index_file::IndexFile::open(e->path, std::string(field), false);
    if (!ix || ix->stamp() != index_file::stampOf(id, first))
        return false;
    d->indexFieldsOf(*e);
    std::vector<std::string> &fields = *e->indexFields;
    if (std::find(fields.begin(), fields.end(), ix->field()) == fields.end())
        fields.push_back(ix->field());
    return true;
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
    rowSlot.push_back(addSlot(values.data()));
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
