/*
 * Tests the command line's server actions (import, check, export) on a demonstration town of 200
 * households, then runs the same desk commands on a home that reads the town's folder and on one
 * served from the test's schema, and requires the same output from both. Each test gets its own
 * temporary folder, `work`, for its command-line runs. `import` puts the town's data folder into
 * the schema named by the connection string. `serveAndFindOwing` runs that import, points the
 * served home at the schema, and picks households from the folder home. `expectSameSteps` runs
 * each step on both homes and returns the folder's outputs, so a later step can use an id read
 * from an earlier one.
 */
#include "base/folder_files.h"
#include "base/ini_file.h"
#include "base/registry.h"
#include "engine/error.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_connection.h"
#include "../cli/run_cli.h"
#include "rtf_text.h"
#include "demo_town_fixture.h"
#include "server_fixture.h"
#include "served_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using kadrela::engine::server::Connection;
using kadrela::engine::server::quoteIdentifier;
using namespace kadrela::testing;

// The town of 200 households, moved by the command line.
class ServerCommands : public kadrela::testing::DemoTownTest<200, 3> {
protected:
    // Every command runs through runCli with the test's own temporary folder, so nothing one test
    // writes is seen by another test's runs.
    CliRun cli(const std::string &arguments) { return runCli(work, arguments); }
    // The data folder comes first and the connection string second, each quoted for the shell; the
    // output lists every table with its file and row count.
    CliRun import(const std::string &connectionString)
    {
        return cli("server import " + shellQuoted(data().string()) + " " + shellQuoted(connectionString));
    }
    // The town served to `served` from the test's schema, and the first n households of
    // `folder` with buildings tax left to pay (none when serving failed).
    std::vector<std::string> serveAndFindOwing(const Home &folder, const Home &served, size_t n);

    TempDir work;
};

// Runs the dbfread comparison script with the Python named at build time; `2>&1` folds the
// script's errors into `out`, and `err` is left empty, so callers look only at `exitCode` and
// `out`.
CliRun compareWithDbfread(const fs::path &expected, const fs::path &actual)
{
    const std::string command = std::string(KADRELA_PYTHON) + " " + shellQuoted(std::string(KADRELA_SERVER_TEST_DIR) + "/compare_dbf.py")
                                + " " + shellQuoted(expected.string()) + " " + shellQuoted(actual.string());
    const ProcessRun run = runProcess(command + " 2>&1");
    return {run.exitCode, run.out, {}};
}

