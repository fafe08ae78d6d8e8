#pragma once
// Fees, local taxes and fines set one by one during the year ("Taxe / Amenzi"): the manual
// rows (TIP "M") of Datorii.dbf. Here are the claim window's fields and checks and the
// add, modify and delete of one household's claims, used by page 12 of the register window,
// by the cashier's desk ("Adauga o taxa/amenda") and by the command line.
//
// Reuse from another window:
//
//     reg::ClaimForm form = reg::prepareClaimForm();      // the window is filled from it
//     ... the person types ...
//     if (auto iddat = reg::addClaim(dataDir, ui, household, form)) ...   // checks, then INSERT
//
// Modify and delete decide "a receipt was cut" from the row as stored when the person
// accepts, and the statements themselves keep what a cashier collected meanwhile: the
// UPDATE moves SUMA2 and RESTINI by the change of the stored SUMA and REST, and the DELETE
// removes the row only while SUMA2=SUMA and RESTINI=REST.

#include "base/date.h"
#include "base/decimal.h"
#include "engine/result_set.h"
#include "storage/interaction.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::reg {

// Control names of the claim window and of page 12's list, for the balloons.
inline constexpr const char *kClaimFieldReduction = "Reducere";
inline constexpr const char *kClaimFieldCurrent = "SumaCurenta";
inline constexpr const char *kClaimFieldArrears = "Restanta";
inline constexpr const char *kClaimFieldName = "CreantaBox";
inline constexpr const char *kClaimsGrid = "TaxeGrid";

// Window titles.
inline constexpr const char *kClaimAddTitle = "Adaugare Taxa / Amenda";
inline constexpr const char *kClaimModifyTitle = "Modifcare Taxa / Amenda";

// The claim window's fields, one member per control.
struct ClaimForm {
    base::Date date;                 // "Din data de"
    std::string claim;               // "Denumirea creantei" (CreantaBox)
    int64_t number = 0;              // "Numarul" (Nr)
    std::string explanation;         // "Explicatii" (DOCJUS)
    base::Decimal current;           // "Suma curenta"
    base::Decimal arrears;           // "Restanta"
    base::Decimal reduction;         // "Reducere"
};

// The window as prepared: today's date, amounts 0, the first claim name of the list.
ClaimForm prepareClaimForm(const std::filesystem::path &dataDir);

// The choices of "Denumirea creantei": the distinct non-empty GRUPA of CODCL.dbf whose TIP
// is not "I", in alphabetical order.
std::vector<std::string> claimNames(const std::filesystem::path &dataDir);

// "&Memoreaza": both current and arrears above 0 refused at "Reducere"; the explanation
// squeezed; no amount at all refused ("Adaugare creanta" / "Nu ati trecut nici o suma!");
// an amount that does not fit the table's six digits refused at its field; a claim name
// that is neither in the list nor the stored name (keptName, when modifying) refused at
// CreantaBox. The amounts become their whole parts. True when the window is accepted.
bool acceptClaimForm(const std::filesystem::path &dataDir, ClaimForm &form, storage::Interaction &ui,
                     const std::string &keptName = {});

// The household a claim is written for.
struct ClaimHousehold {
    int64_t idgos = 0;
    std::string satul;
    std::string rol;
};
// The household as stored in Gospodar.dbf, nullopt when there is none.
std::optional<ClaimHousehold> claimHousehold(const std::filesystem::path &dataDir, int64_t idgos);

// A manual claim row as stored.
struct StoredClaim {
    int64_t iddat = 0;
    int64_t idgos = 0;
    base::Date dindata;
    std::string satul, rol, grupa, denum, docjus;
    int64_t nr = 0;
    base::Decimal suma, rest, reduc, suma2, restini;

    // A collection lowered SUMA or REST below what was set.
    bool receiptCut() const { return suma2 != suma || restini != rest; }
};
std::optional<StoredClaim> readClaim(const std::filesystem::path &dataDir, int64_t iddat);
// The window filled from a stored claim.
ClaimForm claimFormFrom(const StoredClaim &claim);

// "&Adauga" on acceptance: checks the form, then inserts the claim with a new IDDAT.
// Returns the IDDAT, nullopt when the form was refused.
std::optional<int64_t> addClaim(const std::filesystem::path &dataDir, storage::Interaction &ui,
                                 const ClaimHousehold &household, ClaimForm &form);

// "&Modifica" on acceptance: checks the form; a claim collected on cannot move to another
// claim name ("Modificare taxa"); the UPDATE keeps GRUPA and DENUM. False when refused or
// when the claim no longer exists.
bool modifyClaim(const std::filesystem::path &dataDir, storage::Interaction &ui, int64_t iddat, ClaimForm &form);

// "&Sterge": a claim collected on is refused; else asks "Stergere taxa / amenda" and on DA
// deletes it. True when deleted.
bool deleteClaim(const std::filesystem::path &dataDir, storage::Interaction &ui, int64_t iddat);

// The statement that lists a household's manual claims (page 12's "Amenzi si taxe").
engine::ResultSet householdClaims(const std::filesystem::path &dataDir, int64_t idgos);

} // namespace kadrela::reg
