// The new year's import from the windows: the choice in ImportSelect, the import under
// ImportExec with its boxes honoured, the dry run's report, and a failure shown with the
// data folder left as it was; on a workstation whose database is a server schema, the same
// windows build the new year in the schema (a throwaway server the test starts).

#include "session_fixture.h"
#include "ui_test_support.h"

#include "base/folder_files.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_backend.h"
#include "engine/server/server_connection.h"
#include "engine/server/server_files.h"
#include "file_bytes.h"
#include "storage/data_folder.h"
#include "storage/users.h"
#include "throwaway_server.h"
#include "storage/schema.h"
#include "storage/settings_store.h"
#include "yearend/ui/ImportExec.h"
#include "yearend/ui/ImportSelect.h"
#include "yearend/ui/NewYearActions.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <fstream>
#include <map>
#include <sstream>

using namespace kadrela;
using kadrela::testing::answerMessage;
using kadrela::testing::whenModal;
using yearend::ui::ImportExec;
using yearend::ui::ImportSelect;
using yearend::ui::NewYearReportWindow;
namespace fs = std::filesystem;

namespace {

// Builds the table file's path in the data folder with storage::tablePath and quotes it with
// base::quoteSql, so the result can be spliced straight into the SQL strings these tests run.
std::string table(const fs::path &data, const std::string &file) { return base::quoteSql(storage::tablePath(data, file)); }

// Maps each entry directly inside the folder to its full bytes (directory_iterator does not
// recurse); two snapshots compare equal only when no file there was added, removed or changed.
std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> out;
    for (const auto &e : fs::directory_iterator(folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        out[e.path().filename().string()] = s.str();
    }
    return out;
}

// Last year's folder: two households with unpaid buildings and a fine.
fs::path lastYear(const testing::TempDir &dir)
{
    // The 2012 in this path is the year the first test expects the selection window's heading to
    // name.
    const fs::path old = dir / "2012" / "Data";
    fs::create_directories(old);
    // Creates the empty tables so the INSERTs below have somewhere to go.
    storage::createMissingTables(old, storage::SettingsStore());
    const engine::Database db;
    // Households 1 and 2 get identical rows: a buildings balance with REST 40 and DATOR 10, and an
    // Amenzi debt with REST 100.
    for (int id = 1; id <= 2; ++id) {
        const std::string i = std::to_string(id);
        db.execute("INSERT INTO " + table(old, "Gospodar.dbf") + " (IDGOS, SATUL, ROL, NUMEP, TIP, NOTAX) VALUES (" + i
                   + ", \"DEALU\", \"" + i + "\", \"POP ION\", \"FIZICA\", \"NU\")");
        db.execute("INSERT INTO " + table(old, "Pag8.dbf") + " (IDGOS) VALUES (" + i + ")");
        db.execute("INSERT INTO " + table(old, "SoldCalc.dbf") + " (IDRES, IDGOS, GRUPA, SUMA, REST, DATOR) VALUES (" + i + ", "
                   + i + ", \"Impozit pe cladiri\", 40, 40, 10)");
        db.execute("INSERT INTO " + table(old, "Datorii.dbf") + " (IDDAT, IDGOS, GRUPA, DENUM, SUMA, REST, REDUC, TIP) VALUES ("
                   + i + ", " + i + ", \"Amenzi\", \"Amenzi\", 0, 100, 0, \"M\")");
    }
    return old;
}

std::string value(const std::string &select, const char *field)
{
    auto rs = engine::Database().query(select);
    rs.first();
    return rs.eof() ? "<none>" : rs.text(field);
}

// The import accepted as ImportSelect offers it, when it fails: the message shown ("" when
// none was, or the import reported success).
QString failedImport(app::Session &session, const fs::path &old)
{
    // The handler has to be registered before importPreviousYear, because that call blocks inside
    // the modal ImportSelect until the handler clicks accept.
    whenModal<ImportSelect>([](ImportSelect *select) { select->acceptButton()->click(); });
    // Answers the next message box with OK and records whether one was shown and what it said.
    auto shown = answerMessage(QStringLiteral("OK"));
    // The empty result makes any caller's startsWith check fail, whether the import succeeded or
    // simply showed nothing.
    if (yearend::ui::importPreviousYear(nullptr, session, old) || !shown->shown)
        return {};
    // The message lines are joined with spaces and &nbsp; turned into plain spaces, so callers can
    // match ordinary words.
    return shown->lines.join(' ').replace("&nbsp;", " ");
}

} // namespace

