#include "storage/backup.h"

#include "base/text.h"
#include "storage/backup_archive.h"
#include "storage/backup_swap.h"

#include <fstream>
#include <system_error>
#include <vector>

namespace kadrela::storage {

namespace fs = std::filesystem;

namespace {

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

void restoreArchive(const fs::path &archive, const fs::path &applicationFolder, Interaction *ui)
{
    finishInterruptedRestore(applicationFolder); // an earlier restore's leftovers first
    std::error_code ec;
    fs::create_directories(applicationFolder / "Data", ec);
    if (ec)
        throw ArchiveError("Folderul " + (applicationFolder / "Data").string() + " nu poate fi creat: " + ec.message());
    ProgressScope progress(ui, "Restaurez baza de date...");
    const std::vector<fs::path> entries = unpackToStaging(
        archive, restoreStagingFolder(applicationFolder), [&](int n) { progress.maximum(n); }, [&](int) { progress.step(); });
    swapInRestore(applicationFolder, entries);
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
