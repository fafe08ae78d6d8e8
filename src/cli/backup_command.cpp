// kadrela-cli backup FILE   — saves the local data folder (HOME/Data) into a ".kdr" archive
// kadrela-cli restore FILE  — replaces the local data folder's files with the archive's
//
// Both work on the local data folder, as the backup window does: the backup whatever the
// shared database is, the restore only while the data folder in use is the local one (a
// shared folder is refused before anything is touched), except on a machine whose SERVER value is a database server's connection string:
// there the archive holds the schema's tables (exported as dBase files) and the data
// folder's other files, and a restore replaces them (the same kind of archive, so it moves
// between a server and a local folder). The restore checks the whole archive before it
// touches the data folder. The archive is never written inside the program's folders, and
// an existing one is replaced only after the question (--answer DA).

#include "base/registry.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/console_interaction.h"
#include "storage/backup.h"
#include "storage/backup_archive.h"
#include "storage/data_folder.h"
#include "storage/server_backup.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
namespace fs = std::filesystem;

// The connection string of the server database the command works on; "" for a local one.
std::string serverConnection()
{
    const std::string server = kadrela::base::Registry().read("SERVER");
    return kadrela::storage::isServerConnection(server) ? server : std::string();
}

int runBackup(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(args, {.minWords = 1, .maxWords = 1});
    const fs::path data = context.localDataDir();
    if (!fs::is_directory(data))
        throw std::runtime_error("Folderul de date " + data.string() + " nu exista");
    fs::path archive = o.words()[0];
    if (!archive.has_extension())
        archive += ".kdr";
    kadrela::cli::ConsoleInteraction ui(context, o);
    if (!kadrela::cli::mayWriteOutput(context, ui, archive, "Salvare"))
        return 1;
    if (const std::string server = serverConnection(); !server.empty()) {
        kadrela::storage::writeServerArchive(archive, server, context.dataDir(), context.home / "Temp");
        std::cout << "Salvare incheiata cu succes ! " << kadrela::storage::listArchive(archive).size() << " fisiere in "
                  << archive.string() << " (baza de date " << kadrela::storage::serverDescription(server) << ")\n";
        return 0;
    }
    const auto sources = kadrela::storage::backupSources(data);
    kadrela::storage::writeArchive(archive, sources);
    std::cout << "Salvare incheiata cu succes ! " << sources.size() << " fisiere in " << archive.string() << "\n";
    return 0;
}

int runRestore(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(args, {.minWords = 1, .maxWords = 1});
    const fs::path archive = o.words()[0];
    if (!fs::is_regular_file(archive))
        throw std::runtime_error("Salvarea " + archive.string() + " nu exista !");
    if (const std::string server = serverConnection(); !server.empty()) {
        kadrela::storage::restoreServerArchive(archive, server, context.dataDir(), context.home / "Temp");
    } else {
        kadrela::cli::ConsoleInteraction ui(context, o);
        if (!kadrela::storage::mayRestoreInto(ui, context.dataDir(), context.localDataDir()))
            return 1;
        kadrela::storage::restoreArchive(archive, context.home);
    }
    std::cout << "Restaurare incheiata cu succes !\n";
    return 0;
}

const kadrela::cli::CommandRegistration backupRegistration{"backup", "backup FILE   (save HOME/Data into a .kdr archive)", &runBackup};
const kadrela::cli::CommandRegistration restoreRegistration{"restore", "restore FILE   (replace HOME/Data with a .kdr archive; not while a shared folder is in use)", &runRestore};

} // namespace
