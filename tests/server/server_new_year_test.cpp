// The new fiscal year with last year's tables, this year's or both in server schemas: the
// same report, tables and files as the new year taken over between two folders, the files
// read back from the schema of a workstation whose only configuration is the connection
// string; and a new year that fails or is killed part-way leaves this year's schema, its
// files and its numbers as they were.
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_backend.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_files.h"
#include "file_bytes.h"
#include "scripted_interaction.h"
#include "served_home.h"
#include "server_fixture.h"
#include "storage/data_folder.h"
#include "yearend/new_year.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using kadrela::engine::server::Connection;
using namespace kadrela::testing;

// Last year's town (households, the transfer, collections, a house bought) and this
// year's installation, initialised and empty; made once for the file's tests.
class ServerNewYear : public kadrela::testing::ServerTest {
protected:
    static void SetUpTestSuite()
    {
        towns = new TempDir;
        setenv("KADRELA_REGISTRY", (*towns / "registry.ini").c_str(), 1);
        const auto in = [](const fs::path &home, const std::string &step) {
            const CliRun run = runCli(*towns, "--home " + shellQuoted(home.string()) + " " + step);
            if (run.exitCode != 0)
                failure += step + ": " + run.err;
        };
        for (const std::string step :
             {"init", "demo --households 40 --seed 7", "--today 15.01.2012 transfer --all",
              "--today 20.05.2012 collect --household 2 --pay 'Impozit pe cladiri=50'",
              "--today 02.10.2012 collect --household 3 --pay 'Impozit pe cladiri=30'",
              "--today 10.03.2012 debit add --household 2 --group 'Impozit pe cladiri' --categ Cumparare --date 10.03.2012"
              " --amount 120 --detail Cladire=Cladiri --detail SupCon1=45.5 --detail AnCon1=1990",
              "--today 11.03.2012 debit add --household 4 --group 'Impozit pe teren intravilan' --categ Vanzare"
              " --date 11.03.2012 --amount 40 --detail Categoria=Vie --detail Zona=A --detail Suprafata=0.2"})
            in(oldTown(), step);
        in(newTown(), "init");
    }
    static void TearDownTestSuite()
    {
        delete towns;
        towns = nullptr;
    }
    void SetUp() override
    {
        ServerTest::SetUp();
        ASSERT_TRUE(failure.empty()) << failure;
    }

    static fs::path oldTown() { return towns->path() / "2012"; }
    static fs::path newTown() { return towns->path() / "2013"; }

    // A copy of a town moved to the schema of connection, tables and files: the home keeps
    // only the connection string.
    std::unique_ptr<Home> servedCopy(const fs::path &town, const std::string &connectionString)
    {
        auto home = std::make_unique<Home>(town);
        serveFromSchema(*home, connectionString,
                        runCli(work, "server import " + shellQuoted((home->dir / "Data").string()) + " "
                                         + shellQuoted(connectionString)));
        return home;
    }

    // A schema of the file's own (the test's name leaves no room for a suffix).
    static std::string schema(const std::string &name)
    {
        return kadrela::testing::SharedServer::instance().server->connectionString() + "?schema=new_year_" + name;
    }

    static TempDir *towns;
    static std::string failure;
    TempDir work;
};

TempDir *ServerNewYear::towns = nullptr;
std::string ServerNewYear::failure;

// The files of a schema as a reader sees them (counters written in): each name with its
// length and a hash of its bytes, so that a difference names the file.
std::map<std::string, std::string> schemaFiles(const std::string &connectionString)
{
    Connection server(connectionString);
    std::map<std::string, std::string> files;
    for (const auto &file : kadrela::engine::server::schemaFiles(server))
        files[file.name] = std::to_string(file.bytes.size()) + " bytes, hash "
                           + std::to_string(std::hash<std::string>{}(file.bytes));
    return files;
}

// The numbers a schema keeps: its files' counters and the series', as "name=next" lines.
std::string schemaNumbers(const std::string &connectionString)
{
    const auto rows = Connection(connectionString).query("SELECT serie, urmator FROM kadrela_numere ORDER BY serie");
    std::string out;
    for (int row = 0; row < rows.rowCount(); ++row)
        out += rows.cell(row, 0).asText() + "=" + (rows.cell(row, 1).isNull() ? "" : rows.cell(row, 1).asText()) + "\n";
    return out;
}

