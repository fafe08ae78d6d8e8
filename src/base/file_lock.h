#pragma once
// An exclusive lock between processes (and between threads) on a file, held for the life
// of the object. Used to make read-change-write sequences on shared files atomic across
// the workstations that share a data folder.
//
// The lock is an open-file-description lock (fcntl F_OFD_SETLKW) on the whole of the file
// named, so it excludes other processes and other threads of this process alike, and it
// is honoured over NFS and SMB mounts where the kernel forwards POSIX locks. The file is
// created when missing and never removed: removing a lock file while it is held would let
// the next process lock a new file and so lose the exclusion.

#include <filesystem>

namespace kadrela::base {

class ExclusiveFileLock {
public:
    // Blocks until the lock is held. Throws std::system_error when the file cannot be
    // created or locked.
    explicit ExclusiveFileLock(const std::filesystem::path &lockFile);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock &) = delete;
    ExclusiveFileLock &operator=(const ExclusiveFileLock &) = delete;

private:
    int m_fd = -1;
};

} // namespace kadrela::base
