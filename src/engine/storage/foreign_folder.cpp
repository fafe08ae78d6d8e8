#include "engine/foreign_folder.h"

#include "engine/storage/store_internals.h"

namespace kadrela::engine {

namespace fs = std::filesystem;

namespace {

fs::path realFolderOf(const fs::path &path)
{
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    return ec ? fs::path() : real;
}

} // namespace

bool TableStore::Impl::inForeignFolder(const fs::path &table) const
{
    if (foreignFolders.empty())
        return false;
    const fs::path real = realFolderOf(table);
    return !real.empty() && foreignFolders.count(real.parent_path()) > 0;
}

// Entries opened before the folder was foreign (or while it was) are closed when unused,
// so that the next open takes the folder's present standing.
void TableStore::Impl::forgetIdleIn(const fs::path &realFolder)
{
    for (auto it = entries.begin(); it != entries.end();) {
        Entry &e = *it->second;
        const fs::path real = realFolderOf(e.path);
        if (!real.empty() && real.parent_path() == realFolder && e.lockDepth == 0 && e.exclusiveHolds == 0
            && e.sharedHolds == 0 && !e.tx)
            it = entries.erase(it);
        else
            ++it;
    }
    lastEntry.clear();
}

ForeignFolder::ForeignFolder(const fs::path &folder) : m_real(realFolderOf(folder))
{
    if (m_real.empty())
        return; // nothing there to open, nothing to protect
    TableStore::Impl &impl = TableStore::instance().impl();
    std::lock_guard guard(impl.mutex);
    if (impl.foreignFolders[m_real]++ == 0)
        impl.forgetIdleIn(m_real);
}

ForeignFolder::~ForeignFolder()
{
    if (m_real.empty())
        return;
    TableStore::Impl &impl = TableStore::instance().impl();
    std::lock_guard guard(impl.mutex);
    if (--impl.foreignFolders[m_real] == 0) {
        impl.foreignFolders.erase(m_real);
        impl.forgetIdleIn(m_real);
    }
}

} // namespace kadrela::engine
