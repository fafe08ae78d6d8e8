/*
 * Prices a household's vehicle pages into rows of the group "Impozit pe mijloace de transport":
 * registered vehicles from pages 5, 8, 9 and 10 and unregistered ones from page 6. Each line reads
 * an entered count or capacity and multiplies it by a rate from the constants. When a trace
 * listens, it notes the figures. It then passes through writeVehicleLine, which applies the SCAUTO
 * exemption and the reduction before setAssessed fills the row. Every line is written even when
 * its amount is zero, so a line whose entry went back to zero has its row rewritten with amount 0.
 * The control names and descriptions are built once per process and reused for every household.
 */
#include "register/assessment_vehicles.h"

#include "register/vehicle_categories.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::reg {

using base::Decimal;

namespace {

const Decimal kHundred = Decimal::fromInt(100);

// Keeps only the whole part of an entered number, so 2.7 vehicles count as 2; the fraction is
// dropped, not rounded.
Decimal whole(Decimal d) { return d.truncated(); }

// The control names and descriptions of the registered vehicles' lines, built once: the
// lines are priced for every household, and building these texts each time cost more than
// the pricing.
struct RegisteredLines {
    // Indexed by the AUTO number, so slot 0 is unused. Slots 12 and 13 get a control name but no
    // description, because those rates price the buses and tractors lines.
    std::array<std::string, 24> autoControl, autoDescription; // by band 1..23
    // Slot [0] is suspension A and [1] is B, with one entry per line of goodsVehicleLines() or
    // roadTrainLines().
    std::array<std::vector<std::string>, 2> goodsControl, goodsDescription, trainControl, trainDescription;
    std::vector<std::string> waterControl;
};

const RegisteredLines &registeredLines()
{
    // A function-local static is initialised once, on first use, and the language makes that first
    // initialisation thread-safe.
    static const RegisteredLines lines = [] {
        RegisteredLines l;
        for (int n = 1; n <= 23; ++n) {
            l.autoControl[size_t(n)] = "AUTO" + std::to_string(n);
            // AUTO12 and AUTO13 have no page 5 line of their own, so no description is built for
            // them.
            if (n != 12 && n != 13)
                l.autoDescription[size_t(n)] = registeredVehicleDescription(n);
        }
        const auto suspension = suspensionTexts();
        static const char *letter[2] = {"A", "B"};
        for (size_t s = 0; s < 2; ++s) {
            const auto goods = goodsVehicleLines();
            for (size_t n = 0; n < goods.size(); ++n) {
                // Produces control names such as G1A and G1B. The description is the line's text
                // followed by the suspension text.
                l.goodsControl[s].push_back("G" + std::to_string(n + 1) + letter[s]);
                l.goodsDescription[s].push_back(std::string(goods[n]) + std::string(suspension[s]));
            }
            const auto trains = roadTrainLines();
            for (size_t n = 0; n < trains.size(); ++n) {
                l.trainControl[s].push_back("GC" + std::to_string(n + 1) + letter[s]);
                l.trainDescription[s].push_back(std::string(trains[n]) + std::string(suspension[s]));
            }
        }
        for (size_t n = 0; n < waterVehicleLines().size(); ++n)
            l.waterControl.push_back("APA" + std::to_string(n + 1));
        return l;
    }();
    return lines;
}

// The common end of every vehicle line: the exemption SCAUTO and the reduction.
void writeVehicleLine(AssessmentRows &rows, const AssessmentConstants &c, std::string_view description,
                      Decimal amount, std::string_view um, Decimal quantity)
{
    const HouseholdContext &h = rows.household();
    if (h.scauto && !amount.isZero())
        rows.note("Scutit (Mijloace de transport): " + amount.toString() + " -> 0 lei");
    if (h.scauto)
        amount = Decimal();
    AssessmentRow &row = rows.write(kGroupVehicles, description);
    // A legal person gets no reduction unless bonifPJ is set, and an exempt household gets none
    // since its amount is already 0. Otherwise REDUCP is the percent and REDUC the share: 500 lei
    // at 10 percent gives a REDUC of 50.
    if ((h.legalPerson && !c.bonifPJ) || h.scauto)
        AssessmentRows::setAssessed(row, amount, um, quantity, Decimal(), Decimal());
    else
        AssessmentRows::setAssessed(row, amount, um, quantity, c.vehicleReduction, amount * c.vehicleReduction / kHundred);
}

} // namespace

