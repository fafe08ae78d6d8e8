#pragma once
// One open dBase file: its descriptor, positioned reads and writes, and the byte-range
// locks that coordinate workstations. POSIX record locks belong to the process and vanish
// when any descriptor of the file is closed, so the table store keeps exactly one
// TableFile per file; nothing else in the process may open and close the same file while
// locks are held.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kadrela::engine::dbf {

// Lock bytes, far past the end of any dBase file (those stop below 2 GB), so readers that
// take no locks are never blocked. See src/engine/README.md.
constexpr off_t kOpenLockOffset = 0x7FFFFFF0; // shared: in use; exclusive: opened exclusively
constexpr off_t kDataLockOffset = 0x7FFFFFF1; // shared: reading; exclusive: writing
constexpr uint64_t kMaxFileSize = 0x7FFFFFF0;

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    uint64_t size = 0;
    int64_t mtimeNs = 0;

    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};

class TableFile {
public:
    // Opens for reading and writing, or for reading only when writing is not allowed or
    // readOnly is asked.
    TableFile(const std::filesystem::path &path, const std::string &table, bool readOnly = false);
    ~TableFile();
    TableFile(const TableFile &) = delete;
    TableFile &operator=(const TableFile &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    bool writable() const { return m_writable; }
    FileIdentity identity() const;

    enum class Mode { Shared, Exclusive };
    // Waits until granted. Error on a deadlock between processes.
    void lockWait(off_t offset, off_t length, Mode mode);
    // Tries for up to timeoutMs; false when another process keeps it.
    bool lockTry(off_t offset, off_t length, Mode mode, int timeoutMs);
    void unlock(off_t offset, off_t length);

    // Exactly size bytes at offset, or Error naming the table.
    void readAt(uint64_t offset, void *buffer, size_t size) const;
    void writeAt(uint64_t offset, const void *buffer, size_t size);
    // Cuts the file to size bytes.
    void truncate(uint64_t size);
    // Waits until the file's data is on the disk.
    void sync();

private:
    std::filesystem::path m_path;
    std::string m_table;
    int m_fd = -1;
    bool m_writable = false;
};

// Page-cache advice for a table file's descriptor (see table_file.cpp).
void adviseRandomAccess(int fd);
// pwrite of all bytes, in pieces that end on page boundaries; Error names the table.
void writePages(int fd, uint64_t offset, const void *buffer, size_t size, const std::string &table);

// Identity of the file at path, or false when it does not exist.
bool identityOf(const std::filesystem::path &path, FileIdentity &out);

} // namespace kadrela::engine::dbf
