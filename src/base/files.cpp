#include "base/files.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace kadrela::base {

bool fileInUse(const std::filesystem::path &file)
{
    std::error_code ec;
    const auto office = file.parent_path() / (".~lock." + file.filename().string() + "#");
    if (std::filesystem::exists(office, ec))
        return true;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false; // nothing we can see; deleting it decides
    bool inUse = false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
    // An open-file-description probe also sees the record locks of this very process.
    if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK)
        inUse = true;
    if (!inUse) {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
            inUse = errno == EWOULDBLOCK;
        else
            ::flock(fd, LOCK_UN);
    }
    ::close(fd);
    return inUse;
}

std::filesystem::path workingName(const std::filesystem::path &folder, std::string_view stem,
                                  std::string_view extension)
{
    for (int number = 0; number <= 100; ++number) {
        const auto candidate = folder / (std::string(stem) + std::to_string(number) + std::string(extension));
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(candidate, ec);
        if (ec || status.type() == std::filesystem::file_type::not_found)
            return candidate;
        if (status.type() == std::filesystem::file_type::directory || fileInUse(candidate))
            continue;
        if (std::filesystem::remove(candidate, ec) && !ec)
            return candidate;
    }
    return {};
}

bool deletePath(const std::filesystem::path &path)
{
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found)
        return false;
    std::filesystem::remove_all(path, ec);
    if (ec)
        return false;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::not_found;
}

} // namespace kadrela::base
