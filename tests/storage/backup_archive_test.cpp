// The ".kdr" archive: layout, round trip, and refusal of damaged or hostile archives.

#include "storage/backup_archive.h"

#include "file_bytes.h"
#include "table_bytes.h"
#include "temp_dir.h"

#include "engine/database.h"
#include "engine/table_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>

namespace fs = std::filesystem;
using kadrela::storage::ArchiveError;
using kadrela::testing::TempDir;

using kadrela::testing::readFile;
using kadrela::testing::tableBytes;
using kadrela::testing::writeFile;

namespace {

std::string int32le(std::int32_t v)
{
    std::string s(4, '\0');
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return s;
}

std::string zlibStream(const std::string &data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef *>(out.data()), &size, reinterpret_cast<const Bytef *>(data.data()),
              static_cast<uLong>(data.size()), Z_BEST_COMPRESSION);
    out.resize(size);
    return out;
}

// One entry as the format lays it out; size is what the entry states.
std::string entry(const std::string &name, const std::string &data, std::int32_t statedSize)
{
    return int32le(static_cast<std::int32_t>(name.size())) + name + int32le(statedSize) + zlibStream(data);
}
std::string entry(const std::string &name, const std::string &data)
{
    return entry(name, data, static_cast<std::int32_t>(data.size()));
}

std::string randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto &c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

// Every file below a folder with its content, for "nothing changed" comparisons.
std::map<std::string, std::string> snapshot(const fs::path &root)
{
    std::map<std::string, std::string> out;
    for (const auto &e : fs::recursive_directory_iterator(root))
        out[fs::relative(e.path(), root).generic_string()] = e.is_regular_file() ? readFile(e.path()) : "<dir>";
    return out;
}

bool python3Available() { return std::system("/usr/bin/python3 -c 'import zlib' >/dev/null 2>&1") == 0; }

} // namespace

TEST(BackupArchive, PackedDataFolderUnpacksFileForFileIdentical)
{
    TempDir dir;
    const fs::path data = dir / "app" / "Data";
    // Larger than the 64 KiB buffers, so streams cross buffer boundaries both ways.
    const std::map<std::string, std::string> saved = {
        {"Gospodar.dbf", tableBytes(randomBytes(300000, 1))},
        {"Kadrela.set", "[SERVER]\r\nIDGOS=7\r\n"},
        {"s.mpg", std::string(200, 'A')},
        {"Zeros.dbf", tableBytes(std::string(150000, '\0'))},
    };
    for (const auto &[name, bytes] : saved)
        writeFile(data / name, bytes);
    writeFile(data / "Empty.dbf", "");         // empty files are not saved
    writeFile(data / ".hidden", "x");           // nor hidden ones
    writeFile(data / "Sub" / "inner.dbf", "y"); // nor subfolders

    const auto sources = kadrela::storage::backupSources(data);
    std::vector<std::string> names;
    for (const auto &s : sources)
        names.push_back(s.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Data\\Gospodar.dbf", "Data\\Kadrela.set", "Data\\s.mpg", "Data\\Zeros.dbf"}));

    const fs::path archive = dir / "copie.kdr";
    std::vector<int> steps;
    kadrela::storage::writeArchive(archive, sources, [&](int done) { steps.push_back(done); });
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_FALSE(fs::exists(dir / "copie.kdr.tmp")); // no temporary left behind

    const fs::path target = dir / "elsewhere";
    int announced = -1;
    kadrela::storage::unpackArchive(archive, target, [&](int n) { announced = n; });
    EXPECT_EQ(announced, 4);
    std::map<std::string, std::string> expected;
    expected["Data"] = "<dir>";
    for (const auto &[name, bytes] : saved)
        expected["Data/" + name] = bytes;
    EXPECT_EQ(snapshot(target), expected);
}

// The byte progress of packing and unpacking: it starts at 0, never goes back, moves
// within a file of many chunks (not only between files), and ends exactly at the total,
// which for unpacking is the archive's size.
TEST(BackupArchive, ByteProgressRisesChunkByChunkToTheTotal)
{
    TempDir dir;
    const fs::path data = dir / "Data";
    std::string big(3 << 20, '\0');
    std::mt19937 random(7);
    for (char &c : big)
        c = static_cast<char>(random() % 7 == 0 ? random() : ' '); // compresses, but not to nothing
    writeFile(data / "Mare.bin", big);
    writeFile(data / "a.dbf", tableBytes("alpha"));
    writeFile(data / "z.txt", "zzz");

    struct Call {
        std::uint64_t done, total;
    };
    const auto check = [](const std::vector<Call> &calls, std::uint64_t expectedTotal, const char *what) {
        SCOPED_TRACE(what);
        ASSERT_GE(calls.size(), 10u); // 3 MB in 64 KB chunks moves many times
        EXPECT_EQ(calls.front().done, 0u);
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].total, expectedTotal);
            if (i > 0) {
                EXPECT_GT(calls[i].done, calls[i - 1].done) << "call " << i;
            }
        }
        EXPECT_EQ(calls.back().done, expectedTotal);
    };

    const auto sources = kadrela::storage::backupSources(data);
    std::uint64_t sourceBytes = 0;
    for (const auto &s : sources)
        sourceBytes += fs::file_size(s.file);
    std::vector<Call> packing;
    const fs::path archive = dir / "copie.kdr";
    kadrela::storage::writeArchive(archive, sources, {}, [&](std::uint64_t d, std::uint64_t t) { packing.push_back({d, t}); });
    check(packing, sourceBytes + sourceBytes / 8, "packing");
    // Most of the calls fall inside the big file, not at file boundaries.
    EXPECT_GT(std::count_if(packing.begin(), packing.end(), [&](const Call &c) { return c.done > 100 && c.done < big.size(); }), 20);

    std::vector<Call> unpacking;
    kadrela::storage::unpackArchive(archive, dir / "t", {}, {}, [&](std::uint64_t d, std::uint64_t t) { unpacking.push_back({d, t}); });
    check(unpacking, fs::file_size(archive), "unpacking");
    EXPECT_EQ(readFile(dir / "t" / "Data" / "Mare.bin"), big);
}

