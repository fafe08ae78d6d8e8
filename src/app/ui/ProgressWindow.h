#pragma once
// The progress window: a small borderless window with a description line and a bar showing
// its position as a percentage. Not modal: Arata disables the owner window instead, and
// Distruge gives it back.

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace kadrela::app {

class ProgressWindow : public QWidget {
    Q_OBJECT
public:
    // The program's one progress window (created on first use).
    static ProgressWindow &instance();

    // Position 0, the owner disabled with the wait cursor, the window shown.
    void Arata(QWidget *owner);
    // Sets the description and puts the position back to 0.
    void describe(const QString &text);
    void setMaximum(int maximum);
    void setPosition(int position);
    void step();
    // Hides the window, re-enables the owner, restores its cursor and gives it the focus.
    void Distruge(QWidget *owner);
    // While an operation can be stopped: a "Renunt" button under the bar whose press calls
    // `stop` (once; the operation stops when it next looks). An empty function removes it.
    // Called while the window is hidden (before the operation shows it, after it ends).
    void offerStop(std::function<void()> stop);
    QPushButton *stopButton() const { return m_stop; }

    QString description() const;
    int position() const;
    int maximum() const;

private:
    ProgressWindow();
    void letEventsRun();

    QLabel *m_description = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_stop = nullptr;
    std::function<void()> m_onStop;
    QPointer<QWidget> m_owner;
    bool m_cursorSet = false;
};

} // namespace kadrela::app
