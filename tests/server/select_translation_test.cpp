#include "engine/database.h"
#include "engine/error.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/select_translation.h"
#include "engine/sql/parser.h"
#include "server_fixture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

using kadrela::base::Date;
using kadrela::engine::Database;
using kadrela::engine::Error;
using kadrela::engine::ResultSet;
using kadrela::engine::Value;
using namespace kadrela::engine::server;
namespace sql = kadrela::engine::sql;

std::string lowerAscii(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// One table on both backends: blanks, trailing blanks, case, NULL numbers and dates.
class SelectOnBothBackends : public kadrela::testing::ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        if (HasFatalFailure())
            return;
        path = (folder / "Plati.dbf").string();
        Database db;
        db.execute("CREATE TABLE \"" + path + "\" (NR DECIMAL(5,0), NUME CHAR(10), SUMA DECIMAL(8,2), DATA DATE, ACHITAT BOOLEAN)");
        const auto day = [](int d) { return Value::date(*Date::fromYmd(2026, 3, d)); };
        db.insertRows("INSERT INTO \"" + path + "\" (NR, NUME, SUMA, DATA, ACHITAT) VALUES (?, ?, ?, ?, ?)",
                      {{Value::number(1), Value::text("Ion"), Value::number(10.5), day(2), Value::boolean(true)},
                       {Value::number(2), Value::text("ION"), Value::number(250), day(1), Value::boolean(false)},
                       {Value::number(3), Value::text(""), Value(), Value(), Value()},
                       {Value::number(4), Value::text("Ştefan"), Value::number(-3.25), day(2), Value::boolean(true)},
                       {Value::number(5), Value::text("Ion Vasile"), Value(), day(9), Value::boolean(false)},
                       {Value::number(6), Value::text("ana"), Value::number(10.5), Value(), Value::boolean(true)}});
        server = std::make_unique<Connection>(connection());
        importDataFolder(*server, folder.path());
    }

    // The statement with T standing for the table.
    std::string statement(std::string text) const
    {
        for (size_t at; (at = text.find(" T")) != std::string::npos && (at + 2 == text.size() || text[at + 2] == ' ');)
            text.replace(at, 2, " \"" + path + "\"");
        return text;
    }

    ResultSet onServer(const std::string &text, const std::vector<Value> &values)
    {
        const sql::Statement parsed = sql::parseReused(text, &values);
        const auto translated = translateSelect(std::get<sql::SelectStmt>(parsed), [&](const std::string &table) {
            for (const auto &t : schemaTables(*server))
                if (t.name == table)
                    return t.fields;
            throw Error("no table " + table);
        });
        return server->query(translated.sql, translated.parameters);
    }

    kadrela::testing::TempDir folder;
    std::string path;
    std::unique_ptr<Connection> server;
};

TEST_F(SelectOnBothBackends, GiveTheSameRows)
{
    struct Case {
        const char *sql;
        std::vector<Value> values;
    };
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
        {"SELECT NR FROM T ORDER BY DATA, NR DESC", {}},
        {"SELECT COUNT(*) AS N, SUM(SUMA) AS S, MAX(SUMA), MIN(DATA), COUNT(DATA) FROM T", {}},
        {"SELECT COUNT(*), SUM(SUMA), MAX(DATA), COUNT(NUME) FROM T WHERE NR > 100", {}},
    };
    for (const auto &c : cases) {
        const std::string text = statement(c.sql);
        SCOPED_TRACE(c.sql);
        ResultSet expected = Database().query(text, c.values);
        ResultSet got;
        try {
            got = onServer(text, c.values);
        } catch (const Error &e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        if (got.columnCount() != expected.columnCount() || got.recordCount() != expected.recordCount()) {
            ADD_FAILURE() << got.recordCount() << " rows of " << got.columnCount() << " columns, expected "
                          << expected.recordCount() << " of " << expected.columnCount();
            continue;
        }
        for (int column = 0; column < expected.columnCount(); ++column)
            EXPECT_EQ(lowerAscii(got.columnName(column)), lowerAscii(expected.columnName(column)));
        for (expected.first(), got.first(); !expected.eof(); expected.next(), got.next())
            for (int column = 0; column < expected.columnCount(); ++column)
                EXPECT_EQ(got.value(column), expected.value(column))
                    << "row " << expected.position() << " column " << expected.columnName(column) << ": "
                    << got.value(column).asText() << " instead of " << expected.value(column).asText();
    }
}

TEST_F(SelectOnBothBackends, WhatWouldMeanSomethingElseIsRefused)
{
    const char *cases[] = {
        "SELECT NUME FROM T ORDER BY NUME",
        "SELECT NR FROM T WHERE NUME > 'B'",
        "SELECT MIN(NUME) FROM T",
        "SELECT NR FROM T WHERE NUME = 1",
        "SELECT NUME + 'x' FROM T",
        "SELECT UPPER(NUME) FROM T",
        "SELECT NR FROM T WHERE NR IN (SELECT NR FROM T)",
        "SELECT NR, COUNT(*) FROM T GROUP BY NR",
        "SELECT NR, COUNT(*) FROM T",
        "SELECT a.NR FROM T a, T b",
        "SELECT DISTINCT NR FROM T",
    };
    for (const char *c : cases) {
        try {
            onServer(statement(c), {});
            ADD_FAILURE() << "translated: " << c;
        } catch (const Error &e) {
            EXPECT_EQ(std::string(e.what()).rfind("Not translated for the server: ", 0), 0u) << c << " gave: " << e.what();
        }
    }
}

} // namespace
