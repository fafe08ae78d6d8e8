#pragma once
// The assessment of buildings (page 2) and annexes (page 3), both in the group
// "Impozit pe cladiri": a natural person's houses and annexes are priced per square metre
// from the locality's zone and rank, a legal person's buildings by a rate on their
// inventory value that depends on how long ago they were valued.

#include "base/date.h"
#include "register/assessment_rows.h"
#include "register/page_values.h"

#include <array>
#include <string>
#include <vector>

namespace kadrela::reg {

// Started blocks of 50 m2 above 150 m2: the whole part of (area - 150 + 49.99) / 50; 0 up to 150 m2.
int areaIncreaseBlocks(base::Decimal area);

// A value after the age rule: x 0.9 when the building is more than 30 and at most 50 years
// old, x 0.8 when older, unchanged otherwise (four decimals).
base::Decimal ageAdjusted(base::Decimal value, int age);

// The taxable value of one house: area x value per m2, the area increase, the age rule and,
// for a value above 0, the factor of its order among the owner's houses (house order list
// position: 0 inherited and 1 unchanged, 2 x 1.65, 3 x 2.5, 4 x 4).
// steps, when given, receives one line per factor applied.
base::Decimal houseValue(base::Decimal area, base::Decimal perSquareMetre, int age, int order,
                         std::vector<std::string> *steps = nullptr);

// A legal person's building or annex: value x rate / 100, the rate chosen by the years
// since the valuation (0-3 rates[0], 4-5 rates[1], otherwise rates[2], a valuation after
// the fiscal year included); fully depreciated: value x 0.85 x rates[0] / 100. Whole lei.
int64_t legalBuildingTax(base::Decimal value, base::Date valuation, bool depreciated,
                         const std::array<base::Decimal, 3> &rates);

// The row "Cladiri".
void assessBuildings(const PageValues &page2, const AssessmentConstants &constants, AssessmentRows &rows);
// The row "Cladiri-Anexe".
void assessAnnexes(const PageValues &page3, const AssessmentConstants &constants, AssessmentRows &rows);

} // namespace kadrela::reg
