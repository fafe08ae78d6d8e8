// Bringing a table's cached contents up to date with its file: nothing when the file is
// unchanged, the records one write of another process touched, or a full read.

#include "engine/dbf/byte_order.h"
#include "engine/dbf/memo_file.h"
#include "engine/error.h"
#include "engine/storage/store_internals.h"

#include <algorithm>
#include <cstring>

namespace kadrela::engine {

using dbf::FileIdentity;

// Under the entry's lock: makes entry.snapshot match the file, whose identity the
// caller took after locking.
void TableStore::Impl::refresh(Entry &e, const FileIdentity &id)
{
    unsigned char header[dbf::kFileHeaderSize];
    if (id.size < dbf::kFileHeaderSize)
        throw Error("Table file is damaged: " + e.table + " (shorter than a table header)");
    e.file->readAt(0, header, sizeof header);
    if (header[kOffTransactionFlag] != 0 && !e.foreign)
        throw HotTable{e.path}; // the caller recovers and tries again (another program's flag is its own)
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
bool TableStore::Impl::readChanges(Entry &e, const FileIdentity &id, const unsigned char *h)
{
    const unsigned char *old = e.header;
    if (h[dbf::kOffVersion] != old[dbf::kOffVersion]
        || std::memcmp(h + dbf::kOffHeaderLength, old + dbf::kOffHeaderLength, 4) != 0
        || dbf::getLe32(h + dbf::kOffChangeCounter) != dbf::getLe32(old + dbf::kOffChangeCounter) + 1)
        return false;
    TableSnapshotData &d = *e.snapshot->d;
    const dbf::Layout &l = d.layout;
    if (!dbf::firstMemoField(l).empty())
        return false; // memo texts come from the memo file: read it all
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
            Value held;
            for (size_t f = 0; f < d.fieldCount && same; ++f)
                same = values[f] == d.cell(static_cast<size_t>(row), static_cast<int>(f), held);
            if (!same)
                pending.updates[rec].values = values;
        } else if (!deleted) {
            PendingChanges::Row r;
            pending.appendedValues.resize(pending.appendedValues.size() + d.fieldCount);
            d.decodeRecord(b, pending.appendedValues.data() + pending.appendedValues.size() - d.fieldCount);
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

std::shared_ptr<TableSnapshot> TableStore::Impl::snapshotOfHeader(Entry &e, const FileIdentity &id,
                                                                 const unsigned char *first)
{
    dbf::Layout layout = dbf::parseFileHeader(first, dbf::kFileHeaderSize, id.size, e.table);
    std::vector<unsigned char> header(layout.headerLength);
    e.file->readAt(0, header.data(), header.size());
    dbf::parseDescriptors(layout, header.data(), header.size(), id.size, e.table);
    auto snap = std::make_shared<TableSnapshot>();
    TableSnapshotData &d = *snap->d;
    d.path = e.path;
    d.table = e.table;
    d.header = std::move(header);
    d.fileRecords = layout.recordCount;
    d.device = static_cast<uint64_t>(id.device);
    d.inode = static_cast<uint64_t>(id.inode);
    d.setLayout(std::move(layout));
    return snap;
}

std::shared_ptr<TableSnapshot> TableStore::Impl::loadSnapshot(Entry &e, const FileIdentity &id,
                                                             const unsigned char *first)
{
    std::shared_ptr<TableSnapshot> snap = snapshotOfHeader(e, id, first);
    TableSnapshotData &d = *snap->d;
    const dbf::Layout &l = d.layout;
    const size_t nf = d.fieldCount;
    d.rowSlot.reserve(l.recordCount);
    d.rowRecord.reserve(l.recordCount);
    // Texts repeat a lot (localities, claim groups): each distinct text of a field is
    // decoded once, by its bytes, and its cells share the pool's place of it.
    std::vector<std::unordered_map<std::string, uint32_t>> interned(nf);
    std::string key;
    // Neighbouring records mostly repeat a field's text (a household's locality, roll,
    // group): the field's last text and its place spare the lookup.
    std::vector<std::string> lastText(nf);
    std::vector<uint32_t> lastPlace(nf, 0);
    // Another program's table with memo fields: the texts of its 'M' fields come from the
    // memo file; without one (or for a block it lacks) they read as NULL.
    std::optional<dbf::MemoFile> memo;
    if (!dbf::firstMemoField(l).empty())
        memo = dbf::MemoFile::open(e.path, l.version);
    // Read a few MiB at a time: the file's bytes are never all in memory beside its cells.
    const uint32_t perRead = std::max<uint32_t>(1, static_cast<uint32_t>((4U << 20) / std::max<uint32_t>(1, l.recordLength)));
    std::vector<unsigned char> data;
    for (uint32_t start = 0; start < l.recordCount; start += perRead) {
        const uint32_t count = std::min(perRead, l.recordCount - start);
        data.resize(static_cast<size_t>(count) * l.recordLength);
        if (!data.empty())
            e.file->readAt(l.recordOffset(start), data.data(), data.size());
        // A table read shifted is refused here, before anyone could write it back so.
        for (uint32_t i = 0; i < count; ++i)
            if (!dbf::isDeletionMark(data[static_cast<size_t>(i) * l.recordLength]))
                throw Error(dbf::missingDeletionMark(e.table, start + i + 1ULL));
        for (uint32_t i = 0; i < count; ++i) {
            const unsigned char *rec = data.data() + static_cast<size_t>(i) * l.recordLength;
            if (rec[0] == dbf::kDeletedMark)
                continue;
            const uint32_t slot = d.cells.addSlot();
            for (size_t f = 0; f < nf; ++f) {
                const FieldInfo &field = l.fields[f];
                std::string_view bytes(reinterpret_cast<const char *>(rec + l.offsets[f]),
                                       static_cast<size_t>(field.length));
                if (field.type != 'C') {
                    if (field.type == 'M' && memo) {
                        std::optional<std::string> text = memo->text(bytes);
                        d.cells.set(slot, f, text ? Value::text(dbf::decodeTextUtf8(*text)) : Value());
                        continue;
                    }
                    d.cells.set(slot, f, dbf::decodeNonText(field.type, bytes));
                    continue;
                }
                const std::string_view t = dbf::trimTextBytes(bytes);
                if (t.empty()) {
                    d.cells.setText(slot, f, 0);
                    continue;
                }
                if (t != lastText[f]) {
                    key.assign(t);
                    auto &pool = interned[f];
                    auto it = pool.find(key);
                    if (it == pool.end())
                        it = pool.emplace(key, d.cells.internText(dbf::decodeTextUtf8(t))).first;
                    lastText[f].assign(t);
                    lastPlace[f] = it->second;
                }
                d.cells.setText(slot, f, lastPlace[f]);
            }
            d.rowSlot.push_back(slot);
            d.rowRecord.push_back(start + i);
        }
    }
    return snap;
}

void TableStore::Impl::load(Entry &e, const FileIdentity &id, const unsigned char *first)
{
    e.snapshot = loadSnapshot(e, id, first);
    e.identity = id;
    std::memcpy(e.header, first, dbf::kFileHeaderSize);
    e.valid = true;
}

} // namespace kadrela::engine
