#pragma once
// Another program's folder, read by this one: while a ForeignFolder lives, the tables of
// that folder are opened read-only, a transaction flag found in them is read as it stands
// (their program's business, not ours to recover), and nothing of the folder is written:
// no flag cleared, no journal applied or removed.

#include <filesystem>

namespace kadrela::engine {

class ForeignFolder {
public:
    explicit ForeignFolder(const std::filesystem::path &folder);
    ~ForeignFolder();
    ForeignFolder(const ForeignFolder &) = delete;
    ForeignFolder &operator=(const ForeignFolder &) = delete;

private:
    std::filesystem::path m_real; // empty when the folder could not be resolved
};

} // namespace kadrela::engine
