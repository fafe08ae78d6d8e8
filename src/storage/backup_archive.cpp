/*
 * Writes and reads the ".kdr" archive: a little-endian entry count, then for each entry a name
 * length, the name in CP1250, the unpacked size and one zlib stream. writeArchive deflates every
 * source into a locked temporary sibling, reads that file back through verifyArchive, and only
 * then renames it over the archive. readArchive is the single parser: Reader buffers the file so
 * that bytes zlib reads past a stream's end serve the next field, and every count, length, name
 * and size is checked before use. listArchive, verifyArchive and unpackToStaging drive readArchive
 * with their own per-entry sinks, and unpackArchive stages the whole archive before moving any
 * file into its target.
 */
#include "storage/backup_archive.h"

#include "base/cp1250.h"
#include "engine/error.h"
#include "engine/table_files.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <system_error>

namespace kadrela::storage {

namespace fs = std::filesystem;

namespace {

// Size of each read from the archive, of each inflate or deflate output buffer, and of each piece
// of a file handed to deflate.
constexpr std::size_t kChunk = 64 * 1024;
// A name longer than this is not a file name of a data folder; refusing it early keeps a
// damaged length field from making us read megabytes as a name.
constexpr std::int32_t kMaxNameLength = 4096;

std::string describe(const fs::path &archive) { return archive.string(); }

// Every parse failure becomes an ArchiveError that starts by naming the archive, so that
// verifyArchive can reword it and the person sees which file is bad.
[[noreturn]] void fail(const fs::path &archive, const std::string &what)
{
    throw ArchiveError("Arhiva " + describe(archive) + " nu poate fi folosita: " + what);
}

// Appends the value as four bytes, lowest first, whatever the host's byte order: 300 is written as
// 2C 01 00 00, and -1 as FF FF FF FF.
void putInt32(std::string &out, std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

// Reverses putInt32. The conversion from uint32 turns a set high bit into a negative value, which
// readArchive then refuses for counts, lengths and sizes.
std::int32_t getInt32(const unsigned char *p)
{
    const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
        | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(u);
}

// Orders backupSources by archive name ignoring ASCII case, so "Data\b.dbf" sorts before
// "Data\C.dbf". Passing bytes as unsigned char keeps values above 127 valid arguments for tolower.
bool caseInsensitiveLess(const std::string &a, const std::string &b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) < std::tolower(y);
    });
}

// Tries dir/stem followed by a random number below 10^9 until it finds a name that does not exist.
// It only checks existence, so callers still claim the name: WriterMark with an exclusive create,
// unpackToStaging by refusing an existing folder.
fs::path uniqueSibling(const fs::path &dir, const std::string &stem)
{
    std::random_device rd;
    for (;;) {
        fs::path p = dir / (stem + std::to_string(rd() % 1000000000u));
        if (!fs::exists(p))
            return p;
    }
}

// Passes byte counts on to a ByteProgress: clamped to the total, never going back, and
// each position told once.
class ByteMeter {
public:
    // Only a reference to report is kept, so the ByteProgress must outlive the meter.
    ByteMeter(const ByteProgress &report, std::uint64_t total) : m_report(report), m_total(total) {}

    // Reports 0 of the total once; at() alone never would, because m_done already starts at 0.
    void start()
    {
        if (m_report)
            m_report(0, m_total);
    }
    // With a total of 1000, at(400) reports 400, a later at(300) is ignored, and at(1200) reports
    // 1000; every call after that reports nothing.
    void at(std::uint64_t done)
    {
        done = std::min(done, m_total);
        if (!m_report || done <= m_done)
            return;
        m_done = done;
        m_report(m_done, m_total);
    }
    void advance(std::uint64_t n) { at(m_done + n); }
    void finish() { at(m_total); }
    std::uint64_t done() const { return m_done; }

private:
    const ByteProgress &m_report;
    std::uint64_t m_total;
    std::uint64_t m_done = 0;
};

// Buffered reading of the archive, so that the bytes zlib reads past the end of a stream can
// be given back to the next field.
class Reader {
public:
    // The size is read once at opening, and remaining() is measured against it. A failure either
    // to open the file or to read its size throws before anything is parsed.
    explicit Reader(const fs::path &archive) : m_archive(archive), m_in(archive, std::ios::binary)
    {
        std::error_code ec;
        m_fileSize = fs::file_size(archive, ec);
        if (!m_in || ec)
            fail(archive, "fisierul nu poate fi deschis");
    }

