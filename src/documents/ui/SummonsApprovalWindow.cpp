/*
 * Shows the overdue lines proposed for a summons in a read-only grid with their summed total, and
 * lets the user approve them before the summons is stored. The constructor fills the grid and the
 * total once, from the lines it receives. "Memoreaza" hands the same lines to approveSummonsLines
 * and closes the dialog only on success. issueSummonsFromWindow builds a SummonsRequest whose
 * approve callback opens this dialog, then runs issueSummons inside a named operation.
 */
#include "documents/ui/SummonsApprovalWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/Grids.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "documents/ui/DocumentWidgets.h"
#include "storage/startup.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::documents::ui {

SummonsApprovalWindow::SummonsApprovalWindow(std::vector<SummonsLine> lines, QWidget *parent)
    : QDialog(parent)
    , m_lines(std::move(lines))
{
    setObjectName(QStringLiteral("SomConfirm"));
    setWindowTitle(QStringLiteral("Confirmare Somatie - Titlu"));
    setModal(true);
    resize(860, 420);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(headingLabel(QStringLiteral("Sumele incluse in Somatie - Titlu"), this));

    m_model = new app::RowsModel({QStringLiteral("Denumire restanta"), QStringLiteral("Document justificativ"),
                                  QStringLiteral("Termen de plata"), QStringLiteral("Ramasita"), QStringLiteral("Curent"),
                                  QStringLiteral("Accesorii"), QStringLiteral("Total")},
                                 this);
    // Columns 3 to 6 are Ramasita, Curent, Accesorii and Total, the ones that hold amounts.
    m_model->setNumberColumns({3, 4, 5, 6});
    std::vector<QStringList> rows;
    // The grand total is summed from each line's total() while the rows are built, so it matches
    // the Total column; for example, lines with totals 120 and 35 show "TOTAL : 155 lei.".
    int64_t total = 0;
    for (const auto &l : m_lines) {
        rows.push_back({qs(l.grupa), qs(l.docjus), qs(l.termen.toString()), QString::number(l.ramasita),
                        QString::number(l.curent), QString::number(l.accesorii), QString::number(l.total())});
        total += l.total();
    }
    m_model->setRows(std::move(rows));
    m_grid = new app::Grid(this);
    m_grid->setObjectName(QStringLiteral("SomGrid"));
    m_grid->setModel(m_model);
    layout->addWidget(m_grid, 1);

    m_total = new QLabel(QStringLiteral("TOTAL : %1 lei.").arg(total), this);
    m_total->setObjectName(QStringLiteral("TotalL"));
    QFont bold = m_total->font();
    bold.setBold(true);
    m_total->setFont(bold);
    m_total->setAlignment(Qt::AlignRight);
    layout->addWidget(m_total);

    m_save = new QPushButton(QStringLiteral("&Memoreaza"), this);
    auto *cancel = new QPushButton(QStringLiteral("&Renunt"), this);
    layout->addLayout(app::dialogButtonRow({m_save, cancel}));
    connect(m_save, &QPushButton::clicked, this, &SummonsApprovalWindow::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SummonsApprovalWindow::save()
{
    app::QtInteraction ui(this);
    // When approval is refused the dialog stays open, so the user can still cancel with "Renunt".
    if (approveSummonsLines(ui, m_lines))
        accept();
}

std::optional<int64_t> issueSummonsFromWindow(QWidget *parent, const std::filesystem::path &dataDir,
                                              const std::filesystem::path &applicationFolder,
                                              const storage::SettingsStore &settings, const std::string &user,
                                              int64_t idgos, const std::function<void(base::Date)> &balanceShown)
{
    app::QtInteraction ui(parent);
    SummonsRequest request(dataDir, applicationFolder, settings, user);
    request.idgos = idgos;
    request.today = base::Date::today();
    request.fiscalYear = storage::FiscalYear;
    // A new modal window is built for each call from the lines issueSummons passes in; only an
    // accepted window counts as approval.
    request.approve = [parent](const std::vector<SummonsLine> &lines) {
        SummonsApprovalWindow window(lines, parent);
        return window.exec() == QDialog::Accepted;
    };
    // stored is declared outside the operation's lambda so that the result set inside it can be
    // returned; it stays empty when issueSummons is never reached or does not return.
    std::optional<int64_t> stored;
    app::runOperation(ui, "Adaugare Somatie si Titlu", [&] {
        // The balance callback is optional and runs with the same date the request uses, before
        // the lines are worked out.
        if (balanceShown)
            balanceShown(request.today);
        stored = issueSummons(ui, request);
    });
    return stored;
}

} // namespace kadrela::documents::ui
