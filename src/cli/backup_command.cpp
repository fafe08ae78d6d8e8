// kadrela-cli backup FILE   — saves the local data folder (HOME/Data) into a ".kdr" archive
// kadrela-cli restore FILE  — replaces the local data folder's files with the archive's
//
// Both work on the local data folder whatever the shared database is, as the backup window
// does. The restore checks the whole archive before it touches the data folder.

#include "cli/command.h"
#include "storage/backup.h"
#include "storage/backup_archive.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace fs = std::filesystem;

int runBackup(const Context &context, const Args &args)
{
    if (args.size() != 1)
        throw UsageError{"expected one archive file"};
    const fs::path data = context.dataDir();
    if (!fs::is_directory(data))
        throw std::runtime_error("Folderul de date " + data.string() + " nu exista");
    fs::path archive = args[0];
    if (!archive.has_extension())
        archive += ".kdr";
    const auto sources = kadrela::storage::backupSources(data);
    kadrela::storage::writeArchive(archive, sources);
    std::cout << "Salvare incheiata cu succes ! " << sources.size() << " fisiere in " << archive.string() << "\n";
    return 0;
}

int runRestore(const Context &context, const Args &args)
{
    if (args.size() != 1)
        throw UsageError{"expected one archive file"};
    const fs::path archive = args[0];
    if (!fs::is_regular_file(archive))
        throw std::runtime_error("Salvarea " + archive.string() + " nu exista !");
    kadrela::storage::restoreArchive(archive, context.home);
    std::cout << "Restaurare incheiata cu succes !\n";
    return 0;
}

const kadrela::cli::CommandRegistration backupRegistration{"backup", "backup FILE   (save HOME/Data into a .kdr archive)", &runBackup};
const kadrela::cli::CommandRegistration restoreRegistration{"restore", "restore FILE   (replace HOME/Data with a .kdr archive)", &runRestore};

} // namespace
