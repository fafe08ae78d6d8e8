// engine::Database and engine::Transaction with a data folder attached to a server schema:
// statements go to the backend of the tables they name.
#include "engine/database.h"
#include "engine/error.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_backend.h"
#include "engine/table_files.h"
#include "engine/table_rows.h"
#include "engine/transaction.h"
#include "../cli/run_cli.h"
#include "server_fixture.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace kadrela::engine; // server:: is the engine's server backend

// A town folder imported into a schema and attached as `served` (an empty folder: its
// tables are the schema's), beside an application folder with a working table.
class AttachedFolder : public kadrela::testing::ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        if (HasFatalFailure())
            return;
        const std::string town = (source / "Plati.dbf").string();
        Database db;
        db.execute("CREATE TABLE \"" + town + "\" (NR DECIMAL(5,0), NUME CHAR(10), SUMA DECIMAL(7,2))");
        db.insertRows("INSERT INTO \"" + town + "\" (NR, NUME, SUMA) VALUES (?, ?, ?)",
                      {{Value::number(1), Value::text("Ion"), Value::number(10.5)},
                       {Value::number(2), Value::text("Ana"), Value::number(250)}});
        direct = std::make_unique<server::Connection>(connection());
        server::importDataFolder(*direct, source.path());
        server::attachFolder(served.path(), connection());
        plati = (served / "Plati.dbf").string();
        work = (application / "Lucru.dbf").string();
        db.execute("CREATE TABLE \"" + work + "\" (NR DECIMAL(5,0), SUMA DECIMAL(7,2))");
    }
    void TearDown() override
    {
        server::detachFolder(served.path());
        setLockWait(std::chrono::milliseconds(10000));
        setBusyHandler({});
    }

    double serverSum() { return direct->query("SELECT coalesce(sum(suma), 0) FROM plati").number(0); }
    int64_t workRows() { return Database().query("SELECT COUNT(*) FROM \"" + work + "\"").number(0); }

    kadrela::testing::TempDir source, served, application;
    std::unique_ptr<server::Connection> direct;
    std::string plati, work;
};

TEST_F(AttachedFolder, StatementsOnTheFoldersTablesRunOnTheServerAndWorkingTablesStayEmbedded)
{
    Database db;
    ResultSet rs = db.query("SELECT NR, NUME FROM \"" + plati + "\" WHERE SUMA > ? ORDER BY NR", {Value::number(5)});
    ASSERT_EQ(rs.recordCount(), 2);
    EXPECT_EQ(rs.text(1), "Ion");

    EXPECT_EQ(db.execute("INSERT INTO \"" + plati + "\" (NR, NUME, SUMA) VALUES (?, ?, ?)",
                         {Value::number(3), Value::text("Maria"), Value::number(1.25)}),
              1);
    EXPECT_EQ(db.execute("UPDATE \"" + plati + "\" SET SUMA = SUMA + 1 WHERE NR = 1"), 1);
    EXPECT_EQ(db.execute("DELETE FROM \"" + plati + "\" WHERE NR = 2"), 1);
    EXPECT_DOUBLE_EQ(serverSum(), 12.75);
    EXPECT_EQ(direct->query("SELECT nume FROM plati WHERE nr = 3").text(0), "Maria");
    EXPECT_FALSE(std::filesystem::exists(served / "Plati.dbf")) << "nothing is written to the attached folder";
    // The same statement text, run again, reuses the server's prepared statement.
    for (int nr = 1; nr <= 3; ++nr)
        db.query("SELECT NUME FROM \"" + plati + "\" WHERE NR = ?", {Value::number(nr)});

    EXPECT_EQ(db.execute("INSERT INTO \"" + work + "\" (NR, SUMA) VALUES (1, 2)"), 1);
    EXPECT_EQ(workRows(), 1);
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM \"" + plati + "\"").number(0), 2);
}

// A thread that knew the table's fields sees the fields another thread's ALTER TABLE made.
TEST_F(AttachedFolder, AnotherThreadsAlterTableIsSeenByThisThread)
{
    Database db;
    const std::string all = "SELECT * FROM \"" + plati + "\" ORDER BY NR";
    ASSERT_EQ(db.query(all).columnCount(), 3);
    std::thread([&] { Database().execute("ALTER TABLE \"" + plati + "\" ADD OBS CHAR(4), DROP SUMA"); }).join();
    ResultSet rs = db.query(all);
    ASSERT_EQ(rs.columnCount(), 3);
    EXPECT_EQ(rs.columnName(2), "OBS");
    EXPECT_EQ(rs.text(2), "") << "an added text field is blank in the rows there were";
    EXPECT_EQ(db.execute("UPDATE \"" + plati + "\" SET OBS = NR WHERE NR = 2"), 1);
    EXPECT_EQ(direct->query("SELECT obs FROM plati WHERE nr = 2").text(0), "2");
}

