#include "register/assessment_vehicles.h"

#include <array>
#include <string>
#include <string_view>

namespace kadrela::reg {

using base::Decimal;

namespace {

const Decimal kHundred = Decimal::fromInt(100);

Decimal whole(Decimal d) { return d.truncated(); }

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
    if ((h.legalPerson && !c.bonifPJ) || h.scauto)
        AssessmentRows::setAssessed(row, amount, um, quantity, Decimal(), Decimal());
    else
        AssessmentRows::setAssessed(row, amount, um, quantity, c.vehicleReduction, amount * c.vehicleReduction / kHundred);
}

constexpr std::array<std::string_view, 15> kGoodsLines{
    "Vehicule 2 axe,12-13t,",   "Vehicule 2 axe,13-14t,", "Vehicule 2 axe,14-15t,", "Vehicule 2 axe,peste 15t,",
    "Vehicule 3 axe,15-17t,",   "Vehicule 3 axe,17-19t,", "Vehicule 3 axe,19-21t,", "Vehicule 3 axe,21-23t,",
    "Vehicule 3 axe,23-25t,",   "Vehicule 3 axe,peste 25t,", "Vehicule 4 axe,23-25t,", "Vehicule 4 axe,25-27t,",
    "Vehicule 4 axe,27-29t,",   "Vehicule 4 axe,29-31t,", "Vehicule 4 axe,peste 31t,"};

constexpr std::array<std::string_view, 24> kCombinationLines{
    "Vehicule 2+1 axe,12-14t,", "Vehicule 2+1 axe,14-16t,", "Vehicule 2+1 axe,16-18t,", "Vehicule 2+1 axe,18-20t,",
    "Vehicule 2+1 axe,20-22t,", "Vehicule 2+1 axe,22-23t,", "Vehicule 2+1 axe,23-25t,", "Vehicule 2+1 axe,peste 25t,",
    "Vehicule 2+2 axe,23-25t,", "Vehicule 2+2 axe,25-26t,", "Vehicule 2+2 axe,26-28t,", "Vehicule 2+2 axe,28-29t,",
    "Vehicule 2+2 axe,29-31t,", "Vehicule 2+2 axe,31-33t,", "Vehicule 2+2 axe,33-36t,", "Vehicule 2+2 axe,peste 36t,",
    "Vehicule 2+3 axe,36-38t,", "Vehicule 2+3 axe,peste 38t,", "Vehicule 3+2 axe,36-38t,", "Vehicule 3+2 axe,38-40t,",
    "Vehicule 3+2 axe,peste 40t,", "Vehicule 3+3 axe,36-38t,", "Vehicule 3+3 axe,38-40t,", "Vehicule 3+3 axe,peste 40t,"};

constexpr std::array<std::string_view, 13> kWaterLines{
    "Luntre,barca,scuter,uz personal", "Barca fara motor", "Barca cu motor", "Nave de sport si agrement",
    "Scutere de apa", "Remorcher pana la 500CP", "Remorcher pana la 2000CP", "Remorcher pana la 4000CP",
    "Remorcher peste 4000CP", "Vapoare", "Ceam,slep,barja pana la 1500to", "Ceam,slep,barja 1500-3000to",
    "Ceam,slep,barja peste 3000to"};

} // namespace

int64_t startedBlocks(Decimal quantity, int64_t block)
{
    if (quantity <= Decimal())
        return 0;
    const Decimal q = quantity / Decimal::fromInt(block);
    const int64_t wholeBlocks = q.truncated().scaled() / Decimal::kScale;
    return q == q.truncated() ? wholeBlocks : wholeBlocks + 1;
}

std::string registeredVehicleDescription(int n)
{
    // The page 5 labels of the bands, AUTOLAB1..AUTOLAB23.
    static const char *bands[24] = {nullptr,
                                    "1201 - 1400 cmc",
                                    "1401 - 1600 cmc",
                                    "1601 - 1800 cmc",
                                    "1801 - 2000 cmc",
                                    "2001 - 2200 cmc",
                                    "2201 - 2400 cmc",
                                    "2401 - 2600 cmc",
                                    "2601 - 2800 cmc",
                                    "2801 - 3000 cmc",
                                    "peste 3000 cmc: Cap.(cmc)",
                                    nullptr,
                                    nullptr,
                                    nullptr,
                                    "pana la 1 tona inclusiv",
                                    "peste 1 tona - pana la 3 tone",
                                    "peste 3 tone - pana la 5 tone",
                                    "peste 5 tone",
                                    "1001 - 1200 cmc",
                                    "  801 - 1000 cmc",
                                    "  601 -   800 cmc",
                                    "  401 -   600 cmc",
                                    "  201 -   400 cmc",
                                    "pana in  200 cmc"};
    if (n == 11)
        return "Alte autovehicule";
    if (n >= 14 && n <= 17)
        return std::string("Remorci, rulote ") + bands[n];
    return std::string("Autoturisme cap.cil. ") + bands[n];
}