    // Bytes not read yet, and read so far.
    std::uintmax_t remaining() const { return m_fileSize - (m_bufferStart + m_pos); }
    std::uintmax_t offset() const { return m_bufferStart + m_pos; }
    std::uintmax_t fileSize() const { return m_fileSize; }

    // Called with offset() after each piece of a stream inflated.
    void onRead(std::function<void(std::uintmax_t)> read) { m_onRead = std::move(read); }

    // Reads four bytes in putInt32's order. `what` names the field in the "se termina inainte de"
    // message when the file ends early.
    std::int32_t readInt32(const std::string &what)
    {
        unsigned char b[4];
        readExact(b, 4, what);
        return getInt32(b);
    }

    // Copies across buffer refills, so a field split between two 64 KiB reads comes out whole. If
    // the file ends before n bytes have been read, this fails.
    void readExact(unsigned char *out, std::size_t n, const std::string &what)
    {
        while (n > 0) {
            if (m_pos == m_len && !refill())
                fail(m_archive, "se termina inainte de " + what);
            const std::size_t take = std::min(n, m_len - m_pos);
            std::copy_n(m_buffer.data() + m_pos, take, out);
            m_pos += take;
            out += take;
            n -= take;
        }
    }

    // Inflates one zlib stream that must give exactly `size` bytes; each piece of output goes
    // to sink. Leaves the reader right after the end of the stream.
    void inflateEntry(std::uint32_t size, const std::string &name, const std::function<void(const char *, std::size_t)> &sink)
    {
        // End frees the zlib state on every exit from this method, including the throws from fail.
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            fail(m_archive, "zlib nu poate fi pornit");
        struct End {
            z_stream *z;
            ~End() { inflateEnd(z); }
        } end{&z};

        std::vector<unsigned char> out(kChunk);
        std::uint32_t produced = 0;
        bool streamEnded = false;
        // Each pass gives zlib all of the buffered input and refills only when the buffer is used
        // up. The loop ends only at the stream's end or by a throw.
        while (!streamEnded) {
            if (m_pos == m_len && !refill())
                fail(m_archive, "intrarea " + name + " este trunchiata (s-au citit " + std::to_string(produced) + " din "
                         + std::to_string(size) + " octeti)");
            z.next_in = m_buffer.data() + m_pos;
            z.avail_in = static_cast<uInt>(m_len - m_pos);
            // Past the stated size we still let zlib finish the stream (its check value), with
            // one byte of room: a byte written there means the stream is longer than stated.
            const std::uint32_t want = produced < size ? std::min<std::uint32_t>(size - produced, kChunk) : 1;
            // For a stated size of 100000, the passes ask for 65536 bytes, then 34464, then 1 byte
            // per pass until zlib reports the stream's end.
            z.next_out = out.data();
            z.avail_out = want;
            const int rc = inflate(&z, Z_NO_FLUSH);
            // Input that zlib left unconsumed stays in the buffer at m_pos, so the next field is
            // read from the byte right after the stream.
            m_pos = m_len - z.avail_in;
            const std::uint32_t got = want - z.avail_out;
            // Z_BUF_ERROR is left to the loop. Since there is always output room, it means the
            // buffered input is used up, and the next pass refills.
            if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
                fail(m_archive, "intrarea " + name + " nu se poate decomprima (" + (z.msg ? z.msg : "zlib " + std::to_string(rc)) + ")");
            // A byte written into the one-byte room past the stated size means the stream holds
            // more than it declared.
            if (produced >= size && got > 0)
                fail(m_archive, "intrarea " + name + " are mai multe date decat cei " + std::to_string(size) + " octeti declarati");
            if (got > 0) {
                sink(reinterpret_cast<const char *>(out.data()), got);
                produced += got;
            }
            // Reports the file offset after every inflate call, so progress moves within a large
            // entry as well.
            if (m_onRead)
                m_onRead(offset());
            if (rc == Z_STREAM_END) {
                // Reaching the stream's end short of the stated size fails too, e.g. 80 bytes
                // produced where 100 were declared.
                if (produced != size)
                    fail(m_archive, "intrarea " + name + " declara " + std::to_string(size) + " octeti dar contine doar "
                             + std::to_string(produced));
                streamEnded = true;
            }
        }
    }

private:
    // Advancing m_bufferStart by the old length before reading keeps offset() equal to the file
    // position. After a short read at end of file the stream has failed, so the next call returns
    // false without reading.
    bool refill()
    {
        if (!m_in)
            return false;
        m_bufferStart += m_len;
        m_in.read(reinterpret_cast<char *>(m_buffer.data()), static_cast<std::streamsize>(m_buffer.size()));
        m_len = static_cast<std::size_t>(m_in.gcount());
        m_pos = 0;
        return m_len > 0;
    }

