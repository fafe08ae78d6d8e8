#pragma once
// Payment notices: for a locality, or an interval of its rolls, one notice per household
// that has something to pay, numbered consecutively, all in one RTF file made from the
// data folder's Instiintare.rtf, one notice per page.

#include "base/date.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::storage {
class Interaction;
class SettingsStore;
} // namespace kadrela::storage

namespace kadrela::documents {

// What the selection window "Instiintari de plata" collects.
struct NoticeSelection {
    std::string locality;          // SATUL
    double firstRoll = 0;          // ROL0
    double lastRoll = 0;           // ROL1
    base::Date calculationDate;    // DataAzi
    int64_t firstNumber = 0;       // NrInreg
    base::Date registrationDate;   // DataInreg
    // Balance options: the notices take no early-payment reduction; increases are left out
    // for households with NOTAX "DA", and for every household when noIncreases is set.
    bool noReduction = true;
    bool noIncreases = false;
};

// The field names of the selection window, where the balloons point.
inline constexpr const char *NoticeLocalityField = "SATUL";
inline constexpr const char *NoticeFirstRollField = "ROL0";
inline constexpr const char *NoticeLastRollField = "ROL1";
inline constexpr const char *NoticeNumberField = "NrInreg";
inline constexpr double LargestRollNumber = 999999;                 // ROL0, ROL1: six digits
inline constexpr int64_t LargestRegistrationNumber = 9999999999;    // NrInreg: ten digits

// The window's items for the locality: the lines of Sate.lst when the data folder has one,
// otherwise the distinct SATUL of SoldCalc in ascending order.
std::vector<std::string> noticeLocalities(const std::filesystem::path &dataDir);

// "&Raporteaza": the roll numbers are cut to their whole part (in the selection, so the
// window shows them so); then the checks in order, each a balloon at its field: the
// locality, the roll numbers and the registration number within their fields (never
// negative), the interval. Returns
// whether the window may close as accepted.
bool validateNoticeSelection(storage::Interaction &ui, NoticeSelection &selection);

struct NoticeRun {
    std::filesystem::path output;     // the notices file ("" when none was made)
    int notices = 0;                  // notices written
    int64_t firstNumber = 0;          // registration numbers used: firstNumber .. lastNumber
    int64_t lastNumber = -1;
    int households = 0;               // households selected
    int nonNumericRolls = 0;          // selected although their roll is not a number
};

// The rolls a run takes: every household of the locality when the first and the last roll
// number together are 1 or less (0..1); otherwise those whose roll, read as a number, lies in the interval, and those whose
// roll is not a number at all (they cannot be placed in an interval, so they are kept and
// counted in NoticeRun::nonNumericRolls).
// Generation: a missing template (after its default could not be written), a template
// unfit for filling or an empty selection is reported through `ui` and returns
// std::nullopt, leaving no file; the output is opened through `ui` when it was made. A run in which
// no household owes anything still makes (and opens) a file without notices.
std::optional<NoticeRun> generatePaymentNotices(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                                const std::filesystem::path &applicationFolder,
                                                const storage::SettingsStore &settings, int fiscalYear,
                                                const NoticeSelection &selection);

} // namespace kadrela::documents
