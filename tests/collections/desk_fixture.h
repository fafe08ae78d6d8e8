/*
 * Gives each desk test an empty data folder in a temporary directory, with the ten tables the desk
 * uses, one household (kIdgos) and the settings counters and receipt series the tests expect. When
 * deskOnServer() holds, the folder's tables are first attached to a fresh schema on a PostgreSQL
 * server. Derived tests call DeskFixture::SetUp first, then put rows in through addGroup,
 * addClaimRow, addDebitRow and addCode, and read results back through number and count on db. The
 * add helpers take their ids from one counter, so ids stay distinct across tables within a test.
 * TearDown detaches the folder and drops every schema attachToServer made.
 */
#pragma once
// A small data folder for the cashier's desk: the tables it reads and writes, one household
// and helpers that add its balance rows, claims, debit changes and budget codes.

#include "base/date.h"
#include "base/ini_file.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "engine/server/server_backend.h"
#include "engine/server/server_connection.h"
#include "storage/schema.h"
#include "storage/settings_store.h"
#include "support/scripted_interaction.h"
#include "support/temp_dir.h"
#include "support/throwaway_server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace kadrela::testing {

// The text must parse, because the result is dereferenced with no check: a dd.mm.yyyy text such as
// "15.05.2013", as the tests write them.
inline base::Date day(const char *text) { return *base::Date::parse(text); }

// The desk's tests run with the data folder's tables on a PostgreSQL server when
// KADRELA_TEST_SERVER names one, or when KADRELA_DESK_ON_SERVER=1 (a throwaway cluster
// for the run). The same tests, the same expected results.
inline bool deskOnServer()
{
    // An empty KADRELA_TEST_SERVER counts as unset.
    const char *given = std::getenv("KADRELA_TEST_SERVER");
    const char *asked = std::getenv("KADRELA_DESK_ON_SERVER");
    // KADRELA_DESK_ON_SERVER must be exactly "1"; any other value leaves the tables local.
    return (given && *given) || (asked && std::string(asked) == "1");
}

inline ThrowawayServer &deskServer()
{
    // A function-local static: one throwaway server for the whole test process, built on first use
    // and shared by every test that attaches to it.
    static ThrowawayServer server;
    return server;
}

// Each test object has its own TempDir, so dataDir and appDir are fresh for every test; tests
// drive the code through db and check what it asked or reported through ui.
class DeskFixture : public ::testing::Test {
protected:
    // The household every helper writes for unless told otherwise; its ROL text is "7", the same
    // ROL that addGroup and addClaimRow write.
    static constexpr int64_t kIdgos = 7;

    void SetUp() override
    {
        // Attaching comes before the CREATE statements below, so that while attached the tables
        // are made in the new schema.
        if (deskOnServer())
            attachToServer();
        std::filesystem::create_directories(dataDir());
        std::filesystem::create_directories(appDir());
        // The tables every desk test needs; a test that needs more, such as ChitAnul.dbf, creates
        // it in its own SetUp.
        for (const char *t : {"Gospodar.dbf", "SoldCalc.dbf", "Datorii.dbf", "Debit.dbf", "Chitante.dbf",
                              "UndelSold.dbf", "UndelDat.dbf", "UndelDebit.dbf", "CODCL.dbf", "Jurnal.dbf"})
            db.execute(storage::createTableStatement(dataDir(), *storage::findTable(t)));
        addHousehold(kIdgos, "FIZICA", "NU");
        // These values set what the tests expect: the first stored document gets IDCHIT 500, and a
        // receipt by ADMIN gets series AB and number 41, as NoDebitTest's rows show.
        ini().write("SERVER", "IDANUL", "100");
        ini().write("SERVER", "IDCHIT", "500");
        ini().write("SERVER", "IDDAT", "900");
        ini().write("ADMIN", "SERIA", "AB");
        ini().write("ADMIN", "CHIT", "41");
    }

