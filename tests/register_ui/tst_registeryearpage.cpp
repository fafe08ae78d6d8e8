// The register window's page 12, "Taxe si impozite in timpul anului", driven by keyboard: a
// purchase added through the debit window and a fee through the claim window appear in their
// lists, the selected row is the one modified and deleted, the empty lists answer at their
// grid, the buttons follow the administration lock and their hooks, and the two
// whole-locality operations act on the locality of "SatCombo" and show their result at once.

#include "app/ui/FieldBalloon.h"
#include "app/ui/Grids.h"
#include "app/ui/Hints.h"
#include "register/claims.h"
#include "register/debit_changes.h"
#include "register/locality_claims.h"
#include "register/page_values.h"
#include "register/ui/ClaimWindow.h"
#include "register/ui/DebitChangeWindow.h"
#include "register/ui/FixedValueWindow.h"
#include "register/ui/HouseholdDialog.h"
#include "register/ui/VehicleDetailDialog.h"
#include "register_window_fixture.h"
#include "ui_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QtTest>

using namespace kadrela;
using kadrela::testing::answerMessage;
using kadrela::testing::whenModal;

namespace {

using testing::chooseByKeyboard;
using testing::child;
using testing::press;

// Navigation entries run one ahead of page numbers in the cases shown here. Entry 13 shows page
// 12, and entry 8 shows page 7, as the shownPage checks after chooseByKeyboard confirm.
constexpr int kYearEntry = 13; // "Taxe si impozite in timpul anului" in the navigation list

// The lines of a message dialog as plain text.
QString plain(const QStringList &lines)
{
    // Each line is turned from HTML into plain text, with non-breaking spaces made ordinary, and
    // the lines are joined with "|". A two-line message then compares as one string: lines "A" and
    // " B" give "A| B".
    QStringList out;
    for (const QString &l : lines)
        out << QTextDocumentFragment::fromHtml(l).toPlainText().replace(QChar(0xA0), QLatin1Char(' '));
    return out.join("|");
}

// The grids are looked up by object name on every call, so each check reads the window's current
// grid.
app::Grid *taxes(QWidget *w) { return child<app::Grid>(w, reg::kClaimsGrid); }
app::Grid *debits(QWidget *w) { return child<app::Grid>(w, reg::kDebitGrid); }
// The cell's display data is read as a string, so amounts compare in the grid's own formatting,
// such as "350".
QString cell(app::Grid *grid, int row, int column) { return grid->model()->index(row, column).data().toString(); }

// A purchase of a bus through the debit window, saved with Enter on the amount.
void answerPurchase(const QString &amount)
{
    // The handler is registered before the button is pressed. The window runs modally, and the
    // press returns only after the handler has closed it.
    whenModal<reg::DebitChangeWindow>([amount](reg::DebitChangeWindow *w) {
        w->dateField()->setText("15.03.2013");
        w->groupBox()->setCurrentText("Impozit pe mijloace de transport");
        w->categoryBox()->setCurrentText("Cumparare");
        // The group is chosen first, so the detail fields looked up here are those of the
        // transport page. CategITM is a combo box there.
        qobject_cast<QComboBox *>(w->detailField("CategITM"))->setCurrentText("Autobuze,autocare,microbuze 1");
        // keyClicks types key by key, so the field's own key handling runs, unlike setText.
        QTest::keyClicks(qobject_cast<QLineEdit *>(w->detailField("Capacitatea")), "4000");
        QTest::keyClicks(qobject_cast<QLineEdit *>(w->detailField("Bucati")), "2");
        // keyClicks appends to any text already in the field. Clearing first makes the typed
        // amount the whole value.
        w->amountField()->clear();
        QTest::keyClicks(w->amountField(), amount);
        // Return on the amount field saves the window. The row count after the press shows that
        // the save happened.
        QTest::keyClick(w->amountField(), Qt::Key_Return);
    });
}

} // namespace

