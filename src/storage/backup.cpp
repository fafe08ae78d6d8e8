#include "storage/backup.h"

#include "base/text.h"
#include "engine/transaction.h"
#include "storage/backup_archive.h"
#include "storage/journal.h"

#include <fstream>
#include <random>
#include <system_error>
#include <vector>

namespace kadrela::storage {

namespace fs = std::filesystem;

namespace {

fs::path freshFolder(const fs::path &parent, const std::string &stem)
{
    std::random_device rd;
    for (;;) {
        fs::path p = parent / (stem + std::to_string(rd() % 1000000000u));
        if (!fs::exists(p))
            return p;
    }
}

// Shows the progress window for the lifetime of the object.
class ProgressScope {
public:
    ProgressScope(Interaction *ui, const std::string &text) : m_ui(ui)
    {
        if (m_ui) {
            m_ui->progressShow();
            m_ui->progressDescribe(text);
        }
    }
    ~ProgressScope()
    {
        if (m_ui)
            m_ui->progressHide();
    }
    ProgressScope(const ProgressScope &) = delete;
    ProgressScope &operator=(const ProgressScope &) = delete;

    void maximum(int n)
    {
        if (m_ui)
            m_ui->progressSetMaximum(n);
    }
    void step()
    {
        if (m_ui)
            m_ui->progressStep();
    }

private:
    Interaction *m_ui;
};

bool canWriteIn(const fs::path &folder)
{
    const fs::path probe = folder / "Test.txt";
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
    }
    std::error_code ec;
    fs::remove(probe, ec);
    return true;
}

} // namespace

bool packDatabase(Interaction &ui, const fs::path &archive, const fs::path &localDataFolder)
{
    try {
        {
            const std::vector<ArchiveSource> sources = backupSources(localDataFolder);
            ProgressScope progress(&ui, "Salvez datele actuale...");
            progress.maximum(static_cast<int>(sources.size()));
            writeArchive(archive, sources, [&](int) { progress.step(); });
        }
        ui.information("Informatie", "Salvare incheiata cu succes !");
        return true;
    } catch (const std::exception &e) {
        ui.error("Eroare", e.what());
        return false;
    }
}

BackupOutcome saveDatabase(Interaction &ui, const fs::path &localDataFolder)
{
    std::optional<fs::path> chosen = ui.chooseSaveFile("Unde salvam arhiva ?", kArchiveFilter, fs::path());
    if (!chosen || chosen->empty())
        return BackupOutcome::Cancelled;
    fs::path archive = *chosen;
    if (!archive.has_extension())
        archive += ".kdr";
    std::error_code ec;
    if (fs::exists(archive, ec)) {
        if (ui.message("Atentionare", "Vreti sa inlocuiti salvarea " + archive.string() + "?", ButtonsDaNu, KindWarning) != ResultDa)
            return BackupOutcome::Cancelled;
        // The old archive is not deleted first: the new one replaces it only once complete,
        // so a failed save leaves the previous backup usable.
    }
    return packDatabase(ui, archive, localDataFolder) ? BackupOutcome::Done : BackupOutcome::Failed;
}

namespace {

// After the swap: a journal of a commit cut short belongs to files that are gone, and the
// audit journal of the restored data tells of the restore (archives of versions before the
// journal have none; start-up creates it). The data is restored whatever happens here.
void recordRestore(const fs::path &archive, const fs::path &dataFolder)
{
    try {
        engine::recoverInterruptedTransactions(dataFolder);
        if (fs::exists(dataFolder / "Jurnal.dbf"))
            appendJournal(dataFolder, {journal_op::Restore, 0, "", "", "", 0, std::nullopt, "Din " + archive.string()});
    } catch (const std::exception &) {
    }
}

} // namespace

