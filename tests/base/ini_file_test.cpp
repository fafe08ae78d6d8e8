/*
 * Tests IniFile and the identifier allocators built on it. Each allocation reads a whole-number
 * counter, returns it, and writes back the next free value while keeping every other byte of the
 * file. IdentifierBlock reserves a run of numbers, hands them out with take, and gives back what
 * is unused when it is destroyed. The tests cover case-insensitive names and file names, code page
 * 1250 text, refused values, leftover .tmp files, and exclusive numbering across threads and
 * forked processes.
 */
#include "base/identifiers.h"
#include "base/ini_file.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kadrela::base;

namespace {

class IniFileTest : public ::testing::Test {
protected:
    // Every test uses this exact spelling, so the test that creates KADRELA.SET checks the lookup
    // by case.
    std::filesystem::path file() const { return m_dir / "Kadrela.set"; }

    void put(const std::string &bytes) const
    {
        std::ofstream out(file(), std::ios::binary);
        out << bytes;
    }

    std::string contents() const
    {
        std::ifstream in(file(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    kadrela::testing::TempDir m_dir;
};

TEST_F(IniFileTest, FirstAllocationReturnsOneAndLeavesTwo)
{
    IdentifierAllocator ids(file());
    EXPECT_EQ(ids.allocate("SERVER", "IDGOS"), 1);
    // A file the allocator creates uses plain "\n" line endings.
    EXPECT_EQ(contents(), "[SERVER]\nIDGOS=2\n");
    EXPECT_EQ(ids.peek("SERVER", "IDGOS"), 2);
    EXPECT_EQ(ids.peek("SERVER", "IDGOS"), 2); // peeking writes nothing
    EXPECT_EQ(ids.peek("SERVER", "IDCHIT"), 1);
}

// A run reserving its numbers by the block: unique against allocations between blocks, and
// the unused rest given back only while no one allocated after the block.
TEST_F(IniFileTest, BlocksStayUniqueAndGiveBackOnlyTheirOwnRest)
{
    IdentifierAllocator other(file());
    {
        // Reserves 1..10 and stores 11. take(3) gives 1..3 and take(7) gives 4..10, which empties
        // the block.
        IdentifierBlock block(file(), "SERVER", "IDDAT", 10);
        EXPECT_EQ(block.take(3), 1);
        EXPECT_EQ(block.take(7), 4);          // the block exactly used up
        // The other allocator gets 11 and stores 12, so the block's next reservation starts at 12.
        EXPECT_EQ(other.allocate("SERVER", "IDDAT"), 11);
        EXPECT_EQ(block.take(2), 12);         // a new block (12..21) after the other's number
        // Only 14..21, eight numbers, are left. The stored value is still 22, so those eight are
        // given back by resetting it to 14, and then 14..28 are taken, leaving 29.
        EXPECT_EQ(block.take(15), 14);        // too few left: 14..21 given back, 14..28 taken
    }                                         // nothing left over
    EXPECT_EQ(other.peek("SERVER", "IDDAT"), 29);
    {
        // Reserves 29..38, stores 39, and takes 29..32. On destruction the stored value is still
        // 39, so it drops back to 33.
        IdentifierBlock block(file(), "SERVER", "IDDAT", 10);
        EXPECT_EQ(block.take(4), 29);
    }
    EXPECT_EQ(other.peek("SERVER", "IDDAT"), 33); // the rest 33..38 given back
    {
        IdentifierBlock block(file(), "SERVER", "IDDAT", 10);
        EXPECT_EQ(block.take(4), 33);
        // The block reserved 33..42 and stored 43; this allocation takes 43 and stores 44. The
        // block then finds 44 instead of its own 43 and gives nothing back.
        EXPECT_EQ(other.allocate("SERVER", "IDDAT"), 43);
    }
    EXPECT_EQ(other.peek("SERVER", "IDDAT"), 44); // someone came after: the rest stays a gap
}

TEST_F(IniFileTest, SectionAndKeyNamesIgnoreCase)
{
    IdentifierAllocator ids(file());
    EXPECT_EQ(ids.allocate("SERVER", "IDGOS"), 1);
    EXPECT_EQ(ids.allocate("Server", "IDGOS"), 2);
    EXPECT_EQ(ids.allocate("server", "idgos"), 3);
    // Three spellings updated one key, and the stored names keep the spelling of the first write.
    EXPECT_EQ(contents(), "[SERVER]\nIDGOS=4\n");
}

TEST_F(IniFileTest, EmptyValueCountsAsOne)
{
    // The empty IDDAT counts as 1, and the spaces around 41 are trimmed before it is parsed, so
    // the allocation returns 41 and leaves 42.
    put("[SERVER]\nIDDAT=\nOP=  41 \n");
    IdentifierAllocator ids(file());
    EXPECT_EQ(ids.allocate("SERVER", "IDDAT"), 1);
    EXPECT_EQ(ids.allocate("SERVER", "OP"), 41);
    EXPECT_EQ(ids.read("SERVER", "OP"), "42");
}

TEST_F(IniFileTest, ValueThatIsNotAWholeNumberIsAnErrorAndChangesNothing)
{
    const std::string original = "[SERVER]\nIDGOS=12a\nIDDAT=1.5\n";
    put(original);
    IdentifierAllocator ids(file());
    // "12a" and "1.5" are both refused with an IniError whose message names the section and the
    // key.
    for (const char *key : {"IDGOS", "IDDAT"}) {
        try {
            ids.allocate("SERVER", key);
            FAIL() << "no error for " << key;
        } catch (const IniError &e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("[SERVER]"), std::string::npos) << message;
            EXPECT_NE(message.find(key), std::string::npos) << message;
        }
    }
    EXPECT_THROW(ids.peek("SERVER", "IDGOS"), IniError);
    EXPECT_EQ(contents(), original);
    // A refused allocation leaves the file byte-for-byte unchanged and no companion .tmp file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
}

TEST_F(IniFileTest, WritingOneKeyKeepsEverythingElse)
{
    // Windows line endings, comments, a blank line, a second section and a last line
    // without its line ending: only the one value changes, and new keys join their section.
    put("; settings\r\n[SERVER]\r\nIDGOS=17\r\nPREVIEWL=DA\r\n\r\n[ION]\r\nSERIA=AB\r\nCHIT=5");
    IniFile ini(file());
    // Names are matched without regard to case: IDGOS keeps its stored spelling and only its value
    // changes.
    ini.write("server", "idgos", "18");
    ini.write("Ion", "CHIT", "6");
    // A new key in an existing section is placed after that section's last key and before the
    // blank line, and it uses the file's CRLF endings.
    ini.write("SERVER", "IDDAT", "1");
    // A missing section is appended at the end. The unterminated last line gets its CRLF first, so
    // CHIT=6 and [VAR] stay on separate lines.
    ini.write("VAR", "NUMED", "Popescu");
    EXPECT_EQ(contents(), "; settings\r\n[SERVER]\r\nIDGOS=18\r\nPREVIEWL=DA\r\nIDDAT=1\r\n\r\n[ION]\r\nSERIA=AB\r\n"
                          "CHIT=6\r\n[VAR]\r\nNUMED=Popescu\r\n");
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"SERVER", "ION", "VAR"}));
    EXPECT_EQ(ini.readSection("ion"),
              (std::vector<std::pair<std::string, std::string>>{{"SERIA", "AB"}, {"CHIT", "6"}}));
}

