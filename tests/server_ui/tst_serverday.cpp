// A workstation's whole day when its only configuration is the connection string: the
// application folder holds the SERVER value and nothing else. Start-up, the login of a
// cashier whose user is the server's, a collection at the desk with its receipt printed to
// PDF, a fiscal certificate from the server's template and a list, each read back by a
// reader we did not write.

#include "app/ui/FrameActions.h"
#include "app/ui/MainWindow.h"
#include "app/ui/StartupWindow.h"
#include "base/clock.h"
#include "base/folder_files.h"
#include "base/ini_file.h"
#include "base/sql_quote.h"
#include "collections/ui/CollectionWindow.h"
#include "collections/ui/OperareDialog.h"
#include "collections/ui/DeskLoop.h"
#include "collections/ui/SearchWindow.h"
#include "desk_keyboard.h"
#include "documents/ui/CertificateWindow.h"
#include "documents/ui/DocumentActions.h"
#include "engine/database.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_backend.h"
#include "engine/server/server_connection.h"
#include "opened_files.h"
#include "reports/ui/CollectionListActions.h"
#include "rtf_text.h"
#include "run_process.h"
#include "session_fixture.h"
#include "storage/schema.h"
#include "storage/settings_store.h"
#include "storage/templates/rtf_templates.h"
#include "storage/users.h"
#include "throwaway_server.h"
#include "ui_test_support.h"
#include "xlrd_check.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QTableWidget>
#include <QtTest>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>

using namespace kadrela;
using namespace kadrela::testing;
namespace cui = kadrela::collections::ui;
namespace server = kadrela::engine::server;