class TestImportSelect : public QObject {
    Q_OBJECT

private slots:
    // Cancels any whenModal or answerMessage handler a failed test left waiting, so it cannot fire
    // in the next test.
    void cleanup() { testing::cancelPendingPollers(); }

    void theChosenBoxesDecideWhatTheImportCarries()
    {
        testing::StartedSession started;
        const fs::path old = lastYear(started.dir);
        QString caption, heading;
        bool allChecked = false;
        // Reads the caption, the heading and the boxes' starting state, then clears only the fees
        // box before accepting.
        whenModal<ImportSelect>([&](ImportSelect *select) {
            caption = select->windowTitle();
            heading = select->findChild<QLabel *>()->text();
            allChecked = select->pagesBox()->isChecked() && select->arrearsBox()->isChecked() && select->feesBox()->isChecked();
            select->feesBox()->setChecked(false);
            select->acceptButton()->click();
        });
        // importPreviousYear returns true only when the import went through.
        QVERIFY(yearend::ui::importPreviousYear(nullptr, *started, old));
        QCOMPARE(caption, QString("Initializare An Nou"));
        QCOMPARE(heading, QString("Alegeti datele de preluat din 2012"));
        QVERIFY(allChecked);
        const fs::path data = started.data();
        // 40 + 10 unpaid, increases from 1 January and from the due date on 31 December 2012.
        QCOMPARE(value("SELECT LIN2 FROM " + table(data, "Pag8.dbf") + " WHERE IDGOS=2", "LIN2"), std::string("50"));
        // With the fees box cleared, neither of last year's two Datorii rows reaches this year's
        // table.
        QCOMPARE(value("SELECT Count(*) AS N FROM " + table(data, "Datorii.dbf"), "N"), std::string("0"));
        QCOMPARE(value("SELECT Count(*) AS N FROM " + table(data, "Gospodar.dbf"), "N"), std::string("2"));
    }

    void theDryRunShowsTheReportAndChangesNothing()
    {
        testing::StartedSession started;
        const fs::path old = lastYear(started.dir);
        // Taken before the dry run, so any write the dry run made to the data folder would show as
        // a difference.
        const auto before = snapshot(started.data());
        int tabs = 0;
        QString current, firstGroup, carried;
        whenModal<ImportSelect>([&](ImportSelect *select) {
            // The report opens modally from inside ImportSelect, so its handler is registered in
            // the select handler, before the dry-run click.
            whenModal<NewYearReportWindow>([&](NewYearReportWindow *report) {
                tabs = report->tabs()->count();
                current = report->tabs()->tabText(report->tabs()->currentIndex());
                auto *totals = qobject_cast<QTableWidget *>(report->tabs()->currentWidget());
                firstGroup = totals->item(0, 0)->text();
                // Column 3 of the first group holds the amount carried: two households at 40 + 10
                // each make 100.
                carried = totals->item(0, 3)->text();
                // After the report closes the selection window comes back; Escape dismisses it,
                // which is why importPreviousYear returns false below.
                whenModal<ImportSelect>([](ImportSelect *again) { QTest::keyClick(again, Qt::Key_Escape); });
                report->accept();
            });
            select->dryRunButton()->click();
        });
        QVERIFY(!yearend::ui::importPreviousYear(nullptr, *started, old));
        QCOMPARE(tabs, 5);
        QCOMPARE(current, QString("Totaluri"));
        QCOMPARE(firstGroup, QString("Impozit pe cladiri"));
        QCOMPARE(carried, QString("100"));
        // The dry run leaves every file in the data folder byte for byte as it was.
        QVERIFY(snapshot(started.data()) == before);
    }

