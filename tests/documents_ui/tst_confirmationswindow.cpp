// The debit confirmations window: adding through the roll chooser with its checks,
// searching, and deleting only the register's last confirmation.

#include "session_fixture.h"
#include "ui_test_support.h"

#include "app/ui/FieldBalloon.h"
#include "app/ui/Grids.h"
#include "base/sql_quote.h"
#include "documents/ui/ChooseRollWindow.h"
#include "documents/ui/ConfirmationNumberWindow.h"
#include "documents/ui/ConfirmationsWindow.h"
#include "engine/database.h"
#include "storage/schema.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kadrela;
using documents::ui::ChooseRollWindow;
using documents::ui::ConfirmationNumberWindow;
using documents::ui::ConfirmationsWindow;

// Each slot builds its own started session and real windows. Modal dialogs that a click opens are
// handled by callbacks registered with whenModal or answerMessage before that click. The results
// those callbacks collect are read only after the click returns.
class TestConfirmationsWindow : public QObject {
    Q_OBJECT

    void household(testing::StartedSession &s, int id, const char *satul, const char *rol, const char *name)
    {
        // Puts a household straight into the Gospodar table of the session's data folder, without
        // going through any window, so the chooser has taxpayers to list. The texts go through
        // quoteSql and the id is spliced in as a plain integer.
        engine::Database().execute(
            "INSERT INTO " + base::quoteSql(storage::tablePath(s.data(), "Gospodar.dbf"))
            + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, NOTAX) VALUES (" + std::to_string(id) + ", "
            + base::quoteSql(satul) + ", " + base::quoteSql(rol) + ", " + base::quoteSql(name)
            + ", \"\", \"\", \"FIZICA\", \"NU\")");
    }

    // Adds a confirmation for the taxpayer at `index` of locality "Bran" through the chooser;
    // the first press leaves the recipient empty and must be refused at its field.
    void addThroughChooser(ConfirmationsWindow &window, int index, bool refuseFirst)
    {
        // The dialog callback is captured by value and may run after this line's scope would be
        // gone by reference, so the balloon text comes back through a shared string that both
        // sides hold.
        auto refused = std::make_shared<QString>();
        testing::whenModal<ChooseRollWindow>([index, refuseFirst, refused](ChooseRollWindow *d) {
            // The locality is picked by its text rather than by index, so the index of "Bran" in
            // the list does not matter.
            d->localityField()->setCurrentIndex(d->localityField()->findText("Bran"));
            d->taxpayerField()->setCurrentIndex(index);
            d->amountField()->setText("250");
            d->borderouField()->setText("12");
            d->addressNumberField()->setText("7");
            // Only the first add tries a press with the recipient still empty.
            if (refuseFirst) {
                d->chooseButton()->click();
                // If no balloon shows, refused stays empty and the comparison after the click
                // fails.
                if (auto *b = app::FieldBalloon::current())
                    *refused = b->text() + "@" + b->field()->objectName();
            }
            // The recipient is the field the first press refused, so filling it in lets the second
            // press accept the chooser.
            d->recipientField()->setText("Politia Rasnov");
            d->chooseButton()->click();
        });
        // The chooser opens modally from this click, which is why the callback above was
        // registered first.
        window.addButton()->click();
        // The check runs once the click has returned and the chooser has closed, with the text the
        // callback captured.
        if (refuseFirst)
            QCOMPARE(*refused, QString("Lipseste Nume destinatar!@NumeDest"));
    }

private slots:
    void cleanup() { testing::cancelPendingPollers(); }

