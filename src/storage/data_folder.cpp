/*
 * Decides, at start-up, which folder holds the database and handles the administrator window's
 * choices of server and backup paths. prepareFolders creates Temp and Data and starts with the
 * local folder. dataFolderInUse then reads the registry's SERVER value and picks one of three
 * folders: the Server folder attached to a schema for a connection string, a shared folder holding
 * every table of sharedDatabaseTables, or else the local Data. The choose and clear functions
 * write SERVER or CALESALVARI, which are the registry state they share with start-up. A server
 * change returns RestartRequired because only dataFolderInUse acts on SERVER.
 */
#include "storage/data_folder.h"

#include "base/file_lock.h"
#include "base/files.h"
#include "base/registry.h"
#include "base/text.h"
#include "engine/table_files.h"
#include "engine/server/server_backend.h"
#include "engine/server/server_connection.h"
#include "storage/interaction.h"
#include "storage/server_schema.h"

#include <fstream>
#include <regex>

namespace kadrela::storage {

bool Folders::isShared() const
{
    // The comparison is lexical only, with no filesystem lookup: "a/./Data" equals "a/Data", but
    // two different spellings that reach the same folder through a link count as shared.
    return data.lexically_normal() != localData.lexically_normal();
}

bool isServerConnection(const std::string &value)
{
    const std::string text = base::trim(value);
    // A value counts as a connection string if it starts with either URI scheme, or if it has an
    // '=' and the text "schema" anywhere. So "host=h schema=s" is a connection string, while
    // "host=h" falls through and is treated as a folder path.
    return text.rfind("postgresql://", 0) == 0 || text.rfind("postgres://", 0) == 0
           || (text.find('=') != std::string::npos && text.find("schema") != std::string::npos);
}

std::filesystem::path serverModeFolder(const std::filesystem::path &applicationFolder)
{
    return applicationFolder / "Server";
}

void attachServerDatabase(const std::filesystem::path &dataDir, const std::string &connection)
{
    // The folder is created before attaching so that the non-table files have somewhere to go. A
    // folder that cannot be created throws filesystem_error before the server is contacted.
    std::filesystem::create_directories(dataDir);
    engine::server::attachFolder(dataDir, base::trim(connection));
}

Folders prepareFolders(const std::filesystem::path &applicationFolder)
{
    Folders f;
    f.application = applicationFolder;
    f.temp = applicationFolder / "Temp";
    f.localData = applicationFolder / "Data";
    std::filesystem::create_directories(f.temp);
    std::filesystem::create_directories(f.localData);
    // data starts equal to localData, so isShared() stays false until a caller puts another folder
    // in data.
    f.data = f.localData;
    return f;
}

std::optional<std::filesystem::path> sharedDataFolder(const std::string &serverValue)
{
    const std::string path = normaliseServerPath(serverValue);
    // An empty SERVER means local work. A folder that is missing any listed table, or is
    // unreachable, is treated the same as an unset value.
    if (path.empty() || !firstMissingTable(path, sharedDatabaseTables()).empty())
        return std::nullopt;
    return std::filesystem::path(path);
}

std::filesystem::path dataFolderInUse(const std::filesystem::path &applicationFolder, const base::Registry &registry,
                                      bool *serverRejected, std::string *rejection)
{
    const std::string server = registry.read("SERVER");
    // Each refusal sets both out-parameters and still returns the local Data folder, so the
    // program always gets a folder it can work in.
    const auto refused = [&](std::string why) {
        if (serverRejected)
            *serverRejected = true;
        if (rejection)
            *rejection = std::move(why);
        return applicationFolder / "Data";
    };
    // The flag is reset first, so callers read false on every path that is not refused.
    if (serverRejected)
        *serverRejected = false;
    if (isServerConnection(server)) {
        // The tables are the schema's; the server folder holds the copies of templates.
        const auto folder = serverModeFolder(applicationFolder);
        try {
            attachServerDatabase(folder, server);
        } catch (const std::exception &e) {
            // Any std::exception counts as a refusal, including a filesystem_error from creating
            // the folder, and its text becomes the reason.
            return refused(e.what());
        }
        return folder;
    }
    if (const auto shared = sharedDataFolder(server))
        return *shared;
    // SERVER names a folder that is unusable. This is refused with an empty reason, which tells it
    // apart from an unset SERVER, the case that falls through to plain local work.
    if (!normaliseServerPath(server).empty())
        return refused("");
    return applicationFolder / "Data";
}

std::filesystem::path registerImportFolder(const Folders &folders)
{
    return folders.temp / "RA";
}

std::filesystem::path registerUpdateFolder(const Folders &folders)
{
    return folders.temp / "ActualizareRA";
}

std::filesystem::path registerImportLock(const Folders &folders)
{
    return folders.temp / ".kadrela-ra.lock";
}

void removeInterruptedImportFolders(const Folders &folders)
{
    try {
        // NoWait throws FileBusy at once if an import holds the lock. The lock is held across both
        // deletions and released when the try block ends.
        const base::ExclusiveFileLock noImport(registerImportLock(folders), base::NoWait{});
        base::deletePath(registerImportFolder(folders));
        base::deletePath(registerUpdateFolder(folders));
    } catch (const base::FileBusy &) {
        // an import of another program on this application folder uses them
    }
}

const std::vector<std::string> &sharedDatabaseTables()
{
    // firstMissingTable reports the first absent name in this order. This list has SoldCalc.dbf
    // and serverPathTables does not, so a folder the window accepts can still be refused at
    // start-up.
    static const std::vector<std::string> tables = {"Gospodar.dbf", "Pag1.dbf", "Pag2.dbf",    "Pag8.dbf",
                                                    "Pag4.dbf",     "Pag5.dbf", "Pag6.dbf",    "Pag7.dbf",
                                                    "Pag8.dbf",     "Datorii.dbf", "SoldCalc.dbf"};
    return tables;
}

const std::vector<std::string> &serverPathTables()
{
    static const std::vector<std::string> tables = {"Gospodar.dbf", "Pag1.dbf", "Pag2.dbf", "Pag8.dbf", "Pag4.dbf",
                                                    "Pag5.dbf",     "Pag6.dbf", "Pag7.dbf", "Pag8.dbf", "Datorii.dbf"};
    return tables;
}

std::string firstMissingTable(const std::filesystem::path &folder, const std::vector<std::string> &tables)
{
    std::error_code ec;
    // A missing or unreadable folder reports the first table as missing, since ec swallows the
    // error. An empty list always gives "", whether or not the folder exists.
    if (!std::filesystem::is_directory(folder, ec))
        return tables.empty() ? std::string() : tables.front();
    for (const auto &t : tables)
        if (!engine::tableExists((folder / t).string()))
            return t;
    return {};
}

std::string normaliseServerPath(std::string path)
{
    path = base::trim(path);
    while (path.size() > 1 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    return path;
}

namespace {

// A connection string as it may be shown: a password in it (user:password@ of a URI,
// password=... of key=value pairs, a password parameter of a URI) replaced by "***".
std::string withoutPassword(const std::string &connection)
{
    static const std::regex inUri(R"(^(postgres(ql)?://[^:@/]*):[^@/]*@)");
    static const std::regex asPair(R"((password\s*=\s*)('([^'\\]|\\.)*'|[^\s&]*))");
    return std::regex_replace(std::regex_replace(connection, inUri, "$1:***@"), asPair, "$1***");
}

} // namespace

std::string serverDescription(const std::string &connection)
{
    try {
        // Only engine::Error falls back to the masked raw string. Any other exception passes to
        // the caller.
        return engine::server::serverLocation(connection) + ", schema "
               + engine::server::parseConnectionString(connection).schema;
    } catch (const engine::Error &) {
        return withoutPassword(base::trim(connection));
    }
}

namespace {

// Connects to the server a connection string names and checks its schema against the
// program's tables; stored in SERVER only when they match.
PathChange chooseServerConnection(Interaction &ui, base::Registry &registry, const std::string &connection)
{
    const std::string where = serverDescription(connection);
    ServerSchemaCheck check;
    try {
        engine::server::Connection server(connection);
        if (!server.schemaExists()) {
            ui.error("Conectare server", "Baza de date " + where + "\rNU este accesibila!\rSchema " + server.schema()
                                             + " nu exista pe server.\rVerificati conexiunea si reporniti programul!");
            return PathChange::Unchanged;
        }
        check = checkServerSchema(server);
    } catch (const engine::Error &e) {
        ui.error("Conectare server", "Baza de date " + where + "\rNU este accesibila!\r" + e.what()
                                         + "\rVerificati conexiunea si reporniti programul!");
        return PathChange::Unchanged;
    }
    // At most five differences are listed. With eight, the message shows five lines and then "...
    // si inca 3".
    if (!check.matches) {
        // The first few differences say enough; the command line's check lists them all.
        const auto differences = check.differences();
        std::string found;
        for (size_t i = 0; i < differences.size() && i < 5; ++i)
            found += "\r" + differences[i];
        if (differences.size() > 5)
            found += "\r... si inca " + std::to_string(differences.size() - 5);
        ui.error("Conectare server", "Baza de date " + where + "\rnu corespunde programului:" + found
                                         + "\rVerificati schema (kadrela-cli server check)!");
        return PathChange::Unchanged;
    }
    int64_t households = 0;
    // The household count is the row count of the table named "gospodar". It stays 0 if the check
    // found no such table.
    for (const auto &table : check.tables)
        if (table.name == "gospodar")
            households = table.rows;
    // SERVER is written only once the server has been reached, the schema exists and it matches.
    registry.write("SERVER", connection);
    ui.information("Conectat la server", "Conectarea la server a reusit!\rBaza de date " + where + ": "
                                             + std::to_string(check.tables.size()) + " tabele, "
                                             + std::to_string(households)
                                             + " gospodarii.\rPorniti programul din nou !");
    return PathChange::RestartRequired;
}

} // namespace

PathChange chooseServerPath(Interaction &ui, base::Registry &registry, const std::string &typed)
{
    // A typed connection string skips the folder dialog, and its trimmed form is what gets stored.
    if (isServerConnection(typed))
        return chooseServerConnection(ui, registry, base::trim(typed));
    // The dialog opens at the current SERVER value.
    const auto chosen = ui.chooseFolder("Indicati baza de date din retea", registry.read("SERVER"));
    if (!chosen)
        return PathChange::Unchanged;
    const std::string path = normaliseServerPath(chosen->string());
    // A folder that does not exist also fails here, because firstMissingTable then reports the
    // first table.
    if (!firstMissingTable(path, serverPathTables()).empty()) {
        ui.error("Conectare server",
                 "Baza de date " + path + "\rNU este accesibila!\rVerificati conexiunea si reporniti programul!");
        return PathChange::Unchanged;
    }
    registry.write("SERVER", path);
    ui.information("Conectat la server", "Conectarea la server a reusit!\rPorniti programul din nou !");
    return PathChange::RestartRequired;
}

PathChange clearServerPath(Interaction &ui, base::Registry &registry, const std::string &shown)
{
    // The shown text is measured untrimmed, and anything under 7 characters counts as nothing to
    // clear. clearBackupPath trims first and uses 2 instead.
    if (shown.size() < 7) {
        ui.fieldProblem(ServerPathField, "Nu aveti ce sterge.");
        return PathChange::Unchanged;
    }
    if (!ui.confirm("Stergere cale server", "Doriti sa va deconectati de la server?"))
        return PathChange::Unchanged;
    registry.write("SERVER", "");
    ui.information("Deconectat de la server", "Sunteti deconectat de la server!\rPorniti programul din nou !");
    return PathChange::RestartRequired;
}

PathChange chooseBackupPath(Interaction &ui, base::Registry &registry, const Folders &folders)
{
    // Backups can only be set on a local database. A shared folder is refused before any dialog
    // opens.
    if (folders.isShared()) {
        ui.error("Salvare Automata", "Numai Serverul poate salva automat!");
        return PathChange::Unchanged;
    }
    const auto chosen = ui.chooseFolder("Indicati calea salvarilor automate", registry.read("CALESALVARI"));
    if (!chosen)
        return PathChange::Unchanged;
    const std::string path = normaliseServerPath(chosen->string());
    // The folder must take a file: write one and delete it again. A test.txt of the user's
    // own is left alone; the probe then takes a name that is free.
    std::filesystem::path probe = std::filesystem::path(path) / "test.txt";
    // If test.txt already exists, the probe becomes test1.txt, then test2.txt and so on, so the
    // user's own file is not truncated.
    for (int n = 1; std::filesystem::exists(probe) && n < 1000; ++n)
        probe = std::filesystem::path(path) / ("test" + std::to_string(n) + ".txt");
    bool writable = false;
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        // The inner block closes the stream before the removal, so the probe file is no longer
        // open when it is deleted.
        writable = static_cast<bool>(out << "test" << std::flush);
    }
    std::error_code ec;
    // The folder is accepted only if the probe was both written and then removed without error.
    if (writable)
        writable = std::filesystem::remove(probe, ec) && !ec;
    if (!writable) {
        ui.error("Stabilire cale salvari", "Nu pot scrie in " + path + " !\rAlegeti alta cale, unde sa pot scrie!");
        return PathChange::Unchanged;
    }
    registry.write("CALESALVARI", path);
    ui.information("Salvari automate", "Calea pentru Salvari Automate este acum\r" + path + ".");
    // Changed, not RestartRequired: the backup path does not go through the start-up choice of
    // data folder.
    return PathChange::Changed;
}

PathChange clearBackupPath(Interaction &ui, base::Registry &registry, const std::string &shown)
{
    if (base::trim(shown).size() < 2) {
        ui.fieldProblem(BackupPathField, "Nu aveti ce sterge.");
        return PathChange::Unchanged;
    }
    if (!ui.confirm("Stergere cale salvari", "Doriti sa dezactivati salvarea automata?"))
        return PathChange::Unchanged;
    registry.write("CALESALVARI", "");
    ui.information("Salvare Automata", "Salvarea automata a fost dezactivata!");
    return PathChange::Changed;
}

} // namespace kadrela::storage
