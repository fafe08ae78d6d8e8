// The administrator's choice of a server database: a connection string is tested (the
// server reached, the schema there, its tables the program's) and what was found is said;
// only a schema that matches is stored. The status line's name of a server database.
#include "base/registry.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_connection.h"
#include "scripted_interaction.h"
#include "started_town_fixture.h"
#include "storage/data_folder.h"
#include "storage/settings_store.h"
#include "storage/startup.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

namespace server = kadrela::engine::server;
namespace storage = kadrela::storage;
using kadrela::testing::ScriptedInteraction;

class ServerPath : public kadrela::testing::StartedTownTest {
protected:
    // A schema of the server by name, made by no earlier run.
    static std::string schemaNamed(const std::string &name)
    {
        const std::string connectionString = kadrela::testing::SharedServer::instance().server->connectionString() + "?schema=" + name;
        server::Connection schema(connectionString);
        schema.execute("DROP SCHEMA IF EXISTS " + server::quoteIdentifier(schema.schema()) + " CASCADE");
        return connectionString;
    }

    // A schema of its own holding the started town, then changed by change.
    std::string importedTown(const std::string &name, const std::function<void(server::Connection &)> &change)
    {
        const std::string connectionString = schemaNamed(name);
        server::Connection schema(connectionString);
        schema.execute("DROP SCHEMA IF EXISTS " + server::quoteIdentifier(schema.schema()) + " CASCADE");
        server::importDataFolder(schema, town / "Data");
        change(schema);
        return connectionString;
    }
};

TEST_F(ServerPath, AConnectionStringIsTestedAndOnlyAMatchingSchemaStored)
{
    const std::string base = kadrela::testing::SharedServer::instance().server->connectionString();
    const std::string port = base.substr(base.rfind(':') + 1, base.rfind('/') - base.rfind(':') - 1);
    struct Case {
        const char *what;
        std::string connection;
        std::vector<std::string> saying; // in the message, in this order
    };
    const Case refused[] = {
        {"no server there", "postgresql://kadrela@127.0.0.1:1/postgres?schema=oras", {"NU este accesibila!", "Cannot connect"}},
        {"no such schema", schemaNamed("cale_nu_exista"), {"NU este accesibila!", "nu exista"}},
        {"a table missing",
         importedTown("cale_lipsa", [](server::Connection &c) { c.execute("DROP TABLE pag1"); }),
         {"nu corespunde programului:", "pag1: missing"}},
        {"a field of another width",
         importedTown("cale_latime", [](server::Connection &c) { c.execute("ALTER TABLE gospodar ALTER COLUMN rol TYPE char(3)"); }),
         {"nu corespunde programului:", "gospodar: column"}},
    };
    kadrela::base::Registry registry(workstation / "registry.ini");
    registry.write("SERVER", "/srv/kadrela");
    for (const Case &c : refused) {
        SCOPED_TRACE(c.what);
        ScriptedInteraction ui;
        EXPECT_EQ(storage::chooseServerPath(ui, registry, c.connection), storage::PathChange::Unchanged);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].title, "Conectare server");
        EXPECT_EQ(ui.messages[0].kind, storage::KindError);
        size_t at = 0;
        for (const auto &words : c.saying) {
            at = ui.messages[0].text.find(words, at);
            EXPECT_NE(at, std::string::npos) << words << " in: " << ui.messages[0].text;
        }
        EXPECT_EQ(registry.read("SERVER"), "/srv/kadrela") << "nothing stored";
    }

    // A password in the string is never shown.
    std::string matching = importedTown("cale_buna", [](server::Connection &) {});
    matching.replace(matching.find("kadrela@"), 8, "kadrela:secret@");
    ScriptedInteraction ui;
    EXPECT_EQ(storage::chooseServerPath(ui, registry, "  " + matching + " "), storage::PathChange::RestartRequired);
    EXPECT_EQ(registry.read("SERVER"), matching) << "stored without the blanks around it";
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Conectat la server");
    const std::string &said = ui.messages[0].text;
    EXPECT_EQ(said.rfind("Conectarea la server a reusit!\r", 0), 0u) << said;
    EXPECT_NE(said.find("127.0.0.1:" + port + "/postgres, schema " + server::parseConnectionString(matching).schema), std::string::npos)
        << said;
    EXPECT_NE(said.find(" 0 gospodarii"), std::string::npos) << said;
    EXPECT_EQ(said.find("secret"), std::string::npos) << said;
    EXPECT_NE(said.find("Porniti programul din nou !"), std::string::npos) << said;
}

TEST(ServerDescription, NamesHostPortDatabaseAndSchemaWithoutThePassword)
{
    const std::pair<std::string, std::string> cases[] = {
        {"postgresql://ana:parola@srv.primarie.ro:5433/taxe?schema=Comuna_2026&sslmode=disable", "srv.primarie.ro:5433/taxe, schema comuna_2026"},
        {"host=10.0.0.5 dbname=taxe password='x y' schema=oras", "10.0.0.5:5432/taxe, schema oras"},
        {"postgresql:///taxe?schema=oras", "localhost:5432/taxe, schema oras"},
        // No schema: shown as typed, but for the password.
        {"host=srv password='a b' dbname=taxe", "host=srv password=*** dbname=taxe"},
        {"postgresql://ana:pw@srv/taxe?password=x", "postgresql://ana:***@srv/taxe?password=***"},
    };
    for (const auto &[connection, shown] : cases)
        EXPECT_EQ(storage::serverDescription(connection), shown) << connection;
}

} // namespace
