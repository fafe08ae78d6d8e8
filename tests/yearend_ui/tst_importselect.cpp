// The new year's import from the windows: the choice in ImportSelect, the import under
// ImportExec with its boxes honoured, the dry run's report, and a failure shown with the
// data folder left as it was.

#include "session_fixture.h"
#include "ui_test_support.h"

#include "base/sql_quote.h"
#include "engine/database.h"
#include "storage/schema.h"
#include "storage/settings_store.h"
#include "yearend/ui/ImportExec.h"
#include "yearend/ui/ImportSelect.h"
#include "yearend/ui/NewYearActions.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include <fstream>
#include <map>
#include <sstream>

using namespace kadrela;
using kadrela::testing::answerMessage;
using kadrela::testing::whenModal;
using yearend::ui::ImportExec;
using yearend::ui::ImportSelect;
using yearend::ui::NewYearReportWindow;
namespace fs = std::filesystem;

namespace {

std::string table(const fs::path &data, const std::string &file) { return base::quoteSql(storage::tablePath(data, file)); }

std::map<std::string, std::string> snapshot(const fs::path &folder)
{
    std::map<std::string, std::string> out;
    for (const auto &e : fs::directory_iterator(folder)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        out[e.path().filename().string()] = s.str();
    }
    return out;
}

// Last year's folder: two households with unpaid buildings and a fine.
fs::path lastYear(const testing::TempDir &dir)
{
    const fs::path old = dir / "2012" / "Data";
    fs::create_directories(old);
    storage::createMissingTables(old, storage::SettingsStore());
    const engine::Database db;
    for (int id = 1; id <= 2; ++id) {
        const std::string i = std::to_string(id);
        db.execute("INSERT INTO " + table(old, "Gospodar.dbf") + " (IDGOS, SATUL, ROL, NUMEP, TIP, NOTAX) VALUES (" + i
                   + ", \"DEALU\", \"" + i + "\", \"POP ION\", \"FIZICA\", \"NU\")");
        db.execute("INSERT INTO " + table(old, "Pag8.dbf") + " (IDGOS) VALUES (" + i + ")");
        db.execute("INSERT INTO " + table(old, "SoldCalc.dbf") + " (IDRES, IDGOS, GRUPA, SUMA, REST, DATOR) VALUES (" + i + ", "
                   + i + ", \"Impozit pe cladiri\", 40, 40, 10)");
        db.execute("INSERT INTO " + table(old, "Datorii.dbf") + " (IDDAT, IDGOS, GRUPA, DENUM, SUMA, REST, REDUC, TIP) VALUES ("
                   + i + ", " + i + ", \"Amenzi\", \"Amenzi\", 0, 100, 0, \"M\")");
    }
    return old;
}

std::string value(const std::string &select, const char *field)
{
    auto rs = engine::Database().query(select);
    rs.first();
    return rs.eof() ? "<none>" : rs.text(field);
}

} // namespace

