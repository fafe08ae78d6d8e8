/*
 * Recognises the register's data folder by a fixed list of tables and checks a folder the user
 * chose. Trailing separators are trimmed first, and the first missing table decides whether the
 * folder is refused.
 */
#include "storage/register_folder.h"

#include "storage/data_folder.h"

namespace kadrela::storage {

const std::vector<std::string> &registerFolderTables()
{
    static const std::vector<std::string> tables{"Volume.dbf", "Identificare.dbf", "Cap1.dbf", "Cap2A.dbf",
                                                 "Cap2B.dbf",  "Cap11.dbf",        "Cap7.dbf", "Cap6.dbf"};
    return tables;
}

std::string firstMissingRegisterTable(const std::filesystem::path &folder)
{
    std::error_code ec;
    // A path that is not a directory reports the first table as missing, so the result for it is
    // never empty.
    if (!std::filesystem::is_directory(folder, ec))
        return registerFolderTables().front();
    return firstMissingTable(folder, registerFolderTables());
}

std::filesystem::path withoutTrailingSeparator(const std::filesystem::path &folder)
{
    std::string text = folder.string();
    // Stops at one character, so a root such as "/" is kept rather than emptied.
    while (text.size() > 1 && (text.back() == '/' || text.back() == '\\'))
        text.pop_back();
    return text;
}

std::optional<std::filesystem::path> checkRegisterFolder(Interaction &ui, const std::filesystem::path &chosen)
{
    const std::filesystem::path folder = withoutTrailingSeparator(chosen);
    // An empty path is refused without touching the disk; any missing table also leads to the
    // error.
    if (!folder.empty() && firstMissingRegisterTable(folder).empty())
        return folder;
    ui.error("Setare director RA 2010", "Baza de date " + folder.string() + "\rNU este de la RA 2010-2014!");
    return std::nullopt;
}

} // namespace kadrela::storage
