/*
 * Runs the built CLI as a child process against a fresh temporary home and checks what the counter
 * commands print, their exit codes and the values they leave in Data/Kadrela.set. The fixture
 * creates the Data subfolder before each test, and every call passes that folder with --home. The
 * last test starts eight shells at once and checks that the numbers handed out form the unbroken
 * range 1 to 120.
 */
#include "base/ini_file.h"

#include "run_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// Runs kadrela-cli with the arguments (already shell-safe) and collects stdout.
kadrela::testing::ProcessRun cli(const std::string &arguments)
{
    // Standard error is discarded, so out holds only what the program printed to standard output.
    return kadrela::testing::runProcess(std::string(KADRELA_CLI) + " " + arguments + " 2>/dev/null");
}

class CounterCommandTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directory(m_dir / "Data"); }
    // The single quotes keep a temporary path with spaces as one shell word.
    std::string home() const { return "--home '" + m_dir.path().string() + "'"; }

    kadrela::testing::TempDir m_dir;
};

TEST_F(CounterCommandTest, NextPeekAndSet)
{
    // Peek shows the next number without taking it, and next returns it and advances. The section
    // name is matched without regard to case, so SERVER and Server share a counter: 1, 1, 2, then
    // peek shows 3, which is the value stored.
    EXPECT_EQ(cli(home() + " counter peek SERVER IDGOS").out, "1\n");
    EXPECT_EQ(cli(home() + " counter next SERVER IDGOS").out, "1\n");
    EXPECT_EQ(cli(home() + " counter next Server IDGOS").out, "2\n");
    EXPECT_EQ(cli(home() + " counter peek SERVER IDGOS").out, "3\n");
    // After set stores 500, next hands out 500 and leaves 501 in the file.
    EXPECT_EQ(cli(home() + " counter set SERVER CONFNR 500").out, "500\n");
    EXPECT_EQ(cli(home() + " counter next SERVER CONFNR").out, "500\n");
    const kadrela::base::IniFile ini(m_dir / "Data" / "Kadrela.set");
    EXPECT_EQ(ini.read("SERVER", "IDGOS"), "3");
    EXPECT_EQ(ini.read("SERVER", "CONFNR"), "501");
}

TEST_F(CounterCommandTest, Failures)
{
    struct Case {
        const char *arguments;
        int exitCode;
    };
    // Usage errors exit 2: a missing key, an unknown verb, a value that is not a number, and a
    // missing value.
    const Case cases[] = {
        {"counter", 2},
        {"counter next SERVER", 2},
        {"counter bump SERVER IDGOS", 2},
        {"counter set SERVER IDGOS abc", 2},
        {"counter set SERVER IDGOS", 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(cli(home() + " " + c.arguments).exitCode, c.exitCode) << c.arguments;

    // A stored value that is not a number is a runtime failure, so the command exits 1 and prints
    // nothing.
    kadrela::base::IniFile(m_dir / "Data" / "Kadrela.set").write("SERVER", "IDGOS", "x1");
    const kadrela::testing::ProcessRun bad = cli(home() + " counter next SERVER IDGOS");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.out, "");
    // A home folder with no Data folder in it also exits 1.
    EXPECT_EQ(cli("--home '" + (m_dir / "nowhere").string() + "' counter next SERVER IDGOS").exitCode, 1);
}

// Several programs allocating one key at the same moment never receive the same number.
TEST_F(CounterCommandTest, ConcurrentProgramsNeverShareANumber)
{
    constexpr int kPrograms = 8;
    // 8 shells times 15 calls gives 120 numbers in all.
    constexpr int kEach = 15;
    // Each shell runs its allocations one after another; the shells run side by side.
    std::string loop = "for i in $(seq " + std::to_string(kEach) + "); do " + KADRELA_CLI + " " + home() +
                       " counter next SERVER IDCHIT; done";
    std::vector<FILE *> pipes;
    for (int p = 0; p < kPrograms; ++p)
        pipes.push_back(::popen(loop.c_str(), "r"));
    std::multiset<long> numbers;
    for (FILE *pipe : pipes) {
        ASSERT_NE(pipe, nullptr);
        std::string text;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            text.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0);
        std::istringstream lines(text);
        for (long v; lines >> v;)
            numbers.insert(v);
    }
    // A multiset keeps repeats, and its sorted order compared with 1, 2, ... 120 catches both a
    // number handed out twice and a gap.
    ASSERT_EQ(numbers.size(), static_cast<size_t>(kPrograms * kEach));
    long expected = 1;
    for (const long v : numbers)
        EXPECT_EQ(v, expected++) << "handed out twice or skipped";
}

} // namespace
