#pragma once
// The assessment of land: outside the built-up area (page 1), where the household's
// exempted amount SCTE is used up category after category, and inside it (page 4), which
// is priced in floating point and rounded once per line.

#include "register/assessment_rows.h"
#include "register/page_values.h"

namespace kadrela::reg {

// Group "Impozit pe teren extravilan": one row per category 1 to 11, labelled as on page 1.
void assessExtravilan(const PageValues &page1, const AssessmentConstants &constants, AssessmentRows &rows);

// Group "Impozit pe teren intravilan": "Curti-constructii", then the eight categories of page 4.
void assessIntravilan(const PageValues &page4, const AssessmentConstants &constants, AssessmentRows &rows);

} // namespace kadrela::reg
