/*
 * Builds and runs the modal message dialog. Mesaj checks the button bits and picks a parent, then
 * prepare fills the coloured heading band, one centred rich-text label per text line and the
 * button row before exec. prepare can run again on the same dialog because it first deletes the
 * previous line labels, buttons and row items. Each button's click stores its result in m_answer
 * and accepts; closing any other way leaves the ResultRenunt that prepare sets at its start.
 */
#include "app/ui/MessageDialog.h"

#include "storage/interaction.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kadrela::app {

namespace {

// Window caption, heading band colour and standard icon chosen for one message kind.
struct KindLook {
    const char *caption;
    const char *band;   // heading band colour
    QStyle::StandardPixmap icon;
};

// Any kind other than warning, information or confirmation, unknown values included, gets the
// error look.
KindLook lookOf(int kind)
{
    switch (kind) {
    case storage::KindWarning:
        return {"Atentie !", "#f3d27a", QStyle::SP_MessageBoxWarning};
    case storage::KindInformation:
        return {"Informatie", "#bcd7ee", QStyle::SP_MessageBoxInformation};
    case storage::KindConfirmation:
        return {"Confirmare", "#c4e3c4", QStyle::SP_MessageBoxQuestion};
    default:
        return {"Eroare", "#e8a09a", QStyle::SP_MessageBoxCritical};
    }
}

} // namespace

MessageDialog::MessageDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    setObjectName(QStringLiteral("Mesaj"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 12);
    layout->setSpacing(10);

    // The band's colour comes from the palette's Window role set in prepare; auto-fill is needed
    // for that colour to be painted behind the icon and heading.
    m_band = new QWidget(this);
    m_band->setObjectName(QStringLiteral("MesajBand"));
    m_band->setAutoFillBackground(true);
    auto *bandLayout = new QHBoxLayout(m_band);
    bandLayout->setContentsMargins(14, 10, 14, 10);
    m_icon = new QLabel(m_band);
    m_heading = new QLabel(m_band);
    m_heading->setObjectName(QStringLiteral("MesajTitlu"));
    QFont headingFont = m_heading->font();
    headingFont.setBold(true);
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.25);
    m_heading->setFont(headingFont);
    bandLayout->addWidget(m_icon);
    bandLayout->addWidget(m_heading, 1);
    layout->addWidget(m_band);

    m_linesBox = new QWidget(this);
    auto *linesLayout = new QVBoxLayout(m_linesBox);
    linesLayout->setContentsMargins(24, 4, 24, 4);
    linesLayout->setSpacing(2);
    layout->addWidget(m_linesBox, 1);

    m_buttonBox = new QWidget(this);
    // The row's layout is created bare here; prepare reaches it again through
    // m_buttonBox->layout() and casts it to QHBoxLayout.
    new QHBoxLayout(m_buttonBox);
    layout->addWidget(m_buttonBox);
    setMinimumWidth(380);
}

QString MessageDialog::captionOf(int kind)
{
    return QString::fromLatin1(lookOf(kind).caption);
}

// Example: "A\r\nB\rC" splits into "A", "\nB" and "C", and the leading "\n" is dropped, giving A,
// B, C. The loop starts at 1 because the first piece follows no break; a "\n" without a "\r"
// before it does not split.
QStringList MessageDialog::splitLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\r'));
    for (int i = 1; i < lines.size(); ++i) {
        if (lines[i].startsWith(QLatin1Char('\n')))
            lines[i].remove(0, 1);
    }
    return lines;
}

QString MessageDialog::lineToHtml(const QString &line)
{
    QString html;
    bool bold = false;
    // The markers themselves are never output. A second character 1 while already bold adds no
    // extra tag, and a character 2 outside bold adds nothing. Example: 1, "AB", 2, " C" gives
    // "<b>AB</b>&nbsp;C".
    for (const QChar c : line) {
        if (c == QChar(1)) {
            if (!bold)
                html += QStringLiteral("<b>");
            bold = true;
        } else if (c == QChar(2)) {
            if (bold)
                html += QStringLiteral("</b>");
            bold = false;
        } else if (c == QLatin1Char('<')) {
            html += QStringLiteral("&lt;");
        } else if (c == QLatin1Char('>')) {
            html += QStringLiteral("&gt;");
        } else if (c == QLatin1Char('&')) {
            html += QStringLiteral("&amp;");
        } else if (c == QLatin1Char(' ')) {
            html += QStringLiteral("&nbsp;"); // keep the spacing the caller wrote
        } else {
            html += c;
        }
    }
    // Closes a bold left open at the line's end, so each label's HTML stays balanced.
    if (bold)
        html += QStringLiteral("</b>");
    return html;
}

