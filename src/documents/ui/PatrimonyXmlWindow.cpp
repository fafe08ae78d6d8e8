/*
 * Shows the declarant dialog for the patrimony XML. It is pre-filled from the declarant stored in
 * the data folder. On create, checkDeclarant receives a copy of the typed values. When it refuses
 * them, the fields show that copy and the dialog stays open. Otherwise exportPatrimonyXml runs for
 * today's date and the fiscal year, and the dialog closes only when that call returns a value.
 */
#include "documents/ui/PatrimonyXmlWindow.h"

#include "app/ui/Fields.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"
#include "documents/patrimony_xml.h"
#include "documents/ui/DocumentWidgets.h"
#include "storage/startup.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::documents::ui {

PatrimonyXmlWindow::PatrimonyXmlWindow(app::Session &session, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("ANAFF"));
    setWindowTitle(QStringLiteral("XML ANAF - PatrimVen"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(headingLabel(QStringLiteral("Creare fisier XML pentru raportare ANAF"), this));
    auto *group = new QGroupBox(QStringLiteral("Declarant"), this);
    auto *form = new QFormLayout(group);
    const Declarant stored = storedDeclarant(session.dataFolder());
    // The three fields are built alike: limited to DeclarantFieldWidth characters and at least as
    // wide as 24 'M' characters in the current font.
    auto field = [group](const char *name, const std::string &value) {
        auto *edit = new QLineEdit(qs(value), group);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMaxLength(DeclarantFieldWidth);
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 24);
        return edit;
    };
    m_name = field(DeclarantNameField, stored.name);
    m_firstName = field(DeclarantFirstNameField, stored.firstName);
    m_function = field(DeclarantFunctionField, stored.function);
    form->addRow(QStringLiteral("Nume"), m_name);
    form->addRow(QStringLiteral("Prenume"), m_firstName);
    form->addRow(QStringLiteral("Functia"), m_function);
    layout->addWidget(group);
    m_create = new QPushButton(QStringLiteral("Creaza XML"), this);
    auto *cancel = new QPushButton(QStringLiteral("Renunt"), this);
    layout->addLayout(app::dialogButtonRow({m_create, cancel}));
    connect(m_create, &QPushButton::clicked, this, &PatrimonyXmlWindow::create);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    app::installEnterNavigation(this, {m_name, m_firstName, m_function}, m_create);
}

void PatrimonyXmlWindow::create()
{
    app::QtInteraction ui(this);
    Declarant d{m_name->text().toStdString(), m_firstName->text().toStdString(), m_function->text().toStdString()};
    // The window shows the squeezed values, refused or not.
    Declarant shown = d;
    // The fields are rewritten only on refusal. On success the dialog closes, and shown, not the
    // raw typed values, is what is exported.
    if (!checkDeclarant(ui, shown)) {
        m_name->setText(qs(shown.name));
        m_firstName->setText(qs(shown.firstName));
        m_function->setText(qs(shown.function));
        return;
    }
    // A result without a value leaves written false, so the dialog stays open with the values as
    // they stand.
    const bool written = app::runOperation(ui, "XML ANAF", [&] {
        return exportPatrimonyXml(ui, m_session.dataFolder(), m_session.settings, shown, base::Date::today(),
                                  storage::FiscalYear, std::nullopt)
            .has_value();
    });
    if (written)
        accept();
}

} // namespace kadrela::documents::ui
