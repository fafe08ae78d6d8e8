// The context every command runs in; it registers no command of its own.

#include "cli/command.h"

#include "base/registry.h"
#include "storage/data_folder.h"
#include "storage/output_file.h"
#include "storage/schema.h"

#include <iostream>
#include <stdexcept>

namespace kadrela::cli {

std::filesystem::path Context::dataDir() const
{
    // The data folder is resolved once and kept in the mutable m_dataDir. The refusal notice is
    // therefore printed at most once per Context, and later calls return the same path.
    if (!m_dataDir) {
        bool rejected = false;
        std::string why;
        const base::Registry registry;
        m_dataDir = storage::dataFolderInUse(home, registry, &rejected, &why);
        if (rejected)
            std::cerr << "Baza de date " << registry.read("SERVER")
                      << " NU este accesibila sau este incompleta: se lucreaza local, in " << m_dataDir->string()
                      << (why.empty() ? "" : " (" + why + ")") << "\n";
    }
    return *m_dataDir;
}

storage::Folders programFolders(const Context &context)
{
    storage::Folders f;
    f.application = context.home;
    f.temp = context.home / "Temp";
    f.localData = context.localDataDir();
    f.data = context.dataDir();
    return f;
}

bool mayWriteOutput(const Context &context, storage::Interaction &ui, const std::filesystem::path &file,
                    const std::string &title)
{
    const auto folders = programFolders(context);
    if (storage::mayWriteOutput(ui, file, folders, title))
        return true;
    // The extra line is printed only outside the program folders. There a refusal means an
    // existing file was left in place.
    if (!storage::insideProgramFolders(file, folders))
        std::cerr << file.string() << " exists and was not replaced (--answer DA replaces it)\n";
    return false;
}

std::filesystem::path requireDataFolder(const Context &context)
{
    const auto dataDir = context.dataDir();
    // Only the existence of Gospodar.dbf decides whether the folder counts as initialised.
    if (!storage::tableExists(dataDir, "Gospodar.dbf"))
        throw std::runtime_error("no household table in " + dataDir.string() + " (run kadrela-cli init first)");
    return dataDir;
}

} // namespace kadrela::cli
