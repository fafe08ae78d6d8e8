/*
 * Tests the server connection layer. parseConnectionString splits a text into what libpq reads and
 * a lowercased schema name, or refuses it with a reason, and a Connection to a port with no server
 * reports the refusal. Against a live server, the ServerValues fixture creates the connection's
 * schema and a fresh table t in it. The tests then check that parameters sent through query,
 * execute, executeForEach and copyRows read back as the engine's Value types, and that a failing
 * row or transaction leaves no rows behind.
 */
#include "engine/error.h"
#include "engine/server/server_connection.h"
#include "server_fixture.h"

#include <gtest/gtest.h>

namespace {

using kadrela::base::Date;
using kadrela::engine::Error;
using kadrela::engine::FieldInfo;
using kadrela::engine::Value;
using namespace kadrela::engine::server;

// The schema is taken out whether it comes as a URI query parameter, percent-decoded and with the
// other parameters kept in order, or as a key=value pair. It is lowercased, so "Town_2026" gives
// "town_2026".
TEST(ConnectionString, SchemaIsTakenOutOfWhatLibpqReads)
{
    struct Case {
        const char *text;
        const char *conninfo;
        const char *schema;
    };
    // In key=value form the remaining values come back single-quoted: "host=h port=5" becomes
    // "host='h' port='5'". Blanks around "=" are accepted, and an escaped quote inside a value is
    // kept as written.
    const Case cases[] = {
        {"postgresql://u@h:5/db?schema=Town_2026", "postgresql://u@h:5/db", "town_2026"},
        {"postgres://h/db?sslmode=disable&schema=t&connect_timeout=3", "postgres://h/db?sslmode=disable&connect_timeout=3", "t"},
        {"postgresql://h/db?schema=t%5Fx", "postgresql://h/db", "t_x"},
        {"host=h port=5 dbname='my db' schema=t", "host='h' port='5' dbname='my db'", "t"},
        {"  schema = t host=h password='it\\'s'", "host='h' password='it\\'s'", "t"},
    };
    for (const auto &c : cases) {
        const ServerAddress address = parseConnectionString(c.text);
        EXPECT_EQ(address.conninfo, c.conninfo) << c.text;
        EXPECT_EQ(address.schema, c.schema) << c.text;
    }
}

// Each bad text must throw an Error whose message contains the reason. A percent-encoded quote
// (%22) is decoded before the schema name is checked, so it is refused like a plain quote.
TEST(ConnectionString, BadOnesAreRefusedWithTheReason)
{
    struct Case {
        const char *text;
        const char *message;
    };
    const Case cases[] = {
        {"postgresql://h/db", "Connection string names no schema"},
        {"host=h dbname=d", "Connection string names no schema"},
        {"host=h schema=1abc", "Schema name is not valid: 1abc"},
        {"postgresql://h/db?schema=a;drop", "Schema name is not valid: a;drop"},
        {"postgresql://h/db?schema=%22x%22", "Schema name is not valid: \"x\""},
        {"C:\\Date", "Connection string is not valid: \"C:\\Date\""},
        {"host=h bogus=1 schema=t", "Connection string is not valid: invalid connection option \"bogus\""},
        {"host=h dbname='x schema=t", "Connection string is not valid: the quoted value of dbname is not closed"},
        {"host schema=t", "Connection string is not valid: \"host\" has no value"},
    };
    for (const auto &c : cases) {
        try {
            parseConnectionString(c.text);
            // ADD_FAILURE rather than FAIL, so the loop still checks the remaining cases.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Error &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.text << " gave: " << e.what();
        }
    }
}

TEST(ServerConnection, NoServerThereIsReportedAsSuch)
{
    try {
        // Port 1 on the loopback address, with connect_timeout bounding the wait if nothing
        // answers.
        Connection connection("postgresql://kadrela@127.0.0.1:1/postgres?schema=t&connect_timeout=5");
        ADD_FAILURE() << "connected to nothing";
    } catch (const Error &e) {
        // rfind with position 0 returns 0 only when the message begins with the prefix.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot connect to the server: ", 0), 0u) << e.what();
        EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
    }
}

class ServerValues : public kadrela::testing::ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // After a fatal failure in the fixture's own SetUp, creating the schema and table is
        // skipped.
        if (HasFatalFailure())
            return;
        server = std::make_unique<Connection>(connection());
        server->execute("CREATE SCHEMA " + quoteIdentifier(server->schema()));
        // Each field is name, dBase type letter, length and decimals, and columnType gives its
        // server column. The error cases below show 'C' of 6 becoming character(6).
        const std::vector<FieldInfo> fields = {
            {"NUME", 'C', 6, 0}, {"SUMA", 'N', 8, 2}, {"DATA", 'D', 8, 0}, {"ACTIV", 'L', 1, 0}, {"NOTE", 'M', 10, 0}};
        std::string columns;
        for (const auto &f : fields)
            columns += std::string(columns.empty() ? "" : ", ") + f.name + " " + columnType(f);
        // nr comes first, so the $1..$6 placeholders of the inserts map to nr followed by the five
        // fields in this order.
        server->execute("CREATE TABLE t (NR integer, " + columns + ")");
    }
    std::unique_ptr<Connection> server;
};

