#pragma once
// The start-up window: borderless, on top, centred, with the version text in large letters,
// the line "Evidenta taxelor si impozitelor locale.", a status line and a progress bar of 100
// steps. About a second after it is shown it runs the start-up and then hands over.

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;

namespace kadrela::app {

struct Session;

class StartupWindow : public QWidget {
    Q_OBJECT
public:
    // `finished` runs after the start-up (completed or ended early), once this window is hidden.
    StartupWindow(Session &session, std::function<void()> finished, QWidget *parent = nullptr);

    static constexpr int DelayMilliseconds = 1000;

    // Runs the start-up now (the timer calls it).
    void runStartup();

    QString status() const;
    int position() const;

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class StartupInteraction;
    Session &m_session;
    std::function<void()> m_finished;
    QLabel *m_status = nullptr;
    QProgressBar *m_bar = nullptr;
    bool m_started = false;
};

} // namespace kadrela::app
