/*
 * Keeps the non-table files of a data folder either as files on disk or in a store attached to the
 * folder, and chooses between the two. A process-wide map, guarded by a shared mutex, ties each
 * folder's normalised absolute key to its attached store; folderFiles returns that store or a
 * fresh DiskFolderFiles. DiskFolderFiles keeps writers apart through a lock file per name, reads
 * the current bytes, and replaces the file by writing a ".tmp" copy and renaming it over the old
 * one. fetchFile and storeFile copy one file between an attached store and its local folder, so
 * programs that need a real path can open it.
 */
#include "base/folder_files.h"

#include "base/ascii_case.h"
#include "base/file_lock.h"
#include "base/text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace kadrela::base {

namespace fs = std::filesystem;

namespace {

// Every lookup (folderFiles, fetchFile, storeFile) shares this mutex; only attaching and detaching
// take it alone.
std::shared_mutex attachedMutex;
std::map<std::string, std::shared_ptr<FolderFiles>> attached; // folder key -> its store

// A folder as the attachments are keyed: absolute, normalised, without a trailing '/'.
std::string folderKey(const fs::path &folder)
{
    // Example: "data/./x/" with the current folder "/home" becomes "/home/data/x/", and the loop
    // drops the trailing '/', giving "/home/data/x". The size check keeps the root "/" as it is.
    std::string key = fs::absolute(folder).lexically_normal().string();
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

// Keeps a name to one entry of the folder itself: empty and dot names, any separator and NUL are
// refused, so folder / name can neither leave the folder nor name the folder.
void checkName(std::string_view name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos
        || name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        throw FolderFileError("Invalid file name of a data folder: " + std::string(name));
}

} // namespace

std::optional<std::string> FolderFiles::readSetting(std::string_view name, std::string_view section,
                                                    std::string_view key) const
{
    const auto bytes = read(name);
    // A missing file has no keys, so the answer is nothing, the same as for a missing section or
    // key.
    return bytes ? iniValue(*bytes, section, key) : std::nullopt;
}

std::string FolderFiles::updateSetting(std::string_view name, std::string_view section, std::string_view key,
                                       const SettingChange &change, bool /*counter*/)
{
    std::string written;
    // The key is read and written inside one update, so both belong to the same version of the
    // file; `written` carries the new value out of the lambda.
    update(name, [&](const std::optional<std::string> &bytes) -> std::optional<std::string> {
        // A missing file is edited as empty text, so the first setting written creates the file
        // with its section and key.
        const std::string text = bytes.value_or(std::string());
        written = change(iniValue(text, section, key));
        return iniWithValue(text, section, key, written);
    });
    return written;
}

std::optional<std::string> readFileBytes(const fs::path &file)
{
    // O_CLOEXEC keeps the descriptor out of programs this process starts.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Only a missing file means "nothing"; any other failure, such as denied permission,
        // throws.
        if (errno == ENOENT)
            return std::nullopt;
        throw FolderFileError("Cannot read " + file.string() + ": " + std::strerror(errno));
    }
    std::string bytes;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR)
                continue;
            // errno is saved first because close may change it.
            const int error = errno;
            ::close(fd);
            throw FolderFileError("Cannot read " + file.string() + ": " + std::strerror(error));
        }
        // Reading runs until a read returns 0 (end of file), so the file's size is never assumed
        // in advance.
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// The file is not forced to disk (fsync): that costs some 10 ms a write, and counters are
// advanced once per new record in operations that add thousands. Against a power cut the
// settings file is then as safe as the tables written beside it, which are not forced to
// disk per record either; the replace-by-rename pattern is one the common Linux file
// systems order safely (ext4 auto_da_alloc, XFS, btrfs).
void replaceFileBytes(const fs::path &file, std::string_view bytes)
{
    // The temporary lies in the same folder as the file, so the rename below stays on one file
    // system, where POSIX rename replaces the target in one step.
    const fs::path temporary = file.string() + ".tmp";
    struct stat original {};
    // The original's permission bits are read before writing so the new copy keeps them; a file
    // that did not exist gets 0666 as masked by the umask.
    const bool hadFile = ::stat(file.c_str(), &original) == 0;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw FolderFileError("Cannot write " + file.string() + ": " + std::strerror(errno));
    // Used for failures while the descriptor is still open: it closes the descriptor, removes the
    // half-written temporary and throws with the saved errno.
    const auto fail = [&](const char *what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        throw FolderFileError(std::string(what) + " " + file.string() + ": " + std::strerror(error));
    };
    if (hadFile)
        (void)::fchmod(fd, original.st_mode & 07777);
    size_t written = 0;
    // write may accept fewer bytes than asked, so the loop continues from where it stopped; for
    // example, 10000 bytes may go as 8192 and then 1808.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot write");
        }
        written += static_cast<size_t>(n);
    }
    // close can report a write error the file system deferred, so the copy is renamed into place
    // only when close succeeds.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw FolderFileError("Cannot write " + file.string() + ": " + std::strerror(error));
    }
    // A reader that already has the old file open keeps reading the old bytes whole; later opens
    // see the new file.
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw FolderFileError("Cannot replace " + file.string() + ": " + std::strerror(error));
    }
}

// --- The files of a folder on disk --------------------------------------------------------

