/*
 * Implements the household lock with one process-wide registry, guarded by a mutex and keyed by
 * the normalised absolute data folder. For a folder attached to a server, the server's household
 * locks are used. Otherwise one descriptor on the folder's lock file takes an
 * open-file-description write lock on one byte at offset IDGOS. A count per household makes the
 * lock re-entrant within the process: only the first constructor for an IDGOS takes it, and only
 * the last destructor releases it.
 */
#include "storage/household_lock.h"

#include "engine/server/server_backend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <system_error>

namespace kadrela::storage {

namespace {

// One descriptor per data folder and a count per household held by this process.
struct Folder {
    int fd = -1;
    bool onServer = false; // the folder's tables are on a server: its advisory locks
    pid_t pid = 0; // a child after fork shares the parent's descriptor, and so its locks
    // Live HouseholdLock objects per IDGOS; an entry exists only while its count is above zero.
    std::map<int64_t, int> held;
};

std::mutex mutex;
std::map<std::string, Folder> folders;

// Non-blocking: returns false when another open file description holds the byte (EAGAIN or
// EACCES), retries after a signal (EINTR), and throws on any other error. IDGOS 42 locks byte 42,
// which need not exist in the file.
bool setLock(int fd, int64_t idgos, short type)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(idgos);
    fl.l_len = 1;
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EACCES)
            return false;
        throw std::system_error(errno, std::generic_category(), "Cannot lock the household");
    }
}

} // namespace

std::string householdBusyMessage(const std::string &roll)
{
    return "Rolul " + roll + " este deschis la alt post de lucru!";
}

HouseholdLock::HouseholdLock(const std::filesystem::path &dataDir, int64_t idgos, const std::string &roll)
    : m_key(std::filesystem::absolute(dataDir).lexically_normal().string()), m_idgos(idgos)
{
    // A negative IDGOS would be a negative file offset.
    if (idgos < 0)
        throw std::invalid_argument("Invalid household identifier: " + std::to_string(idgos));
    std::lock_guard guard(mutex);
    Folder &f = folders[m_key];
    // An entry recorded by another pid, as in a child after fork, is dropped. The child then sets
    // up its own descriptor or server state.
    if ((f.fd >= 0 || f.onServer) && f.pid != ::getpid()) {
        f = Folder{};
    }
    if (f.fd < 0 && !f.onServer && engine::server::isAttached(dataDir)) {
        f.onServer = true;
        f.pid = ::getpid();
    }
    if (f.onServer) {
        int &count = f.held[idgos];
        // Only the first holder asks the server. On refusal, the zero count just created is
        // erased.
        if (count == 0 && !engine::server::tryLockHousehold(dataDir, idgos)) {
            f.held.erase(idgos);
            throw HouseholdBusy(householdBusyMessage(roll));
        }
        ++count;
        return;
    }
    if (f.fd < 0) {
        const auto file = dataDir / ".kadrela-gospodarii.lock";
        f.fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (f.fd < 0) {
            const int err = errno;
            // errno is saved before erase() can change it. Removing the entry makes the next
            // attempt open the file again.
            folders.erase(m_key);
            throw std::system_error(err, std::generic_category(), "Cannot open the lock file " + file.string());
        }
        f.pid = ::getpid();
    }
    int &count = f.held[idgos];
    if (count == 0 && !setLock(f.fd, idgos, F_WRLCK)) {
        f.held.erase(idgos);
        throw HouseholdBusy(householdBusyMessage(roll));
    }
    ++count;
}

HouseholdLock::~HouseholdLock()
{
    std::lock_guard guard(mutex);
    Folder &f = folders[m_key];
    auto it = f.held.find(m_idgos);
    // Each destructor lowers the count, and the lock is released only when it reaches zero.
    if (it == f.held.end() || --it->second > 0)
        return;
    f.held.erase(it);
    // Release errors are swallowed, because a destructor must not throw.
    try {
        if (f.onServer) {
            engine::server::unlockHousehold(m_key, m_idgos);
            return;
        }
        setLock(f.fd, m_idgos, F_UNLCK);
    } catch (const std::exception &) {
    }
}

} // namespace kadrela::storage
