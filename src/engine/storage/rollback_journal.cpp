/*
 * Encodes and decodes the folder's two journal formats, the older rollback journal of
 * before-images and the redo log of after-images, and manages the per-process file the log lives
 * in. Writer builds either format as one little-endian buffer, ending in a 64-bit FNV-1a sum of
 * everything before it and an end mark. Reader parses such a buffer back, and any short read makes
 * it fail from then on. A commit calls appendUnmarked, then mark once the entry is whole; cutBack
 * drops a failed commit's entry, and reset empties the log and moves to the next generation.
 * JournalFile holds a whole-file open-file-description lock while it lives, and
 * lockAbandonedJournal relies on that lock to tell a dead writer's file from a live one.
 */
#include "engine/storage/rollback_journal.h"

#include "engine/dbf/byte_order.h"
#include "engine/error.h"
#include "engine/storage/store_internals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>

namespace kadrela::engine {

namespace fs = std::filesystem;

namespace {

// kMagic opens a rollback journal, kRedoMagic opens each redo entry, and kEndMagic follows the
// checksum in both; every mark is 8 bytes, the size each comparison uses.
constexpr char kMagic[8] = {'K', 'D', 'R', 'L', 'J', 'R', 'N', '2'};
constexpr char kRedoMagic[8] = {'K', 'D', 'R', 'L', 'J', 'R', 'N', '3'};
constexpr char kEndMagic[8] = {'K', 'D', 'R', 'L', 'J', 'E', 'N', 'D'};
// A journal is named kPrefix + token + kSuffix; kUnfinished is only matched by
// isUnfinishedJournalName.
constexpr const char *kPrefix = ".kadrela-";
constexpr const char *kSuffix = ".journal";
constexpr const char *kUnfinished = ".journal-new";

uint64_t fnv1a(const unsigned char *p, size_t n)
{
    // Byte by byte as FNV-1a is defined, eight to a turn of the loop: a commit's entry of a
    // group of households is tens of MB.
    constexpr uint64_t prime = 1099511628211ull;
    // With n == 0 the loops do nothing and this starting value is the result.
    uint64_t h = 1469598103934665603ull;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        h = (h ^ p[i]) * prime;
        h = (h ^ p[i + 1]) * prime;
        h = (h ^ p[i + 2]) * prime;
        h = (h ^ p[i + 3]) * prime;
        h = (h ^ p[i + 4]) * prime;
        h = (h ^ p[i + 5]) * prime;
        h = (h ^ p[i + 6]) * prime;
        h = (h ^ p[i + 7]) * prime;
    }
    for (; i < n; ++i)
        h = (h ^ p[i]) * prime;
    return h;
}

// grow returns a pointer into out that holds only until the next append, because resize may move
// the data.
struct Writer {
    std::vector<unsigned char> out;
    unsigned char *grow(size_t n)
    {
        const size_t at = out.size();
        out.resize(at + n);
        return out.data() + at;
    }
    void u32(uint32_t v) { dbf::putLe32(grow(4), v); }
    // Low word first, so the 8 bytes equal one little-endian 64-bit value.
    void u64(uint64_t v)
    {
        u32(static_cast<uint32_t>(v & 0xFFFFFFFFu));
        u32(static_cast<uint32_t>(v >> 32));
    }
    void bytes(const unsigned char *p, size_t n)
    {
        if (n > 0)
            std::memcpy(grow(n), p, n);
    }
    void text(const std::string &s)
    {
        u32(static_cast<uint32_t>(s.size()));
        bytes(reinterpret_cast<const unsigned char *>(s.data()), s.size());
    }
};

// The first read that would run past the end sets ok to false for good; every later read then
// returns 0 or empty, so a caller can read a whole table and check ok once.
struct Reader {
    const std::vector<unsigned char> &in;
    size_t pos = 0;
    bool ok = true;
    bool need(size_t n)
    {
        // pos only advances by amounts already checked here, so in.size() - pos cannot wrap; with
        // 10 bytes and pos 8, need(4) fails because 2 < 4.
        if (!ok || in.size() - pos < n)
            ok = false;
        return ok;
    }
    uint32_t u32()
    {
        if (!need(4))
            return 0;
        uint32_t v = dbf::getLe32(in.data() + pos);
        pos += 4;
        return v;
    }
    uint64_t u64()
    {
        uint64_t lo = u32();
        uint64_t hi = u32();
        return lo | (hi << 32);
    }
    std::vector<unsigned char> bytes(size_t n)
    {
        if (!need(n))
            return {};
        std::vector<unsigned char> v(in.begin() + static_cast<long>(pos), in.begin() + static_cast<long>(pos + n));
        pos += n;
        return v;
    }
    std::string text()
    {
        // A failed length read gives n = 0 and so an empty string, and ok is already false.
        uint32_t n = u32();
        auto b = bytes(n);
        return std::string(b.begin(), b.end());
    }
};

bool endsWith(const std::string &s, const std::string &suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

// Layout: mark and table count; then, per table, name, stamp, size, length-prefixed header, record
// length, (record number, recordLength bytes) pairs and length-prefixed tail; then the checksum
// and end mark.
std::vector<unsigned char> encodeJournal(const JournalContents &j)
{
    Writer w;
    w.bytes(reinterpret_cast<const unsigned char *>(kMagic), sizeof kMagic);
    w.u32(static_cast<uint32_t>(j.tables.size()));
    for (const JournalTable &t : j.tables) {
        w.text(t.name);
        w.u32(t.stamp);
        w.u64(t.size);
        w.u32(static_cast<uint32_t>(t.header.size()));
        w.bytes(t.header.data(), t.header.size());
        w.u32(t.recordLength);
        w.u32(static_cast<uint32_t>(t.records.size()));
        for (const auto &[rec, bytes] : t.records) {
            w.u32(rec);
            // Exactly t.recordLength bytes are written for each record, the count decodeJournal
            // reads back.
            w.bytes(bytes.data(), t.recordLength);
        }
        w.u32(static_cast<uint32_t>(t.tail.size()));
        w.bytes(t.tail.data(), t.tail.size());
    }
    // The checksum covers the magic and every table, that is, everything written so far.
    w.u64(fnv1a(w.out.data(), w.out.size()));
    w.bytes(reinterpret_cast<const unsigned char *>(kEndMagic), sizeof kEndMagic);
    return w.out;
}

bool decodeJournal(const std::vector<unsigned char> &bytes, JournalContents &out)
{
    // Read forward: the checksum and the end mark follow the last table, and whatever lies
    // after them is what a longer journal of an earlier commit left in the file.
    if (bytes.size() < sizeof kMagic + 4 + 8 + sizeof kEndMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    Reader r{bytes, sizeof kMagic};
    uint32_t tables = r.u32();
    for (uint32_t i = 0; i < tables && r.ok; ++i) {
        JournalTable t;
        t.name = r.text();
        const uint32_t stamp = r.u32();
        // newCommitStamp only gives 1 to 65535, so a stamp of 0 or one above 16 bits marks the
        // bytes as not a journal.
        if (stamp == 0 || stamp > 0xFFFFu)
            return false;
        t.stamp = static_cast<uint16_t>(stamp);
        t.size = r.u64();
        t.header = r.bytes(r.u32());
        t.recordLength = r.u32();
        uint32_t records = r.u32();
        for (uint32_t k = 0; k < records && r.ok; ++k) {
            uint32_t rec = r.u32();
            t.records.emplace_back(rec, r.bytes(t.recordLength));
        }
        t.tail = r.bytes(r.u32());
        if (t.header.size() < dbf::kFileHeaderSize)
            return false;
        out.tables.push_back(std::move(t));
    }
    // The offset where the checksum starts; if a read failed, pos stopped early, and r.ok catches
    // that on the next line.
    const size_t body = r.pos;
    const uint64_t sum = r.u64();
    // need checks that eight more bytes are there for the end mark but does not move pos, so the
    // memcmp below reads from r.pos.
    if (!r.ok || sum != fnv1a(bytes.data(), body) || !r.need(sizeof kEndMagic))
        return false;
    return std::memcmp(bytes.data() + r.pos, kEndMagic, sizeof kEndMagic) == 0;
}

uint32_t RedoTable::counterAfter() const
{
    // 0 when the after-header is too short to hold the change counter.
    return header.size() >= dbf::kFileHeaderSize ? dbf::getLe32(header.data() + dbf::kOffChangeCounter) : 0;
}

std::vector<unsigned char> encodeRedoEntry(const RedoEntry &entry)
{
    Writer w;
    // 12 covers length, generation and table count, and 8 the checksum. Per table, 16 covers the
    // three stamps/counters and the header length, and 8 the record length and image count. Per
    // image, 8 covers the record number and flag. One table "A.dbf", a 32-byte header and one
    // 100-byte image give 36 + 65 + 108 = 209.
    size_t size = sizeof kRedoMagic + 12 + 8 + sizeof kEndMagic;
    for (const RedoTable &t : entry.tables) {
        size += 4 + t.name.size() + 16 + t.header.size() + 8;
        for (const RedoImage &i : t.images)
            size += 8 + (i.markOnly ? 0 : t.recordLength);
    }
    w.out.reserve(size); // one buffer of the entry's size
    w.bytes(reinterpret_cast<const unsigned char *>(kRedoMagic), sizeof kRedoMagic);
    w.u32(0); // the entry's length, filled in below
    w.u32(entry.generation);
    w.u32(static_cast<uint32_t>(entry.tables.size()));
    for (const RedoTable &t : entry.tables) {
        w.text(t.name);
        w.u32(t.stamp);
        w.u32(t.stampBefore);
        w.u32(t.counterBefore);
        w.u32(static_cast<uint32_t>(t.header.size()));
        w.bytes(t.header.data(), t.header.size());
        w.u32(t.recordLength);
        w.u32(static_cast<uint32_t>(t.images.size()));
        for (const RedoImage &i : t.images) {
            w.u32(i.record);
            w.u32(i.markOnly ? 1 : 0);
            if (!i.markOnly)
                w.bytes(i.data(), t.recordLength);
        }
    }
    // The length is patched in once the body is known: out.size() plus the 16 bytes of checksum
    // and end mark still to come, so a reader finds the checksum without parsing the tables.
    dbf::putLe32(w.out.data() + sizeof kRedoMagic, static_cast<uint32_t>(w.out.size() + 16));
    // The sum is taken with the real mark in place; decodeRedoEntry puts the mark back before
    // checking an entry whose mark is still zero.
    w.u64(fnv1a(w.out.data(), w.out.size()));
    w.bytes(reinterpret_cast<const unsigned char *>(kEndMagic), sizeof kEndMagic);
    return w.out;
}

namespace {

// The entry at `at` when it is whole (or, with marked false, complete but for a zero mark).
bool decodeRedoEntry(const std::vector<unsigned char> &bytes, size_t at, RedoEntry &out, size_t &next,
                     bool marked = true)
{
    // With marked false the entry must begin with eight zero bytes. appendUnmarked leaves exactly
    // that, because the gap pwrite skips past the file's end reads as zeros.
    static const unsigned char kNoMark[sizeof kRedoMagic] = {};
    // bytes.size() < at is tested first so that bytes.size() - at cannot wrap.
    if (bytes.size() < at || bytes.size() - at < sizeof kRedoMagic + 8
        || std::memcmp(bytes.data() + at, marked ? static_cast<const void *>(kRedoMagic) : kNoMark, sizeof kRedoMagic) != 0)
        return false;
    const uint32_t length = dbf::getLe32(bytes.data() + at + sizeof kRedoMagic);
    // The smallest entry is mark, length, generation, table count, checksum and end mark, 36
    // bytes; a length past the bytes present means the entry was cut short.
    if (length < sizeof kRedoMagic + 12 + 16 || length > bytes.size() - at)
        return false;
    const size_t body = at + length - 16;
    // The checksum covers the entry with its mark.
    std::vector<unsigned char> whole(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(body));
    // The copy gets the real mark, so that a marked entry and an unmarked one are checked the same
    // way.
    std::memcpy(whole.data(), kRedoMagic, sizeof kRedoMagic);
    const uint64_t sum = fnv1a(whole.data(), whole.size());
    if (dbf::getLe32(bytes.data() + body) != static_cast<uint32_t>(sum & 0xFFFFFFFFu)
        || dbf::getLe32(bytes.data() + body + 4) != static_cast<uint32_t>(sum >> 32)
        || std::memcmp(bytes.data() + body + 8, kEndMagic, sizeof kEndMagic) != 0)
        return false;
    // Parsing runs on the copy, which stops before the checksum, and skips the mark and length; no
    // table can read into the checksum.
    Reader r{whole, sizeof kRedoMagic + 4};
    out.generation = r.u32();
    const uint32_t tables = r.u32();
    for (uint32_t i = 0; i < tables && r.ok; ++i) {
        RedoTable t;
        t.name = r.text();
        const uint32_t stamp = r.u32();
        const uint32_t stampBefore = r.u32();
        // stampBefore may be 0 (a header no commit stamped); the commit's own stamp may not.
        if (stamp == 0 || stamp > 0xFFFFu || stampBefore > 0xFFFFu)
            return false;
        t.stamp = static_cast<uint16_t>(stamp);
        t.stampBefore = static_cast<uint16_t>(stampBefore);
        t.counterBefore = r.u32();
        t.header = r.bytes(r.u32());
        t.recordLength = r.u32();
        const uint32_t images = r.u32();
        for (uint32_t k = 0; k < images && r.ok; ++k) {
            RedoImage image;
            image.record = r.u32();
            image.markOnly = r.u32() != 0;
            if (!image.markOnly)
                image.bytes = r.bytes(t.recordLength);
            t.images.push_back(std::move(image));
        }
        if (!r.ok || t.header.size() < dbf::kFileHeaderSize || t.recordLength == 0)
            return false;
        out.tables.push_back(std::move(t));
    }
    // Bytes left between the last table and the checksum mean the entry was not written by
    // encodeRedoEntry as read.
    if (!r.ok || r.pos != whole.size())
        return false;
    next = at + length;
    return true;
}

} // namespace

// Each step starts where the entry before it ended. The first entry's generation is the log's:
// with entries of generations 5, 5 and 4, two are returned and the unmarked check starts at the
// third.
std::vector<RedoEntry> decodeRedoLog(const std::vector<unsigned char> &bytes, RedoEntry *unmarked)
{
    std::vector<RedoEntry> entries;
    size_t at = 0;
    for (;;) {
        RedoEntry e;
        size_t next = 0;
        if (!decodeRedoEntry(bytes, at, e, next) || (!entries.empty() && e.generation != entries.front().generation))
            break;
        entries.push_back(std::move(e));
        at = next;
    }
    // An unmarked entry is only sought where the whole ones stop, and it must share their
    // generation. Otherwise *unmarked becomes an empty entry, with no tables.
    if (unmarked) {
        RedoEntry e;
        size_t next = 0;
        *unmarked = decodeRedoEntry(bytes, at, e, next, false)
                && (entries.empty() || e.generation == entries.front().generation)
            ? std::move(e)
            : RedoEntry();
    }
    return entries;
}

bool isRedoLog(const std::vector<unsigned char> &bytes)
{
    // Only the first mark is checked, so a log whose first entry is still unmarked is not
    // recognised here.
    return bytes.size() >= sizeof kRedoMagic && std::memcmp(bytes.data(), kRedoMagic, sizeof kRedoMagic) == 0;
}

bool isInactiveJournal(const std::vector<unsigned char> &bytes)
{
    // A zero first mark counts as inactive even when an unmarked entry follows it.
    return bytes.size() < sizeof kMagic
        || std::all_of(bytes.begin(), bytes.begin() + sizeof kMagic, [](unsigned char b) { return b == 0; });
}

bool isJournalName(const std::string &fileName)
{
    // rfind(kPrefix, 0) == 0 tests that the name starts with the prefix; a name ending in
    // kUnfinished does not end in kSuffix, so only one of the two tests matches it.
    return fileName.rfind(kPrefix, 0) == 0 && endsWith(fileName, kSuffix);
}

bool isUnfinishedJournalName(const std::string &fileName)
{
    return fileName.rfind(kPrefix, 0) == 0 && endsWith(fileName, kUnfinished);
}

std::string newJournalToken()
{
    // Unique among the workstations sharing a folder: a random part per process and a
    // sequence within it.
    static const uint64_t processPart = [] {
        std::random_device rd;
        // Two 32-bit draws give 64 bits; the pid and the steady clock are mixed in as well.
        uint64_t v = (static_cast<uint64_t>(rd()) << 32) ^ rd();
        v ^= static_cast<uint64_t>(::getpid()) << 16;
        v ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        return v;
    }();
    static std::atomic<uint64_t> sequence{0};
    char buf[64];
    // After fork a child keeps processPart and sequence but has its own pid, which the token also
    // carries in plain decimal; the atomic sequence gives each thread of a process its own token.
    std::snprintf(buf, sizeof buf, "%016llx-%d-%llu", static_cast<unsigned long long>(processPart),
                  static_cast<int>(::getpid()), static_cast<unsigned long long>(++sequence));
    return buf;
}

uint16_t newCommitStamp()
{
    // The mutex serialises use of the one shared engine; the range 1..65535 keeps 0 out.
    static std::mt19937 rng{std::random_device{}() ^ static_cast<unsigned>(::getpid())};
    static std::mutex guard;
    std::lock_guard lock(guard);
    return static_cast<uint16_t>(std::uniform_int_distribution<unsigned>(1, 0xFFFFu)(rng));
}

bool isPlainFileName(const std::string &name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

fs::path journalPath(const fs::path &folder, const std::string &token)
{
    return folder / (std::string(kPrefix) + token + kSuffix);
}

void syncFolder(const fs::path &folder)
{
    // An empty path stands for the current folder.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw Error("Cannot open folder " + folder.string() + ": " + std::strerror(errno));
    int rc = ::fsync(fd);
    // errno is saved before close can overwrite it.
    int err = errno;
    ::close(fd);
    if (rc != 0)
        throw Error("Cannot write folder " + folder.string() + " to the disk: " + std::strerror(err));
}

namespace {

[[noreturn]] void fail(const std::string &what, const fs::path &path, int err)
{
    throw Error(what + " " + path.string() + ": " + std::strerror(err));
}

void writeFully(int fd, const unsigned char *p, size_t n, off_t at, const fs::path &path)
{
    size_t done = 0;
    while (done < n) {
        // pwrite at explicit offsets leaves the file position unused; a short write loops for the
        // rest, and EINTR is retried.
        ssize_t w = ::pwrite(fd, p + done, n - done, at + static_cast<off_t>(done));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot write the transaction journal", path, errno);
        }
        done += static_cast<size_t>(w);
    }
}

} // namespace

JournalFile::JournalFile(const fs::path &folder, bool durable)
{
    // Another process's start-up may remove an inactive journal it could lock in the
    // moment between our creating and locking it: then a new name is tried.
    for (int attempt = 0; m_fd < 0; ++attempt) {
        m_path = journalPath(folder, newJournalToken());
        // O_EXCL makes an existing name an error (fail throws), not a retry; only a file that
        // vanished before it was locked is retried.
        const int fd = ::open(m_path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
        if (fd < 0)
            fail("Cannot write the transaction journal", m_path, errno);
        // Held while this process lives: the mark of a live writer (an open-file-description
        // lock, so that another thread of this process sees it as well).
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        struct stat mine {}, there {};
        // l_len 0 locks the whole file, and F_OFD_SETLK fails at once instead of waiting.
        const bool locked = ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
        const int err = errno;
        // If the file at the path is no longer the one opened, for example because a start-up
        // removed it between open and lock, the lock guards nothing and a new name is tried.
        if (locked && ::fstat(fd, &mine) == 0 && ::stat(m_path.c_str(), &there) == 0 && mine.st_dev == there.st_dev
            && mine.st_ino == there.st_ino) {
            m_fd = fd;
            m_device = mine.st_dev;
            m_inode = mine.st_ino;
            break;
        }
        ::close(fd);
        // Four attempts (0 to 3) before failing; ENOENT is reported when the lock was taken but
        // the file was gone.
        if (attempt == 3)
            fail("Cannot lock the transaction journal", m_path, locked ? ENOENT : err);
    }
    // usable() compares against this, so a forked child, which inherits m_fd, does not treat the
    // file as its own.
    m_owner = ::getpid();
    crashPoint();
    if (durable) {
        try {
            // If the folder cannot be synced, the new file is removed and closed before the error
            // propagates.
            syncFolder(folder);
        } catch (...) {
            ::unlink(m_path.c_str());
            ::close(m_fd);
            m_fd = -1;
            throw;
        }
        crashPoint();
    }
}

JournalFile::~JournalFile()
{
    if (m_fd < 0)
        return;
    // Only the creating process removes the name, and only while the file at the path is still its
    // own; otherwise it just closes its descriptor.
    if (usable())
        ::unlink(m_path.c_str());
    ::close(m_fd);
}

bool JournalFile::usable() const
{
    struct stat there {};
    // All four must hold: open, same process, the path still exists, and it is the same device and
    // inode as the file locked at creation.
    return m_fd >= 0 && m_owner == ::getpid() && ::stat(m_path.c_str(), &there) == 0 && there.st_dev == m_device
        && there.st_ino == m_inode;
}

uint64_t JournalFile::appendUnmarked(const std::vector<unsigned char> &entry)
{
    if (entry.size() < sizeof kRedoMagic)
        throw Error("Cannot write the transaction journal " + m_path.string() + ": too short");
    // Everything but the mark first: a kill before the mark leaves the entry unread (the
    // tables are not touched yet), a kill after it a whole one.
    const uint64_t at = m_size;
    // Writes bytes 8 onward of the entry at m_size + 8. m_size does not move, so the returned
    // offset is what mark and cutBack take.
    writeFully(m_fd, entry.data() + sizeof kRedoMagic, entry.size() - sizeof kRedoMagic,
               static_cast<off_t>(at + sizeof kRedoMagic), m_path);
    crashPoint();
    return at;
}

void JournalFile::mark(uint64_t at, const std::vector<unsigned char> &entry)
{
    // The entry must be the same bytes given to appendUnmarked, since only its first 8 are written
    // here; only now does m_size move past the entry, so the next append starts after it.
    writeFully(m_fd, entry.data(), sizeof kRedoMagic, static_cast<off_t>(at), m_path);
    m_size = at + entry.size();
    crashPoint();
}

void JournalFile::cutBack(uint64_t at)
{
    // With the log at 500 bytes and a 209-byte entry appended at 500 and marked (size 709),
    // cutBack(500) returns the file and m_size to 500.
    if (::ftruncate(m_fd, static_cast<off_t>(at)) != 0)
        fail("Cannot write the transaction journal", m_path, errno);
    m_size = at;
}

void JournalFile::sync()
{
    // fdatasync writes the data and the size the file needs, not every metadata change.
    if (::fdatasync(m_fd) != 0)
        fail("Cannot write the transaction journal to the disk", m_path, errno);
}

void JournalFile::abandon()
{
    // The file is left in place and m_fd set to -1, so the destructor neither unlinks nor closes
    // it again.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void JournalFile::reset()
{
    // Emptying the file and moving to the next generation happen together; a failed truncate
    // throws before either changes.
    if (::ftruncate(m_fd, 0) != 0)
        fail("Cannot empty the transaction journal", m_path, errno);
    m_size = 0;
    ++m_generation;
}

int lockAbandonedJournal(const fs::path &path)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // The same non-waiting whole-file lock as JournalFile takes; failing to open or to lock both
    // give -1.
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::vector<unsigned char> readWholeFile(int fd)
{
    std::vector<unsigned char> out;
    unsigned char buf[65536];
    // Reads with pread in 64 KiB pieces from offset 0 until a zero-length read, so the
    // descriptor's file position is never used; EINTR is retried.
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error(std::string("Cannot read a transaction journal: ") + std::strerror(errno));
        }
        if (n == 0)
            break;
        out.insert(out.end(), buf, buf + n);
        at += n;
    }
    return out;
}

} // namespace kadrela::engine
