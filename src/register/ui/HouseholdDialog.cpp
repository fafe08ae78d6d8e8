/*
 * The household add/modify dialog and its code field. CodeEdit keeps a CodeField mirror. On each
 * key it copies the widget's text, caret and selection into the mirror, lets the mirror apply the
 * digit, Backspace or Delete rule, and writes the result back with show. HouseholdDialog builds
 * its widgets from a reg::HouseholdDialog (caption, localities, addresses, form) and fills them.
 * On Memoreaza it stores form() into that object and hands it to the accept callback. It then
 * shows the fields the callback may have rewritten, and either closes or moves focus to the widget
 * the callback named.
 */
#include "register/ui/HouseholdDialog.h"

#include "app/ui/Fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kadrela::reg::ui {

namespace {

// The combo box's items are suggested in a list under the field as the clerk types, never
// completed into the text: Enter keeps what was typed ("NR. 7" never becomes "NR. 70").
void offerInAList(QComboBox *box)
{
    // The completer works on the combo box's own model, so it suggests the items already added to
    // the box.
    auto *completer = new QCompleter(box->model(), box);
    // PopupCompletion lists matches under the field without writing them into the text; a
    // suggestion only replaces the text when it is picked.
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    box->setCompleter(completer);
}

QString q(const std::string &s) { return QString::fromStdString(s); }
std::string s(const QString &q) { return q.toStdString(); }
} // namespace

CodeEdit::CodeEdit(QWidget *parent)
    : QLineEdit(parent)
{
    // The widget never holds more characters than CodeField allows.
    setMaxLength(int(CodeField::kMaxLength));
}

// The mirror takes the text first, and show then copies its text and caret into the widget. This
// way the next key press starts from a matching state.
void CodeEdit::setCode(const std::string &text)
{
    m_field.setText(text);
    show(m_field);
}

void CodeEdit::show(const CodeField &field)
{
    setText(q(field.text()));
    // With a selection, the caret is passed as the selection's start and selectionLength as its
    // length; otherwise only the caret is placed.
    if (field.selectionLength() > 0)
        setSelection(int(field.caret()), int(field.selectionLength()));
    else
        setCursorPosition(int(field.caret()));
}

void CodeEdit::keyPressEvent(QKeyEvent *event)
{
    // The caret and selection the person made with the mouse or the navigation keys.
    m_field.setText(s(text()));
    if (hasSelectedText())
        m_field.select(size_t(selectionStart()), size_t(selectedText().size()));
    else
        m_field.select(size_t(cursorPosition()));
    const QString t = event->text();
    // Only a single ASCII digit goes to typeDigit. Other Unicode digits pass isDigit but fail the
    // below-128 check, so they fall through to the key switch, where the default ignores them.
    if (t.size() == 1 && t[0].isDigit() && t[0].unicode() < 128) {
        m_field.typeDigit(char(t[0].unicode()));
        show(m_field);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        m_field.backspace();
        show(m_field);
        return;
    case Qt::Key_Delete:
        m_field.deleteForward();
        show(m_field);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Caret movement, focus keys, Enter and Escape keep QLineEdit's own handling; none of them
        // changes the text.
        QLineEdit::keyPressEvent(event);
        return;
    default:
        // Copy and Select All are let through. Every other key, including letters, cut and paste,
        // is ignored and never reaches the text.
        if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll))
            QLineEdit::keyPressEvent(event);
        else
            event->ignore();
    }
}

