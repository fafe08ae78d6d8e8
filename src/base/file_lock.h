#pragma once
// An exclusive lock between processes (and between threads) on a file, held for the life
// of the object. Used to make read-change-write sequences on shared files atomic across
// the workstations that share a data folder.
//
// The lock is an open-file-description lock (fcntl F_OFD_SETLK) on the whole of the file
// named, so it excludes other processes and other threads of this process alike, and it
// is honoured over NFS and SMB mounts where the kernel forwards POSIX locks. The file is
// created when missing and never removed: removing a lock file while it is held would let
// the next process lock a new file and so lose the exclusion.
//
// A wait for another process's lock is bounded like a wait for a table: at most the lock
// timeout at a time, then the busy handler decides (the windows ask the person whether to
// keep waiting); without a handler, or when it says no, the wait ends with FileBusy. The
// engine's table store sets both (setLockTimeout, setBusyHandler), so files and tables
// wait alike.

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace kadrela::base {

// Another process held the lock past the lock timeout and nobody chose to keep waiting.
class FileBusy : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How long a lock waits for another process before asking (milliseconds; default 10 s).
void setFileLockTimeout(int milliseconds);
// Asked with the name of what is locked when a wait passes the timeout: true waits
// another timeout, false fails.
using FileLockBusyHandler = std::function<bool(const std::string &name)>;
void setFileLockBusyHandler(FileLockBusyHandler handler);

// Asks for a lock without waiting: held by another process, it fails at once with FileBusy.
struct NoWait {};

class ExclusiveFileLock {
public:
    // The lock now or FileBusy (cleanups that must not wait for a holder).
    ExclusiveFileLock(const std::filesystem::path &lockFile, NoWait);
    // Waits until the lock is held, bounded as above. `name` is what the busy handler is
    // asked about and `busyMessage` what FileBusy says; by default both speak of the lock
    // file itself. Throws std::system_error when the file cannot be created or locked.
    explicit ExclusiveFileLock(const std::filesystem::path &lockFile, const std::string &name = {},
                               const std::string &busyMessage = {});
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock &) = delete;
    ExclusiveFileLock &operator=(const ExclusiveFileLock &) = delete;

private:
    int m_fd = -1;
};

} // namespace kadrela::base
