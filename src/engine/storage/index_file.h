#pragma once
// Private to the table store: a table's equality index on one field (a number or a text)
// kept in a file of our own beside it ("Datorii.dbf", IDGOS -> "Datorii.IDGOS.kix"), so
// that a process that has not read the table can find one key's records and read only
// those. The file is stamped with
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

// The index of one field beside its table: "Datorii.dbf", IDGOS -> "Datorii.IDGOS.kix".
std::filesystem::path pathFor(const std::filesystem::path &table, const std::string &field);
// The fields of the table's index files found beside it, upper case.
std::vector<std::string> fieldsBeside(const std::filesystem::path &table);
// The file of the first format ("Datorii.kix", one field, number keys only), removed when
// the table's index files are written anew.
std::filesystem::path formerPathFor(const std::filesystem::path &table);

// A key as the index keeps it: for a number, eight bytes that sort as the numbers do; for
// a text, its bytes as the table's equality compares them (trailing blanks gone, case
// kept).
using Key = std::string;
Key numberKey(double number);
inline bool isNumberKind(char kind) { return kind == 'N'; }

// A record gained (added) or lost its key.
struct Change {
    Key key;
    uint32_t record = 0;
    bool added = false;
};

// The changes appended since the file was last written whole, grouped by key in the order
// they were made.
using Deltas = std::unordered_map<Key, std::vector<std::pair<uint32_t, bool>>>;

class IndexFile {
public:
    // The index of field beside a table; nullopt when there is none. A file that cannot
    // be read as this format (an older one, a torn header) opens with a stamp no table
    // has: stale, so passed by and written anew.
    static std::optional<IndexFile> open(const std::filesystem::path &table, const std::string &field, bool writable);
    IndexFile(IndexFile &&other) noexcept;
    IndexFile &operator=(IndexFile &&other) noexcept;
    ~IndexFile();

    const Stamp &stamp() const { return m_stamp; }
    const std::string &field() const { return m_field; }
    char kind() const { return m_kind; } // 'N' number keys, 'C' text keys
    size_t entries() const { return m_entries; }
    size_t changes() const { return m_changes; }
    // A token for the appended changes: equal tokens, equal changes.
    std::pair<uint64_t, uint64_t> changesToken() const { return {m_deltaBytes, m_deltaHash}; }

    // The appended changes; false when they do not match their checksum.
    bool readChanges(Deltas &out) const;
    // Records that carry key, ascending. False when the file cannot be read as written.
    bool lookup(const Key &key, const Deltas &changes, std::vector<uint32_t> &records) const;
    // Every key some record carries, ascending: the whole file read, the changes applied.
    // False when the file cannot be read as written.
    bool keys(const Deltas &changes, std::vector<Key> &out) const;
    // Appends changes and stamps the file with the table as they leave it.
    void append(const std::vector<Change> &changes, const Stamp &now);
    // Stamps the file with no table's stamp before the table is written, so that a write
    // that dies or fails before the index's own upkeep leaves it stale whatever the
    // table's times say. A file that cannot be so stamped is removed; Error when even
    // that fails.
    void invalidate();

private:
    IndexFile() = default;
    // The header written in one piece with these stamp and changes, and taken as the file's.
    void writeHeader(const Stamp &stamp, uint32_t changes, uint64_t deltaBytes, uint64_t deltaHash);
    std::filesystem::path m_path;
    int m_fd = -1;
    Stamp m_stamp;
    std::string m_field;
    char m_kind = 'N';
    uint32_t m_keyWidth = 0;
    uint32_t m_keys = 0;
    uint32_t m_entries = 0;
    uint32_t m_changes = 0;
    uint64_t m_deltaBytes = 0;
    uint64_t m_deltaHash = 0;
};

// Writes the whole index anew (a file beside it renamed over it): one (key, record) per
// live record with a key. With durable, the new file reaches the disk before the rename.
void writeWhole(const std::filesystem::path &table, const std::string &field, char kind,
                std::vector<std::pair<Key, uint32_t>> entries, const Stamp &stamp, bool durable);

// When the appended changes outgrow this, the file is written whole again.
size_t changeLimit(size_t entries);

} // namespace kadrela::engine::index_file