    void addSearchAndDeleteOnlyTheLast()
    {
        testing::StartedSession s;
        household(s, 1, "Bran", "12", "POPESCU ION");
        household(s, 2, "Bran", "13", "ANTON ANA");
        ConfirmationsWindow window(*s);
        window.show();
        QCOMPARE(window.rowCount(), 0);

        // The chooser's list is ordered by entry: ANTON ANA first.
        addThroughChooser(window, 1, true);
        QCOMPARE(window.rowCount(), 1);
        addThroughChooser(window, 0, false);
        QCOMPARE(window.rowCount(), 2);
        // After the two adds the selection sits on the confirmation with id 2, the one added last.
        QCOMPARE(window.selected(), std::optional<int64_t>(2));

        // The search shows POPESCU's confirmation alone; it is not the register's last one.
        window.nameSearch()->setText("POP");
        // "POP" matches only POPESCU ION, whose confirmation (id 1) came first. Deleting it is
        // therefore refused, because only the register's last confirmation may go.
        QCOMPARE(window.rowCount(), 1);
        // The message box is answered "OK" by the handler set here. The returned record tells
        // whether the box was shown and what it said.
        auto refused = testing::answerMessage("OK");
        window.deleteButton()->click();
        QVERIFY(refused->shown);
        // The message lines are joined and their non-breaking spaces replaced, so the text can be
        // compared as one plain sentence.
        QCOMPARE(refused->lines.join(" ").replace("&nbsp;", " "), QString("Nu puteti sterge decat ultima Confirmare !"));
        // A search that matches nobody leaves no rows. Delete is then refused with a balloon
        // rather than a message box.
        window.nameSearch()->setText("ZZ");
        QCOMPARE(window.rowCount(), 0);
        window.deleteButton()->click();
        QVERIFY(app::FieldBalloon::current());
        QCOMPARE(app::FieldBalloon::current()->text(), QString("Nu aveti ce sterge!"));

        // Clearing the search brings back both rows. Deletion succeeds here, so after clearing,
        // the selection is on the register's last confirmation.
        window.nameSearch()->clear();
        QCOMPARE(window.rowCount(), 2);
        // "DA" accepts the question that deletion asks, so one of the two rows goes.
        auto asked = testing::answerMessage("DA");
        window.deleteButton()->click();
        QVERIFY(asked->shown);
        QCOMPARE(window.rowCount(), 1);
    }

    // Enter walks the chooser in both its forms and the number dialog; the last field of
    // each stores what was entered.
    void enterWalksTheChooserAndTheNumberDialog()
    {
        testing::StartedSession s;
        household(s, 1, "Bran", "12", "POPESCU ION");

        // In Taxpayer mode the chooser is walked by Enter through only locality and taxpayer
        // before the choose button.
        ChooseRollWindow taxpayer(s.data(), ChooseRollWindow::Mode::Taxpayer, "Alege");
        taxpayer.show();
        taxpayer.localityField()->setCurrentIndex(taxpayer.localityField()->findText("Bran"));
        taxpayer.taxpayerField()->setCurrentIndex(0);
        // An empty result from enterRoadFault means Enter moved through the listed fields in order
        // and ended on the button.
        QCOMPARE(testing::enterRoadFault({taxpayer.localityField(), taxpayer.taxpayerField()}, taxpayer.chooseButton()),
                 QString());
        QCOMPARE(taxpayer.result(), int(QDialog::Accepted));

        // Confirmation mode is walked through twelve fields. Three of them are reached by object
        // name through the helper below.
        ChooseRollWindow confirmation(s.data(), ChooseRollWindow::Mode::Confirmation, "Confirmare");
        confirmation.show();
        confirmation.localityField()->setCurrentIndex(confirmation.localityField()->findText("Bran"));
        confirmation.taxpayerField()->setCurrentIndex(0);
        confirmation.amountField()->setText("250");
        confirmation.recipientField()->setText("Politia Rasnov");
        confirmation.borderouField()->setText("7");
        confirmation.addressNumberField()->setText("12");
        // findChild returns null if no child carries that object name.
        const auto named = [&confirmation](const char *name) {
            return confirmation.findChild<QWidget *>(QLatin1String(name));
        };
        QCOMPARE(testing::enterRoadFault({confirmation.localityField(), confirmation.taxpayerField(),
                                          confirmation.amountField(), named("DataConf"), confirmation.borderouField(),
                                          named("BordData"), confirmation.classificationField(),
                                          confirmation.recipientField(), confirmation.recipientLocalityField(),
                                          confirmation.recipientAddressField(), confirmation.addressNumberField(),
                                          named("AdrData")},
                                         confirmation.chooseButton()),
                 QString());
        QCOMPARE(confirmation.result(), int(QDialog::Accepted));

        ConfirmationNumberWindow number(s.data());
        number.show();
        number.numberField()->setText("40");
        QCOMPARE(testing::enterRoadFault({number.numberField()}, number.saveButton()), QString());
        QCOMPARE(number.result(), int(QDialog::Accepted));
        // A fresh dialog on the same data shows 40, so the save reached the session's stored
        // number rather than only this window.
        QCOMPARE(ConfirmationNumberWindow(s.data()).numberField()->text(), QString("40"));
    }
};

QTEST_MAIN(TestConfirmationsWindow)
#include "tst_confirmationswindow.moc"