TEST_F(IniFileTest, LeftoverOfAnInterruptedWriteIsHarmless)
{
    // A write interrupted before its rename leaves the companion file behind and the
    // settings file as it was.
    put("[SERVER]\nIDGOS=7\n");
    // A truncated .tmp is already there; reading ignores it, and the next write replaces it and
    // removes it through the rename.
    std::ofstream(file().string() + ".tmp") << "[SERVER]\nIDG";
    IdentifierAllocator ids(file());
    EXPECT_EQ(ids.peek("SERVER", "IDGOS"), 7);
    EXPECT_EQ(ids.allocate("SERVER", "IDGOS"), 7);
    EXPECT_EQ(contents(), "[SERVER]\nIDGOS=8\n");
    EXPECT_FALSE(std::filesystem::exists(file().string() + ".tmp"));
}

TEST_F(IniFileTest, FileNameCaseFromWindowsIsFound)
{
    // Without the match a new Kadrela.set would start every counter again at 1.
    const auto upper = m_dir / "KADRELA.SET";
    std::ofstream(upper) << "[SERVER]\nIDGOS=41\n";
    IdentifierAllocator ids(file());
    EXPECT_EQ(ids.allocate("SERVER", "IDGOS"), 41);
    // The allocation updated KADRELA.SET in place, so the lowercase Kadrela.set was never created
    // beside it.
    EXPECT_EQ(IniFile(upper).read("SERVER", "IDGOS"), "42");
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(IniFileTest, ReadsWhatIsThere)
{
    // The UTF-8 byte order mark is skipped, the "#x" line is not read as a key, and the spaces
    // around the value are trimmed.
    put("\xEF\xBB\xBF[VAR]\nNUMED = Popescu Ion \n#x=1\nFUNCTIED=\n[OTHER]\nNUMED=x\n");
    IniFile ini(file());
    EXPECT_EQ(ini.read("VAR", "NUMED"), "Popescu Ion");
    // A key written with an empty value is found as "", whereas a missing key, a missing section
    // or a missing file is nullopt or "".
    EXPECT_EQ(ini.find("VAR", "FUNCTIED"), std::optional<std::string>(""));
    EXPECT_EQ(ini.find("VAR", "#x"), std::nullopt);
    EXPECT_EQ(ini.find("VAR", "PRENUMED"), std::nullopt);
    EXPECT_EQ(ini.read("NOSECTION", "NUMED"), "");
    EXPECT_EQ(IniFile(m_dir / "missing.set").read("VAR", "NUMED"), "");
}

TEST_F(IniFileTest, FileInCodePage1250StaysInIt)
{
    // A user section named "Ionuţ" written by the Windows program.
    put("[Ionu\xFE]\r\nSERIA=\xAA" "B\r\n");
    IniFile ini(file());
    EXPECT_EQ(ini.read("IONUŢ", "SERIA"), "ŞB");
    ini.write("Ionuţ", "CHIT", "7");
    ini.write("Ionuţ", "SERIA", "ŢA");
    EXPECT_EQ(contents(), "[Ionu\xFE]\r\nSERIA=\xDE" "A\r\nCHIT=7\r\n");
}

TEST_F(IniFileTest, RefusesWhatWouldBreakTheFile)
{
    IniFile ini(file());
    // Every rejected case would break the file's structure: a line break inside a value, ']' in a
    // section name, '=' in a key, or an empty name. None of them creates the file.
    EXPECT_THROW(ini.write("SERVER", "IDGOS", "1\n[EVIL]"), IniError);
    EXPECT_THROW(ini.write("SER]VER", "IDGOS", "1"), IniError);
    EXPECT_THROW(ini.write("SERVER", "ID=GOS", "1"), IniError);
    EXPECT_THROW(ini.write("", "IDGOS", "1"), IniError);
    EXPECT_THROW(ini.write("SERVER", "", "1"), IniError);
    EXPECT_FALSE(std::filesystem::exists(file()));
    // A file whose folder does not exist fails with IniError, not a stream error.
    EXPECT_THROW(IniFile(m_dir / "no" / "such" / "Kadrela.set").write("SERVER", "IDGOS", "1"), IniError);
}

TEST_F(IniFileTest, SetAndReadPlainValues)
{
    IdentifierAllocator ids(file());
    ids.set("SERVER", "CONFNR", "250");
    EXPECT_EQ(ids.allocate("SERVER", "CONFNR"), 250);
    EXPECT_EQ(ids.read("SERVER", "CONFNR"), "251");
    EXPECT_EQ(ids.read("SERVER", "CFNR"), "");
    // A block of numbers at once, then single numbers after it.
    EXPECT_EQ(ids.allocate("SERVER", "CONFNR", 100), 251);
    EXPECT_EQ(ids.allocate("SERVER", "CONFNR"), 351);
    EXPECT_THROW(ids.allocate("SERVER", "CONFNR", 0), std::invalid_argument);
    // At the largest int64 the stored next value would overflow, so the allocation is refused with
    // IniError.
    ids.set("SERVER", "IDDAT", std::to_string(std::numeric_limits<int64_t>::max()));
    EXPECT_THROW(ids.allocate("SERVER", "IDDAT"), IniError);
}

// Several processes allocate from one key at once: every number is handed out exactly once.
TEST_F(IniFileTest, ConcurrentProcessesNeverShareANumber)
{
    constexpr int kProcesses = 6;
    constexpr int kEach = 40;
    IniFile(file()).write("SERVER", "OTHER", "x");
    std::vector<std::pair<pid_t, int>> children;
    for (int p = 0; p < kProcesses; ++p) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            // Nothing may escape the child into the test framework it inherited.
            int code = 0;
            std::string out;
            try {
                IdentifierAllocator ids(file());
                for (int i = 0; i < kEach; ++i)
                    out += std::to_string(ids.allocate(i % 2 ? "SERVER" : "Server", "IDCHIT")) + "\n";
            } catch (...) {
                code = 3;
            }
            (void)!write(fds[1], out.data(), out.size());
            // _exit skips the exit handlers and destructors inherited from the test framework;
            // exit code 3 reports an exception.
            _exit(code);
        }
        close(fds[1]);
        children.emplace_back(pid, fds[0]);
    }
    std::multiset<long> numbers;
    for (const auto &[pid, fd] : children) {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<size_t>(n));
        close(fd);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::istringstream lines(text);
        for (long v; lines >> v;)
            numbers.insert(v);
    }
    // Six processes times forty gives 240 numbers. Sorted, they must run 1..240 with no repeat and
    // no gap, and the stored value must then be 241.
    ASSERT_EQ(numbers.size(), static_cast<size_t>(kProcesses * kEach));
    long expected = 1;
    for (const long v : numbers)
        EXPECT_EQ(v, expected++) << "handed out twice or skipped";
    EXPECT_EQ(IniFile(file()).read("SERVER", "IDCHIT"), std::to_string(kProcesses * kEach + 1));
    // OTHER, written before the fork, survives 240 concurrent rewrites of the file.
    EXPECT_EQ(IniFile(file()).read("SERVER", "OTHER"), "x");
}

TEST_F(IniFileTest, ConcurrentThreadsNeverShareANumber)
{
    constexpr int kThreads = 4;
    constexpr int kEach = 50;
    std::vector<std::vector<int64_t>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            IdentifierAllocator ids(file());
            for (int i = 0; i < kEach; ++i) {
                try {
                    got[static_cast<size_t>(t)].push_back(ids.allocate("SERVER", "IDDAT"));
                } catch (const std::exception &) {
                    // -1 marks a failed allocation so the count below catches it.
                    got[static_cast<size_t>(t)].push_back(-1);
                }
            }
        });
    for (auto &thread : threads)
        thread.join();
    std::set<int64_t> all;
    for (const auto &v : got)
        all.insert(v.begin(), v.end());
    EXPECT_EQ(all.count(-1), 0u);
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
    // 200 distinct values with none at -1 and a maximum of 200 means exactly 1..200 were handed
    // out.
    EXPECT_EQ(*all.rbegin(), kThreads * kEach);
}

} // namespace
