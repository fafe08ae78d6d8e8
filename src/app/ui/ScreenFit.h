#pragma once
// The first size of a window on the screen it opens on.
//
// Habit: a window gives its preferred first size through fitWithinScreen() instead of
// resize(), so that on a 1366x768 screen with a taskbar its bottom row of buttons stays
// above the taskbar (the work area a system reports does not always leave the taskbar out).
// The window stays resizable.

#include <QSize>

class QWidget;

namespace kadrela::app {

// Height kept free for a taskbar and the window's own title bar.
inline constexpr int TaskbarAllowance = 96;

// Resizes the window to the preferred size, made smaller where the screen's work area less
// the taskbar allowance is smaller, and centres it in that area.
void fitWithinScreen(QWidget *window, QSize preferred);

} // namespace kadrela::app
