// Pictures of the application frame for a person to look at: the main window with an open
// menu and submenu, the administrator window (free and locked), and a field balloon at its
// field, saved in the folder KADRELA_SCREENSHOTS names. Not a test: scripts/screenshots
// runs it under xvfb-run at 1366x768.

#include "app/ui/FieldBalloon.h"
#include "app/ui/FrameActions.h"
#include "app/ui/MainWindow.h"
#include "app/ui/OwnAccountWindow.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Translations.h"
#include "session_fixture.h"
#include "storage/ui/AdministratorWindow.h"
#include "storage/ui/CodeDialog.h"
#include "storage/ui/CodesWindow.h"
#include "storage/users.h"
#include "ui_test_support.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

using namespace kadrela;

namespace {

// Drives the main window, the administrator window, the codes and own-account windows and a file
// chooser into chosen states, and grabs the whole primary screen to a PNG in the folder named by
// KADRELA_SCREENSHOTS. folder() reads that variable on every call, init() refuses to run a case
// without it and creates the folder, and shot() lets events run before it grabs. Menus and modal
// dialogs hold the calling code while they are open, so their pictures are taken from a timer or a
// whenModal callback that is set up before the call that opens them and that closes them
// afterwards.
QString folder()
{
    return qEnvironmentVariable("KADRELA_SCREENSHOTS");
}

void shot(const QString &name)
{
    // Runs the event loop for 250 ms so pending paints, popups and balloons reach the screen
    // before the grab; grabbing at once could catch the previous state.
    QTest::qWait(250);
    // Window id 0 grabs the whole screen rather than one widget, so menus and balloons in their
    // own top-level windows are in the picture; for example "main_login" becomes
    // <folder>/main_login.png.
    QGuiApplication::primaryScreen()->grabWindow(0).save(folder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

class TestFrameScreens : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // An empty name would make shot() write files like "/main_login.png" at the root, so each
        // case stops here before any window opens.
        if (folder().isEmpty())
            QFAIL("KADRELA_SCREENSHOTS names no folder");
        // mkpath also creates missing parent folders and succeeds when the folder already exists,
        // so every case can call it.
        QDir().mkpath(folder());
    }
    void cleanup() { kadrela::testing::cancelPendingPollers(); }

    void mainWindowWithAnOpenMenu()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        app::MainWindow window;
        app::connectMainWindow(window, *s);
        app::showDatabaseInUse(window, *s);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Taken before the login fields are filled, so this picture shows the login form itself.
        shot(QStringLiteral("main_login"));
        // Logging in goes through the window's own fields and button, as a user would; loggedIn()
        // confirms that the menus are ready before they are opened.
        QTest::keyClicks(window.findChild<QLineEdit *>("NumeEd"), "ADMIN");
        QTest::keyClicks(window.findChild<QLineEdit *>("ParolaEd"), QString::fromStdString(storage::kDefaultAdminPassword));
        window.findChild<QPushButton *>("LogBut")->click();
        QVERIFY(window.loggedIn());
        QMenu *menu = window.menuOf("Utilitare");
        // The timer is parented to the menu and started before openMenu, so it fires while the
        // menu is showing: it highlights an item, grabs, and then closes the menu so that openMenu
        // can return.
        QTimer::singleShot(200, menu, [&] {
            menu->setActiveAction(window.menuItem("Contul meu"));
            shot(QStringLiteral("main_menu_utilitare"));
            menu->close();
        });
        window.openMenu("Utilitare");
        QMenu *lists = window.menuOf("Liste si Formulare");
        QTimer::singleShot(200, lists, [&] {
            QAction *sub = window.menuItem("Registrul Matricol");
            lists->setActiveAction(sub);
            // A submenu does not open from setActiveAction alone, so it is popped up by hand at
            // the top-right corner of its item, as hovering would place it. The checks allow for a
            // missing item or an item that has no submenu.
            if (sub && sub->menu())
                sub->menu()->popup(lists->mapToGlobal(lists->actionGeometry(sub).topRight()));
            shot(QStringLiteral("main_menu_liste"));
            // The submenu is closed before its parent so that neither popup is left open after the
            // test.
            if (sub && sub->menu())
                sub->menu()->close();
            lists->close();
        });
        window.openMenu("Liste si Formulare");
    }

    void administratorWindow_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("free") << false;
        QTest::newRow("locked") << true;
    }
    void administratorWindow()
    {
        QFETCH(bool, locked);
        testing::StartedSession s;
        s.loginAdministrator();
        // The switch is set before the window is built, so the window is already locked when it
        // opens.
        if (locked)
            s.session->settings.switches.adminLocked = true;
        storage::AdministratorWindow window(*s);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The free row gets names like admin_general and the locked row gets admin_general_locked,
        // so both sets can sit side by side in the folder.
        const QString suffix = locked ? QStringLiteral("_locked") : QString();
        shot(QStringLiteral("admin_general") + suffix);
        auto *navigation = window.findChild<QListWidget *>("Navigare");
        for (int row = 0; row < navigation->count(); ++row) {
            // Heading rows cannot be selected and have no page of their own, so they get no
            // picture.
            if (!(navigation->item(row)->flags() & Qt::ItemIsSelectable))
                continue;
            navigation->setCurrentRow(row);
            // The row number is padded to two digits, for example row 4 gives admin_page04, so the
            // files sort in row order.
            shot(QStringLiteral("admin_page%1").arg(row, 2, 10, QLatin1Char('0')) + suffix);
            // In the locked case only the first real page is grabbed after the general one.
            if (locked)
                break;
        }
    }

    void balloonAtTheAccountField()
    {
        testing::StartedSession s;
        storage::CodesWindow w(*s);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Registered before "Adauga" is clicked because the dialog is modal; the callback fills
        // the dialog, saves, grabs and then rejects, and that rejection lets the click return.
        testing::whenModal<storage::CodeDialog>([](storage::CodeDialog *d) {
            d->groupField()->setText("Taxa de piata");
            d->naturalField()->setText("RO12TREZ000000000000000X");
            d->legalField()->setText("RO12TREZ000000000000000X");
            d->saveButton()->click();
            // Grabbed right after the save click, while anything the save raised at a field is
            // still on screen.
            shot(QStringLiteral("balloon_account"));
            d->reject();
        });
        w.button("Adauga")->click();
    }

    void balloonAtTheOwnAccountPasswords()
    {
        testing::StartedSession s;
        s.loginAdministrator();
        app::OwnAccountWindow w(*s);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The two passwords differ, so the save click has a mismatch to answer before the grab.
        w.newPassword()->setText("NOU");
        w.verifyPassword()->setText("NUU");
        w.saveButton()->click();
        shot(QStringLiteral("balloon_own_account"));
    }

    void fileChooser()
    {
        // Translations are installed on the application first, so the standard file dialog shows
        // the language the program uses.
        app::installTranslations(*qApp);
        QWidget owner;
        owner.show();
        app::QtInteraction ui(&owner);
        // The callback grabs the open dialog and rejects it; without the rejection, chooseOpenFile
        // would never return.
        testing::whenModal<QFileDialog>([](QFileDialog *dialog) {
            shot(QStringLiteral("file_chooser"));
            dialog->reject();
        });
        // The filter is given as "description|pattern", here one description with *.kdr.
        ui.chooseOpenFile("Indicati salvarea precedenta Taxa si Impozite 2012", "Arhiva taxe si impozite 2012|*.kdr");
    }
};

QTEST_MAIN(TestFrameScreens)
#include "screens_frame.moc"
