#pragma once
// "Terenuri Intrari-Iesiri" (template TE): the land bought and sold during a period, from
// the debit changes of the two land taxes of category "Cumparare" or "Vanzare". Each change
// puts its quantity (VAL1, hectares; square metres turned into hectares for intravilan
// land; negative for a sale) into the column of its land use: I1..I5 intravilan, E1..E5
// extravilan, 1 arable, 2 vineyards, 3 pasture and hayfield, 4 forest, 5 orchards.
// Changes of other land uses are not listed.

#include "reports/template_list_writer.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::reports {

struct LandMovement {
    std::string localit, rol, docjus;
    std::optional<int64_t> nr;
    std::optional<base::Date> dindata;
    int column = 0;       // 0..9: I1, E1, I2, E2, ... I5, E5
    double quantity = 0;  // hectares, negative for a sale
};
// The land use's column (1..5) of a category, 0 when the list leaves it out.
int landUseColumn(std::string_view category);

std::vector<LandMovement> landMovements(const std::filesystem::path &dataDir, base::Date from, base::Date to);

struct LandMovementTotals {
    std::filesystem::path file;
    int rows = 0;
    std::array<double, 10> columns{}; // I1, E1, ... I5, E5
};
LandMovementTotals writeLandMovements(const ListContext &c, base::Date from, base::Date to,
                                      const std::vector<LandMovement> &rows, const std::filesystem::path &file);
// "I1".."E5".
std::string landColumnName(int column);

} // namespace kadrela::reports
