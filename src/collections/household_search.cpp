/*
 * Keeps household register rows (Gospodar.dbf) in memory and filters them. The plain constructor
 * reads the whole table. The filter constructor first tries to read only the rows whose NUMEP, or
 * failing that whose SATUL, is among the index's texts that match. When neither field narrows the
 * read, it reads the whole register instead. Both constructors sort by name, and find then applies
 * every criterion of the filter to the loaded rows. search chains the filter constructor and find.
 */
#include "collections/household_search.h"

#include "base/sql_quote.h"
#include "base/text.h"
#include "collections/lei.h"
#include "engine/database.h"
#include "engine/maintenance.h"
#include "engine/result_set.h"
#include "storage/schema.h"

#include <algorithm>
#include <optional>
#include <set>

namespace kadrela::collections {

namespace {

// The shared column list. Callers append the quoted table path and, if needed, a WHERE clause.
constexpr const char *kColumns = "SELECT IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP FROM ";

// Past this many matching names or localities, one statement each costs more than
// reading the register whole.
constexpr size_t kMostKeysLookedUp = 256;

} // namespace

HouseholdSearch::HouseholdSearch(const std::filesystem::path &dataDir)
{
    auto rs = engine::Database().query(kColumns + base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf")));
    m_rows.reserve(static_cast<size_t>(rs.recordCount()));
    add(rs);
    sortByName();
}

HouseholdSearch::HouseholdSearch(const std::filesystem::path &dataDir, const SearchFilter &filter)
{
    const std::string gospodar = storage::tablePath(dataDir, "Gospodar.dbf");
    // Uppercased and trimmed the same way find does, so the narrowed read keeps every row that
    // find would accept.
    const std::string name = base::upperRomanian(base::trim(filter.name));
    const std::string locality = base::upperRomanian(base::trim(filter.locality));
    // The texts of the field that may match: a wider choice than find's (the text as the
    // index keeps it, any blanks around it), which then decides on the rows read.
    const auto matching = [&](const char *field, const auto &matches,
                              size_t most) -> std::optional<std::vector<std::string>> {
        // No texts come back when the field cannot be read from an index. The caller then tries
        // the next field or reads the whole register.
        std::optional<std::vector<std::string>> texts = engine::indexedTexts(gospodar, field);
        if (!texts)
            return std::nullopt;
        std::vector<std::string> out;
        for (const std::string &text : *texts)
            if (matches(base::upperRomanian(text)))
                out.push_back(text);
        // Too many matches makes one query per key dearer than a full read, so this also counts as
        // no narrowing.
        if (out.size() > most)
            return std::nullopt;
        return out;
    };
    const char *field = "NUMEP";
    std::optional<std::vector<std::string>> keys;
    // The name is tried first, as a substring. With "ION", every NUMEP text containing it becomes
    // a key, unless more than 256 texts match.
    if (!name.empty())
        keys = matching(
            field, [&](const std::string &text) { return text.find(name) != std::string::npos; }, kMostKeysLookedUp);
    if (!keys && !locality.empty()) {
        // One spelling of the locality only: households of two spellings read one after
        // the other would lose the register's order among equal names.
        field = "SATUL";
        keys = matching(field, [&](const std::string &text) { return base::trim(text) == locality; }, 1);
    }
    // Falls back to the full read. find still applies the whole filter afterwards.
    if (!keys) {
        *this = HouseholdSearch(dataDir);
        return;
    }
    const engine::Database db;
    // Each key is bound as the index holds it, blanks included, so the stored field compares
    // equal.
    const std::string sql = kColumns + base::quoteSql(gospodar) + " WHERE " + field + "=?";
    for (const std::string &key : *keys) {
        auto rs = db.query(sql, {engine::Value::text(key)});
        add(rs);
    }
    // Rows read key by key come in key order, so this sort restores name order. The sort is
    // stable, so rows with the same name keep the order the queries returned them.
    sortByName();
}

std::vector<SearchRow> HouseholdSearch::search(const std::filesystem::path &dataDir, const SearchFilter &filter)
{
    return HouseholdSearch(dataDir, filter).find(filter);
}

std::vector<std::string> HouseholdSearch::localities(const std::filesystem::path &dataDir)
{
    const std::string gospodar = storage::tablePath(dataDir, "Gospodar.dbf");
    std::set<std::string> out;
    // Uses the index's texts when it has them, otherwise a DISTINCT query. The set sorts the
    // values and drops duplicates, and the empty locality is removed afterwards.
    if (const auto texts = engine::indexedTexts(gospodar, "SATUL")) {
        out.insert(texts->begin(), texts->end());
    } else {
        auto rs = engine::Database().query("SELECT DISTINCT SATUL FROM " + base::quoteSql(gospodar));
        for (rs.first(); !rs.isEmpty() && !rs.eof(); rs.next())
            out.insert(rs.text("SATUL"));
    }
    out.erase("");
    return {out.begin(), out.end()};
}

void HouseholdSearch::add(engine::ResultSet &rs)
{
    for (rs.first(); !rs.isEmpty() && !rs.eof(); rs.next())
        m_rows.push_back(SearchRow{lei(rs.money("IDGOS")), rs.text("SATUL"), rs.text("ROL"), rs.text("NUMEP"),
                                   rs.text("CNP"), rs.text("ADRESA"), rs.text("TIP")});
}

void HouseholdSearch::sortByName()
{
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const SearchRow &a, const SearchRow &b) { return a.numep < b.numep; });
}

// Built from the loaded rows only, so after a narrowed read it lists just the localities of those
// rows.
std::vector<std::string> HouseholdSearch::localities() const
{
    std::set<std::string> out;
    for (const auto &r : m_rows)
        if (!r.satul.empty())
            out.insert(r.satul);
    return {out.begin(), out.end()};
}

std::vector<SearchRow> HouseholdSearch::find(const SearchFilter &f) const
{
    const std::string locality = base::upperRomanian(base::trim(f.locality));
    const std::string name = base::upperRomanian(base::trim(f.name));
    const std::string cnp = base::trim(f.cnp);
    const std::string rol = base::trim(f.rol);
    const std::string address = base::trim(f.address);
    const std::string form = base::trim(f.form);
    std::vector<SearchRow> out;
    for (const auto &r : m_rows) {
        // The locality must match whole after uppercasing, and the name only as a substring. CNP
        // and address match as prefixes, ROL matches exactly once both sides are trimmed, and the
        // form matches TIP exactly.
        if (!locality.empty() && base::upperRomanian(r.satul) != locality)
            continue;
        if (!name.empty() && base::upperRomanian(r.numep).find(name) == std::string::npos)
            continue;
        if (!cnp.empty() && r.cnp.rfind(cnp, 0) != 0)
            continue;
        if (!rol.empty() && base::trim(r.rol) != rol)
            continue;
        if (!address.empty() && r.adresa.rfind(address, 0) != 0)
            continue;
        if (!form.empty() && r.tip != form)
            continue;
        out.push_back(r);
    }
    return out;
}

} // namespace kadrela::collections