    fs::path m_archive;
    std::ifstream m_in;
    std::vector<unsigned char> m_buffer = std::vector<unsigned char>(kChunk);
    std::uintmax_t m_fileSize = 0;
    std::function<void(std::uintmax_t)> m_onRead;
    std::uintmax_t m_bufferStart = 0; // file offset of m_buffer[0]
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
};

// Reads the whole archive, checking everything; for each entry `open` returns the sink for
// its bytes (or an empty function to only check them).
using EntrySink = std::function<void(const char *, std::size_t)>;
// count receives the declared number of entries. open is asked for a sink before each entry's
// bytes, closeEntry runs once the entry's stream has ended, progress gets the number of entries
// done, and bytesRead gets the archive offset. A failure anywhere throws, so callers only trust
// their results once this returns.
void readArchive(const fs::path &archive, const std::function<void(int)> &count,
                 const std::function<EntrySink(const std::string &name, const fs::path &relative, std::uint32_t size)> &open,
                 const std::function<void()> &closeEntry, const ArchiveProgress &progress,
                 const std::function<void(std::uintmax_t read, std::uintmax_t size)> &bytesRead = {})
{
    Reader reader(archive);
    if (bytesRead)
        reader.onRead([&](std::uintmax_t read) { bytesRead(read, reader.fileSize()); });
    // A count of 1000 in a 5000-byte file fails the check below: 8000 bytes would be needed, but
    // only 4996 remain after the count.
    const std::int32_t n = reader.readInt32("numarul de fisiere");
    // Each entry needs at least its two numbers and a two-byte zlib header with a final block.
    if (n < 0 || static_cast<std::uintmax_t>(n) * 8 > reader.remaining())
        fail(archive, "numarul de fisiere declarat (" + std::to_string(n) + ") nu se potriveste cu lungimea arhivei");
    if (count)
        count(n);
    for (std::int32_t i = 0; i < n; ++i) {
        // Entries are numbered from 1 in messages.
        const std::string ordinal = "intrarea " + std::to_string(i + 1);
        const std::int32_t length = reader.readInt32("lungimea numelui la " + ordinal);
        // Zero, negative and over-long lengths are refused before the name's buffer is allocated.
        if (length <= 0 || length > kMaxNameLength)
            fail(archive, ordinal + " are o lungime de nume gresita (" + std::to_string(length) + ")");
        std::string raw(static_cast<std::size_t>(length), '\0');
        reader.readExact(reinterpret_cast<unsigned char *>(raw.data()), raw.size(), "numele la " + ordinal);
        // Names are stored in CP1250 and converted to UTF-8 before they are checked and passed to
        // open.
        const std::string name = base::cp1250ToUtf8(raw);
        fs::path relative;
        // safeEntryPath's own error is thrown again through fail, so the message also names the
        // archive.
        try {
            relative = safeEntryPath(name);
        } catch (const ArchiveError &e) {
            fail(archive, e.what());
        }
        const std::int32_t size = reader.readInt32("marimea intrarii " + name);
        // Refusing negative sizes here makes the casts to uint32 below exact.
        if (size < 0)
            fail(archive, "intrarea " + name + " are o marime negativa (" + std::to_string(size) + ")");
        // open sees the name, the checked relative path and the stated size before any of the
        // entry's bytes.
        const EntrySink sink = open(name, relative, static_cast<std::uint32_t>(size));
        // An entry without a sink is still inflated fully, so it is checked like the rest.
        reader.inflateEntry(static_cast<std::uint32_t>(size), name, sink ? sink : EntrySink([](const char *, std::size_t) {}));
        if (closeEntry)
            closeEntry();
        if (progress)
            progress(i + 1);
    }
    // The archive ends right after its last entry: bytes after it mean the count was
    // damaged (a restore would silently drop the entries it no longer counts).
    if (reader.remaining() != 0)
        fail(archive, "dupa cele " + std::to_string(n) + " intrari declarate mai urmeaza "
                          + std::to_string(reader.remaining()) + " octeti (numarul de fisiere este gresit)");
    // A final report at the full file size, so that a meter reaches its end.
    if (bytesRead)
        bytesRead(reader.fileSize(), reader.fileSize());
}

