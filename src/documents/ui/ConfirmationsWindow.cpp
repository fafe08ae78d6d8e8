/*
 * Shows the confirmation register in a grid whose columns come from one shared table. The grid is
 * filtered by the roll and name typed in the search fields. m_ids runs parallel to the grid's
 * rows, so selected() maps the current row to its IDCONF. Every change (a search edit, an add, a
 * delete) goes through reload, which rebuilds the rows and ids together and then chooses the row
 * to select. Add, delete and print each hand the data folder to the confirmations functions.
 */
#include "documents/ui/ConfirmationsWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/Grids.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "documents/confirmations.h"
#include "documents/ui/ChooseRollWindow.h"
#include "documents/ui/DocumentWidgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace kadrela::documents::ui {

namespace {

// Caption and field of each column: the confirmation, the borderou, the taxpayer, the
// recipient, the debt and the forwarding address.
const std::vector<std::pair<QString, const char *>> &columns()
{
    // Two-line captions: the band over the column, then the column's own caption.
    static const std::vector<std::pair<QString, const char *>> all = {
        {QStringLiteral("Confirmare\nNumarul"), "NRCONF"},
        {QStringLiteral("Confirmare\nDin data"), "DATACONF"},
        {QStringLiteral("Confirmare\nSuma"), "SUMA"},
        {QStringLiteral("Borderou\nNumarul"), "BORDNR"},
        {QStringLiteral("Borderou\nDin data"), "BORDATA"},
        {QStringLiteral("Titular\nROL"), "ROL"},
        {QStringLiteral("Titular\nNumele si prenumele"), "NUMEP"},
        {QStringLiteral("Titular\nLocalitatea"), "SATUL"},
        {QStringLiteral("Titular\nAdresa"), "ADRESA"},
        {QStringLiteral("Destinatar\nNume si prenume"), "NUMEDEST"},
        {QStringLiteral("Destinatar\nLocalitatea"), "LOCDEST"},
        {QStringLiteral("Destinatar\nAdresa"), "ADRDEST"},
        {QStringLiteral("Debit\nCod"), "CODCL"},
        {QStringLiteral("Debit\nNatura"), "NATCL"},
        {QStringLiteral("Adresa inaintata\nNumarul"), "ADRNR"},
        {QStringLiteral("Adresa inaintata\nDin data"), "ADRDATA"},
    };
    // The table is built once, on the first call. Its order fixes both the grid's column order and
    // the field each cell is read from in reload.
    return all;
}

} // namespace

ConfirmationsWindow::ConfirmationsWindow(app::Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("ConfDeb"));
    setWindowTitle(QStringLiteral("Confirmare Debite"));
    setModal(true);
    resize(1000, 560);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(headingLabel(QStringLiteral("Lista Confirmarilor de primire a debitelor"), this));

    auto *search = new QGroupBox(QStringLiteral("Cautare dupa"), this);
    auto *searchRow = new QHBoxLayout(search);
    m_roll = new QLineEdit(search);
    m_roll->setObjectName(QStringLiteral("ROLF"));
    m_roll->setMaxLength(9);
    m_name = new QLineEdit(search);
    m_name->setObjectName(QStringLiteral("NumePF"));
    m_name->setMaxLength(40);
    searchRow->addWidget(new QLabel(QStringLiteral("ROL"), search));
    searchRow->addWidget(m_roll);
    searchRow->addWidget(new QLabel(QStringLiteral("Nume si prenume"), search));
    searchRow->addWidget(m_name, 1);
    layout->addWidget(search);

    QStringList captions;
    for (const auto &c : columns())
        captions << c.first;
    m_model = new app::RowsModel(captions, this);
    // These indices match the table's order: 0 is NRCONF, 2 is SUMA and 3 is BORDNR.
    m_model->setNumberColumns({0, 2, 3}); // the confirmation's number and sum, the borderou's number
    m_grid = new app::Grid(this);
    m_grid->setObjectName(QString::fromLatin1(ConfirmationGridField));
    m_grid->setModel(m_model);
    layout->addWidget(m_grid, 1);

    m_add = new QPushButton(QStringLiteral("&Adauga Confirmare"), this);
    m_delete = new QPushButton(QStringLiteral("&Sterge Confirmare"), this);
    m_print = new QPushButton(QStringLiteral("&Listeaza Confirmare"), this);
    auto *close = new QPushButton(QStringLiteral("Inchide"), this);
    layout->addLayout(app::dialogButtonRow({m_add, m_delete, m_print, close}));
    connect(m_add, &QPushButton::clicked, this, &ConfirmationsWindow::add);
    connect(m_delete, &QPushButton::clicked, this, &ConfirmationsWindow::remove);
    connect(m_print, &QPushButton::clicked, this, &ConfirmationsWindow::print);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Each change reapplies the filter at once; the window has one thread, so a change typed
    // while a filter runs is handled after it.
    connect(m_roll, &QLineEdit::textChanged, this, [this] { reload(selected()); });
    connect(m_name, &QLineEdit::textChanged, this, [this] { reload(selected()); });
    // The first load has no id to look for, so the last row is selected.
    reload();
}

