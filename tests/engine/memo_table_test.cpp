// Tables with memo fields, as other programs write them (Debian's python3-dbf here): read
// with the texts of their memo files, never written.

#include "dbf_test_support.h"
#include "engine/database.h"
#include "engine/error.h"
#include "engine/storage/table_store.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace kadrela::engine;
using kadrela::testing::fileBytes;
using kadrela::testing::runPython;
using kadrela::testing::TempDir;
using kadrela::testing::writeBytes;

namespace {

class MemoTable : public ::testing::Test {
protected:
    void TearDown() override { store.clear(); }

    // Writes T.dbf of the given dbf kind with python3-dbf: a number, a text, a memo and a
    // date, three records, the second deleted, the third with an empty memo.
    std::string makeTable(const std::string &kind)
    {
        const std::string name = "T_" + kind + ".dbf";
        const std::string out = runPython(dir.path(), R"(
import dbf, datetime
t = dbf.Table(')" + (dir / name).string() + R"(', 'IDID N(10,0); ROL C(10); OBS M; ANUL N(4,0)',
              dbf_type=')" + kind + R"(', codepage='cp1250')
t.open(dbf.READ_WRITE)
t.append((1, '12', 'Teren arendat\nŞtefan', 2013))
t.append((2, '13', 'de sters', 2013))
t.append((3, '14', '', 2012))
dbf.delete(t[1])
t.close()
print('ok')
)");
        EXPECT_EQ(out, "ok\n");
        return (dir / name).string();
    }

    TempDir dir;
    TableStore &store = TableStore::instance();
    Database db;
};

} // namespace

TEST_F(MemoTable, ReadsRecordsAndMemoTextsOfEveryKind)
{
    for (const char *kind : {"db3", "clp", "fp", "vfp"}) {
        SCOPED_TRACE(kind);
        const std::string p = makeTable(kind);
        ResultSet rs = db.query("SELECT IDID, ROL, OBS, ANUL FROM \"" + p + "\" ORDER BY IDID");
        ASSERT_EQ(rs.recordCount(), 2);
        EXPECT_EQ(rs.value("IDID"), Value::number(1));
        EXPECT_EQ(rs.text("ROL"), "12");
        EXPECT_EQ(rs.text("OBS"), "Teren arendat\nŞtefan");
        rs.next();
        EXPECT_EQ(rs.text("ROL"), "14");
        EXPECT_EQ(rs.text("OBS"), ""); // a blank pointer, or a block with no text
        EXPECT_EQ(rs.value("ANUL"), Value::number(2012));
        // A join and a filter, as the register's import reads such tables.
        EXPECT_EQ(db.query("SELECT Count(*) AS N FROM \"" + p + "\" WHERE ANUL=2013").value("N"), Value::number(1));
    }
}

TEST_F(MemoTable, MissingOrDamagedMemoFileReadsAsNull)
{
    const std::string p = makeTable("db3");
    std::filesystem::remove(dir / "T_db3.dbt");
    store.clear();
    ResultSet rs = db.query("SELECT IDID, OBS FROM \"" + p + "\" ORDER BY IDID");
    ASSERT_EQ(rs.recordCount(), 2);
    EXPECT_TRUE(rs.value("OBS").isNull());

    // A pointer past the end of the memo file, and a memo file of garbage.
    const std::string q = makeTable("fp");
    auto memo = fileBytes(dir / "T_fp.fpt");
    memo.resize(520); // the first memo block is cut
    writeBytes(dir / "T_fp.fpt", memo);
    store.clear();
    EXPECT_TRUE(db.query("SELECT OBS FROM \"" + q + "\" WHERE IDID=1").value("OBS").isNull());
    writeBytes(dir / "T_fp.fpt", std::vector<unsigned char>(2048, 0xFF));
    store.clear();
    EXPECT_TRUE(db.query("SELECT OBS FROM \"" + q + "\" WHERE IDID=1").value("OBS").isNull());
}

TEST_F(MemoTable, DbaseFourMemoBlocks)
{
    // dBase IV writes a block header (FF FF 08 00, length with those 8 bytes) and keeps the
    // block size in bytes 20-21 of the memo file's header.
    const std::string p = makeTable("db3");
    auto table = fileBytes(p);
    table[0] = 0x8B;
    writeBytes(p, table);
    std::vector<unsigned char> memo(1024, 0);
    memo[20] = 0x00;
    memo[21] = 0x02; // 512
    const std::string text = "Anexa 1";
    const unsigned char head[] = {0xFF, 0xFF, 0x08, 0x00, static_cast<unsigned char>(text.size() + 8), 0, 0, 0};
    std::copy(std::begin(head), std::end(head), memo.begin() + 512);
    std::copy(text.begin(), text.end(), memo.begin() + 520);
    writeBytes(dir / "T_db3.dbt", memo);
    store.clear();
    EXPECT_EQ(db.query("SELECT OBS FROM \"" + p + "\" WHERE IDID=1").text("OBS"), "Anexa 1");
}

TEST_F(MemoTable, WritesAreRefusedAndChangeNothing)
{
    const std::string p = makeTable("db3");
    const auto before = fileBytes(p);
    const auto memoBefore = fileBytes(dir / "T_db3.dbt");
    const std::string t = "\"" + p + "\"";
    for (const std::string &statement :
         {"DELETE FROM " + t + " WHERE ANUL<>2013", "UPDATE " + t + " SET ROL=\"99\"",
          "INSERT INTO " + t + " (IDID, ROL) VALUES (9, \"9\")", "ALTER TABLE " + t + " DROP OBS"}) {
        try {
            db.execute(statement);
            ADD_FAILURE() << statement << ": no error";
        } catch (const Error &e) {
            EXPECT_NE(std::string(e.what()).find("memo fields and is read-only"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("field OBS"), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(store.pack(p), Error);
    EXPECT_EQ(fileBytes(p), before);
    EXPECT_EQ(fileBytes(dir / "T_db3.dbt"), memoBefore);
    // Copying the fields one needs into a table of one's own is the way to change them.
    const std::string copy = (dir / "Copy.dbf").string();
    db.execute("CREATE TABLE \"" + copy + "\" (IDID DECIMAL(10,0), ROL CHAR(10))");
    EXPECT_EQ(db.execute("INSERT INTO \"" + copy + "\" SELECT IDID, ROL FROM " + t), 2);
    EXPECT_EQ(db.execute("DELETE FROM \"" + copy + "\" WHERE ROL=\"14\""), 1);
}
