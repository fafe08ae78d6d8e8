#include "base/files.h"

#include "base/file_lock.h"

#include <cerrno>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <set>
#include <system_error>
#include <vector>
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

namespace {

// The working names a process took in one folder are listed in its owner file there,
// ".kadrela-working-<pid>.lock", which the process holds with flock() for its life. A
// name listed by a live process is not given to another one, even while its file is
// absent (a working table dropped and created again keeps its name); the list of a
// process that ended (its owner file no longer locked) is stale and is removed.
constexpr std::string_view kOwnerPrefix = ".kadrela-working-";
constexpr std::string_view kOwnerSuffix = ".lock";

struct OwnerFile {
    std::filesystem::path path;
    int fd = -1;
    pid_t pid = 0;
};

// This process's owner files by folder (a child made by fork() makes its own).
std::deque<OwnerFile> &ownerFiles()
{
    static std::deque<OwnerFile> files;
    return files;
}

const OwnerFile &ownOwnerFile(const std::filesystem::path &folder)
{
    const pid_t pid = ::getpid();
    const auto path = folder / (std::string(kOwnerPrefix) + std::to_string(pid) + std::string(kOwnerSuffix));
    auto &files = ownerFiles();
    // Lists whose folder went away (a temporary folder removed) are closed.
    std::error_code ec;
    std::erase_if(files, [&](const OwnerFile &f) {
        if (f.pid != pid || std::filesystem::exists(f.path, ec))
            return false;
        ::close(f.fd);
        return true;
    });
    for (const auto &f : files)
        if (f.pid == pid && f.path == path)
            return f;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // Locked, and emptied of a list left by an ended process that had the same pid.
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
        const int err = errno;
        if (fd >= 0)
            ::close(fd);
        throw std::system_error(err, std::generic_category(), "working names of " + folder.string());
    }
    files.push_back({path, fd, pid});
    return files.back();
}

// The names listed by the other live processes; the lists of ended processes removed.
std::set<std::string> namesOfOtherProcesses(const std::filesystem::path &folder, const std::filesystem::path &own)
{
    std::set<std::string> out;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kOwnerPrefix, 0) != 0 || name.size() < kOwnerSuffix.size()
            || name.compare(name.size() - kOwnerSuffix.size(), kOwnerSuffix.size(), kOwnerSuffix) != 0
            || entry.path() == own)
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) { // nobody holds it: its process ended
            std::filesystem::remove(entry.path(), ec);
            ::close(fd);
            continue;
        }
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            out.insert(line);
        ::close(fd);
    }
    return out;
}

bool listedIn(const std::filesystem::path &ownerFile, const std::string &name)
{
    std::ifstream in(ownerFile);
    for (std::string line; std::getline(in, line);)
        if (line == name)
            return true;
    return false;
}

} // namespace

std::filesystem::path workingName(const std::filesystem::path &folder, std::string_view stem,
                                  std::string_view extension)
{
    // One process at a time chooses in the folder; the name is then taken by creating its
    // file exclusively and listing it in the process's owner file.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::optional<ExclusiveFileLock> choosing;
    const OwnerFile *ownFile = nullptr;
    try {
        choosing.emplace(folder / ".kadrela-working.lock");
        ownFile = &ownOwnerFile(folder);
    } catch (const std::system_error &) {
        return {}; // a folder nothing can be created in has no usable name
    }
    const OwnerFile &own = *ownFile;
    const std::set<std::string> others = namesOfOtherProcesses(folder, own.path);
    for (int number = 0; number <= 100; ++number) {
        const std::string name = std::string(stem) + std::to_string(number) + std::string(extension);
        const auto candidate = folder / name;
        if (others.count(name))
            continue;
        const auto status = std::filesystem::symlink_status(candidate, ec);
        if (!ec && status.type() != std::filesystem::file_type::not_found) {
            // A file left behind (by an ended process, or by this one and no longer used)
            // is deleted when nobody uses it.
            if (status.type() == std::filesystem::file_type::directory || fileInUse(candidate))
                continue;
            if (!std::filesystem::remove(candidate, ec) || ec)
                continue;
        }
        // Taken: the file created exclusively (nobody else made it meanwhile) and the name
        // listed; the file is removed again, for the caller creates it as it needs it.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            continue;
        ::close(fd);
        bool listed = listedIn(own.path, name);
        if (!listed) {
            const std::string line = name + "\n";
            listed = ::write(own.fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        }
        std::filesystem::remove(candidate, ec);
        if (listed)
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
