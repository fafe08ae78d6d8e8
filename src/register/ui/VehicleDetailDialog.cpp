/*
 * Shows one vehicle's details as an editable dialog. The constructor lays out seven editors and
 * fills the two combo boxes from vehicleTypes and vehicleMakes. It then loads the editors from the
 * VehicleDetailForm it was given. form() reads the editors back over a copy of that form. save()
 * passes the result to the accept callback, which may change it, and closes the dialog only when
 * the callback returns true.
 */
#include "register/ui/VehicleDetailDialog.h"

#include "app/ui/Fields.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::reg::ui {

namespace {
// Builds the QString from data and size, so a string_view that is not null-terminated converts
// correctly as UTF-8.
QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string s(const QString &q) { return q.toStdString(); }
} // namespace

VehicleDetailDialog::VehicleDetailDialog(VehicleDetailForm form, std::function<bool(VehicleDetailForm &)> accept,
                                         QWidget *parent)
    : QDialog(parent)
    , m_form(std::move(form))
    , m_accept(std::move(accept))
{
    setWindowTitle(QStringLiteral("Detalii Auto"));
    setObjectName(QStringLiteral("TDetaliiAutoF"));
    auto *heading = new QLabel(q(m_form.heading), this);
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);

    // Makes a named line edit whose setMaxLength caps what can be typed, for example 18 characters
    // for NrDos.
    auto line = [this](const char *name, int length) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(length);
        return e;
    };
    m_nrDos = line("NrDos", 18);
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("TipAuto"));
    for (auto t : vehicleTypes())
        m_type->addItem(q(t));
    m_make = new QComboBox(this);
    m_make->setObjectName(QStringLiteral("Marca"));
    for (auto m : vehicleMakes())
        m_make->addItem(q(m));
    m_capacity = new app::NumberField(app::NumberForm{6, 0, false}, this);
    m_capacity->setObjectName(QStringLiteral("Capacitate"));
    m_capacity->setMaximumWidth(90);
    m_serie = line("Serie", 24);
    m_serieM = line("SerieM", 24);
    m_obs = line("Obs", 100);

    auto *capacityRow = new QHBoxLayout;
    capacityRow->addWidget(m_capacity);
    capacityRow->addWidget(new QLabel(QStringLiteral("cmc"), this));
    capacityRow->addStretch(1);
    auto *formLayout = new QFormLayout;
    formLayout->addRow(QStringLiteral("Numar Dosar"), m_nrDos);
    formLayout->addRow(QStringLiteral("Tip Auto"), m_type);
    formLayout->addRow(QStringLiteral("Marca"), m_make);
    formLayout->addRow(QStringLiteral("Capacitate"), capacityRow);
    formLayout->addRow(QStringLiteral("Serie Caroserie"), m_serie);
    formLayout->addRow(QStringLiteral("Serie Motor"), m_serieM);
    formLayout->addRow(QStringLiteral("Observatii"), m_obs);

    auto *save = new QPushButton(QStringLiteral("Memoreaza"), this);
    auto *cancel = new QPushButton(QStringLiteral("Renunt"), this);
    connect(save, &QPushButton::clicked, this, &VehicleDetailDialog::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(formLayout);
    layout->addLayout(app::dialogButtonRow({save, cancel}));
    app::installEnterNavigation(this, {m_nrDos, m_type, m_make, m_capacity, m_serie, m_serieM, m_obs}, save);

    m_nrDos->setText(q(m_form.nrDos));
    // The combo boxes are not editable, so setCurrentText selects only a matching item. A tipAuto
    // or marca absent from the list leaves the first item selected, and form() then returns that
    // item.
    m_type->setCurrentText(q(m_form.tipAuto));
    m_make->setCurrentText(q(m_form.marca));
    m_capacity->setText(q(m_form.capacit));
    m_serie->setText(q(m_form.serie));
    m_serieM->setText(q(m_form.serieM));
    m_obs->setText(q(m_form.obs));
    setMinimumWidth(420);
    m_nrDos->setFocus();
}

VehicleDetailForm VehicleDetailDialog::form() const
{
    // Starting from a copy of m_form keeps the fields this dialog does not edit, such as heading,
    // along with whatever the accept callback changed in them.
    VehicleDetailForm f = m_form;
    f.nrDos = s(m_nrDos->text());
    f.tipAuto = s(m_type->currentText());
    f.marca = s(m_make->currentText());
    f.capacit = s(m_capacity->text());
    f.serie = s(m_serie->text());
    f.serieM = s(m_serieM->text());
    f.obs = s(m_obs->text());
    return f;
}

void VehicleDetailDialog::save()
{
    m_form = form();
    // m_form is stored before the call and passed by reference, so the callback may rewrite it. On
    // a rejected save its changes to unedited fields carry into the next attempt.
    const bool accepted = m_accept(m_form);
    // Only capacit is written back into an editor, so a value the callback rewrote shows in the
    // field even when the dialog stays open.
    m_capacity->setText(q(m_form.capacit));
    // On false the dialog stays open so the entries can be corrected.
    if (accepted)
        accept();
}

} // namespace kadrela::reg::ui
