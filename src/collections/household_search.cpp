#include "collections/household_search.h"

#include "base/sql_quote.h"
#include "base/text.h"
#include "collections/lei.h"
#include "engine/database.h"
#include "storage/schema.h"

#include <algorithm>
#include <set>

namespace kadrela::collections {

HouseholdSearch::HouseholdSearch(const std::filesystem::path &dataDir)
{
    auto rs = engine::Database().query("SELECT IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP FROM "
                                       + base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf")));
    m_rows.reserve(static_cast<size_t>(rs.recordCount()));
    for (rs.first(); !rs.isEmpty() && !rs.eof(); rs.next())
        m_rows.push_back(SearchRow{lei(rs.money("IDGOS")), rs.text("SATUL"), rs.text("ROL"), rs.text("NUMEP"),
                                   rs.text("CNP"), rs.text("ADRESA"), rs.text("TIP")});
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [](const SearchRow &a, const SearchRow &b) { return a.numep < b.numep; });
}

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
