// The new fiscal year with last year's tables, this year's or both in server schemas: the
// same report and the same tables as the new year taken over between two folders, and a
// new year that fails part-way leaves this year's schema as it was.
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_backend.h"
#include "engine/server/server_connection.h"
#include "file_bytes.h"
#include "scripted_interaction.h"
#include "served_home.h"
#include "server_fixture.h"
#include "storage/data_folder.h"
#include "yearend/new_year.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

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

    // A copy of a town whose tables are moved to the schema of connection.
    std::unique_ptr<Home> servedCopy(const fs::path &town, const std::string &connectionString)
    {
        auto home = std::make_unique<Home>(town);
        serveTablesFromSchema(*home, connectionString,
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
        const CliRun dry = now->run(from + " --dry-run");
        ASSERT_EQ(dry.exitCode, 0) << dry.err;
        EXPECT_EQ(dry.out, onFolders.out);
        if (c.newOnServer) {
            EXPECT_EQ(Connection(newSchema).query("SELECT count(*) FROM gospodar").number(0), 0);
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
            EXPECT_FALSE(fs::exists(now->dir / "Data" / "Gospodar.dbf")) << "the tables stay on the server";
        } else {
            const fs::path exported = work / "made";
            Connection server(schema("made"));
            server.execute("DROP SCHEMA IF EXISTS " + kadrela::engine::server::quoteIdentifier(server.schema()) + " CASCADE");
            kadrela::engine::server::importDataFolder(server, now->dir / "Data");
            std::vector<std::string> differences = kadrela::engine::server::compareWithDataFolder(server, madeOnFolders);
            std::erase_if(differences, [](const std::string &d) { return d.rfind("Jurnal.dbf", 0) == 0; });
            EXPECT_EQ(differences, std::vector<std::string>{});
        }
        for (const char *file : {"s.mpg", "Kadrela.set", "Titlu.rtf", "Sate.lst"})
            EXPECT_EQ(kadrela::testing::readFile(now->dir / "Data" / file), kadrela::testing::readFile(madeOnFolders / file))
                << file;

        // Once the new year holds households, it is refused.
        const CliRun again = now->run(from);
        EXPECT_EQ(again.exitCode, 1);
        EXPECT_NE(again.err.find("contine deja gospodarii"), std::string::npos) << again.err;
    }
}

TEST_F(ServerNewYear, ANewYearThatFailsPartWayLeavesTheSchemaAndItsFilesAsTheyWere)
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
    const fs::path data = now->dir / "Data";
    const auto files = [&] {
        std::map<std::string, std::string> bytes;
        for (const auto &entry : fs::directory_iterator(data))
            bytes[entry.path().filename().string()] = kadrela::testing::readFile(entry.path());
        return bytes;
    };
    const auto filesBefore = files();
    Connection server(newSchema);
    const auto counts = [&] {
        return std::to_string(server.query("SELECT count(*) FROM gospodar").number(0)) + " "
               + std::to_string(server.query("SELECT count(*) FROM pag2").number(0)) + " "
               + std::to_string(server.query("SELECT count(*) FROM datorii").number(0)) + " "
               + std::to_string(server.query("SELECT count(*) FROM pag8").number(0));
    };
    const std::string before = counts();

    kadrela::storage::attachServerDatabase(data, newSchema);
    kadrela::yearend::NewYearOptions options;
    options.oldServer = oldSchema;
    int households = 0;
    options.checkpoint = [&](const std::string &step) {
        if (step == "household" && ++households == 20)
            throw std::runtime_error("the power went out");
    };
    kadrela::testing::ScriptedInteraction ui;
    try {
        kadrela::yearend::runNewYear(old->dir / "Data", now->dir.path(), options, ui);
        ADD_FAILURE() << "the new year ran to its end";
    } catch (const kadrela::yearend::NewYearError &e) {
        EXPECT_NE(std::string(e.what()).find("the power went out"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("nicio modificare"), std::string::npos) << e.what();
    }
    kadrela::engine::server::detachFolder(data);
    EXPECT_FALSE(kadrela::engine::server::isAttached(old->dir / "Data")) << "last year's schema is let go";

    EXPECT_EQ(counts(), before);
    EXPECT_EQ(files(), filesBefore);
}

} // namespace
