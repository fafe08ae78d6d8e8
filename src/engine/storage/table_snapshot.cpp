/*
 * Holds one table's contents as decoded cells in slots, with rowSlot giving each live row's slot
 * and rowRecord its record number, plus lazily built per-field hash indexes from a normalised key
 * to the ascending rows that hold it. TableSnapshot is the read-only face over TableSnapshotData;
 * when the data holds only some records (partial), its calls either complete the rows first or
 * hand over to partial->whole. Lookups go keyOf, then indexFor, then the texts or numbers map.
 * Index contents are row positions, so anything that renumbers rows or changes the layout must
 * rebuild or drop the indexes.
 */
#include "base/ascii_case.h"
#include "engine/dbf/dbf_format.h"
#include "engine/error.h"
#include "engine/storage/snapshot_data.h"

#include <algorithm>
#include <limits>

namespace kadrela::engine {

namespace {

std::string_view trimRightBlanks(std::string_view s)
{
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// A static empty vector, so callers can get an empty result by reference that stays valid after
// the call returns.
const std::vector<uint32_t> &noRows()
{
    static const std::vector<uint32_t> empty;
    return empty;
}

} // namespace

// A deep copy: partial rows and built indexes are cloned, so the copy can be changed (as
// readChanges does when the snapshot is shared) without touching the original's data.
TableSnapshotData::TableSnapshotData(const TableSnapshotData &o)
    : path(o.path), table(o.table), layout(o.layout), header(o.header), fieldByName(o.fieldByName),
      fieldCount(o.fieldCount), cells(o.cells), rowSlot(o.rowSlot), rowRecord(o.rowRecord),
      fileRecords(o.fileRecords), device(o.device), inode(o.inode),
      partial(o.partial ? std::make_unique<PartialRows>(*o.partial) : nullptr)
{
    // Indexes that were never built stay null in the copy and are built on first use there.
    indexes.resize(o.indexes.size());
    for (size_t i = 0; i < o.indexes.size(); ++i)
        if (o.indexes[i])
            indexes[i] = std::make_unique<HashIndex>(*o.indexes[i]);
}

// Field positions may change with the layout, so the name map is rebuilt (keyed by upper-case
// ASCII names) and every index is dropped, leaving one empty place per field.
void TableSnapshotData::setLayout(dbf::Layout l)
{
    layout = std::move(l);
    fieldCount = layout.fields.size();
    cells.setFieldCount(fieldCount);
    fieldByName.clear();
    for (size_t i = 0; i < fieldCount; ++i)
        fieldByName.emplace(base::upperAscii(layout.fields[i].name), static_cast<int>(i));
    indexes.clear();
    indexes.resize(fieldCount);
}

uint32_t TableSnapshotData::addSlot(const Value *values)
{
    const uint32_t slot = cells.addSlot();
    cells.setRow(slot, values);
    return slot;
}

// Returns the row holding a record, or -1 when the record is not held (deleted, or not read yet).
// Example: rowRecord {0, 2, 5} gives row 1 for record 2 and -1 for record 3.
long TableSnapshotData::rowOfRecord(uint32_t rec) const
{
    // Partial contents out of file order cannot be searched by halves: a record-to-row map is
    // built once, on the first call, and reused.
    if (partial && !partial->fileOrder) {
        if (!partial->rowByRecordBuilt) {
            partial->rowByRecord.clear();
            partial->rowByRecord.reserve(rowRecord.size());
            for (size_t row = 0; row < rowRecord.size(); ++row)
                partial->rowByRecord.emplace(rowRecord[row], static_cast<uint32_t>(row));
            partial->rowByRecordBuilt = true;
        }
        auto found = partial->rowByRecord.find(rec);
        return found == partial->rowByRecord.end() ? -1 : static_cast<long>(found->second);
    }
    // Otherwise rowRecord is taken to ascend, so a binary search finds the record.
    auto it = std::lower_bound(rowRecord.begin(), rowRecord.end(), rec);
    if (it == rowRecord.end() || *it != rec)
        return -1;
    return static_cast<long>(it - rowRecord.begin());
}

// Fills out with one value per field; out must have room for fieldCount values. Text fields are
// decoded from their full bytes; every other type goes through decodeNonText.
void TableSnapshotData::decodeRecord(const unsigned char *record, Value *out) const
{
    for (size_t f = 0; f < fieldCount; ++f) {
        const FieldInfo &field = layout.fields[f];
        std::string_view bytes(reinterpret_cast<const char *>(record + layout.offsets[f]),
                               static_cast<size_t>(field.length));
        out[f] = field.type == 'C' ? Value::text(dbf::decodeTextUtf8(bytes)) : dbf::decodeNonText(field.type, bytes);
    }
}

// Turns a value into the key an index uses for this field: text with trailing blanks cut for 'C',
// a number for 'N', 'F', 'D' and 'L'. False means the value has no key (null, unconvertible text,
// other field types) and matches no row. Example: "SMITH  " and "SMITH" give the same text key.
bool TableSnapshotData::keyOf(int field, const Value &v, std::string &text, double &number) const
{
    if (v.isNull())
        return false;
    const FieldInfo &f = layout.fields[static_cast<size_t>(field)];
    switch (f.type) {
    case 'C':
        if (v.isText())
            text.assign(trimRightBlanks(v.textView()));
        else
            text.assign(trimRightBlanks(v.asText()));
        return true;
    case 'N':
    case 'F':
        if (v.isNumber()) {
            number = v.asNumber();
            return true;
        }
        if (v.isText()) {
            Value n = dbf::decodeNumber(v.textView());
            number = n.asNumber();
            return !n.isNull();
        }
        return false;
    case 'D':
        if (v.isDate()) {
            number = v.asDate().dayNumber();
            return true;
        }
        if (v.isText()) {
            // Text that does not read as a date throws Error; that is taken as no key rather than
            // a failed lookup.
            try {
                number = v.asDate().dayNumber();
                return true;
            } catch (const Error &) {
                return false;
            }
        }
        return false;
    case 'L':
        if (v.isBoolean()) {
            number = v.asBoolean() ? 1 : 0;
            return true;
        }
        if (v.isText()) {
            // Logical 'L' keys are 1 and 0; text that decodes to NULL has no key.
            Value b = dbf::decodeLogical(trimRightBlanks(v.textView()));
            number = b.asBoolean() ? 1 : 0;
            return !b.isNull();
        }
        return false;
    default:
        return false;
    }
}

// Each key's rows are kept ascending. Rows added in order only append; an earlier row is put at
// its sorted place. A value without a key is not indexed.
void TableSnapshotData::indexInsert(HashIndex &ix, int field, const Value &v, uint32_t row) const
{
    std::string text;
    double number = 0;
    if (!keyOf(field, v, text, number))
        return;
    std::vector<uint32_t> &rows = ix.textual ? ix.texts[text] : ix.numbers[number];
    if (rows.empty() || rows.back() < row)
        rows.push_back(row);
    else
        rows.insert(std::lower_bound(rows.begin(), rows.end(), row), row);
}

// Removing the last row of a key also removes the key, so the key count that lookupCost divides by
// counts only keys that still have rows.
void TableSnapshotData::indexErase(HashIndex &ix, int field, const Value &v, uint32_t row) const
{
    std::string text;
    double number = 0;
    if (!keyOf(field, v, text, number))
        return;
    auto eraseFrom = [row](auto &map, const auto &key) {
        auto it = map.find(key);
        if (it == map.end())
            return;
        auto &rows = it->second;
        auto pos = std::lower_bound(rows.begin(), rows.end(), row);
        if (pos != rows.end() && *pos == row)
            rows.erase(pos);
        if (rows.empty())
            map.erase(it);
    };
    if (ix.textual)
        eraseFrom(ix.texts, text);
    else
        eraseFrom(ix.numbers, number);
}

// Builds the field's index on first use from every row, then keeps it. The reserve of half the
// rows plus one is only a size hint.
HashIndex &TableSnapshotData::indexFor(int field) const
{
    auto &slot = indexes[static_cast<size_t>(field)];
    if (!slot) {
        auto ix = std::make_unique<HashIndex>();
        ix->textual = layout.fields[static_cast<size_t>(field)].type == 'C';
        if (ix->textual)
            ix->texts.reserve(rowSlot.size() / 2 + 1);
        else
            ix->numbers.reserve(rowSlot.size() / 2 + 1);
        Value held;
        for (size_t row = 0; row < rowSlot.size(); ++row)
            indexInsert(*ix, field, cell(row, field, held), static_cast<uint32_t>(row));
        slot = std::move(ix);
    }
    return *slot;
}

// --- TableSnapshot -------------------------------------------------------------------

TableSnapshot::TableSnapshot() : d(std::make_unique<TableSnapshotData>()) {}
TableSnapshot::~TableSnapshot() = default;
TableSnapshot::TableSnapshot(const TableSnapshot &o) : d(std::make_unique<TableSnapshotData>(*o.d)) {}

const std::filesystem::path &TableSnapshot::path() const
{
    return d->path;
}

std::string TableSnapshot::tableName() const
{
    return d->path.filename().string();
}

const std::vector<FieldInfo> &TableSnapshot::fields() const
{
    return d->layout.fields;
}

int TableSnapshot::fieldIndex(std::string_view name) const
{
    auto it = d->fieldByName.find(base::upperAscii(name));
    return it == d->fieldByName.end() ? -1 : it->second;
}

// Partial contents are completed first; when that produced whole contents elsewhere, their count
// is the answer.
size_t TableSnapshot::rowCount() const
{
    if (d->partial) {
        if (!d->partial->complete)
            d->completeRows();
        if (d->partial->whole)
            return d->partial->whole->rowCount();
    }
    return d->rowSlot.size();
}

Value TableSnapshot::at(size_t row, int field) const
{
    if (d->partial && d->partial->whole)
        return d->partial->whole->at(row, field);
    return d->cell(row, field);
}

const Value &TableSnapshot::at(size_t row, int field, Value &held) const
{
    if (d->partial && d->partial->whole)
        return d->partial->whole->at(row, field, held);
    return d->cell(row, field, held);
}

uint32_t TableSnapshot::recordNumber(size_t row) const
{
    if (d->partial && d->partial->whole)
        return d->partial->whole->recordNumber(row);
    return d->rowRecord[row];
}

std::pair<uint64_t, uint64_t> TableSnapshot::fileIdentity() const
{
    return {d->device, d->inode};
}

uint32_t TableSnapshot::recordsInFile() const
{
    return d->fileRecords;
}

// The returned rows are ascending. The reference points into the index (or the static empty
// vector), so it reflects later changes to that index.
const std::vector<uint32_t> &TableSnapshot::rowsEqualTo(int field, const Value &key) const
{
    if (field < 0 || static_cast<size_t>(field) >= d->fieldCount)
        return noRows();
    std::string text;
    double number = 0;
    if (!d->keyOf(field, key, text, number))
        return noRows();
    if (d->partial) {
        // An index file beside the table answers for partial contents without reading every
        // record.
        if (!d->partial->complete && d->hasIndexFile(field))
            return d->partialRowsOf(field, key, text, number);
        if (!d->partial->complete)
            d->completeRows();
        if (d->partial->whole)
            return d->partial->whole->rowsEqualTo(field, key);
    }
    HashIndex &ix = d->indexFor(field);
    if (ix.textual) {
        auto it = ix.texts.find(text);
        return it == ix.texts.end() ? noRows() : it->second;
    }
    auto it = ix.numbers.find(number);
    return it == ix.numbers.end() ? noRows() : it->second;
}

// An estimate of the rows one key matches, for choosing a lookup. Infinity marks a field that does
// not exist; partial contents cost 1 with an index file, else about two passes over the file's
// records. Example: 1000 rows over 250 distinct keys cost 4.
double TableSnapshot::lookupCost(int field) const
{
    if (field < 0 || static_cast<size_t>(field) >= d->fieldCount)
        return std::numeric_limits<double>::infinity();
    if (d->partial && !d->partial->complete)
        return d->hasIndexFile(field) ? 1.0 : 2.0 * static_cast<double>(d->fileRecords) + 2.0;
    if (d->partial && d->partial->whole)
        return d->partial->whole->lookupCost(field);
    const std::unique_ptr<HashIndex> &ix = d->indexes[static_cast<size_t>(field)];
    // Zero, not a guess, when no index is built yet.
    if (!ix)
        return 0; // not known before the hash index is built
    const double rows = std::max(static_cast<double>(d->rowSlot.size()), 1.0);
    const size_t keys = ix->textual ? ix->texts.size() : ix->numbers.size();
    return rows / static_cast<double>(std::max<size_t>(keys, 1));
}

} // namespace kadrela::engine
