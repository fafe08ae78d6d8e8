/*
 * Shows the receipt documents of one household, or of the payments without debit, and the lines of
 * the selected document. reload reads documentHistory into m_list and fills the document model in
 * the same order, so a grid row index is also an m_list index, and selected() relies on that.
 * Selecting a row runs showLines, which reads that document's lines and decides whether the delete
 * button is visible. The cancel, renumber, reprint and delete slots pass the selected id to
 * ReceiptHistory inside runOperation and reload after a success. Under the administration lock the
 * writing buttons are disabled and their slots also return at once.
 */
#include "collections/ui/ReceiptHistoryWindow.h"

#include "app/ui/Grids.h"
#include "app/ui/Hints.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "collections/ui/DeskPrinting.h"
#include "collections/ui/HistoryLists.h"
#include "collections/ui/RenumberDialog.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::collections::ui {

namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }
QString n(int64_t v) { return QString::number(v); }

} // namespace

ReceiptHistoryWindow::ReceiptHistoryWindow(app::Session &session, std::optional<int64_t> idgos, const QString &title,
                                           QWidget *parent)
    : QDialog(parent), m_session(session), m_idgos(idgos), m_ui(std::make_unique<app::QtInteraction>(this))
{
    // The user's name and grade go to ReceiptHistory, and the permission questions below
    // (mayRenumber, mayRemove) are put to it.
    m_history = std::make_unique<ReceiptHistory>(session.dataFolder(), HistoryUser{session.user.name, session.user.grade},
                                                 *m_ui);
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    m_documentRows = new app::RowsModel({QStringLiteral("Document justificativ"), QStringLiteral("Suma"),
                                         QStringLiteral("Platitor"), QStringLiteral("Casier")},
                                        this);
    m_documentRows->setNumberColumns({1});
    m_lineRows = new app::RowsModel({QStringLiteral("Grupa"), QStringLiteral("Rest."), QStringLiteral("Penal. rest."),
                                     QStringLiteral("Avans"), QStringLiteral("Curent"), QStringLiteral("Penalit."),
                                     QStringLiteral("Reducere"), QStringLiteral("Suma")},
                                    this);
    m_lineRows->setNumberColumns({1, 2, 3, 4, 5, 6, 7});
    m_documents = addGrid(this, layout, QStringLiteral("  Chitante taiate"), QStringLiteral("Chitante"), m_documentRows, 3);
    m_lines = addGrid(this, layout, QStringLiteral("  Continut chitanta"), QStringLiteral("Continut"), m_lineRows, 2);

    auto *buttons = new QHBoxLayout;
    // Each caption is also the button's object name and the key button() searches by, so renaming
    // a caption means changing every button() call that names it.
    for (const char *caption : {"Modifica", "Listeaza", "Anuleaza", "Sterge chitanta", "Inchide"}) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(caption));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        m_buttons << b;
    }
    // The stretch at index 0 pushes all the buttons to the right edge.
    buttons->insertStretch(0);
    layout->addLayout(buttons);
    if (!m_history->mayRenumber())
        app::setEnabledFor(button(QStringLiteral("Modifica")), false,
                           QStringLiteral("Casierul nu poate modifica seria si numarul documentelor."));
    // Under the administration lock the history is read and reprinted only.
    if (session.settings.adminLocked())
        for (const char *writes : {"Modifica", "Anuleaza", "Sterge chitanta"})
            app::setEnabledFor(button(QString::fromLatin1(writes)), false, app::lockedByAdministration());

    connect(button(QStringLiteral("Inchide")), &QPushButton::clicked, this, &QDialog::reject);
    connect(button(QStringLiteral("Anuleaza")), &QPushButton::clicked, this, &ReceiptHistoryWindow::cancelSelected);
    connect(button(QStringLiteral("Modifica")), &QPushButton::clicked, this, &ReceiptHistoryWindow::renumberSelected);
    connect(button(QStringLiteral("Listeaza")), &QPushButton::clicked, this, &ReceiptHistoryWindow::reprintSelected);
    connect(button(QStringLiteral("Sterge chitanta")), &QPushButton::clicked, this, &ReceiptHistoryWindow::deleteSelected);
    // currentRowChanged fires for keyboard moves as well as clicks, so the lines always follow the
    // current document.
    connect(m_documents->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { showLines(); });
    resize(900, 600);
    // At opening the last document in the list is selected.
    reload(std::nullopt, true);
}

ReceiptHistoryWindow::~ReceiptHistoryWindow() = default;

