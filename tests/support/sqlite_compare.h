/*
 * Checks the engine's SQL dialect against an in-memory SQLite database holding the same random
 * rows. Generator draws numbers, texts and nested WHERE conditions from one seeded Mersenne
 * Twister, so the same seed and the same order of calls give the same statements. SqliteCompareOn
 * adds to a gtest fixture: fill creates and fills T1 and T2 in both databases through both(), then
 * compare runs one SELECT on each and expects equal lists of rows, each row its values joined by
 * '|'. Statements are written once with "{T1}" and "{T2}" placeholders, which ours turns into
 * quoted .dbf paths in the test's folder and theirs into bare SQLite table names.
 */
#pragma once
// The SQL dialect against SQLite on random tables, for the statement shapes where the two
// dialects agree: comparisons, AND/OR/NOT, IS NULL, IN, BETWEEN, LIKE, arithmetic,
// joins in WHERE, JOIN and LEFT JOIN, IN (SELECT), GROUP BY with aggregates, DISTINCT,
// ORDER BY, UPDATE and DELETE. Texts are upper-case letters, whose Romanian order is
// SQLite's byte order; numbers are whole (SQLite divides integers differently, so no "/").

#include "engine/database.h"
#include "engine/error.h"
#include "engine/table_files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace kadrela::testing::sqlite_compare {

using kadrela::engine::Database;
using kadrela::engine::Value;

// Every draw takes the next values of one engine, so adding or moving a call changes all the SQL
// generated after it.
class Generator {
public:
    explicit Generator(unsigned seed) : m_rng(seed) {}

    // A uniform draw from 0 to n-1; n must be at least 1, so callers must pass a non-empty table
    // list.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    // pick(100) gives 0 to 99, so chance(40) is true for the 40 values 0 to 39.
    bool chance(int percent) { return pick(100) < percent; }

    // pick(11) gives 0 to 10, so numbers run from -3 to 7, negatives included, always whole.
    std::string number() { return std::to_string(pick(11) - 3); }
    std::string text()
    {
        static const char *const texts[] = {"", "A", "AB", "ABA", "B", "BA", "C", "CA", "Z"};
        // pick(9) covers every index of the nine texts; the result is a quoted SQL literal.
        return std::string("'") + texts[pick(9)] + "'";
    }
    // A numeric column of table alias t (columns A, B numeric; C text).
    std::string numericColumn(const std::string &t) { return t + (chance(50) ? ".A" : ".B"); }

    // Cases 3 and 4 fall to the default, so a bare column comes out 2 times in 5; in case 1 the
    // two columns are drawn apart and may differ, as "X.A * 2 - X.B".
    std::string numericExpr(const std::vector<std::string> &tables)
    {
        const std::string &t = tables[static_cast<size_t>(pick(static_cast<int>(tables.size())))];
        switch (pick(5)) {
        case 0: return numericColumn(t) + " + " + number();
        case 1: return numericColumn(t) + " * 2 - " + numericColumn(t);
        case 2: return "-" + numericColumn(t);
        default: return numericColumn(t);
        }
    }

