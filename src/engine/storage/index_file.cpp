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

constexpr char kMagic[8] = {'K', 'D', 'R', 'L', 'I', 'D', 'X', '1'};
constexpr size_t kHeaderSize = 128;
constexpr size_t kOffUnused = 8; // once the table's inode, now always 0 and not read
constexpr size_t kOffSize = 16;
constexpr size_t kOffMtime = 24;
constexpr size_t kOffTableHeader = 32;
constexpr size_t kOffField = 64;     // 11 bytes, NUL padded
constexpr size_t kOffKeys = 76;
constexpr size_t kOffEntries = 80;
constexpr size_t kOffDeltaBytes = 88;
constexpr size_t kOffDeltaHash = 96;
constexpr size_t kOffHeaderHash = 104; // of the bytes before it
constexpr size_t kKeySize = 16;        // key as a double, first entry, entry count
constexpr size_t kChangeSize = 13;     // key, record, 1 added / 0 removed
constexpr uint64_t kFnvStart = 1469598103934665603ULL;

// A kill point for the crash tests, apart from the commits' (KADRELA_CRASH_AFTER): with
// KADRELA_CRASH_IN_INDEX=N the process ends with _exit(86) at the Nth step of writing an
// index file.
void indexCrashPoint()
{
    static long steps = 0;
    const char *v = std::getenv("KADRELA_CRASH_IN_INDEX");
    if (v && *v && ++steps >= std::atol(v))
        ::_exit(86);
}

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

void putDouble(unsigned char *p, double d)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    putLe64(p, bits);
}