    void TearDown() override
    {
        // m_schemas stays empty unless attachToServer ran, so local runs have nothing to undo
        // here.
        if (m_schemas.empty())
            return;
        engine::server::detachFolder(dataDir());
        // One connection, made from the first schema's connection string, drops every schema this
        // test made; CASCADE takes their tables with them.
        engine::server::Connection server(m_schemas.front());
        for (const std::string &connection : m_schemas)
            server.execute("DROP SCHEMA IF EXISTS "
                           + engine::server::quoteIdentifier(engine::server::parseConnectionString(connection).schema)
                           + " CASCADE");
    }

    // The data folder's tables in a new schema of the test server, made empty.
    void attachToServer()
    {
        static int made = 0;
        // The process id and a per-process count, for example desk_4242_1 and then desk_4242_2,
        // keep parallel test processes on one server, and successive attaches in one process,
        // apart.
        const std::string schema = "desk_" + std::to_string(::getpid()) + "_" + std::to_string(++made);
        const std::string connection = deskServer().connectionString() + "?schema=" + schema;
        {
            engine::server::Connection server(connection);
            // Dropping first clears a schema left behind by an earlier process that had the same
            // pid.
            server.execute("DROP SCHEMA IF EXISTS " + engine::server::quoteIdentifier(schema) + " CASCADE");
            server.execute("CREATE SCHEMA " + engine::server::quoteIdentifier(schema));
        }
        // Recorded as soon as the schema exists; TearDown drops each recorded schema.
        m_schemas.push_back(connection);
        std::filesystem::create_directories(dataDir());
        engine::server::attachFolder(dataDir(), connection);
    }

    std::filesystem::path dataDir() const { return dir.path() / "Data"; }
    std::filesystem::path appDir() const { return dir.path() / "App"; }
    // The table's path quoted for SQL, so statements can be built by concatenation.
    std::string table(const char *file) const { return base::quoteSql(storage::tablePath(dataDir(), file)); }
    // A new IniFile object is built from the settings path on every call.
    base::IniFile ini() const { return base::IniFile(storage::settingsIniPath(dataDir())); }

    void addHousehold(int64_t idgos, const std::string &tip, const std::string &notax)
    {
        // ROL is the household id as text; name, CNP and address are fixed.
        db.execute("INSERT INTO " + table("Gospodar.dbf") + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, NOTAX) VALUES ("
                   + std::to_string(idgos) + ", \"DEALU\", \"" + std::to_string(idgos) + "\", \"POP ION\", \"1800101123456\", \"STR. MARE 1\", "
                   + base::quoteSql(tip) + ", " + base::quoteSql(notax) + ")");
    }
    void setHousehold(const std::string &assignments)
    {
        // assignments is pasted as it is after SET, and the update always targets kIdgos.
        db.execute("UPDATE " + table("Gospodar.dbf") + " SET " + assignments + " WHERE IDGOS=" + std::to_string(kIdgos));
    }

