// An append that does not complete (a full disk, a killed writer) must not leave part of a
// record after the counted ones: other readers (dbfread) read up to the end mark.

#include "dbf_test_support.h"
#include "engine/error.h"
#include "engine/storage/table_store.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kadrela::engine;
using kadrela::testing::fileBytes;
using kadrela::testing::runPython;
using kadrela::testing::TempDir;

namespace {

class AppendCutShort : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.create(table, {{"ID", 'N', 10, 0}, {"NUME", 'C', 100, 0}});
        append(0, 10);
    }
    void TearDown() override { store.clear(); }
    void append(int from, int count)
    {
        store.write(table, [&](TableWriter &w) {
            for (int i = from; i < from + count; ++i)
                w.append({Value::number(i), Value::text("nume " + std::to_string(i))});
        });
    }
    // What dbfread reads, and whether the file ends right after the counted records.
    std::string check()
    {
        const auto bytes = fileBytes(table);
        const size_t end = 33 + 2 * 32 + static_cast<size_t>(bytes[4] | bytes[5] << 8) * 111;
        const bool ends = bytes.size() == end + 1 && bytes[end] == 0x1A;
        return runPython(dir.path(), "import dbfread\nprint(len(list(dbfread.DBF('" + table + "'))))\n")
            + (ends ? "ends right" : "ends wrong: " + std::to_string(bytes.size()) + " bytes, header says " + std::to_string(end + 1));
    }
    TempDir dir;
    std::string table = (dir / "T.dbf").string();
    TableStore &store = TableStore::instance();
};

} // namespace

TEST_F(AppendCutShort, AFailedWriteCutsTheFileBackToItsCountedRecords)
{
    // A child whose files may not grow past a few hundred bytes more (as a full disk).
    const auto size = fileBytes(table).size();
    pid_t child = ::fork();
    if (child == 0) {
        store.clear();
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{static_cast<rlim_t>(size + 300), static_cast<rlim_t>(size + 300)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        try {
            append(10, 50);
        } catch (const Error &) {
            ::_exit(0); // the failure is reported
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    store.clear();
    EXPECT_EQ(check(), "10\nends right");
    EXPECT_EQ(store.read(table)->rowCount(), 10u);
}

TEST_F(AppendCutShort, TheNextAppendCutsOffWhatAKilledWriterLeft)
{
    // A writer killed in its append: half a record past the count and no end mark.
    auto bytes = fileBytes(table);
    bytes.pop_back();
    bytes.push_back(' ');
    bytes.insert(bytes.end(), 60, 'x');
    kadrela::testing::writeBytes(table, bytes);
    store.clear();
    EXPECT_EQ(store.read(table)->rowCount(), 10u);
    append(10, 1);
    EXPECT_EQ(check(), "11\nends right");
}
