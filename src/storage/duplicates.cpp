/*
 * Builds the verification window's duplicate queries and drives its upper grid. Both query
 * functions go through countPerRoll, which groups one table's rows of one kind by ROL, keeps only
 * the counts other than one and positions on the first row. duplicateRolls copies such a result
 * into plain values. VerificationTables keeps one table open at a time. Each switch, roll change
 * or close first posts, or cancels, a pending grid edit before the table is closed or refiltered.
 */
#include "storage/duplicates.h"

#include "base/sql_quote.h"
#include "engine/error.h"
#include "storage/schema.h"

namespace kadrela::storage {

namespace {

engine::ResultSet countPerRoll(engine::Database &db, const std::filesystem::path &dataFolder, const char *table, const char *condition)
{
    engine::ResultSet rs = db.query(std::string("SELECT ROL, Count(*) AS NR FROM ") + base::quoteSql(tablePath(dataFolder, table))
                                    + " WHERE " + condition + " GROUP BY ROL ORDER BY ROL");
    // Rolls counted exactly once are hidden after grouping. A roll with 2 rows shows with NR 2,
    // and one with 0 rows never appears, since grouping only yields rolls that have rows.
    rs.setFilter("NR<>1");
    rs.first();
    return rs;
}

} // namespace

engine::ResultSet duplicateDebtsQuery(engine::Database &db, const std::filesystem::path &dataFolder)
{
    return countPerRoll(db, dataFolder, "Datorii.dbf", "DENUM=\"Vapoare\"");
}

engine::ResultSet duplicateBalancesQuery(engine::Database &db, const std::filesystem::path &dataFolder)
{
    return countPerRoll(db, dataFolder, "SoldCalc.dbf", "GRUPA=\"Impozit pe cladiri\"");
}

std::vector<DuplicateRoll> duplicateRolls(engine::ResultSet rs)
{
    std::vector<DuplicateRoll> out;
    // Rewinds with first(), so every row left by the NR<>1 filter is read whatever row the set was
    // positioned on. NR is narrowed to int.
    for (rs.first(); !rs.eof(); rs.next())
        out.push_back({rs.text("ROL"), static_cast<int>(rs.number("NR"))});
    return out;
}

std::string rollFilter(std::string_view rol)
{
    if (rol.empty())
        return "";
    // A quote inside the roll is doubled so that it stays part of the value.
    std::string value;
    for (char c : rol) {
        value += c;
        if (c == '\'')
            value += '\'';
    }
    // For 12 the result is (ROL='12'), and for A'1 it is (ROL='A''1').
    return "(ROL='" + value + "')";
}

void VerificationTables::postPending()
{
    const auto state = m_table.state();
    // Only the Edit and Insert states hold a change to post; any other state needs nothing.
    if (state != engine::Table::State::Edit && state != engine::Table::State::Insert)
        return;
    try {
        m_table.post();
    } catch (const engine::Error &) {
        // A change the engine refuses is cancelled, so the table can still be closed or
        // refiltered. The typed values are lost.
        m_table.cancel();
    }
}

void VerificationTables::show(const char *fileName, const char *explanation)
{
    m_explanation = explanation;
    postPending();
    m_table.close();
    m_table.open(tablePath(m_data, fileName));
    // The roll remembered from setRoll is applied again to the newly opened table.
    if (!m_roll.empty())
        m_table.setFilter(rollFilter(m_roll));
    m_table.first();
}

void VerificationTables::showDebts() { show("Datorii.dbf", kDebtsExplanation); }

void VerificationTables::showBalances() { show("SoldCalc.dbf", kBalancesExplanation); }

void VerificationTables::setRoll(std::string_view rol)
{
    m_roll = std::string(rol);
    // With no table open, the roll is only stored, and show() applies it later.
    if (!m_table.isOpen())
        return;
    postPending();
    if (m_roll.empty())
        m_table.clearFilter();
    else
        m_table.setFilter(rollFilter(m_roll));
}

void VerificationTables::close()
{
    if (!m_table.isOpen())
        return;
    postPending();
    m_table.close();
}

} // namespace kadrela::storage