TEST_F(AttachedFolder, AStatementNamingTablesOfBothBackendsIsRefused)
{
    Database db;
    const std::vector<std::string> both = {
        "SELECT P.NR FROM \"" + plati + "\" P, \"" + work + "\" L WHERE P.NR = L.NR",
        "SELECT NR FROM \"" + plati + "\" WHERE NR IN (SELECT NR FROM \"" + work + "\")",
        "INSERT INTO \"" + work + "\" (NR, SUMA) SELECT NR, SUMA FROM \"" + plati + "\"",
        "UPDATE \"" + plati + "\" SET SUMA = (SELECT MAX(SUMA) FROM \"" + work + "\")",
    };
    for (const auto &statement : both) {
        try {
            db.execute(statement);
            ADD_FAILURE() << "ran: " << statement;
        } catch (const Error &e) {
            EXPECT_NE(std::string(e.what()).find("cannot name tables on the server"), std::string::npos) << e.what();
        }
    }
    EXPECT_DOUBLE_EQ(serverSum(), 260.5);
    EXPECT_EQ(workRows(), 0);
}

TEST_F(AttachedFolder, ATransactionKeepsOrDropsTheServersChangesWithTheEmbeddedOnes)
{
    Database db;
    {
        Transaction tx;
        db.execute("UPDATE \"" + plati + "\" SET SUMA = 0 WHERE NR = 1");
        db.execute("INSERT INTO \"" + work + "\" (NR, SUMA) VALUES (1, 10.5)");
        // Seen inside, not outside.
        EXPECT_DOUBLE_EQ(db.query("SELECT SUM(SUMA) FROM \"" + plati + "\"").number(0), 250);
        EXPECT_DOUBLE_EQ(server::Connection(connection()).query("SELECT sum(suma) FROM plati").number(0), 260.5);
    } // rolled back
    EXPECT_DOUBLE_EQ(serverSum(), 260.5);
    EXPECT_EQ(workRows(), 0);

    // The server and a folder cannot commit as one (the server committed, the folder's
    // write failing, would leave them disagreeing): a transaction that changes both stores
    // nothing and says so.
    {
        Transaction tx;
        db.execute("UPDATE \"" + plati + "\" SET SUMA = 0 WHERE NR = 1");
        db.execute("INSERT INTO \"" + work + "\" (NR, SUMA) VALUES (1, 10.5)");
        try {
            tx.commit();
            ADD_FAILURE() << "committed changes on both sides";
        } catch (const Error &e) {
            EXPECT_EQ(std::string(e.what()), "A transaction cannot change tables on the server and the table " + work
                                                 + " at once; nothing was stored");
        }
    }
    EXPECT_DOUBLE_EQ(serverSum(), 260.5);
    EXPECT_EQ(workRows(), 0);
    // Changes on one side, reads on the other, commit.
    for (const bool onServer : {true, false}) {
        Transaction tx;
        EXPECT_EQ(db.query("SELECT NR FROM \"" + (onServer ? work : plati) + "\"").recordCount(), onServer ? 0 : 2);
        db.execute(onServer ? "UPDATE \"" + plati + "\" SET SUMA = 0 WHERE NR = 1"
                            : "INSERT INTO \"" + work + "\" (NR, SUMA) VALUES (1, 10.5)");
        tx.commit();
    }
    EXPECT_DOUBLE_EQ(serverSum(), 250);
    EXPECT_EQ(workRows(), 1);

    // A statement that fails rolls the whole transaction back; commit says so.
    Transaction tx;
    db.execute("UPDATE \"" + plati + "\" SET SUMA = 1 WHERE NR = 2");
    EXPECT_THROW(db.execute("UPDATE \"" + plati + "\" SET SUMA = 123456.78 WHERE NR = 1"), Error);
    EXPECT_THROW(tx.commit(), Error);
    EXPECT_DOUBLE_EQ(serverSum(), 250);
}

TEST_F(AttachedFolder, InsertRowsStoresAllRowsOrNone)
{
    Database db;
    const std::string insert = "INSERT INTO \"" + plati + "\" (NR, NUME, SUMA) VALUES (?, ?, ?)";
    EXPECT_EQ(db.insertRows(insert, {{Value::number(3), Value::text("C"), Value::number(1)},
                                     {Value::number(4), Value(), Value()},
                                     {Value::number(5), Value::text("E"), Value::number(2)}}),
              3);
    EXPECT_DOUBLE_EQ(serverSum(), 263.5);
    EXPECT_THROW(db.insertRows(insert, {{Value::number(6), Value::text("F"), Value::number(1)},
                                        {Value::number(7), Value::text("G"), Value::number(100000)}}),
                 Error);
    EXPECT_EQ(direct->query("SELECT count(*) FROM plati").number(0), 5);
    {
        Transaction tx;
        db.insertRows(insert, {{Value::number(8), Value::text("H"), Value::number(1)}});
    }
    EXPECT_EQ(direct->query("SELECT count(*) FROM plati").number(0), 5);
}

