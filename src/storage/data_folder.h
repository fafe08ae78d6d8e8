#pragma once
// The folders the program works in, derived once at start-up and held for the whole run:
// the application folder (working files), its Temp folder (the engine's scratch space), its
// Data folder (the local database) and the data folder in use, which is a shared folder on
// the network when one is set and complete, else the local one.

#include <filesystem>
#include <string>
#include <vector>

namespace kadrela::storage {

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

// The tables whose presence makes a folder a usable shared database, in the order start-up
// checks them (the list names Pag8.dbf twice, as the check always has).
const std::vector<std::string> &sharedDatabaseTables();
// The shorter list the administrator window checks when a server path is chosen.
const std::vector<std::string> &serverPathTables();

// The first table of `tables` missing from `folder` (file names matched without regard to
// case), or "" when all exist.
std::string firstMissingTable(const std::filesystem::path &folder, const std::vector<std::string> &tables);

// A server path as the registry keeps it: trimmed, without a trailing separator.
std::string normaliseServerPath(std::string path);

} // namespace kadrela::storage
