#include "app/ui/FieldBalloon.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace kadrela::app {

namespace {
QPointer<FieldBalloon> &currentBalloon()
{
    static QPointer<FieldBalloon> balloon;
    return balloon;
}
} // namespace

FieldBalloon::FieldBalloon(QWidget *field, const QString &text)
    : QFrame(field ? field->window() : nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
    , m_field(field)
{
    setObjectName(QStringLiteral("FieldBalloon"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::Box);
    setStyleSheet(QStringLiteral("#FieldBalloon { background: #fffbe0; border: 1px solid #8a7a2a; border-radius: 4px; }"
                                 "QLabel { color: #202020; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 8);
    layout->setSpacing(3);
    m_title = new QLabel(QStringLiteral("Problema !"), this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setText(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    layout->addWidget(m_title);
    layout->addWidget(m_text);

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::close);
    m_timer.start(ShowMilliseconds);
}

void FieldBalloon::ShowFieldProblem(const QString &text, QWidget *field)
{
    if (FieldBalloon *old = currentBalloon())
        old->close();
    auto *balloon = new FieldBalloon(field, text);
    currentBalloon() = balloon;
    balloon->adjustSize();
    QPoint at;
    if (field) {
        // Below the field, its left edge a little inside the field: the balloon points at it.
        at = field->mapToGlobal(QPoint(std::min(16, field->width() / 2), field->height() + 2));
        field->setFocus(Qt::OtherFocusReason);
    } else if (QScreen *screen = QGuiApplication::primaryScreen()) {
        at = screen->availableGeometry().center() - QPoint(balloon->width() / 2, balloon->height() / 2);
    }
    balloon->move(at);
    balloon->show();
    balloon->raise();
}

FieldBalloon *FieldBalloon::current()
{
    return currentBalloon();
}

QString FieldBalloon::title() const
{
    return m_title->text();
}

QString FieldBalloon::text() const
{
    return m_text->text();
}

} // namespace kadrela::app
