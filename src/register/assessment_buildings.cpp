#include "register/assessment_buildings.h"

#include "register/page_definitions.h"

#include <string>

namespace kadrela::reg {

using base::Decimal;

namespace {

const Decimal kHundred = Decimal::fromInt(100);

int yearOf(Decimal year) { return static_cast<int>(year.truncated().scaled() / Decimal::kScale); }

// The constant of a material code, zone and rank position; 0 while the zone or rank list
// shows no item. The material groups by its stored number: above 0 the second group
// ("3,4 SAU 5"), otherwise the first, so a code outside the list is still priced.
Decimal perSquareMetre(const std::array<std::array<std::array<Decimal, 6>, 4>, 2> &table, int material, int zone,
                       int rank)
{
    if (zone < 0 || zone > 3 || rank < 0 || rank > 5)
        return Decimal();
    return table[material > 0 ? 1 : 0][size_t(zone)][size_t(rank)];
}

} // namespace

int areaIncreaseBlocks(Decimal area)
{
    const Decimal limit = Decimal::fromInt(150);
    if (area <= limit)
        return 0;
    const Decimal q = (area - limit + *Decimal::fromString("49.99")) / Decimal::fromInt(50);
    return static_cast<int>(q.truncated().scaled() / Decimal::kScale);
}

Decimal ageAdjusted(Decimal value, int age)
{
    if (age <= 30)
        return value;
    return value * *Decimal::fromString(age <= 50 ? "0.9" : "0.8");
}

Decimal houseValue(Decimal area, Decimal unit, int age, int order)
{
    Decimal value = area * unit;
    if (const int k = areaIncreaseBlocks(area); k > 0)
        value = value * (Decimal::fromInt(1) + *Decimal::fromString("0.05") * Decimal::fromInt(k));
    value = ageAdjusted(value, age);
    if (value > Decimal()) {
        if (order == 2)
            value = value * *Decimal::fromString("1.65");
        else if (order == 3)
            value = value * *Decimal::fromString("2.5");
        else if (order == 4)
            value = value * Decimal::fromInt(4);
    }
    return value;
}

int32_t legalBuildingTax(Decimal value, base::Date valuation, bool depreciated, const std::array<Decimal, 3> &rates)
{
    if (depreciated)
        return base::Round(value * *Decimal::fromString("0.85") * rates[0] / kHundred);
    const int age = kFiscalYear - valuation.year();
    const Decimal rate = age >= 0 && age <= 3 ? rates[0] : (age == 4 || age == 5) ? rates[1] : rates[2];
    return base::Round(value * rate / kHundred);
}

void assessBuildings(const PageValues &page2, const AssessmentConstants &c, AssessmentRows &rows)
{
    const HouseholdContext &h = rows.household();
    if (h.legalPerson) {
        Decimal quantity, total;
        for (int n = 1; n <= 12; ++n) {
            const std::string k = std::to_string(n);
            const Decimal value = page2.number("CladJur" + k);
            quantity += value;
            total += Decimal::fromInt(legalBuildingTax(value, page2.date("DataEval" + k), page2.checked("Amor" + k), c.cotaPJC));
        }
        if (h.scclad)
            total = Decimal();
        const Decimal amount = Decimal::fromInt(base::Round(total));
        AssessmentRow &row = rows.write(kGroupBuildings, "Cladiri");
        if (!c.bonifPJ || h.scclad)
            AssessmentRows::setAssessed(row, amount, "Lei-Val.", quantity, Decimal(), Decimal());
        else // written to the whole-lei field without rounding first
            AssessmentRows::setAssessed(row, amount, "Lei-Val.", quantity, c.icred, amount * c.icred / kHundred);
        return;
    }

    Decimal quantity, total;
    for (int n = 1; n <= 4; ++n) {
        const Decimal area = page2.number("NumericEdit" + std::to_string(2 * n));
        const int year = yearOf(page2.number("NumericEdit" + std::to_string(2 * n + 1)));
        const Decimal unit = perSquareMetre(c.ic, page2.storedCode("ComboBox" + std::to_string(3 * n)),
                                            page2.position("ComboBox" + std::to_string(3 * n + 1)),
                                            page2.position("ComboBox" + std::to_string(3 * n + 2)));
        quantity += area;
        total += houseValue(area, unit, kFiscalYear - year, page2.position("Nr" + std::to_string(n) + "C"));
    }
    Decimal amount = Decimal::fromInt(base::Round(total / Decimal::fromInt(1000)));
    if (h.scclad)
        amount = Decimal();
    AssessmentRow &row = rows.write(kGroupBuildings, "Cladiri");
    AssessmentRows::setAssessed(row, amount, "mp", quantity, c.icred,
                                Decimal::fromInt(base::Round(amount * c.icred / kHundred)));
}

void assessAnnexes(const PageValues &page3, const AssessmentConstants &c, AssessmentRows &rows)
{
    const HouseholdContext &h = rows.household();
    if (h.legalPerson) {
        Decimal quantity, total;
        for (int j = 1; j <= 2; ++j) {
            const std::string k = std::to_string(j);
            const Decimal value = page3.number("ValInvCAPJ" + k);
            quantity += value;
            total += Decimal::fromInt(legalBuildingTax(value, page3.date("DataECA" + k), page3.checked("AmoCA" + k), c.cotaPJCA));
        }
        if (h.scclad)
            total = Decimal();
        const Decimal amount = Decimal::fromInt(base::Round(total));
        AssessmentRow &row = rows.write(kGroupBuildings, "Cladiri-Anexe");
        if (!c.bonifPJ || h.scclad)
            AssessmentRows::setAssessed(row, amount, "Lei-Val.", quantity, Decimal(), Decimal());
        else // the buildings' percentage is shown, the annexes' one computes the reduction
            AssessmentRows::setAssessed(row, amount, "Lei-Val.", quantity, c.icred,
                                        Decimal::fromInt(base::Round(amount * c.iared / kHundred)));
        return;
    }

    // Annex 1 and 2: area, year, material, zone, rank controls.
    static const char *controls[2][5] = {{"NumericEdit11", "NumericEdit10", "ComboBox16", "ComboBox15", "ComboBox17"},
                                         {"NumericEdit1", "NumericEdit16", "ComboBox1", "ComboBox2", "ComboBox18"}};
    Decimal quantity, total;
    for (const auto &a : controls) {
        const Decimal area = page3.number(a[0]);
        const int year = yearOf(page3.number(a[1]));
        const Decimal unit = perSquareMetre(c.ia, page3.storedCode(a[2]), page3.position(a[3]), page3.position(a[4]));
        quantity += area;
        total += ageAdjusted(area * (unit / Decimal::fromInt(1000)), kFiscalYear - year);
    }
    Decimal amount = Decimal::fromInt(base::Round(total));
    if (h.scclad)
        amount = Decimal();
    AssessmentRow &row = rows.write(kGroupBuildings, "Cladiri-Anexe");
    AssessmentRows::setAssessed(row, amount, "mp", quantity, c.iared, amount * c.iared / kHundred);
}

} // namespace kadrela::reg