namespace {

// The files of a folder, by name; none when the folder is missing.
QStringList filesIn(const std::filesystem::path &folder)
{
    return QDir(QString::fromStdString(folder.string())).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestServerDay : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::ThrowawayServer> m_server;
    std::string m_connection;

private slots:
    // The town: a household owing last year's and this year's building tax and another
    // owing 40, its users, its own coat of arms and certificate template, the receipt
    // printed to PDF; all of it moved into the schema, nothing of it left for the workstation.
    void initTestCase()
    {
        base::Clock::set(std::chrono::sys_days{std::chrono::year{2013} / 5 / 15} + std::chrono::hours{12});
        try {
            m_server = std::make_unique<testing::ThrowawayServer>();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        testing::StartedSession town;
        QVERIFY(town.session->startup.completed);
        const auto table = [&](const char *file) { return base::quoteSql(storage::tablePath(town.data(), file)); };
        engine::Database db;
        db.execute("INSERT INTO " + table("Gospodar.dbf") + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, NOTAX) VALUES"
                   " (7, \"DEALU\", \"12\", \"POPESCU ŞTEFAN\", \"1800101123450\", \"STR. MĂRĂŞEŞTI 1\", \"FIZICA\", \"NU\"),"
                   " (8, \"LUNCA\", \"13\", \"IONESCU ANA\", \"\", \"STR. MICA 2\", \"FIZICA\", \"NU\")");
        // Household 7 pays all it owes at the desk; household 8's 40 stay to be collected.
        db.execute("INSERT INTO " + table("SoldCalc.dbf")
                   + " (IDRES, IDGOS, SATUL, ROL, GRUPA, SUMA, REST, REDUC, DATOR, MAJOR, DATORI, MAJORI) VALUES"
                     " (31, 7, \"DEALU\", \"12\", \"Impozit pe cladiri\", 200, 150, 20, 100, 10, 100, 10),"
                     " (32, 8, \"LUNCA\", \"13\", \"Impozit pe cladiri\", 40, 40, 0, 0, 0, 0, 0)");
        db.execute("UPDATE " + table("CODCL.dbf") + " SET CODCLF=\"07.02.01\", CODCLJ=\"07.02.02\"");
        storage::UsersFile(town.data()).write({testing::userRecord("ADMIN", "123", 0), testing::userRecord("CASA", "C", 2)});
        base::IniFile settings(storage::settingsIniPath(town.data()));
        settings.write("Server", "FORMATPDF", "DA");
        settings.write("Server", "PREVIEWL", "NU");
        settings.write("Server", "ADMINBLOCAT", "NU");
        // A coat of arms all black, told apart from the drawn emblem in the printed receipt.
        QImage arms(60, 80, QImage::Format_RGB32);
        arms.fill(Qt::black);
        QVERIFY(arms.save(QString::fromStdString((town.data() / "Stema.png").string())));
        // The town's certificate says whose it is.
        storage::writeRtfTemplateIfMissing(town.data(), "CFiscal2.rtf");
        const auto certificate = town.data() / "CFiscal2.rtf";
        std::stringstream text;
        text << std::ifstream(certificate, std::ios::binary).rdbuf();
        std::string rtf = text.str();
        const size_t title = rtf.find("CERTIFICAT FISCAL");
        QVERIFY(title != std::string::npos);
        rtf.insert(title + std::string("CERTIFICAT FISCAL").size(), " AL COMUNEI ZIUA");
        std::ofstream(certificate, std::ios::binary | std::ios::trunc) << rtf;

        m_connection = m_server->connectionString() + "?schema=ziua";
        server::Connection schema(m_connection);
        schema.execute("DROP SCHEMA IF EXISTS ziua CASCADE");
        server::importDataFolder(schema, town.data());
    }
    void cleanupTestCase()
    {
        m_server.reset();
        base::Clock::reset();
    }
    void cleanup() { testing::cancelPendingPollers(); }

    void aWholeDayFromTheConnectionStringAlone()
    {
        testing::TempDir dir;
        const auto application = dir / "app";
        std::filesystem::create_directories(application);
        base::Registry registry(dir / "registry.ini");
        registry.write("SERVER", m_connection);
        app::Session session(application, registry);
        session.endProgram = [] {};
        testing::OpenedFiles opened;
        const auto detach = qScopeGuard([&] { server::detachFolder(session.dataFolder()); });

        // Start-up, as the program runs it, with the main window wired as the program wires it.
        app::MainWindow window;
        app::connectMainWindow(window, session);
        documents::ui::connectDocumentActions(window, session);
        reports::ui::connectCollectionListActions(window, session);
        window.setHandler(QStringLiteral("Incasari"), [&] { cui::runCashierDesk(&window, session); });
        bool handedOver = false;
        auto startupMessage = answerMessage("OK");
        app::StartupWindow startup(session, [&] {
            handedOver = true;
            app::showDatabaseInUse(window, session);
            window.show();
        });
        startup.runStartup();
        QVERIFY(handedOver);
        QVERIFY2(session.startup.completed, session.startup.error.c_str());
        QVERIFY2(!startupMessage->shown, qPrintable(startupMessage->heading + ": " + startupMessage->lines.join(' ')));
        QVERIFY(!session.databaseIsLocal());
        QVERIFY(window.databaseIndicator()->text().endsWith("schema ziua"));
        QVERIFY2(session.settings.switches.receiptAsPdf, "the switches are the server's");
        testing::cancelPendingPollers();

        // The cashier logs in with the server's users.
        window.nameField()->setText("casa");
        window.passwordField()->setText("c");
        QTest::keyClick(window.passwordField(), Qt::Key_Return);
        QVERIFY(window.loggedIn());
        QCOMPARE(session.user.grade, storage::Grade::Casier);

        // The desk: household 12 of DEALU pays 270, the receipt goes to a PDF.
        bool sawDesk = false, sawConfirm = false;
        whenModal<cui::SearchWindow>([&](cui::SearchWindow *search) {
            activate(search);
            whenModal<cui::CollectionWindow>([&](cui::CollectionWindow *desk) {
                sawDesk = true;
                activate(desk);
                desk->taxGrid()->setFocus();
                desk->taxGrid()->setCurrentCell(0, 7);
                typeText(QStringLiteral("270"));
                pressKey(Qt::Key_Return);
                testing::confirmAndLeaveDesk(desk, QStringLiteral("POPESCU ANA"),
                                             [&](cui::OperareDialog *) { sawConfirm = true; });
            });
            search->rolField()->setFocus();
            typeText(QStringLiteral("12"));
            pressKey(Qt::Key_Return);
        });
        window.button(QStringLiteral("Incasari"))->click();
        QVERIFY(sawDesk);
        QVERIFY(sawConfirm);
        QCOMPARE(opened.files.size(), 1);
        const std::string receipt = opened.files[0].toStdString();
        const std::string receiptText = testing::processOutput("pdftotext -layout " + testing::shellQuoted(receipt) + " -");
        QVERIFY2(receiptText.find("POPESCU ŞTEFAN") != std::string::npos, receiptText.c_str());
        QVERIFY2(receiptText.find("POPESCU ANA") != std::string::npos, receiptText.c_str());
        QVERIFY2(receiptText.find("270") != std::string::npos, receiptText.c_str());
        {
            server::Connection town(m_connection);
            const auto stored = town.query("SELECT platnume, total FROM chitante");
            QCOMPARE(stored.recordCount(), 1);
            QCOMPARE(stored.text(0), std::string("POPESCU ANA"));
            QCOMPARE(stored.number(1), 270.0);
        }
        // The town's coat of arms, kept on the server, is the one printed.
        const auto images = dir / "stema";
        std::filesystem::create_directories(images);
        QCOMPARE(testing::runProcess("pdfimages -png " + testing::shellQuoted(receipt) + " "
                                     + testing::shellQuoted((images / "img").string()))
                     .exitCode,
                 0);
        const QStringList printed = filesIn(images);
        QVERIFY(!printed.isEmpty());
        for (const QString &name : printed) {
            QImage image(QString::fromStdString((images / name.toStdString()).string()));
            QVERIFY(!image.isNull());
            int white = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    white += qGray(image.pixel(x, y)) > 128;
            QVERIFY2(white * 20 < image.width() * image.height(), qPrintable(name + " is not the town's coat of arms"));
        }

        // A fiscal certificate from the desk, filled from the template kept on the server.
        {
            cui::CollectionWindow desk(session, 7, "DEALU");
            QVERIFY(desk.opened());
            desk.show();
            whenModal<documents::ui::CertificateWindow>([](documents::ui::CertificateWindow *w) {
                w->requestNumberField()->setText("345");
                w->idSeriesField()->setText("BV");
                w->idNumberField()->setText("123456");
                w->purposeField()->setEditText("Notariat vanzare");
                w->stampDutyField()->setText("2");
                w->chooseButton()->click();
            });
            desk.button("Certificat Fiscal PF")->click();
        }
        QCOMPARE(opened.files.size(), 2);
        const std::string certificate = testing::unrtfText(opened.files[1].toStdString());
        QVERIFY2(certificate.find("CERTIFICAT FISCAL AL COMUNEI ZIUA") != std::string::npos, certificate.c_str());
        QVERIFY2(certificate.find("1800101123450") != std::string::npos, certificate.c_str());
        // Its number moved on, and its purpose kept, on the server.
        QCOMPARE(base::IniFile(storage::settingsIniPath(session.dataFolder())).read("SERVER", "CFNR"), std::string("2"));
        QVERIFY(base::folderFiles(session.dataFolder())->read("CFServeste.txt").value_or("").find("Notariat vanzare")
                != std::string::npos);

        // A list: the summary of what is left to collect (household 8's 40), on the template kept
        // on the server.
        QAction *summary = window.menuItem(QStringLiteral("Rezumat"));
        QVERIFY(summary && summary->isEnabled());
        summary->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(opened.files.size(), 3, 60000);
        const auto list = std::filesystem::path(opened.files[2].toStdString());
        QCOMPARE(list.parent_path(), application);
        const QString listed = QString::fromStdString(testing::xlrdCheck(list, R"(
rows = [[str(v(r, c)) for c in range(sh.ncols)] for r in range(sh.nrows)]
check(any('Impozit pe cladiri' in row and '40.0' in row for row in rows), 'what is left to collect: %r' % rows)
)"));
        QVERIFY2(listed.isEmpty(), qPrintable(listed));

        // The day left no data folder: the settings, users and localities stayed on the
        // server; the local folder holds the copies of templates fetched to be filled.
        QVERIFY(!std::filesystem::exists(application / "Data") || filesIn(application / "Data").isEmpty());
        const QStringList local = filesIn(application / "Server");
        for (const char *name : {"Kadrela.set", "s.mpg", "Sate.lst", "CFServeste.txt"})
            QVERIFY2(!local.contains(name, Qt::CaseInsensitive), qPrintable(local.join(' ')));
    }
};

QTEST_MAIN(TestServerDay)
#include "tst_serverday.moc"
