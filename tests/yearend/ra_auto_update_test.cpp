// The daily update from the register's folder: when the minute timer runs it (once a day,
// at or after the set hour, never under an open window), and one run: the copy of the data
// folder, the import of land and buildings, the transfer afterwards, the day recorded.

#include "ra_fixture_data.h"

#include "base/clock.h"
#include "yearend/ra_run.h"

#include <algorithm>
#include <ctime>

namespace kadrela::testing {
namespace {

using yearend::AutoTick;

// Builds a local time point from calendar fields; tm_isdst = -1 lets mktime choose daylight saving
// itself, so an hour such as 14:00 stays 14:00 on the local clock.
base::Clock::TimePoint at(int year, int month, int day, int hour, int minute)
{
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
}

// Each case calls decideAutoUpdate on 4 March 2013 with its own hour, minute, last day and
// open-window flag, and expects Wait, Run or Stop.
TEST(RaAutoUpdateSchedule, RunsOnceADayAtTheFirstTickAtOrAfterTheHour)
{
    storage::Switches on;
    on.autoUpdate = true;
    on.autoUpdateTime = "14:00:00";
    storage::Switches off = on;
    off.autoUpdate = false;
    // The last day is compared as a day number in text form, the same form lastAutoUpdateDay
    // returns after a run; an empty string stands for never run.
    const std::string today = std::to_string(base::Date::fromYmd(2013, 3, 4)->dayNumber());
    const std::string yesterday = std::to_string(base::Date::fromYmd(2013, 3, 3)->dayNumber());
    struct Case {
        const char *name;
        // Held by reference: on and off live until the loop ends, so the cases can share them.
        const storage::Switches &switches;
        bool local;
        std::string lastDay;
        int hour, minute;
        bool modal;
        AutoTick expected;
    } cases[] = {
        {"13:58 waits", on, true, yesterday, 13, 58, false, AutoTick::Wait},
        {"14:00 runs", on, true, yesterday, 14, 0, false, AutoTick::Run},
        {"later the same day runs when never run", on, true, "", 17, 30, false, AutoTick::Run},
        {"done today stops", on, true, today, 14, 1, false, AutoTick::Stop},
        {"switched off stops", off, true, yesterday, 14, 0, false, AutoTick::Stop},
        {"a shared database stops", on, false, yesterday, 14, 0, false, AutoTick::Stop},
        {"an open window waits for the next tick", on, true, yesterday, 14, 0, true, AutoTick::Wait},
    };
    for (const Case &c : cases)
        EXPECT_EQ(yearend::decideAutoUpdate(c.switches, c.local, c.lastDay, at(2013, 3, 4, c.hour, c.minute), c.modal),
                  c.expected)
            << c.name;
}

class RaAutoUpdateTest : public RaImportFixture {};

TEST_F(RaAutoUpdateTest, OneRunImportsTransfersAndRecordsTheDaySoTheNextTickStops)
{
    const auto registerFolder = dir.path() / "RA" / "DATA";
    town().write(registerFolder);
    // The clock is fixed at 14:00 on 4 March, so the day recorded by the run is known and the
    // later decisions at 14:01 and the next day can be checked against it.
    base::Clock::set(at(2013, 3, 4, 14, 0));
    storage::Switches switches;
    switches.autoUpdate = true;
    switches.autoUpdateTime = "14:00:00";
    switches.autoUpdateFolder = registerFolder.string();
    ASSERT_EQ(yearend::decideAutoUpdate(switches, true, yearend::lastAutoUpdateDay(folders.data), base::Clock::now(), false),
              AutoTick::Run);

    // The dry run neither changes the data nor counts as the day's run.
    const auto before = dataFiles();
    // The true argument asks for a dry run; the real run below passes false and adds the logout
    // and transfer callbacks.
    const auto dry = yearend::runAutoUpdate(ui, folders, registerFolder, reg::PageDefaults{}, true, RaYear);
    ASSERT_EQ(dry.outcome, yearend::RaRun::Outcome::DryRun);
    EXPECT_EQ(dataFiles(), before);
    EXPECT_EQ(yearend::lastAutoUpdateDay(folders.data), "");

    std::vector<std::string> steps;
    // The callbacks only record their order; the transfer one also checks the copy of the data
    // folder while the import has already written.
    const auto run = yearend::runAutoUpdate(
        ui, folders, registerFolder, reg::PageDefaults{}, false, RaYear,
        [&] { steps.push_back("logout"); },
        [&] {
            steps.push_back("transfer");
            // The copy was taken before anything was written.
            EXPECT_NE(readFile(yearend::dataOldFolder(folders) / "Gospodar.dbf").find("Popescu I."), std::string::npos);
        });
    ASSERT_EQ(run.outcome, yearend::RaRun::Outcome::Imported) << (ui.messages.empty() ? "" : ui.messages.back().text);
    EXPECT_EQ(yearend::reportText(run.plan), yearend::reportText(dry.plan));
    EXPECT_EQ(steps, (std::vector<std::string>{"logout", "transfer"}));
    // Each step's progress window is hidden again: as many hides as shows, the last call a hide.
    const auto calls = [&](const char *call) { return std::count(ui.progressLog.begin(), ui.progressLog.end(), call); };
    EXPECT_EQ(calls("show"), calls("hide"));
    ASSERT_FALSE(ui.progressLog.empty());
    EXPECT_EQ(ui.progressLog.back(), "hide");
    EXPECT_EQ(household(7).text("NUMEP"), "Popescu Ion");
    EXPECT_DOUBLE_EQ(page("Pag2.dbf", 7).number("C1S"), 80); // both land and buildings are taken
    EXPECT_DOUBLE_EQ(page("Pag1.dbf", 7).number("L1B"), 1.25);
    EXPECT_FALSE(std::filesystem::exists(yearend::automaticWorkFolder(folders)));
    // One minute later on the same day the recorded day stops the timer; on the next day at the
    // set hour it runs again.
    EXPECT_EQ(yearend::decideAutoUpdate(switches, true, yearend::lastAutoUpdateDay(folders.data),
                                        at(2013, 3, 4, 14, 1), false),
              AutoTick::Stop);
    EXPECT_EQ(yearend::decideAutoUpdate(switches, true, yearend::lastAutoUpdateDay(folders.data),
                                        at(2013, 3, 5, 14, 0), false),
              AutoTick::Run);
    base::Clock::reset();
}

TEST_F(RaAutoUpdateTest, AFailedRunStillCountsAsTheDaysRun)
{
    base::Clock::set(at(2013, 3, 4, 14, 0));
    // Household 30 repeats roll 12 of volume 1, already used by household 10, so the import stops
    // before writing.
    RaFixture duplicated = town();
    duplicated.household(30, 1, "12", "Alt Popescu");
    const auto registerFolder = dir.path() / "RA";
    duplicated.write(registerFolder);
    const auto before = dataFiles();
    const auto run = yearend::runAutoUpdate(ui, folders, registerFolder, reg::PageDefaults{}, false, RaYear);
    EXPECT_EQ(run.outcome, yearend::RaRun::Outcome::Stopped);
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().title, "Problema in baza RA 2010");
    auto after = dataFiles();
    // Kadrela.set is left out of the comparison; every other file of the data folder must keep its
    // bytes.
    after.erase("Kadrela.set");
    auto expected = before;
    expected.erase("Kadrela.set");
    EXPECT_EQ(after, expected);
    // Even the stopped run records today's day number, so the timer does not try again until the
    // next day.
    EXPECT_EQ(yearend::lastAutoUpdateDay(folders.data), std::to_string(base::Date::today().dayNumber()));
    base::Clock::reset();
}

} // namespace
} // namespace kadrela::testing
