#pragma once
// The vehicle lists: "Lista Auto" (template LISTAAUTO), every vehicle of the vehicle details
// with its owner, and "Auto peste 12t pentru C.J." (template PESTE12), the owners of goods
// vehicles of 12 tonnes and more (the transport tax lines named "Vehicule ..." with a
// current tax) for the county council, one row per owner with the vehicles counted and the
// tax summed as 64-bit integers.

#include "reports/template_list_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kadrela::reports {

struct VehicleRow {
    std::string nrdos, marca;
    int64_t capacit = 0;
    std::string rol, numep, cnp, satul, adresa;
};
// Every vehicle whose household exists, ordered by roll.
std::vector<VehicleRow> vehicleList(const std::filesystem::path &dataDir);
// Totals: the vehicles and their owners.
ListTotals writeVehicleList(const ListContext &c, const std::vector<VehicleRow> &rows, const std::filesystem::path &file,
                            const ListProgress &progress = {});

struct HeavyVehicleOwner {
    std::string rol, numep, tip;
    double vehicles = 0; // SUM(CANT)
    int64_t tax = 0;     // SUM(SUMA2)
    friend bool operator==(const HeavyVehicleOwner &, const HeavyVehicleOwner &) = default;
};
// One row per household (roll, name, person type), ordered by roll.
std::vector<HeavyVehicleOwner> heavyVehicleOwners(const std::filesystem::path &dataDir);
// "#UAT" = "U.A.T. " + town hall. Totals: the owners, the vehicles and the tax.
ListTotals writeHeavyVehicles(const ListContext &c, const std::vector<HeavyVehicleOwner> &rows,
                              const std::filesystem::path &file);

} // namespace kadrela::reports
