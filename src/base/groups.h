#pragma once
// The fixed claim groups. The four tax groups keep their yearly amounts and balances in
// SoldCalc; every other group (fees, fines, other local taxes) lives in Datorii.

#include <array>
#include <string_view>

namespace kadrela::base {

// In this order; groupIndex numbers them from 1.
inline constexpr std::array<std::string_view, 5> kTaxGroups = {
    "Impozit pe cladiri", "Impozit pe teren intravilan", "Impozit pe teren extravilan",
    "Impozit pe mijloace de transport", "Alte taxe",
};

inline constexpr std::array<std::string_view, 5> kFeeGroups = {
    "Concesionari", "Iluminat", "Salubritate", "PSI", "Paza",
};

// 1 to 4 for the four tax groups (compared without regard to case; trailing blanks, the
// padding of a CHAR field, are ignored), 5 for any other name.
int groupIndex(std::string_view group);

} // namespace kadrela::base
