/*
 * Reads, writes and seeds each household's rows behind patrimony pages 1 to 11, and runs page 12's
 * two debt queries. The constructor builds one SELECT per table covering every field of all the
 * pages that table holds, and records where each page's fields start in that row. readRow runs
 * that SELECT, and fill turns the columns into a PageValues by control kind. When the household
 * has no row, fill inserts the table's default row, so the first page read from a table seeds the
 * row that later pages read. save writes one page back with a single UPDATE built from the page
 * definition's fields.
 */
#include "register/patrimony_pages.h"

#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

namespace kadrela::reg {

namespace {

// Household ids are spliced into SQL text as decimal digits, so 42 becomes "42".
std::string id(int64_t idgos) { return std::to_string(idgos); }

// The list position of a stored zone or rank; the default's position when it is not an item.
int listPosition(std::span<const std::string_view> items, std::string_view stored, std::string_view fallback)
{
    const std::string value = base::trim(stored);
    // Only the stored text is trimmed and compared without case, so " b " matches item "B". When
    // items repeat, the first match wins.
    for (size_t i = 0; i < items.size(); ++i)
        if (base::equalsIgnoreCase(items[i], value))
            return int(i);
    // The fallback must match exactly, case included. If it is not an item either, -1 selects
    // nothing.
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == fallback)
            return int(i);
    return -1;
}

// Every field of the table, over all the pages it holds, in the table's order of pages.
size_t fieldCount(std::string_view table)
{
    // The set counts a field name once even when several pages of the table share it. zeros() then
    // emits one zero per distinct column.
    std::set<std::string> fields;
    for (int page : pagesOfTable(table))
        for (const auto &f : pageDefinition(page).fields)
            fields.insert(f.field);
    return fields.size();
}

std::string zeros(size_t count)
{
    std::string s;
    // A count of 3 gives ",0,0,0", which is appended after the IDGOS value.
    for (size_t i = 0; i < count; ++i)
        s += ",0";
    return s;
}

} // namespace

PageDefaults pageDefaultsFrom(const storage::SettingsStore &settings)
{
    return {settings.text("ComboBox2"), settings.text("ComboBox3")};
}

std::optional<PageRefusal> capacityRefusal(const PageValues &values)
{
    // Only page 5 carries AUTO10.
    if (values.page() != 5)
        return std::nullopt;
    const auto capacity = values.number("AUTO10");
    // An unset capacity of 0 passes, and so does 3000 or more. For example, 2500 is refused, while
    // 0 and 3000 are not.
    if (capacity > base::Decimal() && capacity < base::Decimal::fromInt(3000))
        return PageRefusal{"AUTO10", "Capacitatea trebuie sa fie peste 3000 cmc!"};
    return std::nullopt;
}

std::optional<PageRefusal> balanceRefusal(const PageValues &values)
{
    if (values.page() != 11)
        return std::nullopt;
    for (int k = 1; k <= 4; ++k) {
        const std::string n = std::to_string(k);
        const auto credit = values.number(Field{"SOLD" + n});
        // Arrears and increases are added together. For example, SOLD1=10 with LIN1=0 and PEN1=5
        // is refused at control "Sold1". Only the first offending group is reported.
        const auto owed = values.number(Field{"LIN" + n}) + values.number(Field{"PEN" + n});
        if (credit > base::Decimal() && owed > base::Decimal())
            return PageRefusal{"Sold" + std::to_string(k), "Nu puteti avea si sold si restanta!"};
    }
    return std::nullopt;
}

PatrimonyPages::PatrimonyPages(std::filesystem::path dataDir, PageDefaults defaults)
    : m_dataDir(std::move(dataDir)), m_defaults(std::move(defaults)), m_pageColumn(12)
{
    // One statement per table, reading the fields of all its pages: page p's field i is
    // column m_pageColumn[p] + i. The transfer reads eleven pages per household from seven
    // tables, each table once (loadAll).
    for (const std::string_view table : pageTables()) {
        std::string columns;
        // The column count restarts at 0 for each table, since each table gets its own statement
        // and result row.
        int column = 0;
        for (int page : pagesOfTable(table)) {
            // If a table held pages 2 and 3 with 5 and 4 fields, page 2 would start at column 0
            // and page 3 at column 5.
            m_pageColumn[size_t(page)] = column;
            for (const auto &f : pageDefinition(page).fields) {
                columns += (columns.empty() ? "" : ", ") + f.field;
                ++column;
            }
        }
        // The household id is bound to the "?" in readRow, not spliced into the text.
        m_tableStatements.emplace(std::string(table),
                                  "SELECT " + columns + "\nFROM " + path(table) + "\nWHERE IDGOS=?");
    }
}

