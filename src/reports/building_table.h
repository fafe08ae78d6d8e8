#pragma once
// "Tabel Cladiri impozabile" (template CLADIRI): the houses of natural persons for the tax
// agency, counted with their surface and an estimate of their tax, in a fixed grid: all
// houses, the second, third and fourth house of a household, and the houses above 100 m²
// (up to 150) and above 150 m².
//
// The estimate of one house: surface x the value per m² of its material, zone and rank
// ("IC" or, for a material flag above 0, "IC2", then "Z" + zone + "R" + the rank's
// position: I 1, II 2, ... VI 6); above 150 m² the value grows, for each further 50 m²
// step, by 5 % of the value per m² times the surface still above the step; older than 30
// years x 0.9, older than 50 x 0.8; a positive value of the second house x 1.65, the third
// x 2.5, the fourth and later x 4; the tax is a thousandth of it in whole lei by the money
// rounding rule. Households exempted from the buildings tax (SCCLAD "DA") pay 0.

#include "base/decimal.h"
#include "reports/template_list_writer.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kadrela::reports {

struct TaxableBuilding {
    std::string rol;
    bool exempt = false;    // SCCLAD "DA"
    base::Decimal area;     // CS, m²
    int year = 0;           // CA
    int material = 0;       // CC: 0 brick or concrete, above 0 the other materials
    std::string zone, rank; // CZ, CR
    int number = 1;         // NRC: the house's place among the household's houses, 1..4
    int64_t tax = 0;        // IMPOZIT
};

// The name of the value per m² of a house: "ICZAR2", "IC2ZBR3".
std::string buildingValueConstant(int material, const std::string &zone, const std::string &rank);
// The value of one house in lei, before the thousandth is taken.
base::Decimal buildingValue(base::Decimal area, base::Decimal perSquareMetre, int age, int number);
// The tax of one house; `constant` gives the value of a constant by its name (0 when unknown).
int64_t buildingTax(const TaxableBuilding &b, int fiscalYear,
                    const std::function<base::Decimal(const std::string &)> &constant);

// The houses 1..4 with a surface of every natural person, taxed with the constants of the
// data folder's settings; the progress moves once per house and may stop the list.
std::vector<TaxableBuilding> taxableBuildings(const std::filesystem::path &dataDir, int fiscalYear,
                                              const ListProgress &progress = {});

struct BuildingTableCell {
    int64_t count = 0;
    base::Decimal area;
    int64_t tax = 0;
    friend bool operator==(const BuildingTableCell &, const BuildingTableCell &) = default;
};
// The six columns of the grid: all, houses 2, 3 and 4, above 100 and up to 150 m², above 150 m².
struct BuildingTable {
    BuildingTableCell all, second, third, fourth, over100, over150;
};
BuildingTable summarizeBuildings(const std::vector<TaxableBuilding> &rows);
// "#PRIMARIA" and the grid "#N" + column + row (1 count, 2 surface, 3 tax).
ListTotals writeBuildingTable(const ListContext &c, const BuildingTable &table, const std::filesystem::path &file);

} // namespace kadrela::reports
