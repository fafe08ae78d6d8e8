// The verification window: duplicate rolls among the balances, the roll filter, and a cell
// being typed in stored when the other table is chosen.

#include "app/ui/Grids.h"
#include "app/ui/VerificationWindow.h"
#include "engine/database.h"
#include "session_fixture.h"
#include "ui_test_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kadrela;

namespace {

// Exercises the VerificationWindow over a StartedSession whose SoldCalc.dbf is filled row by row
// through engine::Database SQL. The named buttons switch the table shown, tableGrid and
// duplicatesGrid expose the models, and rollField filters the rows already loaded. Columns are
// found by header text through columnOf instead of fixed positions. Results are read back through
// the grid model and, in one case, straight from the file with a fresh Database query, to prove an
// edit was written.
void insertBalance(const std::filesystem::path &data, int id, const char *rol, const char *group)
{
    engine::Database db;
    // IDRES and IDGOS both take id so each row is distinct; SATUL is always DEAL, so only ROL and
    // GRUPA vary between calls.
    db.execute("INSERT INTO \"" + (data / "SoldCalc.dbf").string() + "\" (IDRES, IDGOS, SATUL, ROL, GRUPA) VALUES (" +
               std::to_string(id) + ", " + std::to_string(id) + ", \"DEAL\", \"" + rol + "\", \"" + group + "\")");
}

int columnOf(QAbstractItemModel *model, const QString &name)
{
    for (int c = 0; c < model->columnCount(); ++c) {
        if (model->headerData(c, Qt::Horizontal).toString() == name)
            return c;
    }
    // -1 when no header matches; an index built from it is invalid, so the comparisons that use it
    // fail.
    return -1;
}

} // namespace

