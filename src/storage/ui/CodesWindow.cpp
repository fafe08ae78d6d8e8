#include "storage/ui/CodesWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/Grids.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "base/identifiers.h"
#include "engine/database.h"
#include "storage/codes.h"
#include "storage/settings_store.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::storage {

CodeDialog::CodeDialog(const QString &title, bool nameLocked, std::function<bool(CodeForm &)> store, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CodClasificare"));
    setWindowTitle(title);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Cod clasificare"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_group = new QLineEdit(this);
    m_group->setObjectName(QString::fromLatin1(kFieldCodeGroup));
    m_group->setMaxLength(60);
    m_group->setReadOnly(nameLocked);
    m_group->setMinimumWidth(m_group->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 28);
    m_natural = new app::UpperField(24, this);
    m_natural->setObjectName(QString::fromLatin1(kFieldNaturalCode));
    m_legal = new app::UpperField(24, this);
    m_legal->setObjectName(QString::fromLatin1(kFieldLegalCode));
    form->addRow(QStringLiteral("Denumirea creantei"), m_group);
    form->addRow(QStringLiteral("Cont P.Fizica"), m_natural);
    form->addRow(QStringLiteral("Cont P.Juridica"), m_legal);
    layout->addLayout(form);
    // What is typed as the natural persons' account is copied as the legal persons' one.
    connect(m_natural, &QLineEdit::textEdited, this, [this] { m_legal->setText(m_natural->text()); });

    m_save = new QPushButton(QStringLiteral("&Memoreaza"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Renunt"), this);
    layout->addLayout(app::dialogButtonRow({m_save, cancel}));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, [this, store = std::move(store)] {
        CodeForm typed{m_group->text().toStdString(), m_natural->text().toStdString(), m_legal->text().toStdString()};
        const bool closes = store && store(typed);
        // The texts as the check squeezed them.
        m_group->setText(QString::fromStdString(typed.group));
        m_natural->setText(QString::fromStdString(typed.naturalCode));
        m_legal->setText(QString::fromStdString(typed.legalCode));
        if (closes)
            accept();
    });
    QList<QWidget *> order;
    if (!nameLocked)
        order << m_group;
    order << m_natural << m_legal;
    app::installEnterNavigation(this, order, m_save);
    order.first()->setFocus();
}

CodesWindow::CodesWindow(app::Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("CodesWindow"));
    setWindowTitle(QStringLiteral("Nomenclator Coduri clasificare bugetara"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    m_grid = new app::Grid(this);
    m_grid->setObjectName(QString::fromLatin1(kFieldCodesGrid));
    QStringList captions;
    for (const char *caption : kCodesGridCaptions)
        captions << QString::fromLatin1(caption);
    m_model = new app::RowsModel(captions, this);
    m_grid->setModel(m_model);
    m_grid->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_grid->horizontalHeader()->setSectionsClickable(true);
    layout->addWidget(m_grid, 1);
    auto *bar = new QHBoxLayout;
    auto *escape = new QLabel(QStringLiteral("ESC - Iesire"), this);
    escape->setStyleSheet(QStringLiteral("color: #5c6f7e;"));
    bar->addWidget(escape);
    bar->addStretch(1);
    for (const char *caption : {"&Adauga", "&Modifica", "&Sterge", "&Inchide"}) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        b->setAutoDefault(false);
        b->setMinimumWidth(100);
        bar->addWidget(b);
        m_buttons << b;
    }
    layout->addLayout(bar);
    connect(m_buttons[0], &QPushButton::clicked, this, &CodesWindow::addCode);
    connect(m_buttons[1], &QPushButton::clicked, this, &CodesWindow::modifyCode);
    connect(m_grid, &QAbstractItemView::doubleClicked, this, &CodesWindow::modifyCode);
    connect(m_buttons[2], &QPushButton::clicked, this, &CodesWindow::deleteCode);
    connect(m_buttons[3], &QPushButton::clicked, this, &QDialog::accept);
    // A click on a column title orders the rows by that column, keeping the current row.
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        m_order = section + 1;
        reload(currentId());
    });
    reload(0);
    resize(860, 520);
}

