// A workstation whose database is a schema on a PostgreSQL server: the administrator types
// a connection string and the window tests it before storing it, the status line names the
// server and the schema, the backup window saves the schema's tables.

#include "app/ui/BackupWindow.h"
#include "app/ui/FrameActions.h"
#include "app/ui/MainWindow.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_backend.h"
#include "engine/server/server_connection.h"
#include "session_fixture.h"
#include "storage/backup_archive.h"
#include "storage/users.h"
#include "storage/ui/AdministratorWindow.h"
#include "throwaway_server.h"
#include "ui_test_support.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include <memory>

using namespace kadrela;
using kadrela::testing::answerMessage;
using kadrela::testing::whenModal;

namespace {

namespace server = kadrela::engine::server;

// A workstation started with only the connection string in its SERVER value.
struct ServerWorkstation {
    testing::TempDir dir;
    std::unique_ptr<app::Session> session;
    int endProgramCalls = 0;

    explicit ServerWorkstation(const std::string &connection)
    {
        const auto application = dir / "app";
        std::filesystem::create_directories(application);
        base::Registry registry(dir / "registry.ini");
        registry.write("SERVER", connection);
        session = std::make_unique<app::Session>(application, registry);
        testing::ScriptedInteraction ui;
        session->startup = storage::runStartup(application, session->registry, ui, session->settings);
        session->endProgram = [this] { ++endProgramCalls; };
    }
    ~ServerWorkstation() { server::detachFolder(session->dataFolder()); }
    app::Session &operator*() { return *session; }
};

} // namespace

class TestServerWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::ThrowawayServer> m_server;
    std::unique_ptr<testing::StartedSession> m_town; // the town imported into the schema
    std::string m_connection;

    std::string connection(const std::string &schema) const { return m_server->connectionString() + "?schema=" + schema; }

private slots:
    void initTestCase()
    {
        try {
            m_server = std::make_unique<testing::ThrowawayServer>();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        m_town = std::make_unique<testing::StartedSession>();
        QVERIFY(m_town->session->startup.completed);
        // The town's users: the administrator and a cashier.
        storage::UserRecord admin, cashier;
        admin.name = "ADMIN";
        admin.password = "123";
        admin.gradeByte = 0;
        cashier.name = "CASA";
        cashier.password = "C";
        cashier.gradeByte = 2;
        storage::UsersFile(m_town->data()).write({admin, cashier});
        m_connection = connection("fereastra");
        server::Connection schema(m_connection);
        schema.execute("DROP SCHEMA IF EXISTS fereastra CASCADE");
        server::importDataFolder(schema, m_town->data());
    }
    void cleanupTestCase() { m_server.reset(); }
    void cleanup() { kadrela::testing::cancelPendingPollers(); }

    // A schema that is not there is said and nothing stored; the town's schema is stored and
    // the program ends to start on it.
    void administratorTestsATypedConnectionString()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        storage::AdministratorWindow w(*s);
        w.show();
        auto *field = w.findChild<QLineEdit *>(QStringLiteral("CaleServer"));
        QVERIFY(field);
        QVERIFY(!field->isReadOnly());
        QPushButton *set = nullptr;
        for (QPushButton *b : w.findChildren<QPushButton *>())
            if (b->accessibleName() == "Modificare cale server.")
                set = b;
        QVERIFY(set);

        field->setText(QString::fromStdString(connection("nu_exista")));
        auto refused = answerMessage("OK");
        set->click();
        QVERIFY(refused->shown);
        QCOMPARE(refused->heading, QString("Conectare server"));
        QVERIFY2(refused->lines.join(' ').contains("nu&nbsp;exista"), qPrintable(refused->lines.join(' ')));
        QCOMPARE(s.session->registry.read("SERVER"), std::string());
        QCOMPARE(s.endProgramCalls, 0);

        field->setText(QString::fromStdString(m_connection));
        auto stored = answerMessage("OK");
        set->click();
        QVERIFY(stored->shown);
        QCOMPARE(stored->heading, QString("Conectat la server"));
        QVERIFY2(stored->lines.join(' ').contains("schema&nbsp;fereastra"), qPrintable(stored->lines.join(' ')));
        QCOMPARE(s.session->registry.read("SERVER"), m_connection);
        QCOMPARE(s.endProgramCalls, 1);
    }

    void statusLineNamesTheServerAndTheSchema()
    {
        ServerWorkstation s(m_connection);
        QVERIFY2(s.session->startup.completed, s.session->startup.error.c_str());
        QVERIFY(!s.session->startup.serverRejected);
        app::MainWindow window;
        app::connectMainWindow(window, *s);
        app::showDatabaseInUse(window, *s);
        const QString where = QString::fromStdString(server::serverLocation(m_connection)) + ", schema fereastra";
        QCOMPARE(window.databaseIndicator()->text(), "Baza de date pe server: " + where);
        QVERIFY(window.databaseIndicator()->toolTip().contains(where));
        QVERIFY(window.statusBar()->isAncestorOf(window.databaseIndicator()));
    }

    // The users are the schema's: a cashier of the town logs in on a workstation that has
    // no users file of its own, and no first start is made.
    void loginReadsTheUsersOnTheServer()
    {
        ServerWorkstation s(m_connection);
        app::MainWindow window;
        app::connectMainWindow(window, *s);
        window.show();
        auto firstStart = answerMessage("OK");
        window.nameField()->setText("casa");
        window.passwordField()->setText("c");
        QTest::keyClick(window.passwordField(), Qt::Key_Return);
        QVERIFY(window.loggedIn());
        QVERIFY(!firstStart->shown);
        QCOMPARE(s.session->user.grade, storage::Grade::Casier);
        QVERIFY(!std::filesystem::exists(s.session->dataFolder() / "s.mpg"));
    }

    // The save of a server workstation holds the schema's tables, as a local one's would.
    void backupWindowSavesTheSchemasTables()
    {
        ServerWorkstation s(m_connection);
        s.session->user.grade = storage::Grade::Admin;
        const auto archive = s.dir / "server.kdr";
        app::BackupWindow window(*s);
        window.show();
        auto saved = std::make_shared<testing::ShownMessage>();
        whenModal<QFileDialog>([archive, saved](QFileDialog *dialog) {
            answerMessage("OK", saved);
            kadrela::testing::chooseInFileDialog(dialog, QString::fromStdString(archive.string()));
        });
        window.saveButton()->click();
        QVERIFY(saved->shown);
        QCOMPARE(saved->heading, QString("Informatie"));
        QStringList names;
        for (const auto &entry : storage::listArchive(archive))
            names << QString::fromStdString(entry.name);
        QVERIFY2(names.contains("Data\\Gospodar.dbf") && names.contains("Data\\Datorii.dbf"), qPrintable(names.join(' ')));
    }
};

QTEST_MAIN(TestServerWindows)
#include "tst_serverwindows.moc"
