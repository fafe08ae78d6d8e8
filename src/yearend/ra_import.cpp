/*
 * Plans and applies an import of the agricultural register into the roll's household table and its
 * pages, in two stages. planImport reads the live Gospodar and page tables and matches each
 * register household to a stored one by locality and roll. It builds target values for Gospodar,
 * Pag1, Pag4 and Pag2, checks each value against its field with misfit, and turns the rest into
 * planned inserts or updates, plus zero rows for pages a household lacks. applyImport writes that
 * plan inside an audited change and gives new households consecutive IDGOS values, and reportText
 * renders each roll's outcome and the totals as tab-separated text.
 */
#include "yearend/ra_import.h"

#include "base/ascii_case.h"
#include "base/cp1250.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "engine/error.h"
#include "engine/maintenance.h"
#include "register/identifiers.h"
#include "storage/audited_change.h"
#include "storage/interaction.h"
#include "storage/schema.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace kadrela::yearend {

namespace fs = std::filesystem;
using base::Decimal;

// Gives the Romanian word for the report's STARE column; a value outside the four cases gives an
// empty string.
const char *statusText(RaStatus status)
{
    switch (status) {
    case RaStatus::Added:
        return "adaugat";
    case RaStatus::Changed:
        return "modificat";
    case RaStatus::Unchanged:
        return "neschimbat";
    case RaStatus::Rejected:
        return "respins";
    }
    return "";
}

namespace {

// The pages the completion fills, in its order.
const std::vector<std::string> &completionTables()
{
    // A function-local static, built once on first call and shared by importTables, planImport and
    // planMissingPages. Completion rows are planned table by table in this order.
    static const std::vector<std::string> tables{"Pag5.dbf", "Pag1.dbf", "Pag2.dbf", "Pag4.dbf",
                                                 "Pag6.dbf", "Pag7.dbf", "Pag8.dbf"};
    return tables;
}

std::string path(const fs::path &dataDir, const std::string &file)
{
    // Every table name passes through storage::tablePath, so statements and the audited change's
    // table list name the same paths.
    return storage::tablePath(dataDir, file);
}

using Row = std::map<std::string, engine::Value>; // upper-case field name -> value

// A live table: its fields as the file declares them and its rows by IDGOS (the first row of
// each household).
struct LiveTable {
    std::string file;
    std::vector<engine::FieldInfo> fields;
    // Points into this same object's fields. fields must not grow after readLive fills it, and a
    // LiveTable is only ever moved: a move keeps the vector's buffer, while a copy would leave
    // these pointers on the source's fields.
    std::map<std::string, const engine::FieldInfo *> byName;
    // One entry per IDGOS present; the Row is empty when readLive was asked only for presence.
    std::map<int64_t, Row> rows;

