#include "base/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace kadrela::base {

ExclusiveFileLock::ExclusiveFileLock(const std::filesystem::path &lockFile)
{
    m_fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "Cannot open the lock file " + lockFile.string());
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // the whole file, however long
    while (::fcntl(m_fd, F_OFD_SETLKW, &lock) != 0) {
        if (errno == EINTR)
            continue;
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        throw std::system_error(error, std::generic_category(), "Cannot lock " + lockFile.string());
    }
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the description releases its lock
}

} // namespace kadrela::base
