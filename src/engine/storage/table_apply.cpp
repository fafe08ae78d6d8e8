// Writing changes: one statement's straight to the file (records first, the header last),
// or a transaction's into the cached contents until its commit.

#include "engine/dbf/byte_order.h"
#include "engine/error.h"
#include "engine/storage/store_internals.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kadrela::engine {

using dbf::TableFile;

std::vector<unsigned char> headerAfterWrite(const std::vector<unsigned char> &before, const std::filesystem::path &path,
                                            uint32_t records, uint32_t first, uint32_t end, bool &wholeHeader)
{
    std::vector<unsigned char> header = before;
    wholeHeader = false;
    if (header[dbf::kOffIndexFlag] != 0) {
        // A production index of another program that we do not maintain: it would go stale
        // with our first write, so it goes and the table no longer claims it.
        deleteCompanion(path, ".mdx");
        header[dbf::kOffIndexFlag] = 0;
        for (size_t pos = dbf::kFileHeaderSize; pos + dbf::kDescriptorSize <= header.size()
             && header[pos] != dbf::kHeaderTerminator;
             pos += dbf::kDescriptorSize)
            header[pos + dbf::kDescIndexFlag] = 0;
        wholeHeader = true;
    }
    dbf::putLe32(header.data() + dbf::kOffChangeCounter, dbf::getLe32(header.data() + dbf::kOffChangeCounter) + 1);
    if (first > end)
        first = end;
    // The records this write touches, for other processes to read just those (refresh).
    dbf::putLe32(header.data() + dbf::kOffLastWriteFirst, first);
    dbf::putLe32(header.data() + dbf::kOffLastWriteSpan, end - first);
    dbf::putLe32(header.data() + dbf::kOffRecordCount, records);
    dbf::stampUpdateDate(header.data());
    return header;
}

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

    for (size_t i = 0; i < pending.appends.size(); ++i)
        pending.appends[i].record = d.fileRecords + static_cast<uint32_t>(i);
    // The span of records this write touches, no more: other processes read just those.
    uint32_t first = UINT32_MAX;
    uint32_t end = 0;
    auto touch = [&](uint32_t from, uint32_t to) {
        first = std::min(first, from);
        end = std::max(end, to);
    };
    if (!pending.appends.empty())
        touch(d.fileRecords, static_cast<uint32_t>(newRecords));
    if (!pending.updates.empty())
        touch(pending.updates.begin()->first, pending.updates.rbegin()->first + 1);
    if (!pending.removes.empty())
        touch(*pending.removes.begin(), *pending.removes.rbegin() + 1);
    if (first > end)
        first = end = d.fileRecords;
    bool wholeHeader = false;
    std::vector<unsigned char> header =
        headerAfterWrite(d.header, e.path, static_cast<uint32_t>(newRecords), first, end, wholeHeader);

    // A table a transaction wrote last (its stamp) may not be synced yet: the committing
    // process's journal can write its commits again after a power cut, but only from the
    // contents this write is about to change. So the table is synced first, and this write,
    // which no journal holds, leaves no stamp: a commit after it syncs the table again.
    const uint16_t lastCommit = dbf::getLe16(d.header.data() + kOffCommitStamp);
    if (lastCommit != 0) {
        if (durable)
            f.sync();
        header[kOffCommitStamp] = 0;
        header[kOffCommitStamp + 1] = 0;
    }

    IndexUpkeeps upkeep = beginIndexUpkeep(e, index_file::stampOf(e.identity, e.header));
    collectIndexChanges(d, pending, upkeep);
    // A write cut short after some records may leave the table's size, header and (on a
    // clock of coarse grain) times as the index's stamp has them: the indexes claim no
    // table until their upkeep below.
    invalidateIndexFiles(e, upkeep);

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
        // An append cut short (a full disk) leaves part of a record past the counted
        // ones: the file goes back to what its header counts, with the end mark.
        if (!pending.appends.empty()) {
            try {
                mendEnd(e, d.header.data());
            } catch (const Error &) {
            }
        }
        throw;
    }

    dbf::FileIdentity now = f.identity();
    const uint64_t expectedEnd = l.recordOffset(static_cast<uint32_t>(newRecords)) + 1;
    if (!pending.appends.empty() && now.size > expectedEnd) {
        // Bytes left past the records by an append of a process that was killed.
        f.truncate(expectedEnd);
        now = f.identity();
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
    e.identity = now;
    std::memcpy(e.header, header.data(), dbf::kFileHeaderSize);
    e.valid = true;
    finishIndexUpkeep(e, upkeep);
}