double getDouble(const unsigned char *p)
{
    const uint64_t bits = getLe64(p);
    double d = 0;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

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

void encodeHeader(unsigned char *h, const Stamp &stamp, const std::string &field, uint32_t keys, uint32_t entries,
                  uint64_t deltaBytes, uint64_t deltaHash)
{
    std::memset(h, 0, kHeaderSize);
    std::memcpy(h, kMagic, sizeof kMagic);
    putLe64(h + kOffUnused, 0);
    putLe64(h + kOffSize, stamp.size);
    putLe64(h + kOffMtime, static_cast<uint64_t>(stamp.mtimeNs));
    std::memcpy(h + kOffTableHeader, stamp.header.data(), stamp.header.size());
    std::memcpy(h + kOffField, field.data(), std::min<size_t>(field.size(), 11));
    dbf::putLe32(h + kOffKeys, keys);
    dbf::putLe32(h + kOffEntries, entries);
    putLe64(h + kOffDeltaBytes, deltaBytes);
    putLe64(h + kOffDeltaHash, deltaHash);
    putLe64(h + kOffHeaderHash, fnv1a(kFnvStart, h, kOffHeaderHash));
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

fs::path pathFor(const fs::path &table)
{
    fs::path p = table;
    p.replace_extension(".kix");
    return p;
}

size_t changeLimit(size_t entries)
{
    return std::max<size_t>(4096, entries / 16);
}

std::optional<IndexFile> IndexFile::open(const fs::path &table, bool writable)
{
    const fs::path path = pathFor(table);
    IndexFile f;
    f.m_path = path;
    f.m_fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (f.m_fd < 0)
        return std::nullopt;
    unsigned char h[kHeaderSize];
    if (!readFully(f.m_fd, 0, h, sizeof h) || std::memcmp(h, kMagic, sizeof kMagic) != 0
        || getLe64(h + kOffHeaderHash) != fnv1a(kFnvStart, h, kOffHeaderHash))
        return std::nullopt;
    f.m_stamp.size = getLe64(h + kOffSize);
    f.m_stamp.mtimeNs = static_cast<int64_t>(getLe64(h + kOffMtime));
    std::memcpy(f.m_stamp.header.data(), h + kOffTableHeader, f.m_stamp.header.size());
    const char *name = reinterpret_cast<const char *>(h + kOffField);
    f.m_field.assign(name, strnlen(name, 11));
    f.m_keys = dbf::getLe32(h + kOffKeys);
    f.m_entries = dbf::getLe32(h + kOffEntries);
    f.m_deltaBytes = getLe64(h + kOffDeltaBytes);
    f.m_deltaHash = getLe64(h + kOffDeltaHash);
    if (f.m_deltaBytes % kChangeSize != 0)
        return std::nullopt;
    return f;
}

IndexFile::IndexFile(IndexFile &&other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)), m_stamp(other.m_stamp), m_field(std::move(other.m_field)),
      m_keys(other.m_keys), m_entries(other.m_entries), m_deltaBytes(other.m_deltaBytes),
      m_deltaHash(other.m_deltaHash)
{
}

IndexFile &IndexFile::operator=(IndexFile &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
        m_stamp = other.m_stamp;
        m_field = std::move(other.m_field);
        m_keys = other.m_keys;
        m_entries = other.m_entries;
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

size_t IndexFile::changes() const
{
    return static_cast<size_t>(m_deltaBytes / kChangeSize);
}

bool IndexFile::readChanges(Deltas &out) const
{
    out.clear();
    if (m_deltaBytes == 0)
        return m_deltaHash == kFnvStart;
    std::vector<unsigned char> bytes(static_cast<size_t>(m_deltaBytes));
    const uint64_t at = kHeaderSize + uint64_t(m_keys) * kKeySize + uint64_t(m_entries) * 4;
    if (!readFully(m_fd, at, bytes.data(), bytes.size()) || fnv1a(kFnvStart, bytes.data(), bytes.size()) != m_deltaHash)
        return false;
    for (size_t pos = 0; pos < bytes.size(); pos += kChangeSize)
        out[getDouble(bytes.data() + pos)].emplace_back(dbf::getLe32(bytes.data() + pos + 8), bytes[pos + 12] != 0);
    return true;
}

bool IndexFile::lookup(double key, const Deltas &changes, std::vector<uint32_t> &records) const
{
    records.clear();
    // The keys' directory by halves, a few small reads.
    uint32_t lo = 0;
    uint32_t hi = m_keys;
    unsigned char entry[kKeySize];
    bool found = false;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (!readFully(m_fd, kHeaderSize + uint64_t(mid) * kKeySize, entry, sizeof entry))
            return false;
        const double k = getDouble(entry);
        if (k == key) {
            found = true;
            break;
        }
        if (k < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (found) {
        const uint32_t first = dbf::getLe32(entry + 8);
        const uint32_t count = dbf::getLe32(entry + 12);
        if (uint64_t(first) + count > m_entries)
            return false;
        std::vector<unsigned char> bytes(size_t(count) * 4);
        if (count && !readFully(m_fd, kHeaderSize + uint64_t(m_keys) * kKeySize + uint64_t(first) * 4, bytes.data(),
                                bytes.size()))
            return false;
        records.reserve(count);
        for (uint32_t i = 0; i < count; ++i)
            records.push_back(dbf::getLe32(bytes.data() + size_t(i) * 4));
    }
    auto it = changes.find(key);
    if (it != changes.end()) {
        for (const auto &[record, added] : it->second) {
            auto at = std::find(records.begin(), records.end(), record);
            if (added && at == records.end())
                records.push_back(record);
            else if (!added && at != records.end())
                records.erase(at);
        }
    }
    std::sort(records.begin(), records.end());
    return true;
}

void IndexFile::append(const std::vector<Change> &changes, const Stamp &now)
{
    const fs::path &path = m_path;
    std::vector<unsigned char> bytes(changes.size() * kChangeSize);
    for (size_t i = 0; i < changes.size(); ++i) {
        unsigned char *p = bytes.data() + i * kChangeSize;
        putDouble(p, changes[i].key);
        dbf::putLe32(p + 8, changes[i].record);
        p[12] = changes[i].added ? 1 : 0;
    }
    const uint64_t at = kHeaderSize + uint64_t(m_keys) * kKeySize + uint64_t(m_entries) * 4 + m_deltaBytes;
    if (!bytes.empty()) {
        writeFully(m_fd, at, bytes.data(), bytes.size(), path);
        indexCrashPoint();
    }
    const uint64_t deltaBytes = m_deltaBytes + bytes.size();
    const uint64_t deltaHash = fnv1a(m_deltaHash, bytes.data(), bytes.size());
    // The header last, in one write within the first sector: a reader sees the old stamp
    // (stale, so unused) or the new one with every change it covers.
    unsigned char h[kHeaderSize];
    encodeHeader(h, now, m_field, m_keys, m_entries, deltaBytes, deltaHash);
    writeFully(m_fd, 0, h, sizeof h, path);
    indexCrashPoint();
    m_stamp = now;
    m_deltaBytes = deltaBytes;
    m_deltaHash = deltaHash;
}

void writeWhole(const fs::path &table, const std::string &field, std::vector<std::pair<double, uint32_t>> entries,
                const Stamp &stamp, bool durable)
{
    std::sort(entries.begin(), entries.end());
    std::vector<std::pair<double, uint32_t>> keys; // key, first entry
    for (size_t i = 0; i < entries.size(); ++i)
        if (i == 0 || entries[i].first != entries[i - 1].first)
            keys.emplace_back(entries[i].first, static_cast<uint32_t>(i));
    std::vector<unsigned char> bytes(kHeaderSize + keys.size() * kKeySize + entries.size() * 4);
    encodeHeader(bytes.data(), stamp, field, static_cast<uint32_t>(keys.size()), static_cast<uint32_t>(entries.size()),
                 0, kFnvStart);
    unsigned char *p = bytes.data() + kHeaderSize;
    for (size_t k = 0; k < keys.size(); ++k, p += kKeySize) {
        const uint32_t end = k + 1 < keys.size() ? keys[k + 1].second : static_cast<uint32_t>(entries.size());
        putDouble(p, keys[k].first);
        dbf::putLe32(p + 8, keys[k].second);
        dbf::putLe32(p + 12, end - keys[k].second);
    }
    for (const auto &[key, record] : entries) {
        dbf::putLe32(p, record);
        p += 4;
    }

    const fs::path path = pathFor(table);
    fs::path temporary = path;
    temporary += ".new-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device()());
    const int fd = ::open(temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0)
        throw Error("Cannot write the index file " + path.string() + ": " + std::strerror(errno));
    try {
        writeFully(fd, 0, bytes.data(), bytes.size(), path);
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
        const int err = errno;
        ::unlink(temporary.c_str());
        throw Error("Cannot write the index file " + path.string() + ": " + std::strerror(err));
    }
}

} // namespace kadrela::engine::index_file
