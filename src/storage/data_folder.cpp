#include "storage/data_folder.h"

#include "base/text.h"
#include "engine/storage/table_store.h"

namespace kadrela::storage {

bool Folders::isShared() const
{
    return data.lexically_normal() != localData.lexically_normal();
}

Folders prepareFolders(const std::filesystem::path &applicationFolder)
{
    Folders f;
    f.application = applicationFolder;
    f.temp = applicationFolder / "Temp";
    f.localData = applicationFolder / "Data";
    std::filesystem::create_directories(f.temp);
    std::filesystem::create_directories(f.localData);
    f.data = f.localData;
    return f;
}

const std::vector<std::string> &sharedDatabaseTables()
{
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
    if (!std::filesystem::is_directory(folder, ec))
        return tables.empty() ? std::string() : tables.front();
    auto &store = engine::TableStore::instance();
    for (const auto &t : tables)
        if (!store.exists((folder / t).string()))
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

} // namespace kadrela::storage
