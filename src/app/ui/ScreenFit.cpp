/*
 * Shrinks a preferred size to the work area of the window's screen and centres it in that area
 * less the taskbar allowance. For example, 1000x700 in a 1366x728 area becomes 1000x632, since
 * 728-96=632.
 */
#include "app/ui/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace kadrela::app {

void fitWithinScreen(QWidget *window, QSize preferred)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1366, 768);
    const int width = std::min(preferred.width(), area.width() - 24);
    const int height = std::min(preferred.height(), area.height() - TaskbarAllowance);
    window->resize(width, height);
    // The frame size, title bar included, is used for centring, and max(0, …) never places the
    // window left of or above the area.
    const QSize frame = window->frameGeometry().size();
    window->move(area.left() + std::max(0, (area.width() - frame.width()) / 2),
                 area.top() + std::max(0, (area.height() - TaskbarAllowance - frame.height()) / 2));
}

} // namespace kadrela::app