std::string PatrimonyPages::path(std::string_view table) const
{
    // This is the table file's full path under the data folder, quoted for splicing into SQL text.
    return base::quoteSql(storage::tablePath(m_dataDir, table));
}

engine::ResultSet PatrimonyPages::readRow(int page, int64_t idgos) const
{
    // at() throws std::out_of_range for a page whose table was not among pageTables() when the
    // object was built.
    auto row = engine::Database().query(m_tableStatements.at(pageDefinition(page).table),
                                        {engine::Value::number(double(idgos))});
    // Only the first row is used, and fill checks isEmpty before reading any column.
    row.first();
    return row;
}

PageValues PatrimonyPages::fill(int page, const engine::ResultSet &row, int64_t idgos, bool legalPerson) const
{
    const PageDefinition &def = pageDefinition(page);
    PageValues values = PageValues::cleared(page, m_defaults);
    values.setLegalPersonPanel(legalPerson && (page == 2 || page == 3));
    // With no row, the page keeps its cleared values and the default row is inserted, so the next
    // read finds a row.
    if (row.isEmpty()) {
        insertDefaultRow(def.table, idgos);
        return values;
    }
    // This is the shared row's column of the page's first field; field i is read from column first
    // + i.
    const int first = m_pageColumn[size_t(page)];
    for (size_t i = 0; i < def.fields.size(); ++i) {
        const int column = first + int(i);
        switch (def.fields[i].kind) {
        case ControlKind::Number:
            values.setNumberAt(i, base::Decimal::fromDouble(row.number(column)));
            break;
        case ControlKind::Zone:
            values.setPositionAt(i, listPosition(buildingZones(), row.text(column), m_defaults.zone));
            break;
        case ControlKind::Rank:
            values.setPositionAt(i, listPosition(ranks(), row.text(column), m_defaults.rank));
            break;
        case ControlKind::Material:
        case ControlKind::HouseOrder: {
            // A position outside the list selects no item.
            const double stored = row.number(column);
            // For example, a stored 3.0 selects position 3, while 2.5 or 150 select -1.
            values.setPositionAt(i, std::trunc(stored) == stored && std::abs(stored) < 100 ? int(stored) : -1);
            break;
        }
        case ControlKind::Flag:
            // Flags are stored as the text "DA". Anything else, including blank, loads unchecked.
            values.setCheckedAt(i, base::trim(row.text(column)) == "DA");
            break;
        case ControlKind::Date:
            // A blank date shows as day 0 (30.12.1899), as a date control given no date does.
            values.setDateAt(i, row.date(column).value_or(base::Date::fromDayNumber(0)));
            break;
        }
    }
    return values;
}

PageValues PatrimonyPages::load(int page, int64_t idgos, bool legalPerson) const
{
    return fill(page, readRow(page, idgos), idgos, legalPerson);
}

std::array<PageValues, 12> PatrimonyPages::loadAll(int64_t idgos, bool legalPerson) const
{
    // Index 0 stays default-constructed; pages 1 to 11 fill the rest.
    std::array<PageValues, 12> pages;
    std::map<std::string_view, engine::ResultSet> rows; // by table
    for (int page = 1; page <= 11; ++page) {
        const std::string_view table = pageDefinition(page).table;
        auto it = rows.find(table);
        if (it == rows.end())
            it = rows.emplace(table, readRow(page, idgos)).first;
        pages[size_t(page)] = fill(page, it->second, idgos, legalPerson);
        if (it->second.isEmpty())
            rows.erase(it); // the next page of the table reads the default row just inserted, as load() would
    }
    return pages;
}

std::string PatrimonyPages::updateStatement(const PageValues &values, int64_t idgos) const
{
    const PageDefinition &def = values.definition();
    std::string sql = "UPDATE " + path(def.table) + "\nSET ";
    for (size_t i = 0; i < def.fields.size(); ++i) {
        const auto &f = def.fields[i];
        // Fields go in page-definition order, each rendered by sqlValue, with a comma after every
        // field but the last.
        sql += "\n" + f.field + "=" + values.sqlValue(f);
        if (i + 1 < def.fields.size())
            sql += ",";
    }
    sql += "\nWHERE IDGOS=" + id(idgos);
    return sql;
}

