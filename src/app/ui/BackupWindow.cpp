/*
 * Runs the save and restore of the database from a small modal dialog with two enlarged buttons.
 * Each button hands its storage call to runHeld, which disables both buttons, marks the window
 * busy and runs the call on a worker through runInBackground, wrapped in runOperation. A Done
 * outcome closes the dialog, and a finished restore then also ends the program when the session
 * offers endProgram. While busy, reject() ignores Esc, so the window cannot close under a running
 * operation. A server database is passed to the storage calls only when the session is not local
 * and its server path is a server connection.
 */
#include "app/ui/BackupWindow.h"

#include "app/ui/BackgroundOperation.h"
#include "app/ui/Hints.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "storage/backup.h"
#include "storage/data_folder.h"
#include "storage/menu_access.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>

namespace kadrela::app {

namespace {

// The server database in use, when start-up attached the data folder to a server schema.
std::optional<storage::ServerDatabase> serverDatabaseOf(const Session &session)
{
    // A local database, or a server path that is not a server connection, gives no server, so the
    // callers pass nullptr and only local folders take part.
    if (session.databaseIsLocal() || !storage::isServerConnection(session.startup.serverPath))
        return std::nullopt;
    return storage::ServerDatabase{session.startup.serverPath, session.dataFolder(), session.folders().temp};
}

} // namespace

BackupWindow::BackupWindow(Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("BackupWindow"));
    setWindowTitle(QStringLiteral("Salvare - Restaurare"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 22, 28, 14);
    layout->setSpacing(12);
    m_save = new QPushButton(QStringLiteral("Salveaza baza de date"), this);
    m_restore = new QPushButton(QStringLiteral("Restaureaza baza de date"), this);
    for (QPushButton *b : {m_save, m_restore}) {
        QFont f = b->font();
        f.setPointSizeF(f.pointSizeF() * 1.25);
        f.setBold(true);
        b->setFont(f);
        b->setMinimumHeight(b->fontMetrics().height() * 2 + 6);
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 80);
        b->setAutoDefault(true);
        layout->addWidget(b);
    }
    // Whether restore starts enabled depends on storage::restoreEnabled for the user's grade;
    // runHeld puts back this state afterwards instead of simply re-enabling the button.
    setEnabledFor(m_restore, storage::restoreEnabled(session.user.grade), onlyForAdmin());
    auto *status = new QLabel(QStringLiteral("ESC - Iesire"), this);
    status->setAlignment(Qt::AlignCenter);
    status->setStyleSheet(QStringLiteral("color: #5c6f7e;"));
    layout->addSpacing(6);
    layout->addWidget(status);

    connect(m_save, &QPushButton::clicked, this, [this] {
        // Captures by reference are sound because runHeld returns only after the operation has
        // finished on the worker.
        const auto outcome = runHeld([&](storage::Interaction &worker) {
            const auto server = serverDatabaseOf(m_session);
            return storage::saveDatabase(worker, m_session.folders().localData, server ? &*server : nullptr);
        });
        if (outcome == storage::BackupOutcome::Done)
            accept();
    });
    connect(m_restore, &QPushButton::clicked, this, [this] {
        // The restore reads the application, data and local-data folders and the server
        // description here, before the work starts; `folders` and `server` live on this lambda's
        // stack for the whole run.
        const storage::RestoreFolders folders{m_session.folders().application, m_session.dataFolder(),
                                              m_session.folders().localData};
        const auto server = serverDatabaseOf(m_session);
        const auto outcome = runHeld([&](storage::Interaction &worker) {
            return storage::restoreDatabase(worker, folders, server ? &*server : nullptr);
        });
        if (outcome == storage::BackupOutcome::Done) {
            // The dialog is accepted before endProgram is called, so it is closed first.
            accept();
            if (m_session.endProgram)
                m_session.endProgram();
        }
    });
    m_save->setFocus();
}

storage::BackupOutcome BackupWindow::runHeld(const std::function<storage::BackupOutcome(storage::Interaction &)> &operation)
{
    QtInteraction ui(this);
    // Stays Failed when the operation throws: runOperation shows the error and the dialog stays
    // open.
    storage::BackupOutcome outcome = storage::BackupOutcome::Failed;
    m_busy = true;
    // Remembered because the grade may have left restore disabled, and that must survive the run.
    const bool restoreWasEnabled = m_restore->isEnabled();
    m_save->setEnabled(false);
    m_restore->setEnabled(false);
    // runOperation shows, titled "Eroare", any exception that runInBackground brings back from the
    // worker.
    runOperation(ui, "Eroare", [&] { runInBackground(ui, [&](storage::Interaction &worker) { outcome = operation(worker); }); });
    m_save->setEnabled(true);
    m_restore->setEnabled(restoreWasEnabled);
    m_busy = false;
    return outcome;
}

void BackupWindow::reject()
{
    if (m_busy)
        return; // Esc while saving or restoring: the window stays until the work is done
    QDialog::reject();
}

} // namespace kadrela::app
