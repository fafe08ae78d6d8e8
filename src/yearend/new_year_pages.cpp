// Last year's sales and purchases applied to the new year's pages. Each Debit row of
// category "Cumparare" (adds) or "Vanzare" (takes away) names a page table (FISIER) and up
// to eight field and value pairs. Only the roll's page tables and their own fields are
// accepted, and the field's type decides the assignment: a number field changes by the
// amount, a text or date field takes the value, always placed in the statement as a quoted
// or checked value. A pair that does not fit is left out and reported, the others applied:
// every value is checked against its field before the statement, so no household stops
// the others. A purchased building takes the household's first empty house (C1..C4) or
// annex (CA, CA2) place, never one that describes a building already.

#include "yearend/new_year_steps.h"

#include "base/ascii_case.h"
#include "base/date.h"
#include "base/decimal.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "engine/maintenance.h"
#include "engine/transaction.h"
#include "storage/schema.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <optional>
#include <set>

namespace kadrela::yearend::new_year_steps {

namespace {

// The roll's page tables a debit change may name, as FISIER writes them.
constexpr std::array kPageTables{"PAG1", "PAG2", "PAG4", "PAG5", "PAG6", "PAG7"};

size_t characters(const std::string &utf8)
{
    size_t n = 0;
    for (unsigned char c : utf8)
        n += (c & 0xC0) != 0x80;
    return n;
}

void addReason(PageChange &change, const std::string &reason)
{
    if (!change.rejected.empty())
        change.rejected += "; ";
    change.rejected += reason;
    ++change.refused;
}

// A building's place on page 2: house 1..4 or annex 1..2, and the letter of the field
// (S surface, A year, C material, Z zone, R rank).
struct BuildingField {
    bool annex = false;
    int place = 0;
    char letter = 0;
};

std::optional<BuildingField> buildingField(const std::string &field)
{
    const std::string f = base::upperAscii(field);
    auto letter = [](char c) { return std::string_view("SACZR").find(c) != std::string_view::npos; };
    if (f.size() == 3 && f[0] == 'C' && f[1] >= '1' && f[1] <= '4' && letter(f[2]))
        return BuildingField{false, f[1] - '0', f[2]};
    if (f.size() >= 3 && f.size() <= 4 && f[0] == 'C' && f[1] == 'A' && letter(f[2]) && (f.size() == 3 || f[3] == '2'))
        return BuildingField{true, f.size() == 3 ? 1 : 2, f[2]};
    return std::nullopt;
}

std::string buildingFieldName(bool annex, int place, char letter)
{
    if (annex)
        return std::string("CA") + letter + (place == 2 ? "2" : "");
    return "C" + std::to_string(place) + letter;
}

// Page 2's year of construction (C1A..C4A, CAA, CAA2) and material code (C1C..C4C, CAC,
// CAC2) describe a building; its other number fields are quantities.
bool describesBuilding(const std::string &fisier, const std::string &field)
{
    const std::string f = base::upperAscii(field);
    if (fisier != "PAG2" || f.size() < 3 || f[0] != 'C')
        return false;
    const std::string stem = f.back() == '2' ? f.substr(0, f.size() - 1) : f;
    return stem.size() == 3 && (stem[1] == 'A' || (stem[1] >= '1' && stem[1] <= '4')) && (stem[2] == 'A' || stem[2] == 'C');
}

struct PageTable {
    std::string path;                     // as the statements name it
    std::vector<engine::FieldInfo> fields; // as the staged file has them
    std::set<int64_t> rows;               // the households that have a row
};

// The household's row of the page as the transaction sees it (empty when it has none).
std::map<std::string, engine::Value> pageRow(const engine::Database &db, const PageTable &table, int64_t idgos)
{
    std::map<std::string, engine::Value> row;
    engine::ResultSet rs = db.query("SELECT * FROM " + base::quoteSql(table.path) + " WHERE IDGOS=" + std::to_string(idgos));
    rs.first();
    if (!rs.eof())
        for (int c = 0; c < rs.columnCount(); ++c)
            row[base::upperAscii(rs.columnName(c))] = rs.value(c);
    return row;
}

// The first house or annex place whose surface is empty, or 0 when every place holds a
// building.
int firstEmptyPlace(const std::map<std::string, engine::Value> &row, bool annex)
{
    for (int place = 1; place <= (annex ? 2 : 4); ++place) {
        const auto it = row.find(buildingFieldName(annex, place, 'S'));
        if (it == row.end() || it->second.isNull() || it->second.asNumber() == 0)
            return place;
    }
    return 0;
}

// A purchase on page 2 that names the fields of a building: the pairs moved to the first
// empty place of that kind; left out, with the reason, when every place is taken.
void placePurchasedBuilding(std::vector<std::pair<std::string, std::string>> &pairs,
                            const std::map<std::string, engine::Value> &row, PageChange &change)
{
    for (const bool annex : {false, true}) {
        bool names = false;
        for (const auto &[camp, v] : pairs)
            if (const auto b = buildingField(camp); b && b->annex == annex)
                names = true;
        if (!names)
            continue;
        const int place = firstEmptyPlace(row, annex);
        if (place == 0) {
            std::string fields;
            for (const auto &[camp, v] : pairs)
                if (const auto b = buildingField(camp); b && b->annex == annex)
                    fields += (fields.empty() ? "" : ", ") + camp + "=" + v;
            addReason(change, std::string(annex ? "cladirea anexa" : "cladirea") + " cumparata (" + fields
                                  + ") nu are loc: toate " + (annex ? "cele 2 locuri de anexe" : "cele 4 locuri de case")
                                  + " ale paginii 2 sunt ocupate");
            std::erase_if(pairs, [&](const auto &pair) {
                const auto b = buildingField(pair.first);
                return b && b->annex == annex;
            });
            continue;
        }
        for (auto &[camp, v] : pairs)
            if (const auto b = buildingField(camp); b && b->annex == annex)
                camp = buildingFieldName(annex, place, b->letter);
    }
}

// Whether the number the pair leaves in the field fits it; when not, the reason (field,
// the computation, the field's capacity) joins the change's refusals.
bool fits(const engine::FieldInfo &field, base::Decimal value, const std::string &shown, PageChange &change)
{
    if (engine::fitsField(engine::Value::number(value.toDouble()), field))
        return true;
    addReason(change, field.name + ": " + shown + " = " + value.toString() + " nu incape in camp (N("
                          + std::to_string(field.length) + "," + std::to_string(field.decimals) + "))");
    return false;
}

} // namespace

std::vector<PageChange> applySalesAndPurchases(const std::filesystem::path &old, const std::filesystem::path &staged,
                                               const std::map<int64_t, OldHousehold> &households,
                                               const NewYearOptions &options, storage::Interaction &ui)
{
    std::vector<PageChange> changes;
    if (!storage::tableExists(old, "Debit.dbf"))
        return changes; // an installation without debit changes
    const engine::Database db;
    engine::ResultSet rs = db.query("SELECT * FROM " + base::quoteSql(tablePathOf(old, "Debit.dbf"))
                                    + " WHERE CATEG=\"Vanzare\" OR CATEG=\"Cumparare\" ORDER BY IDGOS");
    ui.progressDescribe("Operez debite 2012...");
    ui.progressSetMaximum(rs.recordCount());

    std::map<std::string, PageTable> tables;
    auto pageTable = [&](const std::string &name) -> PageTable & {
        auto it = tables.find(name);
        if (it != tables.end())
            return it->second;
        PageTable t;
        t.path = tablePathOf(staged, name + ".dbf");
        t.fields = engine::tableFields(t.path);
        engine::ResultSet ids = db.query("SELECT IDGOS FROM " + base::quoteSql(t.path));
        for (ids.first(); !ids.eof(); ids.next())
            t.rows.insert(std::llround(ids.number("IDGOS")));
        return tables.emplace(name, std::move(t)).first->second;
    };

    engine::Transaction transaction;
    for (rs.first(); !rs.eof(); rs.next()) {
        PageChange change;
        change.iddeb = std::llround(rs.number("IDDEB"));
        change.idgos = std::llround(rs.number("IDGOS"));
        change.categ = rs.text("CATEG");
        change.fisier = base::trim(rs.text("FISIER"));
        const bool purchase = base::upperAscii(change.categ) == "CUMPARARE";

        // The pairs that carry a value.
        std::vector<std::pair<std::string, std::string>> pairs;
        for (int i = 1; i <= 8; ++i) {
            const std::string camp = "CAMP" + std::to_string(i), val = "VAL" + std::to_string(i);
            if (rs.columnIndex(camp) < 0 || rs.columnIndex(val) < 0)
                continue;
            const std::string v = base::trim(rs.text(val));
            if (v.empty() || v == "0")
                continue;
            pairs.emplace_back(base::trim(rs.text(camp)), v);
        }
        ui.progressStep();
        if (pairs.empty())
            continue;

        const auto household = households.find(change.idgos);
        if (household != households.end()) {
            change.satul = household->second.satul;
            change.rol = household->second.rol;
        }
        const std::string fisier = base::upperAscii(change.fisier);
        const bool pageOfTheRoll = std::find(kPageTables.begin(), kPageTables.end(), fisier) != kPageTables.end()
                                   && storage::tableExists(staged, fisier + ".dbf");
        if (household == households.end()) {
            addReason(change, "gospodaria " + std::to_string(change.idgos) + " nu exista");
        } else if (!pageOfTheRoll) {
            addReason(change, "tabela \"" + change.fisier + "\" nu este o pagina a rolului");
        } else {
            PageTable &table = pageTable(fisier);
            const std::map<std::string, engine::Value> row = pageRow(db, table, change.idgos);
            if (purchase && fisier == "PAG2")
                placePurchasedBuilding(pairs, row, change);
            std::vector<std::string> numbersChanged;
            for (const auto &[camp, v] : pairs) {
                const engine::FieldInfo *field = nullptr;
                for (const auto &f : table.fields)
                    if (base::equalsIgnoreCase(f.name, camp) && !base::equalsIgnoreCase(f.name, "IDGOS"))
                        field = &f;
                if (!field) {
                    addReason(change, "campul \"" + camp + "\" nu exista in " + fisier);
                    continue;
                }
                std::string assignment;
                if (field->type == 'N' || field->type == 'F') {
                    std::string number = v;
                    if (std::isdigit(static_cast<unsigned char>(number[0])))
                        std::replace(number.begin(), number.end(), ',', '.');
                    const auto amount = base::Decimal::fromString(number);
                    if (!amount) {
                        addReason(change, field->name + ": \"" + v + "\" nu este un numar");
                        continue;
                    }
                    if (describesBuilding(fisier, field->name)) {
                        // A year or a material code is not an amount: a purchase sets it, a
                        // sale leaves the building's description as it was.
                        if (!purchase)
                            continue;
                        if (!fits(*field, *amount, v, change))
                            continue;
                        assignment = field->name + "=" + amount->toString();
                        if (!change.applied.empty())
                            change.applied += ", ";
                        change.applied += assignment;
                        continue;
                    }
                    const base::Decimal delta = purchase ? *amount : -*amount;
                    const auto current = row.find(base::upperAscii(field->name));
                    const base::Decimal before = current == row.end() || current->second.isNull()
                                                     ? base::Decimal()
                                                     : base::Decimal::fromDouble(current->second.asNumber());
                    if (!fits(*field, before + delta, before.toString() + (purchase ? " + " : " - ") + v, change))
                        continue;
                    numbersChanged.push_back(field->name);
                    const bool down = delta < base::Decimal();
                    assignment = field->name + "=" + field->name + (down ? "-" : "+") + delta.abs().toString();
                } else if (field->type == 'D') {
                    const auto date = base::Date::parse(v);
                    if (!date) {
                        addReason(change, field->name + ": \"" + v + "\" nu este o data");
                        continue;
                    }
                    assignment = field->name + "=" + base::quoteSql(date->toString());
                } else if (field->type == 'C') {
                    if (characters(v) > static_cast<size_t>(field->length)) {
                        addReason(change, field->name + ": \"" + v + "\" este prea lung");
                        continue;
                    }
                    if (std::string why; !engine::fitsField(engine::Value::text(v), *field, &why)) {
                        addReason(change, field->name + ": \"" + v + "\" nu poate fi scris");
                        continue;
                    }
                    assignment = field->name + "=" + base::quoteSql(v);
                } else {
                    addReason(change, field->name + ": camp de tip nepotrivit");
                    continue;
                }
                if (!change.applied.empty())
                    change.applied += ", ";
                change.applied += assignment;
            }
            if (!change.applied.empty()) {
                // A household without a row on the page gets one, or the change would be lost.
                if (!table.rows.count(change.idgos)) {
                    std::string columns = "IDGOS", values = std::to_string(change.idgos);
                    for (const auto &f : table.fields)
                        if ((f.type == 'N' || f.type == 'F') && !base::equalsIgnoreCase(f.name, "IDGOS")) {
                            columns += ", " + f.name;
                            values += ", 0";
                        }
                    db.execute("INSERT INTO " + base::quoteSql(table.path) + " (" + columns + ") VALUES (" + values + ")");
                    table.rows.insert(change.idgos);
                }
                // A blank number field counts as 0, or the change would leave it blank.
                for (const std::string &name : numbersChanged)
                    db.execute("UPDATE " + base::quoteSql(table.path) + " SET " + name + "=0 WHERE IDGOS="
                               + std::to_string(change.idgos) + " AND " + name + " IS NULL");
                db.execute("UPDATE " + base::quoteSql(table.path) + " SET " + change.applied
                           + " WHERE IDGOS=" + std::to_string(change.idgos));
            }
        }
        changes.push_back(std::move(change));
        if (options.checkpoint)
            options.checkpoint("pages");
    }
    transaction.commit();
    return changes;
}

} // namespace kadrela::yearend::new_year_steps
