/*
 * Builds the modal user form: name, a grade among the assignable grades, identity document and the
 * receipts' series and first number, plus "Sterge parola" when modifying. The fields get object
 * names from storage field constants or fixed captions and are handed out through the header's
 * accessors. Only "Renunt" is wired here; saveButton() is left for the code that shows the dialog.
 */
#include "app/ui/UserDialog.h"

#include "app/ui/Fields.h"
#include "storage/users_admin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::app {

UserDialog::UserDialog(const QString &title, bool modifying, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Utilizatori"));
    setWindowTitle(title);
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_name = new UpperField(32, this);
    m_name->setObjectName(QString::fromLatin1(storage::kFieldUserName));
    // A modified user keeps its name: the field is read-only and is also left out of the Enter
    // order below.
    m_name->setReadOnly(modifying);
    // Wide enough for about 20 capital M characters in the current font.
    m_name->setMinimumWidth(m_name->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 20);
    m_grade = new QComboBox(this);
    m_grade->setObjectName(QStringLiteral("Rang"));
    for (storage::Grade grade : storage::assignableGrades())
        m_grade->addItem(QString::fromStdString(storage::gradeText(grade)), static_cast<int>(grade));
    m_identity = new UpperField(32, this);
    m_identity->setObjectName(QStringLiteral("Legitimatia"));
    m_series = new UpperField(10, this);
    m_series->setObjectName(QString::fromLatin1(storage::kFieldUserSeries));
    m_number = new NumberField(NumberForm{10, 0, false}, this);
    m_number->setObjectName(QString::fromLatin1(storage::kFieldReceiptNumber));
    form->addRow(QStringLiteral("Nume utilizator"), m_name);
    form->addRow(QStringLiteral("Rang"), m_grade);
    form->addRow(QStringLiteral("Legitimatia"), m_identity);
    auto *receipts = new QLabel(QStringLiteral("Chitante"), this);
    QFont bold = receipts->font();
    bold.setBold(true);
    receipts->setFont(bold);
    form->addRow(receipts);
    form->addRow(QStringLiteral("Seria"), m_series);
    form->addRow(QStringLiteral("De la nr."), m_number);
    // Without modifying, m_clearPassword stays nullptr and clearPassword() returns null.
    if (modifying) {
        m_clearPassword = new QCheckBox(QStringLiteral("Sterge parola"), this);
        m_clearPassword->setObjectName(QStringLiteral("StergeParola"));
        form->addRow(QString(), m_clearPassword);
    }
    layout->addLayout(form);
    m_save = new QPushButton(QStringLiteral("Memoreaza"), this);
    auto *cancel = new QPushButton(QStringLiteral("Renunt"), this);
    layout->addLayout(dialogButtonRow({m_save, cancel}));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QList<QWidget *> order;
    // Enter moves through these widgets in this order and ends on m_save; the read-only name is
    // skipped when modifying.
    if (!modifying)
        order << m_name;
    order << m_grade << m_identity << m_series << m_number;
    if (m_clearPassword)
        order << m_clearPassword;
    installEnterNavigation(this, order, m_save);
    // Focus starts on the name when adding and on the grade when modifying.
    order.first()->setFocus();
}

} // namespace kadrela::app