    const engine::FieldInfo *field(const std::string &name) const
    {
        // The name is upper-cased to match byName's keys, so the lookup ignores case; null when
        // the table has no such field.
        const auto it = byName.find(base::upperAscii(name));
        return it == byName.end() ? nullptr : it->second;
    }
};

LiveTable readLive(const fs::path &dataDir, const std::string &file, bool withRows)
{
    LiveTable t;
    t.file = file;
    t.fields = engine::tableFields(path(dataDir, file));
    for (const auto &f : t.fields)
        t.byName.emplace(base::upperAscii(f.name), &f);
    // ORDER BY IDGOS together with the skip below keeps the first row of each household; later
    // rows with the same IDGOS are ignored.
    auto rs = engine::Database().query("SELECT * FROM " + base::quoteSql(path(dataDir, file)) + " ORDER BY IDGOS");
    for (rs.first(); !rs.eof(); rs.next()) {
        // The cast truncates toward zero, so a stored 12.9 reads as 12.
        const auto idgos = static_cast<int64_t>(rs.number("IDGOS"));
        if (t.rows.count(idgos))
            continue;
        Row row;
        // Without withRows only presence is recorded, which is all the completion needs for pages
        // the import never compares.
        if (withRows)
            for (int c = 0; c < rs.columnCount(); ++c)
                row.emplace(base::upperAscii(rs.columnName(c)), rs.value(c));
        t.rows.emplace(idgos, std::move(row));
    }
    return t;
}

PlannedValue number(const std::string &field, Decimal value)
{
    PlannedValue v;
    v.field = field;
    v.kind = PlannedValue::Kind::Number;
    v.number = value;
    return v;
}

PlannedValue text(const std::string &field, std::string value)
{
    PlannedValue v;
    v.field = field;
    v.kind = PlannedValue::Kind::Text;
    // Trailing blanks are dropped, as same does for stored text, so a blank-padded stored value
    // equals the planned one.
    v.text = base::trimRight(value);
    return v;
}

PlannedValue date(const std::string &field, base::Date value)
{
    PlannedValue v;
    v.field = field;
    v.kind = PlannedValue::Kind::Date;
    v.date = value;
    return v;
}

// The target of one row: field (upper case) -> value.
using Target = std::map<std::string, PlannedValue>;

void set(Target &t, PlannedValue v)
{
    // Keyed by the upper-cased field name, so a later set for the same field, in any case,
    // replaces the earlier one; this is what makes the last land or building row stand.
    const std::string key = base::upperAscii(v.field);
    t[key] = std::move(v);
}

// What a current cell holds, as a planned value of the field's kind would read back.
bool same(const PlannedValue &v, const engine::FieldInfo &f, const engine::Value &current)
{
    // Numbers compare as text at the field's decimals capped at 4, the same rendering valueSql
    // writes. For an N(8,2) field a stored 5.0 and a planned 5 render alike and count as
    // unchanged.
    switch (v.kind) {
    case PlannedValue::Kind::Number:
        if (current.isNull() || !current.isNumber())
            return false;
        return Decimal::fromDouble(current.asNumber()).toString(std::min(f.decimals, 4)) == v.number.toString(std::min(f.decimals, 4));
    case PlannedValue::Kind::Text:
        // A null cell reads as empty text, so planning an empty text over a null counts as no
        // change.
        return base::trimRight(current.isNull() ? std::string() : current.asText()) == v.text;
    case PlannedValue::Kind::Date:
        // A cell that is not a date, null included, always differs from a planned date.
        return current.isDate() && current.asDate() == v.date;
    }
    return false;
}

// Why the value does not fit its field, or "" when it does.
std::string misfit(const LiveTable &table, const PlannedValue &v)
{
    const engine::FieldInfo *f = table.field(v.field);
    // Reads like "Pag1.L3A": the file name up to its first dot, then the field.
    const std::string where = table.file.substr(0, table.file.find('.')) + "." + v.field;
    if (!f)
        return where + ": campul lipseste din tabela";
    switch (v.kind) {
    case PlannedValue::Kind::Text: {
        // Checked first: text with a character outside code page 1250 cannot be stored, whatever
        // its length.
        if (const auto bad = base::firstUnencodable(v.text))
            return where + ": caracterul '" + bad->character + "' nu poate fi memorat";
        // Length is counted in code page 1250 bytes, the form the field stores, not in UTF-8
        // bytes.
        const size_t length = base::utf8ToCp1250(v.text).size();
        if (f->type != 'C' || length > static_cast<size_t>(f->length))
            return where + ": textul \"" + v.text + "\" are " + std::to_string(length) + " caractere, campul primeste "
                + std::to_string(f->length);
        return {};
    }
    case PlannedValue::Kind::Number: {
        // The rendered number includes sign and decimal point, so an N(5,2) field refuses 123.45:
        // its six characters exceed five, though it has only two decimals.
        const std::string shown = v.number.toString(std::min(f->decimals, 4));
        if ((f->type != 'N' && f->type != 'F') || shown.size() > static_cast<size_t>(f->length))
            return where + ": valoarea " + shown + " nu incape in campul de " + std::to_string(f->length) + " caractere cu "
                + std::to_string(f->decimals) + " zecimale";
        return {};
    }
    case PlannedValue::Kind::Date:
        return f->type == 'D' ? std::string() : where + ": campul nu este de tip data";
    }
    return {};
}

// A whole number half to even, as square metres: the hectares of v(i) and w(i).
Decimal hectares(double squareMetres)
{
    // Under the default rounding mode std::nearbyint turns 2.5 into 2 and 3.5 into 4 before the
    // whole number goes to Decimal::fromScaled.
    return Decimal::fromScaled(static_cast<int64_t>(std::nearbyint(squareMetres)));
}

Decimal exact(double value)
{
    // Unlike hectares, there is no rounding step: the double goes to Decimal::fromDouble as it is.
    return Decimal::fromDouble(value);
}

std::string zoneField(const std::string &prefix, int line, const std::string &zone)
{
    // ("AL", 3, "B") gives "AL3B".
    return prefix + std::to_string(line) + zone;
}

// The rows one household's import changes: per table the target values.
struct HouseholdTargets {
    // Only the tables the household's plan touches appear; planRows skips the others.
    std::map<std::string, Target> tables; // "Gospodar.dbf" -> values
};

struct ZoneRank {
    std::string zone;
    std::string rank;
};

std::string valueSql(const PlannedValue &v, const engine::FieldInfo &f)
{
    // The planned kind decides the rendering, not the field's type. Numbers go out unquoted at the
    // field's decimals capped at 4; texts and dates go through base::quoteSql.
    switch (v.kind) {
    case PlannedValue::Kind::Number:
        return v.number.toString(std::min(f.decimals, 4));
    case PlannedValue::Kind::Text:
        return base::quoteSql(v.text);
    case PlannedValue::Kind::Date:
        return base::quoteSql(v.date.toString());
    }
    return "NULL";
}

std::string householdName(const RaHousehold &h)
{
    // TIPRA 1 and 2 take NUME1, 3 takes NUME3, any other value NUME4; planImport rejects a TIPRA
    // outside 1..4 before calling this.
    return h.tipra <= 2 ? h.nume1 : h.tipra == 3 ? h.nume3 : h.nume4;
}

// The household's own row: identification always, the town hall's own choices only when
// the household is new.
void planGospodar(Target &g, const RaHousehold &h, bool existing)
{
    // Indexes the register's street and number arrays by TIPRA, which needs TIPRA in 1..4;
    // planImport has already rejected any other value.
    const size_t kind = static_cast<size_t>(h.tipra - 1);
    const std::string street = base::trim(h.strada[kind]);
    const std::string streetNumber = base::trim(h.nr[kind]);
    std::string address;
    if (!street.empty())
        address = "str. " + street + " ";
    if (!streetNumber.empty())
        address += "nr." + streetNumber;
    // The trim removes the blank left when there is no number. Street "Mare" alone gives "str.
    // Mare", number "5" alone gives "nr.5", and both give "str. Mare nr.5".
    address = base::trim(address);

    set(g, text("SATUL", h.locality));
    set(g, text("ROL", h.rol));
    set(g, text("NUMEP", householdName(h)));
    set(g, text("CNP", h.tipra <= 2 ? h.cnp1 : h.nuir));
    set(g, text("ADRESA", address));
    set(g, text("TIP", h.tipra > 2 ? "JURIDICA" : "FIZICA"));
    if (!existing) {
        // Exemptions, remarks and "no increases" are the town hall's own: set only for a
        // new household, never taken over an existing one.
        set(g, text("NOTAX", "NU"));
        for (const char *f : {"SCCLAD", "SCCC", "SCTI", "SCAUTO"})
            set(g, text(f, "NU"));
        set(g, number("SCTE", Decimal()));
    }
}

// Page 1, land outside the built-up area: the lines of the household's zone, every other
// zone 0. With several land rows the last one stands.
void planPag1(Target &p1, const std::vector<const RaLand *> &land, const std::string &zone)
{
    // Each land row first zeroes all eleven lines in zones A..D, so a later row replaces an
    // earlier one's values rather than adding to them.
    for (const RaLand *l : land) {
        for (int line = 1; line <= 11; ++line)
            for (const char *z : {"A", "B", "C", "D"})
                set(p1, number(zoneField("L", line, z), Decimal()));
        auto v = [&](size_t i) { return hectares(l->extra[i]); };
        const std::pair<int, Decimal> lines[] = {
            {1, v(1) + v(9)}, {2, v(2) + v(3)}, {3, v(5)}, {4, v(4) - v(5) - v(6)}, {5, v(8)},
            {6, v(7) - v(8)}, {7, v(12)},        {9, v(15)}, {11, v(16)}};
        // The zone letter is not limited to A..D here; a zone that names fields the table lacks is
        // left out later by misfit, with a reported reason.
        for (const auto &[line, value] : lines)
            set(p1, number(zoneField("L", line, zone), value));
    }
}

// Page 4, land inside the built-up area, and the yard: the land less what the buildings
// cover (the register's buildings when they are taken, else page 2's built area as stored).
void planPag4(Target &p4, const std::vector<const RaLand *> &land, const std::vector<const RaBuildings *> &buildings,
              const std::string &zone, bool withBuildings, Decimal storedBuiltArea)
{
    // Page 4 has a fifth zone, E, for these fields, unlike the A..D zeroed on page 1.
    static const std::vector<std::string> zoneLetters{"A", "B", "C", "D", "E"};
    for (const RaLand *l : land) {
        // Once per building row of the household (the last one stands), and once with no
        // built area when the register has none: land without buildings is land all the same.
        std::vector<const RaBuildings *> joined = buildings;
        // The null stands for "no buildings": the loop then runs once and tcon stays 0.
        if (joined.empty())
            joined.push_back(nullptr);
        // Each pass zeroes and rewrites the same fields, so with several land and building rows
        // the last land row paired with the last building row is what remains.
        for (const RaBuildings *b : joined) {
            for (const auto &z : zoneLetters)
                set(p4, number("CC" + z, Decimal()));
            for (int line = 1; line <= 8; ++line)
                for (const auto &z : zoneLetters)
                    set(p4, number(zoneField("AL", line, z), Decimal()));
            auto w = [&](size_t i) { return hectares(l->intra[i]); };
            const std::pair<int, Decimal> intra[] = {{1, w(1) + w(9)}, {2, w(2)},  {3, w(3)},  {4, w(5)},
                                                     {5, w(8)},        {6, w(15)}, {7, w(12)}, {8, w(16)}};
            for (const auto &[line, value] : intra)
                set(p4, number(zoneField("AL", line, zone), value));
            // The yard starts from intra value 14 and adds extra value 14 only when that is
            // positive; neither is rounded.
            Decimal yard = exact(l->intra[14]);
            if (l->extra[14] > 0)
                yard += exact(l->extra[14]);
            if (withBuildings) {
                // Sums the building row's s values 1, 4, 7, 10 and 13..19, the house areas and
                // annexes as planPag2 reads them, and divides by 100. An intra 500 with s summing
                // to 30000 leaves a yard of 200.
                double tcon = 0;
                if (b)
                    for (size_t i : {1, 4, 7, 10, 13, 14, 15, 16, 17, 18, 19})
                        tcon += b->s[i];
                yard -= exact(tcon) / Decimal::fromInt(100);
            } else {
                // storedBuiltArea comes from builtArea of the household's current Pag2 row, and is
                // 0 for a new household.
                yard -= storedBuiltArea;
            }
            // When the buildings cover more than the land, the zone's CC becomes 0 instead of a
            // negative yard.
            if (yard.isNegative())
                yard = Decimal();
            set(p4, number("CC" + zone, yard));
        }
    }
}

// The built area of page 2 as stored.
Decimal builtArea(const Row *pag2)
{
    // Fields missing from the row or holding a non-number add nothing; a null row gives 0.
    Decimal area;
    if (pag2)
        for (const char *f : {"C1S", "C2S", "C3S", "C4S", "CAS", "CAS2"})
            if (const auto it = pag2->find(f); it != pag2->end() && it->second.isNumber())
                area += exact(it->second.asNumber());
    return area;
}

// Page 2, buildings: up to four houses and the annexes, each in the locality's zone and
// rank. Depreciation stays as stored where it is filled in.
void planPag2(Target &p2, const std::vector<const RaBuildings *> &buildings, const Row *stored, const ZoneRank &place,
              base::Date firstJanuary)
{
    // A depreciation field counts as empty when this household's target already holds it blank or,
    // if not yet planned, when the stored cell is missing, null or blank. Once a first building
    // row plans AM1 as "NU", later rows see it filled, so the defaults are planned once.
    auto storedEmpty = [&](const std::string &field) {
        if (const auto it = p2.find(field); it != p2.end())
            return it->second.text.empty();
        if (!stored)
            return true;
        const auto it = stored->find(field);
        return it == stored->end() || it->second.isNull() || base::trim(it->second.asText()).empty();
    };
    for (const RaBuildings *b : buildings) {
        // Each building row resets all four houses and both annexes, with the locality's zone and
        // rank, before filling them in, so only the last row's buildings remain.
        for (int house = 1; house <= 4; ++house) {
            const std::string c = "C" + std::to_string(house);
            set(p2, number(c + "S", Decimal()));
            set(p2, number(c + "A", Decimal()));
            set(p2, number(c + "C", Decimal()));
            set(p2, text(c + "Z", place.zone));
            set(p2, text(c + "R", place.rank));
        }
        for (int line = 1; line <= 4; ++line) {
            const std::string n = std::to_string(line);
            if (storedEmpty("AM" + n)) {
                set(p2, number("V" + n, Decimal()));
                set(p2, text("AM" + n, "NU"));
                set(p2, date("DINV" + n, firstJanuary));
                set(p2, number("NR" + n, Decimal::fromInt(1)));
            }
        }
        // Empty annex places still get material code 1, whereas empty houses get 0.
        for (const std::string s : {"", "2"}) {
            set(p2, number("CAS" + s, Decimal()));
            set(p2, number("CAA" + s, Decimal()));
            set(p2, number("CAC" + s, Decimal::fromInt(1)));
            set(p2, text("CAZ" + s, place.zone));
            set(p2, text("CAR" + s, place.rank));
        }
        // The defaults for both annexes go in only when AMA1 is empty; AMA2 follows the same test.
        if (storedEmpty("AMA1")) {
            set(p2, number("VA1", Decimal()));
            set(p2, text("AMA1", "NU"));
            set(p2, date("DINVA1", firstJanuary));
            set(p2, number("VA2", Decimal()));
            set(p2, text("AMA2", "NU"));
            set(p2, date("DINVA2", firstJanuary));
        }
        // next compacts the houses: a register house with no area is skipped, and the following
        // one takes the next free place.
        int next = 0;
        for (size_t i = 1; i <= 4; ++i) {
            // House i reads its area from s[3i-2], its material from s[3i-1] and its year from
            // s[3i], so house 2 uses s[4], s[5] and s[6]. An area of 8000 is stored as 80 after
            // the division by 100.
            const auto area = static_cast<int64_t>(std::trunc(b->s[3 * i - 2]));
            if (area <= 0)
                continue;
            // The place's NR is its place number, so NR1..NRn run 1..n over the houses found. A
            // register material of 3 or more becomes 1, any lower value 0.
            const std::string c = "C" + std::to_string(++next);
            set(p2, number(c + "S", Decimal::fromInt(area) / Decimal::fromInt(100)));
            set(p2, number(c + "A", exact(b->s[3 * i])));
            set(p2, number(c + "C", Decimal::fromInt(b->s[3 * i - 1] >= 3 ? 1 : 0)));
            set(p2, text(c + "Z", place.zone));
            set(p2, text(c + "R", place.rank));
            set(p2, number("NR" + std::to_string(next), Decimal::fromInt(next)));
            // Annexes are summed only in the pass for register house 1, so they are taken only
            // when s[1] truncates above 0. They share house 1's year and material, read back from
            // the target just set.
            if (i == 1) {
                double annexes = 0;
                for (size_t k = 13; k <= 19; ++k)
                    annexes += b->s[k];
                // s[13]..s[19] together form one annex in the first place (CAS); CAS2 stays as
                // zeroed above.
                if (annexes > 0) {
                    set(p2, number("CAS", exact(annexes) / Decimal::fromInt(100)));
                    set(p2, number("CAA", p2.at("C1A").number));
                    set(p2, number("CAC", p2.at("C1C").number));
                    set(p2, text("CAZ", place.zone));
                    set(p2, text("CAR", place.rank));
                }
            }
        }
    }
}

// The register's tables as they stand: the households and the pages the import completes.
struct RegisterTables {
    LiveTable gospodar;
    std::map<std::string, LiveTable> pages;