// A linear search by the exact caption text; a caption not created in the constructor gives
// nullptr.
QPushButton *ReceiptHistoryWindow::button(const QString &caption) const
{
    for (auto *b : m_buttons)
        if (b->text() == caption)
            return b;
    return nullptr;
}

void ReceiptHistoryWindow::selectDocument(int row)
{
    m_documents->selectRow(row);
    showLines();
}

void ReceiptHistoryWindow::reload(std::optional<int64_t> keep, bool last)
{
    app::runOperation(*m_ui, "Istoric chitante", [&] { m_list = documentHistory(m_session.dataFolder(), m_idgos); });
    std::vector<QStringList> rows;
    for (const auto &d : m_list)
        rows.push_back({qs(d.docjus), n(d.suma), qs(d.platnume), qs(d.incanume)});
    m_documentRows->setRows(std::move(rows));
    // With last set, five documents give row 4; an empty list gives -1, which selected() turns
    // into no document. A kept id found in the list overrides this, for example idchit 42 at index
    // 2 gives row 2; a kept id no longer listed falls back to the default row.
    int row = last ? static_cast<int>(m_list.size()) - 1 : 0;
    if (keep)
        for (size_t i = 0; i < m_list.size(); ++i)
            if (m_list[i].idchit == *keep)
                row = static_cast<int>(i);
    // selectDocument calls showLines itself, because when the row index does not change,
    // currentRowChanged does not fire and the lines would stay stale after a reload.
    selectDocument(row);
}

std::optional<HistoryDocument> ReceiptHistoryWindow::selected() const
{
    const int row = m_documents->currentRow();
    // The bounds check turns a current row of -1, or one beyond the list, into no selection.
    if (row < 0 || row >= static_cast<int>(m_list.size()))
        return std::nullopt;
    return m_list[static_cast<size_t>(row)];
}

void ReceiptHistoryWindow::showLines()
{
    const auto doc = selected();
    std::vector<HistoryLine> lines;
    // With no document the line grid is filled from an empty list, so it is cleared.
    if (doc)
        app::runOperation(*m_ui, "Istoric chitante", [&] { lines = documentLines(m_session.dataFolder(), doc->idchit); });
    m_lineRows->setRows(historyLineRows(lines));
    // "Sterge chitanta" is the administrator's, and only for a cancelled document.
    button(QStringLiteral("Sterge chitanta"))->setVisible(m_history->mayRemove(doc));
}

void ReceiptHistoryWindow::cancelSelected()
{
    if (m_session.settings.adminLocked())
        return;
    const auto doc = selected();
    bool done = false;
    // With nothing selected, -1 goes to ReceiptHistory::cancel, which makes the decision.
    app::runOperation(*m_ui, "Anulare chitanta", [&] { done = m_history->cancel(doc ? doc->idchit : -1); });
    if (!done)
        return;
    // Tells the caller, through changed(), to compute the balance again.
    m_changed = true;
    reload(doc->idchit);
}

void ReceiptHistoryWindow::renumberSelected()
{
    if (m_session.settings.adminLocked())
        return;
    const auto doc = selected();
    std::optional<HistoryDocument> checked;
    // checkRenumber gives the document to edit, or nothing when renumbering is refused.
    app::runOperation(*m_ui, "Modificare chitanta", [&] { checked = m_history->checkRenumber(doc ? doc->idchit : -1); });
    if (!checked)
        return;
    RenumberDialog dialog(*m_history, *checked, this);
    // RenumberDialog stores the change itself; this window only reloads, keeping the same document
    // selected. m_changed is not set.
    if (dialog.exec() == QDialog::Accepted)
        reload(checked->idchit);
}

void ReceiptHistoryWindow::reprintSelected()
{
    const auto doc = selected();
    app::runOperation(*m_ui, "Listare chitanta", [&] {
        // The town hall data is loaded again for each reprint; the callback reports whether
        // printing produced a result.
        m_history->reprint(doc ? doc->idchit : -1, TownHall::load(m_session.dataFolder()),
                           [this](const ReceiptContent &receipt) {
                               return printReceiptContent(this, m_session, *m_ui, receipt).has_value();
                           });
    });
}

void ReceiptHistoryWindow::deleteSelected()
{
    if (m_session.settings.adminLocked())
        return;
    const auto doc = selected();
    // Unlike the other actions, delete with nothing selected returns before asking ReceiptHistory.
    if (!doc)
        return;
    bool done = false;
    app::runOperation(*m_ui, "Stergere Chitanta anulata", [&] { done = m_history->remove(doc->idchit); });
    // The deleted document is no longer listed, so the selection moves to the last one.
    if (done)
        reload(std::nullopt, true);
}

} // namespace kadrela::collections::ui
