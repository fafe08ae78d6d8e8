/*
 * Checks that statements translated for the server give the same rows, row counts and refusals as
 * the embedded engine running them on table files. The fixture builds two tables, Plati and Rol,
 * as files in a throwaway folder through the engine and then imports that folder into the server
 * schema. Tests write their SQL with T and R in place of the table names; statement() puts the
 * quoted file paths there. The same text then goes once to a fresh engine Database and once,
 * through translateStatement, to the server connection. The results are compared cell by cell, or
 * as sorted rows for whole tables.
 */
#include "engine/database.h"
#include "engine/error.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/select_translation.h"
#include "server_fixture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using kadrela::base::Date;
using kadrela::engine::Database;
using kadrela::engine::Error;
using kadrela::engine::ResultSet;
using kadrela::engine::Value;
using namespace kadrela::engine::server;

// Lowers each byte with std::tolower; the cast to unsigned char keeps bytes above 127 from
// reaching tolower as negative values. Only column names are compared through it, so a difference
// of letter case in a name is not a failure.
std::string lowerAscii(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One table on both backends: blanks, trailing blanks, case, NULL numbers and dates.
class SelectOnBothBackends : public kadrela::testing::ServerTest {
protected:
    // ServerTest::SetUp must come first: the server connection and the schema used below come from
    // it.
    void SetUp() override
    {
        ServerTest::SetUp();
        // If the base setup failed fatally, there is no server to import into, so nothing else is
        // built.
        if (HasFatalFailure())
            return;
        // The quoted file path is the table's name in every engine statement.
        path = (folder / "Plati.dbf").string();
        Database db;
        db.execute("CREATE TABLE \"" + path + "\" (NR DECIMAL(5,0), NUME CHAR(10), SUMA DECIMAL(7,2), DATA DATE, ACHITAT BOOLEAN)");
        // Date::fromYmd gives an optional that is dereferenced unchecked; every day used here lies
        // within March 2026.
        const auto day = [](int d) { return Value::date(*Date::fromYmd(2026, 3, d)); };
        // The rows cover a blank name, the same name in different case, names with Romanian
        // letters, texts that look like numbers for the CAST cases, NULL sums and dates, and
        // 99999.99, the largest value DECIMAL(7,2) holds.
        db.insertRows("INSERT INTO \"" + path + "\" (NR, NUME, SUMA, DATA, ACHITAT) VALUES (?, ?, ?, ?, ?)",
                      {{Value::number(1), Value::text("Ion"), Value::number(10.5), day(2), Value::boolean(true)},
                       {Value::number(2), Value::text("ION"), Value::number(250), day(1), Value::boolean(false)},
                       {Value::number(3), Value::text(""), Value(), Value(), Value()},
                       {Value::number(4), Value::text("Ştefan"), Value::number(-3.25), day(2), Value::boolean(true)},
                       {Value::number(5), Value::text("Ion Vasile"), Value(), day(9), Value::boolean(false)},
                       {Value::number(6), Value::text("ana"), Value::number(10.5), Value(), Value::boolean(true)},
                       {Value::number(7), Value::text(" -12.50"), Value::number(0), day(28), Value()},
                       {Value::number(8), Value::text("1e3"), Value::number(99999.99), day(31), Value()},
                       {Value::number(9), Value::text(".5"), Value::number(-0.01), day(1), Value()},
                       {Value::number(10), Value::text("țăran âîé"), Value::number(1), day(1), Value()}});
        // Rol repeats NR 1 and has a NULL NR in its last row. That NULL is what makes NOT IN over
        // the whole of R match no row.
        rolPath = (folder / "Rol.dbf").string();
        db.execute("CREATE TABLE \"" + rolPath + "\" (NR DECIMAL(5,0), SAT CHAR(8), TAXA DECIMAL(6,2))");
        db.insertRows("INSERT INTO \"" + rolPath + "\" (NR, SAT, TAXA) VALUES (?, ?, ?)",
                      {{Value::number(1), Value::text("Deal"), Value::number(5)},
                       {Value::number(1), Value::text("Vale"), Value::number(7.25)},
                       {Value::number(2), Value::text("Deal"), Value()},
                       {Value::number(4), Value::text("Vale"), Value::number(0)},
                       {Value::number(9), Value::text("Deal"), Value::number(12)},
                       {Value(), Value::text("Vale"), Value::number(1)}});
        // The connection is made after both files exist, so the import below copies both tables
        // into the schema.
        server = std::make_unique<Connection>(connection());
        importDataFolder(*server, folder.path());
    }

    // The statement with T standing for Plati and R for Rol.
    std::string statement(std::string text) const
    {
        // Replaces " T" or " R" only when followed by a blank, ')' or ',' or at the end, so "
        // TAXA" is skipped. The search is case-sensitive, so aliases r and p stay. Example:
        // "SELECT * FROM T ORDER BY NR" becomes "SELECT * FROM \"<path>/Plati.dbf\" ORDER BY NR".
        // After a replacement `at` stays put; the inserted text starts with a blank and a quote,
        // so it is not matched again.
        for (const auto &[word, table] : {std::pair{" T", path}, std::pair{" R", rolPath}})
            for (size_t at = 0; (at = text.find(word, at)) != std::string::npos;) {
                // The end of the text counts as a blank, so a statement ending in "FROM T" is
                // still replaced.
                const char after = at + 2 == text.size() ? ' ' : text[at + 2];
                if (after == ' ' || after == ')' || after == ',')
                    text.replace(at, 2, " \"" + table + "\"");
                else
                    at += 2;
            }
        // The returned text is then used unchanged by both the engine and the translation.
        return text;
    }

    // The translator asks for a table's fields by name. The lambda lists the schema's tables on
    // every lookup and throws Error for a name the schema lacks.
    ServerStatement translated(const std::string &text, const std::vector<Value> &values)
    {
        return translateStatement(text, values, [&](const std::string &table) {
            for (const auto &t : schemaTables(*server))
                if (t.name == table)
                    return t.fields;
            throw Error("no table " + table);
        });
    }

    // Runs the translated SQL and its parameters on the server. A translation refusal comes out of
    // here as an Error.
    ResultSet onServer(const std::string &text, const std::vector<Value> &values)
    {
        const auto statement = translated(text, values);
        return server->query(statement.sql, statement.parameters);
    }

    // The rows a statement gives on the server equal the engine's, cell by cell.
    void expectSameRows(const std::string &text, const std::vector<Value> &values = {})
    {
        // A fresh engine Database reads the same files that were imported, with the same "?"
        // values.
        ResultSet expected = Database().query(text, values);
        ResultSet got;
        // A translation or server error becomes one failure for this case, and the remaining cases
        // still run.
        try {
            got = onServer(text, values);
        } catch (const Error &e) {
            ADD_FAILURE() << e.what();
            return;
        }
        // Stops on a different shape, because the cell loop below steps both sets together and
        // would run past the shorter one.
        if (got.columnCount() != expected.columnCount() || got.recordCount() != expected.recordCount()) {
            ADD_FAILURE() << got.recordCount() << " rows of " << got.columnCount() << " columns, expected "
                          << expected.recordCount() << " of " << expected.columnCount();
            return;
        }
        for (int column = 0; column < expected.columnCount(); ++column)
            EXPECT_EQ(lowerAscii(got.columnName(column)), lowerAscii(expected.columnName(column)));
        // Compares rows in the order given. Cases without ORDER BY here give at most one row, or
        // none.
        for (expected.first(), got.first(); !expected.eof(); expected.next(), got.next())
            for (int column = 0; column < expected.columnCount(); ++column)
                EXPECT_EQ(got.value(column), expected.value(column))
                    << "row " << expected.position() << " column " << expected.columnName(column) << ": "
                    << got.value(column).asText() << " instead of " << expected.value(column).asText();
    }

    // Both tables hold the same rows on both backends, in any order.
    void expectSameTables()
    {
        // Each table is read whole, with no order, from both backends after a write.
        for (const std::string table : {"T", "R"}) {
            SCOPED_TRACE("table " + table + " afterwards");
            const std::string text = statement("SELECT * FROM " + table);
            EXPECT_EQ(sortedRows(onServer(text, {})), sortedRows(Database().query(text)));
        }
    }

    // Takes the set by value because walking it moves its cursor. Each cell becomes its type
    // number and its text, so NULL, a blank text and a number with the same text stay apart.
    // Sorting makes the comparison ignore row order.
    static std::vector<std::string> sortedRows(ResultSet rows)
    {
        std::vector<std::string> out;
        for (rows.first(); !rows.eof(); rows.next()) {
            std::string row;
            for (int column = 0; column < rows.columnCount(); ++column)
                row += std::to_string(static_cast<int>(rows.value(column).type())) + ":" + rows.value(column).asText() + " | ";
            out.push_back(row);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // Runs a writing statement on both; the error's text, or "" and the rows it changed.
    std::pair<std::string, int64_t> writeOnEngine(const std::string &text, const std::vector<Value> &values)
    {
        // Returns -1 rows with the message on failure. A success has an empty message and the
        // engine's count of changed rows.
        try {
            return {"", Database().execute(text, values)};
        } catch (const Error &e) {
            return {e.what(), -1};
        }
    }
    std::pair<std::string, int64_t> writeOnServer(const std::string &text, const std::vector<Value> &values)
    {
        // Translation happens inside the try, so a refusal by the translator also comes back as a
        // message rather than a thrown error.
        try {
            const auto statement = translated(text, values);
            return {"", server->execute(statement.sql, statement.parameters)};
        } catch (const Error &e) {
            return {e.what(), -1};
        }
    }

    // Holds the table files; it lives as long as the test, beside the server schema built from it.
    kadrela::testing::TempDir folder;
    std::string path, rolPath;
    std::unique_ptr<Connection> server;
};

// Each case runs through statement() and expectSameRows. Its values are bound to the "?" marks in
// order.
TEST_F(SelectOnBothBackends, GiveTheSameRows)
{
    struct Case {
        const char *sql;
        std::vector<Value> values;
    };
    // Grouped by feature: comparisons with blanks and case, arithmetic and aggregates, text
    // joining, dates, CAST and functions, then grouping, DISTINCT, joins and sub-selects.
    const Case cases[] = {
        {"SELECT * FROM T ORDER BY NR", {}},
        {"SELECT NR FROM T WHERE NUME = 'Ion' ORDER BY NR", {}},
        {"SELECT NR FROM T WHERE NUME = 'Ion   ' OR NUME = 'ana' ORDER BY NR", {}},
        {"SELECT NR FROM T WHERE NUME <> 'ION' AND NOT NUME = '' ORDER BY NR", {}},
        {"SELECT NR FROM T WHERE NUME = ? ORDER BY NR", {Value::text("Ștefan")}},
        {"SELECT NR FROM T WHERE NUME LIKE 'I%n' ORDER BY NR", {}},
        {"SELECT NR FROM T WHERE NUME NOT LIKE '_o%' ORDER BY NR DESC", {}},
        {"SELECT NR, NUME FROM T WHERE SUMA IS NULL OR DATA IS NULL ORDER BY NR", {}},
        {"SELECT NR FROM T WHERE SUMA > 10 AND (DATA < ? OR ACHITAT) ORDER BY NR",
         {Value::date(*Date::fromYmd(2026, 3, 2))}},
        {"SELECT NR, SUMA * 2 + 1 AS X FROM T WHERE NR <> 2 ORDER BY SUMA DESC, NR", {}},
        {"SELECT NR, SUMA + 0.1 + 0.2 AS X, SUMA / 3 AS Y, SUMA * 1.1 - NR / 7 AS Z FROM T ORDER BY NR", {}},
        {"SELECT SUM(SUMA * 1.1), SUM(NR / 4), MAX(SUMA / 3) FROM T", {}},
        {"SELECT NR FROM T WHERE SUMA + 0.1 + 0.2 = 10.8 OR NR / 3 * 3 = NR ORDER BY NR", {}},
        {"SELECT NR FROM T ORDER BY DATA, NR DESC", {}},
        {"SELECT COUNT(*) AS N, SUM(SUMA) AS S, MAX(SUMA), MIN(DATA), COUNT(DATA) FROM T", {}},
        {"SELECT COUNT(*), SUM(SUMA), MAX(DATA), COUNT(NUME) FROM T WHERE NR > 100", {}},
        {"SELECT SUM(SUMA), AVG(SUMA), MIN(SUMA), COUNT(SUMA) FROM T WHERE SUMA IS NULL", {}},
        {"SELECT NR FROM T WHERE NR NOT IN (1, 2, 6) AND SUMA BETWEEN -5 AND 100 ORDER BY NR", {}},
        // texts joined, dates and their arithmetic, CAST, functions
        {"SELECT NR, NUME + '/' + NUME AS X, ' ' + NUME + '.' AS Y FROM T ORDER BY NR", {}},
        {"SELECT NR FROM T WHERE NUME + 'x' = 'Ionx' OR 'x' + NUME = ? ORDER BY NR", {Value::text("xana")}},
        {"SELECT NR FROM T WHERE NUME + '  ' = 'Ion' OR 'a' + NUME + ' ' IN ('aana', 'x') OR 'b ' = 'b' ORDER BY NR", {}},
        {"SELECT NR FROM T WHERE NUME + ' ' LIKE '%n' OR NUME + '  ' > 'Ştefan ' ORDER BY NR", {}},
        {"SELECT NR, DATA + 30 AS D1, DATA - 1.5 AS D2, 2 + DATA AS D3, DATA - ? AS ZILE, DATA - 2.5 FROM T ORDER BY NR",
         {Value::date(*Date::fromYmd(2026, 1, 1))}},
        {"SELECT NR, DATA - '01.01.2026' AS ZILE FROM T WHERE DATA = '02.03.2026' OR DATA > ' 05.03.2026 ' ORDER BY NR", {}},
        {"SELECT NR FROM T WHERE DATA BETWEEN '1.3.2026' AND '02.03.2026' OR DATA IN ('31.03.2026', '') ORDER BY NR", {}},
        {"SELECT NR, CAST(NUME AS FLOAT) AS F, CAST(NUME AS INTEGER) AS I, CAST(SUMA AS INTEGER) AS S, "
         "CAST(DATA AS FLOAT) AS Z, CAST(ACHITAT AS INTEGER) AS B FROM T ORDER BY NR", {}},
        {"SELECT NR, CAST(SUMA AS CHAR(10)) AS S, CAST(DATA AS CHAR(10)) AS D, CAST(ACHITAT AS CHAR(5)) AS B, "
         "CAST(NUME AS CHAR(3)) AS N3, CAST(NR AS CHAR(1)) AS N1 FROM T ORDER BY NR", {}},
        {"SELECT NR, CAST(NR + 46080 AS DATE) AS D, CAST(' 31.12.2026' AS DATE) AS E, CAST('31.02.2026' AS DATE) AS F "
         "FROM T ORDER BY NR", {}},
        {"SELECT NR, UPPER(NUME) AS U, LOWER(NUME) AS L, TRIM(' ' + NUME + '  ') AS TR FROM T ORDER BY NR", {}},
        {"SELECT NR FROM T WHERE UPPER(NUME) = 'ION' OR UPPER(NUME) = ? ORDER BY NR", {Value::text("ȚĂRAN ÂÎÉ")}},
        {"SELECT COUNT(*) FROM T WHERE CAST(NUME AS FLOAT) IS NULL", {}},
        // GROUP BY, HAVING, DISTINCT
        {"SELECT ACHITAT, COUNT(*) AS N, SUM(SUMA) AS S FROM T GROUP BY ACHITAT ORDER BY ACHITAT", {}},
        {"SELECT DATA AS ZI, COUNT(*), MAX(SUMA) FROM T GROUP BY ZI ORDER BY ZI DESC", {}},
        {"SELECT ACHITAT, SUM(SUMA) AS S FROM T GROUP BY ACHITAT HAVING COUNT(*) > 1 ORDER BY S DESC", {}},
        {"SELECT NR, COUNT(*), SUM(SUMA) FROM T WHERE NR > 100 GROUP BY NR", {}},
        {"SELECT NUME, COUNT(*), MAX(NR) AS M FROM T WHERE NUME = 'Ion' OR NUME = 'ION' GROUP BY NUME ORDER BY M", {}},
        {"SELECT COUNT(DISTINCT NUME), COUNT(DISTINCT SUMA) FROM T", {}},
        {"SELECT DISTINCT ACHITAT FROM T ORDER BY ACHITAT", {}},
        {"SELECT DISTINCT SUMA, ACHITAT FROM T ORDER BY 1 DESC, 2", {}},
        // joins and sub-selects
        {"SELECT p.NR, r.SAT, r.TAXA FROM T p INNER JOIN R r ON r.NR = p.NR ORDER BY p.NR, r.TAXA", {}},
        {"SELECT p.NR, p.NUME, r.SAT, r.TAXA FROM T p LEFT JOIN R r ON r.NR = p.NR ORDER BY p.NR, r.TAXA", {}},
        {"SELECT p.NR, r.TAXA FROM T p, R r WHERE p.NR = r.NR AND r.SAT = ? ORDER BY 1, 2", {Value::text("Deal")}},
        {"SELECT r.*, p.SUMA FROM R r LEFT JOIN T p ON p.NR = r.NR ORDER BY r.NR, r.TAXA", {}},
        {"SELECT NR FROM T WHERE NR IN (SELECT NR FROM R WHERE SAT = 'Vale') ORDER BY NR", {}},
        {"SELECT NR FROM T WHERE NR IN (SELECT NR FROM R) ORDER BY NR DESC", {}},
        {"SELECT NR FROM T WHERE NR NOT IN (SELECT NR FROM R)", {}},
        {"SELECT NR FROM T WHERE NR NOT IN (SELECT NR FROM R WHERE NR IS NOT NULL) ORDER BY NR", {}},
        {"SELECT NR FROM T WHERE NR IN (SELECT NR FROM R WHERE NR > 100)", {}},
        {"SELECT NR, (SELECT SUM(TAXA) FROM R r WHERE r.NR = p.NR) AS TOTAL FROM T p ORDER BY NR", {}},
        {"SELECT NR FROM T p WHERE SUMA > (SELECT MIN(TAXA) FROM R r WHERE r.NR = p.NR) ORDER BY NR", {}},
        {"SELECT NR FROM T p WHERE 1 < (SELECT COUNT(*) FROM R r WHERE r.NR = p.NR) ORDER BY NR", {}},
        {"SELECT r.SAT, COUNT(*) AS N, SUM(p.SUMA) FROM R r INNER JOIN T p ON p.NR = r.NR GROUP BY r.SAT "
         "HAVING SUM(p.SUMA) > 0 ORDER BY N", {}},
    };
    // Makes any failure report name the SQL of its case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        expectSameRows(statement(c.sql), c.values);
    }
}

// Statements whose meaning on the server could differ from the engine's must be refused by the
// translator itself. Only translation is tried here; no backend runs them.
TEST_F(SelectOnBothBackends, WhatWouldMeanSomethingElseIsRefused)
{
    const char *cases[] = {
        "SELECT NR FROM T WHERE NUME = 1",
        "SELECT NUME + NR FROM T",
        "SELECT DATA + DATA FROM T",
        "SELECT NR FROM T WHERE DATA = NUME",
        "SELECT CAST(SUMA * 2 AS CHAR(10)) FROM T",
        "SELECT CAST(NUME AS DATE) FROM T",
        "SELECT UPPER(NR) FROM T",
        "SELECT NR, COUNT(*) FROM T",
        "SELECT p.NR FROM T p LEFT JOIN R r ON r.SAT = p.NR",
        "UPDATE T SET NUME = NR * 2",
        "INSERT INTO T (NR, NUME) SELECT NR, TAXA * 2 FROM R",
    };
    for (const char *c : cases) {
        try {
            // Reaching the next line means the statement was translated.
            translated(statement(c), {});
            ADD_FAILURE() << "translated: " << c;
        } catch (const Error &e) {
            // rfind with position 0 only matches at the start, so this checks that the message
            // begins with the refusal prefix.
            EXPECT_EQ(std::string(e.what()).rfind("Not translated for the server: ", 0), 0u) << c << " gave: " << e.what();
        }
    }
}

// Texts in the Romanian alphabetical order: letters before case, ă â î ş ţ letters of their
// own, other accents after the plain letter, blanks and signs before letters, shorter first.
TEST_F(SelectOnBothBackends, OrderTextsAlphabeticallyAsTheEngine)
{
    // A third table, created after SetUp's import, so the schema has to be rebuilt before the
    // server can see it.
    const std::string names = (folder / "Nume.dbf").string();
    Database db;
    db.execute("CREATE TABLE \"" + names + "\" (NUME CHAR(12), NR DECIMAL(3,0))");
    // The names mix case, accented and Romanian letters, blanks, signs, digits and the empty text
    // to test ordering.
    const char *texts[] = {"sat", "Sat", "SAT", "şa", "sa", "săpun", "Sâmbăta", "sâmbătă", "Ştefan", "Stefan",
                           "ştefan", "Țara", "tara", "Tara", "élan", "elan", "Elan", "eb", "éa", "a-b", "a b", "a.b",
                           "ab", "a1", "a:", "1", "10", "9", "", "Zorilor", "zăpadă", "Ärger", "Öl", "ü", "Îngust",
                           "inel", "Ionel", "ion", "Ion", "ION", "mână", "mana", "Măna", "§", "x€", "€", "Ab", "aB"};
    std::vector<std::vector<Value>> rows;
    // NR is the row's place in the list, taken from rows.size() before the push: 0 for "sat", 1
    // for "Sat", and so on.
    for (const char *text : texts)
        rows.push_back({Value::text(text), Value::number(static_cast<double>(rows.size()))});
    db.insertRows("INSERT INTO \"" + names + "\" (NUME, NR) VALUES (?, ?)", rows);
    // CASCADE drops the schema with its tables, so the import after it makes all three tables anew
    // from the folder.
    server->execute("DROP SCHEMA " + quoteIdentifier(server->schema()) + " CASCADE");
    importDataFolder(*server, folder.path());

    // The appended blank lets " N " match at the end of the text. Only the first match is
    // replaced; "NUME" never matches because a letter, not a blank, follows its N.
    const auto named = [&](std::string text) {
        text += " ";
        text.replace(text.find(" N "), 3, " \"" + names + "\" ");
        return text;
    };
    const std::pair<const char *, std::vector<Value>> cases[] = {
        {"SELECT NUME FROM N ORDER BY NUME", {}},
        {"SELECT NUME AS X, NR FROM N ORDER BY X DESC", {}},
        {"SELECT * FROM N ORDER BY 1", {}},
        {"SELECT NUME FROM N WHERE NUME > 'Sat' AND NUME <= ? ORDER BY NUME", {Value::text("Țara")}},
        {"SELECT NUME FROM N WHERE NUME BETWEEN 'a' AND 'ş' ORDER BY NUME DESC", {}},
        {"SELECT NUME FROM N WHERE NUME NOT BETWEEN 'B' AND 'T' ORDER BY NUME", {}},
        {"SELECT NUME FROM N WHERE NUME < 'a' ORDER BY NUME", {}},
        {"SELECT UPPER(NUME) AS U, COUNT(*) AS C FROM N GROUP BY U ORDER BY U", {}},
        {"SELECT NR FROM N WHERE NR NOT BETWEEN 2 AND 40 ORDER BY NR", {}},
        {"SELECT MIN(NUME), MAX(NUME), COUNT(*) FROM N", {}},
        {"SELECT MIN(NUME), MAX(NUME) FROM N WHERE NR > 1000", {}},
        {"SELECT UPPER(NUME) AS U, MIN(NUME) AS A, MAX(NUME) AS Z FROM N GROUP BY U ORDER BY U", {}},
        {"SELECT DISTINCT UPPER(NUME) AS U FROM N ORDER BY U DESC", {}},
        {"SELECT DISTINCT NUME FROM N WHERE NR < 30 ORDER BY NUME", {}},
        {"SELECT DISTINCT * FROM N ORDER BY 1, NR DESC", {}},
    };
    // Each case is traced by its own text before its table name is put in.
    for (const auto &[text, values] : cases) {
        SCOPED_TRACE(text);
        expectSameRows(named(text), values);
    }
}

// Writes give the same tables; a value that does not fit its field, given as a literal,
// a "?" value or computed by the statement, is refused by both and writes nothing.
TEST_F(SelectOnBothBackends, WriteTheSameRowsAndRefuseTheSameValues)
{
    // Written expects both backends to succeed and change the same number of rows. SameMessage
    // expects both to fail with identical text. Refused expects both to fail, with messages that
    // may differ.
    struct Case {
        const char *sql;
        std::vector<Value> values;
        enum { Written, SameMessage, Refused } outcome = Written;
    };
    const Value day = Value::date(*Date::fromYmd(2026, 4, 30));
    // The cases run in order on the same tables, so each sees the rows left by the ones before it.
    // The refusal cases come last and must change nothing.
    const Case cases[] = {
        {"INSERT INTO T (NR, NUME, SUMA, DATA, ACHITAT) VALUES (7, 'Maria', 12.345, ?, ?)",
         {day, Value::boolean(true)}},
        {"INSERT INTO T (NR, NUME) VALUES (?, ?), (9, 'Ţara  ')", {Value::number(8), Value::text("Țara")}},
        {"INSERT INTO T (NR) VALUES (10)", {}},
        {"INSERT INTO T VALUES (11, 'Dan', ' 7.5 ', '', 'DA')", {}},
        {"INSERT INTO T (NR, SUMA) VALUES (12, 99999.99), (13, -9999.99), (14, ?)", {Value::text("")}},
        {"INSERT INTO T (SUMA, NR, NUME) SELECT TAXA * 2, NR + 100, SAT FROM R WHERE TAXA > 1", {}},
        {"INSERT INTO T (NR, NUME, SUMA) SELECT p.NR + 200, r.SAT, r.TAXA FROM T p LEFT JOIN R r ON r.NR = p.NR "
         "WHERE p.NR < 7",
         {}},
        {"UPDATE T SET SUMA = SUMA * 2 - 1, NUME = 'Nou' WHERE NR IN (1, 2, 3)", {}},
        {"UPDATE T SET SUMA = ?, DATA = ? WHERE DATA IS NULL", {Value::text(""), Value::text("01.02.2026")}},
        {"UPDATE T x SET NUME = x.NUME WHERE x.NR = 4", {}},
        {"UPDATE R r SET TAXA = (SELECT MAX(SUMA) FROM T p WHERE p.NR = r.NR) WHERE r.SAT = 'Deal'", {}},
        {"DELETE FROM T WHERE NUME LIKE 'I%' OR NR > 200", {}},
        {"DELETE FROM R r WHERE r.NR NOT IN (SELECT NR FROM T WHERE SUMA IS NOT NULL)", {}},
        {"DELETE FROM T WHERE NR > 1000", {}},
        {"INSERT INTO T (NR, SUMA) VALUES (20, 100000)", {}, Case::SameMessage},
        {"INSERT INTO T (NR, SUMA) VALUES (20, 1), (21, -10000)", {}, Case::SameMessage},
        {"INSERT INTO T (NR, SUMA) VALUES (20, 99999.995)", {}, Case::SameMessage},
        {"INSERT INTO T (NR, SUMA) VALUES (20, ?)", {Value::number(123456)}, Case::SameMessage},
        {"INSERT INTO T (NR, SUMA) VALUES (20, 'abc')", {}, Case::SameMessage},
        {"INSERT INTO T (NR, NUME) VALUES (20, 'Constantinescu')", {}, Case::SameMessage},
        {"UPDATE T SET NR = ? WHERE NR = 3", {Value::number(100000)}, Case::SameMessage},
        {"UPDATE T SET SUMA = SUMA * 1000 WHERE SUMA > 100", {}, Case::Refused},
        {"UPDATE T SET SUMA = SUMA + 99990", {}, Case::Refused},
        {"INSERT INTO T (NR, SUMA) SELECT NR, TAXA * 100000 FROM R", {}, Case::Refused},
    };
    // Engine first, then server, on the same text and values. Both therefore start from tables
    // that matched after the previous case.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sql);
        const std::string text = statement(c.sql);
        const auto engine = writeOnEngine(text, c.values);
        const auto onServer = writeOnServer(text, c.values);
        // Row counts are compared only for writes that both backends accepted.
        if (c.outcome == Case::Written) {
            EXPECT_EQ(engine.first, "");
            EXPECT_EQ(onServer.first, "");
            EXPECT_EQ(onServer.second, engine.second);
        } else {
            EXPECT_NE(engine.first, "");
            EXPECT_NE(onServer.first, "");
            // The server's refusal must come from running the statement, not from a translator
            // refusal beginning with "Not translated".
            EXPECT_EQ(onServer.first.rfind("Not translated", 0), std::string::npos) << onServer.first;
            if (c.outcome == Case::SameMessage) {
                EXPECT_EQ(onServer.first, engine.first);
            }
        }
        // Checked after every case, refused ones included, so a partial write on either side shows
        // up at the case that made it.
        expectSameTables();
    }
}

} // namespace