void TableStore::Impl::collectIndexChanges(const TableSnapshotData &d, const PendingChanges &pending,
                                           IndexUpkeeps &all)
{
    std::string before;
    std::string after;
    for (IndexUpkeep &upkeep : all) {
        if (!upkeep.active())
            continue;
        const int field = upkeep.field;
        const auto f = static_cast<size_t>(field);
        for (const auto &[rec, row] : pending.updates) {
            if (pending.removes.count(rec))
                continue;
            const long r = d.rowOfRecord(rec);
            const bool had = r >= 0 && d.indexFileKey(field, d.cell(static_cast<size_t>(r), field), before);
            const bool has = d.indexFileKey(field, row.values[f], after);
            if (had && has && before == after)
                continue;
            if (had)
                upkeep.removed(before, rec);
            if (has)
                upkeep.added(after, rec);
        }
        for (uint32_t rec : pending.removes) {
            const long r = d.rowOfRecord(rec);
            if (r >= 0 && d.indexFileKey(field, d.cell(static_cast<size_t>(r), field), before))
                upkeep.removed(before, rec);
        }
        for (size_t i = 0; i < pending.appends.size(); ++i)
            if (d.indexFileKey(field, pending.appended(i)[f], after))
                upkeep.added(after, pending.appends[i].record);
    }
}

void TableStore::Impl::mendEnd(Entry &e, const unsigned char *header)
{
    const uint32_t records = dbf::getLe32(header + dbf::kOffRecordCount);
    const uint32_t headerLength = dbf::getLe16(header + dbf::kOffHeaderLength);
    const uint32_t recordLength = dbf::getLe16(header + dbf::kOffRecordLength);
    const uint64_t end = headerLength + static_cast<uint64_t>(records) * recordLength;
    e.file->truncate(end);
    unsigned char eof = dbf::kEndOfFile;
    e.file->writeAt(end, &eof, 1);
}

void TableStore::Impl::stage(Entry &e, TxTable &t, PendingChanges &pending)
{
    TableSnapshotData &d = *e.snapshot->d;
    if (!e.file->writable())
        throw Error("Table is read-only: " + e.table);
    const dbf::Layout &l = d.layout;
    uint64_t newRecords = static_cast<uint64_t>(d.fileRecords) + pending.appends.size();
    if (l.headerLength + newRecords * l.recordLength + 1 > dbf::kMaxFileSize || newRecords > 0xFFFFFFFFu)
        throw Error("Table is full: " + e.table);
    for (size_t i = 0; i < pending.appends.size(); ++i)
        pending.appends[i].record = d.fileRecords + static_cast<uint32_t>(i);
    for (auto &[rec, row] : pending.updates) {
        DirtyRecord &r = t.dirty[rec];
        r.bytes = row.bytes;
        r.markOnly = false;
    }
    for (uint32_t rec : pending.removes) {
        DirtyRecord &r = t.dirty[rec];
        if (r.bytes.empty())
            r.markOnly = true;
        else
            r.bytes[0] = dbf::kDeletedMark;
    }
    // Appended records lie past every record the transaction touched before: each goes at
    // the map's end, and its bytes are not needed here any more.
    for (auto &row : pending.appends)
        t.dirty.emplace_hint(t.dirty.end(), row.record, DirtyRecord{})->second.bytes = std::move(row.bytes);

    if (e.snapshot.use_count() > 1)
        e.snapshot = std::make_shared<TableSnapshot>(*e.snapshot);
    TableSnapshotData &nd = *e.snapshot->d;
    uint32_t firstAppended = nd.fileRecords;
    nd.layout.recordCount = static_cast<uint32_t>(newRecords);
    applyToSnapshot(nd, pending, firstAppended);
    nd.fileRecords = static_cast<uint32_t>(newRecords);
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
        const uint32_t slot = d.rowSlot[static_cast<size_t>(r)];
        for (size_t fi = 0; fi < nf; ++fi) {
            if (d.indexes[fi]) {
                Value held;
                const Value &cell = d.cells.get(slot, fi, held);
                if (!(cell == row.values[fi])) {
                    d.indexErase(*d.indexes[fi], static_cast<int>(fi), cell, static_cast<uint32_t>(r));
                    d.indexInsert(*d.indexes[fi], static_cast<int>(fi), row.values[fi], static_cast<uint32_t>(r));
                }
            }
            d.cells.set(slot, fi, row.values[fi]);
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
                d.cells.clearSlot(d.rowSlot[r]);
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
    for (size_t i = 0; i < pending.appends.size(); ++i) {
        const PendingChanges::Row &row = pending.appends[i];
        const Value *values = pending.appended(i);
        auto newRow = static_cast<uint32_t>(d.rowSlot.size());
        for (size_t fi = 0; fi < nf; ++fi)
            if (d.indexes[fi])
                d.indexInsert(*d.indexes[fi], static_cast<int>(fi), values[fi], newRow);
        d.rowSlot.push_back(d.addSlot(values));
        d.rowRecord.push_back(row.record);
        if (d.partial)
            d.partial->records.insert(row.record);
    }
    if (!pending.removes.empty() || !pending.appends.empty())
        d.rowsMoved();
}

} // namespace kadrela::engine
