// The payment notices' selection window: its checks at their fields, the roll numbers cut
// to whole numbers, and the values kept for the next use.

#include "ui_test_support.h"

#include "app/ui/FieldBalloon.h"
#include "app/ui/Fields.h"
#include "documents/payment_notices.h"
#include "documents/ui/NoticeSelectionWindow.h"

#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QtTest>

using namespace kadrela;
using documents::ui::NoticeSelectionWindow;

class TestNoticeSelectionWindow : public QObject {
    Q_OBJECT

    static QString balloon()
    {
        auto *b = app::FieldBalloon::current();
        return b ? b->text() + "@" + b->field()->objectName() : QString();
    }

private slots:
    void cleanup() { testing::cancelPendingPollers(); }

    // Enter walks the fields in order, through the locality's list and the dates, and on the
    // last one presses "Raport".
    void enterWalksTheFieldsAndReportsFromTheLast()
    {
        NoticeSelectionWindow window({"Bran", "Moieciu"});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // No locality chosen: the report is refused at its field, so nothing is remembered
        // for the tests after this one.
        QCOMPARE(testing::enterRoadFault({window.localityField(), window.firstRollField(), window.lastRollField(),
                                          window.calculationDateField(), window.numberField(),
                                          window.findChild<QWidget *>("DataInreg")},
                                         window.reportButton()),
                 QString());
        QCOMPARE(testing::mnemonicFaults(&window), QStringList());
    }

    void checksThenAcceptsAndRemembers()
    {
        {
            NoticeSelectionWindow window({"Bran", "Moieciu"});
            window.show();
            QCOMPARE(window.localityField()->currentIndex(), -1);
            window.reportButton()->click();
            QCOMPARE(balloon(), QString("Nu aveti nici o localitate selectata!@SATUL"));
            window.localityField()->setCurrentIndex(1);
            window.firstRollField()->setText("9");
            window.lastRollField()->setText("4");
            window.reportButton()->click();
            QCOMPARE(balloon(), QString("Interval incorect!@ROL0"));
            window.firstRollField()->setText("0");
            window.lastRollField()->setText("0");
            window.reportButton()->click();
            QCOMPARE(balloon(), QString("Nu ati ales intervalul!@ROL1"));
            QVERIFY(window.isVisible());
            window.firstRollField()->setText("5");
            window.lastRollField()->setText("40");
            window.numberField()->setText("120");
            window.reportButton()->click();
            QCOMPARE(window.result(), int(QDialog::Accepted));
            QCOMPARE(window.selection().locality, std::string("Moieciu"));
            QCOMPARE(window.selection().lastRoll, 40.0);
            QCOMPARE(window.selection().firstNumber, int64_t(120));
        }
        NoticeSelectionWindow again({"Bran", "Moieciu"});
        QCOMPARE(again.localityField()->currentText(), QString("Moieciu"));
        QCOMPARE(again.firstRollField()->text(), QString("5"));
        QCOMPARE(again.numberField()->text(), QString("120"));
    }
};

QTEST_MAIN(TestNoticeSelectionWindow)
#include "tst_noticeselectionwindow.moc"
