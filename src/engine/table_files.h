#pragma once
// The tables as files, for what statements do not say: whether a table exists, removing
// one, who is asked when a table is busy, and the bytes of a table for a copy of the data
// folder (a consistent copy while other programs write, and the check that copied bytes
// open as a table).

#include "engine/error.h"
#include "engine/field_info.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::engine {

// Whether the table's file exists (a file of the same folder whose name differs only in
// case counts).
bool tableExists(std::string_view path);

// Creates an empty table with these fields. Allowed inside a transaction, but not part of
// it: a rollback keeps the new table. Error when the table exists (in any letter case) or
// a field definition is invalid.
void createTable(std::string_view path, const std::vector<FieldInfo> &fields);

// Deletes the table's file (and an .mdx of it) outside any transaction: a rollback does
// not bring it back. Error when it does not exist or another program uses it.
void dropTable(std::string_view path);

// Asked with the table's name when a statement has waited the lock timeout for another
// program's write: true waits another lock timeout, false fails the statement with "Table
// is busy: ...". An empty handler (the default) fails at once. Process-wide.
using BusyHandler = std::function<bool(const std::string &table)>;
void setBusyHandler(BusyHandler handler);

// How long a statement waits for another program's write or transaction on a table before
// it asks the busy handler (default 10 s). Process-wide.
void setLockWait(std::chrono::milliseconds wait);

// Whether a commit waits for its journal and tables to reach the disk (fsync); default
// true. Process-wide.
void setDurableCommits(bool durable);

// Forgets this process's cached contents of every table and closes their files: the next
// statement reads the files again. For a child process after fork (the parent's
// descriptors are not its own) and for measuring reads from the files. Not while a
// statement of this process is running.
void forgetCachedTables();

// The largest a table file may grow (just under 2 GiB: the lock bytes lie past it). A write
// that would make the file larger fails and leaves the table as it was.
std::uint64_t maxTableFileSize();

// Why a table's bytes could not be copied; systemError is the errno behind it (0 when none).
class TableCopyError : public Error {
public:
    enum class Reason {
        Unreadable,    // the file cannot be opened or read
        Unlockable,    // the read lock cannot be taken (an error, not a wait)
        StillWritten,  // another program kept writing it for longer than the wait
    };
    TableCopyError(Reason reason, int systemError, const std::string &message)
        : Error(message), m_reason(reason), m_systemError(systemError)
    {
    }
    Reason reason() const { return m_reason; }
    int systemError() const { return m_systemError; }

private:
    Reason m_reason;
    int m_systemError;
};

// The whole file of a table as it stands between two writes: read under the engine's
// shared read lock, which every writer of every workstation holds exclusively while it
// writes records and header, waiting at most `wait` for a writer to finish. On a
// filesystem without these locks the file is read as it stands. Neither the table cache
// nor the locks this process holds on the table are touched. Throws TableCopyError.
std::string copyTableBytes(const std::filesystem::path &file,
                           std::chrono::milliseconds wait = std::chrono::seconds(30));

// The table as it stands between two writes, in 48 bytes: its file's size, modification
// time (ns) and first 32 header bytes (record count, touched range, change counter, the
// last commit's stamp), read under the shared read lock as copyTableBytes reads. Two equal
// stamps mean nobody wrote the table in between (but for a program that changes a record in
// place, without locking and without touching the header, within one tick of the file
// clock). nullopt for a table on a server, a missing one, or one still written by another
// program after `wait`: not known, never the same as before. Not while this thread's
// transaction holds the table (it would wait for itself).
std::optional<std::string> tableStamp(std::string_view path,
                                      std::chrono::milliseconds wait = std::chrono::seconds(10));

// Checks that bytes (the first bytes of a table file of fileSize bytes, at least its
// whole header) open as a table: the header and the field descriptors are readable and
// agree with the file's size. Throws Error naming table otherwise.
void checkTableHeader(const unsigned char *bytes, std::size_t size, std::uint64_t fileSize,
                      const std::string &table);

} // namespace kadrela::engine
