// Backup and restore of a server database write and read the archive of a local one: a
// server archive restored into a local folder, and a local archive restored onto the
// server, give back the town's tables (read with dbfread) and its other files byte for
// byte; a bad archive leaves the server's schema as it was.
#include "../cli/run_cli.h"
#include "base/ascii_case.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "engine/error.h"
#include "engine/field_info.h"
#include "engine/table_files.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_files.h"
#include "file_bytes.h"
#include "run_process.h"
#include "demo_town_fixture.h"
#include "server_fixture.h"
#include "storage/backup.h"
#include "storage/backup_archive.h"
#include "storage/journal.h"
#include "storage/schema.h"
#include "storage/server_backup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
namespace server = kadrela::engine::server;
namespace storage = kadrela::storage;
using namespace kadrela::testing;

bool isTableFile(const fs::path &file)
{
    const std::string ext = kadrela::base::lowerAscii(file.extension().string());
    return ext == ".dbf" || ext == ".kix" || ext == ".mdx";
}

// The town's own files beside its tables: not a table, nor one of the program's hidden
// working files (".kadrela-..."), which belong to the folder they were made in and never
// travel in an archive.
bool isTownFile(const fs::directory_entry &entry)
{
    return entry.is_regular_file() && !isTableFile(entry.path())
        && entry.path().filename().string().rfind(".kadrela-", 0) != 0;
}

// A demonstration town after its transfer, made once for the file's tests.
class ServerBackup : public kadrela::testing::DemoTownTest<40, 5> {
protected:
    // The town's files that are not tables, copied into folder (a workstation's server folder).
    static void copyOtherFiles(const fs::path &folder)
    {
        fs::create_directories(folder);
        for (const auto &entry : fs::directory_iterator(data()))
            if (isTownFile(entry))
                fs::copy_file(entry.path(), folder / entry.path().filename(), fs::copy_options::overwrite_existing);
    }

    // The tables of two folders compared by dbfread, field declarations and records.
    static void expectSameTables(const fs::path &expected, const fs::path &actual)
    {
        const auto run = kadrela::testing::runProcess(
            std::string(KADRELA_PYTHON) + " " + shellQuoted(std::string(KADRELA_SERVER_TEST_DIR) + "/compare_dbf.py") + " "
            + shellQuoted(expected.string()) + " " + shellQuoted(actual.string()) + " 2>&1");
        EXPECT_EQ(run.exitCode, 0) << run.out;
    }

    // Every file of the town that is not a table is in folder with the same bytes.
    static void expectSameOtherFiles(const fs::path &folder)
    {
        int compared = 0;
        for (const auto &entry : fs::directory_iterator(data())) {
            if (!isTownFile(entry) || fs::file_size(entry.path()) == 0)
                continue;
            ++compared;
            EXPECT_EQ(readFile(folder / entry.path().filename()), readFile(entry.path())) << entry.path().filename();
        }
        EXPECT_GT(compared, 0) << "the town has settings and templates beside its tables";
    }

    static int64_t rows(server::Connection &connection, const std::string &table)
    {
        return std::llround(connection.query("SELECT count(*) FROM " + table).number(0));
    }

    TempDir work;
};

TEST_F(ServerBackup, AServerArchiveRestoresIntoALocalFolder)
{
    {
        server::Connection importer(connection());
        server::importDataFolder(importer, data());
    }
    const fs::path serverFolder = work / "post" / "Server";
    copyOtherFiles(serverFolder);
    const fs::path archive = work / "server.kdr";
    storage::writeServerArchive(archive, connection(), serverFolder, work / "post" / "Temp");

    for (const auto &entry : storage::listArchive(archive))
        EXPECT_EQ(entry.name.rfind("Data\\", 0), 0u) << entry.name;
    EXPECT_TRUE(fs::is_empty(work / "post" / "Temp")) << "the exported tables are not left behind";

    const fs::path local = work / "local";
    storage::restoreArchive(archive, local);
    // The local restore tells of itself in the journal it restored; without that row the
    // tables are the town's.
    const std::string journal = kadrela::base::quoteSql(storage::tablePath(local / "Data", "Jurnal.dbf"));
    const std::string restoreRow = " WHERE OPERATIE=" + kadrela::base::quoteSql(storage::journal_op::Restore);
    EXPECT_EQ(kadrela::engine::Database().query("SELECT * FROM " + journal + restoreRow).recordCount(), 1);
    kadrela::engine::Database().execute("DELETE FROM " + journal + restoreRow);
    expectSameTables(data(), local / "Data");
    expectSameOtherFiles(local / "Data");
}

