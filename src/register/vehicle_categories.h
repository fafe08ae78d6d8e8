#pragma once
// The vehicle descriptions of the assessment rows, in one list for the assessment (which
// writes them as the DENUM of its rows) and for the debit changes (whose vehicle page offers
// them as categories, with the page 5 or page 6 fields a change of that category names).

#include <span>
#include <string>
#include <string_view>

namespace kadrela::reg {

// Goods vehicles over 12 t, lines 1..15 of page 8 ("Vehicule 2 axe,12-13t,"), and road
// trains, lines 1..24 of page 9 ("Vehicule 2+1 axe,12-14t,"); each is followed by one of the
// two suspension texts.
std::span<const std::string_view> goodsVehicleLines();
std::span<const std::string_view> roadTrainLines();
// "susp.pneum." (fields ...A), "fara susp.pneum." (fields ...B).
std::span<const std::string_view> suspensionTexts();
// Water vehicles, lines 1..13 of page 10 ("Luntre,barca,scuter,uz personal" ... ).
std::span<const std::string_view> waterVehicleLines();
// The labels of the page 5 lines AUTO1..AUTO23 after "Autoturisme cap.cil. " or "Remorci,
// rulote " ("1201 - 1400 cmc", ...); empty for 11, 12 and 13.
std::string_view registeredVehicleBand(int n);
// The descriptions of the three unregistered-vehicle lines of the assessment.
std::span<const std::string_view> unregisteredVehicleLines();

// One category of the debit change's vehicle page.
struct VehicleCategory {
    std::string description;   // as offered and stored in Debit.DENUM
    std::string_view table;    // "PAG5" or "PAG6"
    std::string_view capacityField; // empty when the category has no capacity
    std::string_view countField;    // empty when it has no count
    std::string_view capacityUnit;  // "cmc" or "total tdw"
};
// The 117 categories in alphabetical order of their descriptions.
std::span<const VehicleCategory> vehicleCategories();
const VehicleCategory *findVehicleCategory(std::string_view description);

} // namespace kadrela::reg
