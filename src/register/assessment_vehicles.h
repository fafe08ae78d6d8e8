#pragma once
// The assessment of vehicles, all in the group "Impozit pe mijloace de transport":
// registered vehicles of pages 5, 8, 9 and 10 and unregistered vehicles of page 6. Vehicle
// amounts are not rounded: they keep four decimals until the whole-lei fields store them.

#include "register/assessment_rows.h"
#include "register/page_values.h"

namespace kadrela::reg {

// Started blocks of `block` units in `quantity`: q = quantity / block to four decimals,
// its whole part, plus one when q has a fraction. A quantity of 0 or less starts no block.
int64_t startedBlocks(base::Decimal quantity, int64_t block);

// The description of the page 5 line AUTOn (1..23 without 12 and 13).
std::string registeredVehicleDescription(int n);

void assessRegisteredVehicles(const PageValues &page5, const PageValues &page8, const PageValues &page9,
                              const PageValues &page10, const AssessmentConstants &constants, AssessmentRows &rows);
void assessUnregisteredVehicles(const PageValues &page6, const AssessmentConstants &constants, AssessmentRows &rows);

} // namespace kadrela::reg