// The system's reason for the last failed call, for messages ("No space left on device").
std::string reason(int err) { return err ? std::string(" (") + std::strerror(err) + ")" : std::string(); }

// errno is cleared first so that reason() only reports an error from this write. Every failed
// write throws.
void writeAll(std::ofstream &out, const fs::path &archive, const char *data, std::size_t n)
{
    errno = 0;
    out.write(data, static_cast<std::streamsize>(n));
    if (!out)
        throw ArchiveError("Eroare la scrierea arhivei " + archive.string() + reason(errno));
}

// Deflates one file's bytes into the archive stream; consumed is told each chunk's size
// once it is compressed.
void deflateBytes(std::ofstream &out, const fs::path &archive, const std::string &bytes,
                  const std::function<void(std::size_t)> &consumed)
{
    // Compresses at zlib's best level; End frees the state on every exit, including a throw from
    // writeAll.
    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK)
        throw ArchiveError("zlib nu poate fi pornit");
    struct End {
        z_stream *z;
        ~End() { deflateEnd(z); }
    } end{&z};
    std::vector<char> outBuf(kChunk);
    std::size_t done = 0;
    int flush = Z_NO_FLUSH;
    // Feeds the file in 64 KiB pieces and marks the last one with Z_FINISH. For an empty file the
    // first pass already has done == size, so a single Z_FINISH call writes a stream that inflates
    // to 0 bytes.
    do {
        const std::size_t use = std::min(kChunk, bytes.size() - done);
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.data() + done));
        z.avail_in = static_cast<uInt>(use);
        done += use;
        flush = done == bytes.size() ? Z_FINISH : Z_NO_FLUSH;
        // Keeps draining output while deflate fills the whole buffer. Room left in the buffer
        // means this piece's input was all taken and, with Z_FINISH, the stream was ended.
        do {
            z.next_out = reinterpret_cast<Bytef *>(outBuf.data());
            z.avail_out = static_cast<uInt>(outBuf.size());
            deflate(&z, flush);
            writeAll(out, archive, outBuf.data(), outBuf.size() - z.avail_out);
        } while (z.avail_out == 0);
        // A piece is reported only once it has been compressed, so progress follows the deflater
        // rather than the read.
        consumed(use);
    } while (flush != Z_FINISH);
}

// The extension is compared in lower case, so "X.DBF" counts as a table.
bool isTable(const fs::path &file)
{
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".dbf";
}

// The whole of a table as it stands between two writes (the engine's consistent copy),
// with the archive's messages.
std::string readTableConsistently(const fs::path &file)
{
    // Each failure reason the engine's copy gives becomes its own message; Unreadable falls
    // through to the message used for any other unreadable file.
    try {
        return engine::copyTableBytes(file, std::chrono::seconds(30));
    } catch (const engine::TableCopyError &e) {
        switch (e.reason()) {
        case engine::TableCopyError::Reason::Unlockable:
            throw ArchiveError("Tabela " + file.string() + " nu poate fi blocata pentru citire" + reason(e.systemError()));
        case engine::TableCopyError::Reason::StillWritten:
            throw ArchiveError("Tabela " + file.string() + " este scrisa de alt program de prea mult timp; incercati din nou");
        case engine::TableCopyError::Reason::Unreadable:
            break;
        }
        throw ArchiveError("Fisierul " + file.string() + " nu poate fi citit" + reason(e.systemError()));
    }
}

