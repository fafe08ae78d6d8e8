// The classification codes window: adding a claim group through the dialog, the account
// typed once for both kinds of payer, a name that differs only in case refused, the default
// rows kept, the order by a column title keeping the current row.

#include "app/ui/FieldBalloon.h"
#include "app/ui/Grids.h"
#include "engine/database.h"
#include "session_fixture.h"
#include "storage/codes.h"
#include "storage/ui/CodeDialog.h"
#include "storage/ui/CodesWindow.h"
#include "storage/ui/LocalityDialog.h"
#include "ui_test_support.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kadrela;
using kadrela::testing::answerMessage;
using kadrela::testing::whenModal;

namespace {

// Drives the codes window and its dialogs over a StartedSession with no login, and checks both the
// grid and what listCodes reads back from the data folder. stored() opens a fresh engine::Database
// on each call, so every check reads the saved table. rowOf() finds a group's grid row by the text
// in column 0 and gives -1 when no row matches. Dialog work happens in whenModal callbacks set up
// before the window's buttons are clicked. A new data folder holds 12 codes, and the refusal tests
// check that this count stays the same.
std::vector<storage::ClassificationCode> stored(const std::filesystem::path &data)
{
    engine::Database db;
    return storage::listCodes(db, data);
}

int rowOf(storage::CodesWindow &w, const QString &group)
{
    auto *model = w.grid()->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->data(model->index(r, 0)).toString() == group)
            return r;
    }
    return -1;
}

} // namespace

class TestCodesWindow : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { kadrela::testing::cancelPendingPollers(); }

    void addedGroupGetsTheAccountForBothPayers()
    {
        testing::StartedSession s;
        storage::CodesWindow w(*s);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // A new data folder starts with 12 codes.
        QCOMPARE(w.grid()->model()->rowCount(), 12);
        QCOMPARE(testing::cutGridCells(&w), QStringList()); // the claims' names and accounts whole
        auto legalShown = std::make_shared<QString>();
        whenModal<storage::CodeDialog>([legalShown](storage::CodeDialog *d) {
            // Typed with extra spaces; the group is saved as "Taxa de piata", trimmed and
            // squeezed, with its case unchanged.
            QTest::keyClicks(d->groupField(), "  Taxa   de piata ");
            QTest::keyClick(d->groupField(), Qt::Key_Return);
            // Only the natural-person field is typed; the legal field fills itself as the
            // characters arrive.
            QTest::keyClicks(d->naturalField(), "21.02.03");
            *legalShown = d->legalField()->text(); // copied while typing
            QTest::keyClick(d->naturalField(), Qt::Key_Return);
            QTest::keyClick(d->legalField(), Qt::Key_Return); // Enter on the last field saves
        });
        w.button("Adauga")->click();
        // The legal field held the same code before any Enter was pressed.
        QCOMPARE(*legalShown, QString("21.02.03"));
        const int row = rowOf(w, "Taxa de piata");
        QVERIFY(row >= 0);
        QCOMPARE(w.grid()->currentRow(), row); // the grid reopens on the new row
        bool found = false;
        for (const auto &code : stored(s.data())) {
            if (code.group == "Taxa de piata") {
                found = true;
                QCOMPARE(code.naturalCode, std::string("21.02.03"));
                QCOMPARE(code.legalCode, std::string("21.02.03"));
                // A group added through this dialog is stored with kind "T".
                QCOMPARE(code.kind, std::string("T"));
            }
        }
        QVERIFY(found);
    }

    void nameDifferingOnlyInCaseIsRefused()
    {
        testing::StartedSession s;
        storage::CodesWindow w(*s);
        w.show();
        auto balloon = std::make_shared<QString>();
        whenModal<storage::CodeDialog>([balloon](storage::CodeDialog *d) {
            // Differs only in case from a group in the defaults, so the save must be refused with
            // the balloon.
            d->groupField()->setText("impozit PE cladiri");
            d->naturalField()->setText("X1");
            d->legalField()->setText("X2");
            d->saveButton()->click();
            if (auto *b = app::FieldBalloon::current())
                *balloon = b->text();
            // Rejecting closes the dialog, so the click on "Adauga" can return.
            d->reject();
        });
        w.button("Adauga")->click();
        QCOMPARE(*balloon, QString("Exista deja creanta in lista!!"));
        // Still 12 codes: the refused save added nothing.
        QCOMPARE(stored(s.data()).size(), size_t(12));
    }

    void defaultRowCannotBeDeleted()
    {
        testing::StartedSession s;
        storage::CodesWindow w(*s);
        w.show();
        // "Paza" is one of the default rows, and deleting it must be refused.
        w.grid()->selectRow(rowOf(w, "Paza"));
        auto shown = answerMessage("OK");
        w.button("Sterge")->click();
        QCOMPARE(shown->heading, QString("Stergere creanta"));
        QCOMPARE(shown->caption, QString("Eroare"));
        // The refused delete leaves all 12 codes.
        QCOMPARE(stored(s.data()).size(), size_t(12));
    }

    void orderingByAColumnKeepsTheCurrentRow()
    {
        testing::StartedSession s;
        storage::CodesWindow w(*s);
        w.show();
        w.grid()->selectRow(rowOf(w, "Iluminat"));
        const auto id = w.currentId();
        // Emits the header's click signal directly, as a click on the first column's title would.
        w.grid()->horizontalHeader()->sectionClicked(0);
        // The same record is still current after the reorder, and the grid's current row still
        // shows "Iluminat".
        QCOMPARE(w.currentId(), id);
        QCOMPARE(w.grid()->model()->data(w.grid()->model()->index(w.grid()->currentRow(), 0)).toString(), QString("Iluminat"));
        // Ordered by the name now: "Auto neinmatriculate" first.
        QCOMPARE(w.grid()->model()->data(w.grid()->model()->index(0, 0)).toString(), QString("Auto neinmatriculate"));
    }

    // Enter walks the code dialog and the locality dialog in order (the zone and the rank are
    // lists) and on the last field presses "&Memoreaza".
    void enterWalksTheCodeAndLocalityDialogs()
    {
        // The dialog is built directly rather than through the window, with a save callback that
        // returns false.
        storage::CodeDialog code("Cod clasificare", false, [](storage::CodeForm &) { return false; });
        code.show();
        QVERIFY(QTest::qWaitForWindowExposed(&code));
        // Compared with an empty string, so any text that enterRoadFault returns fails the test
        // and is printed.
        QCOMPARE(testing::enterRoadFault({code.groupField(), code.naturalField(), code.legalField()}, code.saveButton()),
                 QString());
        code.reject();

        // The locality starts filled with name BRAN, zone A and rank I, so the zone and rank lists
        // already hold values when Enter reaches them.
        storage::LocalityDialog locality("Adaugare localitate", storage::Locality{0, "BRAN", "A", "I"},
                                         [](const storage::Locality &) { return false; });
        locality.show();
        QVERIFY(QTest::qWaitForWindowExposed(&locality));
        QCOMPARE(testing::enterRoadFault({locality.nameField(), locality.zoneField(), locality.rankField()},
                                         locality.saveButton()),
                 QString());
    }
};

QTEST_MAIN(TestCodesWindow)
#include "tst_codeswindow.moc"
