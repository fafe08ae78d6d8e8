#pragma once
// The other local taxes of page 7, each a claim group of its own, and the arrears of other
// taxes entered on page 11, written on the rows whose group and description are the tax's
// name so that what was already collected on them survives a new transfer.

#include "register/assessment_rows.h"
#include "register/page_values.h"

#include <span>
#include <string_view>

namespace kadrela::reg {

// Page 7: rate x quantity to four decimals, no rounding, no exemption, no reduction.
void assessOtherTaxes(const PageValues &page7, const AssessmentConstants &constants, AssessmentRows &rows);

// The seven taxes whose arrears page 11 holds, in page order ("Vehicule lente" .. "Paza").
std::span<const std::string_view> otherArrearsTaxes();

// Page 11's arrears of other taxes: REST = old REST + new - old RESTINI, RESTINI = new
// (whole lei), UM " - ", CANT 1 when there are arrears; SUMA and SUMA2 stay as they are.
void writeOtherArrears(const PageValues &page11, AssessmentRows &rows);

} // namespace kadrela::reg
