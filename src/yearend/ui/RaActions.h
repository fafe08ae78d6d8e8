#pragma once
// The agricultural register in the main window: the menu entry "Preluare date din Duravova
// Redaduz 2010-2014" (choose an archive, choose what to take, run or try, see the report)
// and the daily update from the main window's minute timer.

#include <QObject>

#include <functional>

class QTimer;
class QWidget;

namespace kadrela::app {
class MainWindow;
struct Session;
} // namespace kadrela::app

namespace kadrela::yearend::ui {

// The minute timer of the daily update. Every tick asks decideAutoUpdate; the update never
// runs while a modal window is open (the cashier's desk, a dialog): it waits for the next
// tick. The timer keeps ticking, so a program left running overnight updates the next day.
class RaAutoUpdater : public QObject {
    Q_OBJECT
public:
    RaAutoUpdater(app::MainWindow &window, app::Session &session);

    // One tick of the timer.
    void tick();
    QTimer *timer() const { return m_timer; }
    // How many updates ran (dry runs are never made by the timer).
    int runs() const { return m_runs; }

    // Opens the household register in its automatic mode, which transfers every locality to
    // payment and closes; the program sets it (tests count instead).
    std::function<void(QWidget *parent)> openRegister;

private:
    app::MainWindow &m_window;
    app::Session &m_session;
    QTimer *m_timer = nullptr;
    int m_runs = 0;
};

// The manual import from an archive the person chooses, with the choice window, the dry run's
// report and its "&Preia acum", and the report of the real run.
void importFromArchive(QWidget *parent, app::Session &session);

// Wires the menu entry and starts the minute timer (owned by the window). openRegister
// opens the register in its automatic mode.
RaAutoUpdater *connectRaActions(app::MainWindow &window, app::Session &session,
                                std::function<void(QWidget *parent)> openRegister);

} // namespace kadrela::yearend::ui