// A table file left in the attached folder is not the table: rows appended to it would
// never reach the schema, and rows read from it would be stale.
TEST_F(AttachedFolder, RowsWithoutStatementsAreRefusedOnTheServersTables)
{
    std::filesystem::copy_file(source / "Plati.dbf", plati);
    const auto before = std::filesystem::file_size(plati);
    EXPECT_THROW(readTableRows(plati), Error);
    try {
        appendRows(plati, [](const AppendRow &append) { append({Value::number(3), Value::text("C"), Value()}); });
        ADD_FAILURE() << "appended to the file of a server's table";
    } catch (const Error &e) {
        EXPECT_EQ(std::string(e.what()), "Table is kept on the server, not in a file: " + plati);
    }
    EXPECT_EQ(std::filesystem::file_size(plati), before);
    EXPECT_EQ(direct->query("SELECT count(*) FROM plati").number(0), 2);
}

TEST_F(AttachedFolder, ARowAnotherConnectionHoldsGivesTheBusyQuestion)
{
    setLockWait(std::chrono::milliseconds(200));
    server::Connection other(connection());
    other.execute("BEGIN");
    other.query("SELECT * FROM plati WHERE nr = 1 FOR UPDATE");

    Database db;
    const std::string update = "UPDATE \"" + plati + "\" SET SUMA = 1 WHERE NR = 1";
    try {
        db.execute(update);
        ADD_FAILURE() << "updated a held row";
    } catch (const Error &e) {
        EXPECT_EQ(std::string(e.what()), "Table is busy: Plati.dbf is being changed by another program");
    }

    // Asked with the table's name; the holder lets go while the question is open.
    std::vector<std::string> asked;
    setBusyHandler([&](const std::string &table) {
        asked.push_back(table);
        other.execute("COMMIT");
        return true;
    });
    EXPECT_EQ(db.execute(update), 1);
    EXPECT_EQ(asked, std::vector<std::string>{"Plati.dbf"});
    EXPECT_DOUBLE_EQ(serverSum(), 251);

    // Inside a transaction that has already changed rows, the wait ends the transaction.
    other.execute("BEGIN");
    other.query("SELECT * FROM plati WHERE nr = 2 FOR UPDATE");
    {
        Transaction tx;
        db.execute("UPDATE \"" + plati + "\" SET SUMA = 5 WHERE NR = 1");
        try {
            db.execute("UPDATE \"" + plati + "\" SET SUMA = 5 WHERE NR = 2");
            ADD_FAILURE() << "updated a held row";
        } catch (const Error &e) {
            EXPECT_NE(std::string(e.what()).find("the transaction was rolled back"), std::string::npos) << e.what();
        }
        EXPECT_THROW(tx.commit(), Error);
    }
    other.execute("COMMIT");
    EXPECT_DOUBLE_EQ(serverSum(), 251);
}

// A schema imported before the tables kept their rows' order: the server check says so,
// and attaching it numbers the rows in the order the server holds them, so they keep it
// when rows change afterwards.
using ServerRowOrder = kadrela::testing::ServerTest;

TEST_F(ServerRowOrder, ATableWithoutTheRowOrderGetsItInTheServersOrderWhenAttached)
{
    server::Connection direct(connection());
    direct.execute("CREATE SCHEMA " + server::quoteIdentifier(direct.schema()));
    direct.execute("CREATE TABLE plati (nr numeric(5,0), nume char(10) NOT NULL DEFAULT '')");
    direct.execute("COMMENT ON TABLE plati IS 'Plati.dbf'");
    direct.execute("INSERT INTO plati VALUES (3, 'c'), (1, 'a'), (2, 'b')");
    direct.execute("UPDATE plati SET nume = 'a2' WHERE nr = 1"); // its row now lies last: 3, 2, 1

    kadrela::testing::TempDir work;
    const auto check = [&] {
        const kadrela::testing::CliRun run = kadrela::testing::runCli(work, "server check "
                                                                                       + kadrela::testing::shellQuoted(connection()));
        const size_t line = run.out.find("\nplati\t");
        return line == std::string::npos ? run.out : run.out.substr(line + 1, run.out.find('\n', line + 1) - line - 1);
    };
    EXPECT_NE(check().find("plati\t3\tnot a table of the program; rows in no kept order (no column kadrela_rand): the program numbers them"), std::string::npos)
        << check();

    kadrela::testing::TempDir served;
    server::attachFolder(served.path(), connection());
    const std::string plati = (served / "Plati.dbf").string();
    Database db;
    const auto order = [&] {
        std::string nrs;
        ResultSet rs = db.query("SELECT NR FROM \"" + plati + "\"");
        for (rs.first(); !rs.eof(); rs.next())
            nrs += std::to_string(static_cast<int>(rs.number(0)));
        return nrs;
    };
    EXPECT_EQ(order(), "321");
    // Rows changed or added afterwards keep their places, as in the table's file.
    db.execute("UPDATE \"" + plati + "\" SET NUME = 'c2' WHERE NR = 3");
    db.execute("INSERT INTO \"" + plati + "\" (NR, NUME) VALUES (4, 'd')");
    db.execute("UPDATE \"" + plati + "\" SET NUME = 'b2' WHERE NR = 2");
    EXPECT_EQ(order(), "3214");
    EXPECT_EQ(check(), "plati\t4\tnot a table of the program");

    // Another workstation attaching finds the order made and changes nothing.
    kadrela::testing::TempDir other;
    server::attachFolder(other.path(), connection());
    EXPECT_EQ(direct.query("SELECT string_agg(nr::text, '' ORDER BY kadrela_rand) FROM plati").text(0), "3214");
    server::detachFolder(other.path());
    server::detachFolder(served.path());
}

