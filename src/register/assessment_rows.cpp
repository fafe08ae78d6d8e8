/*
 * Keeps one household's Datorii.dbf rows of type "A" in memory while the assessment routines
 * rewrite them, then posts the changes. load reads the rows and sums every other type per group
 * for groupTotal. write finds or appends a row by group and description through a hash index, and
 * setAssessed fills it. m_stored mirrors m_rows index by index with the values the table holds,
 * and an IDDAT of 0 marks a row not yet in the table. post rounds every row to its stored form,
 * updates only the rows that differ from the snapshot and inserts the new ones in one statement.
 */
#include "register/assessment_rows.h"

#include "base/identifiers.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "register/page_definitions.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

namespace kadrela::reg {

using base::Decimal;

// Every row reached through write() gets this date as DINDATA.
base::Date assessmentDate() { return *base::Date::fromYmd(kFiscalYear, 1, 1); }

HouseholdContext HouseholdContext::of(const Household &h)
{
    HouseholdContext c;
    c.idgos = h.idgos;
    c.satul = h.satul;
    c.rol = h.rol;
    c.legalPerson = h.legalPerson();
    c.scclad = h.scclad;
    c.sccc = h.sccc;
    c.scti = h.scti;
    c.scauto = h.scauto;
    c.scte = h.scte;
    c.notax = h.notax;
    return c;
}

Decimal storedLei(Decimal value)
{
    // Half away from zero, as toString(0) writes it.
    const int64_t scaled = value.scaled();
    // Decimal keeps four decimals, and integer division truncates toward zero, so rest carries the
    // sign of the value. 12.5 has scaled 125000, whole 12 and rest 5000, giving 13; -12.5 gives
    // -13; 12.4999 gives 12.
    const int64_t whole = scaled / 10000, rest = scaled % 10000;
    return Decimal::fromInt(rest >= 5000 ? whole + 1 : rest <= -5000 ? whole - 1 : whole);
}

namespace {

// A whole-lei field's value: the amount rounded as the field stores it.
engine::Value leiValue(Decimal d) { return engine::Value::number(storedLei(d).toDouble()); }

// The texts of the assessment rows (claim groups, descriptions, units) repeat from household
// to household: each becomes a value once per thread and is shared after, instead of a copy
// of its characters for every row written.
engine::Value textValue(const std::string &text)
{
    // Being thread_local, the cache needs no locking. It is emptied all at once when it reaches
    // the bound rather than evicting entries.
    thread_local std::unordered_map<std::string, engine::Value> values;
    if (const auto it = values.find(text); it != values.end())
        return it->second;
    if (values.size() >= 4096) // a town's descriptions are a few hundred: a bound, not a limit
        values.clear();
    return values.emplace(text, engine::Value::text(text)).first->second;
}

// Room for a household's rows: those it has and those the routines may add (they write
// about 150 rows for every household), made once.
size_t roomForRows(size_t existing) { return std::max<size_t>(existing + 32, 192); }

// A blank quantity is written as a null value, matching how load read it.
engine::Value quantity(const AssessmentRow &r) { return r.cantBlank ? engine::Value() : engine::Value::number(r.cant.toDouble()); }

void toStoredForm(AssessmentRow &row)
{
    row.suma = storedLei(row.suma);
    row.suma2 = storedLei(row.suma2);
    row.rest = storedLei(row.rest);
    row.restini = storedLei(row.restini);
    row.reduc = storedLei(row.reduc);
    row.reducp = storedLei(row.reducp);
    row.scutit = storedLei(row.scutit);
    // The widest texts DECIMAL(9,4) holds are 9999.9999 and -999.9999.
    static const Decimal highest = *Decimal::fromString("9999.9999");
    static const Decimal lowest = *Decimal::fromString("-999.9999");
    // A quantity outside those bounds is blanked, so it is stored as null rather than written out
    // of range.
    if (row.cant > highest || row.cant < lowest) {
        row.cantBlank = true;
        row.cant = Decimal();
    } else if (!row.cant.isZero()) {
        row.cantBlank = false; // a blank quantity that is now 0 may stay blank
    }
    // Text fields come back without trailing blanks (trimmed only when there are some).
    for (std::string *text : {&row.satul, &row.um})
        if (!text->empty() && static_cast<unsigned char>(text->back()) <= 0x20)
            *text = base::trimRight(*text);
}

} // namespace

AssessmentRows::AssessmentRows(HouseholdContext household, std::vector<AssessmentRow> existing)
    : m_household(std::move(household)), m_rows(std::move(existing))
{
    const size_t expected = roomForRows(m_rows.size());
    m_rows.reserve(expected);
    m_stored.reserve(expected);
    m_index.reserve(expected);
    for (const AssessmentRow &row : m_rows)
        m_stored.push_back(StoredValues::of(row));
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_index.emplace(keyHash(m_rows[i].grupa, m_rows[i].denum), i); // the first row of a hash wins
}

AssessmentRows AssessmentRows::load(const std::filesystem::path &dataDir, HouseholdContext household)
{
    auto rs = engine::Database().query(
        "SELECT IDDAT, SATUL, ROL, GRUPA, DENUM, DINDATA, SUMA, SUMA2, REST, RESTINI, REDUC, REDUCP, SCUTIT, CANT, UM, TIP\n"
        "FROM "
            + base::quoteSql(storage::tablePath(dataDir, "Datorii.dbf")) + "\nWHERE IDGOS=?",
        {engine::Value::number(double(household.idgos))});
    // Columns looked up once: a household has about 150 rows.
    const int iddat = rs.columnIndex("IDDAT"), satul = rs.columnIndex("SATUL"), rol = rs.columnIndex("ROL"),
              grupa = rs.columnIndex("GRUPA"), denum = rs.columnIndex("DENUM"), dindata = rs.columnIndex("DINDATA"),
              suma = rs.columnIndex("SUMA"), suma2 = rs.columnIndex("SUMA2"), rest = rs.columnIndex("REST"),
              restini = rs.columnIndex("RESTINI"), reduc = rs.columnIndex("REDUC"), reducp = rs.columnIndex("REDUCP"),
              scutit = rs.columnIndex("SCUTIT"), cant = rs.columnIndex("CANT"), um = rs.columnIndex("UM"),
              tip = rs.columnIndex("TIP");
    std::vector<AssessmentRow> rows;
    rows.reserve(roomForRows(size_t(rs.recordCount()))); // moved into the rule's rows as they are
    std::vector<std::pair<std::string, GroupTotal>> others;
    for (rs.first(); !rs.eof(); rs.next()) {
        // Only TIP "A" rows are loaded for rewriting. Rows of other types contribute only their
        // SUMA, REDUC and SCUTIT to per-group sums.
        if (rs.text(tip) != "A") {
            std::string group = rs.text(grupa);
            auto it = std::find_if(others.begin(), others.end(), [&](const auto &o) { return o.first == group; });
            if (it == others.end())
                it = others.insert(others.end(), {std::move(group), GroupTotal{}});
            it->second.suma += rs.money(suma);
            it->second.reduc += rs.money(reduc);
            it->second.scutit += rs.money(scutit);
            continue;
        }
        AssessmentRow r;
        r.iddat = std::llround(rs.number(iddat));
        r.satul = rs.text(satul);
        r.rol = rs.text(rol);
        r.grupa = rs.text(grupa);
        r.denum = rs.text(denum);
        r.dindata = rs.date(dindata).value_or(base::Date());
        r.suma = rs.money(suma);
        r.suma2 = rs.money(suma2);
        r.rest = rs.money(rest);
        r.restini = rs.money(restini);
        r.reduc = rs.money(reduc);
        r.reducp = rs.money(reducp);
        r.scutit = rs.money(scutit);
        r.cant = rs.money(cant);
        // A null CANT is remembered as blank so that post writes null back rather than 0.
        r.cantBlank = rs.isNull(cant);
        r.um = rs.text(um);
        rows.push_back(std::move(r));
    }
    AssessmentRows loaded(std::move(household), std::move(rows));
    loaded.m_otherRows = std::move(others);
    return loaded;
}

std::optional<AssessmentRows::GroupTotal> AssessmentRows::groupTotal(std::string_view group) const
{
    // The total starts from the other-type sums and adds this household's "A" rows. It stays empty
    // only when the group has neither.
    std::optional<GroupTotal> total;
    for (const auto &[name, sums] : m_otherRows)
        if (name == group)
            total = sums;
    for (const AssessmentRow &r : m_rows) {
        if (r.grupa != group)
            continue;
        if (!total)
            total = GroupTotal{};
        total->suma += r.suma;
        total->reduc += r.reduc;
        total->scutit += r.scutit;
    }
    return total;
}

AssessmentRow AssessmentRows::storedForm(const AssessmentRow &row)
{
    AssessmentRow stored = row;
    toStoredForm(stored);
    return stored;
}

AssessmentRows::StoredValues AssessmentRows::StoredValues::of(const AssessmentRow &r)
{
    return {r.iddat, r.satul, r.um, r.dindata, r.suma, r.suma2, r.rest, r.restini, r.reduc, r.reducp, r.scutit, r.cant,
            r.cantBlank};
}

void AssessmentTrace::rowWritten(std::string_view group, std::string_view description)
{
    Section *section = nullptr;
    for (auto &s : m_sections)
        if (s.group == group && s.description == description)
            section = &s;
    if (!section) {
        m_sections.push_back({std::string(group), std::string(description), {}});
        section = &m_sections.back();
    }
    for (auto &line : m_pending)
        section->notes.push_back(std::move(line));
    m_pending.clear();
}

uint64_t AssessmentRows::keyHash(std::string_view group, std::string_view description)
{
    const uint64_t g = std::hash<std::string_view>{}(group);
    // The two hashes are mixed with a constant and shifted copies of the group hash, so swapping
    // group and description usually yields a different key.
    return g ^ (std::hash<std::string_view>{}(description) + 0x9e3779b97f4a7c15ULL + (g << 6) + (g >> 2));
}

long AssessmentRows::findRow(std::string_view group, std::string_view description) const
{
    const auto it = m_index.find(keyHash(group, description));
    if (it == m_index.end())
        return -1; // no key with this hash, so not this key either
    const AssessmentRow &hit = m_rows[it->second];
    if (hit.grupa == group && hit.denum == description)
        return static_cast<long>(it->second);
    // Another key with the same hash came first: rare enough to search.
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].grupa == group && m_rows[i].denum == description)
            return static_cast<long>(i);
    return -1;
}