TEST_F(ServerValues, ValuesTravelApartFromTheTextAndReadBackAsTheEngineHoldsThem)
{
    const auto day = *Date::fromYmd(2026, 3, 1);
    const auto early = *Date::fromYmd(1900, 1, 1);
    // executeForEach runs the statement once per parameter row and returns the rows affected, here
    // 3. Row 2 sends default Values, which must read back as default Values.
    EXPECT_EQ(server->executeForEach("INSERT INTO t VALUES ($1, $2, $3, $4, $5, $6)",
                                     {{Value::number(1), Value::text("ab"), Value::number(12.5), Value::date(day),
                                       Value::boolean(true), Value::text("lung")},
                                      {Value::number(2), Value::text(""), Value(), Value(), Value(), Value::text("")},
                                      {Value::number(3), Value::text("ş'\"; x"), Value::number(-0.01), Value::date(early),
                                       Value::boolean(false), Value::text("ţ ")}}),
              3);
    auto rs = server->query("SELECT nume, suma, data, activ, note FROM t ORDER BY nr");
    ASSERT_EQ(rs.recordCount(), 3);
    // The third note is sent as "ţ " and is expected back without its trailing blank.
    const std::vector<std::vector<Value>> expected = {
        {Value::text("ab"), Value::number(12.5), Value::date(day), Value::boolean(true), Value::text("lung")},
        {Value::text(""), Value(), Value(), Value(), Value::text("")},
        {Value::text("ş'\"; x"), Value::number(-0.01), Value::date(early), Value::boolean(false), Value::text("ţ")}};
    for (int row = 0; row < 3; ++row, rs.next())
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(rs.value(column), expected[row][column])
                << "row " << row << " column " << column << ": " << rs.value(column).asText();

    // CHAR comparison ignores trailing blanks and keeps case, as in the dBase tables.
    EXPECT_EQ(server->query("SELECT nr FROM t WHERE nume = $1", {Value::text("ab   ")}).recordCount(), 1);
    // Comparison keeps case, so "AB" matches none of the rows.
    EXPECT_EQ(server->query("SELECT nr FROM t WHERE nume = $1", {Value::text("AB")}).recordCount(), 0);
    // nr <> 2 selects rows 1 and 3. The sum is then 13.5 + 0.99 = 14.49, with row 2's empty suma
    // left out of sum.
    EXPECT_EQ(server->execute("UPDATE t SET suma = suma + $1 WHERE nr <> $2", {Value::number(1), Value::number(2)}), 2);
    EXPECT_EQ(server->query("SELECT sum(suma) FROM t").value(0), Value::number(14.49));
}