TEST_F(ServerNewYear, TheNewYearOnASchemaGivesTheReportAndTablesItGivesOnAFolder)
{
    // Between two folders, as it always was.
    Home folder(newTown());
    const CliRun onFolders = folder.run("newyear --from " + shellQuoted(oldTown().string()));
    ASSERT_EQ(onFolders.exitCode, 0) << onFolders.err;
    ASSERT_NE(onFolders.out.find("Impozit pe cladiri\t"), std::string::npos) << onFolders.out;

    struct Case {
        const char *name;
        bool oldOnServer, newOnServer;
    };
    for (const Case c : {Case{"both years on the server", true, true}, Case{"last year's folder, this year's schema", false, true},
                         Case{"last year's schema, this year's folder", true, false}}) {
        SCOPED_TRACE(c.name);
        const std::string oldSchema = schema("old"), newSchema = schema("new");
        for (const auto &schema : {oldSchema, newSchema}) {
            Connection server(schema);
            server.execute("DROP SCHEMA IF EXISTS " + kadrela::engine::server::quoteIdentifier(server.schema()) + " CASCADE");
        }
        std::unique_ptr<Home> old = c.oldOnServer ? servedCopy(oldTown(), oldSchema) : std::make_unique<Home>(oldTown());
        std::unique_ptr<Home> now = c.newOnServer ? servedCopy(newTown(), newSchema) : std::make_unique<Home>(newTown());
        if (HasFatalFailure())
            return;
        const std::string from = "newyear --from " + shellQuoted(old->dir.path().string())
                                 + (c.oldOnServer ? " --from-server " + shellQuoted(oldSchema) : std::string());

        // The dry run reports what the real run then does, and changes nothing.
        const auto filesBefore = c.newOnServer ? schemaFiles(newSchema) : std::map<std::string, std::string>{};
        const CliRun dry = now->run(from + " --dry-run");
        ASSERT_EQ(dry.exitCode, 0) << dry.err;
        EXPECT_EQ(dry.out, onFolders.out);
        if (c.newOnServer) {
            EXPECT_EQ(Connection(newSchema).query("SELECT count(*) FROM gospodar").number(0), 0);
            EXPECT_EQ(schemaFiles(newSchema), filesBefore);
            // Numbers the empty year moved on its own: the new year's start again from the
            // settings it takes over, as a folder's do.
            Connection(newSchema).execute("INSERT INTO kadrela_numere (serie, urmator) VALUES "
                                          "('kadrela.set[SERVER]IDDAT', 900000), ('chitante-AB', 700)");
        }

        const CliRun real = now->run(from);
        ASSERT_EQ(real.exitCode, 0) << real.err;
        EXPECT_EQ(real.out, onFolders.out);
        EXPECT_NE(real.err.find("Importul s-a incheiat cu succes!"), std::string::npos) << real.err;

        // Every table has the rows and sums of the new year made between folders; the
        // settings, users and templates came over beside them.
        const fs::path madeOnFolders = folder.dir / "Data";
        if (c.newOnServer) {
            Connection server(newSchema);
            EXPECT_EQ(kadrela::engine::server::compareWithDataFolder(server, madeOnFolders), std::vector<std::string>{});
            // Every file byte for byte, the settings with the counters the import moved.
            EXPECT_EQ(kadrela::engine::server::compareFilesWithFolder(server, madeOnFolders), std::vector<std::string>{});
            EXPECT_EQ(schemaNumbers(newSchema), "");
            EXPECT_FALSE(fs::exists(now->dir / "Data")) << "nothing of the new year is written to disk";
        } else {
            const fs::path exported = work / "made";
            Connection server(schema("made"));
            server.execute("DROP SCHEMA IF EXISTS " + kadrela::engine::server::quoteIdentifier(server.schema()) + " CASCADE");
            kadrela::engine::server::importDataFolder(server, now->dir / "Data");
            std::vector<std::string> differences = kadrela::engine::server::compareWithDataFolder(server, madeOnFolders);
            std::erase_if(differences, [](const std::string &d) { return d.rfind("Jurnal.dbf", 0) == 0; });
            EXPECT_EQ(differences, std::vector<std::string>{});
            for (const char *file : {"s.mpg", "Kadrela.set", "Titlu.rtf", "Sate.lst"})
                EXPECT_EQ(kadrela::testing::readFile(now->dir / "Data" / file),
                          kadrela::testing::readFile(madeOnFolders / file))
                    << file;
        }

        // Once the new year holds households, it is refused.
        const CliRun again = now->run(from);
        EXPECT_EQ(again.exitCode, 1);
        EXPECT_NE(again.err.find("contine deja gospodarii"), std::string::npos) << again.err;
    }
}

// The new year in a process of its own, cut at its checkpoint `step` (the `count`th time)
// by an exception or by SIGKILL.
enum class Cut { Error, Kill };

