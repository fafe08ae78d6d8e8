/*
 * Runs the import of the agricultural register along two paths: a manual one that unpacks a .rg1
 * archive into a work folder, and an automatic daily one that copies a register folder into its
 * own work folder. Both read that copy through prepare, then hand it to importPrepared, which
 * rejects duplicated rolls and either only plans (dry run) or copies the data folder to DataOld,
 * locks the import tables, plans again, compares the plan with the report shown after the dry run
 * and applies it. Each path holds the register import lock while its work folder is in use, and a
 * destructor removes that folder on the returns that follow. decideAutoUpdate and the AutoRADate
 * setting make the automatic path run at most once a day.
 */
#include "yearend/ra_run.h"

#include "base/file_lock.h"
#include "base/ini_file.h"
#include "base/text.h"
#include "engine/transaction.h"
#include "register/locality_list.h"
#include "storage/backup.h"
#include "storage/backup_archive.h"
#include "storage/data_folder.h"
#include "storage/progress_scope.h"
#include "storage/settings_store.h"
#include "yearend/ra_source.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <stdexcept>

namespace kadrela::yearend {

namespace fs = std::filesystem;

namespace {

// The messages of one of the two ways in.
struct Titles {
    const char *empty;      // an empty register
    std::string emptyText;
    const char *duplicates; // duplicated rolls
    const char *failed;     // an import that failed
};

// The manual titles serve importArchive and the automatic ones runAutoUpdate; the "\r" in the
// empty text is the line break of the shown message.
const Titles manualTitles{"Preluare date", "Baza de date specificata este goala\rsau nu are trecut numarul unic de ROL!",
                          "Problema in baza RA", "Preluare date"};
const Titles automaticTitles{"Actualizare din RA",
                             "Baza de date specificata este goala\rsau nu are trecut numarul unic de ROL!",
                             "Problema in baza RA 2010", "Actualizare din RA"};

// Errors go into ec instead of being thrown. The result is true only when removal reported no
// error and the folder is gone afterwards, so a folder that never existed also counts as removed.
bool removeFolder(const fs::path &folder)
{
    std::error_code ec;
    fs::remove_all(folder, ec);
    return !ec && !fs::exists(folder, ec);
}

// The data folder copied file by file into DataOld, deleted and made anew first.
bool copyToDataOld(const storage::Folders &folders)
{
    const fs::path old = dataOldFolder(folders);
    std::error_code ec;
    // The folder was just removed, so create_directories returning false means it could not be
    // made; the copy is then not attempted.
    if (!removeFolder(old) || !fs::create_directories(old, ec))
        return false;
    return storage::copyFolder(folders.data, old);
}

struct Prepared {
    RaDatabase database;
    bool ok = false;
};

// Reads and counts the register's copy; the empty message when nothing is left to import.
Prepared prepare(storage::Interaction &ui, const fs::path &registerFolder, int fiscalYear, const Titles &titles)
{
    // ok stays false on every early return; the message has already been shown, so callers only
    // return.
    Prepared p;
    try {
        storage::ProgressScope progress(ui, "Pregatire baza...");
        // Reading is a single step: the bar jumps from 0 to its maximum of 5 once readRegister
        // returns.
        ui.progressSetMaximum(5);
        p.database = readRegister(registerFolder, fiscalYear);
        ui.progressSetPosition(5);
    } catch (const std::exception &e) {
        ui.error(titles.failed, e.what());
        return p;
    }
    if (p.database.count() == 0) {
        ui.error(titles.empty, titles.emptyText);
        return p;
    }
    p.ok = true;
    return p;
}

// The duplicate check, then the plan (dry run) or the import in one transaction.
RaRun importPrepared(storage::Interaction &ui, const storage::Folders &folders, const RaDatabase &database,
                     const RaOptions &options, const reg::PageDefaults &defaults, bool dryRun, int fiscalYear,
                     const Titles &titles, const std::function<void()> &beforeImport, const std::string &shownReport)
{
    RaRun run;
    // Duplicated rolls stop both the dry run and the real run before anything is planned or
    // copied.
    run.duplicates = findDuplicates(database);
    if (!run.duplicates.empty()) {
        ui.error(titles.duplicates, duplicateMessage(run.duplicates));
        return run;
    }
    // The dry run reads the live tables without a transaction and without the DataOld copy, so it
    // writes nothing.
    if (dryRun) {
        try {
            run.plan = planImport(folders.data, database, options, defaults, fiscalYear);
            run.outcome = RaRun::Outcome::DryRun;
        } catch (const std::exception &e) {
            run.outcome = RaRun::Outcome::Failed;
            run.error = e.what();
            ui.error(titles.failed, run.error);
        }
        return run;
    }
    // The copy is made before any write, so DataOld holds the data as it stood before this import;
    // if the copy fails, the import never starts.
    if (!copyToDataOld(folders)) {
        run.outcome = RaRun::Outcome::Failed;
        run.error = "Copia datelor in " + dataOldFolder(folders).string() + " nu a reusit!";
        ui.error(titles.failed, run.error + "\rPreluarea nu s-a facut; datele au ramas neschimbate.");
        return run;
    }
    // Runs after the DataOld copy and before the tables are locked.
    if (beforeImport)
        beforeImport();
    try {
        storage::ProgressScope progress(ui);
        // The tables are locked before the plan reads them, so that what is written is what
        // was planned on the tables as they stand.
        engine::Transaction tx(importTables(folders.data));
        ui.progressDescribe("Identificare ...");
        run.plan = planImport(folders.data, database, options, defaults, fiscalYear);
        // shownReport is the report text from the dry run. If the fresh plan gives a different
        // text, for example because a household was edited between the proof and the import, the
        // throw comes before applyImport and nothing is written.
        if (!shownReport.empty() && reportText(run.plan) != shownReport)
            throw std::runtime_error("Datele programului s-au schimbat dupa proba; faceti proba din nou");
        applyImport(folders.data, run.plan, &ui);
        // Only reached after applyImport returns; any exception before it lands in the handler
        // below, which reports the data as unchanged.
        tx.commit();
    } catch (const std::exception &e) {
        run.outcome = RaRun::Outcome::Failed;
        run.error = e.what();
        ui.error(titles.failed, run.error + "\rPreluarea nu s-a facut; datele au ramas neschimbate.");
        return run;
    }
    // The outcome is set before the locality list is written, so a failure there is shown but does
    // not turn the run into Failed.
    run.outcome = RaRun::Outcome::Imported;
    // The register's list of localities, with those the import brought. The import stands
    // without it: start-up writes the list again on the next day's first start.
    try {
        reg::LocalityList::build(folders.data).save(folders.data);
    } catch (const std::exception &e) {
        ui.error(titles.failed, std::string("Lista localitatilor (Sate.lst) nu a putut fi scrisa: ") + e.what());
    }
    return run;
}

// The comparison is case-insensitive: both "date.RG1" and "date.rg1" pass.
bool hasRg1Extension(const fs::path &file)
{
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".rg1";
}

} // namespace

fs::path manualWorkFolder(const storage::Folders &folders)
{
    return storage::registerImportFolder(folders);
}

fs::path automaticWorkFolder(const storage::Folders &folders)
{
    return storage::registerUpdateFolder(folders);
}

// DataOld lives under the application folder, not under the data folder it copies.
fs::path dataOldFolder(const storage::Folders &folders)
{
    return folders.application / "DataOld";
}

RaRun importArchive(storage::Interaction &ui, const storage::Folders &folders, const fs::path &archive,
                    const RaChooser &choose, const reg::PageDefaults &defaults, int fiscalYear)
{
    RaRun run;
    std::error_code ec;
    // The file is checked before the lock is taken or the work folder is touched.
    if (!fs::is_regular_file(archive, ec) || !hasRg1Extension(archive)) {
        ui.error("Preluare date", "Fisierul " + archive.string() + " nu este salvare a Registrului Agricol 2010!");
        return run;
    }
    // Held while the work folder is in use: a start-up meanwhile leaves it alone, and
    // removes it when a killed import left it.
    const base::ExclusiveFileLock importing(storage::registerImportLock(folders), "Temp/RA");
    const fs::path work = manualWorkFolder(folders);
    // Declared after the lock, so it is destroyed first: the work folder is removed while the lock
    // is still held, on every return below.
    struct Cleanup {
        fs::path folder;
        ~Cleanup() { removeFolder(folder); }
    } cleanup{work};
    // A folder left by an earlier run is cleared. Errors here are ignored; a folder that cannot be
    // used shows up as a failed unpack.
    removeFolder(work);
    fs::create_directories(work, ec);
    std::optional<fs::path> tables;
    try {
        storage::ProgressScope progress(ui, "Despachetare baza de date...");
        storage::unpackArchive(
            archive, work, [&](int count) { ui.progressSetMaximum(count); }, [&](int) { ui.progressStep(); });
        tables = findRegisterTables(work);
    } catch (const std::exception &) {
        tables.reset();
    }
    if (!tables) {
        ui.error("Preluare date RA 2010", "Preluare esuata !");
        return run;
    }
    Prepared prepared = prepare(ui, *tables, fiscalYear, manualTitles);
    if (!prepared.ok)
        return run;
    // The chooser gets the year and the number of households read; an empty choice means the user
    // cancelled, and run keeps its default outcome.
    const std::optional<RaChoice> choice = choose(fiscalYear, prepared.database.count());
    if (!choice)
        return run;
    run = importPrepared(ui, folders, prepared.database, choice->options, defaults, choice->dryRun, fiscalYear,
                         manualTitles, {}, choice->shownReport);
    // refused() adds rejected households and values left out. For example, 2 rejected households
    // and 3 values left out give a warning with 5.
    if (run.outcome == RaRun::Outcome::Imported && run.plan.totals.refused() == 0)
        ui.information("Preluare date", "Preluarea s-a incheiat cu succes !");
    else if (run.outcome == RaRun::Outcome::Imported)
        ui.message("Preluare date",
                   "Preluarea s-a incheiat, dar " + std::to_string(run.plan.totals.refused())
                       + " gospodarii sau valori au fost respinse; vedeti raportul preluarii.",
                   storage::ButtonOk, storage::KindWarning);
    return run;
}

// Stop means nothing to do today: the switch is off, the database is not local, or AutoRADate
// already holds today's day number (compared after trimming). Wait covers a modal window, the
// admin lock, or a time of day not yet reached.
AutoTick decideAutoUpdate(const storage::Switches &switches, bool databaseIsLocal, const std::string &lastDay,
                          base::Clock::TimePoint now, bool modalWindowOpen)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const base::Date today = *base::Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    if (!switches.autoUpdate || !databaseIsLocal || base::trim(lastDay) == std::to_string(today.dayNumber()))
        return AutoTick::Stop;
    // Not while the administrator holds the data: the update waits for the lock to end.
    if (modalWindowOpen || switches.adminLocked)
        return AutoTick::Wait;
    // An unreadable or missing time falls back to "00:00:00", so the update runs at the first tick
    // of the day. Zero-padded HH:MM:SS text sorts like the time itself: "09:05:00" >= "08:30:00"
    // gives Run.
    const std::string wanted = storage::normaliseTimeText(switches.autoUpdateTime).value_or("00:00:00");
    char nowText[16];
    std::snprintf(nowText, sizeof nowText, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return std::string(nowText) >= wanted ? AutoTick::Run : AutoTick::Wait;
}

std::string lastAutoUpdateDay(const fs::path &dataDir)
{
    // Read back as text and compared with the day number that recordAutoUpdateDay writes to the
    // same SERVER key.
    return base::IniFile(storage::settingsIniPath(dataDir)).read("SERVER", "AutoRADate");
}

void recordAutoUpdateDay(const fs::path &dataDir, base::Date day)
{
    base::IniFile(storage::settingsIniPath(dataDir)).write("SERVER", "AutoRADate", std::to_string(day.dayNumber()));
}

RaRun runAutoUpdate(storage::Interaction &ui, const storage::Folders &folders, const fs::path &registerFolder,
                    const reg::PageDefaults &defaults, bool dryRun, int fiscalYear,
                    const std::function<void()> &beforeImport, const std::function<void()> &afterImport,
                    const std::string &shownReport)
{
    RaRun run;
    // Takes the same lock as importArchive, so the two paths do not run at once.
    const base::ExclusiveFileLock importing(storage::registerImportLock(folders), "Temp/ActualizareRA");
    const fs::path work = automaticWorkFolder(folders);
    // This return comes before Finish exists, so the day is not recorded and the next tick tries
    // again.
    if (!removeFolder(work)) {
        ui.error("Actualizare Taxe din RA", "Directorul " + work.string() + " nu poate fi sters!");
        return run;
    }
    // From here on the day counts as done, whatever happens: a failing update is not tried
    // again every minute.
    struct Finish {
        fs::path folder;
        fs::path dataDir;
        bool record;
        ~Finish()
        {
            removeFolder(folder);
            if (!record)
                return;
            try {
                recordAutoUpdateDay(dataDir, base::Date::today());
            } catch (const std::exception &) {
                // A settings file that cannot be written now is read again at the next tick:
                // the update then runs once more rather than the program ending here.
            }
        }
    } finish{work, folders.data, !dryRun};
    std::error_code ec;
    fs::create_directories(work, ec);
    // A failure to make the folder or to copy the register is reported as the folder not holding
    // the register database.
    if (ec || !storage::copyFolder(registerFolder, work)) {
        ui.error("Actualizare din RA", "Baza de date " + registerFolder.string() + "\rNU este de la RA 2010-2014!");
        return run;
    }
    Prepared prepared = prepare(ui, work, fiscalYear, automaticTitles);
    if (!prepared.ok)
        return run;
    // The automatic path always takes the default options, with both land and buildings taken
    // over.
    run = importPrepared(ui, folders, prepared.database, RaOptions{}, defaults, dryRun, fiscalYear, automaticTitles,
                         beforeImport, shownReport);
    // afterImport runs only after a committed import, never after a dry run or a failure.
    if (run.outcome == RaRun::Outcome::Imported && afterImport)
        afterImport();
    return run;
}

} // namespace kadrela::yearend
