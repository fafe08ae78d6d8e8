/*
 * Wraps one POSIX descriptor of a table file. It offers whole-buffer positioned reads and writes,
 * fcntl byte-range locks, truncation, data sync and an identity taken from stat. The constructor
 * decides once whether the file is writable: a read-write open refused for permission or a
 * read-only file system falls back to reading only, and writeAt and truncate then throw. Each
 * system call is retried on EINTR, and other failures become an Error that names the table.
 * Callers take locks with lockWait or lockTry on ranges they choose, and release them with unlock
 * on the same range.
 */
#include "engine/dbf/table_file.h"

#include "engine/error.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace kadrela::engine::dbf {

namespace {

FileIdentity fromStat(const struct stat &st)
{
    FileIdentity id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = static_cast<uint64_t>(st.st_size);
    // Nanoseconds, so two writes within one second still give different identities: 5 s and 300 ns
    // give 5000000300.
    id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}

std::string systemMessage(int err)
{
    return std::strerror(err);
}

} // namespace

bool identityOf(const std::filesystem::path &path, FileIdentity &out)
{
    struct stat st {};
    // stat follows symbolic links, and a directory or device at the path counts as not existing.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    out = fromStat(st);
    return true;
}

TableFile::TableFile(const std::filesystem::path &path, const std::string &table, bool readOnly)
    : m_path(path), m_table(table)
{
    // m_writable reflects only this first open; the read-only fallback below leaves it false.
    m_fd = readOnly ? -1 : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    m_writable = m_fd >= 0;
    // Only permission and read-only-file-system errors fall back. ENOENT and other errors leave
    // m_fd negative, and errno still holds the first open's error when the code below throws.
    if (readOnly || (m_fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)))
        m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        // errno is copied at once because building the message may change it.
        int err = errno;
        if (err == ENOENT)
            throw Error("Table does not exist: " + table);
        throw Error("Cannot open table " + table + ": " + systemMessage(err));
    }
    adviseRandomAccess(m_fd);
}

void adviseRandomAccess(int fd)
{
    // A table is read whole once and then written a record at a time. Without read-ahead
    // the page cache holds the file in single pages; in the large pages read-ahead builds,
    // every small record write costs the kernel ten times as much.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);
}

void writePages(int fd, uint64_t offset, const void *buffer, size_t size, const std::string &table)
{
    // Pieces that end on page boundaries, so that the page cache does not gather large
    // pages that make later record writes expensive (see adviseRandomAccess).
    constexpr uint64_t kPage = 4096;
    const auto *p = static_cast<const char *>(buffer);
    size_t done = 0;
    while (done < size) {
        uint64_t at = offset + done;
        // For example, offset 4000 and 500 bytes: the first piece is 96 bytes up to 4096, and the
        // next is the remaining 404. A short write only advances done, and the next piece starts
        // where it stopped.
        size_t piece = static_cast<size_t>(std::min<uint64_t>(size - done, kPage - at % kPage));
        ssize_t n = ::pwrite(fd, p + done, piece, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error("Cannot write table " + table + ": " + systemMessage(errno));
        }
        done += static_cast<size_t>(n);
    }
}

TableFile::~TableFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileIdentity TableFile::identity() const
{
    struct stat st {};
    // fstat on the open descriptor, so the identity is that of the file this object holds, even if
    // the path now names another file.
    if (::fstat(m_fd, &st) != 0)
        throw Error("Cannot read the state of table " + m_table + ": " + systemMessage(errno));
    return fromStat(st);
}

void TableFile::lockWait(off_t offset, off_t length, Mode mode)
{
    struct flock fl {};
    // A read lock needs a descriptor open for reading and a write lock one open for writing, which
    // is why EBADF with Exclusive below means a read-only table.
    fl.l_type = mode == Mode::Shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    // F_SETLKW blocks until the lock is granted. The kernel returns EDEADLK when waiting would
    // close a cycle of processes that wait on each other.
    while (::fcntl(m_fd, F_SETLKW, &fl) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EDEADLK)
            throw Error("Table is locked by another program (deadlock): " + m_table);
        if (errno == EBADF && mode == Mode::Exclusive)
            throw Error("Table is read-only: " + m_table);
        throw Error("Cannot lock table " + m_table + ": " + systemMessage(errno));
    }
}

bool TableFile::lockTry(off_t offset, off_t length, Mode mode, int timeoutMs)
{
    struct flock fl {};
    fl.l_type = mode == Mode::Shared ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    // A monotonic clock, so a change of the wall clock neither stretches nor cuts the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // F_SETLK never waits. A refused lock gives EAGAIN or EACCES depending on the system, and
        // both mean another process holds it.
        if (::fcntl(m_fd, F_SETLK, &fl) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EACCES) {
            if (errno == EBADF && mode == Mode::Exclusive)
                throw Error("Table is read-only: " + m_table);
            throw Error("Cannot lock table " + m_table + ": " + systemMessage(errno));
        }
        // The deadline is checked only after a failed try, so a timeoutMs of 0 still makes one
        // attempt. Polling every 5 ms can overrun the deadline by up to one sleep.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void TableFile::unlock(off_t offset, off_t length)
{
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = offset;
    fl.l_len = length;
    // Errors other than EINTR end the loop silently, so unlock never throws.
    while (::fcntl(m_fd, F_SETLK, &fl) != 0 && errno == EINTR) {
    }
}

void TableFile::readAt(uint64_t offset, void *buffer, size_t size) const
{
    auto *p = static_cast<char *>(buffer);
    size_t done = 0;
    while (done < size) {
        // pread may return fewer bytes than asked; the loop goes on from offset + done.
        ssize_t n = ::pread(m_fd, p + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error("Cannot read table " + m_table + ": " + systemMessage(errno));
        }
        // Zero bytes before size is reached means the file is shorter than the range asked for.
        if (n == 0)
            throw Error("Table file is damaged: " + m_table + " (ends unexpectedly)");
        done += static_cast<size_t>(n);
    }
}

void TableFile::writeAt(uint64_t offset, const void *buffer, size_t size)
{
    // The check comes before any write, so a read-only descriptor gets this message instead of a
    // pwrite failure.
    if (!m_writable)
        throw Error("Table is read-only: " + m_table);
    writePages(m_fd, offset, buffer, size, m_table);
}

void TableFile::truncate(uint64_t size)
{
    if (!m_writable)
        throw Error("Table is read-only: " + m_table);
    while (::ftruncate(m_fd, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR)
            throw Error("Cannot write table " + m_table + ": " + systemMessage(errno));
    }
}

void TableFile::sync()
{
    // fdatasync flushes the data and the metadata needed to read it back, such as the size.
    while (::fdatasync(m_fd) != 0) {
        if (errno != EINTR)
            throw Error("Cannot write table " + m_table + " to the disk: " + systemMessage(errno));
    }
}

} // namespace kadrela::engine::dbf