    // Gospodar is held apart; any other name must be a completion table, or pages.at throws
    // std::out_of_range.
    const LiveTable &of(const std::string &file) const { return file == "Gospodar.dbf" ? gospodar : pages.at(file); }
    // The household's row of the table, or null when it has none.
    const Row *rowOf(const std::string &file, int64_t idgos) const
    {
        const LiveTable &t = of(file);
        const auto it = t.rows.find(idgos);
        return it == t.rows.end() ? nullptr : &it->second;
    }
};

// Which households have a row of each completed table once the plan is written: existing
// ones by IDGOS, new ones by their index.
struct PageRows {
    // Seeded in planImport with every row already in the page tables, then extended by planRows;
    // planMissingPages gives a zero row to each household not found here.
    std::map<std::string, std::set<int64_t>> existing;
    // Keyed by new-household index, since these households have no IDGOS until writeImport
    // allocates one.
    std::map<std::string, std::set<int>> added;
};

// The rows one household's targets write, added to the plan: a new row whole (numbers 0,
// then the import's values), an existing one only where a value differs. A new household
// (idgos 0) is newIndex among the new ones. Returns what changes on an existing household
// ("Pag1(EC1ZA) Pag2(rand nou)").
std::string planRows(const RegisterTables &tables, const HouseholdTargets &targets, bool existing, int64_t idgos,
                     int newIndex, PageRows &pageRows, RaPlan &plan)
{
    std::string changes;
    // Tables are planned in this fixed order for each household, so a new household's own Gospodar
    // row comes before its pages in plan.rows.
    for (const std::string file : {"Gospodar.dbf", "Pag1.dbf", "Pag4.dbf", "Pag2.dbf"}) {
        const auto t = targets.tables.find(file);
        if (t == targets.tables.end())
            continue;
        const LiveTable &live = tables.of(file);
        // A new household has no rows, so each of its tables becomes an insert.
        const Row *row = existing ? tables.rowOf(file, idgos) : nullptr;
        PlannedRow planned;
        planned.table = file;
        planned.idgos = idgos;
        planned.newHousehold = newIndex;
        planned.insert = row == nullptr;
        std::vector<std::string> changed;
        if (planned.insert) {
            // A new row: every number 0, then the values of the import.
            Target whole;
            // Number fields other than IDGOS start at 0, and the import's values then override
            // them by the same upper-case key. A number the import leaves unset is written as 0
            // rather than left blank; unplanned texts and dates stay out of the statement.
            for (const auto &f : live.fields)
                if ((f.type == 'N' || f.type == 'F') && base::upperAscii(f.name) != "IDGOS")
                    set(whole, number(f.name, Decimal()));
            for (const auto &[key, value] : t->second)
                whole[key] = value;
            // Values go out in the map's key order, alphabetical by upper-case name.
            for (auto &[key, value] : whole)
                planned.values.push_back(value);
        } else {
            for (const auto &[key, value] : t->second) {
                const auto cell = row->find(key);
                // live.field(key) is dereferenced directly because planImport has already erased
                // every value whose field misfit could not find. A cell missing from the row also
                // counts as a change.
                if (cell != row->end() && same(value, *live.field(key), cell->second))
                    continue;
                planned.values.push_back(value);
                changed.push_back(value.field);
            }
            // An existing row with nothing different plans no statement and adds nothing to the
            // change text.
            if (planned.values.empty())
                continue;
        }
        if (existing) {
            std::string list;
            for (const auto &c : changed)
                list += (list.empty() ? "" : ",") + c;
            const std::string shortName = file.substr(0, file.find('.'));
            // Builds the report's change text, for example "Pag1(L1A,L3A) Pag2(rand nou)"; only
            // existing households are described, so a new one returns an empty text.
            changes += (changes.empty() ? "" : " ") + shortName + (planned.insert ? "(rand nou)" : "(" + list + ")");
        }
        if (existing)
            pageRows.existing[file].insert(idgos);
        else
            pageRows.added[file].insert(newIndex);
        plan.rows.push_back(std::move(planned));
    }
    return changes;
}

// Completion: every household, in IDGOS order (the new ones last, as they get the next
// identifiers), gets the rows of the pages it still lacks: numbers 0, texts and dates empty.
void planMissingPages(const RegisterTables &tables, const PageRows &pageRows, RaPlan &plan)
{
    // Rows are planned table by table in completionTables order. Within a table, existing
    // households come first in IDGOS order, then new ones by index.
    for (const auto &file : completionTables()) {
        const LiveTable &live = tables.pages.at(file);
        auto zeroRow = [&](int64_t idgos, int newIndex) {
            PlannedRow r;
            r.table = file;
            r.idgos = idgos;
            r.newHousehold = newIndex;
            r.insert = true;
            // Only number fields are listed, each 0; text and date fields are left out of the
            // insert.
            for (const auto &f : live.fields)
                if ((f.type == 'N' || f.type == 'F') && base::upperAscii(f.name) != "IDGOS")
                    r.values.push_back(number(f.name, Decimal()));
            plan.rows.push_back(std::move(r));
            // Counted per table for the report's "completate" lines.
            ++plan.totals.completed[file];
        };
        // Covers every stored household, including those the import did not touch or matched to no
        // register row.
        for (const auto &[idgos, row] : tables.gospodar.rows)
            if (!pageRows.existing.count(file) || !pageRows.existing.at(file).count(idgos))
                zeroRow(idgos, -1);
        // New households are completed by index with IDGOS 0; writeImport replaces it with the
        // allocated identifier.
        for (int n = 0; n < plan.newHouseholds; ++n)
            if (!pageRows.added.count(file) || !pageRows.added.at(file).count(n))
                zeroRow(0, n);
    }
}

} // namespace

