// The cursor over a query's rows: movement, end tests, bookmarks, typed field access,
// filters and locate, as the windows use them.

#include "engine/database.h"
#include "engine/error.h"
#include "engine/storage/table_store.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

using kadrela::engine::Bookmark;
using kadrela::engine::Database;
using kadrela::engine::Error;
using kadrela::engine::ResultSet;
using kadrela::engine::Value;

namespace {

class ResultSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clears the shared store before creating the table, so nothing cached under an earlier
        // test's path is read.
        kadrela::engine::TableStore::instance().clear();
        m_table = "\"" + (m_dir / "Datorii.dbf").string() + "\"";
        m_db.execute("CREATE TABLE " + m_table + " (IDGOS DECIMAL(10,0), GRUPA CHAR(60), SUMA DECIMAL(10,2), DINDATA DATE, ROL CHAR(9), NUMEP CHAR(40))");
        // Two rows share IDGOS 5 and ROL "12", the IDGOS 6 row has a NULL SUMA, the Salubritate
        // row a NULL date, and three NUMEP values begin with "ION".
        m_db.execute("INSERT INTO " + m_table +
                     " VALUES (5, \"Iluminat\", 12.5, \"01.02.2013\", \"12\", \"IONESCU ION\"),"
                     " (5, \"Salubritate\", 30, NULL, \"12\", \"IONESCU ION\"),"
                     " (6, \"Iluminat\", NULL, \"03.02.2013\", \"7\", \"POPA ANA\"),"
                     " (7, \"Paza\", 0.5, \"04.02.2013\", \"1\", \"ION VASILE\")");
    }
    // Ordering by IDGOS then GRUPA fixes the rows as 5 Iluminat, 5 Salubritate, 6 Iluminat, 7
    // Paza, which every position used in these tests relies on.
    ResultSet all() const { return m_db.query("SELECT * FROM " + m_table + " ORDER BY IDGOS, GRUPA"); }

    kadrela::testing::TempDir m_dir;
    Database m_db;
    std::string m_table;
};

TEST_F(ResultSetTest, ForwardAndBackwardLoops)
{
    ResultSet rs = all();
    EXPECT_EQ(rs.recordCount(), 4);
    std::vector<std::string> forward;
    // Field names are matched regardless of case ("grupa").
    for (rs.first(); !rs.eof(); rs.next())
        forward.push_back(rs.text("grupa"));
    EXPECT_EQ(forward, (std::vector<std::string>{"Iluminat", "Salubritate", "Iluminat", "Paza"}));
    // Once eof() is true, the cursor still reads the last row.
    EXPECT_EQ(rs.text("GRUPA"), "Paza"); // next() past the end stays on the last row

    std::vector<double> backward;
    // The backward loop ends with bof() true while position() is 0, the first row.
    for (rs.last(); !rs.bof(); rs.prior())
        backward.push_back(rs.number("IDGOS"));
    EXPECT_EQ(backward, (std::vector<double>{7, 6, 5, 5}));
    EXPECT_EQ(rs.position(), 0);
}

TEST_F(ResultSetTest, TypedFieldAccess)
{
    ResultSet rs = all();
    // Compared through Decimal's text form, not as doubles.
    EXPECT_EQ(rs.money("SUMA").toString(), kadrela::base::Decimal::fromString("12.5")->toString());
    EXPECT_EQ(rs.date("DINDATA")->toString(), "01.02.2013");
    rs.next();
    // A NULL date gives an empty optional, and isNull reports it.
    EXPECT_FALSE(rs.date("DINDATA").has_value());
    EXPECT_TRUE(rs.isNull("DINDATA"));
    rs.next();
    // The third row (IDGOS 6) has a NULL SUMA: number() gives 0 while text() gives an empty
    // string.
    EXPECT_EQ(rs.number("SUMA"), 0); // NULL reads as 0
    EXPECT_EQ(rs.text("SUMA"), "");
    rs.next();
    // 0.5 in a DECIMAL(10,2) field reads back as "0.5", without a padded second decimal.
    EXPECT_EQ(rs.text("SUMA"), "0.5");
    EXPECT_THROW(rs.value("NOPE"), Error);

    // SUM and MAX over no rows read as 0 through the number accessors.
    ResultSet none = m_db.query("SELECT SUM(SUMA) AS S, MAX(IDGOS) AS XX FROM " + m_table + " WHERE IDGOS=-1");
    // Aggregates over no rows still give one row.
    EXPECT_EQ(none.recordCount(), 1);
    EXPECT_EQ(none.number("S"), 0);
    EXPECT_EQ(none.number("XX"), 0);
    EXPECT_TRUE(none.money("S").isZero());

    ResultSet empty = m_db.query("SELECT * FROM " + m_table + " WHERE IDGOS=-1");
    // An empty set is at eof and bof together, and text() on it gives "" instead of throwing.
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.eof());
    EXPECT_TRUE(empty.bof());
    EXPECT_EQ(empty.text("GRUPA"), "");
}