int64_t startedBlocks(Decimal quantity, int64_t block)
{
    if (quantity <= Decimal())
        return 0;
    const Decimal q = quantity / Decimal::fromInt(block);
    // The integer part is taken from the truncated value's scaled representation. If a fraction
    // remains, one more block is started: 1600 / 200 = 8 gives 8, while 1650 / 200 = 8.25 gives 9.
    const int64_t wholeBlocks = q.truncated().scaled() / Decimal::kScale;
    return q == q.truncated() ? wholeBlocks : wholeBlocks + 1;
}

std::string registeredVehicleDescription(int n)
{
    if (n == 11)
        return "Alte autovehicule";
    if (n >= 14 && n <= 17)
        return "Remorci, rulote " + std::string(registeredVehicleBand(n));
    return "Autoturisme cap.cil. " + std::string(registeredVehicleBand(n));
}

void assessRegisteredVehicles(const PageValues &page5, const PageValues &page8, const PageValues &page9,
                              const PageValues &page10, const AssessmentConstants &c, AssessmentRows &rows)
{
    const RegisteredLines &named = registeredLines();
    // 1. Capacity bands, the two capacity lines and the trailers.
    for (int n = 1; n <= 23; ++n) {
        if (n == 12 || n == 13)
            continue;
        const Decimal entered = page5.number(named.autoControl[size_t(n)]);
        const Decimal count = (n == 10 || n == 11) ? Decimal::fromInt(startedBlocks(entered, 200)) : whole(entered);
        if (!count.isZero())
            rows.note((n == 10 || n == 11 ? entered.toString() + " cmc = " + count.toString() + " x 200 cmc incepute"
                                          : count.toString() + " buc")
                      + " x AUTO" + std::to_string(n) + " = " + c.autoRate[size_t(n)].toString() + " lei = "
                      + (c.autoRate[size_t(n)] * count).toString() + " lei");
        writeVehicleLine(rows, c, named.autoDescription[size_t(n)], c.autoRate[size_t(n)] * count,
                         n == 11 ? "unit" : "buc", count);
    }
    // 2. and 3. Tractors and buses: a rate per started 200 cm3 of each vehicle of the line.
    auto capacityLines = [&](const char *capacity, const char *number, int lines, Decimal rate, const char *label) {
        for (int i = 1; i <= lines; ++i) {
            Decimal cap = whole(page5.number(capacity + std::to_string(i)));
            // A negative capacity is set to 0 so that the quantity cap * count written below
            // cannot be negative.
            if (cap < Decimal())
                cap = Decimal();
            const Decimal count = whole(page5.number(number + std::to_string(i)));
            // For example, 2 tractors of 4500 cm3 start 23 blocks each, so the amount is 2 × 23 ×
            // rate.
            const Decimal amount = rate * Decimal::fromInt(startedBlocks(cap, 200)) * count;
            if (!amount.isZero())
                rows.note(count.toString() + " buc x " + std::to_string(startedBlocks(cap, 200)) + " x 200 cmc incepute ("
                          + cap.toString() + " cmc) x " + rate.toString() + " lei = " + amount.toString() + " lei");
            // The quantity is the total capacity of the line. It can exceed what CANT holds, which
            // the row's cantBlank rule covers.
            writeVehicleLine(rows, c, label + std::to_string(i), amount, "cmc", cap * count);
        }
    };
    // Tractors take the AUTO13 rate and buses the AUTO12 rate, the two bands skipped in step 1.
    capacityLines("TRACCAP", "TRACBUC", 4, c.autoRate[13], "Tractoare inmatriculate ");
    capacityLines("ATBCAP", "ATBCANT", 2, c.autoRate[12], "Autobuze,autocare,microbuze ");

    // 4. and 5. Over 12 t: every line with pneumatic suspension, then every line without.
    const auto goods = goodsVehicleLines();
    const auto roadTrains = roadTrainLines();
    const auto water = waterVehicleLines();
    static const char *letter[2] = {"A", "B"};
    // All suspension A lines come before all B lines, which fixes the order in which new rows are
    // appended.
    for (int s = 0; s < 2; ++s)
        for (size_t n = 0; n < goods.size(); ++n) {
            const Decimal count = whole(page8.number(named.goodsControl[size_t(s)][n]));
            if (!count.isZero())
                rows.note(count.toString() + " buc x G" + std::to_string(n + 1) + letter[s] + " = "
                          + c.goods[n][size_t(s)].toString() + " lei");
            writeVehicleLine(rows, c, named.goodsDescription[size_t(s)][n], c.goods[n][size_t(s)] * count, "buc", count);
        }
    for (int s = 0; s < 2; ++s)
        for (size_t n = 0; n < roadTrains.size(); ++n) {
            const Decimal count = whole(page9.number(named.trainControl[size_t(s)][n]));
            if (!count.isZero())
                rows.note(count.toString() + " buc x GC" + std::to_string(n + 1) + letter[s] + " = "
                          + c.combinations[n][size_t(s)].toString() + " lei");
            writeVehicleLine(rows, c, named.trainDescription[size_t(s)][n], c.combinations[n][size_t(s)] * count, "buc",
                             count);
        }

    // 6. Water vehicles; line 10 holds a total deadweight taxed per started 1000 tdw.
    for (size_t n = 0; n < water.size(); ++n) {
        const Decimal entered = page10.number(named.waterControl[n]);
        if (!entered.isZero())
            rows.note(entered.toString() + (n + 1 == 10 ? " tdw (la 1000 tdw incepute)" : " buc") + " x APA"
                      + std::to_string(n + 1) + " = " + c.water[n].toString() + " lei");
        if (n + 1 == 10) {
            writeVehicleLine(rows, c, water[n], c.water[n] * Decimal::fromInt(startedBlocks(entered, 1000)), "tdw",
                             entered);
        } else {
            const Decimal count = whole(entered);
            writeVehicleLine(rows, c, water[n], c.water[n] * count, "buc", count);
        }
    }
}