void runNewYearCut(const fs::path &oldData, const fs::path &application, const std::string &oldSchema,
                   const std::string &step, int count, Cut cut)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        kadrela::yearend::NewYearOptions options;
        options.oldServer = oldSchema;
        int seen = 0;
        options.checkpoint = [&](const std::string &at) {
            if (at != step || ++seen != count)
                return;
            if (cut == Cut::Error)
                throw std::runtime_error("the power went out");
            (void)!::write(ready[1], "k", 1);
            ::pause(); // killed here
        };
        kadrela::testing::ScriptedInteraction ui;
        try {
            kadrela::yearend::runNewYear(oldData, application, options, ui);
            (void)!::write(ready[1], "e", 1); // ran to its end
        } catch (const kadrela::yearend::NewYearError &e) {
            const std::string what = e.what();
            const bool told = what.find("the power went out") != std::string::npos
                              && what.find("nicio modificare") != std::string::npos;
            (void)!::write(ready[1], told ? "f" : "?", 1);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    char outcome = 0;
    ASSERT_EQ(::read(ready[0], &outcome, 1), 1);
    ::close(ready[0]);
    if (cut == Cut::Kill) {
        ASSERT_EQ(outcome, 'k');
        ASSERT_EQ(::kill(child, SIGKILL), 0);
    } else {
        EXPECT_EQ(outcome, 'f') << "the failure is reported as one that changed nothing";
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(cut == Cut::Kill, WIFSIGNALED(status));
}

// Until the server has ended the sessions of killed processes (and their transactions).
void waitForDeadSessions(Connection &server)
{
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (server.query("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"
                         " AND state LIKE 'idle in transaction%'")
                .number(0)
            == 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ADD_FAILURE() << "a killed workstation's session is still open";
}

TEST_F(ServerNewYear, ANewYearCutShortLeavesTheSchemaItsFilesAndNumbersAsTheyWere)
{
    const std::string oldSchema = schema("old"), newSchema = schema("new");
    for (const auto &schema : {oldSchema, newSchema}) {
        Connection server(schema);
        server.execute("DROP SCHEMA IF EXISTS " + kadrela::engine::server::quoteIdentifier(server.schema()) + " CASCADE");
    }
    const auto old = servedCopy(oldTown(), oldSchema);
    const auto now = servedCopy(newTown(), newSchema);
    if (HasFatalFailure())
        return;
    // This year's schema as the program attaches it, with a counter moved.
    const fs::path data = kadrela::storage::serverModeFolder(now->dir.path());
    kadrela::storage::attachServerDatabase(data, newSchema);
    Connection(newSchema).execute("INSERT INTO kadrela_numere (serie, urmator) VALUES ('kadrela.set[SERVER]IDGOS', 5000)");
    Connection server(newSchema);
    const auto state = [&] {
        std::string tables;
        for (const char *table : {"gospodar", "pag2", "pag8", "datorii", "jurnal"})
            if (kadrela::engine::server::schemaHasTable(server, table))
                tables += std::string(table) + "="
                          + std::to_string(server.query("SELECT count(*) FROM " + std::string(table)).number(0)) + " ";
        return tables;
    };
    const std::string tablesBefore = state();
    const auto filesBefore = schemaFiles(newSchema);
    const std::string numbersBefore = schemaNumbers(newSchema);
    ASSERT_NE(filesBefore.count("Kadrela.set"), 0u);

    struct Case {
        const char *name;
        const char *step;
        int count;
        Cut cut;
    };
    for (const Case c : {Case{"an error at the 20th household", "household", 20, Cut::Error},
                         Case{"killed at the 20th household", "household", 20, Cut::Kill},
                         Case{"killed with the tables and files written, before the commit", "files", 1, Cut::Kill}}) {
        SCOPED_TRACE(c.name);
        runNewYearCut(old->dir / "Data", now->dir.path(), oldSchema, c.step, c.count, c.cut);
        waitForDeadSessions(server);
        EXPECT_EQ(state(), tablesBefore);
        EXPECT_EQ(schemaFiles(newSchema), filesBefore);
        EXPECT_EQ(schemaNumbers(newSchema), numbersBefore);
    }
    kadrela::engine::server::detachFolder(data);
    EXPECT_FALSE(fs::exists(now->dir / "Data")) << "nothing is staged on disk";

    // The new year can then run whole.
    const CliRun whole = now->run("newyear --from " + shellQuoted(old->dir.path().string()) + " --from-server "
                                  + shellQuoted(oldSchema));
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_NE(state(), tablesBefore);
    EXPECT_EQ(schemaNumbers(newSchema), "");
}

} // namespace
