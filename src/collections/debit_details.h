#pragma once
// The debit details of one household ("detalii debite"): its claims still carrying an
// amount, its debit changes, and one line per tax group with arrears carried from earlier
// years, ordered by GRUPA, DENUM, DINDATA.

#include "base/date.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kadrela::collections {

struct DebitDetail {
    base::Date dindata;
    std::string grupa, denum, docjus;
    int64_t nr = 0;
    int64_t suma2 = 0;   // "Curent"
    int64_t restini = 0; // "Ramas."
    double cant = 1;
    std::string um;
};

std::vector<DebitDetail> debitDetails(const std::filesystem::path &dataDir, int64_t idgos, int fiscalYear);

} // namespace kadrela::collections