class TestImportSelect : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { testing::cancelPendingPollers(); }

    void theChosenBoxesDecideWhatTheImportCarries()
    {
        testing::StartedSession started;
        const fs::path old = lastYear(started.dir);
        QString caption, heading;
        bool allChecked = false;
        whenModal<ImportSelect>([&](ImportSelect *select) {
            caption = select->windowTitle();
            heading = select->findChild<QLabel *>()->text();
            allChecked = select->pagesBox()->isChecked() && select->arrearsBox()->isChecked() && select->feesBox()->isChecked();
            select->feesBox()->setChecked(false);
            select->acceptButton()->click();
        });
        QVERIFY(yearend::ui::importPreviousYear(nullptr, *started, old));
        QCOMPARE(caption, QString("Initializare An Nou"));
        QCOMPARE(heading, QString("Alegeti datele de preluat din 2012"));
        QVERIFY(allChecked);
        const fs::path data = started.data();
        // 40 + 10 unpaid, increases from 1 January and from the due date on 31 December 2012.
        QCOMPARE(value("SELECT LIN2 FROM " + table(data, "Pag8.dbf") + " WHERE IDGOS=2", "LIN2"), std::string("50"));
        QCOMPARE(value("SELECT Count(*) AS N FROM " + table(data, "Datorii.dbf"), "N"), std::string("0"));
        QCOMPARE(value("SELECT Count(*) AS N FROM " + table(data, "Gospodar.dbf"), "N"), std::string("2"));
    }

    void theDryRunShowsTheReportAndChangesNothing()
    {
        testing::StartedSession started;
        const fs::path old = lastYear(started.dir);
        const auto before = snapshot(started.data());
        int tabs = 0;
        QString current, firstGroup, carried;
        whenModal<ImportSelect>([&](ImportSelect *select) {
            whenModal<NewYearReportWindow>([&](NewYearReportWindow *report) {
                tabs = report->tabs()->count();
                current = report->tabs()->tabText(report->tabs()->currentIndex());
                auto *totals = qobject_cast<QTableWidget *>(report->tabs()->currentWidget());
                firstGroup = totals->item(0, 0)->text();
                carried = totals->item(0, 3)->text();
                whenModal<ImportSelect>([](ImportSelect *again) { QTest::keyClick(again, Qt::Key_Escape); });
                report->accept();
            });
            select->dryRunButton()->click();
        });
        QVERIFY(!yearend::ui::importPreviousYear(nullptr, *started, old));
        QCOMPARE(tabs, 5);
        QCOMPARE(current, QString("Totaluri"));
        QCOMPARE(firstGroup, QString("Impozit pe cladiri"));
        QCOMPARE(carried, QString("100"));
        QVERIFY(snapshot(started.data()) == before);
    }

    void acceptedAfterItsDryRunTheImportMustFindWhatTheDryRunShowed()
    {
        testing::StartedSession started;
        const fs::path old = lastYear(started.dir);
        const auto before = snapshot(started.data());
        auto refused = std::make_shared<testing::ShownMessage>();
        whenModal<ImportSelect>([&](ImportSelect *select) {
            whenModal<NewYearReportWindow>([&](NewYearReportWindow *report) {
                // Last year's balances change while the dry run's report is read.
                engine::Database().execute("UPDATE " + table(old, "SoldCalc.dbf") + " SET DATOR=DATOR+5 WHERE IDGOS=2");
                whenModal<ImportSelect>([&](ImportSelect *again) {
                    answerMessage("OK", refused);
                    again->acceptButton()->click();
                });
                report->accept();
            });
            select->dryRunButton()->click();
        });
        QVERIFY(!yearend::ui::importPreviousYear(nullptr, *started, old));
        QVERIFY(refused->shown);
        QVERIFY(refused->lines.join(QLatin1Char(' ')).replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
                    .contains(QStringLiteral("dupa simulare")));
        QVERIFY(snapshot(started.data()) == before);
    }

    void aFailureIsShownAndTheDataFolderStaysAsItWas()
    {
        testing::StartedSession started;
        const fs::path old = lastYear(started.dir);
        std::ofstream(old / "Debit.dbf", std::ios::binary | std::ios::trunc) << "not a table";
        const auto before = snapshot(started.data());
        whenModal<ImportSelect>([](ImportSelect *select) { select->acceptButton()->click(); });
        auto shown = answerMessage(QStringLiteral("OK"));
        QVERIFY(!yearend::ui::importPreviousYear(nullptr, *started, old));
        QVERIFY(shown->shown);
        const QString text = shown->lines.join(' ').replace("&nbsp;", " ");
        QVERIFY2(text.startsWith("Importul NU s-a facut!"), qPrintable(text));
        QVERIFY2(text.contains("nicio modificare"), qPrintable(text));
        QVERIFY(snapshot(started.data()) == before);
    }
};

QTEST_MAIN(TestImportSelect)
#include "tst_importselect.moc"
