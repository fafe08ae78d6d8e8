#pragma once
// "Calcul detaliat": the assessment of one household line by line, as the clerk explains it
// at the desk. It runs the transfer's own routines (assessHousehold) on the household's
// pages with a trace listening, without writing anything, so every amount it shows is the
// amount the transfer writes to Datorii.dbf.

#include "register/assessment_rows.h"
#include "register/household_record.h"
#include "register/patrimony_pages.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kadrela::storage {
class SettingsStore;
}

namespace kadrela::reg {

struct ExplainedRow {
    AssessmentRow row;               // as the transfer writes it (whole lei)
    std::vector<std::string> notes;  // the figures the routine computed it from
};

struct AssessmentExplanation {
    Household household;
    std::vector<ExplainedRow> rows;  // the rows with an amount, a quantity or arrears, in the transfer's order
    int quietRows = 0;               // the household's other rows: nothing declared, 0 lei

    // Per tax group of the rows shown: what the year's amount of the group comes to.
    struct GroupTotal {
        std::string group;
        base::Decimal suma, reduc;
    };
    std::vector<GroupTotal> totals() const;

    // The whole explanation as plain text (the command line prints it, the window shows it).
    std::string text() const;
};

// Explains the household's assessment from its pages as they are stored now. A household
// without a row of a page gets the page's default row, as in the transfer.
AssessmentExplanation explainAssessment(const std::filesystem::path &dataDir, const storage::SettingsStore &settings,
                                        const PatrimonyPages &pages, const Household &household);

} // namespace kadrela::reg
