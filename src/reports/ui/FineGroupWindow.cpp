/*
 * Asks for a group of fines or taxes and the "Doar cu sold" flag. The dialog accepts only when a
 * group is current. The caller reads group() and onlyWithBalance() after exec.
 */
#include "reports/ui/FineGroupWindow.h"

#include "app/ui/FieldBalloon.h"
#include "app/ui/Fields.h"
#include "reports/ui/SelectionHeading.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::reports::ui {

namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }

} // namespace

FineGroupWindow::FineGroupWindow(const std::vector<std::string> &groups, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelGrupa"));
    setWindowTitle(QStringLiteral("Lista Amenzi / Taxe"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading(QStringLiteral("Alegeti grupa"), this));
    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("Grupa"));
    // Groups appear in the given order, and the first one added becomes current.
    for (const auto &g : groups)
        m_group->addItem(qs(g));
    layout->addWidget(m_group);
    m_withBalance = new QCheckBox(QStringLiteral("Doar cu sold"), this);
    m_withBalance->setObjectName(QStringLiteral("DoarCuSold"));
    layout->addWidget(m_withBalance);
    auto *ok = new QPushButton(QStringLiteral("Raporteaza"), this);
    ok->setObjectName(QStringLiteral("Raporteaza"));
    auto *cancel = new QPushButton(QStringLiteral("Renunt"), this);
    connect(ok, &QPushButton::clicked, this, [this] {
        // The index is -1 only when no groups were given; the balloon points at the combo box and
        // the dialog stays open.
        if (m_group->currentIndex() < 0) {
            app::FieldBalloon::ShowFieldProblem(QStringLiteral("Alegeti grupa!"), m_group);
            return;
        }
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(app::dialogButtonRow({ok, cancel}));
    app::installEnterNavigation(this, {m_group, m_withBalance}, ok);
}

// group() returns the shown text, which is empty if no group is current.
std::string FineGroupWindow::group() const { return m_group->currentText().toStdString(); }
bool FineGroupWindow::onlyWithBalance() const { return m_withBalance->isChecked(); }

} // namespace kadrela::reports::ui