TEST(BackupArchive, LayoutIsReadableByAnIndependentReader)
{
    ASSERT_TRUE(python3Available()) << "/usr/bin/python3 with zlib is not installed (scripts/setup)";
    TempDir dir;
    writeFile(dir / "Data" / "a.dbf", tableBytes("alpha"));
    writeFile(dir / "Data" / "b.dbf", tableBytes(randomBytes(100000, 2)));
    const fs::path archive = dir / "x.kdr";
    kadrela::storage::writeArchive(archive, kadrela::storage::backupSources(dir / "Data"));

    // Parses the layout with Python's own zlib: N, then L name S stream, the stream's end
    // found by decompressing; checks the best-compression header and that nothing is left.
    const std::string script = R"(
import sys, struct, zlib
buf = open(sys.argv[1], 'rb').read()
n, = struct.unpack_from('<i', buf, 0); pos = 4; out = []
for _ in range(n):
    l, = struct.unpack_from('<i', buf, pos); pos += 4
    name = buf[pos:pos+l].decode('cp1250'); pos += l
    s, = struct.unpack_from('<i', buf, pos); pos += 4
    assert buf[pos] == 0x78 and buf[pos+1] == 0xDA, 'not deflate level 9'
    d = zlib.decompressobj(); data = d.decompress(buf[pos:])
    assert d.eof and len(data) == s
    pos = len(buf) - len(d.unused_data)
    out.append('%s=%d' % (name, zlib.crc32(data)))
assert pos == len(buf)
open(sys.argv[2], 'w').write('\n'.join(out))
)";
    writeFile(dir / "check.py", script);
    const fs::path result = dir / "result.txt";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + (dir / "check.py").string() + " " + archive.string() + " " + result.string()).c_str()), 0);
    const auto crc = [](const std::string &s) { return std::to_string(crc32(0, reinterpret_cast<const Bytef *>(s.data()), static_cast<uInt>(s.size()))); };
    EXPECT_EQ(readFile(result), "Data\\a.dbf=" + crc(tableBytes("alpha")) + "\nData\\b.dbf=" + crc(tableBytes(randomBytes(100000, 2))));
}

TEST(BackupArchive, ArchiveOfTheEarlierProgramUnpacks)
{
    // Written field by field as the format describes, with zlib's own compressor; the reader
    // must find each stream's end by itself since no compressed length is stored.
    TempDir dir;
    const std::string one = randomBytes(70000, 3);
    const std::string two = "INI";
    writeFile(dir / "old.kdr", int32le(2) + entry("Data\\GOSPODAR.DBF", one) + entry("Data\\Ini.dbf", two));
    const auto written = kadrela::storage::unpackArchive(dir / "old.kdr", dir / "app");
    EXPECT_EQ(written.size(), 2u);
    EXPECT_EQ(readFile(dir / "app" / "Data" / "GOSPODAR.DBF"), one);
    EXPECT_EQ(readFile(dir / "app" / "Data" / "Ini.dbf"), two);

    const auto listed = kadrela::storage::listArchive(dir / "old.kdr");
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, "Data\\GOSPODAR.DBF");
    EXPECT_EQ(listed[0].size, 70000u);
}

