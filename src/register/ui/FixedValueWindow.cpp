/*
 * Runs the two whole-locality fixed-value operations behind one modal dialog. run first checks
 * that a locality is chosen, then builds the dialog from the mode's window description and, on
 * Accept, passes the dialog's choice to setFixedQuantity or addTaxToAll. The dialog body runs
 * inside app::runOperation under the "Eroare" title. The amount text and the houses-only box are
 * kept in one function-local static: each dialog writes them back when it finishes and the next
 * one starts from them.
 */
#include "register/ui/FixedValueWindow.h"

#include "app/ui/Operation.h"
#include "register/locality_claims.h"

#include "app/ui/Fields.h"
#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::reg {

namespace {

// What the window keeps between uses.
struct Remembered {
    QString amount = QStringLiteral("0");
    bool housesOnly = false;
};
// The static lives for the whole run, so dialogs of both modes share one remembered amount and
// check box; the first dialog starts from "0" and an unchecked box.
Remembered &remembered()
{
    static Remembered r;
    return r;
}

// Returns nullopt when the locality check fails, when the dialog is cancelled, or when the body
// does not reach the assignment; otherwise it returns the count the domain call gave back.
std::optional<int64_t> run(app::Session &session, const std::string &locality, QWidget *parent, FixedValueMode mode)
{
    app::QtInteraction ui(parent);
    if (!checkLocalityChosen(locality, ui))
        return std::nullopt;
    // Captured by reference, so a value set inside the operation's lambda is still seen after
    // runOperation returns.
    std::optional<int64_t> changed;
    app::runOperation(ui, "Eroare", [&] {
        FixedValueDialog dialog(fixedValueWindow(session.dataFolder(), mode), parent);
        if (dialog.exec() != QDialog::Accepted)
            return;
        const FixedValueChoice choice = dialog.choice();
        // Any mode other than Quantity goes to addTaxToAll.
        changed = mode == FixedValueMode::Quantity ? setFixedQuantity(session.dataFolder(), ui, locality, choice)
                                                   : addTaxToAll(session.dataFolder(), ui, locality, choice);
    });
    return changed;
}

} // namespace

FixedValueDialog::FixedValueDialog(const FixedValueWindow &mode, QWidget *parent)
    : QDialog(parent)
{
    // The object names (TFAddTaxaFixa, Taxa, Cant) let these widgets be found with findChild.
    setObjectName(QStringLiteral("TFAddTaxaFixa"));
    setWindowTitle(QString::fromStdString(mode.caption));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QString::fromStdString(mode.heading), this);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    layout->addWidget(heading);
    auto *fields = new QFormLayout;
    m_tax = new QComboBox(this);
    m_tax->setObjectName(QStringLiteral("Taxa"));
    for (const auto &tax : mode.taxes)
        m_tax->addItem(QString::fromStdString(tax));
    // Starts on the first tax; with an empty tax list the box has no current item and choice()
    // reads an empty tax name.
    m_tax->setCurrentIndex(0);
    // By the NumberForm layout used elsewhere ({integer digits, decimals, minus}), the amount
    // takes up to six integer digits and two decimals, with no minus.
    m_amount = new app::NumberField({6, 2, false}, this);
    m_amount->setObjectName(QStringLiteral("Cant"));
    m_amount->setText(remembered().amount);
    m_housesOnly = new QCheckBox(QStringLiteral("Adauga numai gospodariilor cu case"), this);
    m_housesOnly->setChecked(remembered().housesOnly);
    fields->addRow(QStringLiteral("Taxa"), m_tax);
    fields->addRow(QString::fromStdString(mode.amountLabel), m_amount);
    fields->addRow(QString(), m_housesOnly);
    layout->addLayout(fields);
    m_add = new QPushButton(QStringLiteral("Adauga"), this);
    auto *cancel = new QPushButton(QStringLiteral("Renunt"), this);
    layout->addLayout(app::dialogButtonRow({m_add, cancel}));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, &QDialog::accept);
    // finished fires on reject as well as accept, so an amount typed and then cancelled is still
    // remembered.
    connect(this, &QDialog::finished, this, [this] {
        remembered().amount = m_amount->text();
        remembered().housesOnly = m_housesOnly->isChecked();
    });
    // Enter walks from the tax box to the amount and then to the check box, and it ends on Adauga.
    app::installEnterNavigation(this, {m_tax, m_amount, m_housesOnly}, m_add);
    m_amount->setFocus();
}

FixedValueChoice FixedValueDialog::choice() const
{
    FixedValueChoice c;
    c.tax = m_tax->currentText().toStdString();
    // An amount that does not parse, such as an empty field, becomes a default-constructed Decimal
    // instead of failing.
    c.amount = base::Decimal::fromString(m_amount->text().toStdString()).value_or(base::Decimal());
    c.housesOnly = m_housesOnly->isChecked();
    return c;
}

std::optional<int64_t> runFixedQuantity(app::Session &session, const std::string &locality, QWidget *parent)
{
    return run(session, locality, parent, FixedValueMode::Quantity);
}

std::optional<int64_t> runAddTaxToAll(app::Session &session, const std::string &locality, QWidget *parent)
{
    return run(session, locality, parent, FixedValueMode::Tax);
}

} // namespace kadrela::reg