    // The defaults describe a building tax group with nothing owed; tests set only the amounts
    // they need, for example {.suma = 200, .rest = 150}.
    struct Group {
        const char *grupa = "Impozit pe cladiri";
        int64_t suma = 0, rest = 0, reduc = 0, scutire = 0, dator = 0, depoz = 0, major = 0;
    };
    int64_t addGroup(const Group &g, int64_t idgos = kIdgos)
    {
        const int64_t idres = ++m_nextId;
        const auto n = [](int64_t v) { return std::to_string(v); };
        // DATOR, DEPOZ and MAJOR are also written to DATORI, DEPOZI and MAJORI, so each row starts
        // with equal current and initial values; SATUL and ROL stay DEALU and 7 whatever idgos is.
        db.execute("INSERT INTO " + table("SoldCalc.dbf")
                   + " (IDRES, IDGOS, SATUL, ROL, GRUPA, SUMA, REST, REDUC, SCUTIRE, DATOR, DEPOZ, MAJOR, DATORI, DEPOZI, MAJORI, TIP) VALUES ("
                   + n(idres) + ", " + n(idgos) + ", \"DEALU\", \"7\", " + base::quoteSql(g.grupa) + ", " + n(g.suma) + ", "
                   + n(g.rest) + ", " + n(g.reduc) + ", " + n(g.scutire) + ", " + n(g.dator) + ", " + n(g.depoz) + ", "
                   + n(g.major) + ", " + n(g.dator) + ", " + n(g.depoz) + ", " + n(g.major) + ", \"I\")");
        return idres;
    }
    int64_t addClaimRow(const char *grupa, int64_t suma, int64_t rest, int64_t reduc = 0, const char *docjus = "PV 12")
    {
        const int64_t iddat = ++m_nextId;
        const auto n = [](int64_t v) { return std::to_string(v); };
        // Always written for kIdgos; SUMA and REST are copied into SUMA2 and RESTINI, and GRUPA
        // doubles as DENUM.
        db.execute("INSERT INTO " + table("Datorii.dbf")
                   + " (IDDAT, IDGOS, DINDATA, SATUL, ROL, GRUPA, DENUM, DOCJUS, NR, SUMA, REST, REDUC, TIP, SUMA2, RESTINI) VALUES ("
                   + n(iddat) + ", " + n(kIdgos) + ", \"10.02.2013\", \"DEALU\", \"7\", " + base::quoteSql(grupa) + ", "
                   + base::quoteSql(grupa) + ", " + base::quoteSql(docjus) + ", 12, " + n(suma) + ", " + n(rest) + ", "
                   + n(reduc) + ", \"M\", " + n(suma) + ", " + n(rest) + ")");
        return iddat;
    }
    int64_t addDebitRow(const char *grupa, const char *categ, int64_t sumac, const char *pendata,
                        const char *docjus = "Contract 3")
    {
        const int64_t iddeb = ++m_nextId;
        const auto n = [](int64_t v) { return std::to_string(v); };
        // SUMAINI and SUMAC both start at sumac, and DENUM is left empty.
        db.execute("INSERT INTO " + table("Debit.dbf")
                   + " (IDDEB, IDGOS, GRUPA, DOCJUS, NR, CATEG, DENUM, DINDATA, PENDATA, SUMAINI, SUMAC) VALUES ("
                   + n(iddeb) + ", " + n(kIdgos) + ", " + base::quoteSql(grupa) + ", " + base::quoteSql(docjus) + ", 3, "
                   + base::quoteSql(categ) + ", \"\", \"01.02.2013\", " + base::quoteSql(pendata) + ", " + n(sumac) + ", "
                   + n(sumac) + ")");
        return iddeb;
    }
    void addCode(const char *grupa, const char *codclf, const char *codclj, const char *tip = "I")
    {
        // IDCOD comes from the shared counter; CODCLF and CODCLJ are stored as given.
        db.execute("INSERT INTO " + table("CODCL.dbf") + " (IDCOD, GRUPA, CODCLF, CODCLJ, TIP) VALUES ("
                   + std::to_string(++m_nextId) + ", " + base::quoteSql(grupa) + ", " + base::quoteSql(codclf) + ", "
                   + base::quoteSql(codclj) + ", " + base::quoteSql(tip) + ")");
    }

    // One whole number read back.
    int64_t number(const std::string &sql) const
    {
        auto rs = db.query(sql);
        rs.first();
        // Reads the first column of the first row. A NULL reads as 0, and a fractional value is
        // rounded half away from zero, so 2.5 gives 3.
        return std::llround(rs.value(0).isNull() ? 0.0 : rs.number(rs.columnName(0)));
    }
    int64_t count(const char *file, const std::string &where = "") const
    {
        // where is appended as it is; an empty where counts every row.
        return number("SELECT COUNT(*) FROM " + table(file) + (where.empty() ? "" : " WHERE " + where));
    }

    TempDir dir;
    engine::Database db;
    ScriptedInteraction ui;

private:
    // Shared by every add helper: the first id handed out is 1001, and each later one is one
    // higher, whichever table it goes to.
    int64_t m_nextId = 1000;
    std::vector<std::string> m_schemas; // the connections of the schemas this test made
};

} // namespace kadrela::testing
