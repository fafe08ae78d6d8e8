// Statements cut short, shuffled or mixed from pieces of good ones: each must end in the
// engine's Error (or run), never in a crash or another exception, and a failed one must
// leave the table as it was.

#include "engine/database.h"
#include "engine/error.h"
#include "engine/storage/table_store.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

namespace {

using kadrela::engine::Database;
using kadrela::engine::Error;

// Reads the whole file as raw bytes; a missing file yields an empty string, as the stream fails
// and the iterator starts at its end.
std::string bytesOf(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SqlGarbage, EndsInErrorsNeverInCrashes)
{
    kadrela::testing::TempDir dir;
    // Clears the process-wide store so no contents cached by an earlier test are read for these
    // paths.
    kadrela::engine::TableStore::instance().clear();
    const Database db;
    const std::string t = "\"" + (dir / "T.dbf").string() + "\"";
    const std::string u = "\"" + (dir / "U.dbf").string() + "\"";
    db.execute("CREATE TABLE " + t + " (ID DECIMAL(4,0), NUME CHAR(6), D DATE)");
    db.execute("CREATE TABLE " + u + " (ID DECIMAL(4,0), V DECIMAL(6,2))");
    // NULLs sit in different columns of different rows, and U's IDs 1 and 3 match only two of T's
    // rows, so joins and IN sub-selects meet both partnered and unpartnered rows.
    db.execute("INSERT INTO " + t + " VALUES (1, \"a\", \"01.01.2013\"), (2, \"b\", NULL), (3, NULL, \"02.02.2013\")");
    db.execute("INSERT INTO " + u + " VALUES (1, 1.5), (3, -2)");

    // Fragments to splice in: keywords, operators, lone quote marks, an impossible date, an
    // overflowing number, a non-ASCII letter, both tables with aliases and a correlated
    // sub-select.
    const std::vector<std::string> pieces = {
        "SELECT", "INSERT", "INTO", "UPDATE", "DELETE", "FROM", "WHERE", "GROUP", "BY", "ORDER", "HAVING", "SET", "VALUES",
        "JOIN", "LEFT", "ON", "AND", "OR", "NOT", "IN", "IS", "NULL", "LIKE", "BETWEEN", "AS", "DISTINCT", "CAST", "FLOAT",
        "CHAR(2)", "SUM", "MAX", "COUNT", "UPPER", "(", ")", ",", ".", "*", "+", "-", "/", "=", "<>", "<", ">=", ";", "ID",
        "NUME", "D", "V", "X", "T", "U", "X.ID", "1", "0", "-1", "2.5", "\"a\"", "\"01.01.2013\"", "\"31.02.2013\"", "''",
        "\"", "'", t, u, t + " X", u + " Y", "(SELECT ID FROM " + u + ")", "(SELECT V FROM " + u + " WHERE Y.ID=X.ID)",
        "CREATE TABLE", "ALTER TABLE", "DROP TABLE", "ADD", "DROP", "DECIMAL(3,1)", "DATE", "ASC", "DESC", "1e400", "ș",
    };
    // Valid statements of each kind that the mutations start from; some of these write, so a
    // mutated one that still runs may change the tables.
    const std::vector<std::string> good = {
        "SELECT X.ID, Y.V FROM " + t + " X LEFT JOIN " + u + " Y ON X.ID=Y.ID WHERE X.NUME LIKE \"a%\" ORDER BY 1",
        "UPDATE " + t + " SET NUME=UPPER(NUME) WHERE ID IN (SELECT ID FROM " + u + ")",
        "SELECT NUME, COUNT(*) AS N, SUM(ID) FROM " + t + " GROUP BY NUME HAVING COUNT(*) > 0",
        "INSERT INTO " + u + " (ID, V) SELECT ID, ID * 2 FROM " + t + " WHERE D IS NULL",
        "DELETE FROM " + u + " WHERE V BETWEEN 0 AND 1",
    };
    // The fixed seed makes the 3000 statements the same on every run, so a failure printed with
    // its SQL can be reproduced.
    std::mt19937 rng(7);
    // Uniform index from 0 to n-1; every call here passes a positive n.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    int errors = 0;
    for (int i = 0; i < 3000; ++i) {
        std::string sql;
        const std::string &base = good[pick(good.size())];
        // i % 3 cycles through the three ways of building a statement, about 1000 of each.
        switch (i % 3) {
        case 0: // a good statement cut short
            // A length from 0 to the whole size, so both the empty statement and the unchanged
            // good one can occur.
            sql = base.substr(0, pick(base.size() + 1));
            break;
        case 1: { // a good statement with one piece inserted somewhere
            sql = base;
            // The insertion point ranges over every gap, including inside a quoted path or a word.
            sql.insert(pick(sql.size() + 1), " " + pieces[pick(pieces.size())] + " ");
            break;
        }
        default: // pieces at random
            for (size_t k = 0, n = 1 + pick(12); k < n; ++k)
                sql += pieces[pick(pieces.size())] + " ";
        }
        // Taken before each statement, since an earlier one that ran may have changed the files.
        const std::string before = bytesOf(dir / "T.dbf") + bytesOf(dir / "U.dbf");
        try {
            db.execute(sql);
        } catch (const Error &) {
            ++errors;
            // A refused statement must leave both files byte for byte as they were, with no
            // partial write.
            EXPECT_EQ(bytesOf(dir / "T.dbf") + bytesOf(dir / "U.dbf"), before) << sql;
        } catch (const std::exception &e) {
            // Any other std::exception fails the test with the statement that raised it.
            ADD_FAILURE() << sql << "\nthrew something other than the engine's Error: " << e.what();
        }
    }
    // More than a third must be refused, so the mutations are shown to produce mostly invalid
    // statements.
    EXPECT_GT(errors, 1000); // most of them must be refused
}

// Statements built from long lists must run; ones nested beyond reason are refused with
// an error instead of exhausting the stack.
TEST(SqlGarbage, LongListsRunAndDeepNestingIsRefused)
{
    kadrela::testing::TempDir dir;
    kadrela::engine::TableStore::instance().clear();
    const Database db;
    const std::string t = "\"" + (dir / "T.dbf").string() + "\"";
    db.execute("CREATE TABLE " + t + " (ID DECIMAL(6,0))");
    db.execute("INSERT INTO " + t + " VALUES (7), (19999), (20001)");

    // ID=0 through ID=19999 joined by OR; of the rows 7, 19999 and 20001 only the first two fall
    // in that range, hence 2.
    std::string ors;
    for (int i = 0; i < 20000; ++i)
        ors += (i ? " OR ID=" : "ID=") + std::to_string(i);
    EXPECT_EQ(db.query("SELECT ID FROM " + t + " WHERE " + ors + " ORDER BY ID").recordCount(), 2);

    // A chain of 900 additions must still run: 7 plus 900 gives 907.
    std::string sum = "ID";
    for (int i = 0; i < 900; ++i)
        sum += "+1";
    EXPECT_EQ(db.query("SELECT " + sum + " AS S FROM " + t + " WHERE ID=7").number("S"), 907);

    // 100000 nested parentheses and, below, 50000 unary minuses must be refused with Error rather
    // than recursing without limit.
    const std::string parens = std::string(100000, '(') + "ID=7" + std::string(100000, ')');
    EXPECT_THROW(db.query("SELECT ID FROM " + t + " WHERE " + parens), Error);
    std::string minus = std::string(50000, '-') + "ID";
    EXPECT_THROW(db.query("SELECT " + minus + " FROM " + t), Error);
    // sum.substr(2) drops the leading "ID", leaving 900 more "+1" each time, so this chain has
    // 2700 additions and is refused while the 900 above run.
    EXPECT_THROW(db.query("SELECT " + sum + sum.substr(2) + sum.substr(2) + " FROM " + t), Error);
    // 300 levels of IN sub-selects, also refused.
    std::string nested = "SELECT ID FROM " + t;
    for (int i = 0; i < 300; ++i)
        nested = "SELECT ID FROM " + t + " WHERE ID IN (" + nested + ")";
    EXPECT_THROW(db.query(nested), Error);
}

} // namespace