TEST(BackupArchive, EmptyDataFolderGivesAnArchiveOfOnlyTheCount)
{
    TempDir dir;
    fs::create_directories(dir / "Data");
    kadrela::storage::writeArchive(dir / "e.kdr", kadrela::storage::backupSources(dir / "Data"));
    EXPECT_EQ(readFile(dir / "e.kdr"), int32le(0));
    EXPECT_TRUE(kadrela::storage::unpackArchive(dir / "e.kdr", dir / "t").empty());
    EXPECT_TRUE(fs::is_empty(dir / "t"));
}

TEST(BackupArchive, DamagedOrHostileArchivesAreRefusedAndChangeNothing)
{
    const std::string good = entry("Data\\a.dbf", "new contents of a");
    std::string badStream = entry("Data\\a.dbf", randomBytes(5000, 4));
    badStream[badStream.size() / 2] ^= 0x55;
    badStream[badStream.size() / 2 + 1] ^= 0x55;
    const std::string garbage = int32le(10) + "Data\\a.dbf" + int32le(100) + "this is not a zlib stream at all";

    struct Case {
        const char *what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"truncated inside the count", int32le(1).substr(0, 2)},
        {"truncated inside a name", (int32le(1) + good).substr(0, 10)},
        {"truncated inside the stream", (int32le(1) + good).substr(0, int32le(1).size() + good.size() - 6)},
        {"second entry missing", int32le(2) + good},
        {"count smaller than the entries", int32le(1) + good + entry("Data\\b.dbf", "bbbb")},
        {"stream that does not inflate", int32le(1) + badStream},
        {"not a stream at all", garbage},
        {"stated size the data cannot fill", int32le(1) + entry("Data\\a.dbf", "short", 1000)},
        {"stream longer than the stated size", int32le(1) + entry("Data\\a.dbf", "longer than stated", 4)},
        {"negative size", int32le(1) + entry("Data\\a.dbf", "", -1)},
        {"negative count", int32le(-1)},
        {"count the file cannot hold", int32le(1000000) + good},
        {"name length past the end", int32le(1) + int32le(0x7FFFFFFF) + "Data"},
        {"zero name length", int32le(1) + entry("", "x")},
        {"parent folder", int32le(1) + entry("..\\evil.txt", "x")},
        {"parent folder inside", int32le(1) + entry("Data\\..\\..\\evil.txt", "x")},
        {"parent folder with slashes", int32le(1) + entry("Data/../../evil.txt", "x")},
        {"absolute with backslash", int32le(1) + entry("\\evil.txt", "x")},
        {"absolute with slash", int32le(1) + entry("/tmp/evil.txt", "x")},
        {"drive path", int32le(1) + entry("C:\\evil.txt", "x")},
        {"drive-relative path", int32le(1) + entry("C:evil.txt", "x")},
        {"empty component", int32le(1) + entry("Data\\\\a.dbf", "x")},
        {"control character", int32le(1) + entry(std::string("Data\\a\n.dbf"), "x")},
        // A good first entry must not reach the target when a later one is bad.
        {"good entry then a hostile one", int32le(2) + good + entry("..\\evil.txt", "x")},
        {"good entry then a truncated one", int32le(2) + good + entry("Data\\b.dbf", "bbbb").substr(0, 12)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path target = dir / "app";
        writeFile(target / "Data" / "a.dbf", "old contents of a");
        const auto before = snapshot(dir.path() / "app");
        writeFile(dir / "bad.kdr", c.bytes);
        try {
            kadrela::storage::unpackArchive(dir / "bad.kdr", target);
            ADD_FAILURE() << "no error";
        } catch (const ArchiveError &e) {
            EXPECT_NE(std::string(e.what()).find("bad.kdr"), std::string::npos) << e.what();
        }
        EXPECT_EQ(snapshot(target), before);
        EXPECT_FALSE(fs::exists(dir / "evil.txt"));
        EXPECT_FALSE(fs::exists(dir / "app" / "evil.txt"));
        EXPECT_THROW(kadrela::storage::listArchive(dir / "bad.kdr"), ArchiveError);
    }
}