TEST_F(ServerBackup, ALocalArchiveReplacesTheServersTablesAndFiles)
{
    const fs::path archive = work / "local.kdr";
    storage::writeArchive(archive, storage::backupSources(data()));
    // The server's town has moved on since: rows gone, its settings file changed.
    server::Connection town(connection());
    server::importDataFolder(town, data());
    const int64_t debts = rows(town, "datorii");
    ASSERT_GT(debts, 0);
    town.execute("DELETE FROM datorii");
    ASSERT_EQ(town.execute(std::string("UPDATE ") + server::kFilesTable + " SET continut = 'changed'::bytea WHERE cheie = 'kadrela.set'"), 1);
    const fs::path serverFolder = work / "post" / "Server";
    fs::create_directories(serverFolder);

    storage::setJournalUser("CASA");
    storage::restoreServerArchive(archive, connection(), serverFolder, work / "post" / "Temp");
    storage::restoreArchive(archive, work / "local");

    // The restore tells of itself in the server's journal with the row a local restore of
    // the same archive writes, the hour aside; without that row the tables are the archive's.
    const std::string fields = "DATA, POST, UTILIZ, OPERATIE, IDGOS, SATUL, ROL, SERIA, NR, SUMA, DETALII";
    const auto restoreRows = [&](kadrela::engine::ResultSet rs) {
        std::vector<std::string> out;
        for (rs.first(); !rs.isEmpty() && !rs.eof(); rs.next()) {
            std::string row;
            for (int c = 0; c < rs.columnCount(); ++c)
                row += (c ? "|" : "") + rs.text(c);
            out.push_back(row);
        }
        return out;
    };
    const std::string restoreRow = " WHERE OPERATIE=" + kadrela::base::quoteSql(storage::journal_op::Restore);
    const auto onServer = restoreRows(town.query("SELECT " + fields + " FROM jurnal WHERE operatie = 'Restaurare'"));
    const auto local = restoreRows(kadrela::engine::Database().query(
        "SELECT " + fields + " FROM " + kadrela::base::quoteSql(storage::tablePath(work / "local" / "Data", "Jurnal.dbf")) + restoreRow));
    ASSERT_EQ(onServer.size(), 1u);
    EXPECT_EQ(onServer, local);
    EXPECT_NE(onServer[0].find("|CASA|Restaurare|0|"), std::string::npos) << onServer[0];
    EXPECT_NE(onServer[0].find("|Din " + archive.string()), std::string::npos) << onServer[0];
    storage::setJournalUser("");
    town.execute("DELETE FROM jurnal WHERE operatie = 'Restaurare'");

    EXPECT_EQ(rows(town, "datorii"), debts);
    EXPECT_EQ(server::compareWithDataFolder(town, data()), std::vector<std::string>{});
    EXPECT_EQ(server::compareFilesWithFolder(town, data()), std::vector<std::string>{});
    EXPECT_EQ(rows(town, "information_schema.schemata WHERE schema_name LIKE '%restaurare'"), 0);
    server::exportSchema(town, work / "exported");
    expectSameTables(data(), work / "exported");
    expectSameOtherFiles(work / "exported");
    EXPECT_TRUE(fs::is_empty(work / "post" / "Temp"));
}

TEST_F(ServerBackup, ABadArchiveLeavesTheSchemaAsItWas)
{
    struct Case {
        const char *what;
        std::vector<storage::ArchiveSource> extra; // beside the town's files
        bool truncate;
    };
    const fs::path note = work / "note.xls";
    kadrela::testing::writeFile(note, "a template of the application folder");
    const Case cases[] = {
        {"an archive cut short", {}, true},
        {"an entry outside the data folder", {{note, "note.xls"}}, false},
    };
    server::Connection town(connection());
    server::importDataFolder(town, data());
    town.execute("DELETE FROM gospodar WHERE idgos > 10");
    const int64_t households = rows(town, "gospodar");
    const fs::path serverFolder = work / "post" / "Server";
    copyOtherFiles(serverFolder);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path archive = work / "bad.kdr";
        fs::remove(archive);
        auto sources = storage::backupSources(data());
        sources.insert(sources.end(), c.extra.begin(), c.extra.end());
        storage::writeArchive(archive, sources);
        if (c.truncate)
            fs::resize_file(archive, fs::file_size(archive) * 2 / 3);
        EXPECT_THROW(storage::restoreServerArchive(archive, connection(), serverFolder, work / "post" / "Temp"),
                     storage::ArchiveError);
        EXPECT_EQ(rows(town, "gospodar"), households);
        EXPECT_TRUE(fs::is_empty(work / "post" / "Temp"));
    }
}

// A journal that cannot take the restore's row (an old one whose details are narrower than
// the row's) leaves the row out; the restore goes on and the tables are the archive's.
TEST_F(ServerBackup, AJournalThatCannotTakeTheRowDoesNotStopARestore)
{
    const fs::path town = work / "town";
    fs::copy(data(), town, fs::copy_options::recursive);
    fs::remove(storage::tablePath(town, "Jurnal.dbf"));
    std::vector<kadrela::engine::FieldInfo> fields;
    for (const storage::FieldDef &f : storage::findTable("Jurnal.dbf")->fields)
        fields.push_back({f.name, f.type, f.name == "DETALII" ? 4 : storage::storedWidth(f), f.decimals});
    kadrela::engine::createTable(storage::tablePath(town, "Jurnal.dbf"), fields);
    const fs::path archive = work / "narrow.kdr";
    storage::writeArchive(archive, storage::backupSources(town));
    server::Connection server(connection());
    server::importDataFolder(server, data());
    server.execute("DELETE FROM datorii");
    fs::create_directories(work / "post" / "Server");

    storage::restoreServerArchive(archive, connection(), work / "post" / "Server", work / "post" / "Temp");

    EXPECT_EQ(server::compareWithDataFolder(server, town), std::vector<std::string>{});
    EXPECT_EQ(rows(server, "jurnal"), 0);
}

} // namespace