std::vector<std::string> importTables(const fs::path &dataDir)
{
    // These are the tables applyImport's audited change covers: Gospodar, the completion pages and
    // Jurnal.
    std::vector<std::string> out{path(dataDir, "Gospodar.dbf")};
    for (const auto &t : completionTables())
        out.push_back(path(dataDir, t));
    out.push_back(path(dataDir, "Jurnal.dbf"));
    return out;
}

RaPlan planImport(const fs::path &dataDir, const RaDatabase &database, const RaOptions &options,
                  const reg::PageDefaults &defaults, int fiscalYear)
{
    RaPlan plan;
    // The register's own cancelled count passes to the totals unchanged.
    plan.totals.cancelled = database.cancelled;

    RegisterTables tables;
    tables.gospodar = readLive(dataDir, "Gospodar.dbf", true);
    for (const auto &t : completionTables()) {
        // Only the pages the import compares against keep their rows' values; the others are read
        // only for which households have a row.
        const bool withRows = t == "Pag1.dbf" || t == "Pag2.dbf" || t == "Pag4.dbf";
        tables.pages.emplace(t, readLive(dataDir, t, withRows));
    }
    // The households of the register by locality and roll (the lowest IDGOS of each pair).
    std::map<std::pair<std::string, std::string>, int64_t> byKey;
    // Rows arrive in IDGOS order and emplace keeps the first entry, which is how the lowest IDGOS
    // wins. Keys are right-trimmed, so the register's locality and roll must equal them exactly,
    // leading blanks included.
    for (const auto &[idgos, row] : tables.gospodar.rows) {
        const auto satul = row.find("SATUL");
        const auto rol = row.find("ROL");
        if (satul != row.end() && rol != row.end())
            byKey.emplace(std::make_pair(base::trimRight(satul->second.asText()), base::trimRight(rol->second.asText())),
                          idgos);
    }
    std::map<std::string, ZoneRank> zones;
    {
        auto rs = engine::Database().query("SELECT LOCALIT, ZONA, RANG FROM "
                                           + base::quoteSql(path(dataDir, "DefZone.DBF")));
        // The first DefZone row of each locality wins. Zone and rank are trimmed on both sides,
        // the locality only on the right.
        for (rs.first(); !rs.eof(); rs.next())
            zones.emplace(base::trimRight(rs.text("LOCALIT")), ZoneRank{base::trim(rs.text("ZONA")), base::trim(rs.text("RANG"))});
    }
    // Pointers into database.land and database.buildings, used only during this call.
    std::map<int64_t, std::vector<const RaLand *>> landOf;
    for (const auto &l : database.land)
        landOf[l.idid].push_back(&l);
    std::map<int64_t, std::vector<const RaBuildings *>> buildingsOf;
    for (const auto &b : database.buildings)
        buildingsOf[b.idid].push_back(&b);

    // Planned depreciation inventory dates (DINV) default to this day.
    const base::Date firstJanuary = *base::Date::fromYmd(fiscalYear, 1, 1);

    PageRows pageRows;
    // Records every stored page row, so planRows and planMissingPages know which households
    // already have each page.
    for (const auto &[file, table] : tables.pages)
        for (const auto &[idgos, row] : table.rows)
            pageRows.existing[file].insert(idgos);

    // Rolls the preparation leaves out are reported, so that a roll typed as " 12" or "0" in
    // the register is seen and mended there rather than missed.
    std::vector<RaRollReport> invalid;
    // These reports are kept aside and appended after all the households' reports.
    for (const RaInvalidRoll &r : database.invalidRolls) {
        RaRollReport report;
        report.locality = r.locality;
        report.rol = r.rol;
        report.idid = r.idid;
        report.status = RaStatus::Rejected;
        report.reason = "ROL necompletat sau mai mic decat 1";
        invalid.push_back(std::move(report));
        ++plan.totals.rejected;
    }

    for (const RaHousehold &h : database.households) {
        RaRollReport report;
        report.locality = h.locality;
        report.rol = h.rol;
        report.idid = h.idid;
        std::vector<std::string> reasons;
        // Only the first failing check is reported, in this order: the volume, its locality, then
        // TIPRA.
        if (!h.hasVolume)
            reasons.push_back("volumul " + std::to_string(h.idvol) + " lipseste din Volume.dbf");
        else if (base::trim(h.locality).empty())
            reasons.push_back("localitatea volumului este necompletata");
        else if (h.tipra < 1 || h.tipra > 4)
            reasons.push_back("tipul volumului (TIPRA) " + std::to_string(h.tipra) + " nu este 1, 2, 3 sau 4");
        if (!reasons.empty()) {
            report.status = RaStatus::Rejected;
            report.reason = reasons.front();
            ++plan.totals.rejected;
            plan.rolls.push_back(std::move(report));
            continue;
        }

        report.name = householdName(h);

        // A register household that matches no stored locality and roll is new, and is planned
        // with IDGOS 0.
        const auto found = byKey.find({h.locality, h.rol});
        const bool existing = found != byKey.end();
        const int64_t idgos = existing ? found->second : 0;
        // The household's current row of a table; null for a new household, or for a stored one
        // with no row there.
        auto current = [&](const std::string &file) { return existing ? tables.rowOf(file, idgos) : nullptr; };

        HouseholdTargets targets;
        planGospodar(targets.tables["Gospodar.dbf"], h, existing);

        const auto zoneIt = zones.find(h.locality);
        // Land uses the locality's zone only when it is non-empty. A DefZone row with a blank ZONA
        // and RANG "II" gives land the default zone, but gives buildings a blank zone and rank
        // "II".
        const std::string zone = zoneIt != zones.end() && !zoneIt->second.zone.empty() ? zoneIt->second.zone : defaults.zone;
        // Buildings take both from the locality's row, or both defaults when it has none.
        const std::string buildingZone = zoneIt != zones.end() ? zoneIt->second.zone : defaults.zone;
        const std::string buildingRank = zoneIt != zones.end() ? zoneIt->second.rank : defaults.rank;

        // Any std::exception thrown while planning becomes a rejection reason for this household
        // instead of stopping the import.
        try {
            const auto landRows = landOf.find(h.idid);
            const auto buildingRows = buildingsOf.find(h.idid);
            const std::vector<const RaBuildings *> noBuildings;
            const auto &buildings = buildingRows != buildingsOf.end() ? buildingRows->second : noBuildings;
            // Pages 1 and 4 need land rows. Page 4 also reads the buildings when options.buildings
            // is set, and otherwise page 2's stored built area.
            if (options.land && landRows != landOf.end()) {
                planPag1(targets.tables["Pag1.dbf"], landRows->second, zone);
                planPag4(targets.tables["Pag4.dbf"], landRows->second, buildings, zone, options.buildings,
                         builtArea(current("Pag2.dbf")));
            }
            // Without the option or without register rows, the table is absent from targets and
            // stays untouched.
            if (options.buildings && buildingRows != buildingsOf.end())
                planPag2(targets.tables["Pag2.dbf"], buildings, current("Pag2.dbf"), {buildingZone, buildingRank}, firstJanuary);
        } catch (const std::exception &e) {
            reasons.push_back(std::string("valori in afara domeniului (") + e.what() + ")");
        }

        // Every value checked against its field before anything is written. A value that
        // does not fit is left out and reported, the household's others taken over (an
        // existing household keeps what it holds there). A new household whose identification
        // cannot be stored whole is not added at all: it would come in without its key or name.
        std::vector<std::string> refusedValues;
        for (auto &[file, target] : targets.tables)
            for (auto it = target.begin(); it != target.end();) {
                // misfit checks against the live table's fields, so a field the table lacks is
                // refused the same way as a value that is too long.
                std::string why = misfit(tables.of(file), it->second);
                if (why.empty()) {
                    ++it;
                    continue;
                }
                // For a new household any Gospodar misfit rejects it. For an existing one only
                // SATUL or ROL do; its other Gospodar values are dropped like page values.
                if (file == "Gospodar.dbf" && (!existing || it->second.field == "SATUL" || it->second.field == "ROL"))
                    reasons.push_back(std::move(why));
                else
                    refusedValues.push_back(std::move(why));
                // erase returns the next iterator, which keeps the loop valid while values are
                // removed.
                it = target.erase(it);
            }
        // reasons holds validation failures, planning exceptions and rejecting Gospodar misfits,
        // joined with "; ". report.idgos stays 0 for a new household and prints blank.
        if (!reasons.empty()) {
            report.status = RaStatus::Rejected;
            report.idgos = idgos;
            std::string joined;
            for (const auto &r : reasons)
                joined += (joined.empty() ? "" : "; ") + r;
            report.reason = joined;
            ++plan.totals.rejected;
            plan.rolls.push_back(std::move(report));
            continue;
        }

        // Indices are taken only for accepted new households, so they run 0..newHouseholds-1
        // without gaps, matching the identifiers writeImport allocates.
        const int newIndex = existing ? -1 : plan.newHouseholds++;
        const std::string changes = planRows(tables, targets, existing, idgos, newIndex, pageRows, plan);
        report.idgos = idgos;
        report.changes = changes;
        // Refused values are reported even for an accepted household: "valori respinse: " followed
        // by each one, joined with "; ".
        for (const auto &r : refusedValues)
            report.reason += (report.reason.empty() ? "valori respinse: " : "; ") + r;
        report.refused = static_cast<int>(refusedValues.size());
        plan.totals.refusedValues += report.refused;
        // An existing household whose targets all matched or were all refused counts as unchanged,
        // even when refused values are reported.
        report.status = !existing ? RaStatus::Added : changes.empty() ? RaStatus::Unchanged : RaStatus::Changed;
        if (report.status == RaStatus::Added)
            ++plan.totals.added;
        else if (report.status == RaStatus::Changed)
            ++plan.totals.changed;
        else
            ++plan.totals.unchanged;
        plan.rolls.push_back(std::move(report));
    }

    plan.rolls.insert(plan.rolls.end(), invalid.begin(), invalid.end());

    // Runs after every household has its pageRows entries, so a page just planned for a household
    // is not planned again as a zero row.
    planMissingPages(tables, pageRows, plan);
    return plan;
}

