// Page 12's taxes and fines and debit changes: a purchase added through the debit window
// appears in the list and in Debit.dbf, a claim through the claim window with its balloon
// first, a delete asked and answered, and the buttons disabled under the administration lock.

#include "app/ui/FieldBalloon.h"
#include "app/ui/Grids.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "register/claims.h"
#include "register/debit_changes.h"
#include "register/ui/ClaimWindow.h"
#include "register/ui/DebitChangeWindow.h"
#include "register/ui/FixedValueWindow.h"
#include "register/ui/YearOperationsPanel.h"
#include "session_fixture.h"
#include "storage/schema.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kadrela;
using kadrela::testing::answerMessage;
using kadrela::testing::whenModal;

namespace {

// Gives the SQL-quoted path of a table file in the session's data, ready to splice into a
// statement.
std::string table(const testing::StartedSession &s, const char *file)
{
    return base::quoteSql(storage::tablePath(s.data(), file));
}

void addHousehold(testing::StartedSession &s)
{
    // The household row is written straight to Gospodar.dbf through a new Database object. The
    // panel then reads it for household 7.
    engine::Database().execute("INSERT INTO " + table(s, "Gospodar.dbf")
                               + " (IDGOS, SATUL, ROL, NUMEP, TIP) VALUES (7, \"SAT\", \"12\", \"POP ION\", \"FIZICA\")");
}

// The lines of a message dialog as plain text (the labels keep spaces as &nbsp;).
QString plain(const QStringList &lines) { return lines.join("|").replace("&nbsp;", " "); }

// The cell's display data is read as a string, so amounts compare in the grid's own formatting.
QString cell(app::Grid *grid, int row, int column) { return grid->model()->index(row, column).data().toString(); }

} // namespace

class TestYearOperationsPanel : public QObject {
    Q_OBJECT
private slots:
    // Handlers from whenModal that met no window are cancelled, so none answers a dialog in a
    // later test.
    void cleanup() { kadrela::testing::cancelPendingPollers(); }

    void purchaseAddedThroughTheWindowIsListed()
    {
        testing::StartedSession s;
        addHousehold(s);
        reg::YearOperationsPanel panel(*s);
        const reg::ClaimHousehold household{7, "SAT", "12"};
        // The panel is given household 7 before it is shown, so its grids list that household's
        // rows, empty at first.
        panel.showHousehold(&household, false);
        panel.show();
        QCOMPARE(panel.debitsGrid()->model()->rowCount(), 0);

        auto shownPage = std::make_shared<QString>();
        auto prefix = std::make_shared<QString>();
        // After the group and category are chosen, the handler records the document prefix and the
        // detail page, to check which page the transport group opens.
        whenModal<reg::DebitChangeWindow>([shownPage, prefix](reg::DebitChangeWindow *w) {
            w->dateField()->setText("15.03.2013");
            w->groupBox()->setCurrentText("Impozit pe mijloace de transport");
            w->categoryBox()->setCurrentText("Cumparare");
            *prefix = w->documentPrefixLabel()->text();
            *shownPage = QString::fromStdString(std::string(reg::detailPageName(w->detailPage())));
            auto *vehicle = qobject_cast<QComboBox *>(w->detailField("CategITM"));
            vehicle->setCurrentText("Autobuze,autocare,microbuze 1");
            QTest::keyClicks(qobject_cast<QLineEdit *>(w->detailField("Capacitatea")), "4000");
            QTest::keyClicks(qobject_cast<QLineEdit *>(w->detailField("Bucati")), "2");
            w->amountField()->clear();
            QTest::keyClicks(w->amountField(), "350");
            QTest::keyClick(w->amountField(), Qt::Key_Return); // Enter on the amount saves
        });
        // The click opens the debit window modally and returns once the handler has saved it.
        panel.debitButton("Adauga")->click();
        QCOMPARE(*shownPage, QString("ITM"));
        QCOMPARE(*prefix, QString("BD"));
        QCOMPARE(panel.debitsGrid()->model()->rowCount(), 1);
        QCOMPARE(cell(panel.debitsGrid(), 0, 2), QString("Impozit pe mijloace de transport"));
        QCOMPARE(cell(panel.debitsGrid(), 0, 3), QString("Cumparare"));
        QCOMPARE(cell(panel.debitsGrid(), 0, 4), QString("350"));
        auto rs = reg::householdDebits(s.data(), 7);
        // PENDATA holds "01.05.2013", not the typed date 15.03.2013.
        QCOMPARE(rs.text("PENDATA"), std::string("01.05.2013"));
        QCOMPARE(rs.text("CAMP1") + "=" + rs.text("VAL1") + " " + rs.text("CAMP2") + "=" + rs.text("VAL2"),
                 std::string("ATB1=4000 ATBNR1=2"));

        // Modified: the window opens on the stored vehicle, the group stays as chosen.
        auto capacityShown = std::make_shared<QString>();
        // The modify window opens on the stored row, shown by the capacity 4000 read back from
        // CAMP1/VAL1.
        whenModal<reg::DebitChangeWindow>([capacityShown](reg::DebitChangeWindow *w) {
            *capacityShown = qobject_cast<QLineEdit *>(w->detailField("Capacitatea"))->text();
            w->amountField()->setText("300");
            w->saveButton()->click();
        });
        panel.debitButton("Modifica")->click();
        QCOMPARE(*capacityShown, QString("4000"));
        QCOMPARE(cell(panel.debitsGrid(), 0, 4), QString("300"));

        // The last group and category are kept for the next add.
        auto groupShown = std::make_shared<QString>();
        // The add window is cancelled at once; only the group it opens with matters.
        whenModal<reg::DebitChangeWindow>([groupShown](reg::DebitChangeWindow *w) {
            *groupShown = w->groupBox()->currentText();
            w->reject();
        });
        panel.debitButton("Adauga")->click();
        QCOMPARE(*groupShown, QString("Impozit pe mijloace de transport"));

        // The delete confirmation is answered with DA, and its lines are kept for the check below.
        auto question = answerMessage("DA");
        panel.debitButton("Sterge")->click();
        QCOMPARE(plain(question->lines), QString("Doriti sa stergem debitul selectat?"));
        QCOMPARE(panel.debitsGrid()->model()->rowCount(), 0);
    }