int64_t PatrimonyPages::save(const PageValues &values, int64_t idgos) const
{
    engine::Database db;
    // The result is the engine's count of rows changed, so it is 0 when the household has no row
    // in the table.
    return db.execute(updateStatement(values, idgos));
}

std::string PatrimonyPages::defaultRowStatement(std::string_view table, int64_t idgos) const
{
    const std::string head = "INSERT INTO " + path(table) + "\n";
    // PAG2's insert uses a column list. It fills four building groups (0, 0, 1, default zone,
    // default rank, then NR equal to the group number), twelve valuation triples (0, "NU", 1
    // January of kFiscalYear), then two annex groups and two annex triples. The column list and
    // the value list must stay in the same order.
    if (base::equalsIgnoreCase(table, "PAG2.dbf")) {
        const std::string zone = base::quoteSql(m_defaults.zone);
        const std::string rank = base::quoteSql(m_defaults.rank);
        const std::string valuation = base::quoteSql(base::Date::fromYmd(kFiscalYear, 1, 1)->toString());
        std::string columns = "(IDGOS,";
        std::string values = id(idgos);
        for (int n = 1; n <= 4; ++n) {
            const std::string h = std::to_string(n);
            columns += "C" + h + "S,C" + h + "A,C" + h + "C,C" + h + "Z,C" + h + "R,NR" + h + ",\n";
            values += ",0,0,1," + zone + "," + rank + "," + h;
        }
        for (int n = 1; n <= 12; ++n) {
            const std::string b = std::to_string(n);
            columns += "V" + b + ",AM" + b + ",DINV" + b + ",\n";
            values += ",0,\"NU\"," + valuation;
        }
        columns += "CAS, CAA, CAC, CAZ, CAR,\nCAS2,CAA2,CAC2,CAZ2,CAR2,\nVA1,AMA1,DINVA1,\nVA2,AMA2,DINVA2 )";
        for (int annex = 0; annex < 2; ++annex)
            values += ",0,0,1," + zone + "," + rank;
        for (int annex = 0; annex < 2; ++annex)
            values += ",0,\"NU\"," + valuation;
        return head + columns + "\nVALUES (" + values + ")";
    }
    if (base::equalsIgnoreCase(table, "PAG1.dbf")) {
        // PAG1's insert has no column list, so it relies on the table's column order: IDGOS
        // followed by 55 zeros, in eleven groups of five.
        std::string sql = head + "VALUES (" + id(idgos);
        for (int i = 0; i < 11; ++i)
            sql += ",0,0,0,0,0";
        return sql + ")";
    }
    // Other page tables get IDGOS plus one zero per distinct field of their pages, with no column
    // list. The table name is matched without case.
    for (const auto t : pageTables())
        if (base::equalsIgnoreCase(table, t))
            return head + "VALUES (" + id(idgos) + zeros(fieldCount(t)) + ")";
    throw std::invalid_argument("Not a page table: " + std::string(table));
}

void PatrimonyPages::insertDefaultRow(std::string_view table, int64_t idgos) const
{
    engine::Database db;
    db.execute(defaultRowStatement(table, idgos));
}

void PatrimonyPages::createDefaultRows(int64_t idgos) const
{
    // One insert is made per page table, without checking for rows that already exist.
    for (const auto table : pageTables())
        insertDefaultRow(table, idgos);
}

YearOperations PatrimonyPages::loadYearOperations(std::optional<int64_t> idgos) const
{
    // Without a household, both queries still run, with IDGOS -2 in place of an id.
    const std::string who = idgos ? id(*idgos) : "-2";
    engine::Database db;
    // Only Datorii rows of TIP "M" are taken. Both result sets are ordered by IDGOS, GRUPA and
    // DINDATA.
    return {db.query("SELECT *\nFROM " + path("Datorii.dbf") + "\nWHERE IDGOS= " + who + "\nAND TIP=\"M\"\nORDER BY IDGOS, GRUPA, DINDATA"),
            db.query("SELECT *\nFROM " + path("Debit.dbf") + "\nWHERE IDGOS= " + who + "\nORDER BY IDGOS, GRUPA, DINDATA")};
}

} // namespace kadrela::reg