    void acceptedAfterItsDryRunTheImportMustFindWhatTheDryRunShowed()
    {
        testing::StartedSession started;
        const fs::path old = lastYear(started.dir);
        const auto before = snapshot(started.data());
        auto refused = std::make_shared<testing::ShownMessage>();
        whenModal<ImportSelect>([&](ImportSelect *select) {
            whenModal<NewYearReportWindow>([&](NewYearReportWindow *report) {
                // Last year's balances change while the dry run's report is read.
                engine::Database().execute("UPDATE " + table(old, "SoldCalc.dbf") + " SET DATOR=DATOR+5 WHERE IDGOS=2");
                whenModal<ImportSelect>([&](ImportSelect *again) {
                    // Records the message raised when the import is accepted on the changed data.
                    answerMessage("OK", refused);
                    again->acceptButton()->click();
                });
                report->accept();
            });
            select->dryRunButton()->click();
        });
        QVERIFY(!yearend::ui::importPreviousYear(nullptr, *started, old));
        QVERIFY(refused->shown);
        // The refusal names the dry run ("dupa simulare"), and the snapshot check that follows
        // shows nothing was written.
        QVERIFY(refused->lines.join(QLatin1Char(' ')).replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
                    .contains(QStringLiteral("dupa simulare")));
        QVERIFY(snapshot(started.data()) == before);
    }

    void aFailureIsShownAndTheDataFolderStaysAsItWas()
    {
        testing::StartedSession started;
        const fs::path old = lastYear(started.dir);
        // Overwriting Debit.dbf with bytes that are not a table makes reading last year's debits
        // fail partway through the import.
        std::ofstream(old / "Debit.dbf", std::ios::binary | std::ios::trunc) << "not a table";
        const auto before = snapshot(started.data());
        const QString text = failedImport(*started, old);
        QVERIFY2(text.startsWith("Importul NU s-a facut!"), qPrintable(text));
        QVERIFY2(text.contains("nicio modificare"), qPrintable(text));
        // The failed import leaves the data folder byte for byte unchanged.
        QVERIFY(snapshot(started.data()) == before);
    }

