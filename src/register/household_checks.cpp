/*
 * Runs the checks of the household dialog's save in a fixed order and stops at the first one that
 * fails. It first rewrites the typed fields in place. It then refuses a missing locality, roll or
 * name, or a malformed personal or company code, at their control. Finally it queries Gospodar.dbf
 * for another household with the same roll or the same code and lets the clerk decide whether to
 * go on. When a household is being modified, its own IDGOS is left out of both duplicate queries.
 */
#include "register/household_checks.h"

#include "base/codes.h"
#include "base/decimal.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "storage/schema.h"

namespace kadrela::reg {

namespace {

const std::string kTitleRoll = "Verificare numar de ROL";
const std::string kTitleCode = "Verificare CNP";

// Extra condition for the duplicate queries. With idgos 0 (adding) it adds nothing, so every
// household counts. With idgos 42 it appends AND IDGOS<>42, so the household being modified does
// not match itself.
std::string andNotSelf(int64_t idgos)
{
    return idgos != 0 ? "\nAND IDGOS<>" + std::to_string(idgos) : "";
}

} // namespace

bool validPersonOrCompanyCode(std::string_view code)
{
    return base::validCnp(code, false) || base::ValidCUI(code);
}

std::string plainNumber(std::string_view typed)
{
    // Text that does not parse gives "0". Parsed text is reduced by truncated() to a whole number,
    // so the value later goes into SQL as a bare number.
    const auto value = base::Decimal::fromString(typed);
    if (!value)
        return "0";
    return value->truncated().toString();
}

bool acceptHouseholdDialog(HouseholdDialog &dialog, const std::filesystem::path &dataDir, storage::Interaction &ui)
{
    HouseholdForm &f = dialog.form;
    dialog.focus.clear();

    // 1. The locality, roll and name fields show upper case as they are typed.
    f.adresa = base::Squeeze(f.adresa);
    // The fields are rewritten in the form itself before any check can stop, so even a refused
    // dialog holds the squeezed, upper-cased values.
    f.satul = base::upperRomanian(base::Squeeze(f.satul));
    f.rol = base::upperRomanian(base::Squeeze(f.rol));
    f.scte = plainNumber(f.scte);

    if (f.satul.empty()) { // 2
        ui.fieldProblem("SatCombo", "Lipseste Localitatea!");
        return false;
    }
    if (f.rol.empty()) { // 3
        ui.fieldProblem("ROLEd", "Numar de ROL incorect!");
        return false;
    }
    const std::string code = base::trim(f.cnp); // 4
    f.cnp = code;
    // An empty code is allowed and skips both this check and the duplicate-code query in step 7.
    if (!code.empty() && !validPersonOrCompanyCode(code)) {
        ui.fieldProblem("CNP1", "CNP / CUI incorect!");
        return false;
    }
    f.numep = base::upperRomanian(base::Squeeze(f.numep)); // 5
    if (f.numep.empty()) {
        ui.fieldProblem("CapGosp", "Lipseste Capul de gospodarie!");
        return false;
    }

    engine::Database db;
    const std::string gospodar = base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf"));

    // 6. The count is over the whole register, whatever the locality.
    auto count = db.query("SELECT Count(*) AS TOT FROM " + gospodar + "\nWHERE ROL=" + base::quoteSql(f.rol)
                          + andNotSelf(dialog.idgos));
    count.first();
    // isEmpty guards against reading TOT from a result with no row. Since the household itself is
    // excluded, a count of 1 already means another household holds the roll.
    if (!count.isEmpty() && count.number("TOT") >= 1) {
        // Storing a duplicate is the unusual answer: Enter keeps the clerk out of it.
        if (ui.message(kTitleRoll, "Numarul unic de ROL exista deja!\rContinuati in halul asta?! ;)",
                       storage::ButtonsDaNu | storage::DefaultNu, storage::KindWarning)
            != storage::ResultDa) {
            dialog.focus = "ROLEd";
            return false;
        }
    }

    if (!code.empty()) { // 7
        // Only the first matching household is named in the warning. Unlike the roll warning,
        // answering anything but DA here leaves dialog.focus empty.
        auto same = db.query("SELECT ROL, NUMEP FROM " + gospodar + "\nWHERE CNP=" + base::quoteSql(code)
                             + andNotSelf(dialog.idgos));
        same.first();
        if (!same.isEmpty()) {
            const std::string text = "Acest CNP mai exista la ROL " + same.text("ROL") + "\r" + same.text("NUMEP")
                                     + " !\rContinuati memorarea ?";
            if (ui.message(kTitleCode, text, storage::ButtonsDaNu | storage::DefaultNu, storage::KindWarning)
                != storage::ResultDa)
                return false;
        }
    }
    return true; // 8
}

} // namespace kadrela::reg
