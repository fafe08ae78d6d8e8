#pragma once
// The balloon that points at a field with a validation problem: titled "Problema !",
// holding the text, shown for 5 seconds (or until the next balloon replaces it).

#include <QFrame>
#include <QPointer>
#include <QTimer>

class QLabel;

namespace kadrela::app {

class FieldBalloon : public QFrame {
    Q_OBJECT
public:
    static constexpr int ShowMilliseconds = 5000;

    // ShowFieldProblem: the balloon at the field, which also gets the focus.
    static void ShowFieldProblem(const QString &text, QWidget *field);

    // The balloon on screen now, or nullptr; for tests of the windows that use it.
    static FieldBalloon *current();
    QString title() const;
    QString text() const;
    QWidget *field() const { return m_field; }

private:
    explicit FieldBalloon(QWidget *field, const QString &text);
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
    QPointer<QWidget> m_field;
    QTimer m_timer;
};

} // namespace kadrela::app
