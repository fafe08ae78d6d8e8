#pragma once
// Private to the table store: a table's equality index on one number field kept in a file
// of our own beside it ("Datorii.dbf" -> "Datorii.kix"), so that a process that has not
// read the table can find one key's records and read only those. The file is stamped with
// the table as it was when the index last matched it; a reader trusts it only while the
// table still has that stamp. Layout and recovery are described in src/engine/README.md.

#include "engine/dbf/table_file.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kadrela::engine::index_file {

// The table's size, modification time and first header bytes (record count, change
// counter, touched range, date): what a reader compares before it trusts the index. No
// inode: a copy that keeps the times (`cp -a`, a backup restored) keeps its index, while
// any write by another program moves the modification time.
struct Stamp {
    uint64_t size = 0;
    int64_t mtimeNs = 0;
    std::array<unsigned char, 32> header{};

    friend bool operator==(const Stamp &, const Stamp &) = default;
};
Stamp stampOf(const dbf::FileIdentity &id, const unsigned char *header);

std::filesystem::path pathFor(const std::filesystem::path &table);

// A record gained (added) or lost its key.
struct Change {
    double key = 0;
    uint32_t record = 0;
    bool added = false;
};

// The changes appended since the file was last written whole, grouped by key in the order
// they were made.
using Deltas = std::unordered_map<double, std::vector<std::pair<uint32_t, bool>>>;

class IndexFile {
public:
    // The index beside a table; nullopt when there is none or its header is not whole.
    static std::optional<IndexFile> open(const std::filesystem::path &table, bool writable);
    IndexFile(IndexFile &&other) noexcept;
    IndexFile &operator=(IndexFile &&other) noexcept;
    ~IndexFile();

    const Stamp &stamp() const { return m_stamp; }
    const std::string &field() const { return m_field; }
    size_t entries() const { return m_entries; }
    size_t changes() const;
    // A token for the appended changes: equal tokens, equal changes.
    std::pair<uint64_t, uint64_t> changesToken() const { return {m_deltaBytes, m_deltaHash}; }

    // The appended changes; false when they do not match their checksum.
    bool readChanges(Deltas &out) const;
    // Records that carry key, ascending. False when the file cannot be read as written.
    bool lookup(double key, const Deltas &changes, std::vector<uint32_t> &records) const;
    // Appends changes and stamps the file with the table as they leave it.
    void append(const std::vector<Change> &changes, const Stamp &now);

private:
    IndexFile() = default;
    std::filesystem::path m_path;
    int m_fd = -1;
    Stamp m_stamp;
    std::string m_field;
    uint32_t m_keys = 0;
    uint32_t m_entries = 0;
    uint64_t m_deltaBytes = 0;
    uint64_t m_deltaHash = 0;
};

// Writes the whole index anew (a file beside it renamed over it): one (key, record) per
// live record with a key. With durable, the new file reaches the disk before the rename.
void writeWhole(const std::filesystem::path &table, const std::string &field,
                std::vector<std::pair<double, uint32_t>> entries, const Stamp &stamp, bool durable);

// When the appended changes outgrow this, the file is written whole again.
size_t changeLimit(size_t entries);

} // namespace kadrela::engine::index_file