AssessmentRow &AssessmentRows::write(std::string_view group, std::string_view description)
{
    long found = findRow(group, description);
    if (found < 0) {
        AssessmentRow &r = m_rows.emplace_back();
        r.rol = m_household.rol;
        r.grupa.assign(group);
        r.denum.assign(description);
        m_stored.emplace_back();
        found = static_cast<long>(m_rows.size() - 1);
        m_index.emplace(keyHash(group, description), m_rows.size() - 1); // kept when the hash is taken
    }
    // The trace hears of the row before its fields change, so the notes pending since the last
    // write go to this row's section.
    if (m_trace)
        m_trace->rowWritten(group, description);
    AssessmentRow &row = m_rows[static_cast<size_t>(found)];
    // The locality and date are refreshed on every write, even when the routine sets nothing else.
    row.satul = m_household.satul;
    row.dindata = assessmentDate();
    return row;
}

void AssessmentRows::setAssessed(AssessmentRow &row, Decimal amount, std::string_view um, Decimal quantity,
                                 Decimal reducp, Decimal reduc)
{
    // SUMA keeps its excess over SUMA2. With SUMA 120 and SUMA2 100, a new amount of 90 gives SUMA
    // 110 and SUMA2 90. SCUTIT is always cleared.
    row.suma = amount + (row.suma - row.suma2);
    row.suma2 = amount;
    row.um = std::string(um);
    row.cant = quantity;
    row.reducp = reducp;
    row.reduc = reduc;
    row.scutit = Decimal();
}