TEST(BackupArchive, EntryNamesMapOntoRelativePaths)
{
    EXPECT_EQ(kadrela::storage::safeEntryPath("Data\\Gospodar.dbf"), fs::path("Data") / "Gospodar.dbf");
    EXPECT_EQ(kadrela::storage::safeEntryPath("Data/x/y.dbf"), fs::path("Data") / "x" / "y.dbf");
    EXPECT_EQ(kadrela::storage::safeEntryPath("a..b.dbf"), fs::path("a..b.dbf")); // dots inside a name are fine
    EXPECT_THROW(kadrela::storage::safeEntryPath("Data\\"), ArchiveError);
    EXPECT_THROW(kadrela::storage::safeEntryPath("."), ArchiveError);
}

TEST(BackupArchive, FailedWriteLeavesAnOlderArchiveOfTheSameName)
{
    TempDir dir;
    writeFile(dir / "keep.kdr", "older archive");
    const std::vector<kadrela::storage::ArchiveSource> sources = {{dir / "missing.dbf", "Data\\missing.dbf"}};
    EXPECT_THROW(kadrela::storage::writeArchive(dir / "keep.kdr", sources), ArchiveError);
    EXPECT_EQ(readFile(dir / "keep.kdr"), "older archive");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(BackupArchive, CorruptedBytesGiveAnArchiveErrorOrAGoodUnpackNeverAnythingElse)
{
    // Single-byte corruptions anywhere in a small archive: each must either unpack (the byte
    // fell where it changes nothing checked, e.g. a name letter) or be refused with
    // ArchiveError; nothing may land outside the target folder.
    const std::string original = int32le(2) + entry("Data\\a.dbf", randomBytes(3000, 5)) + entry("Data\\b.dbf", "bbbbbbbbbbbb");
    std::mt19937 gen(42);
    for (int round = 0; round < 300; ++round) {
        std::string bytes = original;
        const std::size_t at = gen() % bytes.size();
        bytes[at] = static_cast<char>(bytes[at] ^ static_cast<char>(1 + gen() % 255));
        TempDir dir;
        writeFile(dir / "x.kdr", bytes);
        const fs::path target = dir / "t";
        try {
            for (const auto &p : kadrela::storage::unpackArchive(dir / "x.kdr", target)) {
                const auto rel = fs::relative(p, target).generic_string();
                EXPECT_NE(rel.rfind("..", 0), 0u) << "byte " << at;
            }
        } catch (const ArchiveError &) {
            if (fs::exists(target)) {
                EXPECT_TRUE(fs::is_empty(target)) << "byte " << at;
            }
        } catch (const std::exception &e) {
            ADD_FAILURE() << "byte " << at << ": " << e.what();
        }
        for (const auto &e : fs::directory_iterator(dir.path()))
            EXPECT_TRUE(e.path().filename() == "x.kdr" || e.path().filename() == "t") << e.path();
    }
}

// A backup taken while another program appends to a table: each archive holds the table
// as it stood between two of the other program's writes, never a header that counts
// records the copy does not hold.
TEST(BackupArchive, ATableWrittenDuringTheBackupIsCopiedWhole)
{
    TempDir dir;
    const fs::path data = dir / "Data";
    fs::create_directories(data);
    const std::string table = "\"" + (data / "Gospodar.dbf").string() + "\"";
    kadrela::engine::Database().execute("CREATE TABLE " + table + " (IDGOS DECIMAL(10,0), NUMEP CHAR(40))");
    kadrela::engine::forgetCachedTables();
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        const kadrela::engine::Database db;
        for (int i = 0; i < 100000; ++i)
            db.execute("INSERT INTO " + table + " VALUES (" + std::to_string(i) + ", \"" + std::string(30, 'x') + "\")");
        _exit(0);
    }
    int backups = 0;
    for (; backups < 15; ++backups) {
        const fs::path archive = dir / ("b" + std::to_string(backups) + ".kdr");
        try {
            kadrela::storage::writeArchive(archive, kadrela::storage::backupSources(data));
        } catch (const ArchiveError &e) {
            ADD_FAILURE() << "backup " << backups << ": " << e.what();
            continue;
        }
        const fs::path copy = dir / ("r" + std::to_string(backups));
        kadrela::storage::unpackArchive(archive, copy);
        kadrela::engine::forgetCachedTables();
        EXPECT_NO_THROW((void)kadrela::engine::Database().query("SELECT COUNT(*) FROM \"" + (copy / "Data" / "Gospodar.dbf").string() + "\""))
            << "backup " << backups;
        fs::remove_all(copy);
        fs::remove(archive);
    }
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
}

