// Number fields accept only what their form allows; upper-case fields; Enter moves on and
// presses the save button on the last field.

#include "app/ui/FieldBalloon.h"
#include "app/ui/Fields.h"
#include "base/clock.h"
#include "base/date.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace kadrela::app;

class TestFields : public QObject {
    Q_OBJECT
private slots:
    // Puts the real clock back after every test, since fiscalYearDateOffered pins it with
    // Clock::set and a failed QCOMPARE returns before that test's own reset is reached.
    void cleanup() { kadrela::base::Clock::reset(); }

    // Each form reads as whole digits, then decimals. With "4.2", "1234.56" passes, while a fifth
    // whole digit or a third decimal is refused, so the field's text ends up different from what
    // was typed.
    void numberForm_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("4.2 whole") << "4.2" << "1234" << true;
        QTest::newRow("4.2 too many digits") << "4.2" << "12345" << false;
        QTest::newRow("4.2 two decimals") << "4.2" << "1234.56" << true;
        QTest::newRow("4.2 three decimals") << "4.2" << "1.234" << false;
        QTest::newRow("4.2 negative") << "4.2" << "-12.5" << true;
        QTest::newRow("4.2 minus inside") << "4.2" << "1-2" << false;
        QTest::newRow("4.2 two points") << "4.2" << "1.2.3" << false;
        QTest::newRow("4.2 letter") << "4.2" << "12a" << false;
        QTest::newRow("4.2 comma") << "4.2" << "1,5" << false;
        // With zero decimals the point itself is refused, so typing "7." leaves only "7".
        QTest::newRow("2.0 no point") << "2.0" << "7." << false;
        QTest::newRow("2.0 two digits") << "2.0" << "15" << true;
        QTest::newRow("3.6 six decimals") << "3.6" << "0.123456" << true;
        // No key is typed, so the field stays empty and equals the empty typed string.
        QTest::newRow("7.2 empty") << "7.2" << "" << true;
    }
    void numberForm()
    {
        QFETCH(QString, form);
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        // The parse result is dereferenced without a check, so every form in the table must be one
        // that NumberForm::parse accepts.
        NumberField field(*NumberForm::parse(form));
        QTest::keyClicks(&field, typed);
        // A refusal shows only as a difference between the text and the typed string; which keys
        // were dropped is not checked.
        QCOMPARE(field.text() == typed, accepted);
    }

    void wholeNumberWithoutMinus()
    {
        // The row allows ten whole digits and no decimals. For "-12345678901" the expected text
        // shows the minus refused, the next ten digits kept and the eleventh digit dropped.
        NumberForm form{10, 0, false};
        NumberField field(form);
        QTest::keyClicks(&field, "-12345678901");
        QCOMPARE(field.text(), QString("1234567890"));
    }

    void upperFieldUpperCasesAndCuts()
    {
        // The field upper-cases "ion ic" to "ION IC" and keeps five characters, the space
        // included, which gives "ION I".
        UpperField field(5);
        QTest::keyClicks(&field, "ion ic");
        QCOMPARE(field.text(), QString("ION I"));
    }

    void digitsFieldRefusesOtherCharacters()
    {
        // Only digits get in, and at most 13 of them. The typed text holds 14 digits, so the last
        // "4" is cut.
        DigitsField field(13);
        QTest::keyClicks(&field, "RO 1a2-3.4,5678901234");
        QCOMPARE(field.text(), QString("1234567890123"));
    }

    // A date field defaulting to today, with the machine's clock at `today`, in a 2013
    // installation: what it shows and whether the balloon flags it.
    void fiscalYearDateOffered_data()
    {
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("shown"); // what the field holds before the offer
        QTest::addColumn<QString>("offered");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("clock in the fiscal year") << "10.05.2013" << "10.05.2013" << "10.05.2013" << false;
        // When the clock is outside the fiscal year, the same day and month in that year is
        // offered, and the balloon flags the change.
        QTest::newRow("clock years later") << "13.12.2026" << "13.12.2026" << "13.12.2013" << true;
        QTest::newRow("clock before the year") << "02.01.2012" << "02.01.2012" << "02.01.2013" << true;
        // The leap day has no match in the fiscal year, so the day before it is offered.
        QTest::newRow("29 February") << "29.02.2028" << "29.02.2028" << "28.02.2013" << true;
        // A field that already holds a date inside the fiscal year is kept and not flagged, even
        // with the clock outside that year.
        QTest::newRow("another date kept") << "13.12.2026" << "15.03.2013" << "15.03.2013" << false;
    }
    void fiscalYearDateOffered()
    {
        QFETCH(QString, today);
        QFETCH(QString, shown);
        QFETCH(QString, offered);
        QFETCH(bool, flagged);
        const auto day = *kadrela::base::Date::parse(today.toStdString());
        // Noon rather than midnight leaves room for a time-zone shift of under twelve hours
        // without changing the day that the clock reports.
        QDateTime noon(QDate(day.year(), day.month(), day.day()), QTime(12, 0));
        kadrela::base::Clock::set(std::chrono::system_clock::time_point(std::chrono::milliseconds(noon.toMSecsSinceEpoch())));
        QWidget window;
        auto *field = new QLineEdit(shown, &window);
        auto *first = new QLineEdit(&window); // where the window puts the cursor
        // The layout is installed on the window by its constructor and then fetched back with
        // window.layout().
        new QVBoxLayout(&window);
        window.layout()->addWidget(field);
        window.layout()->addWidget(first);
        // The offer is made before the window is shown. Focus then goes to the other field, so the
        // flagged branch can check that the balloon does not take the cursor.
        offerFiscalYearDate(field, 2013);
        first->setFocus();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(field->text(), offered);
        if (flagged) {
            // The balloon is waited for with QTRY because it may appear only after the window is
            // exposed. The text, however, is compared straight away.
            QTRY_VERIFY(FieldBalloon::current() && FieldBalloon::current()->field() == field);
            QCOMPARE(FieldBalloon::current()->text(),
                     QString("Data de azi (%1) nu este in anul fiscal 2013; s-a propus %2.").arg(today, offered));
            QCOMPARE(window.focusWidget(), static_cast<QWidget *>(first)); // the cursor stays
        } else {
            // One round of events lets a balloon posted by the offer come into being before the
            // negative check.
            QCoreApplication::processEvents();
            // A balloon from an earlier case may still be current, so only one that points at this
            // field counts as a flag.
            QVERIFY(!FieldBalloon::current() || FieldBalloon::current()->field() != field);
        }
        kadrela::base::Clock::reset();
    }

    void enterMovesOnAndSavesOnTheLast()
    {
        QWidget window;
        auto *first = new QLineEdit(&window);
        // The hidden field is in the navigation list, between first and last, but not in the
        // layout. Enter must pass over it.
        auto *hidden = new QLineEdit(&window);
        auto *last = new QCheckBox(&window);
        auto *save = new QPushButton("Memoreaza", &window);
        hidden->hide();
        int saved = 0;
        QObject::connect(save, &QPushButton::clicked, [&] { ++saved; });
        auto *layout = new QVBoxLayout(&window);
        for (QWidget *w : {static_cast<QWidget *>(first), static_cast<QWidget *>(last), static_cast<QWidget *>(save)})
            layout->addWidget(w);
        installEnterNavigation(&window, {first, hidden, last}, save);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(last)); // the hidden field is skipped
        QCOMPARE(saved, 0);
        // Keypad Enter on the last listed field clicks the save button, which the lambda counts.
        QTest::keyClick(last, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(saved, 1);
    }
};

QTEST_MAIN(TestFields)
#include "tst_fields.moc"
