#pragma once
// The files of a data folder attached to a server schema (settings, users, localities,
// templates) kept in the schema: the table kFilesTable holds each file's bytes under its
// name, and a key of a settings file that is a counter (a next number) is a row of the
// numbers table kNumbersTable named "<file in lower case>[SECTION]KEY", so allocating
// from one counter never waits for another, and a counter's row is read FOR UPDATE and
// moved in one transaction. The file's bytes as a reader sees them hold the counters'
// current values.
//
// attachFolder (server_backend.h) attaches a store of this kind to the folder; the program
// reaches it through base::folderFiles(folder).

#include "base/folder_files.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::engine::server {

class Connection;

inline constexpr const char *kFilesTable = "kadrela_fisiere";

class ServerFolderFiles final : public base::FolderFiles {
public:
    // folder: the local folder the files are fetched to. The store talks to the server
    // through a connection of its own, made on first use.
    ServerFolderFiles(std::filesystem::path folder, std::string connectionString);
    ~ServerFolderFiles() override;

    std::optional<std::string> read(std::string_view name) const override;
    void write(std::string_view name, std::string_view bytes) override;
    bool update(std::string_view name, const Change &change) override;
    bool remove(std::string_view name) override;
    std::vector<std::string> names() const override;
    std::optional<std::string> readSetting(std::string_view name, std::string_view section,
                                           std::string_view key) const override;
    std::string updateSetting(std::string_view name, std::string_view section, std::string_view key,
                              const SettingChange &change, bool counter) override;
    const std::filesystem::path &folder() const override { return m_folder; }
    bool onDisk() const override { return false; }

private:
    template <typename Work> auto withConnection(Work &&work) const;

    std::filesystem::path m_folder;
    std::string m_connectionString;
    mutable std::mutex m_mutex;
    mutable std::unique_ptr<Connection> m_connection;
    mutable long m_madeBy = 0; // the process that made m_connection
};

// Whether the connection's schema has the table.
bool schemaHasTable(Connection &connection, const std::string &table);
// Makes one of the program's own tables in the connection's schema when missing (two
// workstations making it at once: the one that loses the race finds it made).
void ensureProgramTable(Connection &connection, const std::string &table, const std::string &columns);
// Makes the files table in the connection's schema when missing.
void ensureFilesTable(Connection &connection);

// A file of the schema as a reader sees it (counters written in).
struct ServerFile {
    std::string name;
    std::string bytes;
};

// Stores the file's bytes into the connection's schema under its name (replacing a file
// of that name in any case), inside the caller's transaction; the counters kept for the
// file are left as they are.
void storeFolderFile(Connection &connection, std::string_view name, std::string_view bytes);
// The files a data folder holds beside its tables (base::isFolderFile), stored into the
// connection's schema, inside the caller's transaction; the names stored.
std::vector<std::string> importFolderFiles(Connection &connection, const std::filesystem::path &dataDir);
// Every file of the connection's schema, by name; none when it has no files table.
std::vector<ServerFile> schemaFiles(Connection &connection);
// What differs between the folder's files and the schema's: a file on one side only, or
// other bytes. Empty when they agree.
std::vector<std::string> compareFilesWithFolder(Connection &connection, const std::filesystem::path &dataDir);

} // namespace kadrela::engine::server
