#include "engine/table_files.h"

#include "engine/database.h"
#include "engine/server/server_backend.h"

#include "engine/dbf/dbf_format.h"
#include "engine/dbf/table_file.h"
#include "engine/storage/table_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace kadrela::engine {

namespace fs = std::filesystem;

namespace {

std::string because(int err) { return err ? std::string(" (") + std::strerror(err) + ")" : std::string(); }

// A descriptor of the table file that stays open while the program runs. POSIX locks
// belong to the process and all vanish when any descriptor of the file is closed, so a
// descriptor opened here and closed again would drop the locks the table store holds on
// the table (table mode's hold); one descriptor per file, kept, avoids that.
int pinnedDescriptor(const fs::path &file)
{
    static std::mutex mutex;
    static std::map<std::pair<dev_t, ino_t>, int> pinned;
    std::lock_guard lock(mutex);
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0)
        if (const auto it = pinned.find({st.st_dev, st.st_ino}); it != pinned.end())
            return it->second;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw TableCopyError(TableCopyError::Reason::Unreadable, errno,
                             "Cannot read " + file.string() + because(errno));
    if (::fstat(fd, &st) == 0)
        pinned.emplace(std::make_pair(st.st_dev, st.st_ino), fd); // a second one (replaced meanwhile) stays open too
    return fd;
}

// Sets or clears the shared read lock on the data byte. It is an open-file-description
// lock, which conflicts with the table store's POSIX locks of this and other processes
// alike.
int lockDataByte(int fd, short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = dbf::kDataLockOffset;
    fl.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &fl);
}

} // namespace

// A table of a folder attached to a server schema is the schema's (server/server_backend.h).
bool tableExists(std::string_view path)
{
    if (server::isServerTable(path))
        return server::serverTableExists(path);
    return TableStore::instance().exists(path);
}

void createTable(std::string_view path, const std::vector<FieldInfo> &fields)
{
    if (server::isServerTable(path))
        return server::createServerTable(path, fields);
    TableStore::instance().create(path, fields);
}

void dropTable(std::string_view path)
{
    if (server::isServerTable(path)) {
        std::string quoted = "\"";
        for (char c : path)
            quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
        Database().execute("DROP TABLE " + quoted + "\"");
        return;
    }
    TableStore::instance().drop(path);
}

void setBusyHandler(BusyHandler handler) { TableStore::instance().setBusyHandler(std::move(handler)); }

void setLockWait(std::chrono::milliseconds wait)
{
    TableStore::instance().setLockTimeout(static_cast<int>(wait.count()));
}

void setDurableCommits(bool durable) { TableStore::instance().setDurableCommits(durable); }

void forgetCachedTables() { TableStore::instance().clear(); }

std::uint64_t maxTableFileSize() { return dbf::kMaxFileSize; }
namespace {

// Holds the shared read lock on the data byte of a pinned descriptor for its life, waiting
// up to the deadline for a writer to finish. On a filesystem without these locks nothing
// is held and the file is read as it stands.
class ReadLock {
public:
    ReadLock(int fd, const fs::path &file, std::chrono::milliseconds wait) : m_fd(fd)
    {
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (lockDataByte(fd, F_RDLCK) != 0) {
            if (errno == EINVAL || errno == ENOLCK) {
                m_locked = false;
                return;
            }
            if (errno != EAGAIN && errno != EACCES && errno != EINTR)
                throw TableCopyError(TableCopyError::Reason::Unlockable, errno,
                                     "Cannot lock " + file.string() + " for reading" + because(errno));
            if (std::chrono::steady_clock::now() >= deadline)
                throw TableCopyError(TableCopyError::Reason::StillWritten, 0,
                                     "Table is busy: " + file.string() + " is being changed by another program");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~ReadLock()
    {
        if (m_locked)
            lockDataByte(m_fd, F_UNLCK);
    }
    ReadLock(const ReadLock &) = delete;
    ReadLock &operator=(const ReadLock &) = delete;

private:
    int m_fd;
    bool m_locked = true;
};

} // namespace

std::string copyTableBytes(const fs::path &file, std::chrono::milliseconds wait)
{
    const int fd = pinnedDescriptor(file);
    const ReadLock lock(fd, file, wait);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        throw TableCopyError(TableCopyError::Reason::Unreadable, errno,
                             "Cannot read " + file.string() + because(errno));
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw TableCopyError(TableCopyError::Reason::Unreadable, errno,
                                 "Cannot read " + file.string() + because(errno));
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

std::optional<std::string> tableStamp(std::string_view path, std::chrono::milliseconds wait)
{
    if (server::isServerTable(path) || !TableStore::instance().exists(path))
        return std::nullopt;
    const fs::path file = TableStore::instance().resolve(path);
    try {
        const int fd = pinnedDescriptor(file);
        const ReadLock lock(fd, file, wait);
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return std::nullopt;
        std::string stamp(8 + 8 + 32, '\0');
        const auto size = static_cast<uint64_t>(st.st_size);
        const int64_t mtimeNs = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        std::memcpy(stamp.data(), &size, 8);
        std::memcpy(stamp.data() + 8, &mtimeNs, 8);
        if (::pread(fd, stamp.data() + 16, 32, 0) != 32)
            return std::nullopt;
        return stamp;
    } catch (const TableCopyError &) {
        return std::nullopt; // unknown: never taken for unchanged
    }
}

void checkTableHeader(const unsigned char *bytes, std::size_t size, std::uint64_t fileSize,
                      const std::string &table)
{
    dbf::Layout layout = dbf::parseFileHeader(bytes, size, fileSize, table);
    dbf::parseDescriptors(layout, bytes, size, fileSize, table);
}

} // namespace kadrela::engine
