#pragma once
// The household search of the cashier's desk ("Alegere ROL") and of `kadrela-cli search`:
// the households matching the fields typed, found through the register's index files of
// NUMEP and SATUL when the name or the locality narrows them, else read from the register
// (which the engine keeps read between searches while it does not change).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kadrela::engine {
class ResultSet;
}

namespace kadrela::collections {

struct SearchFilter {
    std::string locality; // "Localitate": empty for any
    std::string name;     // "Nume si prenume": contained, any case
    std::string cnp;      // "CNP": beginning
    std::string rol;      // "ROL": equal
    std::string address;  // "Adresa": beginning
    std::string form;     // "Forma jurid.": "FIZICA", "JURIDICA", empty for any
};

struct SearchRow {
    int64_t idgos = 0;
    std::string satul, rol, numep, cnp, adresa, tip;
};

class HouseholdSearch {
public:
    // The households matching every field of filter used, ordered by name: what the
    // window and the command line show for one search.
    static std::vector<SearchRow> search(const std::filesystem::path &dataDir, const SearchFilter &filter);
    // The distinct localities of the register, sorted: from SATUL's index file when it
    // matches the register, else read from it.
    static std::vector<std::string> localities(const std::filesystem::path &dataDir);

    // Copies IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP of every household.
    explicit HouseholdSearch(const std::filesystem::path &dataDir);
    // The same for one search: only the households whose name or locality can match
    // filter's, found through the register's index files of NUMEP and SATUL (their texts
    // scanned, a few bytes a household, then the matching households' records read),
    // every household when neither helps. find(filter) gives what the full copy gives.
    HouseholdSearch(const std::filesystem::path &dataDir, const SearchFilter &filter);

    // The distinct localities of the copy, sorted.
    std::vector<std::string> localities() const;
    // The households matching every field used, ordered by name.
    std::vector<SearchRow> find(const SearchFilter &filter) const;
    size_t size() const { return m_rows.size(); }

private:
    void add(engine::ResultSet &rs);
    void sortByName();

    std::vector<SearchRow> m_rows; // ordered by NUMEP
};

} // namespace kadrela::collections
