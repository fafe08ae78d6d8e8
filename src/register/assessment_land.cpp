/*
 * Writes a household's land rows. assessExtravilan prices each of eleven page 1 categories as
 * decimal area times rate over zones A to E. It spends the SCTE exemption amount category by
 * category in order, rounds what remains and sets the ERED reduction. assessIntravilan prices page
 * 4 in doubles: first "Curti-constructii" from ICCA..ICCE, then eight categories whose fields take
 * zone digits 1 to 5. Each line is zeroed when the household's exemption flag is set. Every note
 * is written before its row's write() call, so the trace attaches it to that row.
 */
#include "register/assessment_land.h"

#include "register/page_definitions.h"

#include <string>

namespace kadrela::reg {

using base::Decimal;

namespace {

const Decimal kHundred = Decimal::fromInt(100);

// The reduction of a rounded land amount: Round(amount x percent / 100).
Decimal roundedReduction(Decimal amount, Decimal percent)
{
    // For example, an amount of 157 with a percent of 10 gives Round(15.7).
    return Decimal::fromInt(base::Round(amount * percent / kHundred));
}

} // namespace

void assessExtravilan(const PageValues &page1, const AssessmentConstants &c, AssessmentRows &rows)
{
    static const char *zones = "ABCDE";
    const HouseholdContext &h = rows.household();
    const auto labels = extravilanCategories();
    // The exemption carries across categories. With SCTE 100, a first category of 60 becomes 0 and
    // leaves 40, and a second category of 70 then becomes 30 and leaves 0.
    Decimal exemption = Decimal::fromInt(h.scte); // used up category after category
    // Only a legal person without bonifPJ that also has a nonzero SCTE loses the reduction. A
    // legal person with SCTE 0 still gets ERED.
    const bool noReduction = h.legalPerson && !c.bonifPJ && h.scte != 0;
    for (int i = 0; i < 11; ++i) {
        Decimal quantity, amount;
        for (int z = 0; z < 5; ++z) {
            const Decimal area = page1.number("EC" + std::to_string(i + 1) + "Z" + zones[z]);
            quantity += area;
            amount += c.ec[size_t(i)][size_t(z)] * area;
            if (!area.isZero())
                rows.note(area.toString() + " ha in zona " + zones[z] + " x EC" + std::to_string(i + 1) + "Z" + zones[z]
                          + " = " + c.ec[size_t(i)][size_t(z)].toString() + " lei/ha = "
                          + (c.ec[size_t(i)][size_t(z)] * area).toString() + " lei");
        }
        if (exemption > Decimal()) {
            const Decimal before = amount;
            if (exemption >= amount) {
                exemption -= amount;
                amount = Decimal();
            } else {
                amount -= exemption;
                exemption = Decimal();
            }
            // This note is written only when the exemption actually lowered the amount, that is,
            // when the amount before it was not zero.
            if (before != amount)
                rows.note("Scutire teren extravilan (SCTE): " + before.toString() + " - " + (before - amount).toString()
                          + " = " + amount.toString() + " lei");
        }
        if (!amount.isZero())
            rows.note("Rotunjit: " + amount.toString() + " -> " + std::to_string(base::Round(amount)) + " lei");
        // Rounding comes after the exemption, so the exemption is subtracted from the unrounded
        // sum.
        amount = Decimal::fromInt(base::Round(amount));
        AssessmentRow &row = rows.write(kGroupExtravilan, labels[size_t(i)]);
        if (noReduction)
            AssessmentRows::setAssessed(row, amount, "ha", quantity, Decimal(), Decimal());
        else
            AssessmentRows::setAssessed(row, amount, "ha", quantity, c.ered, roundedReduction(amount, c.ered));
    }
}

void assessIntravilan(const PageValues &page4, const AssessmentConstants &c, AssessmentRows &rows)
{
    static const char *zones = "ABCDE";
    const HouseholdContext &h = rows.household();
    const Decimal iired = Decimal::fromDouble(c.iired);
    auto write = [&](std::string_view description, std::string_view um, double sum, double quantity, bool exempt) {
        const Decimal amount = exempt ? Decimal() : Decimal::fromInt(base::Round(sum));
        AssessmentRow &row = rows.write(kGroupIntravilan, description);
        const Decimal q = Decimal::fromDouble(quantity);
        // Here the reduction is dropped for an exempt line or for any legal person without
        // bonifPJ, regardless of SCTE. It is computed in double from the rounded amount.
        if ((h.legalPerson && !c.bonifPJ) || exempt)
            AssessmentRows::setAssessed(row, amount, um, q, Decimal(), Decimal());
        else
            AssessmentRows::setAssessed(row, amount, um, q, iired, Decimal::fromInt(base::Round(amount.toDouble() * c.iired / 100.0)));
    };

    auto noteArea = [&](const std::string &constant, char zone, double area, double rate, const char *unit) {
        if (area != 0)
            rows.note(Decimal::fromDouble(area).toString() + " " + unit + " in zona " + zone + " x " + constant + " = "
                      + Decimal::fromDouble(rate).toString() + " lei/" + unit + " = "
                      + Decimal::fromDouble(rate * area).toString() + " lei");
    };
    auto noteTotal = [&](double sum, bool exempt, const char *what) {
        if (exempt)
            rows.note(std::string("Scutit (") + what + "): 0 lei");
        else if (sum != 0)
            rows.note("Total " + Decimal::fromDouble(sum).toString() + ", rotunjit " + std::to_string(base::Round(sum))
                      + " lei");
    };
    double sum = 0, quantity = 0;
    for (int z = 0; z < 5; ++z) {
        const double area = page4.number(std::string("ICC") + zones[z]).toDouble();
        sum += c.icc[size_t(z)] * area;
        quantity += area;
        noteArea(std::string("ICC") + zones[z], zones[z], area, c.icc[size_t(z)], "mp");
    }
    // The "Scutit" note appears only when there was something to exempt. write() still receives
    // the flag itself, so an exempt line of 0 gets no reduction either.
    noteTotal(sum, h.sccc && sum != 0, "Teren curti - constructii");
    write("Curti-constructii", "mp", sum, quantity, h.sccc);

    const auto labels = intravilanCategories();
    for (int i = 0; i < 8; ++i) {
        sum = 0;
        quantity = 0;
        for (int z = 0; z < 5; ++z) {
            // Page 4's category fields take zone digits 1 to 5 (IA11..IA85), while the notes show
            // the zone letters.
            const double area = page4.number("IA" + std::to_string(i + 1) + std::to_string(z + 1)).toDouble();
            sum += c.iaIntra[size_t(i)][size_t(z)] * area;
            quantity += area;
            noteArea("IA" + std::to_string(i + 1) + std::to_string(z + 1), zones[z], area, c.iaIntra[size_t(i)][size_t(z)],
                     "ha");
        }
        noteTotal(sum, h.scti && sum != 0, "Teren intravilan");
        write(labels[size_t(i)], "ha", sum, quantity, h.scti);
    }
}

} // namespace kadrela::reg
