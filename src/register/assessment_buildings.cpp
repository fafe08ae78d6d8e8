/*
 * Computes the building and annex tax rows of a household's assessment from the values on pages 2
 * and 3. Legal persons are taxed per building on inventory value through legalBuildingTax;
 * everyone else is taxed on area through perSquareMetre, houseValue and ageAdjusted.
 * assessBuildings and assessAnnexes each sum quantity and tax over a fixed set of fields and zero
 * the amount when the household has scclad set. Each then writes one row into the buildings group,
 * with a reduction percentage and amount taken from the constants. While rows.tracing() is on,
 * each item with a nonzero area adds notes spelling out its calculation.
 */
#include "register/assessment_buildings.h"

#include "register/page_definitions.h"

#include <string>

namespace kadrela::reg {

using base::Decimal;

namespace {

// Rates and reduction percentages are held as percents, so products are divided by this.
const Decimal kHundred = Decimal::fromInt(100);

// Drops any fraction of the stored year, e.g. 1985.7 gives 1985.
int yearOf(Decimal year) { return static_cast<int>(year.truncated().scaled() / Decimal::kScale); }

// The constant of a material code, zone and rank position; 0 while the zone or rank list
// shows no item. The material groups by its stored number: above 0 the second group
// ("3,4 SAU 5"), otherwise the first, so a code outside the list is still priced.
Decimal perSquareMetre(const std::array<std::array<std::array<Decimal, 6>, 4>, 2> &table, int material, int zone,
                       int rank)
{
    // A zone outside 0–3 or a rank outside 0–5, such as a negative position, prices the building
    // at 0.
    if (zone < 0 || zone > 3 || rank < 0 || rank > 5)
        return Decimal();
    return table[material > 0 ? 1 : 0][size_t(zone)][size_t(rank)];
}

} // namespace

// Counts begun 50 m² blocks above 150 m². Adding 49.99 before the truncated division rounds up for
// areas in hundredths: 151 gives 50.99/50 → 1, 200 gives 99.99/50 → 1, and 200.01 gives 100/50 →
// 2.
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
    // Ages up to 30, including negative ones from a year after kFiscalYear, leave the value; 31–50
    // multiply by 0.9, above 50 by 0.8.
    if (age <= 30)
        return value;
    return value * *Decimal::fromString(age <= 50 ? "0.9" : "0.8");
}

Decimal houseValue(Decimal area, Decimal unit, int age, int order, std::vector<std::string> *steps)
{
    // steps is optional; each note is built only when it is non-null, so untraced calls format no
    // strings.
    auto step = [steps](std::string line) {
        if (steps)
            steps->push_back(std::move(line));
    };
    // The steps run as base value, area increase, age, then house order. E.g. 180 m² at 10 lei/m²
    // = 1800; one block gives ×1.05 = 1890; age 40 gives ×0.9 = 1701; a second house gives ×1.65 =
    // 2806.65.
    Decimal value = area * unit;
    if (steps)
        step("valoare = " + area.toString() + " mp x " + unit.toString() + " lei/mp = " + value.toString());
    if (const int k = areaIncreaseBlocks(area); k > 0) {
        const Decimal factor = Decimal::fromInt(1) + *Decimal::fromString("0.05") * Decimal::fromInt(k);
        value = value * factor;
        if (steps)
            step("suprafata peste 150 mp: " + std::to_string(k) + " x 50 mp incepute, x " + factor.toString() + " = "
             + value.toString());
    }
    if (const Decimal aged = ageAdjusted(value, age); aged != value) {
        if (steps)
            step("vechime " + std::to_string(age) + " ani (" + (age <= 50 ? "peste 30" : "peste 50") + "), x "
             + (age <= 50 ? "0.9" : "0.8") + " = " + aged.toString());
        value = aged;
    }
    // The order factor applies only to a positive value. Positions 2, 3 and 4 multiply by 1.65,
    // 2.5 and 4; any other position leaves the value.
    if (value > Decimal()) {
        const char *factor = order == 2 ? "1.65" : order == 3 ? "2.5" : order == 4 ? "4" : nullptr;
        if (factor) {
            value = value * *Decimal::fromString(factor);
            if (steps)
                step("a " + std::to_string(order) + "-a casa, x " + factor + " = " + value.toString());
        }
    }
    return value;
}

