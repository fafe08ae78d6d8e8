// What writing statements do to the file: one changed row rewrites that record only, and
// a failing statement leaves every byte as it was. Checked on the file's bytes, and the
// result read back by an independent dBase reader (python3-dbfread).

#include "engine/database.h"
#include "engine/error.h"
#include "engine/storage/table_store.h"
#include "run_process.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

using kadrela::engine::Database;
using kadrela::engine::Error;

namespace {

// Reads the whole file as raw bytes, so comparisons cover the header as well as every record.
std::string bytesOf(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class WriteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Empties the process-wide TableStore so nothing held from an earlier test's table carries
        // into this one.
        kadrela::engine::TableStore::instance().clear();
        m_file = m_dir / "Pag8.dbf";
        // The path is wrapped in double quotes so each statement takes the whole file path as the
        // table name.
        m_table = "\"" + m_file.string() + "\"";
        m_db.execute("CREATE TABLE " + m_table + " (IDGOS DECIMAL(10,0), LIN1 DECIMAL(10,0), NUME CHAR(20), DATA DATE)");
        std::string insert = "INSERT INTO " + m_table + " VALUES ";
        // Builds one INSERT of 50 rows in which row i holds IDGOS=i, LIN1=i*10 and NUME "Nume i";
        // row 17, for example, is (17, 170, "Nume 17").
        for (int i = 1; i <= 50; ++i)
            insert += (i > 1 ? ", (" : "(") + std::to_string(i) + ", " + std::to_string(i * 10) + ", \"Nume " + std::to_string(i) +
                      "\", \"01.01.2013\")";
        m_db.execute(insert);
    }

    // Offsets of the bytes that differ between two images of the file.
    static std::vector<size_t> differences(const std::string &a, const std::string &b)
    {
        std::vector<size_t> d;
        // Runs to the longer of the two sizes, so bytes a file gained or lost count as differences
        // too.
        for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
            if (i >= a.size() || i >= b.size() || a[i] != b[i])
                d.push_back(i);
        return d;
    }

    kadrela::testing::TempDir m_dir;
    Database m_db;
    std::filesystem::path m_file;
    std::string m_table;
};

TEST_F(WriteTest, UpdateOfOneRowRewritesThatRecordOnly)
{
    const std::string before = bytesOf(m_file);
    // In the dBase header, bytes 8-9 hold the header length and bytes 10-11 the record length,
    // both little-endian: low byte or'ed with the high byte shifted left by 8.
    const size_t headerLength = static_cast<unsigned char>(before[8]) | static_cast<unsigned char>(before[9]) << 8;
    const size_t recordLength = static_cast<unsigned char>(before[10]) | static_cast<unsigned char>(before[11]) << 8;
    EXPECT_EQ(m_db.execute("UPDATE " + m_table + " SET LIN1=LIN1+5, NUME=\"Alt\" WHERE IDGOS=17"), 1);
    const std::string after = bytesOf(m_file);
    // IDGOS=17 was inserted 17th, so it is zero-based record 16 and starts after the header plus
    // 16 whole records.
    const size_t start = headerLength + 16 * recordLength;
    // Besides the record, only the file header's first 32 bytes (date of last change and
    // change counter) may move.
    for (size_t offset : differences(before, after))
        EXPECT_TRUE(offset < 32 || (offset >= start && offset < start + recordLength)) << "byte " << offset << " changed";

    // Reads rows 16 to 18 back through dbfread in cp1250, so the neighbours of the changed record
    // show they kept their values.
    const std::string dbf = kadrela::testing::processOutput("/usr/bin/python3 -c \"import dbfread; r=[x for x in dbfread.DBF('" + m_file.string() +
                                "', encoding='cp1250') if x['IDGOS'] in (16, 17, 18)]; print([(x['IDGOS'], x['LIN1'], x['NUME']) for x in r])\"");
    // 175 is 170+5 from the SET; rows 16 and 18 keep their i*10.
    EXPECT_EQ(dbf, "[(16, 160, 'Nume 16'), (17, 175, 'Alt'), (18, 180, 'Nume 18')]\n");
}

TEST_F(WriteTest, RowsLeftAsTheyWereAreCountedButNotRewritten)
{
    const std::string before = bytesOf(m_file);
    // All ten matched rows are assigned the values they already hold, so the count is 10 while no
    // record byte may change.
    EXPECT_EQ(m_db.execute("UPDATE " + m_table + " SET DATA=\"01.01.2013\", NUME=NUME WHERE IDGOS<=10"), 10);
    for (size_t offset : differences(before, bytesOf(m_file)))
        EXPECT_LT(offset, 32u) << "byte " << offset << " changed";
}

TEST_F(WriteTest, DeleteOfOneRowMarksThatRecordOnly)
{
    const std::string before = bytesOf(m_file);
    const size_t headerLength = static_cast<unsigned char>(before[8]) | static_cast<unsigned char>(before[9]) << 8;
    const size_t recordLength = static_cast<unsigned char>(before[10]) | static_cast<unsigned char>(before[11]) << 8;
    EXPECT_EQ(m_db.execute("DELETE FROM " + m_table + " WHERE IDGOS=30"), 1);
    const std::string after = bytesOf(m_file);
    // IDGOS=30 is zero-based record 29; a delete may write only the one-byte deletion flag at the
    // start of that record.
    const size_t mark = headerLength + 29 * recordLength;
    for (size_t offset : differences(before, after))
        EXPECT_TRUE(offset < 32 || offset == mark) << "byte " << offset << " changed";
    // '*' is the dBase mark of a deleted record.
    EXPECT_EQ(after[mark], '*');
}

TEST_F(WriteTest, FailingStatementsLeaveTheFileAsItWas)
{
    const std::string before = bytesOf(m_file);
    // The statements fail in different ways: arithmetic overflow, an impossible date, text into a
    // number, unknown columns, an overflowing second inserted row, concatenated text into NUME, a
    // comparison with a non-date, a duplicate column, and a valid ADD paired with an unknown DROP.
    const std::vector<std::string> failing = {
        // The 50th row overflows LIN1 (DECIMAL(10,0)) only after the first 49 were computed.
        "UPDATE " + m_table + " SET LIN1=LIN1*IDGOS*IDGOS*IDGOS*IDGOS*IDGOS WHERE IDGOS>40",
        "UPDATE " + m_table + " SET DATA=\"30.02.2013\" WHERE IDGOS=3",
        "UPDATE " + m_table + " SET LIN1=NUME WHERE IDGOS=3",
        "UPDATE " + m_table + " SET NOPE=1",
        "INSERT INTO " + m_table + " (IDGOS, LIN1) VALUES (51, 1), (52, 99999999999)",
        "INSERT INTO " + m_table + " (IDGOS, NUME) SELECT IDGOS, NUME + NUME + NUME FROM " + m_table,
        "DELETE FROM " + m_table + " WHERE DATA > \"nu e data\"",
        "DELETE FROM " + m_table + " WHERE IDGOS IN (SELECT X FROM " + m_table + ")",
        "ALTER TABLE " + m_table + " ADD LIN1 CHAR(2)",
        "ALTER TABLE " + m_table + " ADD LIN9 CHAR(2), DROP NOPE",
    };
    // Each statement is compared against the original image on its own, so a statement that left
    // bytes behind is named in the failure.
    for (const auto &sql : failing) {
        EXPECT_THROW(m_db.execute(sql), Error) << sql;
        EXPECT_EQ(bytesOf(m_file), before) << sql;
    }
}

} // namespace
