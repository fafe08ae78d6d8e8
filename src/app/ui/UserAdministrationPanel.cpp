/*
 * A group box listing the program's users in a grid with Add, Modify and Delete buttons, working
 * on a storage::UserAdministration opened from the session's folders and the logged-in name. Each
 * button runs its storage call through runOperation with a QtInteraction and, on success, reloads
 * the grid from m_admin->rows(), selecting the affected row. Every action returns at once while
 * m_admin is null, which happens when opening failed or after release(). The grid's row index is
 * used as an index into rows(), so the grid must show them in that order.
 */
#include "app/ui/UserAdministrationPanel.h"

#include "app/ui/Fields.h"
#include "app/ui/Grids.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "app/ui/UserDialog.h"
#include "storage/users_admin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::app {

UserAdministrationPanel::UserAdministrationPanel(Session &session, QWidget *parent)
    : QGroupBox(QStringLiteral("Gestiune utilizatori"), parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("GestiuneUtilizatori"));
    auto *layout = new QVBoxLayout(this);
    m_grid = new Grid(this);
    m_grid->setObjectName(QString::fromLatin1(storage::kFieldUsersGrid));
    QStringList captions;
    for (const auto &column : storage::kUsersViewColumns)
        captions << QString::fromLatin1(column.caption);
    m_model = new RowsModel(captions, this);
    m_model->setNumberColumns({int(captions.size()) - 1}); // the first receipt number
    m_grid->setModel(m_model);
    // Tall enough to show at least five rows.
    m_grid->setMinimumHeight(m_grid->verticalHeader()->defaultSectionSize() * 5);
    layout->addWidget(m_grid, 1);
    auto *buttons = new QHBoxLayout;
    m_add = new QPushButton(QStringLiteral("Adaugare"), this);
    m_modify = new QPushButton(QStringLiteral("Modificare"), this);
    m_delete = new QPushButton(QStringLiteral("Stergere"), this);
    for (QPushButton *b : {m_add, m_modify, m_delete}) {
        // With autoDefault off, none of these buttons becomes the one Enter presses inside a
        // dialog.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(m_add, &QPushButton::clicked, this, &UserAdministrationPanel::addUser);
    connect(m_modify, &QPushButton::clicked, this, &UserAdministrationPanel::modifyUser);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &UserAdministrationPanel::modifyUser);
    connect(m_delete, &QPushButton::clicked, this, &UserAdministrationPanel::deleteUser);

    // Errors while opening are owned by the parent window, since the panel itself is not shown
    // yet. If opening fails, the whole panel is disabled.
    QtInteraction ui(parent);
    const bool opened = runOperation(ui, "Eroare", [&] {
        m_admin = std::make_unique<storage::UserAdministration>(session.dataFolder(), session.applicationFolder,
                                                                session.user.name);
        reload();
    });
    if (!opened)
        setEnabled(false);
}

UserAdministrationPanel::~UserAdministrationPanel() = default;

void UserAdministrationPanel::release()
{
    // Drops the storage object before the panel goes. From then on every action does nothing, and
    // reload leaves the grid as it was.
    m_admin.reset();
}

void UserAdministrationPanel::reload(const QString &selectName)
{
    if (!m_admin)
        return;
    std::vector<QStringList> rows;
    // The row whose name equals selectName is selected, or the first row when none matches or no
    // name is given. For example, adding a third user named Ion selects index 2.
    int select = 0;
    for (const storage::UserRow &row : m_admin->rows()) {
        if (QString::fromStdString(row.name) == selectName)
            select = int(rows.size());
        // The values are in the order of kUsersViewColumns' captions, with the receipt number
        // last, as setNumberColumns expects.
        rows.push_back({QString::fromStdString(row.name), QString::fromStdString(storage::gradeText(row.grade)),
                        QString::fromStdString(row.identity), QString::fromStdString(row.series),
                        QString::fromStdString(row.number)});
    }
    m_model->setRows(std::move(rows));
    m_grid->selectRow(select);
}

