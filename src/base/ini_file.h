#pragma once
// Settings files in standard INI syntax:
//
//     [SECTION]
//     KEY=value
//     ; comment
//
// Section and key names are compared without regard to case ("SERVER" and "Server" are
// one section); values are trimmed. Every read and every write opens the file, does one
// operation and closes it, so several processes and workstations can share the file.
//
// Writes are safe against each other and against a crash:
// - every write takes an exclusive lock on the companion file "<name>.lock" (see
//   ExclusiveFileLock) for the whole read-change-write, so two writers never lose each
//   other's change and a counter is never handed out twice;
// - the new contents go to "<name>.tmp", which is then renamed over the file. A reader, which takes no lock, therefore sees either the old or the new file,
//   never a half-written one, and a crash half-way leaves the old file intact. (Writing in
//   place under the lock would need every reader to lock too, and a crash during the
//   write would lose the whole file.)
// The file's name is matched without regard to case, as the tables' names are.
// Only the line of the key written changes: other sections, keys, comments, their order
// and the line endings stay as they were. Files written by the Windows program in code
// page 1250 are recognised (they are not valid UTF-8) and kept in that code page.

#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kadrela::base {

// A settings file that cannot be read or written, or a value that is not what the
// caller needs. The message names the file, section and key.
class IniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class IniFile {
public:
    explicit IniFile(std::filesystem::path path) : m_path(std::move(path)) {}
    const std::filesystem::path &path() const { return m_path; }

    // The value, "" when the file, the section or the key is missing.
    std::string read(std::string_view section, std::string_view key) const;
    // The value, or nothing when the file, the section or the key is missing.
    std::optional<std::string> find(std::string_view section, std::string_view key) const;
    // Every key of the section with its value, in file order.
    std::vector<std::pair<std::string, std::string>> readSection(std::string_view section) const;
    std::vector<std::string> sectionNames() const;

    // Sets the key, adding the section and the key when missing. Names and values holding
    // line breaks, a section name holding "]" and a key holding "=" are refused.
    void write(std::string_view section, std::string_view key, std::string_view value);

    // Reads the key (nothing when missing), asks `change` for the new value and writes it,
    // all under the file's lock; returns what `change` returned. When `change` throws,
    // nothing is written. This is how counters are advanced.
    std::string update(std::string_view section, std::string_view key,
                       const std::function<std::string(const std::optional<std::string> &current)> &change);

    // Removes the new copy ("<name>.tmp") a writer killed between writing it and renaming it
    // left beside the file; under the file's lock, so never one a live writer still writes.
    void removeInterruptedWrite() const;

    // The companion lock file (the file's name in lower case plus ".lock").
    std::filesystem::path lockPath() const;

private:
    // The file is found without regard to the case of its name.
    std::filesystem::path actualPath() const;

    std::filesystem::path m_path;
};

} // namespace kadrela::base
