/*
 * Keeps the classification-code table CodCL.dbf, which holds one row per group with an account for
 * natural persons (CODCLF), one for legal persons (CODCLJ) and a kind (TIP). Every statement is
 * built as SQL text: table paths come from the data folder, and values pass through quoteSql.
 * checkCodeForm normalises and validates a form in place, and it reports only the first problem it
 * finds to its field. addCode and modifyCode write only after that check passes. modifyCode then
 * offers to move receipt lines in Chitante.dbf that still carry the old account.
 */
#include "storage/codes.h"

#include "base/codes.h"
#include "base/cp1250.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/result_set.h"
#include "storage/schema.h"

namespace kadrela::storage {

namespace fs = std::filesystem;

namespace {

// The paths are quoted as SQL literals because they are spliced straight into the statement text.
std::string codesTable(const fs::path &dataFolder) { return base::quoteSql(tablePath(dataFolder, "CodCL.dbf")); }
std::string receiptsTable(const fs::path &dataFolder) { return base::quoteSql(tablePath(dataFolder, "Chitante.dbf")); }

std::string number(std::int64_t n) { return std::to_string(n); }

ClassificationCode rowOf(const engine::ResultSet &rs)
{
    ClassificationCode c;
    c.id = static_cast<std::int64_t>(rs.number("IDCOD"));
    c.group = rs.text("GRUPA");
    c.naturalCode = rs.text("CODCLF");
    c.legalCode = rs.text("CODCLJ");
    c.kind = rs.text("TIP");
    return c;
}

// The prefix test is case-sensitive. checkCodeForm uppercases the accounts first, so a typed
// "ro49..." is caught as well.
bool startsWithRO(const std::string &code) { return code.rfind("RO", 0) == 0; }

// Only plain spaces are removed, and no other whitespace.
std::string withoutSpaces(std::string text)
{
    std::erase(text, ' ');
    return text;
}

// Characters as the table stores them (one byte each in code page 1250).
std::size_t storedLength(const std::string &utf8) { return base::utf8ToCp1250(utf8).size(); }

// These limits count stored bytes in code page 1250, not UTF-8 bytes. A "ș" takes two bytes in
// UTF-8 but counts as one here.
constexpr std::size_t kGroupLength = 60;
constexpr std::size_t kCodeLength = 24;

// Offers to move the receipt lines of one payer kind that still carry the old code of the
// group to the new one. The lines of the other kind are never touched: a natural person's
// receipt keeps the natural-person code.
void offerRecoding(Interaction &ui, engine::Database &db, const fs::path &dataFolder, const std::string &group, bool naturalPerson,
                   const std::string &oldCode, const std::string &newCode)
{
    // A line counts as a natural person's only when TIPF is "F". Every other value is taken as a
    // legal person's.
    const std::string kind = naturalPerson ? "TIPF=\"F\"" : "TIPF<>\"F\"";
    // The count and the UPDATE share this WHERE clause, so the update covers the same lines that
    // the question counted.
    const std::string where = " WHERE GRUPA=" + base::quoteSql(group) + " AND " + kind + " AND CODCLAS=" + base::quoteSql(oldCode);
    const engine::ResultSet found = db.query("SELECT COUNT(*) AS NR FROM " + receiptsTable(dataFolder) + where);
    const auto lines = static_cast<std::int64_t>(found.number("NR"));
    // When no line matches, no question is asked.
    if (lines <= 0)
        return;
    const std::string payer = naturalPerson ? "persoanelor fizice" : "persoanelor juridice";
    // An empty old account is worded as "fara cod" instead of naming it.
    if (!ui.confirmDestructive("Modificare creanta", "Exista " + std::to_string(lines) + " linii de chitanta ale " + payer + " pentru " + group
                                              + (oldCode.empty() ? " fara cod" : " cu codul vechi " + oldCode)
                                              + ".\rLe trecem pe codul nou " + newCode + "?"))
        return;
    db.execute("UPDATE " + receiptsTable(dataFolder) + " SET CODCLAS=" + base::quoteSql(newCode) + where);
}

} // namespace

const std::vector<std::string> &defaultCodeGroups()
{
    // Built once and kept as a function-local static. The order matters because insertDefaultCodes
    // gives the first four groups kind "I".
    static const std::vector<std::string> groups = {
        "Impozit pe cladiri", "Impozit pe teren intravilan", "Impozit pe mijloace de transport", "Impozit pe teren extravilan",
        "Salubritate", "Concesionari", "Iluminat", "PSI", "Paza", "Taxa pe pasune", "Vehicule lente", "Auto neinmatriculate",
    };
    return groups;
}

void insertDefaultCodes(engine::Database &db, const fs::path &dataFolder, base::IdentifierAllocator &ids)
{
    const auto &groups = defaultCodeGroups();
    // The index decides TIP: indices 0 to 3 get "I" and the rest get "T", so "Salubritate" at
    // index 4 gets "T". Identifiers are allocated one per group, in list order.
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::int64_t id = ids.allocate("SERVER", "IDCOD");
        db.execute("INSERT INTO " + codesTable(dataFolder) + " (IDCOD, GRUPA, CODCLF, CODCLJ, TIP ) VALUES (" + number(id) + ", "
                   + base::quoteSql(groups[i]) + ", \"\", \"\", " + (i < 4 ? "\"I\"" : "\"T\"") + ")");
    }
}