CodesWindow::~CodesWindow() = default;

QPushButton *CodesWindow::button(const QString &caption) const
{
    for (QPushButton *b : m_buttons) {
        if (b->text() == caption || b->text().remove(QLatin1Char('&')) == caption)
            return b;
    }
    return nullptr;
}

std::int64_t CodesWindow::currentId() const
{
    const int row = m_grid->currentRow();
    return row >= 0 && size_t(row) < m_rows.size() ? m_rows[size_t(row)].id : 0;
}

void CodesWindow::reload(std::int64_t selectId)
{
    static const CodeOrder orders[] = {CodeOrder::KindAndGroup, CodeOrder::Group, CodeOrder::NaturalCode, CodeOrder::LegalCode};
    app::QtInteraction ui(this);
    m_rows.clear();
    app::runOperation(ui, "Eroare", [&] {
        engine::Database db;
        m_rows = listCodes(db, m_session.dataFolder(), orders[std::clamp(m_order, 0, 3)]);
    });
    std::vector<QStringList> rows;
    int select = 0;
    for (const ClassificationCode &code : m_rows) {
        if (code.id == selectId)
            select = int(rows.size());
        rows.push_back({QString::fromStdString(code.group), QString::fromStdString(code.naturalCode),
                        QString::fromStdString(code.legalCode)});
    }
    m_model->setRows(std::move(rows));
    m_grid->selectRow(select);
}

void CodesWindow::addCode()
{
    const std::filesystem::path data = m_session.dataFolder();
    std::int64_t added = 0;
    CodeDialog *dialogPtr = nullptr;
    CodeDialog dialog(QStringLiteral("Adaugare creanta"), false, [&](CodeForm &form) {
        app::QtInteraction ui(dialogPtr);
        return app::runOperation(ui, "Eroare", [&] {
            engine::Database db;
            base::IdentifierAllocator ids(settingsIniPath(data));
            const auto id = storage::addCode(ui, db, data, ids, form);
            added = id ? *id : 0;
            return id.has_value();
        });
    }, this);
    dialogPtr = &dialog;
    if (dialog.exec() == QDialog::Accepted)
        reload(added);
}

void CodesWindow::modifyCode()
{
    const int row = m_grid->currentRow();
    std::optional<ClassificationCode> current;
    if (row >= 0 && size_t(row) < m_rows.size())
        current = m_rows[size_t(row)];
    app::QtInteraction windowUi(this);
    if (!canModifyCode(windowUi, current))
        return;
    const std::filesystem::path data = m_session.dataFolder();
    CodeDialog *dialogPtr = nullptr;
    CodeDialog dialog(QStringLiteral("Modificare creanta"), true, [&](CodeForm &form) {
        app::QtInteraction ui(dialogPtr);
        return app::runOperation(ui, "Eroare", [&] {
            engine::Database db;
            return storage::modifyCode(ui, db, data, *current, form);
        });
    }, this);
    dialogPtr = &dialog;
    dialog.groupField()->setText(QString::fromStdString(current->group));
    dialog.naturalField()->setText(QString::fromStdString(current->naturalCode));
    dialog.legalField()->setText(QString::fromStdString(current->legalCode));
    if (dialog.exec() == QDialog::Accepted)
        reload(current->id);
}

void CodesWindow::deleteCode()
{
    const int row = m_grid->currentRow();
    std::optional<ClassificationCode> current;
    if (row >= 0 && size_t(row) < m_rows.size())
        current = m_rows[size_t(row)];
    app::QtInteraction ui(this);
    const bool deleted = app::runOperation(ui, "Eroare", [&] {
        engine::Database db;
        return storage::deleteCode(ui, db, m_session.dataFolder(), current);
    });
    if (!deleted)
        return;
    const std::int64_t next = size_t(row + 1) < m_rows.size() ? m_rows[size_t(row + 1)].id
                              : row > 0                       ? m_rows[size_t(row - 1)].id
                                                              : 0;
    reload(next);
}

} // namespace kadrela::storage
