// The selection windows of the borderouri: the choice sorts by the column clicked and takes
// the selected borderou by "Am ales" or Enter, refuses an empty choice with a balloon; the
// period window refuses a period that ends before it starts; the group window answers the
// group and the balance switch.

#include "ui_test_support.h"

#include "app/ui/FieldBalloon.h"
#include "app/ui/Grids.h"
#include "reports/ui/BorderouChoiceWindow.h"
#include "reports/ui/BorderouPeriodWindow.h"
#include "reports/ui/FineGroupWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>

using kadrela::app::FieldBalloon;
using kadrela::app::Grid;
using namespace kadrela::reports;
using namespace kadrela::reports::ui;

namespace {

// Dereferences the parsed optional without checking it, so only valid dd.mm.yyyy texts may be
// passed.
kadrela::base::Date day(const char *text) { return *kadrela::base::Date::parse(text); }

// Returns the first push button under w, at any depth, whose caption matches exactly, or nullptr
// when there is none.
QPushButton *button(QWidget *w, const QString &caption)
{
    for (auto *b : w->findChildren<QPushButton *>())
        if (b->text() == caption)
            return b;
    return nullptr;
}

} // namespace

class TestBorderouWindows : public QObject {
    Q_OBJECT
private slots:
    void choiceSortsByTheClickedColumnAndTakesTheSelectedRow()
    {
        // Each entry gives the kind, the optional number, the date and the total. The second entry
        // has no number, so once it is sorted first its number column shows an empty string.
        BorderouChoiceWindow w({{BorderouKind::Debit, 5, day("01.03.2013"), 1200350},
                                {BorderouKind::Debit, std::nullopt, day("01.03.2013"), 40},
                                {BorderouKind::Decrease, 7, day("10.03.2013"), 100}});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *grid = w.findChild<Grid *>();
        QCOMPARE(grid->model()->rowCount(), 3);
        // Column 3 holds the value and column 1 the number. A second click on the same header
        // reverses the order.
        emit grid->horizontalHeader()->sectionClicked(3); // "Valoare", ascending
        QCOMPARE(grid->model()->index(0, 3).data().toString(), QStringLiteral("40"));
        QCOMPARE(grid->model()->index(0, 1).data().toString(), QString());
        emit grid->horizontalHeader()->sectionClicked(3); // again: descending
        QCOMPARE(grid->model()->index(0, 3).data().toString(), QStringLiteral("1200350"));
        // After the descending sort the rows are 1200350, 100 and 40. Row 1 is therefore the
        // Decrease borderou with number 7, which shows that chosen() follows the sorted view and
        // not the order the entries were given in.
        grid->selectRow(1);
        QTest::mouseClick(button(&w, QStringLiteral("Am ales")), Qt::LeftButton);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(w.chosen());
        QCOMPARE(w.chosen()->total, int64_t{100});
        QVERIFY(w.chosen()->kind == BorderouKind::Decrease);
        QCOMPARE(*w.chosen()->nr, int64_t{7});

        BorderouChoiceWindow enter({{BorderouKind::Debit, 5, day("01.03.2013"), 10}});
        enter.show();
        QVERIFY(QTest::qWaitForWindowExposed(&enter));
        enter.findChild<Grid *>()->setFocus();
        // No row is selected by hand here: Enter on the focused grid accepts the only row, just as
        // "Am ales" does.
        QTest::keyClick(enter.findChild<Grid *>(), Qt::Key_Return);
        QCOMPARE(enter.result(), int(QDialog::Accepted));
        QCOMPARE(enter.chosen()->total, int64_t{10});
    }

    void anEmptyChoiceIsRefusedAtTheGrid()
    {
        BorderouChoiceWindow w({});
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // With nothing to choose, the click leaves the window open with no choice and shows the
        // balloon instead of closing.
        QTest::mouseClick(button(&w, QStringLiteral("Am ales")), Qt::LeftButton);
        QVERIFY(w.isVisible());
        QVERIFY(!w.chosen());
        QVERIFY(FieldBalloon::current());
        QCOMPARE(FieldBalloon::current()->text(), QStringLiteral("Nu aveti ce alege!"));
    }

    void periodEndingBeforeItStartsIsRefused()
    {
        BorderouPeriodWindow w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // "Data0" is the start of the period and "Data1" its end. An end earlier than the start is
        // refused with a balloon, and the window stays open.
        w.findChild<QDateEdit *>(QStringLiteral("Data0"))->setDate(QDate(2013, 3, 31));
        w.findChild<QDateEdit *>(QStringLiteral("Data1"))->setDate(QDate(2013, 3, 1));
        QTest::mouseClick(button(&w, QStringLiteral("Am ales")), Qt::LeftButton);
        QVERIFY(w.isVisible());
        QVERIFY(FieldBalloon::current());
        QCOMPARE(FieldBalloon::current()->text(), QStringLiteral("Perioada incorecta!"));
        // Once the end is moved past the start, the same button accepts the window, and from() and
        // to() return the dates as set.
        w.findChild<QDateEdit *>(QStringLiteral("Data1"))->setDate(QDate(2013, 4, 30));
        QTest::mouseClick(button(&w, QStringLiteral("Am ales")), Qt::LeftButton);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(w.from() == day("31.03.2013") && w.to() == day("30.04.2013"));
    }

    void groupWindowAnswersTheGroupAndTheBalanceSwitch()
    {
        FineGroupWindow w({"Amenzi", "Taxa salubrizare"});
        QCOMPARE(w.windowTitle(), QStringLiteral("Lista Amenzi / Taxe"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Index 1 selects the second group passed to the constructor, "Taxa salubrizare".
        w.findChild<QComboBox *>(QStringLiteral("Grupa"))->setCurrentIndex(1);
        w.findChild<QCheckBox *>(QStringLiteral("DoarCuSold"))->setChecked(true);
        QTest::mouseClick(button(&w, QStringLiteral("Raporteaza")), Qt::LeftButton);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(QString::fromStdString(w.group()), QStringLiteral("Taxa salubrizare"));
        QVERIFY(w.onlyWithBalance());
    }

    // Enter walks the period and the group windows, a date, a list or a box passing it on,
    // and on the last field answers as the window's button does.
    void enterWalksThePeriodAndTheGroup()
    {
        BorderouPeriodWindow period;
        period.show();
        auto *from = period.findChild<QDateEdit *>(QStringLiteral("Data0"));
        auto *to = period.findChild<QDateEdit *>(QStringLiteral("Data1"));
        from->setDate(QDate(2013, 3, 1));
        to->setDate(QDate(2013, 3, 31));
        // enterRoadFault returns an empty string when Enter moves from each widget to the next in
        // the order given and, on the last one, presses the button.
        QCOMPARE(kadrela::testing::enterRoadFault({from, to}, button(&period, QStringLiteral("Am ales"))), QString());
        QCOMPARE(period.result(), int(QDialog::Accepted));

        FineGroupWindow group({"Amenzi", "Taxa salubrizare"});
        group.show();
        auto *groups = group.findChild<QComboBox *>(QStringLiteral("Grupa"));
        groups->setCurrentIndex(1);
        QCOMPARE(kadrela::testing::enterRoadFault({groups, group.findChild<QCheckBox *>(QStringLiteral("DoarCuSold"))},
                                                  button(&group, QStringLiteral("Raporteaza"))),
                 QString());
        QCOMPARE(group.result(), int(QDialog::Accepted));
        QCOMPARE(QString::fromStdString(group.group()), QStringLiteral("Taxa salubrizare"));
    }
};

QTEST_MAIN(TestBorderouWindows)
#include "tst_borderouwindows.moc"
