#pragma once
// The checks of the household dialog's "&Memoreaza", in their order: missing locality, roll
// and name and a wrong personal or company code are refused at their field; a roll or code
// that another household already has is a warning the clerk may overrule.

#include "register/household_record.h"
#include "storage/interaction.h"

#include <filesystem>

namespace kadrela::reg {

// Runs the checks on the dialog, squeezing the fields they squeeze. True when the dialog is
// accepted. A refusal is shown at its field; a warning answered with anything but DA stops
// (the duplicate roll also names "ROLEd" in dialog.focus).
bool acceptHouseholdDialog(HouseholdDialog &dialog, const std::filesystem::path &dataDir, storage::Interaction &ui);

// The personal-code or company-code check of the code field: empty is refused (the
// dialog's code field does not accept an empty code through this check).
bool validPersonOrCompanyCode(std::string_view code);

// SCTE as the dialog rewrites it: a plain whole-number text, "0" when it is not a number.
std::string plainNumber(std::string_view typed);

} // namespace kadrela::reg
