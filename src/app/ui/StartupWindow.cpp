/*
 * A splash window that paints the version text itself. One timer delay after its first show, it
 * runs the storage start-up on the GUI thread, stores the report in the session, hides, and calls
 * the finished callback. StartupInteraction sends the start-up's progress to this window's status
 * line and bar instead of the shared progress window, pumping events after text and position
 * changes so the splash repaints meanwhile. Messages and file choices stay those of QtInteraction,
 * owned by the splash.
 */
#include "app/ui/StartupWindow.h"

#include "app/ui/QtInteraction.h"
#include "app/ui/Session.h"
#include "storage/startup.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace kadrela::app {

// The start-up reports its progress on the start-up window's own status line and bar; its
// messages are the ordinary message dialog.
class StartupInteraction : public QtInteraction {
public:
    // Declared a friend of StartupWindow, so it writes m_status and m_bar directly.
    explicit StartupInteraction(StartupWindow &window)
        : QtInteraction(&window)
        , m_window(window)
    {
    }
    void progressShow() override { m_window.m_bar->setValue(0); }
    void progressDescribe(const std::string &text) override
    {
        m_window.m_status->setText(toQt(text));
        QCoreApplication::processEvents();
    }
    // At least 1, as in ProgressWindow; the clamp in progressSetPosition then keeps the value
    // inside the range.
    void progressSetMaximum(int maximum) override { m_window.m_bar->setMaximum(std::max(1, maximum)); }
    void progressSetPosition(int position) override
    {
        m_window.m_bar->setValue(std::clamp(position, 0, m_window.m_bar->maximum()));
        QCoreApplication::processEvents();
    }
    void progressStep() override { progressSetPosition(m_window.m_bar->value() + 1); }
    // Empty, because the window hides itself once runStartup returns.
    void progressHide() override {}

private:
    StartupWindow &m_window;
};

StartupWindow::StartupWindow(Session &session, std::function<void()> finished, QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_session(session)
    , m_finished(std::move(finished))
{
    setObjectName(QStringLiteral("StartupWindow"));
    setWindowTitle(QStringLiteral("Kadrela"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(QStringLiteral("#2f4858")));
    pal.setColor(QPalette::WindowText, QColor(QStringLiteral("#f2f5f7")));
    setPalette(pal);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(36, 0, 36, 26);
    layout->setSpacing(8);
    // The version text is painted (white over a black shadow); room is left for it here.
    QFont big = font();
    big.setPointSizeF(big.pointSizeF() * 2.6);
    big.setBold(true);
    // The spacing is the large font's height plus 40. The text rectangle in paintEvent ends at 28
    // + height + 8, so the line below starts 4 pixels under it.
    layout->addSpacing(QFontMetrics(big).height() + 40);
    auto *line = new QLabel(QStringLiteral("Evidenta taxelor si impozitelor locale."), this);
    QFont lineFont = line->font();
    lineFont.setPointSizeF(lineFont.pointSizeF() * 1.2);
    line->setFont(lineFont);
    line->setAlignment(Qt::AlignCenter);
    layout->addWidget(line);
    layout->addStretch(1);
    m_status = new QLabel(QStringLiteral("Incarcare date"), this);
    m_status->setObjectName(QStringLiteral("StatusLine"));
    layout->addWidget(m_status);
    m_bar = new QProgressBar(this);
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    // The bar is half a text line plus 4 pixels high, and never less than 10.
    m_bar->setFixedHeight(std::max(10, fontMetrics().height() / 2 + 4));
    layout->addWidget(m_bar);

    // The width holds a sample version string in the large font plus 120 pixels, and is at least
    // 520. The height is 9/16 of the width, so 520 gives 292 by integer division.
    const int width = std::max(520, QFontMetrics(big).horizontalAdvance(QStringLiteral("Kadrela ver.2.45")) + 120);
    resize(width, width * 9 / 16);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void StartupWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    QFont big = font();
    // This must be the same font as in the constructor, or the reserved space and the painted text
    // would differ in height.
    big.setPointSizeF(big.pointSizeF() * 2.6);
    big.setBold(true);
    painter.setFont(big);
    const QRect area(0, 28, width(), QFontMetrics(big).height() + 8);
    // The text is built from the data pointer and an explicit size, so it does not depend on a
    // terminating zero.
    const QString text = QString::fromLatin1(storage::VersionText.data(), int(storage::VersionText.size()));
    painter.setPen(Qt::black);
    // The shadow is the same text moved 3 pixels right and down, in black, drawn first so the
    // white text lies over it.
    painter.drawText(area.translated(3, 3), Qt::AlignCenter, text);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, text);
}

void StartupWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // m_started keeps a later hide and show from queuing a second start-up.
    if (!m_started) {
        m_started = true;
        QTimer::singleShot(DelayMilliseconds, this, &StartupWindow::runStartup);
    }
}

void StartupWindow::runStartup()
{
    // Set here too, so a direct call made before the first show stops showEvent from scheduling
    // another run.
    m_started = true;
    StartupInteraction ui(*this);
    // Runs to the end here on the GUI thread. The interaction lives only for this call.
    m_session.startup = storage::runStartup(m_session.applicationFolder, m_session.registry, ui, m_session.settings);
    hide();
    if (m_finished)
        m_finished();
}

QString StartupWindow::status() const
{
    return m_status->text();
}

int StartupWindow::position() const
{
    return m_bar->value();
}

} // namespace kadrela::app
