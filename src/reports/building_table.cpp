/*
 * Estimates the buildings tax of natural persons' houses and fills the CLADIRI grid.
 * taxableBuildings joins Gospodar and Pag2 on IDGOS for TIP "FIZICA", loads the settings once, and
 * turns each of a household's four house slots that has a positive surface into a TaxableBuilding.
 * Each of those is priced through buildingTax, which uses buildingValueConstant and buildingValue.
 * summarizeBuildings then adds every house to the six cells, and writeBuildingTable maps those
 * cells onto the "#N" markers.
 */
#include "reports/building_table.h"

#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <array>
#include <cmath>
#include <stdexcept>
#include <string_view>

namespace kadrela::reports {

namespace {

using base::Decimal;

// Dereferences the parsed optional without a check, so it is only fed the fixed decimal literals
// below.
Decimal parse(const char *text) { return *Decimal::fromString(text); }

// The rank's position in the constants' names; -1 for a rank the constants do not know.
int rankPosition(const std::string &rank)
{
    // The index is the rank's position: "0" gives 0 and "VI" gives 6. The comparison is exact, so
    // the caller trims first.
    static constexpr std::array<std::string_view, 7> kRanks{"0", "I", "II", "III", "IV", "V", "VI"};
    for (size_t i = 0; i < kRanks.size(); ++i)
        if (kRanks[i] == rank)
            return static_cast<int>(i);
    return -1;
}

void add(BuildingTableCell &cell, const TaxableBuilding &b)
{
    ++cell.count;
    cell.area += b.area;
    cell.tax += b.tax;
}

} // namespace

std::string buildingValueConstant(int material, const std::string &zone, const std::string &rank)
{
    // Example: material 1, zone " A", rank "II " gives "IC2ZAR2". A blank zone or an unknown rank
    // gives "", which prices the house at 0.
    const int position = rankPosition(base::trim(rank));
    if (base::trim(zone).empty() || position < 0)
        return {};
    return std::string(material > 0 ? "IC2" : "IC") + "Z" + base::trim(zone) + "R" + std::to_string(position);
}

Decimal buildingValue(Decimal area, Decimal perSquareMetre, int age, int number)
{
    // Example: 260 m² at 100 lei/m² gives 26000; the step is 5. The loop adds 110×5, then 60×5,
    // then 10×5, then stops at -40, for 26900 in all.
    Decimal value = area * perSquareMetre;
    // Each 50 m² step above 150 m² adds 5 % of the value per m² on the surface still above it.
    const Decimal step = parse("0.05") * perSquareMetre;
    for (Decimal excess = area - Decimal::fromInt(150); excess > Decimal(); excess -= Decimal::fromInt(50))
        value += excess * step;
    // Age is compared strictly, so exactly 30 years keeps the full value and 31 to 50 takes 0.9.
    if (age > 50)
        value = value * parse("0.8");
    else if (age > 30)
        value = value * parse("0.9");
    // Only a positive value is multiplied. Slot 1, or any number outside 2..10, keeps the value
    // unchanged.
    if (value > Decimal()) {
        if (number == 2)
            value = value * parse("1.65");
        else if (number == 3)
            value = value * parse("2.5");
        else if (number >= 4 && number <= 10)
            value = value * Decimal::fromInt(4);
    }
    return value;
}

int64_t buildingTax(const TaxableBuilding &b, int fiscalYear, const std::function<Decimal(const std::string &)> &constant)
{
    // An exempt house returns before any constant is looked up.
    if (b.exempt)
        return 0;
    const std::string name = buildingValueConstant(b.material, b.zone, b.rank);
    // With no constant name, perSquareMetre is 0, so the value and the tax are 0.
    const Decimal perSquareMetre = name.empty() ? Decimal() : constant(name);
    const Decimal value = buildingValue(b.area, perSquareMetre, fiscalYear - b.year, b.number);
    // The thousandth is taken before rounding; for example 26900 gives 26.9, which goes to
    // base::Round.
    return base::Round(value / Decimal::fromInt(1000));
}

std::vector<TaxableBuilding> taxableBuildings(const std::filesystem::path &dataDir, int fiscalYear,
                                              const ListProgress &progress)
{
    storage::SettingsStore settings;
    settings.load(dataDir);
    // An unparsable setting gives 0 as well. A name the settings do not hold throws out_of_range,
    // and that is caught here.
    auto constant = [&settings](const std::string &name) {
        try {
            if (auto d = Decimal::fromString(settings.text(name)))
                return *d;
        } catch (const std::out_of_range &) {
            // a zone or rank the constants do not have: no value per m²
        }
        return Decimal();
    };
    // Builds ", B.C1S, B.C1A, …, B.C4R": five columns for each of the four slots.
    std::string fields;
    for (int n = 1; n <= 4; ++n)
        for (const char *suffix : {"S", "A", "C", "Z", "R"})
            fields += ", B.C" + std::to_string(n) + suffix;
    auto rs = engine::Database().query("SELECT A.ROL, A.SCCLAD" + fields + " FROM "
                                       + base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf")) + " A, "
                                       + base::quoteSql(storage::tablePath(dataDir, "Pag2.dbf"))
                                       + " B WHERE A.IDGOS=B.IDGOS AND A.TIP=\"FIZICA\"");
    // The maximum is the number of household records, and the bar steps once per record, not once
    // per house.
    if (progress.ui)
        progress.ui->progressSetMaximum(rs.recordCount());
    std::vector<TaxableBuilding> out;
    for (rs.first(); !rs.eof(); rs.next()) {
        for (int n = 1; n <= 4; ++n) {
            const std::string p = "C" + std::to_string(n);
            const Decimal area = rs.money(p + "S");
            // A slot with no positive surface is no house, so years, material, zone and rank are
            // ignored.
            if (area <= Decimal())
                continue;
            TaxableBuilding b;
            b.rol = rs.text("ROL");
            b.exempt = base::trim(rs.text("SCCLAD")) == "DA";
            b.area = area;
            // The year and material are read as numbers and rounded to the nearest whole.
            b.year = static_cast<int>(std::llround(rs.number(p + "A")));
            b.material = static_cast<int>(std::llround(rs.number(p + "C")));
            b.zone = rs.text(p + "Z");
            b.rank = rs.text(p + "R");
            // The slot number, not a count of the houses found, chooses the 1.65/2.5/4 multiplier.
            b.number = n;
            b.tax = buildingTax(b, fiscalYear, constant);
            out.push_back(std::move(b));
        }
        if (progress.ui)
            progress.ui->progressStep();
        // Cancellation is checked after each record and throws, so no partial list is returned.
        if (progress.cancelled && progress.cancelled())
            throw ListCancelled();
    }
    return out;
}

BuildingTable summarizeBuildings(const std::vector<TaxableBuilding> &rows)
{
    BuildingTable t;
    const Decimal hundred = Decimal::fromInt(100), hundredFifty = Decimal::fromInt(150);
    for (const auto &b : rows) {
        add(t.all, b);
        // A house in slot 1 lands only in "all".
        if (b.number == 2)
            add(t.second, b);
        else if (b.number == 3)
            add(t.third, b);
        else if (b.number == 4)
            add(t.fourth, b);
        // Exactly 100 m² falls in neither size column, and exactly 150 m² counts as over100.
        if (b.area > hundred && b.area <= hundredFifty)
            add(t.over100, b);
        else if (b.area > hundredFifty)
            add(t.over150, b);
    }
    return t;
}

ListTotals writeBuildingTable(const ListContext &c, const BuildingTable &table, const std::filesystem::path &file)
{
    const BuildingTableCell *columns[6] = {&table.all, &table.second, &table.third, &table.fourth, &table.over100, &table.over150};
    std::vector<std::pair<std::string, base::Decimal>> numbers;
    for (int k = 0; k < 6; ++k) {
        const std::string n = "#N" + std::to_string(k + 1);
        numbers.emplace_back(n + "1", base::Decimal::fromInt(columns[k]->count));
        // Only #N12..#N42 get a surface; #N52 and #N62 are never set.
        if (k < 4) // the grid keeps no surface for the two size columns
            numbers.emplace_back(n + "2", columns[k]->area);
        numbers.emplace_back(n + "3", base::Decimal::fromInt(columns[k]->tax));
    }
    writeTemplateSheet(c, "CLADIRI", {{"#PRIMARIA", townHallName(c.dataDir)}}, numbers, file);
    return {file,
            {{"Cladiri", table.all.count},
             {"Suprafata", static_cast<int64_t>(std::llround(table.all.area.toDouble()))},
             {"Impozit", table.all.tax}}};
}

} // namespace kadrela::reports