void assessRegisteredVehicles(const PageValues &page5, const PageValues &page8, const PageValues &page9,
                              const PageValues &page10, const AssessmentConstants &c, AssessmentRows &rows)
{
    // 1. Capacity bands, the two capacity lines and the trailers.
    for (int n = 1; n <= 23; ++n) {
        if (n == 12 || n == 13)
            continue;
        const Decimal entered = page5.number("AUTO" + std::to_string(n));
        const Decimal count = (n == 10 || n == 11) ? Decimal::fromInt(startedBlocks(entered, 200)) : whole(entered);
        if (!count.isZero())
            rows.note((n == 10 || n == 11 ? entered.toString() + " cmc = " + count.toString() + " x 200 cmc incepute"
                                          : count.toString() + " buc")
                      + " x AUTO" + std::to_string(n) + " = " + c.autoRate[size_t(n)].toString() + " lei = "
                      + (c.autoRate[size_t(n)] * count).toString() + " lei");
        writeVehicleLine(rows, c, registeredVehicleDescription(n), c.autoRate[size_t(n)] * count, n == 11 ? "unit" : "buc",
                         count);
    }
    // 2. and 3. Tractors and buses: a rate per started 200 cm3 of each vehicle of the line.
    auto capacityLines = [&](const char *capacity, const char *number, int lines, Decimal rate, const char *label) {
        for (int i = 1; i <= lines; ++i) {
            Decimal cap = whole(page5.number(capacity + std::to_string(i)));
            if (cap < Decimal())
                cap = Decimal();
            const Decimal count = whole(page5.number(number + std::to_string(i)));
            const Decimal amount = rate * Decimal::fromInt(startedBlocks(cap, 200)) * count;
            if (!amount.isZero())
                rows.note(count.toString() + " buc x " + std::to_string(startedBlocks(cap, 200)) + " x 200 cmc incepute ("
                          + cap.toString() + " cmc) x " + rate.toString() + " lei = " + amount.toString() + " lei");
            writeVehicleLine(rows, c, label + std::to_string(i), amount, "cmc", cap * count);
        }
    };
    capacityLines("TRACCAP", "TRACBUC", 4, c.autoRate[13], "Tractoare inmatriculate ");
    capacityLines("ATBCAP", "ATBCANT", 2, c.autoRate[12], "Autobuze,autocare,microbuze ");

    // 4. and 5. Over 12 t: every line with pneumatic suspension, then every line without.
    static const char *suspension[2] = {"susp.pneum.", "fara susp.pneum."};
    static const char *letter[2] = {"A", "B"};
    for (int s = 0; s < 2; ++s)
        for (size_t n = 0; n < kGoodsLines.size(); ++n) {
            const Decimal count = whole(page8.number("G" + std::to_string(n + 1) + letter[s]));
            if (!count.isZero())
                rows.note(count.toString() + " buc x G" + std::to_string(n + 1) + letter[s] + " = "
                          + c.goods[n][size_t(s)].toString() + " lei");
            writeVehicleLine(rows, c, std::string(kGoodsLines[n]) + suspension[s], c.goods[n][size_t(s)] * count, "buc",
                             count);
        }
    for (int s = 0; s < 2; ++s)
        for (size_t n = 0; n < kCombinationLines.size(); ++n) {
            const Decimal count = whole(page9.number("GC" + std::to_string(n + 1) + letter[s]));
            if (!count.isZero())
                rows.note(count.toString() + " buc x GC" + std::to_string(n + 1) + letter[s] + " = "
                          + c.combinations[n][size_t(s)].toString() + " lei");
            writeVehicleLine(rows, c, std::string(kCombinationLines[n]) + suspension[s],
                             c.combinations[n][size_t(s)] * count, "buc", count);
        }

    // 6. Water vehicles; line 10 holds a total deadweight taxed per started 1000 tdw.
    for (size_t n = 0; n < kWaterLines.size(); ++n) {
        const Decimal entered = page10.number("APA" + std::to_string(n + 1));
        if (!entered.isZero())
            rows.note(entered.toString() + (n + 1 == 10 ? " tdw (la 1000 tdw incepute)" : " buc") + " x APA"
                      + std::to_string(n + 1) + " = " + c.water[n].toString() + " lei");
        if (n + 1 == 10) {
            writeVehicleLine(rows, c, kWaterLines[n], c.water[n] * Decimal::fromInt(startedBlocks(entered, 1000)), "tdw",
                             entered);
        } else {
            const Decimal count = whole(entered);
            writeVehicleLine(rows, c, kWaterLines[n], c.water[n] * count, "buc", count);
        }
    }
}

void assessUnregisteredVehicles(const PageValues &page6, const AssessmentConstants &c, AssessmentRows &rows)
{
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
    byCapacity(1, c.unregistered[0], "Auto neinmatriculate pana la 4800 cmc");
    byCapacity(6, c.unregistered[1], "Auto neinmatriculate peste 4800 cmc");
    const Decimal count = whole(page6.number("VN11"));
    if (!count.isZero())
        rows.note(count.toString() + " buc x VN3 = " + c.unregistered[2].toString() + " lei");
    writeVehicleLine(rows, c, "Auto neinmat. cu cap.cil.neevidentiabila", count * c.unregistered[2], "buc", count);
}

} // namespace kadrela::reg