// The register's dialog data is held by value and handed by reference to accept on each save, so
// changes the callback makes persist between saves.
HouseholdDialog::HouseholdDialog(reg::HouseholdDialog dialog, std::function<bool(reg::HouseholdDialog &)> accept,
                                 bool showNoIncreases, QWidget *parent)
    : QDialog(parent)
    , m_dialog(std::move(dialog))
    , m_accept(std::move(accept))
{
    setWindowTitle(q(m_dialog.caption));
    setObjectName(QStringLiteral("TAddGosF"));

    m_locality = new QComboBox(this);
    m_locality->setObjectName(QStringLiteral("SatCombo"));
    // Editable with NoInsert: the typed text becomes the current text without adding an item to
    // the list.
    m_locality->setEditable(true);
    m_locality->setInsertPolicy(QComboBox::NoInsert);
    m_locality->setLineEdit(new app::UpperField(32, m_locality));
    for (const auto &l : m_dialog.localities)
        m_locality->addItem(q(l));
    m_roll = new app::UpperField(9, this);
    m_roll->setObjectName(QStringLiteral("ROLEd"));
    m_name = new app::UpperField(40, this);
    m_name->setObjectName(QStringLiteral("CapGosp"));
    m_code = new CodeEdit(this);
    m_code->setObjectName(QStringLiteral("CNP1"));
    m_address = new QComboBox(this);
    m_address->setObjectName(QStringLiteral("Adresa"));
    m_address->setEditable(true);
    m_address->setInsertPolicy(QComboBox::NoInsert);
    // The address edit is capped at 80 characters.
    m_address->lineEdit()->setMaxLength(80);
    for (const auto &a : m_dialog.addresses)
        m_address->addItem(q(a));
    offerInAList(m_locality);
    offerInAList(m_address);
    m_remarks = new QPlainTextEdit(this);
    m_remarks->setObjectName(QStringLiteral("Memo1"));
    m_remarks->setTabChangesFocus(true);
    // Three text lines plus 12 pixels for the frame and margins.
    m_remarks->setFixedHeight(m_remarks->fontMetrics().lineSpacing() * 3 + 12);
    connect(m_remarks, &QPlainTextEdit::textChanged, this, [this] {
        // At most 240 characters, as the field stores them.
        const QString t = m_remarks->toPlainText();
        // For example, pasting 300 characters keeps the first 240. The blocker stops setPlainText
        // from calling this handler again. setPlainText leaves the cursor at the start, so it is
        // moved back to the end.
        if (t.size() > 240) {
            QSignalBlocker block(m_remarks);
            m_remarks->setPlainText(t.left(240));
            m_remarks->moveCursor(QTextCursor::End);
        }
    });
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("TipEd"));
    m_type->addItems({QStringLiteral("FIZICA"), QStringLiteral("JURIDICA")});
    m_noIncreases = new QComboBox(this);
    m_noIncreases->setObjectName(QStringLiteral("FaraMaj"));
    m_noIncreases->addItems({QStringLiteral("NU"), QStringLiteral("DA")});
    m_scclad = new QCheckBox(QStringLiteral("Cladiri, cladiri anexe"), this);
    m_scclad->setObjectName(QStringLiteral("SCCLAD"));
    m_sccc = new QCheckBox(QStringLiteral("Teren curti - constructii"), this);
    m_sccc->setObjectName(QStringLiteral("SCCC"));
    m_scti = new QCheckBox(QStringLiteral("Teren intravilan"), this);
    m_scti->setObjectName(QStringLiteral("SCTI"));
    m_scauto = new QCheckBox(QStringLiteral("Mijloace de transport"), this);
    m_scauto->setObjectName(QStringLiteral("SCAUTO"));
    m_scte = new app::NumberField(app::NumberForm{6, 0, false}, this);
    m_scte->setObjectName(QStringLiteral("SCTE"));
    m_scte->setMaximumWidth(90);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Localitatea"), m_locality);
    form->addRow(QStringLiteral("Nr.ROL unic"), m_roll);
    form->addRow(QStringLiteral("Cap de gospodarie"), m_name);
    form->addRow(QStringLiteral("CNP / CUI"), m_code);
    form->addRow(QStringLiteral("Adresa"), m_address);
    form->addRow(QStringLiteral("Observatii"), m_remarks);
    form->addRow(QStringLiteral("Tip persoana"), m_type);
    auto *noIncreasesLabel = new QLabel(QStringLiteral("Fara majorari"), this);
    form->addRow(noIncreasesLabel, m_noIncreases);
    // When hidden, the field is still filled and still read by form(), so its value passes through
    // unchanged.
    noIncreasesLabel->setVisible(showNoIncreases);
    m_noIncreases->setVisible(showNoIncreases);

    auto *exemptions = new QGroupBox(QStringLiteral("Scutiri"), this);
    auto *ex = new QVBoxLayout(exemptions);
    ex->addWidget(m_scclad);
    ex->addWidget(m_sccc);
    ex->addWidget(m_scti);
    ex->addWidget(m_scauto);
    auto *scteRow = new QHBoxLayout;
    scteRow->addWidget(new QLabel(QStringLiteral("Teren extravilan"), exemptions));
    scteRow->addWidget(m_scte);
    scteRow->addWidget(new QLabel(QStringLiteral("lei."), exemptions));
    scteRow->addStretch(1);
    ex->addLayout(scteRow);

    m_save = new QPushButton(QStringLiteral("&Memoreaza"), this);
    m_save->setObjectName(QStringLiteral("Memoreaza"));
    auto *cancel = new QPushButton(QStringLiteral("&Renunt"), this);
    cancel->setObjectName(QStringLiteral("Renunt"));
    connect(m_save, &QPushButton::clicked, this, &HouseholdDialog::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(exemptions);
    layout->addLayout(app::dialogButtonRow({m_save, cancel}));

    // The hidden "Fara majorari" box is left out of the Enter order, so Enter never lands on an
    // invisible widget.
    QList<QWidget *> order{m_locality, m_roll, m_name, m_code, m_address, m_remarks, m_type};
    if (showNoIncreases)
        order << m_noIncreases;
    order << m_scclad << m_sccc << m_scti << m_scauto << m_scte;
    app::installEnterNavigation(this, order, m_save);

    // Filled only after every widget exists, because fill writes to all of them.
    fill(m_dialog.form);
    setMinimumWidth(560);
    m_locality->setFocus();
}

