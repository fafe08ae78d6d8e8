#pragma once
// Saving the local database into a ".kdr" archive and restoring it, the automatic backup at
// exit, and the two folder routines the imports share. Headless: questions, choices, progress
// and results go through Interaction; the backup window only lays out its buttons.

#include "base/date.h"
#include "storage/interaction.h"

#include <filesystem>
#include <string>

namespace kadrela::storage {

// Filter of the archive choosers.
inline constexpr const char *kArchiveFilter = "Arhiva taxe si impozite 2012|*.kdr";

enum class BackupOutcome {
    Cancelled, // the person gave up; nothing changed
    Failed,    // the error was shown; nothing changed
    Done,      // saved (the backup window closes) / restored (the program must end)
};

// A database whose tables are a server schema's (see server_backup.h): its connection
// string, its data folder (settings, templates) and a folder for work files.
struct ServerDatabase {
    std::string connection;
    std::filesystem::path dataFolder;
    std::filesystem::path workFolder;
};

// Pack: saves every file the backup keeps (backupSources) of the local data folder into the
// archive, with the progress window "Salvez datele actuale..." moving by bytes (thousandths of the
// work, so that it moves within a large file too), then
// "Informatie" / "Salvare incheiata cu succes !". A failure shows the error instead and
// returns false; the archive is then not written (nor an older one of the same name harmed).
// With a server database, the archive holds its schema's tables and its data folder's files
// instead (writeServerArchive), as the same kind of archive.
bool packDatabase(Interaction &ui, const std::filesystem::path &archive, const std::filesystem::path &localDataFolder,
                  const ServerDatabase *server = nullptr);

// "Salveaza baza de date": the archive is chosen ("Unde salvam arhiva ?"); a file already
// there must be replaced on purpose ("Atentionare" / "Vreti sa inlocuiti salvarea ...?"); then
// packDatabase, whose finished archive replaces the old one (a failed save keeps it). A chosen
// name without extension gets ".kdr".
BackupOutcome saveDatabase(Interaction &ui, const std::filesystem::path &localDataFolder,
                           const ServerDatabase *server = nullptr);

struct RestoreFolders {
    std::filesystem::path applicationFolder; // the archive's "Data\..." entries land below it
    std::filesystem::path dataFolder;        // the folder in use (local or shared)
    std::filesystem::path localDataFolder;   // applicationFolder / "Data"
};

// "Restaureaza baza de date" (the window enables it for ADMIN only). Refused on a shared
// database before anything is touched; asks "Restaurare date"; the archive is chosen
// ("Indicati salvarea precedenta Taxa si Impozite 2012") and must exist. The archive is then
// unpacked whole into a staging folder and checked, entry by entry; only a good archive
// replaces the files of the data folder, so a damaged one is reported and loses nothing.
// Done means "Restaurare incheiata cu succes !..." was shown and the program must end.
// A server database is not refused: the archive replaces its schema's tables and its data
// folder's files (restoreServerArchive).
BackupOutcome restoreDatabase(Interaction &ui, const RestoreFolders &folders, const ServerDatabase *server = nullptr);

// Whether a restore may replace the files of the data folder in use: only when it is the
// local one. A shared folder is refused, the person told "Utilizati o baza de date din
// retea!\rNu puteti face restaurarea!", before anything is touched.
bool mayRestoreInto(Interaction &ui, const std::filesystem::path &dataFolder, const std::filesystem::path &localDataFolder);

// The replacement itself, without questions (also `kadrela-cli restore`): unpacks into a
// staging folder inside the data folder, then swaps the data folder's files for the
// archive's as one step that a kill cannot leave half done (see backup_swap.h); a failure
// while moving puts the old files back. Outside "Data\" an archive may only bring the
// application folder's templates and settings. Progress (maximum 1000, by the archive's bytes read) goes
// to ui when given. Throws ArchiveError when the archive is bad; the data folder is then
// untouched.
void restoreArchive(const std::filesystem::path &archive, const std::filesystem::path &applicationFolder,
                    Interaction *ui = nullptr);

// What a restore cut short (killed, power lost) left, found and mended before anything
// else touches the data folder: start-up calls this first, so it never creates empty
// tables over a half-swapped folder. Completed: every entry had been placed, the leftovers
// were removed. Undone: the restore's files were removed and the old ones put back.
// Throws ArchiveError when the folder cannot be mended (start-up must then stop).
enum class InterruptedRestore { None, Completed, Undone };
InterruptedRestore finishInterruptedRestore(const std::filesystem::path &applicationFolder);

// The automatic backup's archive: folder / "dd.MM.yyyy_N.kdr" with the smallest N from 0 up
// whose file does not exist.
std::filesystem::path automaticBackupName(const std::filesystem::path &folder, base::Date today);

// Whether the backup folder value (`CALESALVARI`) names a folder: not blank, not "-".
bool backupFolderSet(const std::string &backupFolder);

// At the main window's close: only on a local database with a backup folder in which a file
// "Test.txt" can be created (and is deleted again), asks "Salvare Automata" / "Doriti sa
// facem o copie la datele de azi?" and on DA packs into automaticBackupName(folder, today).
// Returns whether an archive was written. The program ends afterwards in every case.
bool automaticBackup(Interaction &ui, bool databaseIsLocal, const std::string &backupFolder,
                     const std::filesystem::path &localDataFolder);

// Copies every file (not the subfolders) of source into target, replacing files there.
// False when either folder is missing or a target file cannot be replaced.
bool copyFolder(const std::filesystem::path &source, const std::filesystem::path &target);

// Deletes every file (not the subfolders) of the folder; false when one could not be deleted.
bool emptyFolder(const std::filesystem::path &folder);

} // namespace kadrela::storage