// Server refusals surface as Error carrying the server's text. The final count shows that none of
// the refused inserts stored a row.
TEST_F(ServerValues, ErrorsCarryTheServersMessage)
{
    struct Case {
        std::vector<Value> row;
        const char *message;
    };
    const Case cases[] = {
        {{Value::text("abcdefg"), Value::number(1)}, "value too long for type character(6)"},
        {{Value::text("a"), Value::number(1000000)}, "numeric field overflow"},
        {{Value::text("a"), Value::text("unu")}, "invalid input syntax for type numeric: \"unu\""},
    };
    for (const auto &c : cases) {
        try {
            server->execute("INSERT INTO t (nume, suma) VALUES ($1, $2)", c.row);
            ADD_FAILURE() << "stored: " << c.row[0].asText();
        } catch (const Error &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    try {
        server->query("SELECT nimic FROM t");
        ADD_FAILURE();
    } catch (const Error &e) {
        // An unknown column gives exactly the server's message, with nothing added around it.
        EXPECT_EQ(std::string(e.what()), "column \"nimic\" does not exist");
    }
    EXPECT_EQ(server->query("SELECT count(*) FROM t").value(0), Value::number(0));
}

// The row inserted before the transaction stays. Rows 2 and 3, written inside it, go when row 4's
// nine-character name is refused.
TEST_F(ServerValues, ATransactionLeftByAnErrorLeavesNothing)
{
    server->execute("INSERT INTO t (nr) VALUES (1)");
    try {
        ServerTransaction transaction(*server);
        server->execute("INSERT INTO t (nr) VALUES (2)");
        // The second row fails: the whole transaction goes, the first row of it too.
        server->executeForEach("INSERT INTO t (nr, nume) VALUES ($1, $2)",
                               {{Value::number(3), Value::text("ok")}, {Value::number(4), Value::text("prea lung")}});
        // Never reached, so the transaction is left without a commit and none of its rows survive,
        // leaving count 1.
        transaction.commit();
        ADD_FAILURE() << "committed";
    } catch (const Error &) {
    }
    EXPECT_EQ(server->query("SELECT count(*), max(nr) FROM t").value(0), Value::number(1));
    {
        // Here commit runs before the scope ends, so row 5 is kept and max(nr) becomes 5.
        ServerTransaction transaction(*server);
        server->execute("INSERT INTO t (nr) VALUES (5)");
        transaction.commit();
    }
    EXPECT_EQ(server->query("SELECT max(nr) FROM t").value(0), Value::number(5));
}

TEST_F(ServerValues, ManyRowsAreStoredAllOrNone)
{
    // More rows than one batch of answers; one late row does not fit its field.
    std::vector<std::vector<Value>> rows;
    // Row 650, at index 649, gets a nine-character name that character(6) refuses.
    for (int i = 1; i <= 700; ++i)
        rows.push_back({Value::number(i), Value::text(i == 650 ? "prea lung" : "r" + std::to_string(i))});
    try {
        server->executeForEach("INSERT INTO t (nr, nume) VALUES ($1, $2)", rows);
        ADD_FAILURE() << "stored a value too long";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("value too long for type character(6)"), std::string::npos) << e.what();
    }
    // Even the 649 rows before the bad one are gone.
    EXPECT_EQ(server->query("SELECT count(*) FROM t").value(0), Value::number(0));

    rows[649][1] = Value::text("r650");
    EXPECT_EQ(server->executeForEach("INSERT INTO t (nr, nume) VALUES ($1, $2)", rows), 700);
    // Each stored name must be 'r' followed by its own number. The sum of 1..700 is 700 * 701 / 2
    // = 245350.
    auto rs = server->query("SELECT count(*), sum(nr) FROM t WHERE nume = 'r' || nr::text");
    EXPECT_EQ(rs.value(0), Value::number(700));
    EXPECT_EQ(rs.value(1), Value::number(700 * 701 / 2));
}

TEST_F(ServerValues, RowsCopiedReadBackAsTheyWereAndAFaultyOneStoresNone)
{
    // Every kind of value, texts with the characters COPY's text form escapes, and more
    // rows than one piece of the stream.
    const auto day = *Date::fromYmd(2026, 3, 1);
    // Row 1's note holds a tab, a newline, a carriage return and a backslash. Row 3's name is the
    // two characters \N, which must come back as text, not as an empty value.
    std::vector<std::vector<Value>> rows = {
        {Value::number(1), Value::text("a\\b"), Value::number(-12.5), Value::date(day), Value::boolean(true),
         Value::text("x\ty\nz\r\\N")},
        {Value::number(2), Value::text(""), Value(), Value(), Value(), Value::text("")},
        {Value::number(3), Value::text("\\N"), Value::number(0.01), Value::date(*Date::fromYmd(1900, 1, 1)),
         Value::boolean(false), Value::text("ţ")},
    };
    // i / 100.0 reaches 50 at i = 5000, within N 8,2, and "ş" plus at most three digits fits
    // character(6).
    for (int i = 4; i <= 5000; ++i)
        rows.push_back({Value::number(i), Value::text("ş" + std::to_string(i % 1000)), Value::number(i / 100.0), Value::date(day),
                        Value::boolean(i % 2 == 0), Value::text(std::string(20, 'x'))});
    const std::vector<std::string> columns = {"nr", "nume", "suma", "data", "activ", "note"};

    // A value its column refuses, late in the stream: nothing of the COPY stays.
    std::vector<std::vector<Value>> faulty = rows;
    // Index 4800 is the row with nr 4801, late in the stream.
    faulty[4800][1] = Value::text("prea lung");
    try {
        server->copyRows("t", columns, faulty);
        ADD_FAILURE() << "copied a value too long";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("value too long for type character(6)"), std::string::npos) << e.what();
    }
    EXPECT_EQ(server->query("SELECT count(*) FROM t").value(0), Value::number(0));

    // copyRows returns the number of rows copied.
    EXPECT_EQ(server->copyRows("t", columns, rows), 5000);
    auto rs = server->query("SELECT nr, nume, suma, data, activ, note FROM t ORDER BY nr");
    ASSERT_EQ(rs.recordCount(), 5000);
    // ASSERT_EQ stops at the first mismatch instead of reporting thousands of rows.
    for (size_t row = 0; row < rows.size(); ++row, rs.next())
        for (int column = 0; column < 6; ++column) {
            const Value &expected = rows[row][static_cast<size_t>(column)];
            ASSERT_EQ(rs.value(column), expected) << "row " << row << " column " << column << ": " << rs.value(column).asText();
        }
}

} // namespace
