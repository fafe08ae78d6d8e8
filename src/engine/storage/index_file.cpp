// The index file beside a table: a fixed header, the keys in ascending order with where
// their records start, the records of every key, then the changes appended since.

#include "engine/storage/index_file.h"

#include "engine/dbf/byte_order.h"
#include "engine/error.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <random>

namespace kadrela::engine::index_file {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[8] = {'K', 'D', 'R', 'L', 'I', 'D', 'X', '2'};
constexpr size_t kHeaderSize = 128;
// Byte offsets within the 128-byte header. The 64-bit values are little-endian through putLe64,
// and the 16- and 32-bit values through the dbf helpers.
constexpr size_t kOffSize = 8;
constexpr size_t kOffMtime = 16;
constexpr size_t kOffTableHeader = 24; // 32 bytes
constexpr size_t kOffField = 56;       // 11 bytes, NUL padded
constexpr size_t kOffKind = 68;        // 'N' number keys, 'C' text keys
constexpr size_t kOffKeyWidth = 70;    // u16: the longest key's bytes
constexpr size_t kOffKeys = 72;
constexpr size_t kOffEntries = 76;
constexpr size_t kOffChanges = 80;
constexpr size_t kOffDeltaBytes = 88;
constexpr size_t kOffDeltaHash = 96;
// Covers bytes 0 to 103. Any change there, or a torn header, fails the check in open.
constexpr size_t kOffHeaderHash = 104; // of the bytes before it
// A key in the directory: u16 length, the key's bytes padded to the key width, u32 first
// entry, u32 entries. An appended change: u16 length, the key's bytes, u32 record, 1
// added / 0 removed.
constexpr size_t kKeyTail = 8;
// A change's tail: the u32 record number followed by one added/removed byte.
constexpr size_t kChangeTail = 5;
// Start value of the FNV-1a hash. Hashing no bytes leaves it unchanged, which readChanges expects
// when no changes were appended.
constexpr uint64_t kFnvStart = 1469598103934665603ULL;

// A kill point for the crash tests, apart from the commits' (KADRELA_CRASH_AFTER): with
// KADRELA_CRASH_IN_INDEX=N the process ends with _exit(86) at the Nth step of writing an
// index file.
void indexCrashPoint()
{
    // The step count is shared by every index write in the process. A value that atol reads as 0
    // or less ends the process at the first step.
    static long steps = 0;
    const char *v = std::getenv("KADRELA_CRASH_IN_INDEX");
    if (v && *v && ++steps >= std::atol(v))
        ::_exit(86);
}

// The hash is taken as a parameter so it can continue over later bytes. append extends m_deltaHash
// with only the newly appended changes.
uint64_t fnv1a(uint64_t h, const unsigned char *p, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ULL;
    }
    return h;
}