class TestRegisterYearPage : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        // Handlers from whenModal that never met their window are cancelled, so they cannot answer
        // a dialog in the next test.
        kadrela::testing::cancelPendingPollers();
        // setYearOperationHooks changes a static setting that outlives the window.
        // buttonsFollowTheLockAndTheirHooks nulls two hooks, and without this reset later tests
        // would open windows with those buttons disabled.
        reg::ui::RegisterWindow::setYearOperationHooks(reg::ui::RegisterWindow::defaultYearOperationHooks());
        // A short wait lets events still queued from the test run before the next one starts.
        QTest::qWait(30);
    }

    void purchaseAndFeeAddedListedModifiedAndDeleted()
    {
        testing::RegisterWindowFixture f;
        // Household 8 shares the locality only to show, at the Debit.dbf count below, that the
        // purchase lands on household 7 alone.
        f.insertHousehold(7, "SAT", "12", "POP ION");
        f.insertHousehold(8, "SAT", "13", "RADU ANA");
        // The rows are inserted straight into the data, so the session is reloaded to see them
        // before the window opens.
        f.reloadSession();
        auto w = f.open();
        // Typing "POP" into CapGosp selects the household whose name starts with it, POP ION with
        // idgos 7, as the next check shows.
        QTest::keyClicks(child(w.get(), "CapGosp"), QStringLiteral("POP"));
        QCOMPARE(w->householdRegister().current()->idgos, int64_t(7));
        chooseByKeyboard(*w, kYearEntry);
        QCOMPARE(w->shownPage(), 12);
        QCOMPARE(debits(w.get())->model()->rowCount(), 0);

        answerPurchase("350");
        press(w.get(), "DebitAdauga");
        QCOMPARE(debits(w.get())->model()->rowCount(), 1);
        QCOMPARE(cell(debits(w.get()), 0, 2), QString("Impozit pe mijloace de transport"));
        QCOMPARE(cell(debits(w.get()), 0, 3), QString("Cumparare"));
        QCOMPARE(cell(debits(w.get()), 0, 4), QString("350"));
        // The stored rows are read back, and first() positions on the only one. The detail values
        // typed in the window, 4000 and 2, come back as code/value pairs in CAMP1/VAL1 and
        // CAMP2/VAL2.
        auto stored = reg::householdDebits(f.data(), 7);
        stored.first();
        QCOMPARE(stored.text("CAMP1") + "=" + stored.text("VAL1") + " " + stored.text("CAMP2") + "=" + stored.text("VAL2"),
                 std::string("ATB1=4000 ATBNR1=2"));
        QCOMPARE(f.count("Debit.dbf", "IDGOS=8"), 0);

        // The fee: both amounts refused at the field, then saved with the current one only.
        auto balloon = std::make_shared<QString>();
        // The first save is tried with current 50 and arrears 30 together, by Enter on the last
        // field, and is refused with a balloon. Arrears is then set to 0 and the save button
        // succeeds. The explanation's outer spaces and its run of spaces do not reach the grid:
        // the check below expects "PV \"12\"".
        whenModal<reg::ClaimWindow>([balloon](reg::ClaimWindow *c) {
            c->claimBox()->setCurrentText("Salubritate");
            QTest::keyClicks(c->explanationField(), "  PV   \"12\" ");
            c->currentField()->setText("50");
            c->arrearsField()->setText("30");
            QTest::keyClick(c->reductionField(), Qt::Key_Return);
            // The balloon text is captured only if a balloon exists. A missing one then fails the
            // comparison after the press instead of dereferencing null.
            if (auto *b = app::FieldBalloon::current())
                *balloon = b->text();
            c->arrearsField()->setText("0");
            c->saveButton()->click();
        });
        press(w.get(), "TaxaAdauga");
        QCOMPARE(*balloon, QString("Nu puteti adauga si Curent si Restanta simultan!"));
        QCOMPARE(taxes(w.get())->model()->rowCount(), 1);
        QCOMPARE(cell(taxes(w.get()), 0, 0), QString("Salubritate"));
        QCOMPARE(cell(taxes(w.get()), 0, 3), QString("PV \"12\""));
        QCOMPARE(cell(taxes(w.get()), 0, 4), QString("50"));

        // A second purchase, selected once added; modify opens on it, not on the first.
        answerPurchase("500");
        press(w.get(), "DebitAdauga");
        QCOMPARE(debits(w.get())->model()->rowCount(), 2);
        // The grid's order decides which row holds the second purchase, so the row is found by its
        // amount. If row 0 shows 500, second is 0 and the first purchase is row 1.
        const int second = cell(debits(w.get()), 0, 4) == "500" ? 0 : 1;
        // A newly added debit becomes the selected row.
        QCOMPARE(debits(w.get())->currentRow(), second);
        auto amountShown = std::make_shared<QString>();
        // The amount the modify window opens with is recorded to prove it opened on the selected
        // row, 500, and not on the first purchase, 350.
        whenModal<reg::DebitChangeWindow>([amountShown](reg::DebitChangeWindow *d) {
            *amountShown = d->amountField()->text();
            d->amountField()->setText("450");
            d->saveButton()->click();
        });
        press(w.get(), "DebitModifica");
        QCOMPARE(*amountShown, QString("500"));
        QCOMPARE(cell(debits(w.get()), second, 4), QString("450"));
        // Only the selected row changed; the other still shows 350.
        QCOMPARE(cell(debits(w.get()), 1 - second, 4), QString("350"));

        // The first purchase chosen with the arrow keys and deleted; the rest stays.
        debits(w.get())->setFocus();
        // Down from row 0, or Up from row 1, reaches the first purchase.
        QTest::keyClick(debits(w.get()), second == 0 ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(debits(w.get())->currentRow(), 1 - second);
        // The confirmation is answered with DA, and its lines are kept for the check after the
        // press.
        auto question = answerMessage("DA");
        press(w.get(), "DebitSterge");
        QCOMPARE(plain(question->lines), QString("Doriti sa stergem debitul selectat?"));
        QCOMPARE(debits(w.get())->model()->rowCount(), 1);
        QCOMPARE(cell(debits(w.get()), 0, 4), QString("450"));
        QCOMPARE(taxes(w.get())->model()->rowCount(), 1);
        // The table keeps exactly one debit for household 7, matching the single grid row left.
        QCOMPARE(f.count("Debit.dbf", "IDGOS=7"), 1);
    }

    void emptyListsAnswerAtTheirGrid()
    {
        testing::RegisterWindowFixture f;
        f.insertHousehold(7, "SAT", "12", "POP ION");
        f.reloadSession();
        auto w = f.open();
        chooseByKeyboard(*w, kYearEntry);
        // Each case pairs a button with the balloon text it must raise and the grid the balloon
        // must point at.
        const struct {
            const char *button;
            QString text;
            app::Grid *grid;
        } cases[] = {{"TaxaModifica", "Nu aveti ce modifica!", taxes(w.get())},
                     {"TaxaSterge", "Nu aveti ce sterge!", taxes(w.get())},
                     {"DebitModifica", "Nu aveti ce modifica!", debits(w.get())},
                     {"DebitSterge", "Nu aveti ce sterge!", debits(w.get())}};
        for (const auto &c : cases) {
            press(w.get(), c.button);
            // The button name is the failure message, so a missing balloon names its case.
            QVERIFY2(app::FieldBalloon::current(), c.button);
            QCOMPARE(app::FieldBalloon::current()->text(), c.text);
            // The balloon is anchored at the empty grid of its own list, not at the pressed
            // button.
            QCOMPARE(app::FieldBalloon::current()->field(), static_cast<QWidget *>(c.grid));
        }
    }

    void buttonsFollowTheLockAndTheirHooks()
    {
        // All eight buttons of page 12 are listed, including the two whole-locality operations.
        const char *const all[] = {"TaxaAdauga", "TaxaModifica", "TaxaSterge", "DebitAdauga", "DebitModifica",
                                   "DebitSterge", "CantitateFixa", "TaxaLaToti"};
        testing::RegisterWindowFixture f;
        {
            // The inner scope destroys this window before the hooks change. Windows opened
            // afterwards show the changed hooks.
            auto w = f.open();
            for (const char *name : all)
                QVERIFY2(child(w.get(), name)->isEnabled(), name);
        }
        auto hooks = reg::ui::RegisterWindow::defaultYearOperationHooks();
        // A nulled hook disables its button and gives it the notInThisProgram hint. The other six
        // stay enabled.
        hooks.deleteDebitChange = nullptr;
        hooks.taxToEveryone = nullptr;
        reg::ui::RegisterWindow::setYearOperationHooks(hooks);
        {
            auto w = f.open();
            for (const char *name : all) {
                // QByteArray compares the characters, not the pointers of the two strings.
                const bool unset = QByteArray(name) == "DebitSterge" || QByteArray(name) == "TaxaLaToti";
                QVERIFY2(child(w.get(), name)->isEnabled() == !unset, name);
                if (unset)
                    QCOMPARE(child(w.get(), name)->toolTip(), app::notInThisProgram());
            }
        }
        // A button disabled by the lock says so in its hint.
        f.session().settings.switches.adminLocked = true;
        auto w = f.open();
        for (const char *name : all) {
            QVERIFY2(!child(w.get(), name)->isEnabled(), name);
            QCOMPARE(child(w.get(), name)->toolTip(), app::lockedByAdministration());
        }
        // These buttons lie outside page 12's list, so only their lock hint is checked.
        for (const char *name : {"AdaugaROL", "ModificaROL", "StergeROL", "TransferGospodarie", "TransferLocalitati"})
            QCOMPARE(child(w.get(), name)->toolTip(), app::lockedByAdministration());
    }

    void feeToTheLocalityOfTheSelectorShownOnPageTwelve()
    {
        testing::RegisterWindowFixture f;
        f.insertHousehold(7, "SAT", "12", "POP ION");
        // Household 9 lies in another locality, DEAL. Its empty Datorii.dbf count at the end shows
        // the fee stays in SAT.
        f.insertHousehold(9, "DEAL", "3", "IONESCU VASILE");
        f.execute("INSERT INTO " + f.table("Pag2.dbf") + " (IDGOS, C1S) VALUES (7, 60)");
        f.execute("INSERT INTO " + f.table("Pag2.dbf") + " (IDGOS, C1S) VALUES (9, 60)");
        f.reloadSession();
        auto w = f.open();
        // The locality is chosen and the window refreshed, so SatCombo shows SAT. The
        // whole-locality fee takes its locality from there.
        w->householdRegister().chooseLocality("SAT");
        w->refresh();
        QCOMPARE(child<QComboBox>(w.get(), "SatCombo")->currentText(), QString("SAT"));
        chooseByKeyboard(*w, kYearEntry);
        // The claims grid starts empty, so the single row after the fee comes from it.
        QCOMPARE(taxes(w.get())->model()->rowCount(), 0);

        whenModal<reg::FixedValueDialog>([](reg::FixedValueDialog *d) {
            d->taxBox()->setCurrentText("Iluminat");
            d->amountField()->setText("15");
            d->addButton()->click();
        });
        auto question = std::make_shared<testing::ShownMessage>();
        auto done = std::make_shared<testing::ShownMessage>();
        // One handler serves the confirmation. It copies the label texts, registers the answer to
        // the information message that follows, and only then clicks DA, since that message
        // appears after DA is clicked.
        whenModal<app::MessageDialog>([question, done](app::MessageDialog *d) {
            for (auto *label : d->lineLabels())
                question->lines << label->text();
            answerMessage("OK", done);
            for (auto *b : d->buttonList())
                if (b->text() == "DA")
                    b->click();
        });
        press(w.get(), "TaxaLaToti");
        // Lines are joined with "|", so the question's second line starts with its own leading
        // space.
        QCOMPARE(plain(question->lines), QString("Adaugam la toata localitatea SAT taxa Iluminat| in valoare de 15 lei ?"));
        QCOMPARE(plain(done->lines), QString("Taxa Iluminat, in valoare de 15 lei|a fost adaugata la toata localitatea SAT."));
        // The window stays on page 12, and the claims grid already shows the new fee of 15 without
        // another refresh.
        QCOMPARE(w->shownPage(), 12);
        QCOMPARE(taxes(w.get())->model()->rowCount(), 1);
        QCOMPARE(cell(taxes(w.get()), 0, 4), QString("15"));
        QCOMPARE(f.count("Datorii.dbf", "IDGOS=9"), 0);
    }

    void fixedQuantityShownOnPageSevenAtOnce()
    {
        testing::RegisterWindowFixture f;
        f.insertHousehold(7, "SAT", "12", "POP ION");
        // Household 7 gets a Pag7 row; its LIN1 is checked after the operation.
        f.execute("INSERT INTO " + f.table("Pag7.dbf") + " (IDGOS) VALUES (7)");
        f.reloadSession();
        auto w = f.open();
        w->householdRegister().chooseLocality("SAT");
        w->refresh();
        // The navigation entry is one more than the page it shows.
        chooseByKeyboard(*w, 8); // page 7, the other taxes
        QCOMPARE(w->shownPage(), 7);
        // The first of the other taxes is built from its data and size, without relying on a
        // terminator.
        const QString firstTax = QString::fromLatin1(reg::otherTaxes()[0].data(), qsizetype(reg::otherTaxes()[0].size()));
        whenModal<reg::FixedValueDialog>([firstTax](reg::FixedValueDialog *d) {
            d->taxBox()->setCurrentText(firstTax);
            d->amountField()->setText("4");
            d->addButton()->click();
        });
        auto question = std::make_shared<testing::ShownMessage>();
        auto done = std::make_shared<testing::ShownMessage>();
        whenModal<app::MessageDialog>([question, done](app::MessageDialog *d) {
            // Only the fact that the question appeared is recorded; its text is not checked here.
            question->shown = true;
            answerMessage("OK", done); // the information that follows
            for (auto *b : d->buttonList())
                if (b->text() == "DA")
                    b->click();
        });
        press(w.get(), "CantitateFixa");
        QVERIFY(question->shown);
        QCOMPARE(w->shownPage(), 7);
        // The page editor shows 4 for Alte1 at once, and LIN1 of household 7 holds 4 in Pag7.dbf.
        QCOMPARE(w->pageEditor().values().number("Alte1").toString(), std::string("4"));
        QCOMPARE(f.query("SELECT LIN1 FROM " + f.table("Pag7.dbf") + " WHERE IDGOS=7").number("LIN1"), 4.0);
    }

    // Enter walks each entry window of the year's page in order, through its combo boxes
    // and check boxes, and on the last field presses the save button.
    void enterWalksTheEntryWindows()
    {
        testing::RegisterWindowFixture f;
        // The claim window is built directly on the fixture's session, with a save callback that
        // returns false.
        reg::ClaimWindow claim(f.session(), "Adauga o taxa", reg::prepareClaimForm(f.data()),
                               [](reg::ClaimForm &, storage::Interaction &) { return false; });
        claim.show();
        QVERIFY(QTest::qWaitForWindowExposed(&claim));
        // enterRoadFault returns an empty string when Enter passes through the listed widgets in
        // order and presses the given button at the end. Otherwise it returns a description of
        // where the walk went wrong.
        QCOMPARE(testing::enterRoadFault({claim.dateField(), claim.claimBox(), claim.numberField(), claim.explanationField(),
                                          claim.currentField(), claim.arrearsField(), claim.reductionField()},
                                         claim.saveButton()),
                 QString());
        // reject closes each window before the next is built.
        claim.reject();

        reg::FixedValueDialog fixed(reg::FixedValueWindow{"Adauga taxa la toti", "Definire taxa", "Valoare", {"Salubritate"}});
        fixed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fixed));
        fixed.amountField()->setText("5");
        QCOMPARE(testing::enterRoadFault({fixed.taxBox(), fixed.amountField(), fixed.housesOnlyBox()}, fixed.addButton()),
                 QString());
        fixed.reject();

        reg::ui::VehicleDetailDialog vehicle(reg::VehicleDetailForm{}, [](reg::VehicleDetailForm &) { return false; });
        vehicle.show();
        QVERIFY(QTest::qWaitForWindowExposed(&vehicle));
        // The vehicle dialog's save button is found by its caption "Memoreaza".
        QPushButton *save = nullptr;
        for (auto *b : vehicle.findChildren<QPushButton *>())
            if (b->text() == "Memoreaza")
                save = b;
        // Without the button the walk below would have no end to reach.
        QVERIFY(save);
        QList<QWidget *> road;
        for (const char *name : {"NrDos", "TipAuto", "Marca", "Capacitate", "Serie", "SerieM", "Obs"})
            road << child(&vehicle, name);
        QCOMPARE(testing::enterRoadFault(road, save), QString());

        // The household dialog, with "Fara majorari" shown: the remarks, the lists and the
        // exemptions' check boxes pass Enter on too.
        reg::HouseholdDialog shown{"Adaugare gospodarie", {"BRAN"}, {"STR. MARE"}, {}, 0, {}};
        reg::ui::HouseholdDialog household(shown, [](reg::HouseholdDialog &) { return false; }, true);
        household.show();
        QVERIFY(QTest::qWaitForWindowExposed(&household));
        road.clear();
        for (const char *name : {"SatCombo", "ROLEd", "CapGosp", "CNP1", "Adresa", "Memo1", "TipEd", "FaraMaj", "SCCLAD",
                                 "SCCC", "SCTI", "SCAUTO", "SCTE"})
            road << child(&household, name);
        QCOMPARE(testing::enterRoadFault(road, household.saveButton()), QString());
        // mnemonicFaults returns an empty list when the dialog's shortcut letters raise no fault.
        QCOMPARE(testing::mnemonicFaults(&household), QStringList());
    }

    // The debit window walks the fields at its top, then those of the detail page its group
    // shows (the hidden pages' fields stepped over), and presses "Memoreaza" on the amount.
    void enterWalksTheDebitWindowThroughEachDetailPage()
    {
        testing::RegisterWindowFixture f;
        // Each case gives a group, whether the window is for a legal person, and the detail fields
        // expected on that group's page, in Enter order.
        const struct {
            const char *group;
            bool legalPerson;
            QStringList details; // object names, or the caption of a check box
        } cases[] = {
            {"Impozit pe cladiri", false, {"ConFTip", "SupCon1", "AnCon1", "Material", "Zona", "Rangul"}},
            {"Impozit pe cladiri", true, {"ConJTip", "ValInvCon2", "Amortizata", "Neevaluata"}},
            {"Impozit pe teren intravilan", false, {"CategTI", "SupTI", "ZonaTI"}},
            {"Impozit pe teren extravilan", false, {"CategTE", "SupTE", "ZonaTE"}},
            {"Impozit pe mijloace de transport", false, {"CategITM", "Capacitatea", "Bucati"}},
        };
        for (const auto &c : cases) {
            // The callback counts its calls and returns false. A count of 1 after the walk shows
            // that the save was reached exactly once.
            int stored = 0;
            reg::DebitChangeWindow w(f.session(), "Adaugare Debit", reg::DebitForm{}, c.legalPerson,
                                     [&stored](reg::DebitForm &, storage::Interaction &) { return ++stored, false; });
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.dateField()->setText("15.03.2013");
            w.groupBox()->setCurrentText(c.group);
            // A bus category is set whenever the window has CategITM and the case is not a legal
            // person.
            if (auto *vehicle = qobject_cast<QComboBox *>(w.detailField("CategITM")); vehicle && !c.legalPerson)
                vehicle->setCurrentText("Autobuze,autocare,microbuze 1");
            QList<QWidget *> road{w.dateField(), w.groupBox(), w.categoryBox(), child(&w, "Nr"), w.explanationField()};
            for (const QString &name : c.details) {
                // A name is looked up as a detail field first, then as the caption of a check box.
                // "Amortizata" and "Neevaluata" are listed as captions.
                QWidget *field = w.detailField(name);
                for (auto *box : w.findChildren<QCheckBox *>())
                    if (!field && box->text() == name)
                        field = box;
                // A name matching neither a field nor a check box fails the case, with the name as
                // its message.
                QVERIFY2(field, qPrintable(name));
                road << field;
            }
            road << w.amountField();
            // The failure text names the group, with " (PJ)" added for the legal person case, such
            // as "Impozit pe cladiri (PJ)".
            const QString where = QString::fromLatin1(c.group) + (c.legalPerson ? " (PJ)" : "");
            const QString fault = testing::enterRoadFault(road, w.saveButton());
            QVERIFY2(fault.isEmpty(), qPrintable(where + ": " + fault));
            QCOMPARE(stored, 1);
        }
    }
};

QTEST_MAIN(TestRegisterYearPage)
#include "tst_registeryearpage.moc"