// The bytes of one file to archive: a table consistently, any other file as it is.
std::string readSource(const fs::path &file)
{
    // Tables go through the engine's copy; any other file is read whole into memory.
    if (isTable(file))
        return readTableConsistently(file);
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ArchiveError("Fisierul " + file.string() + " nu poate fi citit" + reason(errno));
    // At the end of the file the stream sets eof and fail, which is normal here, so only bad()
    // counts as an error.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw ArchiveError("Fisierul " + file.string() + " nu poate fi citit" + reason(errno));
    return bytes;
}

// Reads a freshly written archive back: every stream inflates to its size, the archive
// ends after its last entry, and every table in it opens (header, fields, and as many
// records as the header counts).
// read(done, size) follows the bytes of the archive read.
void verifyArchive(const fs::path &written, const fs::path &archive,
                   const std::function<void(std::uintmax_t, std::uintmax_t)> &read)
{
    // Holds the current table entry's first 64 KiB and its full inflated size.
    struct Table {
        std::string name;
        std::vector<unsigned char> head; // the first bytes, enough for any header
        std::uint64_t size = 0;
    };
    Table t;
    bool table = false;
    constexpr std::size_t HeaderBytes = 65536;
    // Runs as closeEntry, after the entry's stream has been fully inflated, so t.size is the
    // entry's final size.
    auto check = [&] {
        if (!table)
            return;
        try {
            engine::checkTableHeader(t.head.data(), t.head.size(), t.size, t.name);
        } catch (const engine::Error &e) {
            throw ArchiveError("Salvarea " + archive.string() + " nu este buna: tabela " + t.name
                               + " nu se poate citi din ea (" + e.what() + ")");
        }
    };
    try {
        readArchive(
            written, {},
            [&](const std::string &name, const fs::path &relative, std::uint32_t) -> EntrySink {
                // This flag decides both whether the entry's bytes are kept and whether check runs
                // for it.
                table = isTable(relative);
                if (!table)
                    return {};
                t = Table{name, {}, 0};
                return [&](const char *data, std::size_t n) {
                    // Keeps bytes only up to HeaderBytes: with 60000 already kept and n = 10000,
                    // 5536 are kept. Once the buffer is full nothing more is kept, but the size
                    // still counts every byte.
                    const std::size_t keep = std::min(n, HeaderBytes - std::min(HeaderBytes, t.head.size()));
                    t.head.insert(t.head.end(), data, data + keep);
                    t.size += n;
                };
            },
            check, {}, read);
    } catch (const ArchiveError &e) {
        // Messages that already begin with "Salvarea " come from check and pass unchanged; every
        // other failure gets that prefix once.
        if (std::string(e.what()).rfind("Salvarea ", 0) == 0)
            throw;
        throw ArchiveError("Salvarea " + archive.string() + " nu este buna: " + e.what());
    }
}

} // namespace

// Splits the name at either slash and refuses anything that could escape or confuse the target
// folder: an empty name, control characters, a colon, a leading separator, an empty part or a "."
// or ".." part. "Data\x.dbf" gives Data/x.dbf, while "Data\\x" and "..\x" are refused.
fs::path safeEntryPath(const std::string &name)
{
    // Declared as returning a path so that each check can return it, but it always throws.
    const auto refuse = [&](const std::string &why) -> fs::path {
        throw ArchiveError("numele de fisier \"" + name + "\" " + why);
    };
    if (name.empty())
        return refuse("este gol");
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return refuse("contine caractere de control");
    if (name.find(':') != std::string::npos)
        return refuse("contine o unitate de disc");
    if (name.front() == '\\' || name.front() == '/')
        return refuse("este o cale absoluta");
    fs::path relative;
    std::size_t start = 0;
    // Using <= lets a trailing separator yield an empty last part: "Data\" splits into "Data" and
    // "", and is refused.
    while (start <= name.size()) {
        const std::size_t sep = name.find_first_of("\\/", start);
        const std::string part = name.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        if (part.empty())
            return refuse("are o parte goala");
        if (part == "." || part == "..")
            return refuse("iese din folderul tinta");
        relative /= part;
        if (sep == std::string::npos)
            break;
        start = sep + 1;
    }
    return relative;
}