std::string codeOf(engine::Database &db, const fs::path &dataFolder, std::string_view group, bool naturalPerson)
{
    // The group must match exactly as stored. When several rows match, only the first one is read.
    engine::ResultSet rs = db.query("SELECT * FROM " + codesTable(dataFolder) + " WHERE GRUPA=" + base::quoteSql(group));
    if (rs.isEmpty())
        return "";
    rs.first();
    return rs.text(naturalPerson ? "CODCLF" : "CODCLJ");
}

std::vector<ClassificationCode> listCodes(engine::Database &db, const fs::path &dataFolder, CodeOrder order)
{
    // KindAndGroup keeps this default order, and so does any value the switch does not name.
    const char *by = "TIP, GRUPA";
    switch (order) {
    case CodeOrder::KindAndGroup:
        break;
    case CodeOrder::Group:
        by = "GRUPA";
        break;
    case CodeOrder::NaturalCode:
        by = "CODCLF";
        break;
    case CodeOrder::LegalCode:
        by = "CODCLJ";
        break;
    }
    engine::ResultSet rs = db.query("SELECT * FROM " + codesTable(dataFolder) + " ORDER BY " + by);
    std::vector<ClassificationCode> out;
    for (rs.first(); !rs.eof(); rs.next())
        out.push_back(rowOf(rs));
    return out;
}

bool checkCodeForm(Interaction &ui, engine::Database &db, const fs::path &dataFolder, CodeForm &form, std::optional<std::int64_t> ownId)
{
    // The normalised values are written back into the caller's form, so after the call the caller
    // holds the same text that gets stored.
    form.group = base::Squeeze(form.group);
    form.naturalCode = base::Squeeze(base::upperRomanian(form.naturalCode));
    form.legalCode = base::Squeeze(base::upperRomanian(form.legalCode));
    if (form.group.empty()) {
        ui.fieldProblem(kFieldCodeGroup, "Lipseste denumirea creantei!");
        return false;
    }
    if (form.naturalCode.empty()) {
        ui.fieldProblem(kFieldNaturalCode, "Lipseste contul!");
        return false;
    }
    if (form.legalCode.empty()) {
        ui.fieldProblem(kFieldLegalCode, "Lipseste contul!");
        return false;
    }
    // Only accounts starting with "RO" are checked as IBANs. Any other account is accepted as
    // typed.
    if (startsWithRO(form.naturalCode) && !base::validIban(form.naturalCode)) {
        ui.fieldProblem(kFieldNaturalCode, "Cont incorect!");
        return false;
    }
    if (startsWithRO(form.legalCode) && !base::validIban(form.legalCode)) {
        ui.fieldProblem(kFieldLegalCode, "Cont incorect!");
        return false;
    }
    // An account is kept without the spaces it was typed with: a Romanian IBAN is 24
    // characters, exactly the width of the field, and would not fit with them.
    if (startsWithRO(form.naturalCode))
        form.naturalCode = withoutSpaces(form.naturalCode);
    // Spaces are removed after the IBAN check but before the length check. A 24-character IBAN
    // typed with five spaces (29 characters) is stored as 24 and passes.
    if (startsWithRO(form.legalCode))
        form.legalCode = withoutSpaces(form.legalCode);
    // The dialog's fields hold no more than the table does; a longer text from elsewhere gets
    // a balloon rather than the engine's error.
    if (storedLength(form.group) > kGroupLength) {
        ui.fieldProblem(kFieldCodeGroup, "Denumirea are mai mult de 60 de caractere!");
        return false;
    }
    if (storedLength(form.naturalCode) > kCodeLength) {
        ui.fieldProblem(kFieldNaturalCode, "Contul are mai mult de 24 de caractere!");
        return false;
    }
    if (storedLength(form.legalCode) > kCodeLength) {
        ui.fieldProblem(kFieldLegalCode, "Contul are mai mult de 24 de caractere!");
        return false;
    }
    // Both sides are uppercased, so "Paza" and "PAZA" count as the same group. Passing ownId
    // leaves a modified row's own entry out of the check.
    std::string sql = "SELECT * FROM " + codesTable(dataFolder) + " WHERE UPPER(GRUPA)=" + base::quoteSql(base::upperRomanian(form.group));
    if (ownId)
        sql += " AND IDCOD<>" + number(*ownId);
    if (!db.query(sql).isEmpty()) {
        ui.fieldProblem(kFieldCodeGroup, "Exista deja creanta in lista!!");
        return false;
    }
    return true;
}

