#pragma once
// The folders the program works in, derived once at start-up and held for the whole run:
// the application folder (working files), its Temp folder (the engine's scratch space), its
// Data folder (the local database) and the data folder in use, which is a shared folder on
// the network when one is set and complete, else the local one.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::base {
class Registry;
}

namespace kadrela::storage {

class Interaction;

struct Folders {
    std::filesystem::path application;
    std::filesystem::path temp;      // application / "Temp"
    std::filesystem::path localData; // application / "Data"
    std::filesystem::path data;      // the database in use

    // Whether the database in use is a shared one rather than the local data folder.
    bool isShared() const;
};

// The folders of an application folder, creating Temp and Data when missing. The data
// folder starts as the local one. Throws std::filesystem::filesystem_error when a folder
// cannot be created.
Folders prepareFolders(const std::filesystem::path &applicationFolder);

// The shared data folder a SERVER value names, when it is set and the folder holds every
// table of sharedDatabaseTables(); empty otherwise (local work, or a folder that is
// unreachable or incomplete).
std::optional<std::filesystem::path> sharedDataFolder(const std::string &serverValue);

// The data folder a workstation works on: for a SERVER value that is a connection string,
// the server folder of the application folder, attached to that schema (see
// attachServerDatabase); for a shared folder holding the tables, that folder (see
// sharedDataFolder); else the application folder's own Data. `serverRejected` tells
// whether SERVER was set but refused, `rejection` why the server refused (the server's
// words; "" for a folder).
std::filesystem::path dataFolderInUse(const std::filesystem::path &applicationFolder, const base::Registry &registry,
                                      bool *serverRejected = nullptr, std::string *rejection = nullptr);

// The work folders of the agricultural register's import in Temp: "RA" for an archive,
// "ActualizareRA" for the daily update; and the lock file an import holds while it uses
// them.
std::filesystem::path registerImportFolder(const Folders &folders);
std::filesystem::path registerUpdateFolder(const Folders &folders);
std::filesystem::path registerImportLock(const Folders &folders);

// Removes the work folders a killed import left, unless an import of this application
// folder is running (it holds registerImportLock).
void removeInterruptedImportFolders(const Folders &folders);

// The tables whose presence makes a folder a usable shared database, in the order start-up
// checks them (the list names Pag8.dbf twice, as the check always has).
const std::vector<std::string> &sharedDatabaseTables();
// The shorter list the administrator window checks when a server path is chosen.
const std::vector<std::string> &serverPathTables();

// The first table of `tables` missing from `folder` (file names matched without regard to
// case), or "" when all exist.
std::string firstMissingTable(const std::filesystem::path &folder, const std::vector<std::string> &tables);

// Whether a SERVER value names a database server (a connection string:
// "postgresql://..." or libpq's "key=value" pairs) rather than a shared folder.
bool isServerConnection(const std::string &value);

// The local folder of a server-mode database, application / "Server": it holds what is
// not a table (the settings file, templates, scratch files); its tables are the server
// schema's (engine/server/server_backend.h).
std::filesystem::path serverModeFolder(const std::filesystem::path &applicationFolder);

// Attaches dataDir to the schema of connection: every statement naming a table of dataDir
// runs on the server from then on. Throws engine::Error when the server cannot be reached
// or the schema does not exist.
void attachServerDatabase(const std::filesystem::path &dataDir, const std::string &connection);

// A server path as the registry keeps it: trimmed, without a trailing separator.
std::string normaliseServerPath(std::string path);

// --- The administrator window's server and backup paths (registry SERVER and CALESALVARI) ---

enum class PathChange {
    Unchanged,       // given up, refused or failed; nothing stored
    Changed,         // stored; the program goes on
    RestartRequired, // stored; the program ends and is started again
};

// The fields the hints of the two paths point at.
inline constexpr const char *ServerPathField = "CaleServer";
inline constexpr const char *BackupPathField = "CaleSalvari";

// "Modificare cale server.": asks for the folder of the shared database; when it holds the
// tables of serverPathTables() it is stored in SERVER and the program must start again,
// otherwise the error "Conectare server" is shown and nothing changes. When `typed` (what
// the administrator typed in the server field) is a connection string, no folder is asked
// for: the server is tested instead (connected, the schema there, its tables the
// program's, as `kadrela-cli server check` tells), what was found is said, and only a
// matching schema is stored.
PathChange chooseServerPath(Interaction &ui, base::Registry &registry, const std::string &typed = {});

// What the status line and the messages call a server database: "host:port/database,
// schema NAME" (no password); the connection string itself when it cannot be read.
std::string serverDescription(const std::string &connection);

// "Stergere cale server. Lucru local.": `shown` is the path the window shows. Nothing to
// clear (shorter than 7 characters) gives the hint "Nu aveti ce sterge."; otherwise, after
// DA to the question, SERVER is emptied and the program must start again.
PathChange clearServerPath(Interaction &ui, base::Registry &registry, const std::string &shown);

// "Modificare cale salvari automate.": only a local database backs up automatically; the
// chosen folder must take a test file; it is then stored in CALESALVARI.
PathChange chooseBackupPath(Interaction &ui, base::Registry &registry, const Folders &folders);

// "Stergere cale salvari automate.": nothing to clear (shorter than 2 characters after
// trimming) gives the hint "Nu aveti ce sterge."; otherwise, after DA, CALESALVARI is emptied.
PathChange clearBackupPath(Interaction &ui, base::Registry &registry, const std::string &shown);

} // namespace kadrela::storage
