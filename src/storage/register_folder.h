#pragma once
// The agricultural register's data folder: which tables make a folder one, and the check of
// a folder the administrator chose for the daily update.

#include "storage/interaction.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::storage {

// The tables a folder must hold to be the register's data folder, in the order they are checked.
const std::vector<std::string> &registerFolderTables();

// The first of those tables missing from the folder (names matched without regard to case),
// or "" when all are there.
std::string firstMissingRegisterTable(const std::filesystem::path &folder);

// A folder as chosen, without a trailing separator.
std::filesystem::path withoutTrailingSeparator(const std::filesystem::path &folder);

// "Indicati calea directorului DATA din Registrul Agricol 2010-2014": the folder, without a
// trailing separator, when it holds every table; otherwise the error "Setare director RA 2010"
// / "Baza de date " + folder + "\r" + "NU este de la RA 2010-2014!" and nullopt (the window
// then clears the path).
std::optional<std::filesystem::path> checkRegisterFolder(Interaction &ui, const std::filesystem::path &chosen);

} // namespace kadrela::storage