TEST_F(ServerCommands, ATownImportedAndExportedReadsBackEqualFieldByField)
{
    const CliRun imported = import(connection());
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    // The import prints one tab-separated line per table: schema table, dBase file, rows. 200 is
    // the town's household count.
    EXPECT_NE(imported.out.find("gospodar\tGospodar.dbf\t200\n"), std::string::npos) << imported.out;

    // With --against, check compares the schema with a folder. It prints each table's row count
    // and verdict, and then the files it holds beside the tables.
    const CliRun checked = cli("server check " + shellQuoted(connection()) + " --against " + shellQuoted(data().string()));
    EXPECT_EQ(checked.exitCode, 0) << checked.out << checked.err;
    EXPECT_NE(checked.out.find("matches the program's tables"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("gospodar\t200\tok\n"), std::string::npos) << checked.out;

    const fs::path exported = work.path() / "Export" / "Data";
    const CliRun exportRun = cli("server export " + shellQuoted(connection()) + " " + shellQuoted(exported.string()));
    ASSERT_EQ(exportRun.exitCode, 0) << exportRun.err;
    // dbfread reads the exported files without the program's own engine, so equal tables mean the
    // export is readable by another dBase reader, not only by this one.
    const CliRun compared = compareWithDbfread(data(), exported);
    EXPECT_EQ(compared.exitCode, 0) << compared.out;
    EXPECT_NE(compared.out.find("tables equal"), std::string::npos) << compared.out;

    // Our engine reads the exported money back to the same total.
    const auto total = [&](const fs::path &folder) {
        // The same COUNT and SUM query runs through the program's `sql` command on both folders.
        // Its whole text output is compared, so both the row count and the money total must match
        // exactly.
        return cli("sql " + shellQuoted("SELECT COUNT(*) AS N, SUM(SUMA) AS S FROM \"" + (folder / "Datorii.dbf").string() + "\"")).out;
    };
    EXPECT_EQ(total(exported), total(data()));

    // The files beside the tables (settings, users, localities, templates) come back byte
    // for byte.
    for (const auto &entry : fs::directory_iterator(data())) {
        const std::string name = entry.path().filename().string();
        // Only names that isFolderFile accepts are compared byte for byte; tables and anything
        // else in the folder are skipped here.
        if (!kadrela::base::isFolderFile(name))
            continue;
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(exported / name));
        EXPECT_EQ(kadrela::base::readFileBytes(exported / name), kadrela::base::readFileBytes(entry.path()));
    }
    // Without these files the byte comparison above could pass while comparing nothing, so the
    // town itself is checked for them.
    for (const char *name : {"Kadrela.set", "RegCasa.xls", "ListPlat.xls"})
        EXPECT_TRUE(fs::exists(data() / name)) << name << " belongs to the town the test moves";
    // The file part of check's report has one line per file, each starting on its own line with
    // the file's folder spelling.
    EXPECT_NE(checked.out.find("\nKadrela.set\t"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("The schema holds the same files as "), std::string::npos) << checked.out;

    // A town goes into a new schema only: the imported one is left as it is.
    const CliRun again = import(connection());
    // A second import into the same schema must fail with exit code 1 and leave the first import's
    // tables untouched.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
}

TEST_F(ServerCommands, AChangedRowOnTheServerIsFoundByItsCountsAndSums)
{
    ASSERT_EQ(import(connection()).exitCode, 0);
    Connection server(connection());
    // One leu more on one debit, one building's row gone.
    server.execute("UPDATE datorii SET suma = suma + 1 WHERE ctid = (SELECT min(ctid) FROM datorii)");
    server.execute("DELETE FROM pag2 WHERE ctid = (SELECT max(ctid) FROM pag2)");

    const CliRun checked = cli("server check " + shellQuoted(connection()) + " --against " + shellQuoted(data().string()));
    EXPECT_EQ(checked.exitCode, 1);
    EXPECT_NE(checked.out.find("differs: Datorii.dbf: the sum of SUMA is "), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("differs: Pag2.dbf: "), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find(" rows in the folder, "), std::string::npos) << checked.out;
    // Gospodar was not touched and no file was changed yet, so neither may be reported; this
    // proves the check names only what differs.
    EXPECT_EQ(checked.out.find("differs: Gospodar.dbf"), std::string::npos) << checked.out;
    EXPECT_EQ(checked.out.find("differs: file"), std::string::npos) << checked.out;

    // A file changed on the server, one gone from it.
    server.execute("UPDATE kadrela_fisiere SET continut = continut || '\\x00'::bytea WHERE cheie = 'kadrela.set'");
    server.execute("DELETE FROM kadrela_fisiere WHERE cheie = 'regcasa.xls'");
    const CliRun files = cli("server check " + shellQuoted(connection()) + " --against " + shellQuoted(data().string()));
    EXPECT_EQ(files.exitCode, 1);
    EXPECT_NE(files.out.find("differs: file Kadrela.set differs ("), std::string::npos) << files.out;
    EXPECT_NE(files.out.find("differs: file RegCasa.xls is only in the folder"), std::string::npos) << files.out;

    // A column the program declares otherwise, and a table of the program gone.
    server.execute("ALTER TABLE gospodar ALTER COLUMN rol TYPE char(12)");
    server.execute("DROP TABLE defzone");
    // Without --against, check only compares the schema with the program's declared tables. A
    // column is reported by its position, its server type and the declared type. A dropped table
    // shows an empty row count and the word missing.
    const CliRun schema = cli("server check " + shellQuoted(connection()));
    EXPECT_EQ(schema.exitCode, 1);
    EXPECT_NE(schema.out.find("gospodar\t200\tcolumn 3 is rol char(12), the program declares ROL CHAR(9)\n"), std::string::npos)
        << schema.out;
    EXPECT_NE(schema.out.find("defzone\t\tmissing\n"), std::string::npos) << schema.out;
    EXPECT_NE(schema.out.find("does not match the program's tables"), std::string::npos) << schema.out;
}

TEST_F(ServerCommands, AnImportThatFailsPartWayLeavesNothingOnTheServer)
{
    // A good table, then a file that is no table: the copy of the first must not stay.
    const fs::path folder = work.path() / "Data";
    fs::create_directories(folder);
    fs::copy_file(data() / "Gospodar.dbf", folder / "Gospodar.dbf");
    // Zona.dbf holds plain text, so the import fails on it. schemaExists being false afterwards
    // shows that the whole import was undone, including the Gospodar copy and the schema itself.
    std::ofstream(folder / "Zona.dbf") << "not a table at all, only a few words";

    const CliRun run = cli("server import " + shellQuoted(folder.string()) + " " + shellQuoted(connection()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Zona.dbf"), std::string::npos) << run.err;
    Connection server(connection());
    EXPECT_FALSE(server.schemaExists());
}

TEST_F(ServerCommands, AnExportThatCannotBeCompleteWritesNoFile)
{
    Connection server(connection());
    // The schema is made by hand, with its name quoted, so the export meets tables the town never
    // had.
    server.execute("CREATE SCHEMA " + quoteIdentifier(server.schema()));
    server.execute("CREATE TABLE a (x char(3))");
    server.execute("INSERT INTO a VALUES ('ab')");
    server.execute("CREATE TABLE b (y char(3))");

    // b.dbf is there already.
    const fs::path folder = work.path() / "Out";
    fs::create_directories(folder);
    std::ofstream(folder / "b.dbf") << "not ours";
    CliRun run = cli("server export " + shellQuoted(connection()) + " " + shellQuoted(folder.string()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Table already exists: " + (folder / "b.dbf").string()), std::string::npos) << run.err;
    // The refusal on b.dbf comes with no a.dbf left behind: an export writes all of its tables or
    // none of them.
    EXPECT_FALSE(fs::exists(folder / "a.dbf"));

    // A column no dBase field of ours holds.
    fs::remove(folder / "b.dbf");
    // A text column has no dBase field type, so the export refuses it and writes nothing into the
    // folder.
    server.execute("ALTER TABLE b ADD COLUMN note text");
    run = cli("server export " + shellQuoted(connection()) + " " + shellQuoted(folder.string()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("Table b has column note of type text"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(folder));

    // A value the dBase field cannot hold stops the export part-way: what was written goes.
    server.execute("ALTER TABLE b DROP COLUMN note");
    // The export now starts writing. The 99.99 in the numeric(4,2) column stops it, and the
    // message plus the empty folder show that what was already written is removed.
    server.execute("ALTER TABLE b ADD COLUMN n numeric(4,2)");
    server.execute("INSERT INTO b VALUES ('x', 99.99)");
    run = cli("server export " + shellQuoted(connection()) + " " + shellQuoted(folder.string()));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("nothing was exported"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ServerCommands, BadConnectionStringsGiveAClearMessage)
{
    struct Case {
        std::string arguments;
        int exitCode;
        std::string message;
    };
    const std::string folder = shellQuoted(data().string());
    // Exit code 1 stands for connection and schema errors; exit code 2 stands for usage errors
    // (wrong word count, unknown action). Port 1 on the local host is expected to refuse the
    // connection.
    const Case cases[] = {
        {"server import " + folder + " 'postgresql://kadrela@127.0.0.1:1/postgres?schema=t'", 1, "Cannot connect to the server: "},
        {"server check 'host=127.0.0.1 dbname=postgres'", 1, "Connection string names no schema"},
        {"server export " + folder + " /tmp/x", 1, "Connection string is not valid: "},
        {"server check 'postgresql://127.0.0.1/db?schema=a-b'", 1, "Schema name is not valid: a-b"},
        {"server check " + shellQuoted(connection()), 1, "Schema " + connection().substr(connection().find("schema=") + 7)
                                                             + " does not exist in the database"},
        {"server import " + folder, 2, "expected 2 words besides the options"},
        {"server move", 2, "unknown action move"},
    };
    for (const auto &c : cases) {
        const CliRun run = cli(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.arguments << " gave: " << run.err;
    }
}

} // namespace

namespace {

// Each step's output and exit code on the folder's home and on the served one; the
// folder's outputs.
std::vector<std::string> expectSameSteps(const Home &folder, const Home &served, const std::vector<std::string> &steps)
{
    std::vector<std::string> outputs;
    for (const std::string &step : steps) {
        SCOPED_TRACE(step);
        const auto at = [](const Home &home, std::string arguments) {
            // "HOME_LIST" is 9 characters long and is replaced by a list.xls inside each home, so
            // the two runs write separate files from the same step.
            if (const size_t list = arguments.find("HOME_LIST"); list != std::string::npos)
                arguments.replace(list, 9, (home.dir / "list.xls").string());
            return home.run(arguments);
        };
        const CliRun onFolder = at(folder, step), onServer = at(served, step);
        EXPECT_EQ(onFolder.exitCode, 0) << onFolder.err;
        EXPECT_EQ(onServer.exitCode, 0) << onServer.err;
        // The served home's standard output must match the folder home's exactly, byte for byte,
        // not just in its totals.
        EXPECT_EQ(onServer.out, onFolder.out);
        // The folder's output is the one kept; since the two outputs must match, ids read from it
        // also hold on the served home.
        outputs.push_back(onFolder.out);
    }
    return outputs;
}

// The first n households whose buildings tax left to pay is over 20 lei.
std::vector<std::string> householdsOwing(const Home &home, size_t n)
{
    // The query reads SoldCalc.dbf in the home's own Data folder and orders by IDGOS, so both
    // homes pick the same households in the same order.
    const CliRun owing = home.run("sql " + shellQuoted("SELECT IDGOS FROM \"" + (home.dir / "Data" / "SoldCalc.dbf").string()
                                                       + "\" WHERE GRUPA = 'Impozit pe cladiri' AND REST > 20 ORDER BY IDGOS"));
    std::vector<std::string> households;
    // The first output line is the column header, so reading starts after the first newline; each
    // following line is one IDGOS. The loop stops after n households or at the end of the output.
    for (size_t at = owing.out.find('\n') + 1; at < owing.out.size() && households.size() < n;) {
        const size_t end = owing.out.find('\n', at);
        households.push_back(owing.out.substr(at, end - at));
        at = end + 1;
    }
    return households;
}

std::vector<std::string> ServerCommands::serveAndFindOwing(const Home &folder, const Home &served, size_t n)
{
    serveFromSchema(served, connection(), import(connection()));
    // serveFromSchema may fail a fatal assertion; returning an empty list then makes the caller's
    // size assertion stop the test.
    if (HasFatalFailure())
        return {};
    // Households are picked from the folder home, whose tables hold the same town the schema was
    // imported from.
    return householdsOwing(folder, n);
}

} // namespace

TEST_F(ServerCommands, ADayAtTheDeskOnTheServerGivesWhatItGivesOnTheFolder)
{
    // Two households with buildings tax left to pay.
    Home folder(town->path()), served(town->path());
    const auto households = serveAndFindOwing(folder, served, 2);
    ASSERT_EQ(households.size(), 2u);
    const std::string &first = households[0], &second = households[1];

    // Every step that records something carries the same --today and --date, so both homes stamp
    // identical dates and their outputs can be compared as text. --answer DA answers the
    // cancellation's question.
    const std::vector<std::string> day = {
        "balance --household " + first + " --date 15.03.2026",
        "--today 15.03.2026 collect --household " + first + " --date 15.03.2026 --pay 'Impozit pe cladiri=20' --payer ION",
        "--today 15.03.2026 collect --household " + second + " --date 15.03.2026 --pay 'Impozit pe cladiri=15' --payer ANA",
        "--today 15.03.2026 collect --household " + first + " --date 15.03.2026 --pay 'Impozit pe cladiri=5'",
        "history list --household " + first,
        "--today 15.03.2026 --answer DA history cancel 3",
        "history list --household " + first,
        "balance --household " + first + " --date 15.03.2026",
        "--today 15.03.2026 lists collect " + shellQuoted("HOME_LIST"),
    };
    expectSameSteps(folder, served, day);
    // The served home writes receipts to the server, so no local Chitante.dbf may appear.
    EXPECT_FALSE(fs::exists(served.dir / "Data" / "Chitante.dbf")) << "the served home wrote no table of its own";
    EXPECT_FALSE(fs::exists(served.dir / "Server" / "Kadrela.set")) << "the settings stay on the server";

    // The counters the day moved are rows of their own, where the folder's file has them.
    Connection numbers(connection());
    // Each counter from the settings file is its own row, with series "kadrela.set[section]key".
    const auto counters = numbers.query("SELECT serie, urmator FROM kadrela_numere WHERE serie LIKE 'kadrela.set[%'");
    EXPECT_GT(counters.recordCount(), 0);
    const kadrela::base::IniFile folderSettings(folder.dir / "Data" / "Kadrela.set");
    for (int row = 0; row < counters.recordCount(); ++row) {
        const std::string series = counters.cell(row, 0).asText();
        const size_t close = series.find(']');
        SCOPED_TRACE(series);
        EXPECT_EQ(std::to_string(static_cast<int64_t>(counters.cell(row, 1).asNumber())),
                  folderSettings.read(series.substr(12, close - 12), series.substr(close + 1)));
    }

    // Every table of the day's folder has the server's rows and sums.
    Connection server(connection());
    // An empty list means every table of the folder matches the server's row counts and sums.
    EXPECT_EQ(kadrela::engine::server::compareWithDataFolder(server, folder.dir / "Data"), std::vector<std::string>{});
}

TEST_F(ServerCommands, TransferDebitChangeAndSummonsOnTheServerGiveWhatTheyGiveOnTheFolder)
{
    Home folder(town->path()), served(town->path());
    const auto households = serveAndFindOwing(folder, served, 2);
    ASSERT_EQ(households.size(), 2u);
    const std::string &first = households[0], &second = households[1];

    const auto outputs = expectSameSteps(folder, served,
                    {
                        "--today 20.03.2026 transfer --household " + first,
                        "--today 20.03.2026 debit add --household " + first
                            + " --group 'Impozit pe teren intravilan' --categ Vanzare --date 01.03.2026 --amount 120 --nr 7"
                              " --detail Categoria=Vie --detail Zona=C --detail Suprafata=0.5",
                        "debit list --household " + first,
                        "--today 20.03.2026 summons issue --household " + second + " --date 20.03.2026 --no-print --answer DA",
                        "summons list",
                        "--today 21.03.2026 transfer --all",
                        "balance --household " + first + " --date 21.03.2026",
                        "balance --household " + second + " --date 21.03.2026",
                    });
    // Outputs follow the step order: index 2 is the debit list and index 3 is the summons issue.
    ASSERT_EQ(outputs.size(), 8u);
    EXPECT_NE(outputs[2].find("\tVie\t"), std::string::npos) << "the debit is listed: " << outputs[2];
    const size_t idsom = outputs[3].find("IDSOM: ");
    ASSERT_NE(idsom, std::string::npos) << "a summons is issued: " << outputs[3];
    // The summons id is the text after "IDSOM: " (7 characters) up to the end of that line.
    const std::string summons = outputs[3].substr(idsom + 7, outputs[3].find('\n', idsom) - idsom - 7);
    // The confirmation can only run after the id has been read, so it is a second batch; the id is
    // valid on both homes because their outputs matched.
    expectSameSteps(folder, served, {"summons confirm " + summons + " --date 25.03.2026 --kind POSTA", "summons list"});
    EXPECT_FALSE(fs::exists(served.dir / "Data" / "Debit.dbf")) << "the served home wrote no table of its own";

    // Every table of the folder has the server's rows and sums.
    Connection server(connection());
    EXPECT_EQ(kadrela::engine::server::compareWithDataFolder(server, folder.dir / "Data"), std::vector<std::string>{});
}

// A workstation whose only configuration is the connection string: its settings, counters
// and templates come from the server, and nothing but fetched template copies lands in it.
TEST_F(ServerCommands, AHomeWhoseOnlyConfigurationIsTheConnectionStringDoesADaysWork)
{
    Home folder(town->path()), served(town->path());
    const auto households = serveAndFindOwing(folder, served, 1);
    ASSERT_EQ(households.size(), 1u);

    const CliRun init = served.run("--today 15.03.2026 init");
    ASSERT_EQ(init.exitCode, 0) << init.err;
    // init reports its data folder as the shared server folder, with no local Data folder named.
    EXPECT_NE(init.out.find("data folder: HOME/Server (shared)"), std::string::npos) << init.out;

    const CliRun collected = served.run("--today 15.03.2026 collect --household " + households[0]
                                        + " --date 15.03.2026 --pay 'Impozit pe cladiri=20' --payer 'ION VASILE'");
    ASSERT_EQ(collected.exitCode, 0) << collected.err;
    const size_t header = collected.out.find('\n');
    const auto cells = [](const std::string &line) {
        std::vector<std::string> out;
        for (size_t at = 0;;) {
            const size_t tab = line.find('\t', at);
            out.push_back(line.substr(at, tab - at));
            if (tab == std::string::npos)
                return out;
            at = tab + 1;
        }
    };
    const auto names = cells(collected.out.substr(0, header));
    // The collect output is a tab-separated header line followed by one row. IDCHIT is found by
    // its column name, not by its position; `cells` keeps the text after the last tab as the final
    // cell.
    const auto values = cells(collected.out.substr(header + 1, collected.out.find('\n', header + 1) - header - 1));
    const auto column = std::find(names.begin(), names.end(), "IDCHIT");
    ASSERT_NE(column, names.end()) << collected.out;
    const std::string idchit = values.at(static_cast<size_t>(column - names.begin()));

    const fs::path pdf = served.dir / "chitanta.pdf";
    const CliRun receipt = served.run("receipt pdf " + idchit + " " + shellQuoted(pdf.string()));
    ASSERT_EQ(receipt.exitCode, 0) << receipt.err;
    // grep -q exits with 0 only when the payer's name is in the receipt PDF's text.
    EXPECT_EQ(std::system(("pdftotext " + shellQuoted(pdf.string()) + " - | grep -q 'ION VASILE'").c_str()), 0);

    const CliRun certificate = served.run("--today 15.03.2026 certificate --household " + households[0] + " --date 15.03.2026");
    ASSERT_EQ(certificate.exitCode, 0) << certificate.err;
    const size_t rtf = certificate.out.find("HOME/");
    ASSERT_NE(rtf, std::string::npos) << certificate.out;
    // The certificate's output names the written RTF as "HOME/" (5 characters) plus a path, which
    // is resolved against the served home's folder.
    const fs::path document = served.dir / certificate.out.substr(rtf + 5, certificate.out.find('\n', rtf) - rtf - 5);
    EXPECT_NE(kadrela::testing::unrtfText(document).find("CERTIFICAT FISCAL"), std::string::npos) << document;

    const CliRun list = served.run("--today 15.03.2026 lists collect " + shellQuoted((served.dir / "list.xls").string()));
    ASSERT_EQ(list.exitCode, 0) << list.err;
    EXPECT_TRUE(fs::exists(served.dir / "list.xls"));

    // Settings, the counters file and the localities list stay on the server; only the template
    // the certificate filled is fetched into Server.
    for (const char *name : {"Kadrela.set", "s.mpg", "Sate.lst"}) {
        EXPECT_FALSE(fs::exists(served.dir / "Server" / name)) << name << " stays on the server";
        EXPECT_FALSE(fs::exists(served.dir / "Data" / name)) << name << " stays on the server";
    }
    EXPECT_TRUE(fs::exists(served.dir / "Server" / "CFiscal2.rtf")) << "the template is fetched to be filled";
}

// A connection string the server refuses: the command says why and works on the home's own
// data folder, as start-up does.
TEST_F(ServerCommands, AnUnreachableServerIsSaidAndTheLocalFolderUsed)
{
    Home home(town->path());
    // The registry's SERVER value is the connection string the home starts with; here it points at
    // a refused port.
    kadrela::base::Registry(home.registry).write("SERVER", "postgresql://kadrela@127.0.0.1:1/postgres?schema=t");
    const CliRun listed = home.run("household list");
    EXPECT_EQ(listed.exitCode, 0) << listed.err;
    // The warning goes to standard error, so standard output stays the plain household list.
    EXPECT_NE(listed.err.find("NU este accesibila sau este incompleta: se lucreaza local, in HOME/Data (Cannot connect"),
              std::string::npos)
        << listed.err;
    // 201 newlines: one header line plus the town's 200 households, read from HOME/Data.
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 201) << "the header and the town's households";
}
