/*
 * Keeps the register's locality names in insertion order without duplicates. build and save hand
 * the whole list to storage, and append checks for a name by linear search before adding it.
 */
#include "register/locality_list.h"

#include "storage/localities.h"

#include <algorithm>

namespace kadrela::reg {

LocalityList LocalityList::build(const std::filesystem::path &dataDir)
{
    return LocalityList(storage::buildLocalityList(dataDir));
}

bool LocalityList::contains(std::string_view name) const
{
    return std::find(m_names.begin(), m_names.end(), name) != m_names.end();
}

bool LocalityList::append(std::string name)
{
    if (contains(name))
        return false;
    m_names.push_back(std::move(name));
    return true;
}

void LocalityList::save(const std::filesystem::path &dataDir) const { storage::writeLocalityFile(dataDir, m_names); }

} // namespace kadrela::reg
