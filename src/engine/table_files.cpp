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

std::string copyTableBytes(const fs::path &file, std::chrono::milliseconds wait)
{
    const int fd = pinnedDescriptor(file);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    bool locked = true;
    while (lockDataByte(fd, F_RDLCK) != 0) {
        if (errno == EINVAL || errno == ENOLCK) {
            locked = false; // a filesystem without these locks: read as it stands
            break;
        }
        if (errno != EAGAIN && errno != EACCES && errno != EINTR)
            throw TableCopyError(TableCopyError::Reason::Unlockable, errno,
                                 "Cannot lock " + file.string() + " for reading" + because(errno));
        if (std::chrono::steady_clock::now() >= deadline)
            throw TableCopyError(TableCopyError::Reason::StillWritten, 0,
                                 "Table is busy: " + file.string() + " is being changed by another program");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    struct Unlock {
        int fd;
        bool locked;
        ~Unlock()
        {
            if (locked)
                lockDataByte(fd, F_UNLCK);
        }
    } unlock{fd, locked};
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

void checkTableHeader(const unsigned char *bytes, std::size_t size, std::uint64_t fileSize,
                      const std::string &table)
{
    dbf::Layout layout = dbf::parseFileHeader(bytes, size, fileSize, table);
    dbf::parseDescriptors(layout, bytes, size, fileSize, table);
}

} // namespace kadrela::engine