class TestVerificationWindow : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { kadrela::testing::cancelPendingPollers(); }

    void duplicateBalancesListTheRollsWithTwoRows()
    {
        testing::StartedSession s;
        // Rolls 12, 12, 13 and 14: only 12 occurs twice, so one row is expected, with NR counting
        // 2.
        insertBalance(s.data(), 1, "12", "Impozit pe cladiri");
        insertBalance(s.data(), 2, "12", "Impozit pe cladiri");
        insertBalance(s.data(), 3, "13", "Impozit pe cladiri");
        insertBalance(s.data(), 4, "14", "Impozit pe teren intravilan");
        app::VerificationWindow w(*s);
        w.button("Dubluri Solduri")->click();
        auto *model = w.duplicatesGrid()->model();
        QCOMPARE(model->rowCount(), 1);
        // Trimmed because the stored roll may come back padded with blanks.
        QCOMPARE(model->data(model->index(0, columnOf(model, "ROL"))).toString().trimmed(), QString("12"));
        QCOMPARE(model->data(model->index(0, columnOf(model, "NR"))).toString(), QString("2"));
    }

    // The grid habits: numbers right-aligned, columns as wide as their texts, an edit the
    // table refuses reported instead of reverted silently.
    void gridAlignsNumbersFitsColumnsAndReportsRefusedEdits()
    {
        testing::StartedSession s;
        insertBalance(s.data(), 1, "12", "Impozit pe cladiri");
        app::VerificationWindow w(*s);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.button("Baza Solduri")->click();
        app::Grid *grid = w.tableGrid();
        QAbstractItemModel *model = grid->model();
        const int group = columnOf(model, "GRUPA");
        const int household = columnOf(model, "IDGOS");
        // Reads the alignment of row 0 in the given column as Qt::Alignment.
        auto alignment = [&](int column) { return model->data(model->index(0, column), Qt::TextAlignmentRole).value<Qt::Alignment>(); };
        QVERIFY(alignment(household) & Qt::AlignRight);
        QVERIFY(alignment(group) & Qt::AlignLeft);
        // The GRUPA column must be wider than its longest text, so nothing in it is cut.
        QVERIFY(grid->columnWidth(group) > grid->fontMetrics().horizontalAdvance("Impozit pe cladiri"));
        QCOMPARE(kadrela::testing::cutGridCells(&w), QStringList());

        auto shown = kadrela::testing::answerMessage("OK");
        // abc is not a valid IDGOS: setData must return false and report it through an Eroare
        // message, answered here with OK.
        QVERIFY(!model->setData(model->index(0, household), "abc", Qt::EditRole));
        QTRY_VERIFY(shown->shown);
        QCOMPARE(shown->caption, QString("Eroare"));
        QCOMPARE(shown->lines, QStringList{"Valoare&nbsp;incorecta&nbsp;pentru&nbsp;IDGOS."});
        // The cell still shows 1, the value stored before the refused edit.
        QCOMPARE(model->data(model->index(0, household)).toString().trimmed(), QString("1"));
    }

    // The roll filter works over the rows loaded: exact rolls (trailing blanks aside, case
    // respected), a trailing '*' for the leading part, kept across a change of table, and a
    // row whose roll is edited stays until the filter changes.
    void rollFilterWorksOverTheLoadedRows()
    {
        testing::StartedSession s;
        int id = 0;
        // Rolls 12, 123, 13, 12 and a1 in id order; every case below expects the matching rows in
        // that order.
        for (const char *rol : {"12", "123", "13", "12", "a1"})
            insertBalance(s.data(), ++id, rol, "Impozit pe cladiri");
        app::VerificationWindow w(*s);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.button("Baza Solduri")->click();
        QAbstractItemModel *model = w.tableGrid()->model();
        const int rol = columnOf(model, "ROL");
        auto shownRolls = [&] {
            QStringList out;
            for (int r = 0; r < model->rowCount(); ++r)
                out << model->data(model->index(r, rol)).toString().trimmed();
            return out;
        };
        // Each case sets the filter text and gives the rolls then shown. Examples: 12* keeps 12,
        // 123 and 12; 1* adds 13; A1 finds nothing because case counts; blank-padded 12 matches
        // like 12; empty shows all five.
        const struct {
            const char *typed;
            QStringList rolls;
        } cases[] = {
            {"12", {"12", "12"}}, {" 12 ", {"12", "12"}}, {"12*", {"12", "123", "12"}}, {"1*", {"12", "123", "13", "12"}},
            {"A1", {}},          {"a1", {"a1"}},         {"9", {}},                    {"", {"12", "123", "13", "12", "a1"}},
        };
        for (const auto &c : cases) {
            w.rollField()->setText(QString::fromLatin1(c.typed));
            QCOMPARE(shownRolls(), c.rolls);
        }

        // With 13 typed, switching to Baza Datorii and back must keep the filter applied to the
        // reloaded balances.
        w.rollField()->setText("13");
        w.button("Baza Datorii")->click();
        // The debts table has no rows in this session.
        QCOMPARE(model->rowCount(), 0);
        w.button("Baza Solduri")->click();
        QCOMPARE(shownRolls(), QStringList{"13"});
        // Changed to 14, the only row shown stays though it no longer matches 13, and typing 14 as
        // the filter keeps it as well.
        QVERIFY(model->setData(model->index(0, rol), "14", Qt::EditRole));
        QCOMPARE(shownRolls(), QStringList{"14"});
        w.rollField()->setText("14");
        QCOMPARE(shownRolls(), QStringList{"14"});
    }

    void halfEditedCellIsStoredWhenTheTableChanges()
    {
        testing::StartedSession s;
        insertBalance(s.data(), 1, "12", "Impozit pe cladiri");
        insertBalance(s.data(), 2, "13", "Impozit pe cladiri");
        app::VerificationWindow w(*s);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.button("Baza Solduri")->click();
        QCOMPARE(w.explanation(), QString("Baza de date cu soldurile ..."));
        app::Grid *grid = w.tableGrid();
        QCOMPARE(grid->model()->rowCount(), 2);

        // Filtering to 13 leaves only the second balance, so row 0 is that one.
        w.rollField()->setText("13");
        QCOMPARE(grid->model()->rowCount(), 1);

        const QModelIndex cell = grid->model()->index(0, columnOf(grid->model(), "SATUL"));
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        // The editor that edit opens takes the focus, so it is found as the focus widget.
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        editor->setText("VALE");
        w.button("Baza Datorii")->click(); // the edit is stored before the table changes
        QCOMPARE(w.explanation(), QString("Baza de date cu datoriile ..."));

        // A fresh Database reads SoldCalc.dbf to show VALE reached the file and not just the
        // model.
        engine::Database db;
        auto rs = db.query("SELECT SATUL FROM \"" + (s.data() / "SoldCalc.dbf").string() + "\" WHERE ROL=\"13\"");
        QCOMPARE(rs.text("SATUL"), std::string("VALE"));
    }
};

QTEST_MAIN(TestVerificationWindow)
#include "tst_verificationwindow.moc"
