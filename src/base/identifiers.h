#pragma once
// The identifier allocator: new record identifiers (IDGOS, IDDAT, ...) and document
// numbers (receipts, certificates, payments) come from counters kept in the settings INI
// file of the data folder, each the next free number of its key.
//
// Several workstations share that file. Unlike a bare read-then-write, an allocation holds
// the file's exclusive lock from the read to the write (IniFile::update), so two processes
// allocating the same key at the same moment always receive different numbers.

#include "base/ini_file.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kadrela::base {

class IdentifierAllocator {
public:
    explicit IdentifierAllocator(std::filesystem::path iniFile) : m_ini(std::move(iniFile)) {}

    // Returns the key's value (an empty or missing value counts as 1) and leaves the value
    // plus one in the file. A value that is not a whole number throws IniError naming the
    // section and the key, and nothing is written.
    int64_t allocate(std::string_view section, std::string_view key);
    // Reserves `count` (at least 1) consecutive numbers in one write and returns the first,
    // for operations that add many records at once.
    int64_t allocate(std::string_view section, std::string_view key, int64_t count);
    // The number allocate() would return now, without writing.
    int64_t peek(std::string_view section, std::string_view key) const;
    // Plain values of the same file ("" when missing).
    void set(std::string_view section, std::string_view key, std::string_view value);
    std::string read(std::string_view section, std::string_view key) const;

    // Sets the key back to `from` when it still stands at `to` (no one allocated since a
    // block [from, to) was taken): returns numbers a run reserved and did not use.
    // Returns whether it did.
    bool giveBack(std::string_view section, std::string_view key, int64_t from, int64_t to);

    const IniFile &file() const { return m_ini; }

private:
    IniFile m_ini;
};

// Numbers of one key reserved from the file a block at a time, for a run that needs many
// small groups of them (a household's rows at a time): one write of the file per block
// instead of one per group. The numbers are unique as allocate()'s are; release() (or the
// destructor) gives the unused rest back when no one allocated since, otherwise the rest
// stays a gap in the numbering.
class IdentifierBlock {
public:
    IdentifierBlock(std::filesystem::path iniFile, std::string section, std::string key, int64_t blockSize);
    ~IdentifierBlock();
    IdentifierBlock(const IdentifierBlock &) = delete;
    IdentifierBlock &operator=(const IdentifierBlock &) = delete;

    // `count` consecutive numbers; returns the first.
    int64_t take(int64_t count);
    void release();

private:
    IdentifierAllocator m_allocator;
    std::string m_section, m_key;
    int64_t m_blockSize;
    int64_t m_next = 0, m_end = 0;
};

} // namespace kadrela::base