    void claimWindowRefusesBothAmountsThenSaves()
    {
        testing::StartedSession s;
        addHousehold(s);
        reg::YearOperationsPanel panel(*s);
        const reg::ClaimHousehold household{7, "SAT", "12"};
        panel.showHousehold(&household, false);
        panel.show();
        auto balloon = std::make_shared<QString>();
        whenModal<reg::ClaimWindow>([balloon](reg::ClaimWindow *w) {
            w->claimBox()->setCurrentText("Salubritate");
            QTest::keyClicks(w->explanationField(), "  PV   \"12\" ");
            w->currentField()->setText("50");
            w->arrearsField()->setText("30");
            QTest::keyClick(w->reductionField(), Qt::Key_Return);
            if (auto *b = app::FieldBalloon::current())
                *balloon = b->text();
            w->arrearsField()->setText("0");
            w->saveButton()->click();
        });
        panel.claimButton("Adauga")->click();
        QCOMPARE(*balloon, QString("Nu puteti adauga si Curent si Restanta simultan!"));
        QCOMPARE(panel.claimsGrid()->model()->rowCount(), 1);
        QCOMPARE(cell(panel.claimsGrid(), 0, 0), QString("Salubritate"));
        QCOMPARE(cell(panel.claimsGrid(), 0, 3), QString("PV \"12\""));
        QCOMPARE(cell(panel.claimsGrid(), 0, 4), QString("50"));
    }

    void emptyListsSayThereIsNothingToChange()
    {
        testing::StartedSession s;
        addHousehold(s);
        reg::YearOperationsPanel panel(*s);
        const reg::ClaimHousehold household{7, "SAT", "12"};
        panel.showHousehold(&household, false);
        panel.show();
        // Each case pairs a button with the balloon text it must raise on the empty lists.
        const std::pair<QPushButton *, QString> cases[] = {{panel.claimButton("Modifica"), "Nu aveti ce modifica!"},
                                                           {panel.claimButton("Sterge"), "Nu aveti ce sterge!"},
                                                           {panel.debitButton("Modifica"), "Nu aveti ce modifica!"},
                                                           {panel.debitButton("Sterge"), "Nu aveti ce sterge!"}};
        for (const auto &[button, text] : cases) {
            button->click();
            QVERIFY(app::FieldBalloon::current());
            QCOMPARE(app::FieldBalloon::current()->text(), text);
        }
        // Only the last balloon's anchor is checked: the debit Sterge case points at the debits
        // grid.
        QCOMPARE(app::FieldBalloon::current()->field(), static_cast<QWidget *>(panel.debitsGrid()));
    }

    void buttonsAreDisabledUnderTheAdministrationLock()
    {
        testing::StartedSession s;
        // The lock is set before the panel is built, so all six buttons are disabled when the
        // panel is constructed.
        s.session->settings.switches.adminLocked = true;
        reg::YearOperationsPanel panel(*s);
        for (const char *caption : {"Adauga", "Modifica", "Sterge"}) {
            QVERIFY(!panel.claimButton(caption)->isEnabled());
            QVERIFY(!panel.debitButton(caption)->isEnabled());
        }
    }

    void feeAddedToTheWholeLocalityThroughItsWindow()
    {
        testing::StartedSession s;
        addHousehold(s);
        engine::Database().execute("INSERT INTO " + table(s, "Pag2.dbf") + " (IDGOS, C1S) VALUES (7, 60)");
        // A bare widget serves as the owner passed to the operation.
        QWidget owner;
        whenModal<reg::FixedValueDialog>([](reg::FixedValueDialog *d) {
            d->taxBox()->setCurrentText("Iluminat");
            d->amountField()->setText("15");
            d->addButton()->click();
        });
        auto question = std::make_shared<testing::ShownMessage>();
        auto done = std::make_shared<testing::ShownMessage>();
        // The confirmation's labels are copied, and the answer to the information that follows is
        // registered before DA is clicked, since that message appears only after the answer.
        whenModal<app::MessageDialog>([question, done](app::MessageDialog *d) {
            for (auto *label : d->lineLabels())
                question->lines << label->text();
            answerMessage("OK", done); // the information that follows
            for (auto *b : d->buttonList())
                if (b->text() == "DA")
                    b->click();
        });
        // The locality is passed directly. The result 1 matches the one household inserted,
        // household 7 in SAT.
        QCOMPARE(reg::runAddTaxToAll(*s, "SAT", &owner), std::optional<int64_t>(1));
        QCOMPARE(plain(question->lines), QString("Adaugam la toata localitatea SAT taxa Iluminat| in valoare de 15 lei ?"));
        QCOMPARE(plain(done->lines), QString("Taxa Iluminat, in valoare de 15 lei|a fost adaugata la toata localitatea SAT."));
        // The fee is stored as a claim of household 7, with GRUPA "Iluminat" and SUMA 15.
        auto rs = reg::householdClaims(s.data(), 7);
        QCOMPARE(rs.text("GRUPA"), std::string("Iluminat"));
        QCOMPARE(rs.number("SUMA"), 15.0);
    }
};

QTEST_MAIN(TestYearOperationsPanel)
#include "tst_yearoperationspanel.moc"
