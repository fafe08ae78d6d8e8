/*
 * Shows a frameless tool-tip window that points at a field, titled "Problema !" above the text,
 * and closes itself when a single-shot timer of ShowMilliseconds runs out. ShowFieldProblem closes
 * the balloon held in the static currentBalloon pointer, creates a new one, gives the field the
 * focus and calls place(). place() tries four sides, scores each by whether it fits on the screen
 * and how much it covers the window's other inputs and the field, then sets side, geometry, tip
 * and mask. setSide reserves layout margin for the pointer, and outline() builds the rounded body
 * plus triangular pointer used both to paint and to mask the window.
 */
#include "app/ui/FieldBalloon.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace kadrela::app {

namespace {

// A QPointer, so it turns null once the balloon deletes itself on close and current() cannot hand
// out a deleted balloon.
QPointer<FieldBalloon> &currentBalloon()
{
    static QPointer<FieldBalloon> balloon;
    return balloon;
}

constexpr int Margin = 8; // inside the outline, around the title and text
constexpr int Radius = 5;

// Check boxes and item views count as inputs too, so the placement also avoids covering them.
bool isInput(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w)
           || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QTextEdit *>(w)
           || qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QAbstractItemView *>(w)
           || qobject_cast<const QCheckBox *>(w);
}

// The input fields of the window on screen, in global coordinates.
QList<QRect> inputRects(const QWidget *field)
{
    QList<QRect> rects;
    if (!field)
        return rects;
    const QWidget *window = field->window();
    for (const QWidget *w : window->findChildren<QWidget *>()) {
        // Skips the field itself, hidden widgets, non-inputs and children that are windows of
        // their own.
        if (w == field || !w->isVisible() || !isInput(w) || w->window() != window)
            continue;
        // An editor inside a combo or spin box counts with its box.
        if (w->parentWidget() && isInput(w->parentWidget()))
            continue;
        rects << QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
    }
    return rects;
}

long long overlap(const QRect &a, const QRect &b)
{
    const QRect i = a.intersected(b);
    // Area in long long so large rectangles cannot overflow int; a 100 by 50 intersection gives
    // 5000, no intersection gives 0.
    return i.isEmpty() ? 0 : (long long)i.width() * i.height();
}

} // namespace

FieldBalloon::FieldBalloon(QWidget *field, const QString &text)
    : QWidget(field ? field->window() : nullptr, Qt::ToolTip | Qt::FramelessWindowHint)
    , m_field(field)
{
    setObjectName(QStringLiteral("FieldBalloon"));
    // The timer's close() therefore deletes the balloon, and showing it does not take the focus
    // from the field.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(3);
    m_title = new QLabel(QStringLiteral("Problema !"), this);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    // Carriage returns become line feeds so the plain-text label breaks lines there.
    m_text->setText(QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    for (QLabel *label : {m_title, m_text}) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
        label->setPalette(p);
    }
    layout->addWidget(m_title);
    layout->addWidget(m_text);
    // No pointer margin until place() picks a side.
    setSide(Side::Centre, 0);

    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer); // its remaining time never above the five seconds
    connect(&m_timer, &QTimer::timeout, this, &QWidget::close);
    m_timer.start(ShowMilliseconds);
}

void FieldBalloon::setSide(Side side, int pointerOffset)
{
    m_side = side;
    m_pointerOffset = pointerOffset;
    const int p = PointerLength;
    // The pointer takes room on the edge that faces the field.
    layout()->setContentsMargins(Margin + 2 + (side == Side::Right ? p : 0), Margin - 2 + (side == Side::Below ? p : 0),
                                 Margin + 2 + (side == Side::Left ? p : 0), Margin + (side == Side::Above ? p : 0));
}

QPainterPath FieldBalloon::outline() const
{
    const int p = PointerLength;
    // Half-pixel inset so the 1.2 px pen stroke stays inside the widget.
    QRectF body = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPolygonF pointer;
    // The pointer's base is 2 × 0.8 × PointerLength = 16 px wide.
    const double half = p * 0.8;
    switch (m_side) {
    case Side::Right: // pointer on the left edge
        body.setLeft(body.left() + p);
        // The base sits 1 px inside the body so the union joins the triangle to the body without a
        // seam; the tip is on the widget's outer edge.
        pointer << QPointF(body.left() + 1, m_pointerOffset - half) << QPointF(0.5, m_pointerOffset)
                << QPointF(body.left() + 1, m_pointerOffset + half);
        break;
    case Side::Left:
        body.setRight(body.right() - p);
        pointer << QPointF(body.right() - 1, m_pointerOffset - half) << QPointF(width() - 0.5, m_pointerOffset)
                << QPointF(body.right() - 1, m_pointerOffset + half);
        break;
    case Side::Below: // pointer on the top edge
        body.setTop(body.top() + p);
        pointer << QPointF(m_pointerOffset - half, body.top() + 1) << QPointF(m_pointerOffset, 0.5)
                << QPointF(m_pointerOffset + half, body.top() + 1);
        break;
    case Side::Above:
        body.setBottom(body.bottom() - p);
        pointer << QPointF(m_pointerOffset - half, body.bottom() - 1) << QPointF(m_pointerOffset, height() - 0.5)
                << QPointF(m_pointerOffset + half, body.bottom() - 1);
        break;
    case Side::Centre:
        break;
    }
    QPainterPath path;
    path.addRoundedRect(body, Radius, Radius);
    if (!pointer.isEmpty()) {
        QPainterPath tipPath;
        tipPath.addPolygon(pointer);
        tipPath.closeSubpath();
        path = path.united(tipPath);
    }
    // Simplified so body and pointer form one outline without inner edges.
    return path.simplified();
}