// The columns a household's rows are found by have an index on the server, or every such
// statement reads its whole table there: the import makes them, and attaching a schema
// that lacks them (imported before, or a table made since) makes them once.
using ServerKeyIndexes = kadrela::testing::ServerTest;

TEST_F(ServerKeyIndexes, TheImportAndTheAttachGiveTheHouseholdsTablesTheirIndexes)
{
    kadrela::testing::TempDir source;
    Database db;
    const std::string datorii = (source / "Datorii.dbf").string();
    db.execute("CREATE TABLE \"" + datorii + "\" (IDDAT DECIMAL(10,0), IDGOS DECIMAL(10,0), SUMA DECIMAL(8,2))");
    std::vector<std::vector<Value>> rows;
    for (int i = 1; i <= 300; ++i)
        rows.push_back({Value::number(i), Value::number(i % 30 + 1), Value::number(i * 1.5)});
    db.insertRows("INSERT INTO \"" + datorii + "\" (IDDAT, IDGOS, SUMA) VALUES (?, ?, ?)", rows);
    db.execute("CREATE TABLE \"" + (source / "Plati.dbf").string() + "\" (NR DECIMAL(5,0), IDGOS DECIMAL(10,0))");
    db.execute("CREATE TABLE \"" + (source / "Sate.dbf").string() + "\" (NR DECIMAL(5,0), SATUL CHAR(20))");

    server::Connection direct(connection());
    server::importDataFolder(direct, source.path());
    const auto indexed = [&] {
        std::string columns;
        ResultSet rs = direct.query("SELECT string_agg(c.relname || '.' || a.attname, ' ' ORDER BY c.relname || '.' || a.attname) FROM pg_index i"
                                    " JOIN pg_class c ON c.oid = i.indrelid JOIN pg_namespace n ON n.oid = c.relnamespace"
                                    " JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum = i.indkey[0] WHERE n.nspname = $1"
                                    " AND NOT i.indisprimary",
                                    {Value::text(direct.schema())});
        return rs.text(0);
    };
    const std::string wanted = "datorii.iddat datorii.idgos plati.idgos";
    EXPECT_EQ(indexed(), wanted);
    // A household's rows are read through its index, not by reading the table.
    direct.execute("SET enable_seqscan = off");
    ResultSet plan = direct.query("EXPLAIN SELECT * FROM datorii WHERE idgos = $1::numeric", {Value::number(7)});
    EXPECT_EQ(plan.text(0).find("Seq Scan"), std::string::npos) << plan.text(0);

    // A schema without them, as imported before: the first attach makes them, the next
    // finds them made.
    direct.execute("RESET enable_seqscan");
    ResultSet names = direct.query("SELECT string_agg(quote_ident(indexrelid::regclass::text), ', ') FROM pg_index i"
                                   " JOIN pg_class c ON c.oid = i.indrelid JOIN pg_namespace n ON n.oid = c.relnamespace"
                                   " WHERE n.nspname = $1 AND NOT i.indisprimary", {Value::text(direct.schema())});
    direct.execute("DROP INDEX " + names.text(0));
    ASSERT_EQ(indexed(), "");
    kadrela::testing::TempDir served;
    server::attachFolder(served.path(), connection());
    EXPECT_EQ(indexed(), wanted);
    EXPECT_TRUE(server::addKeyIndexes(direct).empty());
    EXPECT_DOUBLE_EQ(Database().query("SELECT SUM(SUMA) FROM \"" + (served / "Datorii.dbf").string() + "\" WHERE IDGOS=7").number(0),
                     (6 + 36 + 66 + 96 + 126 + 156 + 186 + 216 + 246 + 276) * 1.5);
    server::detachFolder(served.path());
}

} // namespace