namespace {

// The plan's rows written, in the caller's transaction; the identifiers given to the new
// households.
std::vector<int64_t> writeImport(const fs::path &dataDir, const RaPlan &plan, storage::Interaction *ui)
{
    const engine::Database db;
    // The fields of each table by upper-case name, read once.
    std::map<std::string, std::map<std::string, engine::FieldInfo>> fields;
    // Reads each table's fields once, on first use. A field the table lacks throws engine::Error,
    // which ends the write with an exception.
    auto fieldOf = [&](const std::string &file, const std::string &name) -> const engine::FieldInfo & {
        auto it = fields.find(file);
        if (it == fields.end()) {
            std::map<std::string, engine::FieldInfo> byName;
            for (const auto &f : engine::tableFields(path(dataDir, file)))
                byName.emplace(base::upperAscii(f.name), f);
            it = fields.emplace(file, std::move(byName)).first;
        }
        const auto f = it->second.find(base::upperAscii(name));
        if (f == it->second.end())
            throw engine::Error("Invalid field name: " + name + " (" + file + ")");
        return f->second;
    };

    std::vector<int64_t> newIds;
    if (plan.newHouseholds > 0) {
        // New household n gets IDGOS first + n, so newIds[n] belongs to the household whose plan
        // rows carry index n.
        const int64_t first = reg::allocateIdentifiers(dataDir, "IDGOS", plan.newHouseholds);
        for (int n = 0; n < plan.newHouseholds; ++n)
            newIds.push_back(first + n);
    }
    if (ui) {
        ui->progressDescribe("Identificare ...");
        ui->progressSetMaximum(static_cast<int>(plan.rows.size()));
    }
    for (const PlannedRow &row : plan.rows) {
        // A row of a new household takes its allocated identifier; any other row keeps its planned
        // IDGOS.
        const int64_t idgos = row.newHousehold >= 0 ? newIds.at(static_cast<size_t>(row.newHousehold)) : row.idgos;
        const std::string table = base::quoteSql(path(dataDir, row.table));
        std::string statement;
        // An insert names IDGOS first, then the planned values in plan order.
        if (row.insert) {
            std::string names = "IDGOS";
            std::string values = std::to_string(idgos);
            for (const auto &v : row.values) {
                names += ", " + v.field;
                values += ", " + valueSql(v, fieldOf(row.table, v.field));
            }
            statement = "INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")";
        } else {
            std::string assignments;
            for (const auto &v : row.values)
                assignments += (assignments.empty() ? "" : ", ") + v.field + "=" + valueSql(v, fieldOf(row.table, v.field));
            // The WHERE clause matches every row of the table that carries this IDGOS.
            statement = "UPDATE " + table + " SET " + assignments + " WHERE IDGOS=" + std::to_string(idgos);
        }
        // Statements run one by one in plan order; applyImport calls this from inside
        // recordChange's callback.
        db.execute(statement);
        if (ui)
            ui->progressStep();
    }
    return newIds;
}

} // namespace

