#include "base/files.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kadrela::base {

namespace {

// Looks the file up in the kernel's table of held locks (record, open-description and
// flock locks of every process). Nothing is opened: opening and closing the file here
// would release the record locks this process itself holds on it. Empty when the table
// cannot be read. Entries are matched by inode number only, because on overlay file
// systems the device the table shows differs from the one stat() reports; a chance match
// with a file of another file system only makes the caller skip one name.
std::optional<bool> lockedInKernelTable(const std::filesystem::path &file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return false;
    std::ifstream table("/proc/locks");
    if (!table)
        return std::nullopt;
    const std::string inode = std::to_string(info.st_ino);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string field;
        while (fields >> field) {
            if (field == "->")
                break; // a request still waiting, not a lock held
            const size_t first = field.find(':');
            const size_t last = field.rfind(':');
            if (first != std::string::npos && last != first) {
                if (field.substr(last + 1) == inode)
                    return true;
                break;
            }
        }
    }
    return false;
}

// Without the kernel's table: probe with an open-file-description lock test and a
// non-blocking flock. This opens the file, so it is only the fallback.
bool probeLocks(const std::filesystem::path &file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false; // nothing we can see; deleting it decides
    bool inUse = false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = 0;
    probe.l_len = 0;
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

} // namespace

bool fileInUse(const std::filesystem::path &file)
{
    std::error_code ec;
    const auto office = file.parent_path() / (".~lock." + file.filename().string() + "#");
    if (std::filesystem::exists(office, ec))
        return true;
    if (const auto locked = lockedInKernelTable(file))
        return *locked;
    return probeLocks(file);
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
