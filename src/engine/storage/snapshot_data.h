#pragma once
// Private to the table store: the decoded contents of a table and their hash indexes.

#include "engine/dbf/dbf_format.h"
#include "engine/storage/compact_cells.h"
#include "engine/storage/table_store.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kadrela::engine {

// Rows of one field grouped by value. Text fields are keyed by their text, the others by
// a double (number, day number, 0/1).
struct HashIndex {
    bool textual = false;
    std::unordered_map<std::string, std::vector<uint32_t>> texts;
    std::unordered_map<double, std::vector<uint32_t>> numbers;
};

// The rows of a snapshot opened through the table's index file (or, for a write that
// needs no rows, through its header alone): only the records of the keys asked for so far,
// read when first asked; complete once anything needed the whole table (its rows then
// follow those read before, in file order).
struct PartialRows {
    std::vector<int> fields; // the fields with an index file; none when the table has none
    // The keys read through each field's index file so far (as the file keeps them).
    std::unordered_map<int, std::unordered_set<std::string>> keysRead;
    // Every record these contents know of: read, appended, or read and removed since. A
    // record read later through the index is taken only when it is not among them.
    std::unordered_set<uint32_t> records;
    bool complete = false;
    // The store's own contents of a write or a transaction, changed in place by it: never
    // stood in for by the table's cached contents, which would not carry the changes.
    bool held = false;
    // Completed before any key was read: the table's cached contents stand in for the rows.
    std::shared_ptr<const TableSnapshot> whole;
    // The rows are in file order (the whole table read before any record): a record's
    // row is found as in complete contents, and they can be kept as such.
    bool fileOrder = false;
    // Row of each record, built when first asked (rows here are not in file order).
    std::unordered_map<uint32_t, uint32_t> rowByRecord;
    bool rowByRecordBuilt = false;
};

class TableSnapshotData {
public:
    std::filesystem::path path;
    std::string table; // for messages
    dbf::Layout layout;
    std::vector<unsigned char> header; // the full header as on disk
    std::unordered_map<std::string, int> fieldByName; // upper-case name -> index
    size_t fieldCount = 0;
    // Cells by storage slot. A row's slot never changes; removed rows leave their slot
    // empty until the next full read.
    CompactCells cells;
    std::vector<uint32_t> rowSlot;
    std::vector<uint32_t> rowRecord;
    uint32_t fileRecords = 0; // records in the file, deleted ones included
    uint64_t device = 0;
    uint64_t inode = 0;
    mutable std::vector<std::unique_ptr<HashIndex>> indexes;
    std::unique_ptr<PartialRows> partial; // null: every live record is here


    TableSnapshotData() = default;
    TableSnapshotData(const TableSnapshotData &other);

    void setLayout(dbf::Layout l);
    Value cell(size_t row, int field) const { return cells.get(rowSlot[row], static_cast<size_t>(field)); }
    // The cell without copying a text (see CompactCells::get).
    const Value &cell(size_t row, int field, Value &held) const
    {
        return cells.get(rowSlot[row], static_cast<size_t>(field), held);
    }
    // A new row's slot holding values, in field order.
    uint32_t addSlot(const Value *values); // fieldCount of them
    // Row holding record number rec, or -1.
    long rowOfRecord(uint32_t rec) const;

    HashIndex &indexFor(int field) const;
    // The key of a value in the given field's index; false when it can match nothing.
    bool keyOf(int field, const Value &v, std::string &text, double &number) const;
    void indexInsert(HashIndex &ix, int field, const Value &v, uint32_t row) const;
    void indexErase(HashIndex &ix, int field, const Value &v, uint32_t row) const;

    bool lacksRows() const { return partial && !partial->complete; }
    bool hasIndexFile(int field) const
    {
        return partial && std::find(partial->fields.begin(), partial->fields.end(), field) != partial->fields.end();
    }
    // The rows of one key (key as keyOf gives it) of a field with an index file, read
    // through it when not yet here.
    const std::vector<uint32_t> &partialRowsOf(int field, const Value &key, const std::string &text, double number);
    // A value's key as the index file keeps it; false when it has none (NULL).
    bool indexFileKey(int field, const Value &v, std::string &key) const;
    // The key of a record's field as the index file keeps it; false for a deleted record
    // or no key.
    bool recordIndexFileKey(int field, const unsigned char *record, std::string &key) const;
    // Reads every live record not here yet.
    void completeRows();
    void appendRow(uint32_t record, std::vector<Value> values);
    // After rows were removed or appended by a write: the row of a record is looked up anew.
    void rowsMoved() const
    {
        if (partial)
            partial->rowByRecordBuilt = false;
    }

    // Decodes one record's fields (bytes after the deletion mark included) into out.
    void decodeRecord(const unsigned char *record, Value *out) const;
};

} // namespace kadrela::engine