// A write that fails says why, in the system's words (here the file size limit, as a
// full disk would say "No space left on device"): the backup writing its archive and the
// restore unpacking one alike.
TEST(BackupArchive, AFailedWriteGivesTheSystemsReason)
{
    TempDir dir;
    writeFile(dir / "Data" / "Gospodar.dbf", tableBytes(randomBytes(200000, 9)));
    kadrela::storage::writeArchive(dir / "good.kdr", kadrela::storage::backupSources(dir / "Data"));
    const struct {
        const char *what;
        std::function<void()> run;
        fs::path leftOver;
    } cases[] = {
        {"backup", [&] { kadrela::storage::writeArchive(dir / "b.kdr", kadrela::storage::backupSources(dir / "Data")); },
         dir / "b.kdr"},
        {"restore", [&] { (void)kadrela::storage::unpackToStaging(dir / "good.kdr", dir / "stage"); }, dir / "stage"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path message = dir / "message.txt";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{50000, 50000};
            setrlimit(RLIMIT_FSIZE, &limit);
            try {
                c.run();
                writeFile(message, "no error");
            } catch (const std::exception &e) {
                writeFile(message, e.what());
            }
            _exit(0);
        }
        waitpid(child, nullptr, 0);
        const std::string text = readFile(message);
        EXPECT_NE(text.find(std::strerror(EFBIG)), std::string::npos) << text;
        EXPECT_FALSE(fs::exists(c.leftOver));
    }
}

// A table the fresh archive would hold damaged (its header counts more records than the
// file holds, as a copy taken in the middle of another program's write once did): the
// backup is not reported as made, and no archive is left under its name.
TEST(BackupArchive, AnArchiveWhoseTableDoesNotReadBackIsNotMade)
{
    TempDir dir;
    std::string table = tableBytes(std::string(300, 'x'));
    table[4] = 9; // nine records counted, three held
    writeFile(dir / "Data" / "Gospodar.dbf", table);
    writeFile(dir / "Data" / "Kadrela.set", "[Counters]\n");
    try {
        kadrela::storage::writeArchive(dir / "b.kdr", kadrela::storage::backupSources(dir / "Data"));
        ADD_FAILURE() << "a backup with a damaged table reported as made";
    } catch (const ArchiveError &e) {
        EXPECT_NE(std::string(e.what()).find("nu este buna: tabela Data\\Gospodar.dbf"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("counts 9 records"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fs::exists(dir / "b.kdr"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "a temporary file left";
}

TEST(BackupArchive, AKilledBackupLeavesNothingForTheNextRunButALiveOneKeepsItsFile)
{
    TempDir dir;
    writeFile(dir / "Data" / "a.dbf", tableBytes("one table"));
    const fs::path archive = dir / "out.kdr";
    auto temporaries = [&] {
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind("out.kdr.tmp", 0) == 0)
                names.push_back(e.path().filename().string());
        return names;
    };
    // A writer stopped inside its first entry, told by a pipe: no timing involved.
    auto stoppedWriter = [&] {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            kadrela::storage::writeArchive(archive, kadrela::storage::backupSources(dir / "Data"), [&](int) {
                EXPECT_EQ(::write(ready[1], "x", 1), 1);
                ::pause();
            });
            ::_exit(0);
        }
        ::close(ready[1]);
        char c;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        return child;
    };

    const pid_t live = stoppedWriter();
    ASSERT_EQ(temporaries().size(), 1u);
    const std::vector<std::string> itsFile = temporaries();
    // A second backup meanwhile leaves the live writer's file alone.
    kadrela::storage::writeArchive(dir / "other.kdr", kadrela::storage::backupSources(dir / "Data"));
    kadrela::storage::writeArchive(archive, kadrela::storage::backupSources(dir / "Data"));
    EXPECT_EQ(temporaries(), itsFile);
    ::kill(live, SIGKILL);
    ::waitpid(live, nullptr, 0);

    // Its writer gone, the next backup of that name takes it away and succeeds.
    kadrela::storage::writeArchive(archive, kadrela::storage::backupSources(dir / "Data"));
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(kadrela::storage::listArchive(archive).size(), 1u);
}
