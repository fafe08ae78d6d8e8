/*
 * Shows one household's debit lines for the fiscal year as a read-only list. The constructor
 * builds the grid first and only then reads the details through debitDetails inside runOperation,
 * so the window exists even when the read fails, and opened() tells the caller whether it is worth
 * showing.
 */
#include "collections/ui/DebitDetailsWindow.h"

#include "app/ui/Grids.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "collections/debit_details.h"
#include "collections/ui/HistoryLists.h"
#include "storage/startup.h"

namespace kadrela::collections::ui {

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString qs(const std::string &s) { return QString::fromStdString(s); }
QString n(int64_t v) { return QString::number(v); }

} // namespace

DebitDetailsWindow::DebitDetailsWindow(app::Session &session, int64_t idgos, const QString &numep, QWidget *parent)
    : QDialog(parent)
{
    const QString title = numep + QStringLiteral(" - detalii debite");
    setWindowTitle(title);
    m_rows = new app::RowsModel({QStringLiteral("Din data"), QStringLiteral("Grupa"), QStringLiteral("Denumirea"),
                                 QStringLiteral("Nr."), QStringLiteral("Explicatii"), QStringLiteral("U.M."),
                                 QStringLiteral("Cant."), QStringLiteral("Ramas."), QStringLiteral("Curent")},
                                this);
    // The columns are counted from zero: Nr., Cant., Ramas. and Curent are marked as numbers in
    // the model.
    m_rows->setNumberColumns({3, 6, 7, 8});
    layOutReadOnlyList(this, m_rows, QStringLiteral("Detalii"));
    resize(1000, 520);

    // Messages go to the caller's window when one is given, because this dialog is not shown yet
    // while its constructor runs.
    app::QtInteraction ui(parent ? parent : this);
    std::vector<DebitDetail> details;
    // m_opened keeps runOperation's result; when the read fails, details stays empty and the grid
    // gets no rows.
    m_opened = app::runOperation(ui, title.toStdString(), [&] {
        details = debitDetails(session.dataFolder(), idgos, storage::FiscalYear);
    });
    std::vector<QStringList> rows;
    // Cant. is shown without decimals when it is whole and with four decimals otherwise, so 2.0
    // gives "2" and 2.5 gives "2.5000".
    for (const auto &d : details)
        rows.push_back({qs(d.dindata.toString()), qs(d.grupa), qs(d.denum), n(d.nr), qs(d.docjus), qs(d.um),
                        QString::number(d.cant, 'f', d.cant == static_cast<int64_t>(d.cant) ? 0 : 4), n(d.restini),
                        n(d.suma2)});
    m_rows->setRows(std::move(rows));
}

DebitDetailsWindow::~DebitDetailsWindow() = default;

} // namespace kadrela::collections::ui