TEST_F(ResultSetTest, BookmarksSurviveMovementAndFilters)
{
    ResultSet rs = all();
    rs.next();
    rs.next();
    // Taken on the third row: IDGOS 6, ROL "7".
    const Bookmark mark = rs.bookmark();
    rs.first();
    rs.gotoBookmark(mark);
    EXPECT_EQ(rs.number("IDGOS"), 6);
    // Returning works while the filter keeps the marked row.
    rs.setFilter("IDGOS=6");
    rs.gotoBookmark(mark);
    EXPECT_EQ(rs.text("ROL"), "7");
    rs.setFilter("IDGOS=5");
    // A filter that hides the marked row makes gotoBookmark throw instead of moving elsewhere.
    EXPECT_THROW(rs.gotoBookmark(mark), Error); // hidden by the filter
}

TEST_F(ResultSetTest, FiltersNarrowCountAndCursor)
{
    ResultSet rs = all();
    // 'ION*' matches a leading part: with ROL '12' the two IONESCU rows match, and without it ION
    // VASILE joins them, giving 3.
    rs.setFilter("ROL='12' AND NUMEP='ION*'");
    EXPECT_EQ(rs.recordCount(), 2);
    rs.setFilter("NUMEP='ION*'");
    EXPECT_EQ(rs.recordCount(), 3);
    rs.setFilter("IDGOS=(5) AND (GRUPA='Iluminat')");
    EXPECT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.number("SUMA"), 12.5);
    // A filter matching nothing leaves the set empty and at eof.
    rs.setFilter("IDGOS=-500");
    EXPECT_TRUE(rs.isEmpty());
    EXPECT_TRUE(rs.eof());
    EXPECT_THROW(rs.setFilter("NOPE=1"), Error);
    // The refused filter threw and the previous one still applies.
    EXPECT_EQ(rs.filter(), "IDGOS=-500"); // a bad filter leaves the old one
    rs.clearFilter();
    EXPECT_EQ(rs.recordCount(), 4);
}

TEST_F(ResultSetTest, LocateMovesToTheFirstMatch)
{
    ResultSet rs = all();
    // Moves to the first row matching every field: IDGOS 6 Iluminat, ROL "7".
    EXPECT_TRUE(rs.locate("IDGOS;GRUPA", {Value::number(6), Value::text("Iluminat")}));
    EXPECT_EQ(rs.text("ROL"), "7");
    EXPECT_FALSE(rs.locate("IDGOS;GRUPA", {Value::number(6), Value::text("iluminat")}));
    EXPECT_EQ(rs.text("ROL"), "7"); // a failed locate stays put
    // Both options on: case ignored and a leading part accepted, so "SALUB" finds Salubritate,
    // whose SUMA is 30.
    EXPECT_TRUE(rs.locate("GRUPA", {Value::text("SALUB")}, {true, true}));
    EXPECT_EQ(rs.number("SUMA"), 30);
    rs.setFilter("IDGOS<>5");
    // Locate looks only at rows the filter keeps; IDGOS<>5 hides the only Salubritate row.
    EXPECT_FALSE(rs.locate("GRUPA", {Value::text("Salubritate")}));
}

} // namespace