void putLe64(unsigned char *p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint64_t getLe64(const unsigned char *p)
{
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// Returns false on a read error or on end of file before size bytes, so a truncated file is
// reported as unreadable rather than as partial data. EINTR is retried.
bool readFully(int fd, uint64_t offset, void *buffer, size_t size)
{
    auto *out = static_cast<unsigned char *>(buffer);
    while (size > 0) {
        const ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
    return true;
}

void writeFully(int fd, uint64_t offset, const void *buffer, size_t size, const fs::path &path)
{
    const auto *in = static_cast<const unsigned char *>(buffer);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, in, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw Error("Cannot write the index file " + path.string() + ": " + std::strerror(errno));
        in += n;
        offset += static_cast<uint64_t>(n);
        size -= static_cast<size_t>(n);
    }
}

// The header values besides the stamp and field name. deltaHash starts at kFnvStart, the hash of
// no changes.
struct Counts {
    char kind = 'N';
    uint32_t keyWidth = 0;
    uint32_t keys = 0;
    uint32_t entries = 0;
    uint32_t changes = 0;
    uint64_t deltaBytes = 0;
    uint64_t deltaHash = kFnvStart;
};

// The header is zeroed first, so the field name's padding and the bytes after the header hash are
// zeros. The field name is cut to 11 bytes, and the hash is computed last over everything before
// it.
void encodeHeader(unsigned char *h, const Stamp &stamp, const std::string &field, const Counts &c)
{
    std::memset(h, 0, kHeaderSize);
    std::memcpy(h, kMagic, sizeof kMagic);
    putLe64(h + kOffSize, stamp.size);
    putLe64(h + kOffMtime, static_cast<uint64_t>(stamp.mtimeNs));
    std::memcpy(h + kOffTableHeader, stamp.header.data(), stamp.header.size());
    std::memcpy(h + kOffField, field.data(), std::min<size_t>(field.size(), 11));
    h[kOffKind] = static_cast<unsigned char>(c.kind);
    dbf::putLe16(h + kOffKeyWidth, static_cast<uint16_t>(c.keyWidth));
    dbf::putLe32(h + kOffKeys, c.keys);
    dbf::putLe32(h + kOffEntries, c.entries);
    dbf::putLe32(h + kOffChanges, c.changes);
    putLe64(h + kOffDeltaBytes, c.deltaBytes);
    putLe64(h + kOffDeltaHash, c.deltaHash);
    putLe64(h + kOffHeaderHash, fnv1a(kFnvStart, h, kOffHeaderHash));
}

// Upper-cases ASCII letters only, so index file names and stored field names do not depend on the
// locale.
std::string upper(std::string text)
{
    for (char &c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

} // namespace

Stamp stampOf(const dbf::FileIdentity &id, const unsigned char *header)
{
    Stamp s;
    s.size = id.size;
    s.mtimeNs = id.mtimeNs;
    std::memcpy(s.header.data(), header, s.header.size());
    return s;
}

fs::path pathFor(const fs::path &table, const std::string &field)
{
    fs::path p = table;
    // Table "people.dbf" with field "name" gives "people.NAME.kix".
    p.replace_extension("." + upper(field) + ".kix");
    return p;
}

fs::path formerPathFor(const fs::path &table)
{
    fs::path p = table;
    // Table "people.dbf" gives "people.kix", with no field in the name.
    p.replace_extension(".kix");
    return p;
}

// Lists the indexed fields from the file names beside the table: "people.NAME.kix" yields NAME. A
// name no longer than the prefix plus ".kix", such as "people.kix", is skipped. So is a field that
// has a dot, is over 11 characters or contains lower-case letters. A directory error ends the scan
// with the fields found so far, which are returned sorted.
std::vector<std::string> fieldsBeside(const fs::path &table)
{
    const std::string prefix = table.stem().string() + ".";
    std::vector<std::string> fields;
    std::error_code ec;
    for (fs::directory_iterator it(table.parent_path().empty() ? fs::path(".") : table.parent_path(), ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0
            || name.compare(name.size() - 4, 4, ".kix") != 0)
            continue;
        const std::string field = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        if (field.size() <= 11 && field.find('.') == std::string::npos && field == upper(field))
            fields.push_back(field);
    }
    std::sort(fields.begin(), fields.end());
    return fields;
}

Key numberKey(double number)
{
    // The bits of the double, turned so that their bytes, big end first, sort as the
    // numbers do: the sign bit set for positives, every bit flipped for negatives.
    if (number == 0)
        number = 0; // -0 and 0 are one key
    uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    // 1.0 is 0x3FF0000000000000; setting the sign bit gives 0xBFF0000000000000. -1.0 is
    // 0xBFF0000000000000; flipping every bit gives 0x400FFFFFFFFFFFFF. So -1 sorts below 1.
    bits = (bits & (uint64_t(1) << 63)) ? ~bits : bits | (uint64_t(1) << 63);
    Key key(8, '\0');
    for (int i = 0; i < 8; ++i)
        key[static_cast<size_t>(i)] = static_cast<char>(bits >> (8 * (7 - i)));
    return key;
}

size_t changeLimit(size_t entries)
{
    // At least 4096, or a sixteenth of the entries: 100000 entries give 6250.
    return std::max<size_t>(4096, entries / 16);
}

// Returns nullopt only when the file cannot be opened. A bad magic, header hash or field name
// still returns the open file, with its default stamp. The field name is compared by length
// through strnlen over at most 11 bytes, then byte by byte.
std::optional<IndexFile> IndexFile::open(const fs::path &table, const std::string &field, bool writable)
{
    const fs::path path = pathFor(table, field);
    IndexFile f;
    f.m_path = path;
    f.m_field = upper(field);
    f.m_fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (f.m_fd < 0)
        return std::nullopt;
    unsigned char h[kHeaderSize];
    if (!readFully(f.m_fd, 0, h, sizeof h) || std::memcmp(h, kMagic, sizeof kMagic) != 0
        || getLe64(h + kOffHeaderHash) != fnv1a(kFnvStart, h, kOffHeaderHash)
        || strnlen(reinterpret_cast<const char *>(h + kOffField), 11) != f.m_field.size()
        || std::memcmp(h + kOffField, f.m_field.data(), f.m_field.size()) != 0)
        return f; // the empty stamp matches no table: stale
    f.m_stamp.size = getLe64(h + kOffSize);
    f.m_stamp.mtimeNs = static_cast<int64_t>(getLe64(h + kOffMtime));
    std::memcpy(f.m_stamp.header.data(), h + kOffTableHeader, f.m_stamp.header.size());
    f.m_kind = static_cast<char>(h[kOffKind]);
    f.m_keyWidth = dbf::getLe16(h + kOffKeyWidth);
    f.m_keys = dbf::getLe32(h + kOffKeys);
    f.m_entries = dbf::getLe32(h + kOffEntries);
    f.m_changes = dbf::getLe32(h + kOffChanges);
    f.m_deltaBytes = getLe64(h + kOffDeltaBytes);
    f.m_deltaHash = getLe64(h + kOffDeltaHash);
    return f;
}

// The source's descriptor becomes -1, so only one object closes it.
IndexFile::IndexFile(IndexFile &&other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)), m_stamp(other.m_stamp),
      m_field(std::move(other.m_field)), m_kind(other.m_kind), m_keyWidth(other.m_keyWidth), m_keys(other.m_keys),
      m_entries(other.m_entries), m_changes(other.m_changes), m_deltaBytes(other.m_deltaBytes),
      m_deltaHash(other.m_deltaHash)
{
}

IndexFile &IndexFile::operator=(IndexFile &&other) noexcept
{
    if (this != &other) {
        // This object's own descriptor is closed before it takes the other's.
        if (m_fd >= 0)
            ::close(m_fd);
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
        m_stamp = other.m_stamp;
        m_field = std::move(other.m_field);
        m_kind = other.m_kind;
        m_keyWidth = other.m_keyWidth;
        m_keys = other.m_keys;
        m_entries = other.m_entries;
        m_changes = other.m_changes;
        m_deltaBytes = other.m_deltaBytes;
        m_deltaHash = other.m_deltaHash;
    }
    return *this;
}

IndexFile::~IndexFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

namespace {

// Each directory entry takes 2 + keyWidth + 8 bytes. Three keys of width 8 put the record numbers
// at 128 + 3 × 18 = 182.
uint64_t entriesOffset(uint32_t keys, uint32_t keyWidth)
{
    return kHeaderSize + uint64_t(keys) * (2 + keyWidth + kKeyTail);
}

// One key's records as the changes appended since leave them.
void applyChanges(const std::vector<std::pair<uint32_t, bool>> &changes, std::vector<uint32_t> &records)
{
    // The changes are applied in order. Adding a record already present, or removing one absent,
    // does nothing, so each record ends as its last change left it. The list is not sorted here.
    for (const auto &[record, added] : changes) {
        auto at = std::find(records.begin(), records.end(), record);
        if (added && at == records.end())
            records.push_back(record);
        else if (!added && at != records.end())
            records.erase(at);
    }
}

} // namespace

// The changes start right after the record numbers. The method returns false on a failed read, a
// hash mismatch, a change running past the end, or a count different from the header's. With no
// bytes, the file is valid only if the hash and count are still those of no changes. Changes are
// grouped per key in their appended order.
bool IndexFile::readChanges(Deltas &out) const
{
    out.clear();
    if (m_deltaBytes == 0)
        return m_deltaHash == kFnvStart && m_changes == 0;
    std::vector<unsigned char> bytes(static_cast<size_t>(m_deltaBytes));
    const uint64_t at = entriesOffset(m_keys, m_keyWidth) + uint64_t(m_entries) * 4;
    if (!readFully(m_fd, at, bytes.data(), bytes.size()) || fnv1a(kFnvStart, bytes.data(), bytes.size()) != m_deltaHash)
        return false;
    size_t count = 0;
    for (size_t pos = 0; pos < bytes.size(); ++count) {
        if (pos + 2 > bytes.size())
            return false;
        const size_t length = dbf::getLe16(bytes.data() + pos);
        if (pos + 2 + length + kChangeTail > bytes.size())
            return false;
        const unsigned char *p = bytes.data() + pos + 2;
        out[Key(reinterpret_cast<const char *>(p), length)].emplace_back(dbf::getLe32(p + length), p[length + 4] != 0);
        pos += 2 + length + kChangeTail;
    }
    return count == m_changes;
}

// Binary search over the directory, which writeWhole wrote in ascending key order, reading one
// entry per step. A key absent from the directory can still gain records from the changes. The
// result is sorted, and false means a read failed or an entry lies out of range.
bool IndexFile::lookup(const Key &key, const Deltas &changes, std::vector<uint32_t> &records) const
{
    records.clear();
    // The keys' directory by halves, a few small reads.
    const size_t entrySize = 2 + m_keyWidth + kKeyTail;
    uint32_t lo = 0;
    uint32_t hi = m_keys;
    std::vector<unsigned char> entry(entrySize);
    bool found = false;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (!readFully(m_fd, kHeaderSize + uint64_t(mid) * entrySize, entry.data(), entry.size()))
            return false;
        const size_t length = dbf::getLe16(entry.data());
        if (length > m_keyWidth)
            return false;
        const int order = Key(reinterpret_cast<const char *>(entry.data() + 2), length).compare(key);
        if (order == 0) {
            found = true;
            break;
        }
        if (order < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (found) {
        const uint32_t first = dbf::getLe32(entry.data() + 2 + m_keyWidth);
        const uint32_t count = dbf::getLe32(entry.data() + 2 + m_keyWidth + 4);
        // An entry whose records would run past the header's entry count is treated as unreadable.
        if (uint64_t(first) + count > m_entries)
            return false;
        std::vector<unsigned char> bytes(size_t(count) * 4);
        if (count && !readFully(m_fd, entriesOffset(m_keys, m_keyWidth) + uint64_t(first) * 4, bytes.data(),
                                bytes.size()))
            return false;
        records.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            records.push_back(dbf::getLe32(bytes.data() + size_t(i) * 4));
    }
    if (auto it = changes.find(key); it != changes.end())
        applyChanges(it->second, records);
    std::sort(records.begin(), records.end());
    return true;
}

// Reads the whole directory and all record numbers at once. A key is kept only if at least one
// record remains for it after the changes; the result is sorted.
bool IndexFile::keys(const Deltas &changes, std::vector<Key> &out) const
{
    out.clear();
    const size_t entrySize = 2 + m_keyWidth + kKeyTail;
    std::vector<unsigned char> directory(size_t(m_keys) * entrySize);
    std::vector<unsigned char> entries(size_t(m_entries) * 4);
    if ((!directory.empty() && !readFully(m_fd, kHeaderSize, directory.data(), directory.size()))
        || (!entries.empty() && !readFully(m_fd, kHeaderSize + directory.size(), entries.data(), entries.size())))
        return false;
    std::vector<uint32_t> records;
    // For a key with no changes, the stored count alone decides; the records are only read for
    // keys the changes touch.
    const auto carried = [&](const Key &key, uint32_t first, uint32_t count) {
        auto it = changes.find(key);
        if (it == changes.end())
            return count > 0;
        records.clear();
        for (uint32_t i = 0; i < count; ++i)
            records.push_back(dbf::getLe32(entries.data() + size_t(first + i) * 4));
        applyChanges(it->second, records);
        return !records.empty();
    };
    std::vector<Key> inDirectory;
    for (uint32_t k = 0; k < m_keys; ++k) {
        const unsigned char *p = directory.data() + size_t(k) * entrySize;
        const size_t length = dbf::getLe16(p);
        const uint32_t first = dbf::getLe32(p + 2 + m_keyWidth);
        const uint32_t count = dbf::getLe32(p + 2 + m_keyWidth + 4);
        if (length > m_keyWidth || uint64_t(first) + count > m_entries)
            return false;
        Key key(reinterpret_cast<const char *>(p + 2), length);
        if (carried(key, first, count))
            out.push_back(key);
        inDirectory.push_back(std::move(key));
    }
    // Keys that only the changes know of.
    for (const auto &[key, list] : changes)
        if (!std::binary_search(inDirectory.begin(), inDirectory.end(), key) && carried(key, 0, 0))
            out.push_back(key);
    std::sort(out.begin(), out.end());
    return true;
}

// The new changes go after the earlier ones, at entriesOffset + entries × 4 + deltaBytes. Then the
// header is rewritten with the summed count and byte total, the hash extended over the new bytes,
// and the stamp now. With no changes, only the header is rewritten; the hash is unchanged because
// fnv1a over zero bytes returns its seed.
void IndexFile::append(const std::vector<Change> &changes, const Stamp &now)
{
    const fs::path &path = m_path;
    std::vector<unsigned char> bytes;
    for (const Change &c : changes) {
        const size_t at = bytes.size();
        bytes.resize(at + 2 + c.key.size() + kChangeTail);
        unsigned char *p = bytes.data() + at;
        dbf::putLe16(p, static_cast<uint16_t>(c.key.size()));
        std::memcpy(p + 2, c.key.data(), c.key.size());
        dbf::putLe32(p + 2 + c.key.size(), c.record);
        p[2 + c.key.size() + 4] = c.added ? 1 : 0;
    }
    const uint64_t at = entriesOffset(m_keys, m_keyWidth) + uint64_t(m_entries) * 4 + m_deltaBytes;
    if (!bytes.empty()) {
        writeFully(m_fd, at, bytes.data(), bytes.size(), path);
        // The crash point between the data and the header lets the tests leave appended bytes with
        // no header covering them.
        indexCrashPoint();
    }
    // The header last, in one write within the first sector: a reader sees the old stamp
    // (stale, so unused) or the new one with every change it covers.
    writeHeader(now, m_changes + static_cast<uint32_t>(changes.size()), m_deltaBytes + bytes.size(),
                fnv1a(m_deltaHash, bytes.data(), bytes.size()));
    indexCrashPoint();
}

void IndexFile::invalidate()
{
    try {
        // Writing an empty stamp marks the file stale but keeps its counts. If that write fails,
        // the file is removed instead. If removal also fails for a reason other than the file
        // being gone, the write error is rethrown.
        writeHeader(Stamp{}, m_changes, m_deltaBytes, m_deltaHash);
    } catch (const Error &) {
        if (::unlink(m_path.c_str()) != 0 && errno != ENOENT)
            throw;
    }
}

void IndexFile::writeHeader(const Stamp &stamp, uint32_t changes, uint64_t deltaBytes, uint64_t deltaHash)
{
    Counts c;
    c.kind = m_kind;
    c.keyWidth = m_keyWidth;
    c.keys = m_keys;
    c.entries = m_entries;
    c.changes = changes;
    c.deltaBytes = deltaBytes;
    c.deltaHash = deltaHash;
    unsigned char h[kHeaderSize];
    encodeHeader(h, stamp, m_field, c);
    writeFully(m_fd, 0, h, sizeof h, m_path);
    // The members change only after the write succeeds, so after a failure the object still
    // describes the previous header.
    m_stamp = stamp;
    m_changes = changes;
    m_deltaBytes = deltaBytes;
    m_deltaHash = deltaHash;
}

// Sorts the entries by key and then by record. The first entry of each distinct key starts that
// key, and the widest key sets the key width. The bytes are built in memory and written to a
// temporary file. The temporary is renamed over the index, so the index's name always refers to a
// whole file.
void writeWhole(const fs::path &table, const std::string &field, char kind, std::vector<std::pair<Key, uint32_t>> entries,
                const Stamp &stamp, bool durable)
{
    std::sort(entries.begin(), entries.end());
    std::vector<std::pair<size_t, uint32_t>> keys; // entry holding the key, first entry
    size_t width = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        if (i == 0 || entries[i].first != entries[i - 1].first) {
            keys.emplace_back(i, static_cast<uint32_t>(i));
            width = std::max(width, entries[i].first.size());
        }
    // Key lengths are stored as u16.
    if (width > 0xFFFF)
        throw Error("Cannot write the index file " + pathFor(table, field).string() + ": a key is too long");
    Counts c;
    c.kind = kind;
    c.keyWidth = static_cast<uint32_t>(width);
    c.keys = static_cast<uint32_t>(keys.size());
    c.entries = static_cast<uint32_t>(entries.size());
    const size_t entrySize = 2 + width + kKeyTail;
    std::vector<unsigned char> bytes(kHeaderSize + keys.size() * entrySize + entries.size() * 4);
    encodeHeader(bytes.data(), stamp, upper(field), c);
    unsigned char *p = bytes.data() + kHeaderSize;
    for (size_t k = 0; k < keys.size(); ++k, p += entrySize) {
        // Entries (a,1), (a,4), (b,2) give key a first 0 count 2, and key b first 2 count 1.
        const uint32_t end = k + 1 < keys.size() ? keys[k + 1].second : static_cast<uint32_t>(entries.size());
        const Key &key = entries[keys[k].first].first;
        dbf::putLe16(p, static_cast<uint16_t>(key.size()));
        std::memcpy(p + 2, key.data(), key.size());
        dbf::putLe32(p + 2 + width, keys[k].second);
        dbf::putLe32(p + 2 + width + 4, end - keys[k].second);
    }
    for (const auto &[key, record] : entries) {
        dbf::putLe32(p, record);
        p += 4;
    }

    const fs::path path = pathFor(table, field);
    fs::path temporary = path;
    // The process id and a random value make the temporary name differ per writer. O_EXCL makes
    // open fail rather than reuse an existing file.
    temporary += ".new-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device()());
    const int fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        throw Error("Cannot write the index file " + path.string() + ": " + std::strerror(errno));
    try {
        writeFully(fd, 0, bytes.data(), bytes.size(), path);
        // With durable set, the data is synced before the rename makes it visible under the
        // index's name.
        if (durable && ::fdatasync(fd) != 0)
            throw Error("Cannot write the index file " + path.string() + ": " + std::strerror(errno));
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    ::close(fd);
    indexCrashPoint();
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // errno is saved before unlink, which may change it.
        const int err = errno;
        ::unlink(temporary.c_str());
        throw Error("Cannot write the index file " + path.string() + ": " + std::strerror(err));
    }
}

} // namespace kadrela::engine::index_file