int64_t legalBuildingTax(Decimal value, base::Date valuation, bool depreciated, const std::array<Decimal, 3> &rates)
{
    // A depreciated building uses 85 % of its value at the first rate, whatever its valuation
    // date.
    if (depreciated)
        return base::Round(value * *Decimal::fromString("0.85") * rates[0] / kHundred);
    // Years since valuation: 0–3 take rates[0], 4–5 take rates[1], and anything else, including a
    // valuation after kFiscalYear, takes rates[2]. E.g. a value of 100000 at rate 1 gives 1000
    // before base::Round.
    const int age = kFiscalYear - valuation.year();
    const Decimal rate = age >= 0 && age <= 3 ? rates[0] : (age == 4 || age == 5) ? rates[1] : rates[2];
    return base::Round(value * rate / kHundred);
}

void assessBuildings(const PageValues &page2, const AssessmentConstants &c, AssessmentRows &rows)
{
    const HouseholdContext &h = rows.household();
    if (h.legalPerson) {
        Decimal quantity, total;
        // Twelve buildings V1..V12, with valuation dates DINVk and depreciation boxes AMk.
        // quantity sums the inventory values, and total sums the already rounded per-building
        // taxes.
        for (int n = 1; n <= 12; ++n) {
            const std::string k = std::to_string(n);
            const Decimal value = page2.number(Field{"V" + k});
            quantity += value;
            const int64_t tax = legalBuildingTax(value, page2.date(Field{"DINV" + k}), page2.checked(Field{"AM" + k}), c.cotaPJC);
            total += Decimal::fromInt(tax);
            if (!value.isZero())
                rows.note("Cladirea " + k + ": valoare inventar " + value.toString() + " lei, evaluata "
                          + page2.date(Field{"DINV" + k}).toString() + (page2.checked(Field{"AM" + k}) ? ", amortizata (x 0.85)" : "")
                          + ", cotele CotaPJC " + c.cotaPJC[0].toString() + "/" + c.cotaPJC[1].toString() + "/"
                          + c.cotaPJC[2].toString() + " %: impozit rotunjit " + std::to_string(tax) + " lei");
        }
        // Exemption zeroes only the tax; quantity still shows the summed values.
        if (h.scclad) {
            total = Decimal();
            rows.note("Scutit de impozitul pe cladiri (Cladiri, cladiri anexe): 0 lei");
        }
        const Decimal amount = Decimal::fromInt(base::Round(total));
        AssessmentRow &row = rows.write(kGroupBuildings, "Cladiri");
        // Without bonifPJ, or when exempt, the row carries no reduction percentage or amount.
        if (!c.bonifPJ || h.scclad)
            AssessmentRows::setAssessed(row, amount, "Lei-Val.", quantity, Decimal(), Decimal());
        else // written to the whole-lei field without rounding first
            AssessmentRows::setAssessed(row, amount, "Lei-Val.", quantity, c.icred, amount * c.icred / kHundred);
        return;
    }

    // For natural persons, four buildings' values are summed before taxing, so the 0.1 % and its
    // rounding apply once, to the total.
    Decimal quantity, total;
    for (int n = 1; n <= 4; ++n) {
        const std::string k = std::to_string(n);
        const Decimal area = page2.number(Field{"C" + k + "S"});
        const int year = yearOf(page2.number(Field{"C" + k + "A"}));
        const Decimal unit = perSquareMetre(c.ic, page2.storedCode(Field{"C" + k + "C"}),
                                            page2.position(Field{"C" + k + "Z"}),
                                            page2.position(Field{"C" + k + "R"}));
        quantity += area;
        std::vector<std::string> steps;
        const Decimal value = houseValue(area, unit, kFiscalYear - year, page2.position(Field{"NR" + k}),
                                         rows.tracing() ? &steps : nullptr);
        total += value;
        if (rows.tracing() && !area.isZero()) {
            rows.note("Cladirea " + k + ": " + area.toString() + " mp, anul " + std::to_string(year) + " ("
                      + std::to_string(kFiscalYear - year) + " ani), material \"" + page2.text(Field{"C" + k + "C"})
                      + "\", zona " + page2.text(Field{"C" + k + "Z"}) + ", rangul "
                      + page2.text(Field{"C" + k + "R"}) + ", casa \"" + page2.text(Field{"NR" + k}) + "\"");
            rows.note("  " + houseValueConstant(page2, n).value_or("(fara constanta)") + " = " + unit.toString()
                      + " lei/mp");
            for (const auto &line : steps)
                rows.note("  " + line);
        }
    }
    // E.g. a total of 2806.65 gives 2.80665 before base::Round.
    const Decimal thousandth = total / Decimal::fromInt(1000);
    Decimal amount = Decimal::fromInt(base::Round(thousandth));
    if (rows.tracing())
        rows.note("Valoare impozabila totala " + total.toString() + " lei x 0.1 % = " + thousandth.toString()
              + ", rotunjit " + amount.toString() + " lei");
    if (h.scclad) {
        amount = Decimal();
        rows.note("Scutit de impozitul pe cladiri (Cladiri, cladiri anexe): 0 lei");
    }
    AssessmentRow &row = rows.write(kGroupBuildings, "Cladiri");
    // Unlike the legal-person branch, this reduction is rounded to whole lei.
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
            const Decimal value = page3.number(Field{"VA" + k});
            quantity += value;
            const int64_t tax = legalBuildingTax(value, page3.date(Field{"DINVA" + k}), page3.checked(Field{"AMA" + k}), c.cotaPJCA);
            total += Decimal::fromInt(tax);
            if (!value.isZero())
                rows.note("Anexa " + k + ": valoare inventar " + value.toString() + " lei, evaluata "
                          + page3.date(Field{"DINVA" + k}).toString() + (page3.checked(Field{"AMA" + k}) ? ", amortizata (x 0.85)" : "")
                          + ", cotele CotaPJCA " + c.cotaPJCA[0].toString() + "/" + c.cotaPJCA[1].toString() + "/"
                          + c.cotaPJCA[2].toString() + " %: impozit rotunjit " + std::to_string(tax) + " lei");
        }
        if (h.scclad) {
            total = Decimal();
            rows.note("Scutit de impozitul pe cladiri (Cladiri, cladiri anexe): 0 lei");
        }
        const Decimal amount = Decimal::fromInt(base::Round(total));
        AssessmentRow &row = rows.write(kGroupBuildings, "Cladiri-Anexe");
        if (!c.bonifPJ || h.scclad)
            AssessmentRows::setAssessed(row, amount, "Lei-Val.", quantity, Decimal(), Decimal());
        else // the buildings' percentage is shown, the annexes' one computes the reduction
            AssessmentRows::setAssessed(row, amount, "Lei-Val.", quantity, c.icred,
                                        Decimal::fromInt(base::Round(amount * c.iared / kHundred)));
        return;
    }

    // Annex 1 and 2: area, year, material, zone, rank.
    static const Field fields[2][5] = {{{"CAS"}, {"CAA"}, {"CAC"}, {"CAZ"}, {"CAR"}},
                                       {{"CAS2"}, {"CAA2"}, {"CAC2"}, {"CAZ2"}, {"CAR2"}}};
    Decimal quantity, total;
    // Counts annexes from 1 for the notes and for annexValueConstant.
    int annex = 0;
    for (const auto &a : fields) {
        ++annex;
        const Decimal area = page3.number(a[0]);
        const int year = yearOf(page3.number(a[1]));
        const Decimal unit = perSquareMetre(c.ia, page3.storedCode(a[2]), page3.position(a[3]), page3.position(a[4]));
        quantity += area;
        // Each annex is taxed and aged on its own as area × unit ÷ 1000, with no area increase and
        // no order factor. E.g. 30 m² at 200 lei/m² gives 6, which aged 45 years gives 5.4.
        const Decimal tax = area * (unit / Decimal::fromInt(1000));
        const Decimal aged = ageAdjusted(tax, kFiscalYear - year);
        total += aged;
        if (rows.tracing() && !area.isZero()) {
            rows.note("Anexa " + std::to_string(annex) + ": " + area.toString() + " mp, anul " + std::to_string(year) + " ("
                      + std::to_string(kFiscalYear - year) + " ani), material \"" + page3.text(a[2]) + "\", zona "
                      + page3.text(a[3]) + ", rangul " + page3.text(a[4]));
            rows.note("  " + annexValueConstant(page3, annex).value_or("(fara constanta)") + " = " + unit.toString()
                      + " lei/mp");
            rows.note("  impozit = " + area.toString() + " mp x " + unit.toString() + " / 1000 = " + tax.toString());
            if (aged != tax)
                rows.note("  vechime " + std::to_string(kFiscalYear - year) + " ani, x "
                          + (kFiscalYear - year <= 50 ? "0.9" : "0.8") + " = " + aged.toString());
        }
    }
    // The summed annex taxes, already aged, are rounded once here.
    Decimal amount = Decimal::fromInt(base::Round(total));
    if (rows.tracing())
        rows.note("Total anexe " + total.toString() + ", rotunjit " + amount.toString() + " lei");
    if (h.scclad) {
        amount = Decimal();
        rows.note("Scutit de impozitul pe cladiri (Cladiri, cladiri anexe): 0 lei");
    }
    AssessmentRow &row = rows.write(kGroupBuildings, "Cladiri-Anexe");
    // Here the annexes' own percentage iared is both shown and used, and the reduction is not
    // rounded.
    AssessmentRows::setAssessed(row, amount, "mp", quantity, c.iared, amount * c.iared / kHundred);
}

} // namespace kadrela::reg
