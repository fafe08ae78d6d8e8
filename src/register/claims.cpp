/*
 * Reads, adds, changes and deletes a household's Datorii.dbf rows with TIP "M" through SQL
 * statements built as text. A form comes from prepareClaimForm or claimFormFrom and is checked and
 * trimmed by acceptClaimForm. addClaim, modifyClaim or deleteClaim then each run one statement
 * through runLogged with an OperationLog entry. Modify and delete read the stored row first. Their
 * collection conditions are left to the statement, so the engine evaluates them against the row as
 * it is when the statement runs.
 */
#include "register/claims.h"

#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "register/identifiers.h"
#include "register/operation_log.h"
#include "storage/schema.h"

#include <algorithm>
#include <cmath>

namespace kadrela::reg {

namespace {

using base::Decimal;

// These are the range limits of a DECIMAL(6,0) field: six digits, or five when the sign takes one
// position.
const Decimal kLargest = Decimal::fromInt(999999); // DECIMAL(6,0)
const Decimal kSmallest = Decimal::fromInt(-99999);

std::string datorii(const std::filesystem::path &dataDir)
{
    return base::quoteSql(storage::tablePath(dataDir, "Datorii.dbf"));
}

// Whole lei by truncation, as text ready to be placed in a statement.
std::string lei(Decimal d) { return d.truncated().toString(); }
std::string date(base::Date d) { return base::quoteSql(d.toString()); }

// Numeric fields come back as double, so identifiers and numbers are rounded to the nearest
// integer rather than cut.
int64_t whole(double v) { return static_cast<int64_t>(std::llround(v)); }

bool fits(Decimal d) { return d >= kSmallest && d <= kLargest; }

} // namespace

std::vector<std::string> claimNames(const std::filesystem::path &dataDir)
{
    // Each group name is listed once. TIP "I" rows and empty groups are excluded.
    auto rs = engine::Database().query("SELECT DISTINCT GRUPA FROM "
                                       + base::quoteSql(storage::tablePath(dataDir, "CODCL.dbf"))
                                       + "\nWHERE TIP<>\"I\" AND GRUPA<>\"\"\nORDER BY GRUPA");
    std::vector<std::string> names;
    for (rs.first(); !rs.eof(); rs.next())
        names.push_back(rs.text("GRUPA"));
    // The names are re-sorted with Romanian collation; the SQL ORDER BY only supplies the starting
    // order, which stable_sort keeps among equal names.
    std::stable_sort(names.begin(), names.end(), base::RomanianLess());
    return names;
}

ClaimForm prepareClaimForm(const std::filesystem::path &dataDir)
{
    ClaimForm form;
    form.date = base::Date::today();
    const auto names = claimNames(dataDir);
    if (!names.empty())
        form.claim = names.front();
    return form;
}

bool acceptClaimForm(const std::filesystem::path &dataDir, ClaimForm &form, storage::Interaction &ui,
                     const std::string &keptName)
{
    // A form that adds both a current amount and an arrear is refused before anything else is
    // checked.
    if (form.current > Decimal() && form.arrears > Decimal()) {
        ui.fieldProblem(kClaimFieldReduction, "Nu puteti adauga si Curent si Restanta simultan!");
        return false;
    }
    form.explanation = base::Squeeze(form.explanation);
    // Amounts are truncated to whole lei before the checks below, so a current amount of 0.5
    // becomes 0 and can leave the form with no amount at all.
    form.current = form.current.truncated();
    form.arrears = form.arrears.truncated();
    form.reduction = form.reduction.truncated();
    // A negative current amount counts as no amount, so it passes only together with a nonzero
    // arrear or reduction.
    if (form.arrears.isZero() && form.reduction.isZero() && !(form.current > Decimal())) {
        ui.error("Adaugare creanta", "Nu ati trecut nici o suma!");
        return false;
    }
    // The amounts are DECIMAL(6,0): refuse here what the table would refuse.
    const std::pair<const Decimal *, const char *> amounts[] = {
        {&form.current, kClaimFieldCurrent}, {&form.arrears, kClaimFieldArrears}, {&form.reduction, kClaimFieldReduction}};
    for (const auto &[amount, field] : amounts)
        if (!fits(*amount)) {
            ui.fieldProblem(field, "Suma depaseste 999999 lei!");
            return false;
        }
    // The document number must be between 0 and a ten-digit maximum.
    if (form.number < 0 || form.number > 9999999999LL) {
        ui.fieldProblem("Nr", "Numarul documentului este incorect!");
        return false;
    }
    // The group must be in the catalogue unless it is the name the row already had. This lets a
    // claim whose group has left the catalogue still be edited.
    if (form.claim != keptName) {
        const auto names = claimNames(dataDir);
        if (std::find(names.begin(), names.end(), form.claim) == names.end()) {
            ui.fieldProblem(kClaimFieldName, "Alegeti denumirea creantei din lista!");
            return false;
        }
    }
    // After Squeeze, the explanation is cut to 50 characters.
    if (form.explanation.size() > 50)
        form.explanation.resize(50);
    return true;
}

std::optional<ClaimHousehold> claimHousehold(const std::filesystem::path &dataDir, int64_t idgos)
{
    auto rs = engine::Database().query("SELECT IDGOS, SATUL, ROL FROM "
                                       + base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf"))
                                       + "\nWHERE IDGOS=" + std::to_string(idgos));
    if (rs.isEmpty())
        return std::nullopt;
    rs.first();
    return ClaimHousehold{idgos, rs.text("SATUL"), rs.text("ROL")};
}

std::optional<StoredClaim> readClaim(const std::filesystem::path &dataDir, int64_t iddat)
{
    // Only TIP "M" rows are found, so an IDDAT belonging to another kind of row gives nullopt.
    auto rs = engine::Database().query("SELECT * FROM " + datorii(dataDir) + "\nWHERE IDDAT=" + std::to_string(iddat)
                                       + " AND TIP=\"M\"");
    if (rs.isEmpty())
        return std::nullopt;
    rs.first();
    StoredClaim c;
    c.iddat = iddat;
    c.idgos = whole(rs.number("IDGOS"));
    c.dindata = rs.date("DINDATA").value_or(base::Date());
    c.satul = rs.text("SATUL");
    c.rol = rs.text("ROL");
    c.grupa = rs.text("GRUPA");
    c.denum = rs.text("DENUM");
    c.docjus = rs.text("DOCJUS");
    c.nr = whole(rs.number("NR"));
    c.suma = rs.money("SUMA");
    c.rest = rs.money("REST");
    c.reduc = rs.money("REDUC");
    c.suma2 = rs.money("SUMA2");
    c.restini = rs.money("RESTINI");
    return c;
}

ClaimForm claimFormFrom(const StoredClaim &claim)
{
    ClaimForm form;
    form.date = claim.dindata;
    form.claim = claim.grupa;
    form.number = claim.nr;
    form.explanation = claim.docjus;
    form.current = claim.suma;
    form.arrears = claim.rest;
    form.reduction = claim.reduc;
    return form;
}

std::optional<int64_t> addClaim(const std::filesystem::path &dataDir, storage::Interaction &ui,
                                const ClaimHousehold &household, ClaimForm &form)
{
    if (!acceptClaimForm(dataDir, form, ui))
        return std::nullopt;
    const int64_t iddat = allocateIdentifier(dataDir, "IDDAT");
    // GRUPA and DENUM both take the claim name, with UM "buc" and CANT 1. SUMA2 and RESTINI start
    // equal to SUMA and REST, the state that deleteClaim reads as nothing collected.
    const std::string sql =
        "INSERT INTO " + datorii(dataDir)
        + "\n(IDDAT, DINDATA, SATUL, ROL, IDGOS, GRUPA, DENUM, DOCJUS, NR, SUMA, REST,\n"
          "REDUC, UM, CANT, REDUCP, SCUTIT, TIP, SUMA2, RESTINI )\nVALUES ("
        + std::to_string(iddat) + "," + date(form.date) + "," + base::quoteSql(household.satul) + ","
        + base::quoteSql(household.rol) + "," + std::to_string(household.idgos) + "," + base::quoteSql(form.claim) + ","
        + base::quoteSql(form.claim) + "," + base::quoteSql(form.explanation) + "," + std::to_string(form.number) + ","
        + lei(form.current) + "," + lei(form.arrears) + "," + lei(form.reduction) + ",\"buc\",1,0,0,\"M\","
        + lei(form.current) + "," + lei(form.arrears) + ")";
    OperationLog entry{"Adaugare taxa/amenda", household.idgos, household.satul, household.rol, form.current + form.arrears,
                       "", form.claim};
    // A failed statement or log gives nullopt even though the identifier was already allocated
    // above.
    if (!runLogged(dataDir, ui, kClaimAddTitle, entry, [&] { return engine::Database().execute(sql); }))
        return std::nullopt;
    return iddat;
}

bool modifyClaim(const std::filesystem::path &dataDir, storage::Interaction &ui, int64_t iddat, ClaimForm &form)
{
    auto stored = readClaim(dataDir, iddat);
    if (!stored) {
        ui.fieldProblem(kClaimsGrid, "Nu aveti ce modifica!");
        return false;
    }
    if (!acceptClaimForm(dataDir, form, ui, stored->grupa))
        return false;
    // Once a receipt is cut, only the group is locked; dates, number and amounts can still change.
    if (stored->receiptCut() && form.claim != stored->grupa) {
        ui.error("Modificare taxa", "Aveti taiata chitanta pe aceasta taxa/amenda!\rNu puteti sa-i modificati Grupa!");
        return false;
    }
    // SUMA2 and RESTINI move by the change of the stored SUMA and REST, read by the statement
    // itself, so a collection made since the window opened stays counted.
    const std::string sql = "UPDATE " + datorii(dataDir) + "\nSET DINDATA=" + date(form.date) + ",\nDOCJUS="
                          + base::quoteSql(form.explanation) + ",\nNR=" + std::to_string(form.number)
                          + ",\nSUMA=" + lei(form.current) + ",\nREST=" + lei(form.arrears) + ",\nREDUC="
                          + lei(form.reduction) + ",\nSUMA2=SUMA2+" + lei(form.current) + "-SUMA,\nRESTINI=RESTINI+"
                          + lei(form.arrears) + "-REST\nWHERE IDGOS=" + std::to_string(stored->idgos)
                          + "\nAND IDDAT=" + std::to_string(iddat);
    OperationLog entry{"Modificare taxa/amenda", stored->idgos, stored->satul, stored->rol,
                       form.current + form.arrears,
                       stored->suma.toString() + "/" + stored->rest.toString(),
                       form.current.toString() + "/" + form.arrears.toString()};
    // The UPDATE keeps collections: with SUMA 100, SUMA2 60 and a new current amount of 150, SUMA2
    // becomes 60 + 150 - 100 = 110, so 40 lei still show as collected. Zero changed rows means no
    // row with that IDGOS and IDDAT existed when the statement ran.
    int64_t changed = 0;
    if (!runLogged(dataDir, ui, "Modificare taxa", entry, [&] { return changed = engine::Database().execute(sql); }))
        return false;
    if (changed == 0) {
        ui.fieldProblem(kClaimsGrid, "Nu aveti ce modifica!");
        return false;
    }
    return true;
}

bool deleteClaim(const std::filesystem::path &dataDir, storage::Interaction &ui, int64_t iddat)
{
    // This refusal is shared by the check before confirmation and the check after a delete that
    // removed nothing.
    const auto refuse = [&] {
        ui.error("Stergere taxa / amenda", "Aveti taiata chitanta pe aceasta taxa/amenda!\rNu puteti s-o stergeti!");
        return false;
    };
    auto stored = readClaim(dataDir, iddat);
    if (!stored) {
        ui.fieldProblem(kClaimsGrid, "Nu aveti ce sterge!");
        return false;
    }
    if (stored->receiptCut())
        return refuse();
    // Confirmation is asked only after the stored row passed the receipt check.
    if (!ui.confirmDestructive("Stergere taxa / amenda", "Sunteti sigur ca vreti sa stergeti taxa/amenda?"))
        return false;
    // The row goes only while nothing was collected on it, decided when the statement runs.
    const std::string sql = "DELETE FROM " + datorii(dataDir) + "\nWHERE IDGOS=" + std::to_string(stored->idgos)
                          + "\nAND IDDAT=" + std::to_string(iddat) + "\nAND SUMA2=SUMA AND RESTINI=REST";
    OperationLog entry{"Stergere taxa/amenda", stored->idgos, stored->satul, stored->rol, stored->suma + stored->rest,
                       stored->grupa, ""};
    int64_t deleted = 0;
    if (!runLogged(dataDir, ui, "Stergere taxa / amenda", entry, [&] { return deleted = engine::Database().execute(sql); }))
        return false;
    if (deleted > 0)
        return true;
    // The statement removed nothing. If the row is still there, it failed the collection condition
    // and is refused as having a cut receipt; otherwise it was already gone.
    if (readClaim(dataDir, iddat))
        return refuse();
    ui.fieldProblem(kClaimsGrid, "Nu aveti ce sterge!");
    return false;
}

// Returns the result set positioned on its first row, with the household's claims ordered by group
// and then date.
engine::ResultSet householdClaims(const std::filesystem::path &dataDir, int64_t idgos)
{
    auto rs = engine::Database().query("SELECT *\nFROM " + datorii(dataDir) + "\nWHERE IDGOS= " + std::to_string(idgos)
                                       + "\nAND TIP=\"M\"\nORDER BY IDGOS, GRUPA, DINDATA");
    rs.first();
    return rs;
}

} // namespace kadrela::reg