void FieldBalloon::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Without a compositor a translucent window shows black corners: the mask cuts the
    // balloon's own shape out instead.
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
}

void FieldBalloon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x8a, 0x7a, 0x2a), 1.2));
    painter.setBrush(QColor(0xff, 0xfb, 0xe0));
    painter.drawPath(outline());
}

void FieldBalloon::place()
{
    QScreen *screen = m_field ? m_field->screen() : QGuiApplication::primaryScreen();
    // A fixed rectangle stands in when no screen can be found.
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Measured with the Centre margins, so sizeHint is the body without the pointer; each
    // candidate then adds PointerLength to its width or height.
    setSide(Side::Centre, 0);
    layout()->activate();
    const QSize body = sizeHint();
    if (!m_field) {
        resize(body);
        move(area.center() - QPoint(body.width() / 2, body.height() / 2));
        // Without a field the balloon is centred on the screen and its tip is its own centre.
        m_tip = rect().center();
        return;
    }
    const QRect f(m_field->mapToGlobal(QPoint(0, 0)), m_field->size());
    const QList<QRect> inputs = inputRects(m_field);
    const int p = PointerLength;
    const int gap = 2;

    struct Candidate {
        Side side;
        QRect rect;
        int pointerOffset;
    };
    // The std::max keeps the upper bound at or above the lower one when the balloon is wider or
    // taller than the screen area, pinning it to the left or top edge.
    auto clampX = [&](int x, int w) { return std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - w)); };
    auto clampY = [&](int y, int h) { return std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - h)); };
    QList<Candidate> candidates;
    {
        // Beside the field, the pointer at its middle (or near the top of a tall field).
        const int w = body.width() + p, h = body.height();
        // A field more than three balloon heights tall gets the tip half a balloon below its top:
        // body 40 px, field 150 px, so the tip is at top + 20; otherwise at the field's middle.
        const int tipY = f.height() > 3 * h ? f.top() + h / 2 : f.center().y();
        const int y = clampY(tipY - h / 2, h);
        // The pointer offset stays at least Radius + PointerLength = 15 px from each end, clear of
        // the rounded corners.
        const int offset = std::clamp(tipY - y, Radius + p, h - Radius - p);
        candidates.push_back({Side::Right, QRect(f.right() + 1 + gap, y, w, h), offset});
        candidates.push_back({Side::Left, QRect(f.left() - gap - w, y, w, h), offset});
    }
    {
        // Under or over the field, the pointer a little inside its left edge.
        const int w = body.width(), h = body.height() + p;
        // The tip is 24 px inside the field's left edge, or at its middle when the field is under
        // 48 px wide; the balloon starts 20 px left of the tip, kept on the screen.
        const int tipX = f.left() + std::min(24, f.width() / 2);
        const int x = clampX(tipX - 20, w);
        const int offset = std::clamp(tipX - x, Radius + p, w - Radius - p);
        // Inserting at 1 and 2 gives the order Right, Below, Above, Left, which decides ties.
        candidates.insert(1, {Side::Below, QRect(x, f.bottom() + 1 + gap, w, h), offset});
        candidates.insert(2, {Side::Above, QRect(x, f.top() - gap - h, w, h), offset});
    }
    // The first of right, below, above, left that is on the screen and hides the fewest
    // input fields; off the screen counts worst.
    const Candidate *best = nullptr;
    // A rectangle off the screen adds LLONG_MAX / 2, then every covered input adds its overlap
    // area and covering the field adds four times that overlap; the strict comparison keeps the
    // earliest on a tie. If Right covers 200 px² of an input and Below covers nothing, Below wins.
    long long bestCost = LLONG_MAX;
    for (const Candidate &c : candidates) {
        long long cost = 0;
        if (!area.contains(c.rect))
            cost = LLONG_MAX / 2;
        for (const QRect &r : inputs)
            cost += overlap(c.rect, r);
        cost += 4 * overlap(c.rect, f);
        if (cost < bestCost) {
            best = &c;
            bestCost = cost;
        }
    }
    // The side is set before the geometry so the margins match the chosen rectangle.
    setSide(best->side, best->pointerOffset);
    setGeometry(best->rect);
    // The tip in local coordinates: on the edge facing the field, at the pointer offset.
    switch (best->side) {
    case Side::Right:
        m_tip = QPoint(0, best->pointerOffset);
        break;
    case Side::Left:
        m_tip = QPoint(width() - 1, best->pointerOffset);
        break;
    case Side::Below:
        m_tip = QPoint(best->pointerOffset, 0);
        break;
    case Side::Above:
        m_tip = QPoint(best->pointerOffset, height() - 1);
        break;
    case Side::Centre:
        m_tip = rect().center();
        break;
    }
    // The mask is rebuilt here because the side can change without the size changing, so
    // resizeEvent would not redo it.
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
}

void FieldBalloon::ShowFieldProblem(const QString &text, QWidget *field)
{
    // Only one balloon is on screen at a time.
    if (FieldBalloon *old = currentBalloon())
        old->close();
    auto *balloon = new FieldBalloon(field, text);
    currentBalloon() = balloon;
    if (field)
        field->setFocus(Qt::OtherFocusReason);
    balloon->place();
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
