/*
 * Edits one locality's name, zone and rank in a modal form. Zone and rank are picked from the
 * lists that localityZones and localityRanks give. On "&Memoreaza" the typed locality goes to the
 * `store` callback, and the dialog closes only when that returns true. m_id carries the shown
 * locality's id into typed(), so the callback can tell which record is meant.
 */
#include "storage/ui/LocalityDialog.h"

#include "app/ui/Fields.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::storage {

LocalityDialog::LocalityDialog(const QString &title, const Locality &shown, std::function<bool(const Locality &)> store,
                               QWidget *parent)
    : QDialog(parent)
    , m_id(shown.id)
{
    setObjectName(QStringLiteral("LocalityDialog"));
    setWindowTitle(title);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_name = new app::UpperField(32, this);
    m_name->setObjectName(QString::fromLatin1(LocalityNameField));
    // The field is made wide enough for about twenty wide characters.
    m_name->setMinimumWidth(m_name->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 20);
    m_name->setText(QString::fromStdString(shown.name));
    m_zone = new QComboBox(this);
    m_zone->setObjectName(QString::fromLatin1(LocalityZoneField));
    for (const auto &zone : localityZones())
        m_zone->addItem(QString::fromStdString(zone));
    // findText gives -1 when the shown zone is not in the list. The combo then has no selection
    // and typed() gives an empty zone.
    m_zone->setCurrentIndex(m_zone->findText(QString::fromStdString(shown.zone)));
    m_rank = new QComboBox(this);
    m_rank->setObjectName(QString::fromLatin1(LocalityRankField));
    for (const auto &rank : localityRanks())
        m_rank->addItem(QString::fromStdString(rank));
    m_rank->setCurrentIndex(m_rank->findText(QString::fromStdString(shown.rank)));
    form->addRow(QStringLiteral("Localitatea"), m_name);
    form->addRow(QStringLiteral("Zona"), m_zone);
    form->addRow(QStringLiteral("Rangul"), m_rank);
    layout->addLayout(form);

    auto *bottom = new QHBoxLayout;
    auto *escape = new QLabel(QStringLiteral("ESC - Renunta si inchide"), this);
    escape->setStyleSheet(QStringLiteral("color: #5c6f7e;"));
    bottom->addWidget(escape);
    bottom->addStretch(1);
    m_save = new QPushButton(QStringLiteral("&Memoreaza"), this);
    m_save->setAutoDefault(false);
    m_save->setMinimumWidth(110);
    bottom->addWidget(m_save);
    layout->addLayout(bottom);

    // store is moved into the lambda. An empty store never closes the dialog.
    connect(m_save, &QPushButton::clicked, this, [this, store = std::move(store)] {
        if (store && store(typed()))
            accept();
    });
    app::installEnterNavigation(this, {m_name, m_zone, m_rank}, m_save);
    m_name->setFocus();
}

// The id comes from the shown locality; the texts come from the widgets as they are now.
Locality LocalityDialog::typed() const
{
    Locality locality;
    locality.id = m_id;
    locality.name = m_name->text().toStdString();
    locality.zone = m_zone->currentText().toStdString();
    locality.rank = m_rank->currentText().toStdString();
    return locality;
}

} // namespace kadrela::storage
