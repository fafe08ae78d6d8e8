// The register window driven by keyboard as a roll officer uses it: a household added
// through the dialog with its checks and questions, a house recorded on page 2, stored,
// transferred and explained, a roll changed and carried to its own amounts only, a delete
// with its four questions, a changed page left with its question, the page refusals, the
// administration lock, names with apostrophes, and the unattended run.

#include "app/ui/FieldBalloon.h"
#include "app/ui/Grids.h"
#include "app/ui/ProgressWindow.h"
#include "register/assessment_explanation.h"
#include "register/page_values.h"
#include "register/ui/ExplanationWindow.h"
#include "register/ui/HouseholdDialog.h"
#include "register/ui/PatrimonyPageWidget.h"
#include "register/ui/VehicleDetailDialog.h"
#include "register_window_fixture.h"
#include "ui_test_support.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QTextDocumentFragment>
#include <QtTest>

using namespace kadrela;
using kadrela::testing::answerMessage;
using kadrela::testing::ShownMessage;
using kadrela::testing::whenModal;

namespace {

using testing::retype;
using testing::chooseByKeyboard;
using testing::child;
using testing::press;

// Answers the next message dialogs in turn with the given buttons, recording each.
std::shared_ptr<std::vector<ShownMessage>> answerMessages(QStringList buttons,
                                                          std::shared_ptr<std::vector<ShownMessage>> shown = nullptr)
{
    // A shared vector is made only on the outermost call; each nested call gets the same pointer,
    // so every message of one chain lands in one list in the order shown.
    if (!shown)
        shown = std::make_shared<std::vector<ShownMessage>>();
    // An empty list ends the chain: no handler is armed and the caller gets back the vector as it
    // stands.
    if (buttons.isEmpty())
        return shown;
    // The list is a by-value copy, so taking the first button leaves the rest in the copy the
    // handler captures. For {"DA","NU"}, this dialog is answered DA and the captured list holds
    // only "NU".
    const QString button = buttons.takeFirst();
    whenModal<app::MessageDialog>([shown, button, buttons](app::MessageDialog *dialog) {
        ShownMessage m;
        m.shown = true;
        m.caption = dialog->windowTitle();
        m.heading = dialog->heading();
        // Each label's HTML is reduced to plain text and its non-breaking spaces become ordinary
        // spaces, so tests can compare the lines with plain literal strings.
        for (auto *label : dialog->lineLabels())
            m.lines << QTextDocumentFragment::fromHtml(label->text()).toPlainText().replace(QChar(0xA0), QLatin1Char(' '));
        shown->push_back(m);
        // The handler for the next message is armed before any button is clicked, because clicking
        // may make the window under test show its next question at once.
        answerMessages(buttons, shown);
        for (auto *b : dialog->buttonList())
            if (b->text() == button) {
                b->click();
                return;
            }
        // When no button carries the wanted text, the dialog is rejected rather than left open,
        // and its record above is still kept.
        dialog->reject();
    });
    return shown;
}

std::string text(const engine::ResultSet &rs, const char *field) { return rs.text(field); }

} // namespace

