// The register import's windows: the choice refuses taking nothing, the report shows every
// roll, the menu's import tried first and then taken with "&Preia acum", and the main
// window's minute timer runs the daily update once, at the first tick at
// or after the set hour, never under an open modal window.

#include "ra_fixture.h"
#include "session_fixture.h"
#include "ui_test_support.h"

#include "app/ui/FieldBalloon.h"
#include "app/ui/MessageDialog.h"
#include "app/ui/MainWindow.h"
#include "base/clock.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "storage/schema.h"
#include "yearend/ra_run.h"
#include "yearend/ui/RaActions.h"
#include "yearend/ui/RaChoiceWindow.h"
#include "yearend/ui/RaReportWindow.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

#include <ctime>

using namespace kadrela;

namespace {

// Local time on 4 March 2013 at the given hour and minute (tm_mon counts from 0); tm_isdst -1 lets
// mktime decide daylight saving time.
base::Clock::TimePoint at(int hour, int minute)
{
    std::tm tm{};
    tm.tm_year = 2013 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 4;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

} // namespace

class TestRaWindows : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        testing::cancelPendingPollers();
        // Undoes base::Clock::set so a fixed time cannot leak into the next test.
        base::Clock::reset();
    }

    void choiceRefusesTakingNothing()
    {
        yearend::ui::RaChoiceWindow window(2013, 42);
        window.show();
        // The second constructor argument, 42, is the count the window shows in its NumarPozitii
        // label.
        QCOMPARE(window.findChild<QLabel *>(QStringLiteral("NumarPozitii"))->text(), QStringLiteral("42"));
        QVERIFY(window.landBox()->isChecked());
        QVERIFY(window.buildingsBox()->isChecked());
        window.landBox()->setChecked(false);
        window.buildingsBox()->setChecked(false);
        // With both boxes cleared, the take button keeps the window open and shows a balloon
        // instead of accepting.
        window.takeButton()->click();
        QVERIFY(window.isVisible());
        auto *balloon = app::FieldBalloon::current();
        QVERIFY(balloon);
        QCOMPARE(balloon->text(), QStringLiteral("Nu ati selectat nimic!"));
        window.buildingsBox()->setChecked(true);
        window.dryRunBox()->setChecked(true);
        window.takeButton()->click();
        // One ticked box is enough to accept, and the returned options follow the boxes exactly.
        QCOMPARE(window.result(), int(QDialog::Accepted));
        QVERIFY(!window.options().land);
        QVERIFY(window.options().buildings);
        QVERIFY(window.dryRun());
    }

    void reportListsEveryRollAndOffersTheImportAfterADryRun()
    {
        yearend::RaPlan plan;
        // One roll is changed and one is rejected, matching the counts set in totals.
        plan.rolls.push_back({"BRAN", "12", 10, 7, "Pop Ion", yearend::RaStatus::Changed, "Gospodar(NUMEP)", ""});
        plan.rolls.push_back({"BRAN", "0", 12, 0, "", yearend::RaStatus::Rejected, "", "ROL necompletat"});
        plan.totals.changed = 1;
        plan.totals.rejected = 1;
        yearend::ui::RaReportWindow dry(plan, true);
        QCOMPARE(dry.table()->rowCount(), 2);
        QCOMPARE(dry.table()->item(0, 3)->text(), QStringLiteral("modificat"));
        QCOMPARE(dry.table()->item(1, 7)->text(), QStringLiteral("ROL necompletat"));
        QVERIFY(dry.totals()->text().contains(QStringLiteral("Respinse: 1")));
        // Only the dry-run report offers the import button; the report of a real import has none.
        QVERIFY(dry.importButton());
        yearend::ui::RaReportWindow real(plan, false);
        QVERIFY(!real.importButton());
    }

    void manualImportShowsTheDryRunThenImportsWhatItShowed()
    {
        testing::StartedSession s;
        testing::RaFixture ra;
        ra.volume(1, "BRAN", 1);
        ra.household(10, 1, "12", "Pop Ion", "1800101080011", "Morii", "3");
        const auto archive = s.dir.path() / "ra.rg1";
        ra.pack(archive);
        const engine::Database db;
        const std::string gospodar = base::quoteSql(storage::tablePath(s.data(), "Gospodar.dbf"));
        auto households = [&] {
            auto rs = db.query("SELECT Count(*) AS N FROM " + gospodar);
            rs.first();
            return static_cast<int>(rs.number("N"));
        };

        QString dryStatus, realStatus;
        int householdsUnderDryRun = -1;
        auto done = std::make_shared<testing::ShownMessage>();
        // Each handler is registered before the action that opens the next modal window: file
        // dialog, choice, dry-run report, then the real report.
        testing::whenModal<QFileDialog>([&](QFileDialog *dialog) {
            testing::whenModal<yearend::ui::RaChoiceWindow>([&](yearend::ui::RaChoiceWindow *choice) {
                testing::whenModal<yearend::ui::RaReportWindow>([&](yearend::ui::RaReportWindow *dry) {
                    dryStatus = dry->table()->item(0, 3)->text();
                    // Counted while the dry-run report is open: 0 shows the dry run wrote no
                    // household.
                    householdsUnderDryRun = households();
                    testing::answerMessage("OK", done);
                    testing::whenModal<yearend::ui::RaReportWindow>([&](yearend::ui::RaReportWindow *real) {
                        realStatus = real->table()->item(0, 3)->text();
                        QVERIFY(!real->importButton());
                        // Closing the real report ends the chain, so importFromArchive returns.
                        real->reject();
                    });
                    dry->importButton()->click();
                });
                choice->dryRunBox()->setChecked(true);
                choice->takeButton()->click();
            });
            testing::chooseInFileDialog(dialog, QString::fromStdString(archive.string()));
        });
        QWidget parent;
        yearend::ui::importFromArchive(&parent, *s);

        QCOMPARE(dryStatus, QStringLiteral("adaugat"));
        QCOMPARE(householdsUnderDryRun, 0);
        QVERIFY(done->shown);
        QCOMPARE(done->heading, QStringLiteral("Preluare date"));
        QCOMPARE(done->lines.join(QLatin1Char(' ')).replace(QStringLiteral("&nbsp;"), QStringLiteral(" ")),
                 QStringLiteral("Preluarea s-a incheiat cu succes !"));
        QCOMPARE(realStatus, QStringLiteral("adaugat"));
        QCOMPARE(households(), 1);
        // The import leaves a DataOld copy of the data in the application folder.
        QVERIFY(std::filesystem::exists(s.session->folders().application / "DataOld" / "Gospodar.dbf"));
    }

    void timerRunsTheUpdateOnceAtTheFirstTickAfterTheHour()
    {
        testing::StartedSession s;
        const auto registerFolder = s.dir.path() / "RA";
        testing::RaFixture ra;
        ra.volume(1, "BRAN", 1);
        ra.household(10, 1, "12", "Pop Ion");
        ra.write(registerFolder);
        auto &switches = s.session->settings.switches;
        switches.autoUpdate = true;
        switches.autoUpdateTime = "14:00:00";
        switches.autoUpdateFolder = registerFolder.string();

        app::MainWindow window;
        int registers = 0;
        // Counts each call of the callback; the returned updater exposes its timer, runs and tick.
        auto *updater = yearend::ui::connectRaActions(window, *s, [&](QWidget *) { ++registers; });
        QVERIFY(updater->timer()->isActive());
        QCOMPARE(updater->timer()->interval(), 60 * 1000);

        // At 13:58 the hour has not come, so the tick does nothing and the timer keeps running.
        base::Clock::set(at(13, 58));
        updater->tick();
        QCOMPARE(updater->runs(), 0);
        QVERIFY(updater->timer()->isActive());

        // 14:00 with the cashier's window (any modal window) open: the next tick, not now.
        base::Clock::set(at(14, 0));
        // exec blocks, and the whenModal handler runs while this dialog is the open modal window,
        // so that tick falls at 14:00 under a modal window.
        QDialog cashier;
        bool tickedUnderModal = false;
        testing::whenModal<QDialog>([&](QDialog *d) {
            updater->tick();
            tickedUnderModal = true;
            d->reject();
        });
        cashier.exec();
        QVERIFY(tickedUnderModal);
        QCOMPARE(updater->runs(), 0);

        // 14:01 is the first tick at or after the hour with no modal window open, so the update
        // runs once.
        base::Clock::set(at(14, 1));
        updater->tick();
        QCOMPARE(updater->runs(), 1);
        QCOMPARE(registers, 1);
        // The day of the run is stored as the day number of 4 March 2013.
        QCOMPARE(yearend::lastAutoUpdateDay(s.data()), std::to_string(base::Date::fromYmd(2013, 3, 4)->dayNumber()));
        QVERIFY(std::filesystem::exists(s.session->folders().application / "DataOld"));

        // Later ticks on the same day, even hours later, do not run the update again, and the
        // timer stays active.
        base::Clock::set(at(14, 2));
        updater->tick();
        base::Clock::set(at(18, 0));
        updater->tick();
        QCOMPARE(updater->runs(), 1);
        QCOMPARE(registers, 1);
        QVERIFY(updater->timer()->isActive());
    }
};

QTEST_MAIN(TestRaWindows)
#include "tst_rawindows.moc"