const AssessmentRow *AssessmentRows::find(std::string_view group, std::string_view description) const
{
    const long found = findRow(group, description);
    return found < 0 ? nullptr : &m_rows[static_cast<size_t>(found)];
}

int64_t AssessmentRows::post(const std::filesystem::path &dataDir, base::IdentifierBlock *ids)
{
    const std::string table = base::quoteSql(storage::tablePath(dataDir, "Datorii.dbf"));
    engine::Database db;
    int64_t written = 0;

    // Rows the routines changed, in the form the table keeps them. The values go with the
    // statements as values, so that every household's statements are the same text.
    std::vector<size_t> fresh;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // Rounding happens in place before the comparison, so a change smaller than half a leu
        // that leaves the rounded value the same produces no UPDATE.
        toStoredForm(m_rows[i]);
        // Rows appended by write() have a default snapshot with IDDAT 0 and go to the insert
        // instead.
        if (m_stored[i].iddat == 0) {
            fresh.push_back(i);
            continue;
        }
        StoredValues now = StoredValues::of(m_rows[i]);
        if (now == m_stored[i])
            continue;
        const AssessmentRow &r = m_rows[i];
        db.execute("UPDATE " + table
                       + " SET SATUL=?, DINDATA=?, SUMA=?, SUMA2=?, REST=?, RESTINI=?, REDUC=?, REDUCP=?, SCUTIT=?,"
                         " CANT=?, UM=? WHERE IDDAT=?",
                   {engine::Value::text(r.satul), engine::Value::date(r.dindata), leiValue(r.suma), leiValue(r.suma2),
                    leiValue(r.rest), leiValue(r.restini), leiValue(r.reduc), leiValue(r.reducp), leiValue(r.scutit),
                    quantity(r), engine::Value::text(r.um), engine::Value::number(double(r.iddat))});
        m_stored[i] = std::move(now);
        ++written;
    }
    if (fresh.empty())
        return written;

    // The new rows in one statement: one append to the table.
    const auto count = static_cast<int64_t>(fresh.size());
    // The new rows get consecutive identifiers starting from the returned value, taken from the
    // caller's block when one is given and otherwise allocated under SERVER/IDDAT in the settings
    // file.
    int64_t id = ids ? ids->take(count)
                     : base::IdentifierAllocator(storage::settingsIniPath(dataDir)).allocate("SERVER", "IDDAT", count);
    // Every row of a household has its locality and roll: one value each, shared.
    const engine::Value idgos = engine::Value::number(double(m_household.idgos));
    std::optional<engine::Value> satul, rol;
    std::vector<std::vector<engine::Value>> values;
    values.reserve(fresh.size());
    for (size_t i : fresh) {
        AssessmentRow &r = m_rows[i];
        r.iddat = id++;
        // Consecutive rows with the same text reuse one value; a new value is made only when the
        // text changes.
        if (!satul || satul->textView() != r.satul)
            satul = engine::Value::text(r.satul);
        if (!rol || rol->textView() != r.rol)
            rol = engine::Value::text(r.rol);
        values.push_back({engine::Value::number(double(r.iddat)), idgos, engine::Value::date(r.dindata), *satul, *rol,
                          textValue(r.grupa), textValue(r.denum), leiValue(r.suma), leiValue(r.suma2),
                          leiValue(r.rest), leiValue(r.restini), leiValue(r.reduc), leiValue(r.reducp),
                          leiValue(r.scutit), quantity(r), textValue(r.um)});
    }
    // TIP is always "A" and DOCJUS is empty for inserted rows; both are literals in the statement.
    db.insertRows("INSERT INTO " + table
                      + " (IDDAT, IDGOS, DINDATA, SATUL, ROL, TIP, GRUPA, DENUM, DOCJUS, SUMA, SUMA2, REST, RESTINI,"
                        " REDUC, REDUCP, SCUTIT, CANT, UM) VALUES (?, ?, ?, ?, ?, \"A\", ?, ?, \"\", ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  values);
    // After the snapshot is refreshed, a second post writes nothing unless the routines change a
    // row again.
    for (size_t i : fresh)
        m_stored[i] = StoredValues::of(m_rows[i]);
    return written + static_cast<int64_t>(fresh.size());
}