std::optional<storage::UserRow> UserAdministrationPanel::currentRow() const
{
    if (!m_admin)
        return std::nullopt;
    const int row = m_grid->currentRow();
    // rows() is read again, so the grid index maps into the list as it is now.
    const auto rows = m_admin->rows();
    if (row < 0 || size_t(row) >= rows.size())
        return std::nullopt;
    return rows[size_t(row)];
}

namespace {
storage::UserForm formOf(const UserDialog &dialog)
{
    storage::UserForm form;
    form.name = dialog.name()->text().toStdString();
    // The grade comes from the combo's item data, where the enum is stored as int.
    form.grade = static_cast<storage::Grade>(dialog.grade()->currentData().toInt());
    form.identity = dialog.identity()->text().toStdString();
    form.series = dialog.series()->text().toStdString();
    form.firstNumber = dialog.firstNumber()->text().toStdString();
    // Not every dialog has the clear-password box; when it is absent, the form counts it as
    // unchecked.
    form.clearPassword = dialog.clearPassword() && dialog.clearPassword()->isChecked();
    return form;
}
} // namespace

void UserAdministrationPanel::addUser()
{
    if (!m_admin)
        return;
    UserDialog dialog(QStringLiteral("Adaugare Utilizator"), false, this);
    // Saving hangs on the button instead of on accept. The dialog closes only when add succeeds,
    // so a rejected form stays open with what was typed.
    connect(dialog.saveButton(), &QPushButton::clicked, &dialog, [this, &dialog] {
        QtInteraction ui(&dialog);
        if (runOperation(ui, "Eroare", [&] { return m_admin->add(ui, formOf(dialog)); }))
            dialog.accept();
    });
    if (dialog.exec() == QDialog::Accepted)
        reload(dialog.name()->text().simplified());
}

void UserAdministrationPanel::modifyUser()
{
    if (!m_admin)
        return;
    const auto current = currentRow();
    QtInteraction panelUi(this);
    // canModify receives the current row, possibly empty, and decides with its own messages
    // whether editing goes on. Only after that is current dereferenced.
    if (!m_admin->canModify(panelUi, current))
        return;
    UserDialog dialog(QStringLiteral("Modificare utilizator"), true, this);
    dialog.name()->setText(QString::fromStdString(current->name));
    // findData gives -1 for a grade not in the list, and max then falls back to index 0.
    dialog.grade()->setCurrentIndex(std::max(0, dialog.grade()->findData(static_cast<int>(current->grade))));
    dialog.identity()->setText(QString::fromStdString(current->identity));
    dialog.series()->setText(QString::fromStdString(current->series));
    dialog.firstNumber()->setText(QString::fromStdString(current->number));
    // Capturing current by reference is valid because the dialog runs and ends within this
    // function.
    connect(dialog.saveButton(), &QPushButton::clicked, &dialog, [this, &dialog, &current] {
        QtInteraction ui(&dialog);
        if (runOperation(ui, "Eroare", [&] { return m_admin->modify(ui, *current, formOf(dialog)); }))
            dialog.accept();
    });
    if (dialog.exec() == QDialog::Accepted)
        reload(QString::fromStdString(current->name));
}

void UserAdministrationPanel::deleteUser()
{
    if (!m_admin)
        return;
    QtInteraction ui(this);
    // The index is taken before removal, so the selection stays in place. For example, deleting
    // index 4 of 5 rows leaves 4 rows, and min(4, 3) selects the new last row, overriding the
    // first-row selection made by reload().
    const int row = m_grid->currentRow();
    // remove receives the current row, possibly empty, and checks it itself.
    if (runOperation(ui, "Eroare", [&] { return m_admin->remove(ui, currentRow()); })) {
        reload();
        m_grid->selectRow(std::min(row, m_model->rowCount() - 1));
    }
}

} // namespace kadrela::app