// Every slot builds its own fixture and opens its own window, so no test sees rows or windows left
// by another.
class TestRegisterWindow : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls this after each test function. It cancels whatever pollers are still pending,
    // then the short wait lets queued events run before the next test starts.
    void cleanup()
    {
        kadrela::testing::cancelPendingPollers();
        QTest::qWait(30);
    }

    // Household 1 holds roll 5 and the code 1234567897. The new household first asks for roll 5,
    // which brings the duplicate-roll question, and then roll 6 with the same code, which brings
    // the code question.
    void addHouseholdThroughTheDialogWithItsQuestions()
    {
        testing::RegisterWindowFixture f;
        f.insertHousehold(1, "DEALU", "5", "POPESCU ION", "1234567897");
        f.reloadSession();
        auto w = f.open();

        // One vector is shared by both answer chains armed inside the dialog handler, so index 0
        // is the roll question and index 1 the code question.
        auto messages = std::make_shared<std::vector<ShownMessage>>();
        bool roleFocused = false;
        QString suggested;
        // The handler runs while the dialog opened by the press below is shown. A failed QCOMPARE
        // inside it returns only from the lambda, so the checks after the press must confirm what
        // happened.
        whenModal<reg::ui::HouseholdDialog>([&](reg::ui::HouseholdDialog *d) {
            // The roll the dialog offers is read before it is typed over; with roll 5 taken, the
            // test expects 6.
            suggested = child<QLineEdit>(d, "ROLEd")->text();
            QCOMPARE(child<QComboBox>(d, "SatCombo")->currentText(), QStringLiteral("DEALU"));
            retype(child(d, "ROLEd"), QStringLiteral("5"));
            // The double space and the lower case are deliberate: the stored name is expected as
            // "IONESCU MARIA".
            retype(child(d, "CapGosp"), QStringLiteral("ionescu  maria"));
            QWidget *code = child(d, "CNP1");
            code->setFocus();
            QTest::keyClicks(code, QStringLiteral("12x34567897")); // the letter is ignored
            // Duplicate roll: NU keeps the dialog open with the focus on the roll.
            answerMessages({QStringLiteral("NU")}, messages);
            press(d, "Memoreaza");
            // Focus is read inside the handler, while the dialog still exists, to prove that NU
            // sent the focus back to the roll field.
            roleFocused = d->focusWidget() == child(d, "ROLEd");
            QVERIFY(d->isVisible());
            retype(child(d, "ROLEd"), QStringLiteral("6"));
            // The code is another household's: DA stores it all the same.
            answerMessages({QStringLiteral("DA")}, messages);
            press(d, "Memoreaza");
        });
        press(w.get(), "AdaugaROL");

        QCOMPARE(suggested, QStringLiteral("6"));
        QVERIFY(roleFocused);
        QCOMPARE(int(messages->size()), 2);
        QCOMPARE((*messages)[0].heading, QStringLiteral("Verificare numar de ROL"));
        QCOMPARE((*messages)[1].heading, QStringLiteral("Verificare CNP"));
        QCOMPARE((*messages)[1].lines.first(), QStringLiteral("Acest CNP mai exista la ROL 5"));

        auto rs = f.query("SELECT * FROM " + f.table("Gospodar.dbf") + " WHERE ROL=\"6\"");
        QVERIFY(!rs.isEmpty());
        QCOMPARE(text(rs, "NUMEP"), std::string("IONESCU MARIA"));
        QCOMPARE(text(rs, "CNP"), std::string("1234567897"));
        QCOMPARE(text(rs, "SATUL"), std::string("DEALU"));
        // The new household's id is assigned by the window, so it is read back as a number and
        // rounded before it is used as a filter.
        const std::string id = "IDGOS=" + std::to_string(std::llround(rs.number("IDGOS")));
        // Adding a household must create exactly one row in each of the seven page tables.
        for (const char *page : {"PAG1.dbf", "PAG2.dbf", "PAG4.dbf", "PAG5.dbf", "PAG6.dbf", "PAG7.dbf", "PAG8.dbf"})
            QCOMPARE(f.count(page, id), 1);
        // The window shows the new household, in the list of its locality.
        QCOMPARE(child<QLabel>(w.get(), "Total")->text(), QStringLiteral("2"));
        QCOMPARE(w->householdRegister().current()->numep, std::string("IONESCU MARIA"));
        QCOMPARE(child<QLineEdit>(w.get(), "CapGosp")->text(), QStringLiteral("IONESCU MARIA"));
    }

    void refusalsKeepTheDialogOpenAtTheirField()
    {
        testing::RegisterWindowFixture f;
        f.insertHousehold(1, "DEALU", "5", "POPESCU ION");
        f.reloadSession();
        auto w = f.open();
        QString balloonField, balloonText;
        whenModal<reg::ui::HouseholdDialog>([&](reg::ui::HouseholdDialog *d) {
            child<QLineEdit>(d, "CapGosp")->clear();
            press(d, "Memoreaza");
            auto *b = app::FieldBalloon::current();
            QVERIFY(b);
            balloonField = b->field()->objectName();
            balloonText = b->text();
            QVERIFY(d->isVisible());
            // Escape closes the dialog without storing, which lets the press return; the count
            // below then shows that only household 1 exists.
            QTest::keyClick(d, Qt::Key_Escape);
        });
        press(w.get(), "AdaugaROL");
        QCOMPARE(balloonField, QStringLiteral("CapGosp"));
        QCOMPARE(balloonText, QStringLiteral("Lipseste Capul de gospodarie!"));
        QCOMPARE(f.count("Gospodar.dbf", "IDGOS>0"), 1);
    }

    // The demonstration town of 3 households gets household 900 in DEALU MARE. Typing "AAA" into
    // the name field makes it the current one.
    void houseOnPageTwoStoredTransferredAndExplained()
    {
        testing::RegisterWindowFixture f(3);
        f.insertHousehold(900, "DEALU MARE", "900", "AAA TEST ION");
        f.reloadSession();
        auto w = f.open();
        w->householdRegister().chooseLocality("DEALU MARE");
        w->refresh();
        QTest::keyClicks(child(w.get(), "CapGosp"), QStringLiteral("AAA"));
        QCOMPARE(w->householdRegister().current()->idgos, int64_t(900));

        // A page's entry in the navigation list comes one after its number, so entry 3 shows page
        // 2.
        chooseByKeyboard(*w, 3); // "   - cladiri"
        QCOMPARE(w->shownPage(), 2);
        auto *page = w->pageWidget(2);
        QVERIFY(!page->changedMark()->isVisible());
        retype(page->control(QStringLiteral("NumericEdit2")), QStringLiteral("120"));
        retype(page->control(QStringLiteral("NumericEdit3")), QStringLiteral("2000"));
        auto *material = qobject_cast<QComboBox *>(page->control(QStringLiteral("ComboBox3")));
        material->setFocus();
        QTest::keyClick(material, Qt::Key_Up); // "1 SAU 2"
        // Typing and choosing from the combo box are enough to show the unsaved-changes mark.
        // Storing must hide it again.
        QVERIFY(page->changedMark()->isVisible());
        child<QPushButton>(w.get(), "Memorare2")->click();
        QVERIFY(!page->changedMark()->isVisible());
        auto stored = f.query("SELECT C1S, C1A, C1C FROM " + f.table("PAG2.dbf") + " WHERE IDGOS=900");
        QCOMPARE(stored.number("C1S"), 120.0);
        QCOMPARE(stored.number("C1C"), 0.0);

        // The transfer reports with a single OK message naming the household's roll.
        auto shown = answerMessages({QStringLiteral("OK")});
        press(w.get(), "TransferGospodarie");
        QCOMPARE(int(shown->size()), 1);
        QCOMPARE(shown->front().lines.first(), QStringLiteral("900 a fost adaugat la plata."));

        // What the house owes: 120 m2 x the constant of its zone and rank / 1000.
        const auto constant = reg::houseValueConstant(w->pageEditor().values(), 1);
        QVERIFY(constant);
        const double perSquareMetre = f.session().settings.number(*constant);
        QVERIFY(perSquareMetre > 0);
        const int expected = base::Round(base::Decimal::fromDouble(120 * perSquareMetre / 1000));
        auto row = f.query("SELECT SUMA FROM " + f.table("Datorii.dbf")
                           + " WHERE IDGOS=900 AND DENUM=\"Cladiri\"");
        QCOMPARE(int(std::lround(row.number("SUMA"))), expected);

        // "Calcul detaliat" names the constant and shows the amount written.
        QString html;
        // The explanation's HTML is captured before Escape closes the window, so it can be
        // searched after the press returns.
        whenModal<reg::ui::ExplanationWindow>([&](reg::ui::ExplanationWindow *e) {
            html = e->view()->toHtml();
            QTest::keyClick(e, Qt::Key_Escape);
        });
        press(w.get(), "CalculDetaliat");
        QVERIFY2(html.contains(QString::fromStdString(*constant)), qPrintable(html));
        QVERIFY(html.contains(QStringLiteral("%1 lei").arg(expected)));

        // Saved as PDF, it reads back with a reader we did not write.
        reg::ui::ExplanationWindow window(
            reg::explainAssessment(f.data(), f.session().settings, reg::PatrimonyPages(f.data(), reg::pageDefaultsFrom(f.session().settings)),
                                   *w->householdRegister().current()),
            w->interaction());
        // A second explanation window is built straight from the current household's assessment so
        // that savePdf can be called on it without the button.
        const QString pdf = QString::fromStdString((f.started.dir / "calcul.pdf").string());
        window.savePdf(pdf);
        QProcess reader;
        // pdftotext with "-" writes the text to standard output. waitForFinished returns false if
        // the program could not be started or did not finish within 20 seconds.
        reader.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(reader.waitForFinished(20000));
        const QString pdfText = QString::fromUtf8(reader.readAllStandardOutput());
        QVERIFY2(pdfText.contains(QStringLiteral("AAA TEST ION")), qPrintable(pdfText));
        QVERIFY(pdfText.contains(QString::fromStdString(*constant)));
    }

    // Both households carry roll 5 but live in different localities. Changing household 1's roll
    // must rewrite only the rows with its IDGOS, leaving household 2's amounts on roll 5.
    void changedRollIsCarriedToItsOwnAmountsOnly()
    {
        testing::RegisterWindowFixture f;
        f.insertHousehold(1, "DEALU", "5", "POPESCU ION");
        f.insertHousehold(2, "VALE", "5", "POPESCU ANA");
        // Each household gets one Datorii row and one SoldCalc row, keyed by its own IDGOS and
        // locality.
        for (int id : {1, 2}) {
            const std::string satul = id == 1 ? "DEALU" : "VALE";
            f.execute("INSERT INTO " + f.table("Datorii.dbf") + " (IDDAT, IDGOS, SATUL, ROL, TIP, GRUPA, DENUM, SUMA) VALUES ("
                      + std::to_string(id) + ", " + std::to_string(id) + ", \"" + satul + "\", \"5\", \"A\", \"Iluminat\", \"Iluminat\", 10)");
            f.execute("INSERT INTO " + f.table("SoldCalc.dbf") + " (IDRES, IDGOS, SATUL, ROL, GRUPA, TIP) VALUES ("
                      + std::to_string(id) + ", " + std::to_string(id) + ", \"" + satul + "\", \"5\", \"Impozit pe cladiri\", \"M\")");
        }
        f.reloadSession();
        auto w = f.open();
        // The window opens on household 1, so "ModificaROL" edits that household.
        QCOMPARE(w->householdRegister().current()->idgos, int64_t(1));
        whenModal<reg::ui::HouseholdDialog>([&](reg::ui::HouseholdDialog *d) {
            QCOMPARE(d->windowTitle(), QStringLiteral("Modificare gospodarie"));
            retype(child(d, "ROLEd"), QStringLiteral("7"));
            press(d, "Memoreaza");
        });
        press(w.get(), "ModificaROL");
        QCOMPARE(f.count("Datorii.dbf", "IDGOS=1 AND ROL=\"7\""), 1);
        QCOMPARE(f.count("SoldCalc.dbf", "IDGOS=1 AND ROL=\"7\""), 1);
        QCOMPARE(f.count("Datorii.dbf", "IDGOS=2 AND ROL=\"5\""), 1);
        QCOMPARE(f.count("SoldCalc.dbf", "IDGOS=2 AND ROL=\"5\""), 1);
        QCOMPARE(child<QLineEdit>(w.get(), "ROLEd")->text(), QStringLiteral("7"));
    }

    void deleteAsksFourQuestions()
    {
        testing::RegisterWindowFixture f;
        f.insertHousehold(1, "DEALU", "5", "POPESCU ION");
        f.insertHousehold(2, "DEALU", "6", "POPESCU VASILE");
        f.reloadSession();
        auto w = f.open();
        // NU at the last question: nothing is deleted and the clerk is reassured.
        auto shown = answerMessages({QStringLiteral("DA"), QStringLiteral("DA"), QStringLiteral("DA"), QStringLiteral("NU"),
                                     QStringLiteral("OK")});
        press(w.get(), "StergeROL");
        QCOMPARE(int(shown->size()), 5);
        QCOMPARE((*shown)[0].heading, QStringLiteral("Stergere gospodarie"));
        QCOMPARE((*shown)[0].lines, (QStringList{QStringLiteral("Doriti sa stergeti gospodaria cu "),
                                                QStringLiteral("nr.ROL 5 din DEALU?")}));
        QCOMPARE((*shown)[4].heading, QStringLiteral("Emotii mari"));
        // Nothing was deleted after the NU.
        QCOMPARE(f.count("Gospodar.dbf", "IDGOS=1"), 1);

        // NU at the first question ends silently.
        shown = answerMessages({QStringLiteral("NU")});
        press(w.get(), "StergeROL");
        QCOMPARE(int(shown->size()), 1);
        QCOMPARE(f.count("Gospodar.dbf", "IDGOS=1"), 1);

        // Four DA answers delete household 1. The register then counts one household and moves to
        // household 2.
        shown = answerMessages({QStringLiteral("DA"), QStringLiteral("DA"), QStringLiteral("DA"), QStringLiteral("DA")});
        press(w.get(), "StergeROL");
        QCOMPARE(int(shown->size()), 4);
        QCOMPARE(f.count("Gospodar.dbf", "IDGOS=1"), 0);
        QCOMPARE(f.count("Gospodar.dbf", "IDGOS=2"), 1);
        QCOMPARE(child<QLabel>(w.get(), "Total")->text(), QStringLiteral("1"));
        QCOMPARE(w->householdRegister().current()->idgos, int64_t(2));
    }

    // "3.5" typed into EC1ZA is stored as L1A of PAG1, which is what the queries below read.
    void leavingAChangedPageAsks()
    {
        testing::RegisterWindowFixture f;
        f.insertHousehold(1, "DEALU", "5", "POPESCU ION");
        f.reloadSession();
        auto w = f.open();
        chooseByKeyboard(*w, 2); // "   - teren extravilan"
        auto *page = w->pageWidget(1);
        retype(page->control(QStringLiteral("EC1ZA")), QStringLiteral("3.5"));
        QVERIFY(page->changedMark()->isVisible());

        // The answer is armed before the navigation, because leaving the changed page is what
        // shows the "Date nememorate" question.
        auto shown = answerMessage(QStringLiteral("NU"));
        chooseByKeyboard(*w, 0);
        QVERIFY(shown->shown);
        QCOMPARE(shown->heading, QStringLiteral("Date nememorate"));
        QCOMPARE(f.query("SELECT L1A FROM " + f.table("PAG1.dbf") + " WHERE IDGOS=1").number("L1A"), 0.0);

        chooseByKeyboard(*w, 2);
        // After NU the page shows the stored value again, so the field reads "0" rather than the
        // discarded "3.5".
        QCOMPARE(qobject_cast<QLineEdit *>(page->control(QStringLiteral("EC1ZA")))->text(), QStringLiteral("0"));
        retype(page->control(QStringLiteral("EC1ZA")), QStringLiteral("3.5"));
        shown = answerMessage(QStringLiteral("DA"));
        chooseByKeyboard(*w, 4);
        QVERIFY(shown->shown);
        QCOMPARE(f.query("SELECT L1A FROM " + f.table("PAG1.dbf") + " WHERE IDGOS=1").number("L1A"), 3.5);

        // The heading of the list is not an entry: the page shown stays.
        w->chooseEntry(1);
        // Entry 4 chose page 3 above; choosing the heading at entry 1 leaves page 3 shown.
        QCOMPARE(w->shownPage(), 3);

        // Closing the window asks about the shown page too.
        auto *annex = w->pageWidget(3);
        retype(annex->control(QStringLiteral("NumericEdit11")), QStringLiteral("20"));
        shown = answerMessage(QStringLiteral("DA"));
        // Escape closes the window; with page 3 changed, the DA answer stores NumericEdit11 as CAS
        // before the window hides.
        QTest::keyClick(w.get(), Qt::Key_Escape);
        QVERIFY(shown->shown);
        QVERIFY(!w->isVisible());
        QCOMPARE(f.query("SELECT CAS FROM " + f.table("PAG2.dbf") + " WHERE IDGOS=1").number("CAS"), 20.0);
    }

    void pageRefusalsAndTheAdministrationLock()
    {
        testing::RegisterWindowFixture f;
        f.insertHousehold(1, "DEALU", "5", "POPESCU ION");
        f.reloadSession();
        {
            // The first window lives only inside this block, so it is destroyed before the lock is
            // switched on and a fresh window is opened below.
            auto w = f.open();
            chooseByKeyboard(*w, 6); // "   - mijloace de transport"
            auto *page = w->pageWidget(5);
            // A capacity of 2999 is refused and 3000 is accepted, so the limit includes 3000
            // itself.
            retype(page->control(QStringLiteral("AUTO10")), QStringLiteral("2999"));
            child<QPushButton>(w.get(), "Memorare5")->click();
            QVERIFY(app::FieldBalloon::current());
            QCOMPARE(app::FieldBalloon::current()->text(), QStringLiteral("Capacitatea trebuie sa fie peste 3000 cmc!"));
            QCOMPARE(app::FieldBalloon::current()->field(), page->control(QStringLiteral("AUTO10")));
            QVERIFY(page->changedMark()->isVisible());
            retype(page->control(QStringLiteral("AUTO10")), QStringLiteral("3000"));
            child<QPushButton>(w.get(), "Memorare5")->click();
            QVERIFY(!page->changedMark()->isVisible());

            // A vehicle detail under 10 cmc is refused in its dialog; 1500 is stored.
            whenModal<reg::ui::VehicleDetailDialog>([&](reg::ui::VehicleDetailDialog *d) {
                retype(child(d, "Capacitate"), QStringLiteral("9"));
                // Enter on the last field, Obs, tries to store the detail. A refusal keeps the
                // dialog open with the balloon on Capacitate.
                QTest::keyClick(child(d, "Obs"), Qt::Key_Return);
                QVERIFY(d->isVisible());
                QCOMPARE(app::FieldBalloon::current()->field(), child(d, "Capacitate"));
                retype(child(d, "Capacitate"), QStringLiteral("1500"));
                QTest::keyClick(child(d, "Obs"), Qt::Key_Return);
            });
            child<QPushButton>(w.get(), "DetaliuAdauga")->click();
            QCOMPARE(f.count("AutoDet.dbf", "IDGOS=1 AND Capacit=1500"), 1);
            QCOMPARE(child<app::Grid>(w.get(), "DetGrid")->model()->rowCount(), 1);

            chooseByKeyboard(*w, 12); // "   - Restante"
            auto *arrears = w->pageWidget(11);
            retype(arrears->control(QStringLiteral("Sold2")), QStringLiteral("10"));
            // A balance and an arrears amount given together are refused. Nothing is stored, and
            // Anulare drops the changes, hiding the mark.
            retype(arrears->control(QStringLiteral("Pen13")), QStringLiteral("1"));
            child<QPushButton>(w.get(), "Memorare11")->click();
            QCOMPARE(app::FieldBalloon::current()->text(), QStringLiteral("Nu puteti avea si sold si restanta!"));
            QCOMPARE(f.query("SELECT SOLD2 FROM " + f.table("PAG8.dbf") + " WHERE IDGOS=1").number("SOLD2"), 0.0);
            child<QPushButton>(w.get(), "Anulare11")->click();
            QVERIFY(!arrears->changedMark()->isVisible());
        }

        // Under the lock the rolls cannot be changed and a page is not stored.
        f.session().settings.switches.adminLocked = true;
        auto w = f.open();
        QVERIFY(!child<QPushButton>(w.get(), "AdaugaROL")->isEnabled());
        QVERIFY(!child<QPushButton>(w.get(), "StergeROL")->isEnabled());
        QVERIFY(!child<QPushButton>(w.get(), "TransferGospodarie")->isEnabled());
        chooseByKeyboard(*w, 2);
        retype(w->pageWidget(1)->control(QStringLiteral("EC2ZB")), QStringLiteral("4"));
        auto shown = answerMessage(QStringLiteral("OK"));
        child<QPushButton>(w.get(), "Memorare1")->click();
        // Under the lock, storing shows a message instead. The field goes back to "0" and L2B
        // keeps 0.
        QCOMPARE(shown->heading, QStringLiteral("Modificare matricola"));
        QCOMPARE(qobject_cast<QLineEdit *>(w->pageWidget(1)->control(QStringLiteral("EC2ZB")))->text(), QStringLiteral("0"));
        QCOMPARE(f.query("SELECT L2B FROM " + f.table("PAG1.dbf") + " WHERE IDGOS=1").number("L2B"), 0.0);
    }

    void namesAndRollsWithApostrophesFilterAndFind()
    {
        testing::RegisterWindowFixture f;
        // Apostrophes appear in the locality, the roll and a name, to check that filtering and
        // searching keep them in their text.
        f.insertHousehold(1, "SAT'NOU", "5", "BARBU ION");
        f.insertHousehold(2, "SAT'NOU", "O'5", "D'ARCO MIHAI");
        f.reloadSession();
        auto w = f.open();
        QCOMPARE(child<QComboBox>(w.get(), "SatCombo")->currentText(), QStringLiteral("SAT'NOU"));
        QCOMPARE(child<QLabel>(w.get(), "Total")->text(), QStringLiteral("2"));
        // Lower-case "d'ar" still finds D'ARCO MIHAI, so the search ignores case and takes the
        // apostrophe as it stands.
        QTest::keyClicks(child(w.get(), "CapGosp"), QStringLiteral("d'ar"));
        QCOMPARE(w->householdRegister().current()->idgos, int64_t(2));
        QCOMPARE(child<QLineEdit>(w.get(), "ROLEd")->text(), QStringLiteral("O'5"));
        // Typed over the roll shown: an emptied roll field would show the first roll again.
        QWidget *roll = child(w.get(), "ROLEd");
        roll->setFocus();
        QTest::keyClick(roll, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(roll, QStringLiteral("o'5"));
        QCOMPARE(child<QLineEdit>(w.get(), "ROLEd")->text(), QStringLiteral("O'5"));
        // Typing the roll also filters the list, down to the single household with roll O'5.
        QCOMPARE(child<QLabel>(w.get(), "Total")->text(), QStringLiteral("1"));
        QCOMPARE(child<app::Grid>(w.get(), "HouseholdGrid")->model()->rowCount(), 1);
    }

    // The whole-town transfer shows one progress over all households (the locality and roll
    // in hand, done of all); "Renunt" stops it after the household in hand, and what was
    // done stays whole.
    void wholeTownTransferShowsOneProgressAndStops()
    {
        // 120 demonstration households make the run long enough to be stopped before it ends.
        testing::RegisterWindowFixture f(120);
        auto w = f.open();
        auto *progress = &app::ProgressWindow::instance();
        auto *bar = progress->findChild<QProgressBar *>();
        QString described;
        int maximum = 0;
        bool stopOffered = false;
        // Pressed while the run reports its first households done: the worker waits for the
        // report to be shown, so the run cannot end before the press.
        auto pressed = std::make_shared<bool>(false);
        // The progress window is obtained through instance() and is kept after this test ends.
        // Disconnecting on scope exit stops the lambda, which captures locals by reference, from
        // running later.
        struct Disconnect {
            QMetaObject::Connection connection;
            ~Disconnect() { QObject::disconnect(connection); }
        } watch;
        // The first value of 1 or more records the description, the maximum and whether the stop
        // button is shown, then clicks it. The shared flag makes sure only one click is sent.
        watch.connection = QObject::connect(bar, &QProgressBar::valueChanged, progress, [&, pressed](int value) {
            if (*pressed || value < 1)
                return;
            *pressed = true;
            described = progress->description();
            maximum = progress->maximum();
            stopOffered = progress->stopButton()->isVisible();
            QTest::mouseClick(progress->stopButton(), Qt::LeftButton);
        });
        auto question = std::make_shared<ShownMessage>();
        auto done = std::make_shared<ShownMessage>();
        // The first message is the confirmation question. Its first line is kept, the final
        // report's OK is armed into `done`, and DA starts the run.
        testing::whenModal<app::MessageDialog>([question, done](app::MessageDialog *dialog) {
            question->lines << dialog->lineLabels().first()->text();
            answerMessage("OK", done);
            for (auto *b : dialog->buttonList())
                if (b->text() == "DA")
                    b->click();
        });
        press(w.get(), "TransferLocalitati");
        QTRY_VERIFY_WITH_TIMEOUT(done->shown, 60000);
        QVERIFY(*pressed);
        QVERIFY(stopOffered);
        QCOMPARE(maximum, 120);
        // The description must read like "Transfer la datorii: DEALU, ROL 5 (1 din 120)".
        QVERIFY2(QRegularExpression("^Transfer la datorii: .+, ROL \\S+ \\(\\d+ din 120\\)$").match(described).hasMatch(),
                 qPrintable(described));
        // The report's lines are joined and &nbsp; entities are turned into spaces before
        // matching.
        const QString text = done->lines.join(" ").replace("&nbsp;", " ");
        QVERIFY2(text.startsWith("Transferul a fost oprit la cererea dvs."), qPrintable(text));
        const auto accepted = QRegularExpression("adaugate la plata (\\d+) ROL-uri").match(text).captured(1).toInt();
        // At least one household was transferred before the stop, and fewer than all 120.
        QVERIFY2(accepted >= 1 && accepted < 120, qPrintable(text));
        // Each transferred household leaves four SoldCalc rows; for example, 3 households
        // transferred give 12 rows.
        QCOMPARE(f.count("SoldCalc.dbf", "IDGOS>0"), accepted * 4);
        QVERIFY(!progress->isVisible());
        QVERIFY(!progress->stopButton()->isVisible()); // no longer offered
        QVERIFY(w->isEnabled());
    }

    void automaticRunTransfersEverythingAndCloses()
    {
        testing::RegisterWindowFixture f(5);
        // The third argument true starts the unattended run. The window transfers every household
        // and hides itself, which the 8-second wait below expects.
        reg::ui::RegisterWindow w(f.session(), nullptr, true);
        w.show();
        QVERIFY(w.isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 8000);
        // Five households times four SoldCalc rows each gives 20.
        QCOMPARE(f.count("SoldCalc.dbf", "IDGOS>0"), 5 * 4);
        QVERIFY(f.count("Datorii.dbf", "TIP=\"A\"") > 0);
    }
};

// QTEST_MAIN supplies main and runs every private slot in turn. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestRegisterWindow)
#include "tst_registerwindow.moc"