AssessmentConstants AssessmentConstants::from(const storage::SettingsStore &settings)
{
    // Each constant is read once by its name; a text that is not a number counts as 0.
    auto money = [&](const std::string &name) {
        const std::string &text = settings.text(name);
        // The text is parsed as an exact decimal first, and the numeric reading of the setting is
        // the fallback.
        if (auto d = Decimal::fromString(text))
            return *d;
        return Decimal::fromDouble(settings.number(name));
    };
    static const char *zones = "ABCDE";
    AssessmentConstants c;
    for (int i = 0; i < 11; ++i)
        for (int z = 0; z < 5; ++z)
            c.ec[i][z] = money("EC" + std::to_string(i + 1) + "Z" + zones[z]);
    c.ered = money("ERED");
    for (int z = 0; z < 4; ++z)
        for (int r = 0; r <= 5; ++r) {
            const std::string tail = std::string(1, zones[z]) + "R" + std::to_string(r);
            // Building constants cover zones A to D and ranks 0 to 5: the ICZ and IA1Z families go
            // to index 0 and the IC2Z and IA2Z families to index 1.
            c.ic[0][z][r] = money("ICZ" + tail);
            c.ic[1][z][r] = money("IC2Z" + tail);
            c.ia[0][z][r] = money("IA1Z" + tail);
            c.ia[1][z][r] = money("IA2Z" + tail);
        }
    c.icred = money("ICRED");
    c.iared = money("IARED");
    c.cotaPJC = settings.switches.buildingRates;
    c.cotaPJCA = settings.switches.annexRates;
    for (int z = 0; z < 5; ++z)
        c.icc[z] = settings.number(std::string("ICC") + zones[z]);
    for (int i = 0; i < 8; ++i)
        for (int z = 0; z < 5; ++z)
            c.iaIntra[i][z] = settings.number("IA" + std::to_string(i + 1) + std::to_string(z + 1));
    c.iired = settings.number("IIRED");
    for (int n = 1; n <= 23; ++n)
        c.autoRate[n] = money("AUTO" + std::to_string(n));
    c.vehicleReduction = money("NumericEdit3");
    for (int n = 0; n < 15; ++n) {
        c.goods[n][0] = money("G" + std::to_string(n + 1) + "A");
        c.goods[n][1] = money("G" + std::to_string(n + 1) + "B");
    }
    for (int n = 0; n < 24; ++n) {
        c.combinations[n][0] = money("GC" + std::to_string(n + 1) + "A");
        c.combinations[n][1] = money("GC" + std::to_string(n + 1) + "B");
    }
    for (int n = 0; n < 13; ++n)
        c.water[n] = money("APA" + std::to_string(n + 1));
    for (int n = 0; n < 3; ++n)
        c.unregistered[n] = money("VN" + std::to_string(n + 1));
    for (int n = 0; n < 6; ++n)
        c.other[n] = money("Alte" + std::to_string(n + 1));
    c.bonifPJ = settings.switches.reductionLegal;
    c.noIncreases = settings.switches.noIncreases;
    return c;
}

} // namespace kadrela::reg