// A data folder copied from Windows may hold "KADRELA.SET" where we ask for "Kadrela.set":
// reading the one and writing the other would lose what the file holds.
fs::path DiskFolderFiles::pathOf(std::string_view name) const
{
    // An exact match wins. Only when that name is absent is the folder listed, and the first entry
    // equal to it without regard to case is taken. A listing error ends the scan quietly, and the
    // path falls back to the spelling asked for, which is also where a new file is created.
    checkName(name);
    const fs::path wanted = m_folder / std::string(name);
    std::error_code ec;
    if (fs::exists(wanted, ec))
        return wanted;
    for (fs::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec))
        if (equalsIgnoreCase(it->path().filename().string(), name))
            return it->path();
    return wanted;
}

std::optional<std::string> DiskFolderFiles::read(std::string_view name) const { return readFileBytes(pathOf(name)); }

void DiskFolderFiles::write(std::string_view name, std::string_view bytes)
{
    // Goes through update so that a plain write also waits for the file's lock and never lands in
    // the middle of another writer's read-modify-write.
    update(name, [&](const std::optional<std::string> &) { return std::string(bytes); });
}

bool DiskFolderFiles::update(std::string_view name, const Change &change)
{
    checkName(name);
    std::optional<ExclusiveFileLock> lock;
    // The lock name is lowered so that every process finds the same lock, whatever case the file
    // has on disk. The lock is held in `lock` until the function returns, which covers the read,
    // change and replacement below.
    const fs::path lockFile = m_folder / (lowerAscii(name) + ".lock");
    try {
        lock.emplace(lockFile, (m_folder / std::string(name)).string());
    } catch (const std::system_error &e) {
        throw FolderFileError("Cannot lock " + (m_folder / std::string(name)).string() + ": " + e.code().message());
    }
    // The spelling is looked up only after the lock is taken, so the file read is the one in place
    // while the lock is held.
    const fs::path file = pathOf(name);
    // If change throws, the lock is released as the stack unwinds and the file is left untouched.
    const auto next = change(readFileBytes(file));
    if (!next)
        return false;
    replaceFileBytes(file, *next);
    return true;
}

bool DiskFolderFiles::remove(std::string_view name)
{
    std::error_code ec;
    // The error_code form never throws, so a failure to delete returns false just as a missing
    // file does.
    return fs::remove(pathOf(name), ec);
}

std::vector<std::string> DiskFolderFiles::names() const
{
    std::vector<std::string> out;
    std::error_code ec;
    // Only regular files that pass isFolderFile are listed; sorting gives callers a stable order
    // whatever order the directory returns.
    for (fs::directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec) && isFolderFile(it->path().filename().string()))
            out.push_back(it->path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// --- Which store a folder has ---------------------------------------------------------------

std::shared_ptr<FolderFiles> attachedFolderFiles(const fs::path &folder)
{
    std::shared_lock guard(attachedMutex);
    // When nothing is attached, this returns before building the key, which calls fs::absolute.
    if (attached.empty())
        return nullptr;
    const auto found = attached.find(folderKey(folder));
    return found == attached.end() ? nullptr : found->second;
}

std::shared_ptr<FolderFiles> folderFiles(const fs::path &folder)
{
    if (auto store = attachedFolderFiles(folder))
        return store;
    // A disk store holds nothing but its folder path, so a new one is made on each call and is
    // never put in the map.
    return std::make_shared<DiskFolderFiles>(folder);
}

void attachFolderFiles(const fs::path &folder, std::shared_ptr<FolderFiles> files)
{
    std::unique_lock guard(attachedMutex);
    // Attaching again to the same folder replaces the earlier store; callers that already hold the
    // earlier one keep it through their shared_ptr.
    attached[folderKey(folder)] = std::move(files);
}

void detachFolderFiles(const fs::path &folder)
{
    std::unique_lock guard(attachedMutex);
    attached.erase(folderKey(folder));
}

fs::path fetchFile(const fs::path &folder, std::string_view name)
{
    const auto store = attachedFolderFiles(folder);
    if (!store)
        return DiskFolderFiles(folder).pathOf(name);
    checkName(name);
    // The copy goes into the store's own folder, under the name exactly as asked.
    const fs::path copy = store->folder() / std::string(name);
    const auto bytes = store->read(name);
    if (bytes) {
        std::error_code ec;
        // An error making the folder is not reported here; if the folder is missing,
        // replaceFileBytes fails and throws.
        fs::create_directories(copy.parent_path(), ec);
        replaceFileBytes(copy, *bytes);
    } else {
        std::error_code ec;
        // Dropping the old copy means a caller that finds no file knows the store lacks it.
        fs::remove(copy, ec);
    }
    return copy;
}

void storeFile(const fs::path &folder, std::string_view name)
{
    const auto store = attachedFolderFiles(folder);
    if (!store)
        return;
    checkName(name);
    // Reads from the same path fetchFile writes to, so the two calls carry a document out of the
    // store and back.
    const auto bytes = readFileBytes(store->folder() / std::string(name));
    if (!bytes)
        throw FolderFileError("Missing " + (store->folder() / std::string(name)).string());
    store->write(name, *bytes);
}

bool isFolderFile(std::string_view name)
{
    // The endings are tested on the lowered name, so "CLIENTI.DBF" becomes "clienti.dbf" and is
    // excluded, while "Kadrela.set" is kept.
    const std::string lower = lowerAscii(name);
    const auto endsWith = [&](std::string_view tail) {
        return lower.size() >= tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    for (const char *excluded : {".dbf", ".cdx", ".fpt", ".dbt", ".mdx", ".ndx", ".idx", ".kix", ".lock", ".tmp", ".journal", ".journal-new", ".bak"})
        if (endsWith(excluded))
            return false;
    // Names that start with a dot are hidden files and are left out, as is an empty name.
    return !lower.empty() && lower.front() != '.';
}

} // namespace kadrela::base