void assessUnregisteredVehicles(const PageValues &page6, const AssessmentConstants &c, AssessmentRows &rows)
{
    // Five VN controls starting at `from`, each holding one vehicle's capacity. Each positive
    // capacity counts one vehicle and adds its started 200 cm3 blocks times the tariff, all into
    // one row. For example, 1800, 0 and 2100 cm3 count 2 vehicles for (9 + 11) × tariff.
    auto byCapacity = [&](int from, Decimal tariff, std::string_view description) {
        Decimal amount, counted;
        for (int n = from; n < from + 5; ++n) {
            const Decimal capacity = whole(page6.number("VN" + std::to_string(n)));
            if (capacity > Decimal()) {
                counted += Decimal::fromInt(1);
                amount += Decimal::fromInt(startedBlocks(capacity, 200)) * tariff;
                rows.note("Vehiculul " + std::to_string(n) + ": " + capacity.toString() + " cmc = "
                          + std::to_string(startedBlocks(capacity, 200)) + " x 200 cmc incepute x " + tariff.toString()
                          + " lei");
            }
        }
        writeVehicleLine(rows, c, description, amount, "buc", counted);
    };
    // VN1..VN5 are priced with the first tariff and VN6..VN10 with the second. VN11 is a plain
    // count priced with the third.
    byCapacity(1, c.unregistered[0], unregisteredVehicleLines()[0]);
    byCapacity(6, c.unregistered[1], unregisteredVehicleLines()[1]);
    const Decimal count = whole(page6.number("VN11"));
    if (!count.isZero())
        rows.note(count.toString() + " buc x VN3 = " + c.unregistered[2].toString() + " lei");
    writeVehicleLine(rows, c, unregisteredVehicleLines()[2], count * c.unregistered[2], "buc", count);
}

} // namespace kadrela::reg