// Takes only top-level regular files that are not hidden, not empty and can be opened. Each is
// named "Data\" plus its file name, and the list is sorted case-insensitively so that every save
// has the same entry order.
std::vector<ArchiveSource> backupSources(const fs::path &dataFolder)
{
    std::vector<ArchiveSource> out;
    std::error_code ec;
    fs::directory_iterator it(dataFolder, ec);
    if (ec)
        throw ArchiveError("Folderul " + dataFolder.string() + " nu poate fi citit: " + ec.message());
    for (const auto &entry : it) {
        std::error_code e;
        if (!entry.is_regular_file(e))
            continue;
        const std::string fileName = entry.path().filename().string();
        if (fileName.empty() || fileName.front() == '.')
            continue;
        // Files of zero length, and files whose size cannot be read, are left out.
        if (entry.file_size(e) == 0 || e)
            continue;
        std::ifstream probe(entry.path(), std::ios::binary);
        if (!probe)
            continue;
        out.push_back({entry.path(), "Data\\" + fileName});
    }
    std::sort(out.begin(), out.end(), [](const ArchiveSource &a, const ArchiveSource &b) { return caseInsensitiveLess(a.name, b.name); });
    return out;
}

namespace {

// An open-file-description write lock on the archive being written, held while its writer
// lives: another run that can take it knows the file was left by a writer that died.
class WriterMark {
public:
    // O_EXCL creates the file only when it is absent, so two writers never share a temporary. The
    // zeroed flock has start and length 0, so the lock covers the whole file.
    explicit WriterMark(const fs::path &file)
    {
        m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0)
            return;
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        ::fcntl(m_fd, F_OFD_SETLK, &fl); // without locks on this file system, nothing is swept
    }
    // Closing the descriptor releases the lock, and a process that dies releases it the same way.
    // The file itself is left for writeArchive to rename or remove.
    ~WriterMark()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WriterMark(const WriterMark &) = delete;
    WriterMark &operator=(const WriterMark &) = delete;
    bool created() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Taking the write lock succeeds only when no living writer holds it. A file that cannot be
// opened, or a file system without these locks, counts as still in use, so nothing is removed.
// O_NOFOLLOW refuses symbolic links.
bool writerIsGone(const fs::path &file)
{
    const int fd = ::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const bool gone = ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
    ::close(fd);
    return gone;
}

// The unfinished archives "<name>.tmpNNN" that killed writers of this archive left.
void removeAbandonedTemporaries(const fs::path &parent, const std::string &stem)
{
    std::error_code ec;
    // With the error code, a missing or unreadable folder yields no entries instead of throwing.
    for (const auto &entry : fs::directory_iterator(parent, ec)) {
        const std::string name = entry.path().filename().string();
        // Only the stem followed by digits alone matches: for "a.kdr" the stem "a.kdr.tmp" matches
        // "a.kdr.tmp123", but neither "a.kdr.tmp" nor "a.kdr.tmp1x".
        if (name.size() <= stem.size() || name.compare(0, stem.size(), stem) != 0
            || !std::all_of(name.begin() + static_cast<long>(stem.size()), name.end(),
                            [](unsigned char c) { return std::isdigit(c); }))
            continue;
        std::error_code e;
        // symlink_status keeps a link from being followed or removed.
        if (fs::is_regular_file(entry.symlink_status(e)) && writerIsGone(entry.path()))
            fs::remove(entry.path(), e);
    }
}

} // namespace