std::optional<int64_t> ConfirmationsWindow::selected() const
{
    // A row maps to m_ids by its index, because reload pushes one id for each row in the same
    // order. No current row (-1), or a row past the ids, gives nullopt.
    const int row = m_grid->currentRow();
    if (row < 0 || row >= static_cast<int>(m_ids.size()))
        return std::nullopt;
    return m_ids[size_t(row)];
}

void ConfirmationsWindow::reload(std::optional<int64_t> idconf)
{
    app::QtInteraction ui(this);
    // The query, the filling and the selection all run inside one operation under the window's
    // title.
    app::runOperation(ui, windowTitle().toStdString(), [&] {
        engine::ResultSet rs = listConfirmations(m_session.dataFolder(), m_roll->text().toStdString(),
                                                 m_name->text().toStdString());
        std::vector<QStringList> rows;
        // The ids are cleared before the loop, so after a reload rowCount() always equals the
        // number of rows given to the model.
        m_ids.clear();
        // isEmpty is checked first, so an empty result adds no rows and leaves m_ids empty.
        for (rs.first(); !rs.isEmpty() && !rs.eof(); rs.next()) {
            QStringList row;
            for (const auto &c : columns())
                row << qs(rs.value(c.second).asText());
            rows.push_back(row);
            // IDCONF is read as a floating-point number and rounded to the nearest integer, so for
            // example 41.9999 becomes 42 and matches the ids passed back in.
            m_ids.push_back(static_cast<int64_t>(std::llround(rs.number("IDCONF"))));
        }
        m_model->setRows(std::move(rows));
        m_grid->resizeColumnsToContents();
        // The default is the last row. With no rows, at is -1 and nothing is selected.
        int at = static_cast<int>(m_ids.size()) - 1;
        // For example, with ids {5, 7, 9}, an idconf of 7 gives row 1. An idconf of 12, or none at
        // all, keeps row 2, the last one.
        for (size_t i = 0; idconf && i < m_ids.size(); ++i)
            if (m_ids[i] == *idconf)
                at = static_cast<int>(i);
        if (at >= 0)
            m_grid->selectRow(at);
    });
}

void ConfirmationsWindow::add()
{
    ChooseRollWindow dialog(m_session.dataFolder(), ChooseRollWindow::Mode::Confirmation,
                            QStringLiteral("Adaugare Confirmare de primire debit"), this);
    // The new IDCONF is passed so the added confirmation is selected. If the dialog gives none,
    // the last row is selected.
    if (dialog.exec() == QDialog::Accepted)
        reload(dialog.confirmation());
}

void ConfirmationsWindow::remove()
{
    app::QtInteraction ui(this);
    // deleteConfirmation receives the selection, which may be nullopt. The grid is reloaded only
    // when the operation yields true, and the selection then falls on the last row.
    if (app::runOperation(ui, "Stergere Confirmare", [&] { return deleteConfirmation(ui, m_session.dataFolder(), selected()); }))
        reload();
}

void ConfirmationsWindow::print()
{
    app::QtInteraction ui(this);
    const auto id = selected();
    // Without a selected row nothing is printed, and the problem is shown on the grid field.
    if (!id) {
        ui.fieldProblem(ConfirmationGridField, "Nu aveti ce sterge!");
        return;
    }
    app::runOperation(ui, "Listare Confirmare de primire a debitelor", [&] {
        // The id was captured before the operation, so printing uses the row that was selected
        // when the button was pressed.
        printConfirmation(ui, m_session.dataFolder(), m_session.folders().application, m_session.settings, *id);
    });
}

} // namespace kadrela::documents::ui
