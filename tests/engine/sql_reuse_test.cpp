// A statement reused by its shape must give the tree parsing it afresh gives: values,
// positions (which messages name) and everything else. Each case parses a first statement
// (filling the caches), then checks statements of the same shape with other values.

#include "engine/database.h"
#include "engine/error.h"
#include "engine/sql/parser.h"
#include "engine/sql/statement_cache.h"
#include "engine/transaction.h"
#include "base/date.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace kadrela::engine;
using namespace kadrela::engine::sql;

namespace {

void dump(std::ostream &out, const Expr *e);

void dump(std::ostream &out, const SelectStmt &s)
{
    out << "SELECT" << (s.distinct ? " DISTINCT" : "") << " [";
    for (const auto &i : s.items) {
        dump(out, i.expr.get());
        out << " AS '" << i.alias << "' *" << i.starQualifier << ",";
    }
    out << "] FROM [";
    for (const auto &t : s.from) {
        out << "'" << t.path << "' '" << t.alias << "' j" << int(t.join) << " @" << t.position << " ON ";
        dump(out, t.on.get());
        out << ",";
    }
    out << "] WHERE ";
    dump(out, s.where.get());
    out << " GROUP [";
    for (const auto &g : s.groupBy)
        dump(out, g.get());
    out << "] HAVING ";
    dump(out, s.having.get());
    out << " ORDER [";
    for (const auto &o : s.orderBy) {
        dump(out, o.expr.get());
        out << (o.descending ? " DESC," : ",");
    }
    out << "]";
}

void dump(std::ostream &out, const Expr *e)
{
    if (!e) {
        out << "-";
        return;
    }
    out << "(k" << int(e->kind) << " @" << e->position << " v";
    if (e->value.type() == Value::Type::Number)
        out << "#" << e->value.asNumber();
    else
        out << "'" << e->value.asText() << "'t" << int(e->value.type());
    out << " " << e->qualifier << "." << e->name << " n" << e->negated << e->star << e->distinct << " c"
        << int(e->castType) << "/" << e->castLength << " h" << e->height;
    for (const auto &a : e->args) {
        out << " ";
        dump(out, a.get());
    }
    if (e->subquery) {
        out << " {";
        dump(out, *e->subquery);
        out << "}";
    }
    out << ")";
}

std::string dump(const Statement &s)
{
    std::ostringstream out;
    std::visit(
        [&](const auto &st) {
            using T = std::decay_t<decltype(st)>;
            if constexpr (std::is_same_v<T, SelectStmt>) {
                dump(out, st);
            } else if constexpr (std::is_same_v<T, InsertStmt>) {
                out << "INSERT '" << st.path << "' @" << st.position << " [";
                for (const auto &c : st.columns)
                    out << c << ",";
                out << "]";
                for (const auto &row : st.rows) {
                    out << " (";
                    for (const auto &e : row)
                        dump(out, e.get());
                    out << ")";
                }
                for (const auto &row : st.values) {
                    out << " [";
                    for (const auto &v : row)
                        out << int(v.value.type()) << ":" << v.value.asText() << ",";
                    out << "]";
                }
                if (st.select)
                    dump(out, *st.select);
            } else if constexpr (std::is_same_v<T, UpdateStmt>) {
                out << "UPDATE '" << st.table.path << "' '" << st.table.alias << "' @" << st.table.position;
                for (const auto &a : st.assignments) {
                    out << " " << a.field << "@" << a.position << "=";
                    dump(out, a.value.get());
                }
                out << " WHERE ";
                dump(out, st.where.get());
            } else if constexpr (std::is_same_v<T, DeleteStmt>) {
                out << "DELETE '" << st.table.path << "' '" << st.table.alias << "' @" << st.table.position
                    << " WHERE ";
                dump(out, st.where.get());
            } else {
                out << "other";
            }
        },
        s);
    return out.str();
}

struct ReuseCase {
    const char *first;                 // parsed first: fills the caches
    std::vector<const char *> others;  // the same shape (or nearly) with other values
};

TEST(StatementReuse, TreesEqualFreshParses)
{
    const std::vector<ReuseCase> cases = {
        // Longer and shorter literals move every later position.
        {"SELECT * FROM \"/d/Gospodar.dbf\" WHERE IDGOS=7 AND ROL='12'",
         {"SELECT * FROM \"/d/Gospodar.dbf\" WHERE IDGOS=123456 AND ROL='1234567'",
          "SELECT  *  FROM \"/d/Gospodar.dbf\"\nWHERE IDGOS = 0 AND ROL = ''",
          // another table: the path is no value, so another tree
          "SELECT * FROM \"/d/Other.dbf\" WHERE IDGOS=7 AND ROL='12'"}},
        // Signs folded into numbers, twice, and a sign before a text (no folding).
        {"UPDATE \"/d/Datorii.dbf\" SET SUMA=-5, REST=- -3, UM=-'x' WHERE IDDAT=1",
         {"UPDATE \"/d/Datorii.dbf\" SET SUMA=-1234.5, REST=- -0.25, UM=-'yy' WHERE IDDAT=99999",
          "UPDATE \"/d/Datorii.dbf\" SET SUMA=-1e3, REST=- -7, UM=-\"\" WHERE IDDAT=2"}},
        // Texts with doubled quotes and comma-below letters (stored as their cedilla twins).
        {"INSERT INTO \"/d/Chitante.dbf\" (IDCHIT, SATUL, DATAI) VALUES (1, 'Ernei', \"15.01.2013\"), (2, 'A', NULL)",
         {"INSERT INTO \"/d/Chitante.dbf\" (IDCHIT, SATUL, DATAI) VALUES (10, 'Târgu Ș''Ț', \"01.02.2014\"), (-3, "
          "\"a\"\"b\", NULL)"}},
        // A CHAR length and an ORDER BY position are part of the shape, not values.
        {"SELECT CAST(NR AS CHAR(5)) AS X, 'a' FROM \"/d/T.dbf\" WHERE NR IN (1, 2, 3) ORDER BY 1",
         {"SELECT CAST(NR AS CHAR(5)) AS X, 'bbb' FROM \"/d/T.dbf\" WHERE NR IN (40, 50, 60) ORDER BY 1",
          "SELECT CAST(NR AS CHAR(9)) AS X, 'a' FROM \"/d/T.dbf\" WHERE NR IN (1, 2, 3) ORDER BY 2"}},
        // Sub-selects, LIKE, BETWEEN and a join.
        {"SELECT G.ROL, (SELECT SUM(SUMA) FROM \"/d/D.dbf\" D WHERE D.IDGOS=G.IDGOS AND D.GRUPA LIKE 'Imp%') AS S "
         "FROM \"/d/G.dbf\" G LEFT JOIN \"/d/C.dbf\" C ON C.IDGOS=G.IDGOS AND C.NR > 3 "
         "WHERE G.IDGOS BETWEEN 1 AND 10 GROUP BY G.ROL HAVING COUNT(*) > 1",
         {"SELECT G.ROL, (SELECT SUM(SUMA) FROM \"/d/D.dbf\" D WHERE D.IDGOS=G.IDGOS AND D.GRUPA LIKE 'Taxa%') AS S "
          "FROM \"/d/G.dbf\" G LEFT JOIN \"/d/C.dbf\" C ON C.IDGOS=G.IDGOS AND C.NR > 300 "
          "WHERE G.IDGOS BETWEEN 100 AND 1000 GROUP BY G.ROL HAVING COUNT(*) > 12"}},
        // A VALUES row with an expression keeps every row as expressions.
        {"INSERT INTO \"/d/T.dbf\" VALUES (1, 'a'), (2, UPPER('b'))",
         {"INSERT INTO \"/d/T.dbf\" VALUES (-30, 'abc'), (40, UPPER('zz'))"}},
        {"DELETE FROM \"/d/D.dbf\" WHERE IDGOS=1 AND TIP='A'", {"DELETE FROM \"/d/D.dbf\" WHERE IDGOS=22 AND TIP='M'"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(dump(parseReused(c.first)), dump(parseStatement(c.first)));
        for (const char *other : c.others) {
            SCOPED_TRACE(other);
            EXPECT_EQ(dump(parseReused(other)), dump(parseStatement(other)));
            EXPECT_EQ(dump(*parseCached(other)), dump(parseStatement(other)));
            EXPECT_EQ(dump(parseReused(other)), dump(parseStatement(other))) << "from the text cache";
        }
    }
}

// What the statements do, not only their trees: values and error positions of a reused
// shape are the new statement's.
TEST(StatementReuse, ResultsAndMessagesFollowTheNewStatement)
{
    kadrela::testing::TempDir dir;
    const std::string t = "\"" + (dir.path() / "T.dbf").string() + "\"";
    Database db;
    db.execute("CREATE TABLE " + t + " (NR DECIMAL(6,0), NUME CHAR(20))");
    for (int i = 1; i <= 5; ++i)
        db.execute("INSERT INTO " + t + " (NR, NUME) VALUES (" + std::to_string(i) + ", 'n" + std::to_string(i) + "')");
    EXPECT_EQ(db.execute("UPDATE " + t + " SET NUME='x' WHERE NR=-2"), 0);
    EXPECT_EQ(db.execute("UPDATE " + t + " SET NUME='Ș' WHERE NR=2"), 1);
    auto rs = db.query("SELECT NUME FROM " + t + " WHERE NR=2");
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.text("NUME"), "Ş");
    rs = db.query("SELECT NUME FROM " + t + " WHERE NR=4");
    EXPECT_EQ(rs.text("NUME"), "n4");

    // The same shape with a longer literal before the unknown field: the message names
    // the new position.
    auto message = [&](const std::string &sql) {
        try {
            db.query(sql);
        } catch (const Error &e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const std::string shortOne = "SELECT NR FROM " + t + " WHERE NR=1 AND NUMEX='a'";
    const std::string longOne = "SELECT NR FROM " + t + " WHERE NR=123456 AND NUMEX='a'";
    const std::string first = message(shortOne);
    const std::string second = message(longOne);
    EXPECT_NE(first, second);
    EXPECT_NE(second.find(std::to_string(longOne.find("NUMEX") + 1)), std::string::npos) << second;
}

// A "?" given a value acts as the literal of that value: the rows a statement with marks
// writes and finds are those of the statement with the values written in.
TEST(StatementParameters, ActAsTheLiteralsTheyStandFor)
{
    kadrela::testing::TempDir dir;
    const std::string t = "\"" + (dir.path() / "P.dbf").string() + "\"";
    const std::string u = "\"" + (dir.path() / "L.dbf").string() + "\"";
    Database db;
    for (const auto &table : {t, u})
        db.execute("CREATE TABLE " + table + " (NR DECIMAL(8,2), NUME CHAR(20), ZI DATE)");
    const auto day = kadrela::base::Date::fromYmd(2013, 3, 9);
    struct Case {
        std::string literals; // NR, NUME, ZI as text
        std::vector<Value> values;
    };
    const std::vector<Case> cases = {
        {"12.5, 'Ion', '09.03.2013'", {Value::number(12.5), Value::text("Ion"), Value::date(*day)}},
        {"-3, 'Ștefan', '09.03.2013'", {Value::number(-3), Value::text("Ștefan"), Value::text("09.03.2013")}},
        {"NULL, '', NULL", {Value(), Value::text(""), Value()}},
        {"'7', 'x', '09.03.2013'", {Value::text("7"), Value::text("x"), Value::date(*day)}},
    };
    for (const auto &c : cases) {
        db.execute("INSERT INTO " + u + " (NR, NUME, ZI) VALUES (" + c.literals + ")");
        db.execute("INSERT INTO " + t + " (NR, NUME, ZI) VALUES (?, ?, ?)", c.values);
    }
    const auto all = [&](const std::string &table) {
        std::string text;
        auto rs = db.query("SELECT NR, NUME, ZI FROM " + table);
        for (rs.first(); !rs.eof(); rs.next())
            text += rs.text("NR") + "|" + rs.text("NUME") + "|" + rs.text("ZI") + ";";
        return text;
    };
    EXPECT_EQ(all(t), all(u));

    // In conditions and assignments too, and a text finds what its stored form finds.
    EXPECT_EQ(db.execute("UPDATE " + t + " SET NR=? WHERE NUME=?", {Value::number(4), Value::text("Ștefan")}), 1);
    auto rs = db.query("SELECT NR FROM " + t + " WHERE NUME=? AND ZI=?", {Value::text("Ştefan"), Value::date(*day)});
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.number("NR"), 4);
}

TEST(StatementParameters, CountMustMatchTheMarks)
{
    kadrela::testing::TempDir dir;
    const std::string t = "\"" + (dir.path() / "C.dbf").string() + "\"";
    Database db;
    db.execute("CREATE TABLE " + t + " (NR DECIMAL(6,0))");
    const std::string insert = "INSERT INTO " + t + " (NR) VALUES (?)";
    EXPECT_THROW(db.execute(insert), Error);
    EXPECT_THROW(db.execute(insert, {Value::number(1), Value::number(2)}), Error);
    EXPECT_THROW(db.query("SELECT NR FROM " + t + " WHERE NR=?", {}), Error);
    EXPECT_THROW(db.query("SELECT NR FROM " + t + " WHERE NR=1", {Value::number(1)}), Error);
    auto rs = db.query("SELECT NR FROM " + t);
    EXPECT_EQ(rs.recordCount(), 0);
    EXPECT_THROW(rs.setFilter("NR = ?"), Error); // a filter has nothing to give it a value
}

// A batch of rows is one statement: all rows, in order, or none of them when one fails.
TEST(StatementParameters, RowsOfValuesAppendAllOrNothing)
{
    kadrela::testing::TempDir dir;
    const std::string t = "\"" + (dir.path() / "B.dbf").string() + "\"";
    Database db;
    db.execute("CREATE TABLE " + t + " (NR DECIMAL(6,0), NUME CHAR(5), TIP CHAR(1))");
    const std::string insert = "INSERT INTO " + t + " (NR, NUME, TIP) VALUES (?, ?, 'A')";
    EXPECT_EQ(db.insertRows(insert, {{Value::number(1), Value::text("a")},
                                     {Value::number(2), Value::text("ș")},
                                     {Value::number(3), Value::text("c")}}),
              3);
    EXPECT_THROW(db.insertRows(insert, {{Value::number(4), Value::text("d")}, {Value::number(5), Value::text("too long")}}),
                 Error);
    EXPECT_THROW(db.insertRows(insert, {{Value::number(6), Value::text("e")}, {Value::number(7)}}), Error);
    EXPECT_THROW(db.insertRows(insert, {}), Error);
    EXPECT_THROW(db.insertRows("UPDATE " + t + " SET NR=?", {{Value::number(1)}}), Error);
    auto rs = db.query("SELECT NR, NUME, TIP FROM " + t);
    std::string text;
    for (rs.first(); !rs.eof(); rs.next())
        text += rs.text("NR") + rs.text("NUME") + rs.text("TIP") + ";";
    EXPECT_EQ(text, "1aA;2şA;3cA;");

    // Two texts of one row whose stored forms both differ from the given ones keep their own.
    const std::string u = "\"" + (dir.path() / "D.dbf").string() + "\"";
    db.execute("CREATE TABLE " + u + " (A CHAR(5), B CHAR(5))");
    EXPECT_EQ(db.insertRows("INSERT INTO " + u + " (A, B) VALUES (?, ?)",
                            {{Value::text("ța"), Value::text("șb")}, {Value::text("x"), Value::text("Ț")}}),
              2);
    auto both = db.query("SELECT A, B FROM " + u);
    text.clear();
    for (both.first(); !both.eof(); both.next())
        text += both.text("A") + "," + both.text("B") + ";";
    EXPECT_EQ(text, "ţa,şb;x,Ţ;");

    // Values of another type than their fields' are converted, several in one row each
    // keeping its own; a field the statement does not name stays empty.
    const std::string v = "\"" + (dir.path() / "E.dbf").string() + "\"";
    db.execute("CREATE TABLE " + v + " (NR DECIMAL(6,0), SUMA DECIMAL(8,2), ZI DATE, NUME CHAR(6))");
    EXPECT_EQ(db.insertRows("INSERT INTO " + v + " (NR, SUMA, ZI, NUME) VALUES (?, ?, ?, ?)",
                            {{Value::text("12"), Value::text(" 3.5"), Value::text("01.02.2013"), Value::number(7)},
                             {Value::number(13), Value::text("4"), Value(), Value::text("ab")}}),
              2);
    EXPECT_EQ(db.insertRows("INSERT INTO " + v + " (SUMA, NR) VALUES (?, ?)", {{Value::text("1.25"), Value::text("14")}}),
              1);
    auto converted = db.query("SELECT NR, SUMA, ZI, NUME FROM " + v);
    text.clear();
    for (converted.first(); !converted.eof(); converted.next())
        text += converted.text("NR") + "," + converted.text("SUMA") + "," + converted.text("ZI") + ","
                + converted.text("NUME") + ";";
    EXPECT_EQ(text, "12,3.5,01.02.2013,7;13,4,,ab;14,1.25,,;");
}

// A SELECT with marks stays bound between runs: every run must give what the same
// statement with its values written in gives, whatever happened to its tables since.
TEST(StatementParameters, ABoundQueryFollowsTheTablesItReads)
{
    kadrela::testing::TempDir dir;
    const std::string t = "\"" + (dir.path() / "Q.dbf").string() + "\"";
    const std::string u = "\"" + (dir.path() / "R.dbf").string() + "\"";
    Database db;
    db.execute("CREATE TABLE " + t + " (NR DECIMAL(6,0), NUME CHAR(10), ZI DATE)");
    db.execute("CREATE TABLE " + u + " (NR DECIMAL(6,0), NUME CHAR(10))");
    db.execute("INSERT INTO " + t + " VALUES (1, 'b', '01.02.2013'), (2, 'a', NULL), (2, 'c', '03.02.2013')");
    db.execute("INSERT INTO " + u + " VALUES (1, 'x'), (2, 'y')");
    const auto text = [](ResultSet rs) {
        std::string out;
        for (int c = 0; c < rs.columnCount(); ++c)
            out += rs.columnName(c) + ",";
        for (rs.first(); !rs.eof(); rs.next()) {
            out += ";";
            for (int c = 0; c < rs.columnCount(); ++c)
                out += rs.value(c).asText() + "|";
        }
        return out;
    };
    // Each check runs the marked statement (bound once, then again) beside the statement
    // with the values written in.
    const auto same = [&](const std::string &marked, const std::vector<Value> &values, const std::string &written) {
        SCOPED_TRACE(written);
        EXPECT_EQ(text(db.query(marked, values)), text(db.query(written)));
    };
    const std::string byNumber = "SELECT * FROM " + t + " WHERE NR=?";
    same(byNumber, {Value::number(2)}, "SELECT * FROM " + t + " WHERE NR=2");
    same(byNumber, {Value::number(1)}, "SELECT * FROM " + t + " WHERE NR=1");
    same(byNumber, {Value::text("2")}, "SELECT * FROM " + t + " WHERE NR='2'"); // another type of value

    // New rows, a field added, a table made again with other fields.
    db.execute("INSERT INTO " + t + " VALUES (2, 'd', NULL)");
    same(byNumber, {Value::number(2)}, "SELECT * FROM " + t + " WHERE NR=2");
    db.execute("ALTER TABLE " + t + " ADD EXTRA CHAR(3)");
    db.execute("UPDATE " + t + " SET EXTRA='e' WHERE NUME='a'");
    same(byNumber, {Value::number(2)}, "SELECT * FROM " + t + " WHERE NR=2");
    EXPECT_EQ(db.query(byNumber, {Value::number(2)}).columnCount(), 4);
    db.execute("DROP TABLE " + t);
    db.execute("CREATE TABLE " + t + " (NUME CHAR(10), NR DECIMAL(6,2))");
    db.execute("INSERT INTO " + t + " VALUES ('z', 2.5), ('w', 2)");
    same(byNumber, {Value::number(2)}, "SELECT * FROM " + t + " WHERE NR=2");
    db.execute("DROP TABLE " + t);
    db.execute("CREATE TABLE " + t + " (NUME CHAR(10))");
    EXPECT_THROW(db.query(byNumber, {Value::number(2)}), Error); // NR is gone
    db.execute("DROP TABLE " + t);
    db.execute("CREATE TABLE " + t + " (NR DECIMAL(6,0), NUME CHAR(10), ZI DATE)");
    db.execute("INSERT INTO " + t + " VALUES (1, 'b', '01.02.2013'), (2, 'a', NULL), (2, 'c', '03.02.2013')");

    // A failed run leaves the next one sound.
    const std::string byDay = "SELECT NUME FROM " + t + " WHERE ZI=?";
    same(byDay, {Value::text("03.02.2013")}, "SELECT NUME FROM " + t + " WHERE ZI='03.02.2013'");
    EXPECT_THROW(db.query(byDay, {Value::text("not a date")}), Error);
    same(byDay, {Value::text("01.02.2013")}, "SELECT NUME FROM " + t + " WHERE ZI='01.02.2013'");

    // Inside a transaction the rows it wrote, after its rollback no longer.
    {
        Transaction tx;
        db.execute("INSERT INTO " + t + " VALUES (3, 'tx', NULL)");
        same(byNumber, {Value::number(3)}, "SELECT * FROM " + t + " WHERE NR=3");
        EXPECT_EQ(db.query(byNumber, {Value::number(3)}).recordCount(), 1);
    }
    EXPECT_EQ(db.query(byNumber, {Value::number(3)}).recordCount(), 0);

    // Values that decide more than a value: an ORDER BY position, sub-selects, joins.
    const std::string ordered = "SELECT NUME, NR FROM " + t + " WHERE NR>? ORDER BY ?";
    same(ordered, {Value::number(0), Value::number(1)}, "SELECT NUME, NR FROM " + t + " WHERE NR>0 ORDER BY 1");
    same(ordered, {Value::number(0), Value::number(2)}, "SELECT NUME, NR FROM " + t + " WHERE NR>0 ORDER BY 2");
    const std::string nested = "SELECT NUME FROM " + t + " WHERE NR IN (SELECT NR FROM " + u + " WHERE NUME=?)";
    same(nested, {Value::text("y")}, "SELECT NUME FROM " + t + " WHERE NR IN (SELECT NR FROM " + u + " WHERE NUME='y')");
    db.execute("UPDATE " + u + " SET NUME='y' WHERE NR=1");
    same(nested, {Value::text("y")}, "SELECT NUME FROM " + t + " WHERE NR IN (SELECT NR FROM " + u + " WHERE NUME='y')");
    const std::string joined =
        "SELECT a.NUME, b.NUME AS ALT FROM " + t + " a LEFT JOIN " + u + " b ON b.NR=a.NR WHERE a.NR=? ORDER BY 1";
    same(joined, {Value::number(2)},
         "SELECT a.NUME, b.NUME AS ALT FROM " + t + " a LEFT JOIN " + u + " b ON b.NR=a.NR WHERE a.NR=2 ORDER BY 1");
    db.execute("DELETE FROM " + u + " WHERE NR=2");
    same(joined, {Value::number(2)},
         "SELECT a.NUME, b.NUME AS ALT FROM " + t + " a LEFT JOIN " + u + " b ON b.NR=a.NR WHERE a.NR=2 ORDER BY 1");
}

} // namespace
