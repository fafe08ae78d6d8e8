// The main window over a started data folder: the first start, the login by grade, entries
// without windows, "Iesire", and the own account window.

#include "app/ui/FieldBalloon.h"
#include "app/ui/FrameActions.h"
#include "app/ui/Hints.h"
#include "app/ui/MainWindow.h"
#include "app/ui/OwnAccountWindow.h"
#include "app/ui/StartupWindow.h"
#include "session_fixture.h"
#include "base/date.h"
#include "storage/users.h"
#include "ui_test_support.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QLabel>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

using namespace kadrela;
using kadrela::testing::answerMessage;
using kadrela::testing::typeLogin;
using kadrela::testing::userRecord;

namespace {

// Replaces the users file in the data folder. In these tests the third argument of userRecord
// gives the grade: 0 administrator, 1 role operator, 2 cashier and 3 a record that cannot log in.
void writeUsers(const std::filesystem::path &data, const std::vector<storage::UserRecord> &records)
{
    storage::UsersFile(data).write(records);
}

// The caption is looked up as a button first and as a menu item only when no button has it. A
// caption found in neither counts as not shown.
bool shown(app::MainWindow &window, const QString &caption)
{
    // isHidden checks only whether the button was hidden explicitly, so the answer does not depend
    // on the window being on screen.
    if (QPushButton *b = window.button(caption))
        return !b->isHidden();
    QAction *item = window.menuItem(caption);
    return item && item->isVisible();
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    // Cancels pollers left by answerMessage that never met their dialog, so they cannot answer a
    // message in the next test.
    void cleanup() { kadrela::testing::cancelPendingPollers(); }

    void startupWindowRunsTheStartUpAndHandsOver()
    {
        testing::TempDir dir;
        std::filesystem::create_directories(dir / "app");
        // Only the empty app folder and a registry file exist, so the startup window must build
        // the data folder itself, households file included.
        app::Session session(dir / "app", base::Registry(dir / "registry.ini"));
        bool handedOver = false;
        app::StartupWindow window(session, [&] { handedOver = true; });
        window.show();
        // The hand-over happens only after the startup work. The timeout leaves room for the
        // one-shot timer and for creating the files.
        QTRY_VERIFY_WITH_TIMEOUT(handedOver, 10000); // the one-shot timer starts it about a second later
        QVERIFY(!window.isVisible());
        QVERIFY(session.startup.completed);
        QCOMPARE(window.status(), QString("Incarcare ..."));
        QVERIFY(std::filesystem::exists(session.dataFolder() / "Gospodar.dbf"));
        QVERIFY(session.startup.householdsEmpty);
    }

    void firstStartThenLoginAsAdminWithTheDefaultPassword()
    {
        testing::StartedSession s;
        app::MainWindow window;
        app::connectMainWindow(window, *s);
        window.show();
        QVERIFY(!window.loggedIn());

        // The answer is armed before the login, because the first-start message is modal and comes
        // up inside typeLogin.
        auto message = answerMessage("OK");
        // On a first start, any name and password lead to an ADMIN login. The message tells the
        // user the ADMIN name and its default password.
        typeLogin(window, "  ion  ", "x");
        QVERIFY(message->shown);
        QCOMPARE(message->heading, QString("PRIMA PORNIRE"));
        QCOMPARE(message->lines.size(), 2);
        QVERIFY(message->lines[0].contains("ADMIN") && message->lines[0].contains("123"));
        QVERIFY(window.loggedIn());
        QCOMPARE(window.windowTitle(), QString("Kadrela ver.2.45  >> ADMIN"));
        QCOMPARE(s.session->user.grade, storage::Grade::Admin);
        QVERIFY(std::filesystem::exists(s.data() / "s.mpg"));

        // Logging out restores the plain title, empties both fields, puts the cursor on the name
        // field and sets the grade back to Necunoscut.
        window.button("Iesire")->click();
        QVERIFY(!window.loggedIn());
        QCOMPARE(window.windowTitle(), QString("Kadrela ver.2.45"));
        QVERIFY(window.passwordField()->text().isEmpty());
        // The next user starts on an emptied name field.
        QVERIFY(window.nameField()->text().isEmpty());
        QCOMPARE(window.focusWidget(), static_cast<QWidget *>(window.nameField()));
        QCOMPARE(s.session->user.grade, storage::Grade::Necunoscut);

        // A wrong password: no message, the panel stays.
        auto none = answerMessage("OK");
        typeLogin(window, "ADMIN", "124");
        // The short wait gives a message time to appear. None must, and the login panel stays.
        QTest::qWait(50);
        QVERIFY(!none->shown);
        QVERIFY(!window.loggedIn());

        typeLogin(window, "admin", "123"); // the fields upper-case what is typed
        QVERIFY(window.loggedIn());
        QCOMPARE(window.userName(), QString("ADMIN"));
    }

    void adminOnAnEmptyDatabaseIsOfferedLastYearsData()
    {
        testing::StartedSession s;
        QVERIFY(s.session->startup.householdsEmpty);
        writeUsers(s.data(), {userRecord("ADMIN", "123", 0), userRecord("CASA", "C", 2)});
        const auto old = s.dir / "kadrela2012";
        std::filesystem::create_directories(old / "Data");
        auto previous = s.session->registry.previousYear();
        // The registry path has spaces around it. The import receives the trimmed folder with
        // "Data" added, as the canonical comparison below shows.
        previous.write("Cale", "  " + old.string() + "  ");
        std::vector<std::filesystem::path> imported;
        // A stub that records each folder it is given and reports success, so no real import runs.
        s.session->importPreviousYear = [&](const std::filesystem::path &folder) {
            imported.push_back(folder);
            return true;
        };
        app::MainWindow window;
        app::connectMainWindow(window, *s);
        window.show();

        // A cashier is not asked.
        typeLogin(window, "CASA", "C");
        QVERIFY(window.loggedIn());
        window.button("Iesire")->click();

        // The administrator is; on DA the import runs on the old Data folder and the program ends.
        auto question = std::make_shared<testing::ShownMessage>();
        auto done = std::make_shared<testing::ShownMessage>();
        // Runs inside the question's own loop. It records the heading, arms the answer for the
        // message that follows the import, then clicks the first button, DA.
        testing::whenModal<app::MessageDialog>([question, done](app::MessageDialog *dialog) {
            question->heading = dialog->heading();
            answerMessage("OK", done); // the next message, once this one is answered
            dialog->buttonList().first()->click(); // DA
        });
        typeLogin(window, "ADMIN", "123");
        QCOMPARE(question->heading, QString("Import date 2012"));
        QCOMPARE(imported.size(), size_t(1));
        QCOMPARE(std::filesystem::weakly_canonical(imported[0]), std::filesystem::weakly_canonical(old / "Data"));
        QVERIFY(done->shown);
        QCOMPARE(done->heading, QString("Import date 2012"));
        // After the import the program end is asked for exactly once, and the window returns to
        // the login panel.
        QCOMPARE(s.endProgramCalls, 1);
        QVERIFY(!window.loggedIn());

        // On NU the menu opens as usual.
        auto declined = answerMessage("NU");
        // After NU, the login completes and no second import is made.
        typeLogin(window, "ADMIN", "123");
        QVERIFY(declined->shown);
        QVERIFY(window.loggedIn());
        QCOMPARE(imported.size(), size_t(1));
    }

    void gradesSeeWhatTheirRulesAllow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QStringList>("hidden");
        // Entries every grade sees. Each row adds what that grade also sees and lists what it must
        // not.
        const QStringList everyone{"Incasari", "Registru de Casa", "Liste si Formulare", "Utilitare", "Iesire",
                                   "Contul meu", "Model Certificat Fiscal", "Chitante anulate"};
        QTest::newRow("CASIER") << "CASA" << everyone
                                << QStringList{"Gospodarii -Roluri-", "Administrare", "Salvare - Restaurare Baza de date",
                                               "Preluare date din Duravova Redaduz 2010-2014", "Verificare baze"};
        QTest::newRow("OPERATOR DE ROL") << "ROLURI" << (everyone + QStringList{"Gospodarii -Roluri-", "Administrare",
                                                                                 "Salvare - Restaurare Baza de date"})
                                         << QStringList{"Preluare date din Duravova Redaduz 2010-2014", "Verificare baze"};
        QTest::newRow("ADMIN") << "ADMIN" << (everyone + QStringList{"Gospodarii -Roluri-", "Administrare", "Verificare baze",
                                                                      "Preluare date din Duravova Redaduz 2010-2014"})
                               << QStringList{};
    }
    void gradesSeeWhatTheirRulesAllow()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, visible);
        QFETCH(QStringList, hidden);
        testing::StartedSession s;
        writeUsers(s.data(), {userRecord("ADMIN", "123", 0), userRecord("ROLURI", "R", 1), userRecord("CASA", "C", 2)});
        app::MainWindow window;
        app::connectMainWindow(window, *s);
        window.show();
        // Each password is the first letter of the name, except ADMIN's "123", matching the
        // records written below.
        typeLogin(window, name, name == "ADMIN" ? "123" : name.left(1));
        QVERIFY(window.loggedIn());
        for (const QString &caption : visible)
            QVERIFY2(shown(window, caption), qPrintable(caption + " should be shown"));
        for (const QString &caption : hidden)
            QVERIFY2(!shown(window, caption), qPrintable(caption + " should be hidden"));
    }

    void arrowKeysWalkTheEnabledButtons()
    {
        testing::StartedSession s;
        writeUsers(s.data(), {userRecord("ADMIN", "123", 0), userRecord("CASA", "C", 2)});
        app::MainWindow window;
        app::connectMainWindow(window, *s);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        typeLogin(window, "CASA", "C");
        // For a CASIER, with the cash windows not built yet: Liste, Utilitare, Iesire.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window.button("Liste si Formulare")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window.button("Utilitare")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window.button("Iesire")));
        // Down on the last enabled button wraps to the first. Up on the first wraps to the last.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); // round to the top
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window.button("Liste si Formulare")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(window.button("Iesire")));
    }

    void necunoscutRecordCannotLogIn()
    {
        testing::StartedSession s;
        writeUsers(s.data(), {userRecord("ADMIN", "123", 0), userRecord("VECHI", "V", 3)});
        app::MainWindow window;
        app::connectMainWindow(window, *s);
        // Even with the right password, a grade 3 record does not log in.
        typeLogin(window, "VECHI", "V");
        QVERIFY(!window.loggedIn());
    }

    void operatorAtAdministrareGetsTheBalloonAndNoWindow()
    {
        testing::StartedSession s;
        writeUsers(s.data(), {userRecord("ADMIN", "123", 0), userRecord("ROLURI", "R", 1)});
        int opened = 0;
        // Counts how often the administration window is opened, without building it.
        s.session->openAdministrator = [&](QWidget *, app::Session &) { ++opened; };
        app::MainWindow window;
        app::connectMainWindow(window, *s);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        typeLogin(window, "ROLURI", "R");
        // The role operator's click opens nothing. It shows the balloon pointing at the button
        // instead.
        window.button("Administrare")->click();
        QCOMPARE(opened, 0);
        QVERIFY(app::FieldBalloon::current());
        QCOMPARE(app::FieldBalloon::current()->text(), QString("Nu aveti treaba aici."));
        QCOMPARE(app::FieldBalloon::current()->field(), static_cast<QWidget *>(window.button("Administrare")));

        window.button("Iesire")->click();
        typeLogin(window, "ADMIN", "123");
        window.button("Administrare")->click();
        QCOMPARE(opened, 1);
    }

    // An open menu shows the item under the keyboard or the mouse: its background differs
    // from the other items'.
    void openMenuHighlightsTheCurrentItem()
    {
        testing::StartedSession s;
        writeUsers(s.data(), {userRecord("ADMIN", "123", 0)});
        app::MainWindow window;
        app::connectMainWindow(window, *s);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        typeLogin(window, "ADMIN", "123");
        QMenu *menu = window.menuOf("Utilitare");
        QAction *current = window.menuItem("Contul meu");
        QAction *other = window.menuItem("Verificare baze");
        QColor selected, unselected;
        // The drop-down runs its own loop: look at it from inside, then close it.
        QTimer::singleShot(100, menu, [&] {
            menu->setActiveAction(current);
            const QImage image = menu->grab().toImage();
            auto background = [&](QAction *action) {
                const QRect r = menu->actionGeometry(action);
                // The pixel is taken six points in from the left edge, before the caption, so the
                // text colour does not affect the sample.
                return QColor(image.pixel(r.left() + 6, r.center().y())); // left of the caption
            };
            selected = background(current);
            unselected = background(other);
            menu->close();
        });
        window.openMenu("Utilitare");
        QVERIFY(selected.isValid());
        QVERIFY2(selected != unselected, qPrintable(selected.name() + " on both items"));
        // QColor lightness runs from 0 to 255. Below 200 means a visibly darker mark.
        QVERIFY(selected.lightness() < 200); // a clear mark, not a faint tint
    }

    // The status line says which database is in use, and warns after a fall-back to the local one.
    void statusLineShowsTheDatabaseInUse_data()
    {
        QTest::addColumn<int>("state"); // 0 local, 1 local after the server failed, 2 shared
        QTest::addColumn<QString>("text");
        QTest::newRow("local") << 0 << "Baza de date locala";
        QTest::newRow("server unreachable") << 1 << "Baza de date LOCALA - serverul nu este accesibil";
        QTest::newRow("shared") << 2 << "Baza de date din retea: ";
    }
    void statusLineShowsTheDatabaseInUse()
    {
        QFETCH(int, state);
        QFETCH(QString, text);
        testing::StartedSession s;
        // The second session only supplies a real data folder for the shared case.
        testing::StartedSession server;
        if (state == 1) {
            // A server path and the rejected flag, as after a failed server attempt.
            s.session->startup.serverPath = "/nu/exista";
            s.session->startup.serverRejected = true;
        } else if (state == 2) {
            s.session->startup.folders.data = server.data();
        }
        app::MainWindow window;
        app::connectMainWindow(window, *s);
        app::showDatabaseInUse(window, *s);
        QLabel *indicator = window.databaseIndicator();
        QVERIFY(window.statusBar()->isAncestorOf(indicator));
        // Only the start is compared, because the shared text goes on with the folder name.
        QVERIFY(indicator->text().startsWith(text));
        const QString folder = QString::fromStdString(s.session->dataFolder().string());
        // The hint always names the data folder in use. After a fall-back it also names the server
        // path that failed.
        QVERIFY2(indicator->toolTip().contains(folder), qPrintable(indicator->toolTip()));
        if (state == 1)
            QVERIFY(indicator->toolTip().contains("/nu/exista"));
    }

    void entriesWithoutTheirWindowStayDisabled()
    {
        testing::StartedSession s;
        app::MainWindow window;
        app::connectMainWindow(window, *s);
        for (const char *caption : {"Incasari", "Registru de Casa", "Gospodarii -Roluri-"})
            QVERIFY2(!window.button(caption)->isEnabled(), qPrintable(caption));
        for (const char *caption : {"Instiintari de plata", "Registrul de ROL", "Listare directa",
                                       "Preluare date din Duravova Redaduz 2010-2014"})
            QVERIFY2(!window.menuItem(caption)->isEnabled(), qPrintable(caption));
        // A disabled entry says why in its hint; once it has its window, the hint goes.
        QCOMPARE(window.button("Incasari")->toolTip(), app::notInThisProgram());
        QCOMPARE(window.menuItem("Listare directa")->toolTip(), app::notInThisProgram());
        QVERIFY(window.menuOf("Liste si Formulare")->toolTipsVisible());
        // Giving the entry a handler enables it.
        window.setHandler("Listare directa", [] {});
        QVERIFY(window.menuItem("Listare directa")->isEnabled());
        // No hint of its own, so the menu does not repeat the caption in a hint: the action's
        // hint still follows its caption.
        window.menuItem("Listare directa")->setText("Listare");
        QCOMPARE(window.menuItem("Listare directa")->toolTip(), QString("Listare"));
        for (const char *caption : {"Contul meu", "Verificare baze", "Salvare - Restaurare Baza de date"})
            QVERIFY2(window.menuItem(caption)->isEnabled(), qPrintable(caption));
        QVERIFY(window.button("Administrare")->isEnabled());
        QVERIFY(window.button("Iesire")->isEnabled());
        // These two buttons open drop-down menus instead of windows.
        QVERIFY(window.button("Liste si Formulare")->menu());
        QVERIFY(window.button("Utilitare")->menu());
    }

    void ownAccountChangesThePasswordUsedAtTheNextLogin()
    {
        testing::StartedSession s;
        writeUsers(s.data(), {userRecord("ADMIN", "123", 0), userRecord("CASA", "C", 2)});
        app::MainWindow window;
        app::connectMainWindow(window, *s);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        typeLogin(window, "CASA", "C");

        auto afterBalloon = std::make_shared<QString>();
        auto message = std::make_shared<testing::ShownMessage>();
        testing::whenModal<app::OwnAccountWindow>([afterBalloon, message](app::OwnAccountWindow *dialog) {
            // The new-password field starts with the current password.
            QCOMPARE(dialog->newPassword()->text(), QString("C")); // preset with the current password
            dialog->newPassword()->setText("NOU");
            // The two passwords differ, so save shows the balloon and keeps the dialog open. Its
            // text is captured here.
            dialog->verifyPassword()->setText("NUU");
            dialog->saveButton()->click();
            if (auto *balloon = app::FieldBalloon::current())
                *afterBalloon = balloon->text();
            dialog->verifyPassword()->setText("NOU");
            // The identity is typed in lower case and stored upper-cased, as the last check shows.
            QTest::keyClicks(dialog->identity(), "ci 12");
            // Armed before Enter, because the confirmation is modal and appears during the key
            // press.
            auto shown = answerMessage("OK");
            QTest::keyClick(dialog->identity(), Qt::Key_Return); // Enter on the last field saves
            *message = *shown;
        });
        window.menuItem("Contul meu")->trigger();
        QCOMPARE(*afterBalloon, QString("Parola nesetata sau nu este identica in cele doua casute!"));
        QCOMPARE(message->heading, QString("Schimbare cont"));
        QCOMPARE(message->caption, QString("Informatie"));

        window.button("Iesire")->click();
        typeLogin(window, "CASA", "C");
        // After the change, the old password is refused and the new one accepted.
        QVERIFY(!window.loggedIn());
        typeLogin(window, "CASA", "NOU");
        QVERIFY(window.loggedIn());
        QCOMPARE(s.session->user.identity, std::string("CI 12"));
    }

    void closingOffersTheAutomaticBackupWhenAFolderIsSet()
    {
        testing::StartedSession s;
        const auto folder = s.dir / "salvari";
        std::filesystem::create_directories(folder);
        {
            // No backup folder: closing asks nothing.
            app::MainWindow window;
            app::connectMainWindow(window, *s);
            window.show();
            auto none = answerMessage("DA");
            window.close();
            QTest::qWait(50);
            QVERIFY(!none->shown);
            // Its poller would otherwise stay and answer the next question in place of the
            // one that waits for it.
            kadrela::testing::cancelPendingPollers();
        }
        // Once the backup folder is in the registry, each closing asks about the automatic backup.
        s.session->registry.write("CALESALVARI", folder.string());
        for (int n = 0; n < 2; ++n) {
            app::MainWindow window;
            app::connectMainWindow(window, *s);
            window.show();
            auto question = answerMessage("DA");
            // A second answer is queued for the success message that follows the backup.
            answerMessage("OK", std::make_shared<testing::ShownMessage>()); // "Salvare incheiata cu succes !"
            window.close();
            QCOMPARE(question->heading, QString("Salvare Automata"));
            QCOMPARE(question->caption, QString("Confirmare"));
        }
        // Two backups on one day: numbers 0 and 1 after the date.
        const std::string today = base::Date::today().toString();
        QVERIFY(std::filesystem::exists(folder / (today + "_0.kdr")));
        QVERIFY(std::filesystem::exists(folder / (today + "_1.kdr")));
        QVERIFY(!std::filesystem::exists(folder / "Test.txt"));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
