// The field balloon points at its field and leaves the other input fields of the window in
// sight, wherever the field stands on the screen.

#include "app/ui/FieldBalloon.h"
#include "ui_test_support.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QScreen>
#include <QtTest>

using kadrela::app::FieldBalloon;

namespace {

int distance(const QPoint &p, const QRect &r)
{
    const int dx = std::max({r.left() - p.x(), 0, p.x() - r.right()});
    const int dy = std::max({r.top() - p.y(), 0, p.y() - r.bottom()});
    return std::max(dx, dy);
}

QRect globalRect(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}

} // namespace

class TestFieldBalloon : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { kadrela::testing::cancelPendingPollers(); }

    // A window of two columns of three fields (two accounts, as the own-account and codes
    // windows have), placed at a corner of the screen; the balloon goes to each field.
    void pointsAtItsFieldAndHidesNoOtherField_data()
    {
        // 0 top left, 1 top right, 2 bottom left, 3 bottom right, 4 centre
        QTest::addColumn<int>("corner");
        QTest::addColumn<int>("target"); // field index, row by row
        QTest::addColumn<QString>("text");
        QTest::newRow("first field, centred window") << 4 << 0 << "Cont incorect!";
        QTest::newRow("first of the right column, top left") << 0 << 1 << "Cont incorect!";
        QTest::newRow("left column middle, top right") << 1 << 2 << "Parola si confirmarea difera!\rScrieti-le din nou.";
        QTest::newRow("last field, bottom left") << 2 << 5 << "Lipseste numele!";
        QTest::newRow("first field, bottom right") << 3 << 0 << "Cont incorect!";
    }
    void pointsAtItsFieldAndHidesNoOtherField()
    {
        QFETCH(int, corner);
        QFETCH(int, target);
        QFETCH(QString, text);
        QWidget window;
        auto *grid = new QGridLayout(&window);
        grid->setVerticalSpacing(4); // fields close together, as in the windows
        QList<QLineEdit *> fields;
        for (int i = 0; i < 6; ++i) {
            auto *edit = new QLineEdit(&window);
            edit->setMinimumWidth(140);
            grid->addWidget(edit, i / 2, i % 2);
            fields << edit;
        }
        window.adjustSize();
        const QRect area = window.screen()->availableGeometry();
        const QSize frame = window.frameSize();
        const int x = (corner % 2) ? area.right() - frame.width() - 2 : area.left();
        const int y = (corner / 2) ? area.bottom() - frame.height() - 2 : area.top();
        window.move(corner == 4 ? area.center() - QPoint(frame.width() / 2, frame.height() / 2) : QPoint(x, y));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        FieldBalloon::ShowFieldProblem(text, fields[target]);
        FieldBalloon *balloon = FieldBalloon::current();
        QVERIFY(balloon);
        QVERIFY(balloon->isVisible());
        QCOMPARE(balloon->field(), static_cast<QWidget *>(fields[target]));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(fields[target]));
        const QRect shown = balloon->frameGeometry();
        QVERIFY2(area.contains(shown), "the balloon is on the screen");
        QVERIFY2(distance(balloon->tip(), globalRect(fields[target])) <= 4, "the pointer touches its field");
        QVERIFY2(shown.contains(balloon->tip()), "the pointer is part of the balloon");
        for (int i = 0; i < fields.size(); ++i) {
            QVERIFY2(!shown.intersects(globalRect(fields[i])),
                     qPrintable(QString("field %1 is hidden by the balloon at field %2").arg(i).arg(target)));
        }
        balloon->close();
    }

    // Without a field the balloon stands in the middle of the screen.
    void withoutFieldCentredOnScreen()
    {
        FieldBalloon::ShowFieldProblem("Nu aveti ce sterge!", nullptr);
        FieldBalloon *balloon = FieldBalloon::current();
        QVERIFY(balloon);
        QCOMPARE(balloon->side(), FieldBalloon::Side::Centre);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(qAbs(balloon->frameGeometry().center().x() - area.center().x()) <= 2);
        balloon->close();
    }
};

QTEST_MAIN(TestFieldBalloon)
#include "tst_fieldballoon.moc"
