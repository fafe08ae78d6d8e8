// Start-up with a SERVER value that names a server schema: the program works on the
// schema's tables, its settings and localities read from there.
#include "base/registry.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_backend.h"
#include "scripted_interaction.h"
#include "started_town_fixture.h"
#include "storage/data_folder.h"
#include "storage/schema.h"
#include "storage/settings_store.h"
#include "storage/startup.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

namespace server = kadrela::engine::server;
namespace storage = kadrela::storage;
using kadrela::engine::Database;
using kadrela::testing::ScriptedInteraction;

class ServerStartup : public kadrela::testing::StartedTownTest {
protected:
    // The started town, a constant and a household set apart, goes to the test's schema.
    void SetUp() override
    {
        StartedTownTest::SetUp();
        if (HasFatalFailure())
            return;
        const std::string ini = kadrela::base::quoteSql(storage::tablePath(town / "Data", "Ini.dbf"));
        Database db;
        auto rs = db.query("SELECT NUME FROM " + ini + " WHERE FORMA=\"FORM4\"");
        ASSERT_GT(rs.recordCount(), 0);
        constant = rs.text(0);
        db.execute("UPDATE " + ini + " SET VALOARE=\"77\" WHERE FORMA=\"FORM4\" AND NUME=" + kadrela::base::quoteSql(constant));
        db.execute("INSERT INTO " + kadrela::base::quoteSql(storage::tablePath(town / "Data", "Gospodar.dbf"))
                   + " (IDGOS, SATUL, ROL) VALUES (1, \"LUNCA\", \"1\")");
        server::Connection importer(connection());
        server::importDataFolder(importer, town / "Data");
    }
    void TearDown() override { server::detachFolder(workstation / "Server"); }

    std::string constant;
};

TEST_F(ServerStartup, ASchemaInTheServerValueIsTheDataFolder)
{
    kadrela::base::Registry registry(workstation / "registry.ini");
    registry.write("SERVER", connection());
    ScriptedInteraction ui;
    storage::SettingsStore settings;
    const auto report = storage::runStartup(workstation.path(), registry, ui, settings);
    ASSERT_TRUE(report.completed) << report.error;
    EXPECT_FALSE(report.serverRejected);
    EXPECT_EQ(report.folders.data, storage::serverModeFolder(workstation.path()));
    EXPECT_TRUE(report.folders.isShared());
    EXPECT_TRUE(server::isAttached(report.folders.data));
    EXPECT_EQ(settings.text("FORM4", constant), "77");
    EXPECT_EQ(report.localities, std::vector<std::string>{"LUNCA"});
    EXPECT_TRUE(storage::tableExists(report.folders.data, "Gospodar.dbf"));
    EXPECT_FALSE(std::filesystem::exists(report.folders.data / "Gospodar.dbf")) << "no table made in the server folder";
}

TEST_F(ServerStartup, AnUnreachableSchemaIsSaidAndTheLocalFolderUsed)
{
    kadrela::base::Registry registry(workstation / "registry.ini");
    registry.write("SERVER", kadrela::testing::SharedServer::instance().server->connectionString() + "?schema=no_such_town");
    ScriptedInteraction ui;
    storage::SettingsStore settings;
    const auto report = storage::runStartup(workstation.path(), registry, ui, settings);
    EXPECT_TRUE(report.serverRejected);
    EXPECT_EQ(report.folders.data, report.folders.localData);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.front().title, "Conectare server");
    EXPECT_NE(ui.messages.front().text.find("does not exist"), std::string::npos) << ui.messages.front().text;
}

} // namespace