std::vector<int64_t> applyImport(const fs::path &dataDir, const RaPlan &plan, storage::Interaction *ui)
{
    // The change is journaled as an Import over the tables importTables lists.
    storage::AuditedChange change{{storage::journal_op::Import, 0, "", "", "", 0, std::nullopt, ""}, true, importTables(dataDir)};
    // The journal details sum up the plan's totals; the rows themselves are written by
    // writeImport.
    change.entry.details = "Registrul agricol: adaugate " + std::to_string(plan.totals.added) + ", modificate "
        + std::to_string(plan.totals.changed) + ", neschimbate " + std::to_string(plan.totals.unchanged)
        + ", respinse " + std::to_string(plan.totals.rejected);
    std::vector<int64_t> newIds;
    // The callback returns true after writing; newIds is filled through the captured reference.
    storage::recordChange(dataDir, change, [&](storage::JournalEntry &) {
        newIds = writeImport(dataDir, plan, ui);
        return true;
    });
    // Empty when the plan has no new households.
    return newIds;
}

std::string reportText(const RaPlan &plan)
{
    std::ostringstream out;
    // One tab-separated line per roll, in plan.rolls order (households, then invalid rolls), then
    // one line per total.
    out << "SATUL\tROL\tIDID\tSTARE\tIDGOS\tNUMEP\tMODIFICARI\tMOTIV\n";
    for (const auto &r : plan.rolls)
        out << r.locality << '\t' << r.rol << '\t' << r.idid << '\t' << statusText(r.status) << '\t'
            << (r.idgos ? std::to_string(r.idgos) : std::string()) << '\t' << r.name << '\t' << r.changes << '\t'
            << r.reason << '\n';
    out << "adaugate\t" << plan.totals.added << '\n';
    out << "modificate\t" << plan.totals.changed << '\n';
    out << "neschimbate\t" << plan.totals.unchanged << '\n';
    out << "respinse\t" << plan.totals.rejected << '\n';
    out << "anulate in RA\t" << plan.totals.cancelled << '\n';
    // One line per completed table, in the map's table-name order.
    for (const auto &[table, n] : plan.totals.completed)
        out << "completate " << table << '\t' << n << '\n';
    out << "valori respinse\t" << plan.totals.refusedValues << '\n';
    out << "respinse in total\t" << plan.totals.refused() << '\n';
    return out.str();
}

} // namespace kadrela::yearend