void MessageDialog::prepare(const QString &title, const QString &text, int buttons, int kind)
{
    // Reset first, so Esc or the close box report RENUNT even when the dialog is prepared a second
    // time.
    m_answer = storage::ResultRenunt;
    const KindLook look = lookOf(kind);
    setWindowTitle(QString::fromLatin1(look.caption));
    QPalette bandPalette = m_band->palette();
    bandPalette.setColor(QPalette::Window, QColor(QString::fromLatin1(look.band)));
    bandPalette.setColor(QPalette::WindowText, QColor(QStringLiteral("#202020")));
    m_band->setPalette(bandPalette);
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_icon->setPixmap(style()->standardIcon(look.icon, nullptr, this).pixmap(iconSize, iconSize));
    m_heading->setText(title);

    // Deleting a label widget also takes it out of m_linesBox's layout, so the new lines do not
    // stack under the old ones.
    qDeleteAll(m_lines);
    m_lines.clear();
    for (const QString &line : splitLines(text)) {
        auto *label = new QLabel(m_linesBox);
        label->setTextFormat(Qt::RichText);
        label->setAlignment(Qt::AlignCenter);
        label->setText(lineToHtml(line));
        m_linesBox->layout()->addWidget(label);
        m_lines.append(label);
    }

    qDeleteAll(m_buttons);
    m_buttons.clear();
    auto *row = static_cast<QHBoxLayout *>(m_buttonBox->layout());
    // The buttons are gone, but the stretch spacers from an earlier call are still in the row;
    // this loop removes and deletes every remaining item so the stretches do not pile up.
    while (QLayoutItem *item = row->takeAt(0))
        delete item;
    struct ButtonDef {
        int bit;
        const char *caption;
        int result;
    };
    // This table fixes the left-to-right order DA, NU, RENUNT, OK, whatever bits the caller
    // combined.
    static const ButtonDef order[] = {
        {storage::ButtonDa, "DA", storage::ResultDa},
        {storage::ButtonNu, "NU", storage::ResultNu},
        {storage::ButtonRenunt, "RENUNT", storage::ResultRenunt},
        {storage::ButtonOk, "OK", storage::ResultOk},
    };
    // A stretch before and after every button spreads them evenly: for DA and NU the row becomes
    // stretch, DA, stretch, NU, stretch.
    row->addStretch(1);
    for (const ButtonDef &def : order) {
        if (!(buttons & def.bit))
            continue;
        auto *button = new QPushButton(QString::fromLatin1(def.caption), m_buttonBox);
        button->setObjectName(QStringLiteral("Mesaj") + QString::fromLatin1(def.caption));
        button->setMinimumWidth(96);
        button->setAutoDefault(true);
        const int result = def.result;
        // The result is captured by value, so each button reports its own code.
        connect(button, &QPushButton::clicked, this, [this, result] {
            m_answer = result;
            accept();
        });
        row->addWidget(button);
        row->addStretch(1);
        m_buttons.append(button);
    }
    // The first button is the default, unless the question asks for NU (its DA destroys).
    QPushButton *preferred = m_buttons.isEmpty() ? nullptr : m_buttons.first();
    // NU is found by the object name "MesajNU" set above; when the NU bit itself is absent the
    // first button stays the default.
    if (buttons & storage::DefaultNu) {
        for (QPushButton *button : std::as_const(m_buttons)) {
            if (button->objectName() == QLatin1String("MesajNU"))
                preferred = button;
        }
    }
    if (preferred) {
        preferred->setDefault(true);
        preferred->setFocus();
    }
    adjustSize();
}

QString MessageDialog::heading() const
{
    return m_heading->text();
}

int MessageDialog::Mesaj(QWidget *parent, const QString &title, const QString &text, int buttons, int kind)
{
    // With no button bit the dialog is never built, since it could then only be left by Esc.
    if ((buttons & (storage::ButtonDa | storage::ButtonNu | storage::ButtonOk | storage::ButtonRenunt)) == 0)
        return storage::ResultRenunt;
    // activeWindow can be null too, and the dialog then has no parent.
    if (!parent)
        parent = QApplication::activeWindow();
    MessageDialog dialog(parent);
    dialog.prepare(title, text, buttons, kind);
    dialog.exec();
    return dialog.answer();
}

} // namespace kadrela::app