void writeArchive(const fs::path &archive, const std::vector<ArchiveSource> &sources, const ArchiveProgress &progress,
                  const ByteProgress &bytesProgress)
{
    // The count must fit the signed 32-bit header field.
    if (sources.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        throw ArchiveError("Prea multe fisiere pentru o arhiva");
    const fs::path parent = archive.has_parent_path() ? archive.parent_path() : fs::path(".");
    const std::string stem = archive.filename().string() + ".tmp";
    // Leftovers of killed writers are swept before a new temporary name is chosen.
    removeAbandonedTemporaries(parent, stem);
    const fs::path temporary = uniqueSibling(parent, stem);
    // The mark holds its lock until this function returns, so a concurrent writer's sweep leaves
    // this temporary alone.
    const WriterMark mark(temporary);
    if (!mark.created())
        throw ArchiveError("Arhiva " + archive.string() + " nu poate fi creata" + reason(errno));
    try {
        // A second opening of the temporary, for streamed writing; the mark's descriptor keeps the
        // lock meanwhile.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw ArchiveError("Arhiva " + archive.string() + " nu poate fi creata");
        std::string header;
        putInt32(header, static_cast<std::int32_t>(sources.size()));
        writeAll(out, archive, header.data(), header.size());
        // The work measured in bytes: the files as they are now (one that grows meanwhile
        // is held at this total), then reading the archive back, quicker by far than
        // deflating at the best level, as an eighth of that.
        std::uint64_t packTotal = 0;
        // Sizes are summed before any file is read; a size that cannot be read counts as 0.
        for (const auto &source : sources) {
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(source.file, ec);
            packTotal += ec ? 0 : size;
        }
        // With 8,000,000 bytes of files the total is 9,000,000: packing moves the meter up to
        // 8,000,000, and reading back moves it the last 1,000,000.
        const std::uint64_t verifyTotal = packTotal / 8;
        ByteMeter meter(bytesProgress, packTotal + verifyTotal);
        meter.start();
        std::uint64_t packed = 0;
        const auto consumed = [&](std::size_t n) {
            packed += n;
            // The clamp keeps a file that grew since it was sized from eating into the
            // verification's share.
            meter.at(std::min(packed, packTotal));
        };
        int done = 0;
        for (const auto &source : sources) {
            std::error_code ec;
            const std::string bytes = readSource(source.file);
            const std::uintmax_t size = bytes.size();
            // The size must fit the signed 32-bit field that readArchive reads back.
            if (size > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max()))
                throw ArchiveError("Fisierul " + source.file.string() + " este prea mare pentru arhiva");
            // Names are written in CP1250, which readArchive converts back.
            const std::string name = base::utf8ToCp1250(source.name);
            std::string fields;
            putInt32(fields, static_cast<std::int32_t>(name.size()));
            fields += name;
            putInt32(fields, static_cast<std::int32_t>(size));
            writeAll(out, archive, fields.data(), fields.size());
            deflateBytes(out, archive, bytes, consumed);
            if (progress)
                progress(++done);
        }
        errno = 0;
        // Buffered bytes are written out only at close, so its failure is checked like any write.
        out.close();
        if (!out)
            throw ArchiveError("Eroare la scrierea arhivei " + archive.string() + reason(errno));
        // Jumps to the end of packing, even when files shrank since they were sized.
        meter.at(packTotal);
        verifyArchive(temporary, archive, [&](std::uintmax_t read, std::uintmax_t size) {
            // With verifyTotal 1,000,000 and half the archive read back, the meter is at packTotal
            // + 500,000.
            meter.at(packTotal + (size ? static_cast<std::uint64_t>(static_cast<double>(verifyTotal) * static_cast<double>(read) / static_cast<double>(size)) : verifyTotal));
        });
        // The rename comes only after verification, so a failed save leaves any archive already
        // under this name untouched.
        fs::rename(temporary, archive);
        meter.finish();
    } catch (const fs::filesystem_error &e) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw ArchiveError("Arhiva " + archive.string() + " nu poate fi scrisa: " + e.code().message());
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

// The list is built while reading, but any damage throws, so it is returned only for an archive
// that was checked whole.
std::vector<ArchiveEntryInfo> listArchive(const fs::path &archive)
{
    std::vector<ArchiveEntryInfo> out;
    readArchive(
        archive, {},
        [&](const std::string &name, const fs::path &, std::uint32_t size) -> EntrySink {
            out.push_back({name, size});
            return {};
        },
        {}, {});
    return out;
}

namespace {

// Files that belong to the folder they were found in, never to data brought in from an
// archive: our hidden working files (transaction journals, the households' lock) and lock
// files. (Other names a restore does not write refuse the archive there.)
bool isFolderWorkingFile(const fs::path &relative)
{
    // Lower-cased first, so ".KADRELA-x" and "a.LOCK" match as well.
    std::string name = relative.filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name.rfind(".kadrela-", 0) == 0 || (name.size() >= 5 && name.compare(name.size() - 5, 5, ".lock") == 0);
}

} // namespace

// The staging folder must not exist yet. Every entry except the working files is written below it,
// and the relative paths come back in order of first appearance, each only once. Any failure
// removes the whole staging folder.
std::vector<fs::path> unpackToStaging(const fs::path &archive, const fs::path &staging, const std::function<void(int)> &count,
                                      const ArchiveProgress &progress, const ByteProgress &bytesProgress)
{
    std::error_code ec;
    if (fs::exists(staging, ec))
        throw ArchiveError("Folderul de lucru " + staging.string() + " exista deja");
    std::vector<fs::path> written;
    std::set<fs::path> seen;
    std::optional<ByteMeter> meter;
    try {
        fs::create_directories(staging);
        std::ofstream current;
        fs::path currentPath;
        bool skipping = false;
        readArchive(
            archive, count,
            [&](const std::string &, const fs::path &relative, std::uint32_t) -> EntrySink {
                // Working files are still inflated and checked with the rest, just never written.
                skipping = isFolderWorkingFile(relative);
                if (skipping)
                    return {}; // checked with the rest, never written
                currentPath = staging / relative;
                fs::create_directories(currentPath.parent_path());
                // An entry whose path an earlier entry already made a folder, e.g. "Data\a" after
                // "Data\a\b", is refused.
                if (fs::is_directory(currentPath))
                    fail(archive, "intrarea " + relative.generic_string() + " are numele unui folder din arhiva");
                errno = 0;
                current.open(currentPath, std::ios::binary | std::ios::trunc);
                if (!current)
                    throw ArchiveError("Fisierul " + currentPath.string() + " nu poate fi creat" + reason(errno));
                // A repeated name rewrites the same file with the later bytes, but the list keeps
                // only its first position.
                if (seen.insert(relative).second)
                    written.push_back(relative);
                // The sink writes to the shared stream and throws at the first failed write.
                return [&](const char *data, std::size_t n) {
                    errno = 0;
                    current.write(data, static_cast<std::streamsize>(n));
                    if (!current)
                        throw ArchiveError("Eroare la scrierea fisierului " + currentPath.string() + reason(errno));
                };
            },
            [&] {
                if (skipping)
                    return;
                errno = 0;
                current.close();
                if (!current)
                    throw ArchiveError("Eroare la scrierea fisierului " + currentPath.string() + reason(errno));
                // Clearing the state lets the same stream open the next entry's file.
                current.clear();
            },
            progress,
            [&](std::uintmax_t read, std::uintmax_t size) {
                // The meter is made at the first report, when the archive's size is known.
                if (!meter) {
                    meter.emplace(bytesProgress, size);
                    meter->start();
                }
                meter->at(read);
            });
    } catch (const fs::filesystem_error &e) {
        // Removes everything written so far, so no half-unpacked file stays.
        fs::remove_all(staging, ec);
        throw ArchiveError("Arhiva " + archive.string() + " nu poate fi despachetata: " + e.code().message());
    } catch (...) {
        fs::remove_all(staging, ec);
        throw;
    }
    return written;
}

// The staging folder is a hidden ".kdr-unpack-" folder inside target, so each file reaches target
// by a rename within the same file system. The whole archive has been unpacked and checked before
// the first rename.
std::vector<fs::path> unpackArchive(const fs::path &archive, const fs::path &target, const std::function<void(int)> &count,
                                    const ArchiveProgress &progress, const ByteProgress &bytesProgress)
{
    std::error_code ec;
    fs::create_directories(target, ec);
    if (ec)
        throw ArchiveError("Folderul " + target.string() + " nu poate fi creat: " + ec.message());
    const fs::path staging = uniqueSibling(target, ".kdr-unpack-");
    const std::vector<fs::path> relatives = unpackToStaging(archive, staging, count, progress, bytesProgress);
    std::vector<fs::path> written;
    try {
        for (const auto &relative : relatives) {
            const fs::path destination = target / relative;
            fs::create_directories(destination.parent_path());
            // A folder at the destination is never replaced by a file.
            if (fs::is_directory(destination))
                throw ArchiveError("Fisierul " + destination.string() + " nu poate fi inlocuit: este un folder");
            // rename replaces an existing file of that name.
            fs::rename(staging / relative, destination);
            written.push_back(destination);
        }
    } catch (const fs::filesystem_error &e) {
        fs::remove_all(staging, ec);
        throw ArchiveError("Arhiva " + archive.string() + " nu poate fi despachetata: " + e.code().message());
    } catch (...) {
        fs::remove_all(staging, ec);
        throw;
    }
    // Removes the staging tree, which after the renames holds only folders.
    fs::remove_all(staging, ec);
    return written;
}

} // namespace kadrela::storage
