/*
 * Wires the main window to the session. The login callback runs storage::login and
 * storage::afterLogin, keeps the user in the session only when the menu is to be shown, then
 * reloads the settings and names the journal's user; logging out clears both. Menu handlers open
 * the administration, own-account, backup and verification windows, and the close handler runs the
 * automatic backup on a worker through runInBackground. showDatabaseInUse chooses one of four
 * captions for where the database lives.
 */
#include "app/ui/FrameActions.h"

#include "app/ui/BackgroundOperation.h"
#include "app/ui/BackupWindow.h"
#include "app/ui/MainWindow.h"
#include "app/ui/Operation.h"
#include "app/ui/OwnAccountWindow.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "app/ui/VerificationWindow.h"
#include "storage/backup.h"
#include "storage/data_folder.h"
#include "storage/journal.h"
#include "storage/menu_access.h"
#include "storage/users.h"

#include <QPushButton>

namespace kadrela::app {

void connectMainWindow(MainWindow &window, Session &session)
{
    MainWindow *w = &window;
    Session *s = &session;

    // The lambdas keep raw pointers, so the window and session must outlive these handlers.
    window.setLogin([w, s](const QString &name, const QString &password) {
        QtInteraction ui(w);
        const storage::LoginOutcome outcome = storage::login(ui, s->dataFolder(), name.toStdString(), password.toStdString());
        MainWindow::LoginResult result;
        result.nameField = QString::fromStdString(outcome.nameField);
        // The user is stored before afterLogin, which receives it; every outcome but ShowMenu
        // clears it again.
        s->user = outcome.user;
        const storage::AfterLogin next = storage::afterLogin(ui, s->user, s->startup.householdsEmpty,
                                                             storage::previousYearDataFolder(s->registry.previousYear()),
                                                             s->importPreviousYear);
        if (next == storage::AfterLogin::EndProgram) {
            s->user = {};
            if (s->endProgram)
                s->endProgram();
            // On these early returns the result carries only nameField, without grade or name.
            return result;
        }
        if (next != storage::AfterLogin::ShowMenu) {
            s->user = {};
            return result;
        }
        // FORMATPDF (and the other switches) are read again at each login.
        runOperation(ui, "Eroare", [&] { s->settings.load(s->dataFolder()); });
        storage::setJournalUser(s->user.name); // the journal rows of the session name this user
        result.grade = static_cast<int>(s->user.grade);
        result.name = QString::fromStdString(s->user.name);
        return result;
    });
    QObject::connect(w, &MainWindow::loggedOut, w, [s] {
        s->user = {};
        storage::setJournalUser({}); // no row written before the next login names the last user
    });

    window.setHandler(QStringLiteral("Administrare"), [w, s] {
        QtInteraction ui(w);
        // The administrator window opens only when openAdministration allows the grade and the
        // session has an openAdministrator callback.
        if (storage::openAdministration(ui, s->user.grade) && s->openAdministrator)
            s->openAdministrator(w, *s);
    });
    window.setHandler(QStringLiteral("Contul meu"), [w, s] {
        OwnAccountWindow dialog(*s, w);
        dialog.exec();
    });
    window.setHandler(QStringLiteral("Salvare - Restaurare Baza de date"), [w, s] {
        BackupWindow dialog(*s, w);
        dialog.exec();
    });
    window.setHandler(QStringLiteral("Verificare baze"), [w, s] {
        VerificationWindow dialog(*s, w);
        dialog.exec();
    });
    window.setCloseHandler([w, s] {
        // Packing a large folder takes seconds: off the window's thread, the window repainting.
        QtInteraction ui(w);
        // The values are copied from the session here, on the window's thread, so the worker reads
        // only locals; they stay alive because runInBackground returns after the backup ends.
        const bool local = s->databaseIsLocal();
        const std::string folder = s->registry.read("CALESALVARI");
        const std::filesystem::path data = s->folders().localData;
        runOperation(ui, "Eroare", [&] {
            runInBackground(ui, [&](storage::Interaction &worker) { storage::automaticBackup(worker, local, folder, data); });
        });
    });
}

void showDatabaseInUse(MainWindow &window, const Session &session)
{
    const QString folder = QString::fromStdU16String(session.dataFolder().u16string());
    const QString server = QString::fromStdString(session.startup.serverPath);
    // Checked in this order: server connection, shared network folder, local after a rejected
    // server, plain local; the second argument is true only in the rejected-server case.
    if (!session.databaseIsLocal() && storage::isServerConnection(session.startup.serverPath)) {
        const QString where = QString::fromStdString(storage::serverDescription(session.startup.serverPath));
        window.setDatabaseInUse(QStringLiteral("Baza de date pe server: ") + where, false,
                                QStringLiteral("Lucrati pe baza de date de pe serverul ") + where);
    } else if (!session.databaseIsLocal()) {
        window.setDatabaseInUse(QStringLiteral("Baza de date din retea: ") + folder, false,
                                QStringLiteral("Lucrati pe baza de date comuna din ") + folder);
    } else if (session.startup.serverRejected) {
        window.setDatabaseInUse(QStringLiteral("Baza de date LOCALA - serverul nu este accesibil"), true,
                                QStringLiteral("Serverul ") + server
                                    + QStringLiteral(" nu a putut fi folosit; lucrati pe baza de date locala din ") + folder);
    } else {
        window.setDatabaseInUse(QStringLiteral("Baza de date locala"), false,
                                QStringLiteral("Lucrati pe baza de date locala din ") + folder);
    }
}

} // namespace kadrela::app
