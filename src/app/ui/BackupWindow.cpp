#include "app/ui/BackupWindow.h"

#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "storage/backup.h"
#include "storage/menu_access.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::app {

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
    m_restore->setEnabled(storage::restoreEnabled(session.user.grade));
    auto *status = new QLabel(QStringLiteral("ESC - Iesire"), this);
    status->setAlignment(Qt::AlignCenter);
    status->setStyleSheet(QStringLiteral("color: #5c6f7e;"));
    layout->addSpacing(6);
    layout->addWidget(status);

    connect(m_save, &QPushButton::clicked, this, [this] {
        QtInteraction ui(this);
        if (storage::saveDatabase(ui, m_session.folders().localData) == storage::BackupOutcome::Done)
            accept();
    });
    connect(m_restore, &QPushButton::clicked, this, [this] {
        QtInteraction ui(this);
        const storage::RestoreFolders folders{m_session.folders().application, m_session.dataFolder(),
                                              m_session.folders().localData};
        if (storage::restoreDatabase(ui, folders) == storage::BackupOutcome::Done) {
            accept();
            if (m_session.endProgram)
                m_session.endProgram();
        }
    });
    m_save->setFocus();
}

} // namespace kadrela::app
