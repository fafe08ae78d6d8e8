#pragma once
// The household search of the cashier's desk ("Alegere ROL"): a copy of the households
// taken once when the desk starts, filtered as the search fields are typed. Households
// added meanwhile appear at the next start.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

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
    // Copies IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP of every household.
    explicit HouseholdSearch(const std::filesystem::path &dataDir);

    // The distinct localities of the copy, sorted.
    std::vector<std::string> localities() const;
    // The households matching every field used, ordered by name.
    std::vector<SearchRow> find(const SearchFilter &filter) const;
    size_t size() const { return m_rows.size(); }

private:
    std::vector<SearchRow> m_rows; // ordered by NUMEP
};

} // namespace kadrela::collections