    // Each nested level below depth 2 has a 40% chance to join two sub-conditions, so at most two
    // levels of parentheses; at depth 2 a leaf is always returned. The table alias t is drawn
    // before that choice either way.
    std::string condition(const std::vector<std::string> &tables, int depth = 0)
    {
        const std::string &t = tables[static_cast<size_t>(pick(static_cast<int>(tables.size())))];
        static const char *const ops[] = {"=", "<>", "<", "<=", ">", ">="};
        if (depth < 2 && chance(40)) {
            const char *joiner = chance(50) ? " AND " : " OR ";
            std::string c = "(" + condition(tables, depth + 1) + joiner + condition(tables, depth + 1) + ")";
            return chance(15) ? "NOT " + c : c;
        }
        // Cases 0 to 7 are named, so the default "C IS NULL" is drawn only for 8, one time in 9.
        switch (pick(9)) {
        case 0: return numericExpr(tables) + " " + ops[pick(6)] + " " + number();
        // The right-hand column comes from any of the given aliases, so with several tables this
        // compares columns across them.
        case 1: return numericColumn(t) + " " + ops[pick(6)] + " " + numericColumn(tables[static_cast<size_t>(pick(static_cast<int>(tables.size())))]);
        case 2: return t + ".C " + ops[pick(6)] + " " + text();
        case 3: return numericColumn(t) + (chance(50) ? " IS NULL" : " IS NOT NULL");
        case 4: return numericColumn(t) + (chance(70) ? " IN (" : " NOT IN (") + number() + ", " + number() + ", " + number() + ")";
        case 5: return t + ".C IN (" + text() + ", " + text() + ")";
        case 6: return numericColumn(t) + " BETWEEN " + number() + " AND " + number();
        case 7: {
            // Patterns mix '%' and '_' at the start, end and middle; the plain '%' matches every
            // non-null text.
            static const char *const patterns[] = {"'A%'", "'%A'", "'%B%'", "'_A'", "'A_A'", "'%'", "''"};
            return t + ".C" + (chance(80) ? " LIKE " : " NOT LIKE ") + patterns[pick(7)];
        }
        default: return t + ".C IS NULL";
        }
    }

private:
    // Seeded once in the constructor and never reseeded.
    std::mt19937 m_rng;
};

// KADRELA_SQL_SEED=n runs the comparison on other random data.
inline unsigned seed(unsigned fallback)
{
    // A value with no leading digits is read by strtoul as 0, which becomes the seed.
    const char *s = std::getenv("KADRELA_SQL_SEED");
    return s ? static_cast<unsigned>(std::strtoul(s, nullptr, 10)) : fallback;
}

// The engine's side of a cell; theirRows formats SQLite's numbers through Value::formatNumber so
// the two sides are printed alike.
inline std::string normalise(const Value &v)
{
    if (v.isNull())
        return "NULL";
    return v.asText();
}

template <class Base>
class SqliteCompareOn : public Base {
protected:
    void SetUp() override
    {
        Base::SetUp();
        kadrela::engine::forgetCachedTables();
        // A fresh in-memory database each test, closed in TearDown, so SQLite starts empty
        // alongside the new folder.
        ASSERT_EQ(sqlite3_open(":memory:", &m_lite), SQLITE_OK);
    }
    void TearDown() override
    {
        sqlite3_close(m_lite);
        Base::TearDown();
    }

    // Each placeholder is replaced until none is left, searching from the start each time; "{T1}
    // X" becomes "\"<folder>/T1.dbf\" X".
    std::string ours(std::string sql) const
    {
        for (const char *t : {"T1", "T2"}) {
            const std::string key = std::string("{") + t + "}";
            for (size_t p = sql.find(key); p != std::string::npos; p = sql.find(key))
                sql.replace(p, key.size(), "\"" + (m_dir / (std::string(t) + ".dbf")).string() + "\"");
        }
        return sql;
    }
    static std::string theirs(std::string sql)
    {
        for (const char *t : {"T1", "T2"}) {
            const std::string key = std::string("{") + t + "}";
            for (size_t p = sql.find(key); p != std::string::npos; p = sql.find(key))
                sql.replace(p, key.size(), t);
        }
        return sql;
    }

