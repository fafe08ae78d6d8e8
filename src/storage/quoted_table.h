#pragma once
// A table of a data folder as a statement names it: its path (tablePath) between double
// quotes, quoted as every value placed in SQL text is (base::quoteSql). A table of the
// schema is named as the schema spells its file ("Confirm.dbf" becomes "CONFIRM.dbf");
// any other name stands as given.
//
//     db.query("SELECT * FROM " + storage::quotedTable(dataDir, "Gospodar.dbf") + " WHERE IDGOS=7");

#include <filesystem>
#include <string>
#include <string_view>

namespace kadrela::storage {

std::string quotedTable(const std::filesystem::path &dataDir, std::string_view fileName);

} // namespace kadrela::storage
