#pragma once
// The two ways the register's data come in: the manual import from a saved archive (".rg1")
// and the daily automatic update from the register's data folder. Both read a copy of the
// register, check it, take a copy of the data folder into "DataOld" and import in one
// transaction (a failure changes nothing, and the message says so); both can run dry, which
// changes nothing at all and hands back the report of what the real run would do.

#include "base/clock.h"
#include "register/page_values.h"
#include "storage/data_folder.h"
#include "storage/interaction.h"
#include "storage/switches.h"
#include "yearend/ra_import.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::yearend {

// What the choice window "Preluare Date RA 2010" gives: what to take, and whether only as a
// dry run.
struct RaChoice {
    RaOptions options;
    bool dryRun = false;
    // The report of the dry run the person accepted ("" when none): the real run writes only
    // when it plans exactly that, and otherwise stops with nothing changed.
    std::string shownReport;
};
// Given the fiscal year and the count, the person's choice, or nullopt for "&Renunt".
using RaChooser = std::function<std::optional<RaChoice>(int fiscalYear, int count)>;

struct RaRun {
    enum class Outcome {
        Stopped,  // a message stopped it (a bad file, an empty register, duplicates, given up)
        Failed,   // the import failed; the data folder is as it was
        DryRun,   // the plan was made; nothing changed
        Imported, // the plan was written
    };
    Outcome outcome = Outcome::Stopped;
    RaPlan plan;
    std::vector<DuplicateGroup> duplicates; // every duplicated roll, when they stopped it
    std::string error;                      // the engine's text of a failure
};

// The working folders, inside the Temp folder of the application folder.
std::filesystem::path manualWorkFolder(const storage::Folders &folders);    // Temp/RA
std::filesystem::path automaticWorkFolder(const storage::Folders &folders); // Temp/ActualizareRA
// The copy of the data folder taken before an import.
std::filesystem::path dataOldFolder(const storage::Folders &folders);       // <application>/DataOld

// "Preluare date din Duravova Redaduz 2010-2014": the archive must exist and end in ".rg1";
// it is unpacked ("Despachetare baza de date...") into the manual work folder, read and
// counted ("Pregatire baza..."), the choice is asked, duplicates are refused, then the
// import (or, when the choice says so, its dry run). The work folder is removed at the end in every case.
RaRun importArchive(storage::Interaction &ui, const storage::Folders &folders, const std::filesystem::path &archive,
                    const RaChooser &choose, const reg::PageDefaults &defaults, int fiscalYear);

// What the main window's minute timer does at a tick.
enum class AutoTick {
    Wait, // not yet: the timer starts again
    Stop, // nothing to do for the rest of the run (switched off, shared database, done today)
    Run,  // the update runs now
};
// AUTORA on, a local database, the day of the last update (AutoRADate, "" when never) not
// today and the time of day at or past ORAAUTORA: Run; before that hour: Wait; else Stop.
// The administration lock on means Wait too: the update changes stored data.
// A modal window open (the cashier's desk, a dialog) means Wait whatever the rest: the
// update never runs under a person's open window.
AutoTick decideAutoUpdate(const storage::Switches &switches, bool databaseIsLocal, const std::string &lastDay,
                          base::Clock::TimePoint now, bool modalWindowOpen);

// AutoRADate of the settings file (section SERVER): the day number of the last update, "".
std::string lastAutoUpdateDay(const std::filesystem::path &dataDir);
void recordAutoUpdateDay(const std::filesystem::path &dataDir, base::Date day);

// The daily update: the register's folder (CALEAUTORA) copied into the automatic work folder,
// read and counted, duplicates refused, then (real run) the DataOld copy, beforeImport (the
// main window logs out), the import with both land and buildings, and afterImport (the
// transfer of every locality to payment). A real run records today as AutoRADate whenever
// it got as far as the work folder, also when it failed; the work folder is removed.
// shownReport: as RaChoice's, the report of a dry run the real run must come to.
RaRun runAutoUpdate(storage::Interaction &ui, const storage::Folders &folders, const std::filesystem::path &registerFolder,
                    const reg::PageDefaults &defaults, bool dryRun, int fiscalYear,
                    const std::function<void()> &beforeImport = {}, const std::function<void()> &afterImport = {},
                    const std::string &shownReport = {});

} // namespace kadrela::yearend
