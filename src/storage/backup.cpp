#include "storage/backup.h"
#include "storage/output_file.h"

#include "base/text.h"
#include "engine/transaction.h"
#include "storage/backup_archive.h"
#include "storage/backup_swap.h"
#include "storage/journal.h"
#include "storage/progress_scope.h"
#include "storage/audited_change.h"
#include "storage/schema.h"
#include "storage/server_backup.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

namespace kadrela::storage {

namespace fs = std::filesystem;

namespace {

// The progress window for the lifetime of the object, its bar following an archive's bytes.
class BytesBar {
public:
    BytesBar(Interaction *ui, const std::string &text) : m_ui(ui), m_shown(ui, text) {}

    // The bar in thousandths of the bytes: moves with the work inside a large file too,
    // and tells the window (on another thread, maybe) at most a thousand times.
    void bytes(std::uint64_t done, std::uint64_t total)
    {
        if (!m_ui)
            return;
        if (!m_byBytes) {
            m_ui->progressSetMaximum(kSteps);
            m_byBytes = true;
        }
        const int position = total == 0 ? kSteps : static_cast<int>(done * kSteps / total);
        if (position != m_position) {
            m_position = position;
            m_ui->progressSetPosition(position);
        }
    }
    ByteProgress byteProgress()
    {
        return [this](std::uint64_t done, std::uint64_t total) { bytes(done, total); };
    }

private:
    static constexpr int kSteps = 1000;
    Interaction *m_ui;
    ProgressScope m_shown;
    bool m_byBytes = false;
    int m_position = 0;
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

bool packDatabase(Interaction &ui, const fs::path &archive, const fs::path &localDataFolder, const ServerDatabase *server)
{
    try {
        if (server) {
            BytesBar progress(&ui, "Salvez datele actuale...");
            writeServerArchive(archive, server->connection, server->dataFolder, server->workFolder, progress.byteProgress());
        } else {
            const std::vector<ArchiveSource> sources = backupSources(localDataFolder);
            BytesBar progress(&ui, "Salvez datele actuale...");
            writeArchive(archive, sources, {}, progress.byteProgress());
        }
        ui.information("Informatie", "Salvare incheiata cu succes !");
        return true;
    } catch (const std::exception &e) {
        ui.error("Eroare", e.what());
        return false;
    }
}

BackupOutcome saveDatabase(Interaction &ui, const fs::path &localDataFolder, const ServerDatabase *server)
{
    std::optional<fs::path> chosen = ui.chooseSaveFile("Unde salvam arhiva ?", kArchiveFilter, fs::path());
    if (!chosen || chosen->empty())
        return BackupOutcome::Cancelled;
    fs::path archive = *chosen;
    if (!archive.has_extension())
        archive += ".kdr";
    // Never over the program's own files: the tables, the settings, the working files.
    const fs::path application = localDataFolder.parent_path();
    if (refusedInsideProgramFolders(ui, archive, Folders{application, application / "Temp", localDataFolder, localDataFolder},
                                    "Atentionare"))
        return BackupOutcome::Cancelled;
    std::error_code ec;
    if (fs::exists(archive, ec)) {
        if (ui.message("Atentionare", "Vreti sa inlocuiti salvarea " + archive.string() + "?", ButtonsDaNu | DefaultNu, KindWarning) != ResultDa)
            return BackupOutcome::Cancelled;
        // The old archive is not deleted first: the new one replaces it only once complete,
        // so a failed save leaves the previous backup usable.
    }
    return packDatabase(ui, archive, localDataFolder, server) ? BackupOutcome::Done : BackupOutcome::Failed;
}

namespace {

// The audit journal of the restored data tells of the restore: the row goes into the
// archive's journal while it is still staged, so the swap brings the data and its row
// together and a process killed anywhere leaves both or neither. The engine writes a copy
// (it keeps the file it wrote open under that name), whose bytes then replace the staged
// journal as a new file. Archives of versions before the journal have none (start-up
// creates it); a journal that cannot take the row does not stop the restore.
void recordRestoreInStaging(const fs::path &archive, const fs::path &staging, const std::vector<fs::path> &entries)
{
    const auto journal = std::find_if(entries.begin(), entries.end(), [](const fs::path &e) {
        return e.parent_path() == "Data" && base::equalsIgnoreCase(e.filename().string(), "Jurnal.dbf");
    });
    if (journal == entries.end())
        return;
    const fs::path staged = staging / *journal;
    const fs::path work = staging / ".audit", fresh = staged.string() + ".audit";
    std::error_code ec;
    try {
        fs::create_directories(work);
        fs::copy_file(staged, work / "Jurnal.dbf", fs::copy_options::overwrite_existing);
        recordChange(work, {{journal_op::Restore, 0, "", "", "", 0, std::nullopt, "Din " + archive.string()}},
                     [](JournalEntry &) { return true; }); // written whole and durably
        fs::copy_file(work / "Jurnal.dbf", fresh, fs::copy_options::overwrite_existing);
        if (const int fd = ::open(fresh.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        fs::rename(fresh, staged);
    } catch (const std::exception &) {
        fs::remove(fresh, ec);
    }
    fs::remove_all(work, ec);
}

// After the swap: a journal of a commit cut short belongs to files that are gone. The data
// is restored whatever happens here.
void recoverAfterRestore(const fs::path &dataFolder)
{
    try {
        engine::recoverInterruptedTransactions(dataFolder);
    } catch (const std::exception &) {
    }
}

} // namespace

void restoreArchive(const fs::path &archive, const fs::path &applicationFolder, Interaction *ui)
{
    finishInterruptedRestore(applicationFolder); // an earlier restore's leftovers first
    std::error_code ec;
    fs::create_directories(applicationFolder / "Data", ec);
    if (ec)
        throw ArchiveError("Folderul " + (applicationFolder / "Data").string() + " nu poate fi creat: " + ec.message());
    BytesBar progress(ui, "Restaurez baza de date...");
    const std::vector<fs::path> entries =
        unpackToStaging(archive, restoreStagingFolder(applicationFolder), {}, {}, progress.byteProgress());
    recordRestoreInStaging(archive, restoreStagingFolder(applicationFolder), entries);
    swapInRestore(applicationFolder, entries);
    recoverAfterRestore(applicationFolder / "Data");
}

bool mayRestoreInto(Interaction &ui, const fs::path &dataFolder, const fs::path &localDataFolder)
{
    std::error_code ec;
    if (dataFolder.lexically_normal() == localDataFolder.lexically_normal() || fs::equivalent(dataFolder, localDataFolder, ec))
        return true;
    ui.error("Restaurare baza de date", "Utilizati o baza de date din retea!\rNu puteti face restaurarea!");
    return false;
}

BackupOutcome restoreDatabase(Interaction &ui, const RestoreFolders &folders, const ServerDatabase *server)
{
    std::error_code ec;
    if (!server && !mayRestoreInto(ui, folders.dataFolder, folders.localDataFolder))
        return BackupOutcome::Failed;
    if (!ui.confirmDestructive("Restaurare date", "ATENTIE!\rPrin restaurare se pierd datele existente! Continuam?"))
        return BackupOutcome::Cancelled;
    const std::optional<fs::path> archive = ui.chooseOpenFile("Indicati salvarea precedenta Taxa si Impozite 2012", kArchiveFilter);
    if (!archive || archive->empty())
        return BackupOutcome::Cancelled;
    if (!fs::is_regular_file(*archive, ec)) {
        ui.error("Eroare", "Salvarea " + archive->string() + " nu exista !");
        return BackupOutcome::Failed;
    }
    try {
        if (server) {
            BytesBar progress(&ui, "Restaurez baza de date...");
            restoreServerArchive(*archive, server->connection, server->dataFolder, server->workFolder,
                                 progress.byteProgress());
        } else {
            restoreArchive(*archive, folders.applicationFolder, &ui);
        }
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