    // The engine runs first; an engine::Error leaves before SQLite runs, while a SQLite failure
    // stops the test with its message and the statement.
    void both(const std::string &sql)
    {
        m_db.execute(ours(sql));
        char *error = nullptr;
        ASSERT_EQ(sqlite3_exec(m_lite, theirs(sql).c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << "\n" << sql;
    }

    std::vector<std::string> ourRows(const std::string &sql) const
    {
        auto rs = m_db.query(ours(sql));
        std::vector<std::string> rows;
        for (rs.first(); !rs.eof(); rs.next()) {
            std::string line;
            for (int c = 0; c < rs.columnCount(); ++c)
                line += (c ? "|" : "") + normalise(rs.value(c));
            rows.push_back(line);
        }
        return rows;
    }

    // EXPECT rather than ASSERT, since gtest's ASSERT cannot return from a function with a value.
    // A failed prepare leaves st null, so the loop is skipped, the rows are empty and finalizing
    // null does nothing.
    std::vector<std::string> theirRows(const std::string &sql) const
    {
        sqlite3_stmt *st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_lite, theirs(sql).c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(m_lite) << "\n" << sql;
        std::vector<std::string> rows;
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::string line;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (c)
                    line += "|";
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_NULL: line += "NULL"; break;
                case SQLITE_INTEGER:
                // Integers and reals are both read as doubles and formatted the same way, so
                // SQLite's 3 and 3.0 print as one text.
                case SQLITE_FLOAT: line += Value::formatNumber(sqlite3_column_double(st, c)); break;
                default: line += reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                }
            }
            rows.push_back(line);
        }
        sqlite3_finalize(st);
        return rows;
    }

    // ID is the row's index 0 to rows-1, unique, and serves as the order key; A and B are each
    // null one time in 10. Both databases get the same INSERT text.
    void fill(Generator &g, const char *table, int rows)
    {
        both(std::string("CREATE TABLE {") + table + "} (ID DECIMAL(4,0), A DECIMAL(4,0), B DECIMAL(4,0), C CHAR(4))");
        for (int i = 0; i < rows; ++i) {
            const std::string a = g.chance(10) ? "NULL" : g.number();
            const std::string b = g.chance(10) ? "NULL" : g.number();
            both(std::string("INSERT INTO {") + table + "} (ID, A, B, C) VALUES (" + std::to_string(i) + ", " + a + ", " + b + ", " +
                 g.text() + ")");
        }
    }

    // An engine error is recorded as a failure and SQLite is then not queried at all.
    void compare(const std::string &sql)
    {
        std::vector<std::string> mine;
        try {
            mine = ourRows(sql);
        } catch (const kadrela::engine::Error &e) {
            ADD_FAILURE() << sql << "\n" << e.what();
            return;
        }
        EXPECT_EQ(mine, theirRows(sql)) << sql;
    }

    // Random SELECTs of every shape the two dialects share, on two random tables.
    void randomQueriesAgree()
    {
        // The fallback seed, replaced by KADRELA_SQL_SEED when it is set.
        Generator g(seed(20130101));
        fill(g, "T1", 40);
        fill(g, "T2", 25);
        // i % 13 rotates through the shapes; 8 has no case and reaches the default, so each shape
        // runs about 31 times in 400.
        for (int i = 0; i < 400; ++i) {
            const std::string c1 = g.condition({"X"});
            switch (i % 13) {
            case 0:
                compare("SELECT X.ID, X.A, X.B, X.C FROM {T1} X WHERE " + c1 + " ORDER BY X.ID");
                break;
            case 1:
                compare("SELECT X.ID, " + g.numericExpr({"X"}) + " AS V FROM {T1} X WHERE " + c1 + " ORDER BY V DESC, X.ID");
                break;
            case 2:
                compare("SELECT X.ID, Y.ID FROM {T1} X, {T2} Y WHERE X.A = Y.A AND " + g.condition({"X", "Y"}) + " ORDER BY X.ID, Y.ID");
                break;
            case 3:
                compare("SELECT X.ID, Y.ID, Y.C FROM {T1} X LEFT JOIN {T2} Y ON X.B = Y.B AND " + g.condition({"Y"}) + " WHERE " + c1 +
                        " ORDER BY X.ID, Y.ID");
                break;
            case 4:
                compare("SELECT X.A, Count(*), SUM(X.B), MAX(X.B), MIN(X.C), COUNT(X.B) FROM {T1} X WHERE " + c1 +
                        " GROUP BY X.A ORDER BY X.A");
                break;
            case 5:
                compare("SELECT DISTINCT X.C, X.A FROM {T1} X WHERE " + c1 + " ORDER BY X.C DESC, X.A");
                break;
            case 6:
                compare("SELECT X.ID FROM {T1} X WHERE X.A " + std::string(g.chance(50) ? "IN" : "NOT IN") + " (SELECT Y.B FROM {T2} Y WHERE " +
                        g.condition({"Y"}) + ") ORDER BY X.ID");
                break;
            case 7:
                // Ordered by position, second column first, so rows with equal Y.ID are still put
                // in one order.
                compare("SELECT X.ID, Y.ID FROM {T1} X JOIN {T2} Y ON X.C = Y.C WHERE " + c1 + " ORDER BY 2, 1");
                break;
            case 9:
                compare("SELECT X.ID, (SELECT COUNT(*) FROM {T2} Y WHERE Y.A = X.A AND " + g.condition({"Y"}) + ") AS N FROM {T1} X WHERE " +
                        c1 + " ORDER BY X.ID");
                break;
            case 10:
                compare("SELECT Y.C, COUNT(*), SUM(X.A), COUNT(Y.ID) FROM {T1} X LEFT JOIN {T2} Y ON X.B = Y.B WHERE " + c1 +
                        " GROUP BY Y.C ORDER BY Y.C");
                break;
            case 11:
                // HAVING on grouped columns and aggregates only: a bare column means different rows to the two engines.
                compare("SELECT X.C, COUNT(*), MIN(X.A) FROM {T1} X WHERE " + c1 + " GROUP BY X.C HAVING COUNT(*) > " +
                        std::to_string(g.pick(4)) + (g.chance(50) ? " AND X.C <> " + g.text() : " OR SUM(X.A) < " + g.number()) +
                        " ORDER BY X.C");
                break;
            case 12:
                compare("SELECT X.ID FROM {T1} X WHERE X.B = (SELECT MAX(Y.B) FROM {T2} Y WHERE Y.C = X.C) OR " + c1 + " ORDER BY X.ID");
                break;
            default: // three tables in WHERE: the visiting order may differ from FROM order
                // Y.ID is drawn from 0 to 24, the IDs T2 receives from fill with 25 rows, which
                // keeps the three-table result small.
                compare("SELECT X.ID, Y.ID, Z.ID FROM {T2} Z, {T1} X, {T2} Y WHERE Z.B = X.B AND X.A = Y.A AND " +
                        g.condition({"X", "Y", "Z"}) + " AND Y.ID = " + std::to_string(g.pick(25)) + " ORDER BY 1, 2, 3");
                break;
            }
        }
    }

    // Random UPDATEs and DELETEs, the table compared after each.
    void randomUpdatesAndDeletesAgree()
    {
        // T1 gets 60 rows, enough that repeated deletes still leave rows to update.
        Generator g(seed(42));
        fill(g, "T1", 60);
        fill(g, "T2", 20);
        // 60 rounds; i % 3 picks the statement, and DELETE runs in only 30% of its rounds. The
        // table is compared after every round, even one that changed nothing, so a divergence
        // shows at the statement that made it.
        for (int i = 0; i < 60; ++i) {
            const std::string c = g.condition({"T1"});
            switch (i % 3) {
            case 0:
                both("UPDATE {T1} SET B = " + g.numericExpr({"T1"}) + ", C = " + g.text() + " WHERE " + c);
                break;
            case 1:
                // A correlated subquery; a T1 row with no T2 row of its C gets a null A from MAX
                // on both sides.
                both("UPDATE {T1} SET A = (SELECT MAX(T2.A) FROM {T2} T2 WHERE T2.C = T1.C) WHERE " + c);
                break;
            default:
                if (g.chance(30))
                    both("DELETE FROM {T1} WHERE " + c);
                break;
            }
            compare("SELECT ID, A, B, C FROM {T1} ORDER BY ID");
        }
    }

    // The folder where ours places T1.dbf and T2.dbf.
    kadrela::testing::TempDir m_dir;
    Database m_db;
    // Opened in SetUp and closed in TearDown.
    sqlite3 *m_lite = nullptr;
};

} // namespace kadrela::testing::sqlite_compare
