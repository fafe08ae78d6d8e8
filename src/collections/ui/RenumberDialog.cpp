/*
 * Edits the date, series and number of one receipt of the history. save checks only that the date
 * parses; the series and number go to ReceiptHistory::renumber, which decides and stores, and the
 * dialog is accepted only when it returns true. field() finds an input by the object name that the
 * constructor's helper gives it.
 */
#include "collections/ui/RenumberDialog.h"

#include "app/ui/Fields.h"
#include "app/ui/Operation.h"
#include "app/ui/QtInteraction.h"

#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::collections::ui {

namespace {

QString qs(const std::string &s) { return QString::fromStdString(s); }
QString n(int64_t v) { return QString::number(v); }

} // namespace

RenumberDialog::RenumberDialog(ReceiptHistory &history, const HistoryDocument &document, QWidget *parent)
    : QDialog(parent), m_history(history), m_idchit(document.idchit), m_ui(std::make_unique<app::QtInteraction>(this))
{
    setWindowTitle(QStringLiteral("Modificare"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QGridLayout;
    // Makes a labelled line edit on the given grid row; its object name is what field() and
    // fieldProblem use to find it.
    const auto field = [&](int row, const QString &caption, const char *name, const QString &value) {
        auto *e = new QLineEdit(value, this);
        e->setObjectName(QString::fromLatin1(name));
        auto *label = new QLabel(caption, this);
        label->setBuddy(e);
        form->addWidget(label, row, 0);
        form->addWidget(e, row, 1);
        return e;
    };
    m_date = field(0, QStringLiteral("Din &data de"), "DinData", qs(document.datai));
    // The mask fixes the dd.mm.yyyy shape, but the date itself is still checked by Date::parse on
    // save.
    m_date->setInputMask(QStringLiteral("99.99.9999"));
    m_series = field(1, QStringLiteral("&Seria"), "Seria", qs(document.seria));
    m_series->setMaxLength(10);
    m_number = field(2, QStringLiteral("&Numarul"), "Numar", n(document.nr));
    m_number->setMaxLength(10);
    // The validator allows 0 to 2147483647, whose ten digits match the maximum length set above.
    m_number->setValidator(new QIntValidator(0, 2147483647, m_number));
    layout->addLayout(form);
    auto *save = new QPushButton(QStringLiteral("Modifica"), this);
    auto *close = new QPushButton(QStringLiteral("Inchide"), this);
    layout->addLayout(app::dialogButtonRow({save, close}));
    connect(save, &QPushButton::clicked, this, &RenumberDialog::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    app::installEnterNavigation(this, {m_date, m_series, m_number}, save);
    // The number is focused and selected, so typing replaces it at once.
    m_number->setFocus();
    m_number->selectAll();
}

RenumberDialog::~RenumberDialog() = default;

QLineEdit *RenumberDialog::field(const QString &name) const
{
    for (auto *e : {m_date, m_series, m_number})
        if (e->objectName() == name)
            return e;
    return nullptr;
}

void RenumberDialog::save()
{
    const auto date = base::Date::parse(m_date->text().toStdString());
    if (!date) {
        m_ui->fieldProblem("DinData", "Data incorecta!");
        return;
    }
    bool ok = false;
    // Empty or non-numeric text leaves ok false and 0 is sent, so renumber judges it like any
    // other value.
    const qlonglong number = m_number->text().trimmed().toLongLong(&ok);
    bool done = false;
    app::runOperation(*m_ui, "Modificare chitanta", [&] {
        done = m_history.renumber(m_idchit, *date, m_series->text().trimmed().toStdString(), ok ? number : 0);
    });
    if (done)
        accept();
}

} // namespace kadrela::collections::ui
