/*
 * Drives the one shared progress window. Arata disables the owner, sets the wait cursor and
 * centres the window. describe, setMaximum, setPosition and step move the bar, and Distruge hides
 * the window and hands the owner back. While the window is visible, each change of text or
 * position pumps the event loop, so an operation running on the GUI thread still repaints.
 * offerStop adds or removes the stop button and, while the window is hidden, sets its modality.
 */
#include "app/ui/ProgressWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace kadrela::app {

ProgressWindow::ProgressWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ProgressWindow"));
    // Showing the window does not take activation from the window that is running the operation.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_StyledBackground); // draws the frame and background of the style sheet
    setStyleSheet(QStringLiteral("#ProgressWindow { background: #f4f6f8; border: 1px solid #5b6f82; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 14);
    m_description = new QLabel(this);
    m_description->setAlignment(Qt::AlignCenter);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setFormat(QStringLiteral("%p%"));
    m_bar->setTextVisible(true);
    m_stop = new QPushButton(QStringLiteral("Renunt"), this);
    m_stop->setObjectName(QStringLiteral("Renunt"));
    m_stop->setAutoDefault(false);
    m_stop->hide();
    // The click disables the button at once, so a second press cannot call the stop function
    // again. The text tells the clerk that the item in hand finishes first.
    connect(m_stop, &QPushButton::clicked, this, [this] {
        m_stop->setEnabled(false);
        m_description->setText(QStringLiteral("Se opreste dupa pozitia in lucru..."));
        if (m_onStop)
            m_onStop();
    });
    layout->addWidget(m_description);
    layout->addWidget(m_bar);
    layout->addWidget(m_stop, 0, Qt::AlignRight);
    setMinimumWidth(360);
}

void ProgressWindow::offerStop(std::function<void()> stop)
{
    m_onStop = std::move(stop);
    // An empty function hides the button. A non-empty one shows it and enables it again after an
    // earlier press had disabled it.
    m_stop->setVisible(bool(m_onStop));
    m_stop->setEnabled(true);
    // The window that runs the operation is usually modal itself: a progress window that can
    // be stopped is the modal one on top while it is shown, or its button would take no click.
    if (!isVisible())
        setWindowModality(m_onStop ? Qt::ApplicationModal : Qt::NonModal);
    adjustSize();
}

ProgressWindow &ProgressWindow::instance()
{
    static ProgressWindow *window = new ProgressWindow; // lives for the whole run
    return *window;
}

void ProgressWindow::letEventsRun()
{
    // Only a visible window pumps events, so progress calls made while it is hidden never re-enter
    // the event loop.
    if (isVisible())
        QCoreApplication::processEvents();
}

void ProgressWindow::Arata(QWidget *owner)
{
    m_bar->setValue(0);
    m_owner = owner;
    if (owner) {
        owner->setEnabled(false);
        // m_cursorSet keeps the override cursor pushed at most once. Without it, a second Arata
        // before Distruge would stack a cursor that the single restore leaves behind.
        if (!m_cursorSet) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            m_cursorSet = true;
        }
    }
    // The window is sized first, because the centring below subtracts half of its current width
    // and height.
    adjustSize();
    // The window is centred on the owner's frame when the owner is on screen, otherwise on the
    // primary screen's work area.
    const QRect area = owner && owner->isVisible() ? owner->frameGeometry()
                                                   : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry() : QRect());
    move(area.center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
    letEventsRun();
}

void ProgressWindow::describe(const QString &text)
{
    m_description->setText(text);
    m_bar->setValue(0);
    letEventsRun();
}

void ProgressWindow::setMaximum(int maximum)
{
    // A maximum of zero or less becomes 1, so the range stays valid. For example, setMaximum(0)
    // followed by setPosition(5) clamps to 1 and shows 100%.
    m_bar->setMaximum(std::max(maximum, 1));
}

void ProgressWindow::setPosition(int position)
{
    m_bar->setValue(std::clamp(position, 0, m_bar->maximum()));
    letEventsRun();
}

void ProgressWindow::step()
{
    // step() goes through setPosition, so it stops at the maximum instead of passing it.
    setPosition(m_bar->value() + 1);
}

void ProgressWindow::Distruge(QWidget *owner)
{
    hide();
    // A null owner falls back to the one Arata stored. Because m_owner is a QPointer, an owner
    // destroyed in the meantime reads as null and is skipped.
    if (!owner)
        owner = m_owner;
    if (m_cursorSet) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    if (owner) {
        owner->setEnabled(true);
        // Focus is returned only when the owner is shown and really enabled. A parent that is
        // still disabled keeps isEnabled() false here.
        if (owner->isVisible() && owner->isEnabled()) {
            owner->activateWindow();
            owner->setFocus();
        }
    }
    m_owner = nullptr;
}

QString ProgressWindow::description() const
{
    return m_description->text();
}

int ProgressWindow::position() const
{
    return m_bar->value();
}

int ProgressWindow::maximum() const
{
    return m_bar->maximum();
}

} // namespace kadrela::app
