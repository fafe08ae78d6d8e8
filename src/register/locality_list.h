#pragma once
// The register's list of localities, kept in memory for the run: built at start-up from the
// households and DefZone.dbf, grown when a household gets a new locality, and saved to
// Sate.lst when an added household brings a new one.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::reg {

class LocalityList {
public:
    LocalityList() = default;
    explicit LocalityList(std::vector<std::string> names) : m_names(std::move(names)) {}

    // The households' localities, then those of DefZone.dbf not yet listed.
    static LocalityList build(const std::filesystem::path &dataDir);

    const std::vector<std::string> &names() const { return m_names; }
    bool contains(std::string_view name) const;
    // Appends the name when it is not listed; true when it was appended.
    bool append(std::string name);

    // Rewrites the data folder's Sate.lst with the whole list.
    void save(const std::filesystem::path &dataDir) const;

private:
    std::vector<std::string> m_names;
};

} // namespace kadrela::reg
