#pragma once
// The files of a data folder that are not tables: the settings file Kadrela.set, the users
// file s.mpg, the localities Sate.lst and the templates (.xls, .rtf) documents and lists
// are filled from. Every reader and writer of them goes through FolderFiles:
//
//     base::folderFiles(dataDir)->update("s.mpg", [](const std::optional<std::string> &bytes) { ... });
//
// A folder kept on disk (the default) has them as files beside its tables, each written
// under its lock file "<name in lower case>.lock" and replaced by renaming a new copy over
// it. A folder whose tables live on a database server has another store attached
// (attachFolderFiles): the server keeps the files' bytes, and the keys of the settings
// file that are counters as rows of their own, so no workstation needs the shared folder.
// Names are compared without regard to case, as the tables' names are.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::base {

// A file of the folder that cannot be read or written; the message names it.
class FolderFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FolderFiles {
public:
    virtual ~FolderFiles() = default;

    using Change = std::function<std::optional<std::string>(const std::optional<std::string> &current)>;
    using SettingChange = std::function<std::string(const std::optional<std::string> &current)>;

    // The file's bytes; nothing when it is missing.
    virtual std::optional<std::string> read(std::string_view name) const = 0;
    // Replaces the file whole: a reader sees the old bytes or the new ones, never a part.
    virtual void write(std::string_view name, std::string_view bytes) = 0;
    // Reads the file and writes what change returns (nothing: leaves it as it is), every
    // other writer of the file kept out in between. When change throws, nothing is written.
    // Returns whether it wrote.
    virtual bool update(std::string_view name, const Change &change) = 0;
    // Deletes the file; false when it was missing.
    virtual bool remove(std::string_view name) = 0;
    // The names of the files kept (tables and lock files are not files here), sorted.
    virtual std::vector<std::string> names() const = 0;

    // One key of a settings file (INI syntax, see ini_file.h): its value, nothing when the
    // file, the section or the key is missing; the file's bytes as a reader sees them.
    virtual std::optional<std::string> readSetting(std::string_view name, std::string_view section,
                                                   std::string_view key) const;
    // Sets the key to what change returns, the key's other writers kept out in between;
    // returns the value written. `counter` says the key is a counter (a next number
    // moved on by every allocation), which a server keeps as a row of its own.
    virtual std::string updateSetting(std::string_view name, std::string_view section, std::string_view key,
                                      const SettingChange &change, bool counter);

    // The folder on disk that holds the files (embedded), or the local folder documents and
    // templates are fetched to (server).
    virtual const std::filesystem::path &folder() const = 0;
    // Whether the files live on disk in folder() (no copies to fetch or store back).
    virtual bool onDisk() const = 0;
};

// The files of a folder on disk.
class DiskFolderFiles final : public FolderFiles {
public:
    explicit DiskFolderFiles(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    std::optional<std::string> read(std::string_view name) const override;
    void write(std::string_view name, std::string_view bytes) override;
    bool update(std::string_view name, const Change &change) override;
    bool remove(std::string_view name) override;
    std::vector<std::string> names() const override;
    const std::filesystem::path &folder() const override { return m_folder; }
    bool onDisk() const override { return true; }

    // The file's path as it is spelled on disk (folder / name when missing).
    std::filesystem::path pathOf(std::string_view name) const;

private:
    std::filesystem::path m_folder;
};

// The files of folder: the store attached to it, or the folder's own files on disk.
std::shared_ptr<FolderFiles> folderFiles(const std::filesystem::path &folder);
// The store attached to folder; nullptr for a folder whose files are on disk.
std::shared_ptr<FolderFiles> attachedFolderFiles(const std::filesystem::path &folder);
// From now on folder's files are read and written through files.
void attachFolderFiles(const std::filesystem::path &folder, std::shared_ptr<FolderFiles> files);
void detachFolderFiles(const std::filesystem::path &folder);

// The folder's file `name` as a file on disk a program can open: in a folder on disk its
// own file; otherwise a copy fetched from the store into the store's folder(), replaced
// at every fetch so that another workstation's change is seen (and removed when the
// store lacks the file, so that a stale copy is never taken for it).
std::filesystem::path fetchFile(const std::filesystem::path &folder, std::string_view name);
// A fetched copy (edited, or written from a default) stored back into the folder's store;
// nothing to do in a folder on disk. FolderFileError when the copy is missing.
void storeFile(const std::filesystem::path &folder, std::string_view name);

// Whether a file of a data folder belongs in the store: not a table or its memo and index
// files (.dbf, .fpt, .dbt, .cdx, .kix ...), a lock, a journal, a hidden file or a
// half-written copy.
bool isFolderFile(std::string_view name);

// A file's bytes; nothing when it is missing. FolderFileError when it cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path &file);
// Writes the bytes to "<file>.tmp" and renames it over the file, keeping the file's mode:
// readers and a process that dies half-way see the old or the new file, never a part.
void replaceFileBytes(const std::filesystem::path &file, std::string_view bytes);

// Settings text (INI syntax) in memory, as IniFile reads and writes it in a file.
std::optional<std::string> iniValue(std::string_view bytes, std::string_view section, std::string_view key);
std::string iniWithValue(std::string_view bytes, std::string_view section, std::string_view key,
                         std::string_view value);

} // namespace kadrela::base
