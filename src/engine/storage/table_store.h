#pragma once
// The process-wide cache of table contents and the only way the engine reads or writes a
// dBase file. Every read checks the file's identity (inode, size, modification time, the
// header's record count and change counter) under a shared lock and re-reads the file only
// when another process changed it (a table this thread's transaction holds is not checked:
// nobody else can change it meanwhile); this process's own writes update the cached
// contents in place. Writes run under the table's exclusive lock and touch only the records they
// change. Lock offsets and header bytes are described in src/engine/README.md.

#include "engine/field_info.h"
#include "engine/value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kadrela::engine {

class TableSnapshotData;

// The decoded contents of one table at one moment: its live records in file order.
// Cells: Text (trailing blanks removed; an all-blank field is ""), Number, Date, Boolean
// or Null (a blank number, date or logical).
class TableSnapshot {
public:
    TableSnapshot();
    ~TableSnapshot();
    TableSnapshot(const TableSnapshot &);
    TableSnapshot &operator=(const TableSnapshot &) = delete;

    const std::filesystem::path &path() const;
    // The file name as found on disk, without folder ("Gospodar.dbf").
    std::string tableName() const;
    const std::vector<FieldInfo> &fields() const;
    // Case-insensitive; -1 when absent.
    int fieldIndex(std::string_view name) const;
    size_t rowCount() const;
    Value at(size_t row, int field) const;
    // The same without copying a text: the cached text itself (valid while this snapshot
    // lives), any other value made in held.
    const Value &at(size_t row, int field, Value &held) const;
    // 0-based record number in the file (the record's position among all records,
    // deleted ones included).
    uint32_t recordNumber(size_t row) const;
    // Records in the file, deleted ones included: the record number of the next append.
    uint32_t recordsInFile() const;
    // Which file the contents come from: record numbers of two snapshots mean the same
    // records only when this is equal (a pack or ALTER makes a new file).
    std::pair<uint64_t, uint64_t> fileIdentity() const;
    // Rows, ascending, whose field equals key: texts compared without trailing blanks and
    // case-sensitively, numbers as doubles, dates by day number. A text key against a
    // number or date field is read as a number or "dd.MM.yyyy" date; NULL matches nothing.
    // The hash index behind it is built on first use and kept with the cached contents.
    const std::vector<uint32_t> &rowsEqualTo(int field, const Value &key) const;
    // What rowsEqualTo on field is expected to cost, in records, for choosing among a
    // condition's equalities: about one through the table's index file (contents that
    // have not read the table whole), more than the whole table for a field without an
    // index file in such contents (they would read it whole), and in contents held whole
    // the rows a key has on average once the field's hash index is built; 0 when that is
    // not known yet (no hash index built).
    double lookupCost(int field) const;

private:
    friend class TableStore;
    friend class TableWriter;
    friend class TableSnapshotData;
    std::unique_ptr<TableSnapshotData> d;
};

struct PendingChanges;

// Changes to one table, collected while the caller's function runs and written when it
// returns. Each value is converted to its field's type and checked when it is handed over;
// a value that does not fit throws Error and, since nothing has been written yet, the
// table stays as it was.
class TableWriter {
public:
    // The table's contents as read under the exclusive lock; the changes collected so far
    // are not visible in it.
    const TableSnapshot &current() const;
    // The same contents for a writer that reaches rows only through rowCount and
    // rowsEqualTo (the SQL statements): in a process that has not read the table, they
    // read only the records asked for (through the table's index file) until something
    // needs the whole table.
    const TableSnapshot &currentForLookups() const;
    // A full row in field order.
    void append(const std::vector<Value> &row);
    // The same with the values where they lie (no copy of the row made).
    void append(const std::vector<const Value *> &row);
    // Room for this many more appended rows, when the caller knows how many come.
    void reserveAppends(size_t rows);
    void update(uint32_t recordNumber, std::vector<Value> row);
    // Sets the deletion mark.
    void remove(uint32_t recordNumber);

    // Rows appended, updated or removed so far.
    size_t changeCount() const;

    TableWriter(const TableWriter &) = delete;
    TableWriter &operator=(const TableWriter &) = delete;
    ~TableWriter();

private:
    friend class TableStore;
    TableWriter(const TableSnapshot &current, PendingChanges &pending);
    const TableSnapshot &m_current;
    PendingChanges &m_pending;
};

class TableStore {
public:
    static TableStore &instance();

    // A native path for a table path written with '\' or '/'; when the file does not exist
    // under that exact name, a file of the same folder whose name differs only in case.
    std::filesystem::path resolve(std::string_view path) const;
    bool exists(std::string_view path) const;

