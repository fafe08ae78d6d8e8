/*
 * Holds the fixed description lists of the vehicle lines and builds from them, once per run, the
 * sorted list of debit-change vehicle categories. fieldNames builds the AUTO, APA, REM, G and GC
 * field names in one static vector. field returns views into that vector, so the string_view
 * members of each VehicleCategory stay valid for the whole run. buildCategories joins each
 * description with its table, capacity or count field and unit, then sorts by description.
 * vehicleCategories caches the result, and findVehicleCategory searches it linearly.
 */
#include "register/vehicle_categories.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kadrela::reg {

namespace {

using namespace std::string_view_literals;

// Fifteen goods-vehicle lines; each is completed with a suspension text from kSuspension, hence
// the trailing comma.
constexpr std::array kGoodsLines{
    "Vehicule 2 axe,12-13t,"sv,   "Vehicule 2 axe,13-14t,"sv, "Vehicule 2 axe,14-15t,"sv, "Vehicule 2 axe,peste 15t,"sv,
    "Vehicule 3 axe,15-17t,"sv,   "Vehicule 3 axe,17-19t,"sv, "Vehicule 3 axe,19-21t,"sv, "Vehicule 3 axe,21-23t,"sv,
    "Vehicule 3 axe,23-25t,"sv,   "Vehicule 3 axe,peste 25t,"sv, "Vehicule 4 axe,23-25t,"sv, "Vehicule 4 axe,25-27t,"sv,
    "Vehicule 4 axe,27-29t,"sv,   "Vehicule 4 axe,29-31t,"sv, "Vehicule 4 axe,peste 31t,"sv};

// Twenty-four road-train lines, completed the same way.
constexpr std::array kRoadTrainLines{
    "Vehicule 2+1 axe,12-14t,"sv, "Vehicule 2+1 axe,14-16t,"sv, "Vehicule 2+1 axe,16-18t,"sv, "Vehicule 2+1 axe,18-20t,"sv,
    "Vehicule 2+1 axe,20-22t,"sv, "Vehicule 2+1 axe,22-23t,"sv, "Vehicule 2+1 axe,23-25t,"sv, "Vehicule 2+1 axe,peste 25t,"sv,
    "Vehicule 2+2 axe,23-25t,"sv, "Vehicule 2+2 axe,25-26t,"sv, "Vehicule 2+2 axe,26-28t,"sv, "Vehicule 2+2 axe,28-29t,"sv,
    "Vehicule 2+2 axe,29-31t,"sv, "Vehicule 2+2 axe,31-33t,"sv, "Vehicule 2+2 axe,33-36t,"sv, "Vehicule 2+2 axe,peste 36t,"sv,
    "Vehicule 2+3 axe,36-38t,"sv, "Vehicule 2+3 axe,peste 38t,"sv, "Vehicule 3+2 axe,36-38t,"sv, "Vehicule 3+2 axe,38-40t,"sv,
    "Vehicule 3+2 axe,peste 40t,"sv, "Vehicule 3+3 axe,36-38t,"sv, "Vehicule 3+3 axe,38-40t,"sv, "Vehicule 3+3 axe,peste 40t,"sv};

// Index 0 pairs with the A fields, index 1 with the B fields.
constexpr std::array kSuspension{"susp.pneum."sv, "fara susp.pneum."sv};

// Thirteen water-vehicle lines, matched by position to APA1..APA13.
constexpr std::array kWaterLines{
    "Luntre,barca,scuter,uz personal"sv, "Barca fara motor"sv, "Barca cu motor"sv, "Nave de sport si agrement"sv,
    "Scutere de apa"sv, "Remorcher pana la 500CP"sv, "Remorcher pana la 2000CP"sv, "Remorcher pana la 4000CP"sv,
    "Remorcher peste 4000CP"sv, "Vapoare"sv, "Ceam,slep,barja pana la 1500to"sv, "Ceam,slep,barja 1500-3000to"sv,
    "Ceam,slep,barja peste 3000to"sv};

// The page 5 labels of the bands, AUTOLAB1..AUTOLAB23.
constexpr std::array<std::string_view, 24> kBands{"",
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
                                                  "",
                                                  "",
                                                  "",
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

// Served only through unregisteredVehicleLines; the page 6 categories below carry their own
// descriptions.
constexpr std::array kUnregisteredLines{"Auto neinmatriculate pana la 4800 cmc"sv, "Auto neinmatriculate peste 4800 cmc"sv,
                                        "Auto neinmat. cu cap.cil.neevidentiabila"sv};

// Field names of the debit change are kept in one place for the whole program run.
const std::vector<std::string> &fieldNames()
{
    // Built once, by thread-safe static initialisation, as 16 AUTO, 13 APA, 4 REM and 2 × (15 G +
    // 24 GC) names, 111 in all.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int i = 1; i <= 16; ++i)
            n.push_back("AUTO" + std::to_string(i));
        for (int i = 1; i <= 13; ++i)
            n.push_back("APA" + std::to_string(i));
        for (int i = 1; i <= 4; ++i)
            n.push_back("REM" + std::to_string(i));
        // All A names come before all B names: G1A..G15A, GC1A..GC24A, then the same with B.
        for (size_t s = 0; s < 2; ++s) {
            for (size_t i = 1; i <= kGoodsLines.size(); ++i)
                n.push_back("G" + std::to_string(i) + (s == 0 ? "A" : "B"));
            for (size_t i = 1; i <= kRoadTrainLines.size(); ++i)
                n.push_back("GC" + std::to_string(i) + (s == 0 ? "A" : "B"));
        }
        return n;
    }();
    return names;
}

// Returns a view into the static name vector rather than into name. At the call sites name is a
// temporary or a loop-local string, so a view into it would not outlive the call.
std::string_view field(const std::string &name)
{
    const auto &all = fieldNames();
    return *std::find(all.begin(), all.end(), name);
}

std::vector<VehicleCategory> buildCategories()
{
    std::vector<VehicleCategory> c;
    // Literals and names from field() give string_view members with static lifetime.
    const auto pag5 = "PAG5"sv, pag6 = "PAG6"sv, cmc = "cmc"sv;
    // Fields in order: description, table, capacity field, count field, unit. ALTE is a capacity
    // field with no count.
    c.push_back({"Alte autovehicule", pag5, "ALTE", "", cmc});
    c.push_back({"Autobuze,autocare,microbuze 1", pag5, "ATB1", "ATBNR1", cmc});
    // Cars by cylinder capacity: the bands 1201..3000 are AUTO1..AUTO9, over 3000 AUTO10,
    // 1001..1200 down to 201..400 AUTO11..AUTO15 and up to 200 AUTO16.
    const std::array<std::pair<int, int>, 16> cars{{{1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},
                                                    {7, 7},   {8, 8},   {9, 9},   {10, 10}, {18, 11}, {19, 12},
                                                    {20, 13}, {21, 14}, {22, 15}, {23, 16}}};
    // Each pair is a kBands index and an AUTO number: {18, 11} gives "Autoturisme cap.cil. 1001 -
    // 1200 cmc" with count field AUTO11 and no capacity field.
    for (const auto &[line, auto_] : cars) {
        std::string band(kBands[size_t(line)]);
        // Band 10 drops the ": Cap.(cmc)" suffix of its page 5 label.
        if (line == 10)
            band = "peste 3000 cmc";
        c.push_back({"Autoturisme cap.cil. " + band, pag5, "", field("AUTO" + std::to_string(auto_)), cmc});
    }
    for (size_t i = 0; i < kWaterLines.size(); ++i) {
        const std::string f = "APA" + std::to_string(i + 1);
        if (i + 1 == 10)
            c.push_back({std::string(kWaterLines[i]), pag5, field(f), "", "total tdw"});
        else
            c.push_back({std::string(kWaterLines[i]), pag5, "", field(f), cmc});
    }
    // kBands 14..17 are the weight bands, so REM1 becomes "Remorci, rulote pana la 1 tona
    // inclusiv".
    for (int i = 1; i <= 4; ++i)
        c.push_back({"Remorci, rulote " + std::string(kBands[size_t(13 + i)]), pag5, "", field("REM" + std::to_string(i)), cmc});
    c.push_back({"Tractoare inmatriculate 1", pag5, "TRAC1", "TBUC1", cmc});
    for (size_t s = 0; s < 2; ++s) {
        const std::string letter = s == 0 ? "A" : "B";
        for (size_t i = 0; i < kGoodsLines.size(); ++i)
            c.push_back({std::string(kGoodsLines[i]) + std::string(kSuspension[s]), pag5, "",
                         field("G" + std::to_string(i + 1) + letter), cmc});
        for (size_t i = 0; i < kRoadTrainLines.size(); ++i)
            c.push_back({std::string(kRoadTrainLines[i]) + std::string(kSuspension[s]), pag5, "",
                         field("GC" + std::to_string(i + 1) + letter), cmc});
    }
    // The unregistered categories alone use table PAG6.
    c.push_back({"Vehicule neinmatriculate pana la 4800 cmc", pag6, "VN1", "", cmc});
    c.push_back({"Vehicule neinmatriculate peste 4800 cmc", pag6, "VN6", "", cmc});
    c.push_back({"Vehicule neinmatriculate cu cap.neevidentiata", pag6, "", "VN11", cmc});
    // std::string's < compares by character code. The list holds 2 + 16 + 13 + 4 + 1 + 78 + 3 =
    // 117 categories.
    std::sort(c.begin(), c.end(), [](const auto &a, const auto &b) { return a.description < b.description; });
    return c;
}

} // namespace

std::span<const std::string_view> goodsVehicleLines() { return kGoodsLines; }
std::span<const std::string_view> roadTrainLines() { return kRoadTrainLines; }
std::span<const std::string_view> suspensionTexts() { return kSuspension; }
std::span<const std::string_view> waterVehicleLines() { return kWaterLines; }
std::span<const std::string_view> unregisteredVehicleLines() { return kUnregisteredLines; }

// Any n outside 1..23 gives an empty view.
std::string_view registeredVehicleBand(int n) { return n >= 1 && n <= 23 ? kBands[size_t(n)] : std::string_view(); }

std::span<const VehicleCategory> vehicleCategories()
{
    // Built on the first call and kept for the run, so spans and pointers into it stay valid.
    static const std::vector<VehicleCategory> categories = buildCategories();
    return categories;
}

const VehicleCategory *findVehicleCategory(std::string_view description)
{
    // Linear search over the sorted list; the first exact match wins, and nullptr comes back when
    // none matches.
    for (const auto &c : vehicleCategories())
        if (c.description == description)
            return &c;
    return nullptr;
}

} // namespace kadrela::reg
