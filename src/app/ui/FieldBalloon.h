#pragma once
// The balloon that points at a field with a validation problem: titled "Problema !",
// holding the text, shown for 5 seconds (or until the next balloon replaces it).
//
// Habit: report a field's problem through Interaction::fieldProblem (or ShowFieldProblem)
// naming the field that must change. The balloon then sits beside that field with its
// pointer at it, on the side (right, below, above, left) where it stays on the screen and
// hides the fewest of the window's input fields, so the person sees what to fix.

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;
class QPainterPath;

namespace kadrela::app {

class FieldBalloon : public QWidget {
    Q_OBJECT
public:
    static constexpr int ShowMilliseconds = 5000;
    static constexpr int PointerLength = 10;

    // Where the balloon stands relative to its field; the pointer is on the opposite edge.
    enum class Side { Right, Below, Above, Left, Centre };

    // ShowFieldProblem: the balloon at the field, which also gets the focus.
    static void ShowFieldProblem(const QString &text, QWidget *field);

    // The balloon on screen now, or nullptr; for tests of the windows that use it.
    static FieldBalloon *current();
    QString title() const;
    QString text() const;
    QWidget *field() const { return m_field; }
    Side side() const { return m_side; }
    // The pointer's tip, in global coordinates.
    QPoint tip() const { return mapToGlobal(m_tip); }
    // How long it stays on screen yet.
    int remainingMilliseconds() const { return m_timer.remainingTime(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    explicit FieldBalloon(QWidget *field, const QString &text);
    void place();
    void setSide(Side side, int pointerOffset);
    QPainterPath outline() const;

    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
    QPointer<QWidget> m_field;
    QTimer m_timer;
    Side m_side = Side::Centre;
    int m_pointerOffset = 0; // along the pointer's edge, from the balloon's top or left
    QPoint m_tip;            // local
};

} // namespace kadrela::app