void HouseholdDialog::fill(const reg::HouseholdForm &f)
{
    // On an editable combo box this sets the edit text even when the value is not one of the
    // items.
    m_locality->setCurrentText(q(f.satul));
    m_roll->setText(q(f.rol));
    m_name->setText(q(f.numep));
    m_code->setCode(f.cnp);
    m_address->setCurrentText(q(f.adresa));
    QStringList lines;
    // Each remark line becomes one text line; form() splits them back on newlines.
    for (const auto &l : f.obs)
        lines << q(l);
    m_remarks->setPlainText(lines.join(QLatin1Char('\n')));
    m_type->setCurrentText(q(f.tip));
    m_noIncreases->setCurrentText(q(f.notax));
    m_scclad->setChecked(f.scclad);
    m_sccc->setChecked(f.sccc);
    m_scti->setChecked(f.scti);
    m_scauto->setChecked(f.scauto);
    m_scte->setText(q(f.scte));
}

reg::HouseholdForm HouseholdDialog::form() const
{
    reg::HouseholdForm f;
    // Locality, roll and name are upper-cased here; code and address are taken as typed.
    f.satul = s(m_locality->currentText().toUpper());
    f.rol = s(m_roll->text().toUpper());
    f.numep = s(m_name->text().toUpper());
    f.cnp = s(m_code->text());
    f.adresa = s(m_address->currentText());
    for (const QString &line : m_remarks->toPlainText().split(QLatin1Char('\n')))
        f.obs.push_back(s(line));
    // An empty box splits into one empty string: "" becomes [""], which is then cleared to []. An
    // empty remark list therefore round-trips as empty rather than as one blank line.
    if (f.obs.size() == 1 && f.obs.front().empty())
        f.obs.clear();
    f.tip = s(m_type->currentText());
    f.notax = s(m_noIncreases->currentText());
    f.scclad = m_scclad->isChecked();
    f.sccc = m_sccc->isChecked();
    f.scti = m_scti->isChecked();
    f.scauto = m_scauto->isChecked();
    f.scte = s(m_scte->text());
    return f;
}

void HouseholdDialog::save()
{
    // focus is cleared before the call, so a control name left by an earlier refused save is not
    // reused.
    m_dialog.form = form();
    m_dialog.focus.clear();
    // The callback may rewrite the form and may put a control's object name into focus.
    const bool accepted = m_accept(m_dialog);
    // The checks squeeze fields and rewrite the amount; the dialog shows what they made.
    m_locality->setCurrentText(q(m_dialog.form.satul));
    m_roll->setText(q(m_dialog.form.rol));
    m_name->setText(q(m_dialog.form.numep));
    m_address->setCurrentText(q(m_dialog.form.adresa));
    m_scte->setText(q(m_dialog.form.scte));
    // The dialog closes only on acceptance; on refusal it stays open with everything typed.
    if (accepted) {
        accept();
        return;
    }
    // focus holds an object name such as "CNP1". An empty name, or a name that no child has,
    // leaves the focus where it was.
    if (!m_dialog.focus.empty())
        if (auto *w = findChild<QWidget *>(q(m_dialog.focus)))
            w->setFocus();
}

} // namespace kadrela::reg::ui
