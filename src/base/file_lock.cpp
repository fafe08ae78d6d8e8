/*
 * Locks a file between processes with open-file-description locks. Because the non-blocking
 * F_OFD_SETLK is used rather than a blocking wait, an attempt is repeated every 5 ms. One
 * process-wide policy, a timeout and a busy handler behind a mutex, is read afresh by the waiting
 * constructor before each round; when a round times out, the handler decides whether another round
 * starts. The NoWait constructor makes one attempt. On failure each constructor closes the
 * descriptor before rethrowing, and the destructor's close releases the lock.
 */
#include "base/file_lock.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace kadrela::base {

namespace {

struct WaitPolicy {
    std::mutex mutex;
    int timeoutMs = 10000;
    FileLockBusyHandler busyHandler;
};

WaitPolicy &policy()
{
    // Built on first use, an initialisation C++ makes thread-safe; the mutex guards every later
    // read and write of its fields.
    static WaitPolicy p;
    return p;
}

// Tries the lock until the deadline; false when another process still holds it.
bool lockUntil(int fd, std::chrono::steady_clock::time_point deadline, const std::filesystem::path &lockFile)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // the whole file, however long
    for (;;) {
        // EAGAIN or EACCES means a conflicting lock is held. EINTR retries at once, and any other
        // error throws.
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EACCES)
            throw std::system_error(errno, std::generic_category(), "Cannot lock " + lockFile.string());
        // The deadline is checked only after an attempt, so a deadline of now, as NoWait passes,
        // still tries once.
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

void setFileLockTimeout(int milliseconds)
{
    std::lock_guard guard(policy().mutex);
    policy().timeoutMs = milliseconds;
}

void setFileLockBusyHandler(FileLockBusyHandler handler)
{
    std::lock_guard guard(policy().mutex);
    policy().busyHandler = std::move(handler);
}

ExclusiveFileLock::ExclusiveFileLock(const std::filesystem::path &lockFile, const std::string &name,
                                     const std::string &busyMessage)
{
    m_fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot open the lock file " + lockFile.string());
    const std::string shown = name.empty() ? lockFile.string() : name;
    // A constructor that throws gets no destructor call, so the descriptor must be closed here.
    try {
        for (;;) {
            // The settings are copied under the mutex so the handler runs without holding it. A
            // change made meanwhile takes effect on the next round.
            int timeoutMs = 0;
            FileLockBusyHandler ask;
            {
                std::lock_guard guard(policy().mutex);
                timeoutMs = policy().timeoutMs;
                ask = policy().busyHandler;
            }
            if (lockUntil(m_fd, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs), lockFile))
                return;
            // A true answer from the handler starts another full timeout with the current
            // settings.
            if (!ask || !ask(shown))
                throw FileBusy(busyMessage.empty() ? "File is busy: " + shown + " is being changed by another program"
                                                   : busyMessage);
        }
    } catch (...) {
        ::close(m_fd);
        m_fd = -1;
        throw;
    }
}

ExclusiveFileLock::ExclusiveFileLock(const std::filesystem::path &lockFile, NoWait)
{
    m_fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot open the lock file " + lockFile.string());
    try {
        if (!lockUntil(m_fd, std::chrono::steady_clock::now(), lockFile))
            throw FileBusy("File is busy: " + lockFile.string() + " is held by another program");
    } catch (...) {
        ::close(m_fd);
        m_fd = -1;
        throw;
    }
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the description releases its lock
}

} // namespace kadrela::base