    // The table's current contents. Error when the table does not exist or is damaged.
    std::shared_ptr<const TableSnapshot> read(std::string_view path);
    // The same contents for a statement that looks rows up by the field of the table's
    // index file: a process that has not read the table yet reads only the records of the
    // keys it asks for (each under the read lock as it is asked) and reads the rest only
    // when something needs the whole table.
    std::shared_ptr<const TableSnapshot> readForLookups(std::string_view path);
    // Keeps an index of field (a number or text field) in a file beside the table, which
    // this program's writers keep true from now on. Error for an unknown field or one of
    // another type.
    void keepIndexFile(std::string_view path, std::string_view field);
    // Calls fn with the values of fields (in that order) of every live record, in file
    // order, decoding only those fields and reading the file a few MiB at a time under the
    // read lock: the table is neither cached nor held. Contents this process holds (cached,
    // or changed by its transaction) are read instead. fn must not write the table. Error
    // for an unknown field or a damaged file.
    void scanFields(std::string_view path, const std::vector<std::string> &fields,
                    const std::function<void(const std::vector<Value> &)> &fn);
    // Whether the table's index file of field matches the table as it is now: then it is
    // the index, and keeping it needs no read of the table.
    bool indexFileMatches(std::string_view path, std::string_view field);
    // While kept (calls nest: true, then false as often), this thread's statements that
    // reach a table through its index file go on reading only the keys' records, however
    // much of the table they have read (engine::KeyedReads).
    static void keepReadingByKey(bool keep);
    // The distinct texts of a text field (trailing blanks gone), ascending, from its index
    // file alone; nullopt when the file does not match the table as it is now.
    std::optional<std::vector<std::string>> indexedTexts(std::string_view path, std::string_view field);

    // Runs fn under the table's exclusive write lock with the table's fresh contents, then
    // writes the collected changes (records first, the header last). When fn throws,
    // nothing is written.
    void write(std::string_view path, const std::function<void(TableWriter &)> &fn);

    // Error when the table exists (in any letter case) or a field definition is invalid.
    // Inside a transaction the new, empty table is not part of it: a rollback keeps it.
    void create(std::string_view path, const std::vector<FieldInfo> &fields);
    // Deletes the table's file (and an .mdx of it). Error when it does not exist or
    // another program uses it.
    void drop(std::string_view path);
    // Adds and drops fields in one rewrite of the file, keeping the data of the other
    // fields. Error (nothing changed) for an unknown dropped field, an added field that
    // exists, or a table left without fields.
    void alter(std::string_view path, const std::vector<FieldInfo> &add,
               const std::vector<std::string> &dropNames);

    // Removes the deleted records in one rewrite of the file; a production-index flag in
    // byte 28 is cleared and the .mdx file deleted. Needs the table to be in use by no
    // other program.
    void pack(std::string_view path);
    // Makes a text field wider keeping its data. Error for a narrower width, a field that
    // is not text, or an unknown field.
    void widenCharField(std::string_view path, std::string_view field, int newLength);
    // Makes fields of one type ('C' or 'N') wider in one rewrite, keeping their values
    // (numbers stay right aligned). Error, table unchanged, for a narrower width, a field
    // of another type or an unknown field.
    void widenFields(std::string_view path, char type, const std::vector<std::pair<std::string, int>> &widths);
    // The fields of a table as its file declares them.
    std::vector<FieldInfo> fields(std::string_view path);

    // A table held open between statements, as table mode holds it. While a shared hold
    // lives, no other program can pack or alter the table; while an exclusive one lives,
    // no other program can read or write it either (their statements fail with "Table is
    // opened exclusively by another program: ..."). Error when another program's use
    // does not allow the hold.
    class Hold {
    public:
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        friend class TableStore;
        Hold(std::shared_ptr<void> entry, bool exclusive);
        std::shared_ptr<void> m_entry;
        bool m_exclusive;
    };
    using ExclusiveUse = Hold;
    std::unique_ptr<Hold> useExclusively(std::string_view path);
    std::unique_ptr<Hold> useShared(std::string_view path);

    // How long a statement waits for another program's exclusive use or maintenance to
    // end before it fails (milliseconds).
    void setBusyTimeout(int milliseconds);
    // How long a statement waits for another program's write or transaction on a table
    // before it asks the busy handler (milliseconds; default 10 s).
    void setLockTimeout(int milliseconds);
    // Asked with the table's name when a wait passes the lock timeout: true waits another
    // lock timeout, false (and no handler) fails with "Table is busy: <table> ...". Not
    // asked inside a transaction that already holds other tables: waiting there could
    // wait for ever in a cycle, so the transaction fails and rolls back instead.
    using BusyHandler = std::function<bool(const std::string &table)>;
    void setBusyHandler(BusyHandler handler);
    // Whether a commit waits for its journal and tables to reach the disk (fsync);
    // default true.
    void setDurableCommits(bool durable);

    // Forgets every cached table and closes their files (tests; a child process after
    // fork). Not while a statement of this process is running.
    void clear();

    TableStore(const TableStore &) = delete;
    TableStore &operator=(const TableStore &) = delete;

    struct Impl;
    Impl &impl() { return *d; }

private:
    TableStore();
    ~TableStore();
    std::unique_ptr<Impl> d;
};

} // namespace kadrela::engine
