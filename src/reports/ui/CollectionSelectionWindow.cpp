/*
 * Gathers the options for the detailed list of amounts to collect: a locality or the "any" entry,
 * the calculation date, and two checkboxes. "Arata Lista" passes the locality and the date to
 * checkCollectionSelection and accepts the dialog only when that check agrees. selection() then
 * builds the CollectionSelection that the caller runs the list with. Index 0 of the locality box
 * holds AnyLocalityItem, so real localities start at index 1.
 */
#include "reports/ui/CollectionSelectionWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/QtInteraction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::reports::ui {

namespace {

base::Date toDate(const QDate &d)
{
    // A date that fromYmd rejects becomes today.
    return base::Date::fromYmd(d.year(), d.month(), d.day()).value_or(base::Date::today());
}

} // namespace

CollectionSelectionWindow::CollectionSelectionWindow(const std::vector<std::string> &localities, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("AddListDeInc"));
    setWindowTitle(QStringLiteral("Lista de incasat"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Alegeti ce includem in lista"), this);
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.25);
    heading->setFont(f);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);

    auto *form = new QFormLayout;
    m_locality = new QComboBox(this);
    m_locality->setObjectName(QStringLiteral("SatulX"));
    // AnyLocalityItem takes index 0 and the given localities follow in their given order, which
    // selection() relies on.
    m_locality->addItem(QString::fromLatin1(AnyLocalityItem));
    for (const auto &l : localities)
        m_locality->addItem(QString::fromStdString(l));
    // Clearing the selection forces an explicit pick; while it is -1, showList passes an empty
    // locality to the check.
    m_locality->setCurrentIndex(-1); // chosen by the person
    form->addRow(QStringLiteral("Localitatea"), m_locality);
    const base::Date today = base::Date::today();
    // The calculation date starts at today.
    m_date = new QDateEdit(QDate(today.year(), today.month(), today.day()), this);
    m_date->setObjectName(QStringLiteral("DataC"));
    m_date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    m_date->setCalendarPopup(true);
    form->addRow(QStringLiteral("Data calcularii"), m_date);
    layout->addLayout(form);
    m_credits = new QCheckBox(QStringLiteral("Include si plusurile"), this);
    m_credits->setObjectName(QStringLiteral("SiPlusuri"));
    m_withoutDebt = new QCheckBox(QStringLiteral("Include si gospodariile fara debite"), this);
    m_withoutDebt->setObjectName(QStringLiteral("SiZero"));
    layout->addWidget(m_credits);
    layout->addWidget(m_withoutDebt);

    m_show = new QPushButton(QStringLiteral("Arata Lista"), this);
    auto *cancel = new QPushButton(QStringLiteral("Renunt"), this);
    layout->addLayout(app::dialogButtonRow({m_show, cancel}));
    app::installEnterNavigation(this, {m_locality, m_date, m_credits, m_withoutDebt}, m_show);
    connect(m_show, &QPushButton::clicked, this, &CollectionSelectionWindow::showList);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CollectionSelectionWindow::showList()
{
    app::QtInteraction ui(this);
    // The locality is empty when nothing is picked; otherwise it is the shown text, including the
    // "any" item at index 0.
    const std::string locality = m_locality->currentIndex() < 0 ? std::string() : m_locality->currentText().toStdString();
    // Today is passed as the reference date for the check, alongside the chosen calculation date.
    if (checkCollectionSelection(ui, locality, toDate(m_date->date()), base::Date::today()))
        accept();
}

CollectionSelection CollectionSelectionWindow::selection() const
{
    CollectionSelection s;
    // Index 0 is the "any" item and -1 means nothing picked, so only a real locality sets
    // s.locality and the other cases leave its default.
    if (m_locality->currentIndex() > 0)
        s.locality = m_locality->currentText().toStdString();
    s.date = toDate(m_date->date());
    s.withCredits = m_credits->isChecked();
    // Both checkbox states are copied as they are, unchecked by default.
    s.withoutDebt = m_withoutDebt->isChecked();
    return s;
}

} // namespace kadrela::reports::ui