std::optional<std::int64_t> addCode(Interaction &ui, engine::Database &db, const fs::path &dataFolder, base::IdentifierAllocator &ids,
                                    CodeForm form)
{
    if (!checkCodeForm(ui, db, dataFolder, form, std::nullopt))
        return std::nullopt;
    // The identifier is allocated only after the form passes, so a rejected form uses up none.
    const std::int64_t id = ids.allocate("SERVER", "IDCOD");
    // Codes added here always get kind "T".
    db.execute("INSERT INTO " + codesTable(dataFolder) + " (IDCOD, GRUPA, CODCLF, CODCLJ, TIP ) VALUES (" + number(id) + ", "
               + base::quoteSql(form.group) + ", " + base::quoteSql(form.naturalCode) + ", " + base::quoteSql(form.legalCode) + ", \"T\")");
    return id;
}

bool canModifyCode(Interaction &ui, const std::optional<ClassificationCode> &current)
{
    if (!current) {
        ui.fieldProblem(kFieldCodesGrid, "Nu aveti ce modifica!");
        return false;
    }
    return true;
}

bool modifyCode(Interaction &ui, engine::Database &db, const fs::path &dataFolder, const ClassificationCode &current, CodeForm form)
{
    // The stored group replaces whatever the form held. The duplicate check then excludes
    // current.id, so the row cannot collide with itself.
    form.group = current.group; // the name is locked in "Modificare creanta"
    if (!checkCodeForm(ui, db, dataFolder, form, current.id))
        return false;
    // The code row is updated before the recoding offers. If the person declines, receipts keep
    // the old account while the table holds the new one.
    db.execute("UPDATE " + codesTable(dataFolder) + " SET CODCLF=" + base::quoteSql(form.naturalCode) + ", CODCLJ="
               + base::quoteSql(form.legalCode) + " WHERE IDCOD=" + number(current.id));
    // Each payer kind is offered separately, and only when its own account changed.
    if (form.naturalCode != current.naturalCode)
        offerRecoding(ui, db, dataFolder, current.group, true, current.naturalCode, form.naturalCode);
    if (form.legalCode != current.legalCode)
        offerRecoding(ui, db, dataFolder, current.group, false, current.legalCode, form.legalCode);
    return true;
}

bool deleteCode(Interaction &ui, engine::Database &db, const fs::path &dataFolder, const std::optional<ClassificationCode> &current)
{
    if (!current) {
        ui.fieldProblem(kFieldCodesGrid, "Nu aveti ce sterge!");
        return false;
    }
    // Rows whose id is at most kLastDefaultCodeId cannot be deleted.
    if (current->id <= kLastDefaultCodeId) {
        ui.error("Stergere creanta", "Nu aveti voie sa stergeti aceasta creanta!");
        return false;
    }
    // DefaultNu makes Nu the preselected answer, and only Da goes on to delete.
    if (ui.message("Stergere creanta", "Sunteti sigur ca vreti sa stergeti creanta?!", ButtonsDaNu | DefaultNu, KindWarning) != ResultDa)
        return false;
    // Only the code row is removed. Receipt lines in Chitante.dbf are not touched here.
    db.execute("DELETE FROM " + codesTable(dataFolder) + " WHERE IDCOD=" + number(current->id));
    return true;
}

} // namespace kadrela::storage