void restoreArchive(const fs::path &archive, const fs::path &applicationFolder, Interaction *ui)
{
    const fs::path dataFolder = applicationFolder / "Data";
    const fs::path staging = freshFolder(applicationFolder, ".kdr-restore-");
    ProgressScope progress(ui, "Restaurez baza de date...");
    const std::vector<fs::path> entries = unpackToStaging(
        archive, staging, [&](int n) { progress.maximum(n); }, [&](int) { progress.step(); });

    // The archive is good. Move the current files aside first, so that a failure below can
    // put them back.
    const fs::path aside = freshFolder(applicationFolder, ".kdr-previous-");
    std::vector<fs::path> movedAside; // file names inside the data folder
    std::vector<fs::path> placed;     // entries moved into the application folder
    std::error_code ec;
    try {
        fs::create_directories(dataFolder);
        fs::create_directories(aside);
        for (const auto &entry : fs::directory_iterator(dataFolder)) {
            if (!entry.is_regular_file())
                continue;
            fs::rename(entry.path(), aside / entry.path().filename());
            movedAside.push_back(entry.path().filename());
        }
        for (const auto &relative : entries) {
            const fs::path destination = applicationFolder / relative;
            fs::create_directories(destination.parent_path());
            if (fs::is_directory(destination))
                throw ArchiveError("Fisierul " + destination.string() + " nu poate fi inlocuit: este un folder");
            fs::rename(staging / relative, destination);
            placed.push_back(destination);
        }
    } catch (const std::exception &e) {
        for (const auto &p : placed)
            fs::remove(p, ec);
        for (const auto &name : movedAside)
            fs::rename(aside / name, dataFolder / name, ec);
        fs::remove_all(aside, ec);
        fs::remove_all(staging, ec);
        if (const auto *fe = dynamic_cast<const fs::filesystem_error *>(&e))
            throw ArchiveError("Restaurarea nu s-a putut face (" + fe->code().message() + "); datele existente au fost pastrate");
        throw;
    }
    fs::remove_all(aside, ec);
    fs::remove_all(staging, ec);
    recordRestore(archive, dataFolder);
}

BackupOutcome restoreDatabase(Interaction &ui, const RestoreFolders &folders)
{
    std::error_code ec;
    if (!fs::equivalent(folders.dataFolder, folders.localDataFolder, ec)) {
        ui.error("Restaurare baza de date", "Utilizati o baza de date din retea!\rNu puteti face restaurarea!");
        return BackupOutcome::Failed;
    }
    if (!ui.confirm("Restaurare date", "ATENTIE!\rPrin restaurare se pierd datele existente! Continuam?"))
        return BackupOutcome::Cancelled;
    const std::optional<fs::path> archive = ui.chooseOpenFile("Indicati salvarea precedenta Taxa si Impozite 2012", kArchiveFilter);
    if (!archive || archive->empty())
        return BackupOutcome::Cancelled;
    if (!fs::is_regular_file(*archive, ec)) {
        ui.error("Eroare", "Salvarea " + archive->string() + " nu exista !");
        return BackupOutcome::Failed;
    }
    try {
        restoreArchive(*archive, folders.applicationFolder, &ui);
    } catch (const std::exception &e) {
        ui.error("Restaurare baza de date", std::string(e.what()) + "\rBaza de date nu a fost modificata.");
        return BackupOutcome::Failed;
    }
    ui.information("Informatie", "Restaurare incheiata cu succes !\r\nVa rog sa porniti programul din nou !");
    return BackupOutcome::Done;
}

fs::path automaticBackupName(const fs::path &folder, base::Date today)
{
    const std::string stem = today.toString() + "_";
    for (int n = 0;; ++n) {
        fs::path candidate = folder / (stem + std::to_string(n) + ".kdr");
        std::error_code ec;
        if (!fs::exists(candidate, ec) && !ec)
            return candidate;
    }
}

bool backupFolderSet(const std::string &backupFolder)
{
    const std::string value = base::trim(backupFolder);
    return !value.empty() && value != "-";
}

bool automaticBackup(Interaction &ui, bool databaseIsLocal, const std::string &backupFolder, const fs::path &localDataFolder)
{
    if (!databaseIsLocal || !backupFolderSet(backupFolder))
        return false;
    const fs::path folder = base::trim(backupFolder);
    if (!canWriteIn(folder))
        return false;
    if (ui.message("Salvare Automata", "Doriti sa facem o copie la datele de azi?", ButtonsDaNu, KindConfirmation) != ResultDa)
        return false;
    return packDatabase(ui, automaticBackupName(folder, base::Date::today()), localDataFolder);
}

bool copyFolder(const fs::path &source, const fs::path &target)
{
    std::error_code ec;
    if (!fs::is_directory(source, ec) || !fs::is_directory(target, ec))
        return false;
    for (const auto &entry : fs::directory_iterator(source, ec)) {
        if (!entry.is_regular_file(ec))
            continue;
        const fs::path destination = target / entry.path().filename();
        if (fs::exists(destination, ec) && !fs::remove(destination, ec))
            return false;
        if (!fs::copy_file(entry.path(), destination, ec) || ec)
            return false;
    }
    return !ec;
}

bool emptyFolder(const fs::path &folder)
{
    std::error_code ec;
    bool all = true;
    for (const auto &entry : fs::directory_iterator(folder, ec)) {
        std::error_code e;
        if (entry.is_regular_file(e) || entry.is_symlink(e)) {
            if (!fs::remove(entry.path(), e))
                all = false;
        }
    }
    return all && !ec;
}

} // namespace kadrela::storage