    // A workstation started on a server schema (this year's town, empty) takes last year's
    // schema over (the previous year's SERVER value) through the same windows: a failure is
    // shown and leaves the schema and its files as they were; then the import builds the
    // tables in the schema and stores last year's users and localities there, read from
    // last year's schema, writing nothing to the local folder.
    void onAServerTheImportBuildsTheNewYearInTheSchema()
    {
        // The constructor throws when no server can be started; QFAIL then reports its message and
        // leaves the test.
        std::unique_ptr<testing::ThrowawayServer> server;
        try {
            server = std::make_unique<testing::ThrowawayServer>();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        // Drops the schema first so a leftover from an earlier run cannot mix in, loads the
        // folder's tables and files into it, and returns the connection string that selects that
        // schema.
        const auto schemaOf = [&](const std::string &name, const fs::path &folder) {
            const std::string connection = server->connectionString() + "?schema=" + name;
            engine::server::Connection schema(connection);
            schema.execute("DROP SCHEMA IF EXISTS " + name + " CASCADE");
            engine::server::importDataFolder(schema, folder);
            return connection;
        };

        // Last year's installation: its tables and files in a schema, its folder left empty.
        testing::StartedSession started;
        const fs::path old = lastYear(started.dir);
        storage::UserRecord admin;
        admin.name = "PRIMAR";
        admin.password = "2012";
        admin.gradeByte = 0;
        // Last year's users file gets one user, PRIMAR; its s.mpg bytes are kept in oldUsers for
        // comparison with the new schema.
        storage::UsersFile(old).write({admin});
        base::replaceFileBytes(old / "Sate.lst", "DEALU\r\nVALE\r\n");
        const std::string oldUsers = testing::readFile(old / "s.mpg");
        const std::string lastYearSchema = schemaOf("an_vechi_ferestre", old);
        // With last year's folder emptied, anything the import carries has to come from last
        // year's schema, and the final check proves the folder stays empty.
        fs::remove_all(old);
        fs::create_directories(old);
        started.session->registry.previousYear().write("SERVER", lastYearSchema);

        // This year's: started on its schema.
        const std::string connection = schemaOf("an_nou_ferestre", started.data());
        const fs::path local = started.data();
        // Startup is run again after SERVER is set, so the session's data folder becomes the
        // server-mode folder attached to this year's schema.
        started.session->registry.write("SERVER", connection);
        {
            testing::ScriptedInteraction ui;
            started.session->startup = storage::runStartup(started.session->applicationFolder, started.session->registry,
                                                           ui, started.session->settings);
        }
        const fs::path data = started.data();
        QCOMPARE(data, storage::serverModeFolder(started.session->applicationFolder));
        QVERIFY(engine::server::isAttached(data));
        // Detaches the server folder on every exit from the test, including a QCOMPARE or QVERIFY
        // that fails and returns early.
        struct Detach {
            fs::path folder;
            ~Detach() { engine::server::detachFolder(folder); }
        } detach{data};

        // Taken from the local folder the session used before switching to the server, to prove
        // the import writes nothing there.
        const auto localBefore = snapshot(local);
        // Reads every file stored in this year's schema into a name-to-bytes map; comparing two
        // reads shows whether a file changed.
        const auto schemaFiles = [&] {
            std::map<std::string, std::string> files;
            engine::server::Connection schema(connection);
            for (auto &file : engine::server::schemaFiles(schema))
                files[file.name] = std::move(file.bytes);
            return files;
        };
        const auto filesBefore = schemaFiles();
        const auto households = [&] { return value("SELECT Count(*) AS N FROM " + table(data, "Gospodar.dbf"), "N"); };
        QCOMPARE(households(), std::string("0"));

        // Last year's debits cannot be read: the failure is shown, nothing changed.
        engine::server::Connection(lastYearSchema).execute("ALTER TABLE debit RENAME TO debit_ascuns");
        const QString text = failedImport(*started, old);
        QVERIFY2(text.startsWith("Importul NU s-a facut!"), qPrintable(text));
        QCOMPARE(households(), std::string("0"));
        // The failed run left the schema's files and its household count as they were.
        QVERIFY(schemaFiles() == filesBefore);

        // Whole: the progress window's last step, the tables and the files in the schema.
        engine::server::Connection(lastYearSchema).execute("ALTER TABLE debit_ascuns RENAME TO debit");
        QString lastStep;
        int barValue = -1, barMaximum = -1;
        whenModal<ImportSelect>([&](ImportSelect *select) {
            whenModal<ImportExec>([&](ImportExec *exec) {
                // The label and bar are read when the dialog finishes, while the ImportExec window
                // still exists.
                QObject::connect(exec, &QDialog::finished, exec, [&, exec] {
                    lastStep = exec->descriptionLabel()->text();
                    barValue = exec->bar()->value();
                    barMaximum = exec->bar()->maximum();
                });
            });
            select->acceptButton()->click();
        });
        QVERIFY(yearend::ui::importPreviousYear(nullptr, *started, old));
        QCOMPARE(lastStep, QString("Calculez ramasitele..."));
        QCOMPARE(barMaximum, 2);
        QCOMPARE(barValue, 2);
        QCOMPARE(households(), std::string("2"));
        QCOMPARE(value("SELECT LIN2 FROM " + table(data, "Pag8.dbf") + " WHERE IDGOS=2", "LIN2"), std::string("50"));
        const auto files = schemaFiles();
        // Last year's users and localities now live in this year's schema, copied from last year's
        // schema rather than from the emptied folder.
        QVERIFY(files.count("s.mpg") && files.count("Sate.lst"));
        QCOMPARE(files.at("s.mpg"), oldUsers);
        QCOMPARE(files.at("Sate.lst"), std::string("DEALU\r\nVALE\r\n"));
        // Reading the users file through the server-mode folder returns the user stored in the
        // schema.
        QCOMPARE(storage::UsersFile(data).read().front().name, std::string("PRIMAR"));
        // The local folder is untouched, and last year's folder is still empty.
        QVERIFY(snapshot(local) == localBefore);
        QVERIFY(fs::is_empty(old));
    }
};

QTEST_MAIN(TestImportSelect)
#include "tst_importselect.moc"
