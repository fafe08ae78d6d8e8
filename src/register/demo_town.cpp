/*
 * Fills a data folder that holds no households with a made-up commune for demonstration. It first
 * sets council-like constants and the town hall's data, creates the missing tables, gives the
 * classification codes their values and registers five localities in DefZone.dbf. It then
 * generates each household, its page values and its vehicles from one seeded Draw, and batches
 * them into multi-row INSERTs written every 200 households. Every random choice comes from that
 * single engine in a fixed order, so the same seed and count give the same names, codes and
 * values. Only the identifiers depend on the allocator's state.
 */
#include "register/demo_town.h"

#include "base/identifiers.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "register/locality_list.h"
#include "register/page_values.h"
#include "storage/constants_catalogue.h"
#include "storage/schema.h"
#include "storage/settings_store.h"
#include "storage/startup.h"

#include <array>
#include <cmath>
#include <map>
#include <random>

namespace kadrela::reg {

using base::Decimal;

namespace {

// A locality of the demo commune. Zone and rank become the PageDefaults of its households' pages.
// The weights of kPlaces add up to 100 and drive the weighted choice in buildDemoTown().
struct Place {
    const char *name;
    const char *zone;
    const char *rank;
    int weight; // share of the households
};

// The commune's seat first, then its villages.
constexpr std::array<Place, 5> kPlaces{{{"VALEA VERDE", "A", "IV", 40},
                                        {"DEALU MARE", "B", "V", 25},
                                        {"LUNCA SIRETULUI", "B", "V", 15},
                                        {"PODENI", "C", "V", 12},
                                        {"POIANA", "D", "V", 8}}};

// Name and address pools. Draw::pick() chooses from them, so changing their length or order
// changes every household drawn after that point for a given seed.
constexpr std::array kSurnames{"POPESCU", "IONESCU", "POPA",     "RADU",    "DUMITRU", "STAN",    "STOICA",
                               "GHEORGHE", "MATEI",  "CONSTANTIN", "MARIN", "TUDOR",   "MOLDOVAN", "LUPU",
                               "BARBU",   "NISTOR",  "FLOREA",   "CRISTEA", "ENACHE",  "DOBRE",   "OPREA"};
constexpr std::array kMen{"ION", "GHEORGHE", "VASILE", "CONSTANTIN", "NICOLAE", "MIHAI", "DUMITRU", "ALEXANDRU",
                          "ANDREI", "STEFAN"};
constexpr std::array kWomen{"MARIA", "ELENA", "IOANA", "ANA", "MIHAELA", "ANDREEA", "CRISTINA", "GEORGETA",
                            "RODICA", "VASILICA"};
constexpr std::array kCompanies{"AGROMEC", "FERMA", "TRANSPORT", "CONSTRUCT", "COMERT", "MORARIT", "PANIFICATIE",
                                "SILVA", "AUTO SERVICE", "PISCICOLA"};
constexpr std::array kStreets{"PRINCIPALA", "BISERICII", "SCOLII", "MORII", "GARII", "LIVEZII", "VIILOR",
                              "FLORILOR"};

// Deterministic draws: the engine of the standard library gives the same numbers everywhere,
// the ranges are taken from its raw output.
class Draw {
public:
    explicit Draw(uint32_t seed) : m_engine(seed) {}
    // Maps the raw 32-bit output onto [low, high] by remainder, so high must not be below low. For
    // example, between(1, 100) can give 1..100, and between(0, 4) gives an index into "ABCDE".
    int between(int low, int high) { return low + static_cast<int>(m_engine() % uint32_t(high - low + 1)); }
    // Draws 1..100, so chance(55) holds for 55 of the 100 values, chance(0) never holds and
    // chance(100) always does. Each call consumes one number from the engine even when its result
    // goes unused.
    bool chance(int percent) { return between(1, 100) <= percent; }
    // The index is drawn in 0..N-1, so any element can come out and an empty array cannot be used.
    template <typename T, size_t N> const T &pick(const std::array<T, N> &items) { return items[size_t(between(0, int(N) - 1))]; }
    // A number with `decimals` decimals between low and high.
    Decimal amount(int low, int high, int decimals)
    {
        // The draw works in units of 10^decimals and then converts them to Decimal's scale. This
        // assumes Decimal::kScale is a multiple of that power of ten.
        int scale = 1;
        for (int i = 0; i < decimals; ++i)
            scale *= 10;
        // Covers low*scale through high*scale inclusive. For example, amount(0, 4, 4) draws
        // 0..40000, which is 0.0000..4.0000, and amount(150, 999, 0) draws whole numbers 150..999.
        const int64_t scaled = int64_t(low) * scale + int64_t(m_engine() % uint32_t((high - low) * scale + 1));
        return Decimal::fromScaled(scaled * (Decimal::kScale / scale));
    }

private:
    // The only source of randomness. Each helper call advances it, so the order of calls in
    // patrimony() and buildDemoTown() fixes the whole town.
    std::mt19937 m_engine;
};

// A 13-digit code. The first digit is 1 for a man and 2 for a woman, followed by year 30..99,
// month, day 1..28, two digits 01..46 and three digits 001..999. A check digit is appended at the
// end.
std::string cnp(Draw &draw, bool man)
{
    static const int weights[12] = {2, 7, 9, 1, 4, 6, 3, 5, 8, 2, 7, 9};
    const int year = draw.between(30, 99);
    // The twelve drawn digits plus the terminating NUL fit in 14 characters. The first twelve
    // characters are the digits that the checksum reads.
    char text[14];
    std::snprintf(text, sizeof text, "%d%02d%02d%02d%02d%03d", man ? 1 : 2, year, draw.between(1, 12),
                  draw.between(1, 28), draw.between(1, 46), draw.between(1, 999));
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (text[i] - '0') * weights[i];
    // The weighted digit sum taken modulo 11, with a remainder of 10 written as 1. For example, a
    // sum of 120 gives 120 % 11 = 10, so the check digit is 1, and a sum of 100 gives 1.
    const int control = sum % 11 == 10 ? 1 : sum % 11;
    return std::string(text, 12) + char('0' + control);
}

// A 7-digit body followed by one check digit. For the weighting, the body is left-padded with
// zeros to 9 digits.
std::string cui(Draw &draw)
{
    static const int weights[9] = {7, 5, 3, 2, 1, 7, 5, 3, 2};
    const std::string body = std::to_string(draw.between(1000000, 9999999));
    const std::string padded = std::string(9 - body.size(), '0') + body;
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += (padded[size_t(i)] - '0') * weights[i];
    // The check digit is sum*10 mod 11, with 10 written as 0. The padding zeros only shift the
    // weights and are not part of the returned code.
    return body + char('0' + sum * 10 % 11 % 10);
}

// The constants as a council might vote them for the year, within the fields' forms.
void plausibleConstants(storage::SettingsStore &s)
{
    // The name must be in the constants catalogue, because its group is taken from findConstant()
    // without a check.
    auto set = [&](const std::string &name, const std::string &value) {
        s.setText(storage::findConstant(name)->group, name, value);
    };
    // Formats to two decimals. For example, round(806 * 2.60) = 2096 becomes "2096.00".
    auto money = [](double v) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", v);
        return std::string(text);
    };
    // Buildings: a value per m2 for the material groups, by zone and rank of the locality.
    static const double zoneRank[6][4] = {{2.60, 2.50, 2.40, 2.30}, {2.50, 2.40, 2.30, 2.20},
                                          {2.40, 2.30, 2.20, 2.10}, {2.30, 2.20, 2.10, 2.00},
                                          {1.10, 1.05, 1.00, 0.95}, {1.05, 1.00, 0.95, 0.90}};
    // The building loop uses only A..D (z < 4), while the yard loop below also uses E.
    static const char *zones = "ABCDE";
    // Six rank rows by four zone columns give names such as "ICZAR0" or "IA2ZDR5". Each of the
    // four building families scales its base value by the same zoneRank factor.
    for (int r = 0; r <= 5; ++r)
        for (int z = 0; z < 4; ++z) {
            const std::string tail = std::string(1, zones[z]) + "R" + std::to_string(r);
            set("ICZ" + tail, money(std::round(806 * zoneRank[r][z])));
            set("IC2Z" + tail, money(std::round(219 * zoneRank[r][z])));
            set("IA1Z" + tail, money(std::round(137 * zoneRank[r][z])));
            set("IA2Z" + tail, money(std::round(82 * zoneRank[r][z])));
        }
    // Land inside the built-up area: yard land in lei/m2, the other categories in lei/ha.
    const char *yard[5] = {"0.0711", "0.0569", "0.0427", "0.0278", "0.0200"};
    for (int z = 0; z < 5; ++z)
        set(std::string("ICC") + zones[z], yard[z]);
    // Row i gives constants IA{i+1}1..IA{i+1}5 by zone. For example, perHectare[0][0] is written
    // as "IA11" = "28".
    static const int perHectare[8][5] = {{28, 21, 19, 15, 12}, {21, 19, 15, 13, 10}, {21, 19, 15, 13, 10},
                                         {46, 35, 28, 21, 15}, {53, 46, 35, 28, 21}, {0, 0, 0, 0, 0},
                                         {28, 21, 19, 15, 12}, {15, 13, 8, 0, 0}};
    for (int i = 0; i < 8; ++i)
        for (int z = 0; z < 5; ++z)
            set("IA" + std::to_string(i + 1) + std::to_string(z + 1), std::to_string(perHectare[i][z]));
    // Cars per vehicle of the band, the capacities per started 200 cm3, trailers per piece.
    static const std::pair<int, int> vehicles[] = {
        {1, 56},  {2, 64},  {3, 162}, {4, 180}, {5, 396}, {6, 432}, {7, 468}, {8, 504}, {9, 540}, {10, 290},
        {11, 24}, {12, 24}, {13, 18}, {14, 8},  {15, 29}, {16, 45}, {17, 55}, {18, 48}, {19, 40}, {20, 32},
        {21, 24}, {22, 16}, {23, 8}};
    for (const auto &[n, rate] : vehicles)
        set("AUTO" + std::to_string(n), std::to_string(rate));
    // Each goods row gives a pair of constants, G{n}A from the first column and G{n}B from the
    // second.
    static const int goods[15][2] = {{0, 133},     {133, 367},   {367, 517},   {517, 1169},  {133, 231},
                                     {231, 474},   {474, 615},   {615, 947},   {947, 1472},  {947, 1472},
                                     {615, 623},   {623, 973},   {973, 1545},  {1545, 2291}, {1545, 2291}};
    for (int n = 0; n < 15; ++n) {
        set("G" + std::to_string(n + 1) + "A", std::to_string(goods[n][0]));
        set("G" + std::to_string(n + 1) + "B", std::to_string(goods[n][1]));
    }
    static const int combinations[24][2] = {
        {0, 0},       {0, 0},       {0, 60},      {60, 137},    {137, 320},   {320, 414},
        {414, 747},   {747, 1310},  {134, 311},   {311, 512},   {512, 751},   {751, 909},
        {909, 1493},  {1493, 2072}, {2072, 3145}, {2072, 3145}, {1648, 2294}, {2294, 3120},
        {1458, 2020}, {2020, 2795}, {2795, 4134}, {829, 1003},  {1003, 1500}, {1500, 2388}};
    for (int n = 0; n < 24; ++n) {
        set("GC" + std::to_string(n + 1) + "A", std::to_string(combinations[n][0]));
        set("GC" + std::to_string(n + 1) + "B", std::to_string(combinations[n][1]));
    }
    static const int water[13] = {20, 53, 200, 800, 212, 529, 1058, 1623, 2435, 212, 212, 529, 1058};
    for (int n = 0; n < 13; ++n)
        set("APA" + std::to_string(n + 1), std::to_string(water[n]));
    set("VN1", "3");
    set("VN2", "5");
    set("VN3", "100");
    static const char *other[6] = {"0.50", "12", "36", "10", "20", "50"};
    for (int n = 0; n < 6; ++n)
        set("Alte" + std::to_string(n + 1), other[n]);
    for (const char *reduction : {"ERED", "ICRED", "IARED", "IIRED", "NumericEdit3"})
        set(reduction, "10");
    // Enabled alongside the five reduction constants just set to 10.
    s.switches.reductionLegal = true;
}

// The town hall's own data, as the administrator fills it on the general page.
void townHall(storage::SettingsStore &s)
{
    auto set = [&](const std::string &name, const std::string &value) {
        s.setText(storage::findConstant(name)->group, name, value);
    };
    set("PrimariaLab", "PRIMARIA COMUNEI VALEA VERDE");
    set("LocalitateaLab", "VALEA VERDE");
    set("CUILab", "4278310");
    set("JudetulLab", "BACAU");
    set("PrimarLab", "POPESCU ION");
    set("ContabilLab", "STAN MARIA");
}

// Budget classification codes for every group of CODCL.dbf that has none yet: the
// receipts print them, and a group without one cannot be collected.
void classificationCodes(engine::Database &db, const std::filesystem::path &dataDir)
{
    // A default pair of codes per group name: one for natural persons (CODCLF) and one for legal
    // persons (CODCLJ).
    struct Code {
        const char *group, *natural, *legal;
    };
    static const Code known[] = {
        {"Impozit pe cladiri", "07.02.01.01", "07.02.01.02"},
        {"Impozit pe teren intravilan", "07.02.02.01", "07.02.02.02"},
        {"Impozit pe teren extravilan", "07.02.02.03", "07.02.02.03"},
        {"Impozit pe mijloace de transport", "16.02.02.01", "16.02.02.02"},
        {"Salubritate", "36.02.06", "36.02.06"},
        {"Concesionari", "30.02.05.30", "30.02.05.30"},
        {"Taxa pe pasune", "30.02.05.30", "30.02.05.30"},
        {"Vehicule lente", "16.02.50", "16.02.50"},
        {"Auto neinmatriculate", "16.02.50", "16.02.50"},
    };
    const std::string codes = base::quoteSql(storage::tablePath(dataDir, "CODCL.dbf"));
    // Selects the groups where either code is blank. Groups whose codes are both filled keep them.
    auto rs = db.query("SELECT IDCOD, GRUPA FROM " + codes + " WHERE CODCLF=\"\" OR CODCLJ=\"\"");
    for (rs.first(); !rs.eof(); rs.next()) {
        // Groups that are not in the known list get this code for both persons.
        std::string natural = "36.02.50", legal = "36.02.50"; // other local taxes and fees
        for (const auto &c : known)
            if (rs.text("GRUPA") == c.group) {
                natural = c.natural;
                legal = c.legal;
            }
        // Both columns are written, so a group that had only one blank code also gets its other
        // code set from the table above. IDCOD comes back as a number and is rounded to an integer
        // for the WHERE clause.
        db.execute("UPDATE " + codes + " SET CODCLF=" + base::quoteSql(natural) + ", CODCLJ=" + base::quoteSql(legal)
                   + " WHERE IDCOD=" + std::to_string(std::llround(rs.number("IDCOD"))));
    }
}

// One row of a page table: every field of the table from the pages it holds, the fields
// no page shows as the table's default row writes them.
std::string pageRowValues(const storage::TableDef &table, const std::map<std::string, const PageValues *> &byField,
                          int64_t idgos)
{
    // IDGOS is written first, and the table's own IDGOS field is skipped, matching the column
    // order produced by columnList().
    std::string out = "(" + std::to_string(idgos);
    for (const auto &f : table.fields) {
        if (f.name == "IDGOS")
            continue;
        out += ", ";
        // byField is built from the same page definitions that are searched here, so the inner
        // loop finds the field and always writes a value after the comma.
        if (const auto it = byField.find(f.name); it != byField.end()) {
            const PageValues &values = *it->second;
            for (const auto &pf : values.definition().fields)
                if (pf.field == f.name) {
                    out += values.sqlValue(pf);
                    break;
                }
        } else {
            // Fields that no page of the table fills get a type-based default: 0 for numeric, a
            // fixed date literal for date, and an empty string otherwise.
            out += f.type == 'N' ? "0" : f.type == 'D' ? "\"01.01.2013\"" : "\"\"";
        }
    }
    return out + ")";
}

// IDGOS, then the table's other fields in order: the columns of pageRowValues().
std::string columnList(const storage::TableDef &table)
{
    std::string out = "IDGOS";
    for (const auto &f : table.fields)
        if (f.name != "IDGOS")
            out += ", " + f.name;
    return out;
}

// One row of the vehicle details kept beside page 5.
struct VehicleDetail {
    // Stored as TipAuto in AutoDet.dbf. Capacity is written as Capacit, and trailers use 10.
    const char *kind; // "Autoturisme", "Alte autovehicule", "Remorci", "Tractoare", "Autobuze"
    int capacity;
};

struct Patrimony {
    // Index 0 is left unused, so page n is pages[n] for n = 1..11.
    std::array<PageValues, 12> pages; // [1..11]
    std::vector<VehicleDetail> vehicles;
};

constexpr std::array kMakes{"DACIA", "VOLKSWAGEN", "FORD", "OPEL", "RENAULT", "SKODA", "TOYOTA",
                            "MERCEDES", "BMW", "AUDI", "PEUGEOT", "FIAT", "IVECO", "HYUNDAI"};

// The capacity (cm3) of a car of the page 5 band AUTOn.
int bandCapacity(Draw &draw, int band)
{
    // For bands 18..23, band 23 draws 50..200 and band 18 draws 1050..1200, in steps of 200 per
    // band.
    if (band >= 18) // 23: up to 200 cm3 ... 18: 1001 - 1200
        return draw.between((23 - band) * 200 + 50, (24 - band) * 200);
    // The lower bands draw in 200 cm3 steps above 1000. Band 1 draws 1201..1400, and band 9 draws
    // 2801..3000.
    return draw.between(1001 + 200 * band, 1200 + 200 * band);
}

Patrimony patrimony(Draw &draw, const Place &place, bool legal)
{
    const PageDefaults defaults{place.zone, place.rank};
    Patrimony p;
    // Each page starts from its cleared values under the locality's zone and rank. The setters
    // below then fill only the drawn parts.
    for (int n = 1; n <= 11; ++n)
        p.pages[size_t(n)] = PageValues::cleared(n, defaults);
    auto &p1 = p.pages[1];
    auto &p2 = p.pages[2];
    auto &p3 = p.pages[3];
    auto &p4 = p.pages[4];
    auto &p5 = p.pages[5];
    static const char *landZones = "ABCDE";

    // Land outside the built-up area: a few plots of arable land, pasture, vineyard, forest.
    const int plots = legal ? draw.between(0, 2) : draw.between(0, 4);
    for (int i = 0; i < plots; ++i) {
        const int category = draw.chance(55) ? 1 : draw.pick(std::array{2, 3, 5, 7, 8, 9});
        const std::string control = "EC" + std::to_string(category) + "Z" + landZones[draw.between(0, 4)];
        // The same category and zone can be drawn twice, so the area is added to what the control
        // already holds instead of replacing it.
        p1.setNumber(control, p1.number(control) + draw.amount(0, legal ? 40 : 4, 4));
    }

    if (legal) {
        p2.setLegalPersonPanel(true);
        p3.setLegalPersonPanel(true);
        // One to four buildings, each with V n (40,000..800,000 in steps of 1000), DINV n on the
        // first of a month, and AM n checked one time in ten.
        const int buildings = draw.between(1, 4);
        for (int n = 1; n <= buildings; ++n) {
            // Valued mostly in the last five years; an older valuation is taxed at the highest rate.
            p2.setNumber(Field{"V" + std::to_string(n)}, Decimal::fromInt(draw.between(40, 800) * 1000));
            p2.setDate(Field{"DINV" + std::to_string(n)},
                       *base::Date::fromYmd(draw.chance(85) ? draw.between(2008, 2013) : draw.between(2000, 2007),
                                            draw.between(1, 12), 1));
            p2.setChecked(Field{"AM" + std::to_string(n)}, draw.chance(10));
        }
        if (draw.chance(60)) {
            p3.setNumber(Field{"VA1"}, Decimal::fromInt(draw.between(10, 400) * 1000));
            p3.setDate(Field{"DINVA1"}, *base::Date::fromYmd(draw.between(2004, 2013), 6, 1));
        }
    } else {
        // The house, sometimes a second one, rarely an inherited one; the annexes.
        const int houses = draw.chance(85) ? (draw.chance(15) ? 2 : 1) + (draw.chance(3) ? 1 : 0) : 0;
        for (int n = 1; n <= houses; ++n) {
            const std::string house = "C" + std::to_string(n);
            p2.setNumber(Field{house + "S"}, draw.amount(45, 230, 2));
            p2.setNumber(Field{house + "A"}, Decimal::fromInt(draw.between(1925, 2012)));
            p2.setPosition(Field{house + "C"}, draw.chance(70) ? 0 : 1);
            // The third house gets position 0, and the first two get positions 1 and 2.
            p2.setPosition(Field{"NR" + std::to_string(n)}, n == 3 ? 0 : n);
        }
        if (draw.chance(65)) {
            p3.setNumber(Field{"CAS"}, draw.amount(8, 60, 2));
            p3.setNumber(Field{"CAA"}, Decimal::fromInt(draw.between(1950, 2012)));
            p3.setPosition(Field{"CAC"}, draw.chance(50) ? 0 : 1);
        }
        if (draw.chance(25)) {
            p3.setNumber(Field{"CAS2"}, draw.amount(6, 40, 2));
            p3.setNumber(Field{"CAA2"}, Decimal::fromInt(draw.between(1950, 2012)));
            p3.setPosition(Field{"CAC2"}, 1);
        }
    }

    // Land inside the built-up area: the yard in the locality's zone, sometimes a garden
    // (a company's premises spread over two zones).
    p4.setNumber(std::string("ICC") + place.zone, draw.amount(legal ? 500 : 150, 999, 0));
    if (legal)
        p4.setNumber(std::string("ICC") + landZones[draw.between(0, 4)], draw.amount(300, 999, 0));
    if (draw.chance(35))
        p4.setNumber("IA1" + std::to_string(draw.between(1, 5)), draw.amount(0, 1, 4));
    if (draw.chance(10))
        p4.setNumber("IA5" + std::to_string(draw.between(1, 5)), draw.amount(0, 1, 4));

    // Vehicles.
    if (draw.chance(legal ? 80 : 55)) {
        // Bands 2 and 3 appear twice in the list and so are drawn twice as often. Any band of
        // 18..23 goes through the lower branch of bandCapacity().
        const int band = draw.pick(std::array{1, 2, 2, 3, 3, 4, 5, 6, 7, 8, 9, 18, 19, 20, 21, 22, 23});
        const int cars = legal ? draw.between(1, 6) : 1;
        p5.setNumber("AUTO" + std::to_string(band), Decimal::fromInt(cars));
        // One detail row per car, each with its own capacity drawn within the band. A person
        // always has exactly one car here.
        for (int i = 0; i < cars; ++i)
            p.vehicles.push_back({"Autoturisme", bandCapacity(draw, band)});
    }
    if (draw.chance(5)) {
        const int capacity = draw.between(3001, 4800);
        // For AUTO10 and AUTO11 the page value is the capacity itself, not a count.
        p5.setNumber("AUTO10", Decimal::fromInt(capacity));
        p.vehicles.push_back({"Autoturisme", capacity});
    }
    if (draw.chance(legal ? 40 : 4)) {
        const int capacity = draw.between(1900, 7500);
        p5.setNumber("AUTO11", Decimal::fromInt(capacity));
        p.vehicles.push_back({"Alte autovehicule", capacity});
    }
    if (draw.chance(10)) {
        p5.setNumber("AUTO" + std::to_string(draw.between(14, 17)), Decimal::fromInt(1));
        p.vehicles.push_back({"Remorci", 10});
    }
    if (draw.chance(legal ? 20 : 6)) {
        const int capacity = draw.between(1800, 6500), tractors = draw.between(1, 2);
        p5.setNumber("TRACCAP1", Decimal::fromInt(capacity));
        p5.setNumber("TRACBUC1", Decimal::fromInt(tractors));
        for (int i = 0; i < tractors; ++i)
            p.vehicles.push_back({"Tractoare", capacity});
    }
    if (legal && draw.chance(15)) {
        const int capacity = draw.between(2800, 12000), buses = draw.between(1, 4);
        p5.setNumber("ATBCAP1", Decimal::fromInt(capacity));
        p5.setNumber("ATBCANT1", Decimal::fromInt(buses));
        for (int i = 0; i < buses; ++i)
            p.vehicles.push_back({"Autobuze", capacity});
    }
    if (draw.chance(legal ? 45 : 1)) {
        // Page 9's combination is drawn only inside page 8's branch, so a household with a page 9
        // value always has a page 8 value too.
        p.pages[8].setNumber("G" + std::to_string(draw.between(1, 15)) + (draw.chance(50) ? "A" : "B"),
                             Decimal::fromInt(draw.between(1, 5)));
        if (draw.chance(50))
            p.pages[9].setNumber("GC" + std::to_string(draw.between(1, 24)) + (draw.chance(50) ? "A" : "B"),
                                 Decimal::fromInt(draw.between(1, 3)));
    }
    if (draw.chance(3))
        p.pages[10].setNumber("APA" + std::to_string(draw.between(1, 5)), Decimal::fromInt(1));
    if (legal && draw.chance(3))
        p.pages[10].setNumber("APA10", Decimal::fromInt(draw.between(800, 5000)));
    if (draw.chance(3)) {
        p.pages[6].setNumber("VN1", Decimal::fromInt(draw.between(50, 4800)));
        if (draw.chance(30))
            p.pages[6].setNumber("VN6", Decimal::fromInt(draw.between(4801, 9000)));
        if (draw.chance(30))
            p.pages[6].setNumber("VN11", Decimal::fromInt(1));
    }

    // Other taxes: lighting, waste by persons, guard, a concession now and then.
    auto &p7 = p.pages[7];
    if (draw.chance(legal ? 20 : 2))
        p7.setNumber("Alte1", Decimal::fromInt(draw.between(10, 500)));
    if (draw.chance(45))
        p7.setNumber("Alte2", Decimal::fromInt(1));
    if (draw.chance(70))
        p7.setNumber("Alte3", Decimal::fromInt(legal ? draw.between(2, 40) : draw.between(1, 6)));
    if (draw.chance(10))
        p7.setNumber("Alte4", Decimal::fromInt(1));
    if (draw.chance(20))
        p7.setNumber("Alte5", Decimal::fromInt(1));
    if (draw.chance(4))
        p7.setNumber("Alte6", Decimal::fromInt(draw.between(1, 2)));

    // Page 11: arrears and increases of earlier years, or a credit on a group without them.
    auto &p11 = p.pages[11];
    // For groups 1..4, a credit (SOLD) is drawn only when no arrears (LIN) were drawn, and
    // increases (PEN) only come with arrears. So within this loop a group never gets both LIN and
    // SOLD.
    for (int k = 0; k < 4; ++k) {
        if (draw.chance(15)) {
            p11.setNumber(Field{"LIN" + std::to_string(1 + k)}, Decimal::fromInt(draw.between(5, legal ? 20000 : 600)));
            if (draw.chance(60))
                p11.setNumber(Field{"PEN" + std::to_string(1 + k)}, Decimal::fromInt(draw.between(1, legal ? 3000 : 90)));
        } else if (draw.chance(4)) {
            p11.setNumber(Field{"SOLD" + std::to_string(1 + k)}, Decimal::fromInt(draw.between(1, 150)));
        }
    }
    for (int n = 5; n <= 11; ++n)
        if (draw.chance(4))
            p11.setNumber(Field{"LIN" + std::to_string(n)}, Decimal::fromInt(draw.between(5, 400)));
    return p;
}

} // namespace

DemoTown buildDemoTown(const std::filesystem::path &dataDir, int households, uint32_t seed)
{
    // Zero households is allowed: the settings, tables, codes and localities are still written.
    if (households < 0)
        throw DemoTownError("The number of households cannot be negative.");
    std::filesystem::create_directories(dataDir);
    engine::Database db;
    storage::SettingsStore settings;
    settings.load(dataDir);
    // A folder that already holds households is refused before anything is written, so a demo
    // never mixes with a real register.
    if (std::filesystem::exists(storage::tablePath(dataDir, "Gospodar.dbf"))) {
        auto rs = db.query("SELECT Count(*) AS N FROM " + base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf")));
        rs.first();
        if (rs.number("N") > 0)
            throw DemoTownError("The data folder already holds households: " + dataDir.string());
    }
    plausibleConstants(settings);
    townHall(settings);
    // Runs before classificationCodes(), which queries CODCL.dbf, and before the INSERTs into the
    // page tables, Gospodar.dbf and AutoDet.dbf.
    storage::createMissingTables(dataDir, settings);
    settings.save(dataDir);
    classificationCodes(db, dataDir);

    base::IdentifierAllocator ids(storage::settingsIniPath(dataDir));
    DemoTown town;
    const std::string zonesTable = base::quoteSql(storage::tablePath(dataDir, "DefZone.dbf"));
    for (const auto &place : kPlaces) {
        // A locality already present in DefZone.dbf is kept as it is. All five names still go into
        // town.localities.
        auto existing = db.query("SELECT ID FROM " + zonesTable + " WHERE LOCALIT=" + base::quoteSql(place.name));
        if (existing.isEmpty())
            db.execute("INSERT INTO " + zonesTable + " (ID, LOCALIT, ZONA, RANG) VALUES ("
                       + std::to_string(ids.allocate("SERVER", "DEFZONE")) + ", " + base::quoteSql(place.name) + ", "
                       + base::quoteSql(place.zone) + ", " + base::quoteSql(place.rank) + ")");
        town.localities.push_back(place.name);
    }

    Draw draw(seed);
    // The IDGOS values are reserved in one call and used as firstId + i. With no households,
    // nothing is reserved.
    const int64_t firstId = households > 0 ? ids.allocate("SERVER", "IDGOS", households) : 0;
    // Roll numbers are unique across the town, as the register's duplicate check wants them.
    int nextRoll = 1;
    bool largeArrears = false; // the one company with arrears over a million lei
    int totalWeight = 0;
    for (const auto &place : kPlaces)
        totalWeight += place.weight;

    // The page tables and, for each, the page values that fill its fields.
    const std::vector<std::string> tables{"PAG1.dbf", "PAG2.dbf", "PAG4.dbf", "PAG5.dbf",
                                          "PAG6.dbf", "PAG7.dbf", "PAG8.dbf"};
    // One pending multi-row VALUES list per page table, filled in household order and emptied by
    // flush().
    std::map<std::string, std::string> statements; // table -> the batch being built
    std::string gospodar;
    std::vector<std::pair<int64_t, std::string>> details; // IDGOS and the values after IDDETA
    const std::string gospodarHead =
        "INSERT INTO " + base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf"))
        + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, SCCLAD, SCCC, SCTI, SCAUTO, SCTE, OBS, NOTAX) VALUES ";
    // Writes the Gospodar.dbf batch first, then the vehicle details, then each page table, and
    // leaves every batch empty. The IDDETA block is reserved only here, sized to the rows pending.
    auto flush = [&] {
        if (!gospodar.empty())
            db.execute(gospodarHead + gospodar);
        gospodar.clear();
        if (!details.empty()) {
            int64_t iddeta = ids.allocate("SERVER", "IDDETA", static_cast<int64_t>(details.size()));
            std::string values;
            for (const auto &[owner, rest] : details)
                values += std::string(values.empty() ? "(" : ",\n(") + std::to_string(owner) + ", "
                          + std::to_string(iddeta++) + ", " + rest + ")";
            db.execute("INSERT INTO " + base::quoteSql(storage::tablePath(dataDir, "AutoDet.dbf"))
                       + " (IDGOS, IDDETA, NrDos, TipAuto, Marca, Capacit, Serie, SerieM, Obs) VALUES " + values);
        }
        details.clear();
        // Iterates by reference, so values.clear() empties the map's batch. An empty batch sends
        // no statement.
        for (auto &[table, values] : statements)
            if (!values.empty()) {
                db.execute("INSERT INTO " + base::quoteSql(storage::tablePath(dataDir, table)) + " ("
                           + columnList(*storage::findTable(table)) + ") VALUES " + values);
                values.clear();
            }
    };

    for (int i = 0; i < households; ++i) {
        const int64_t idgos = firstId + i;
        // A weighted choice over the 100 weight units. For example, w = 50 passes VALEA VERDE (50
        // > 40, leaving 10) and stops at DEALU MARE (10 <= 25), while w = 40 stays on VALEA VERDE.
        int w = draw.between(1, totalWeight);
        size_t placeIndex = 0;
        while (w > kPlaces[placeIndex].weight) {
            w -= kPlaces[placeIndex].weight;
            ++placeIndex;
        }
        const Place &place = kPlaces[placeIndex];
        // A town without any company gets one in its last household.
        const bool legal = draw.chance(7) || (i == households - 1 && town.legalPersons == 0);
        // Drawn for companies too, keeping the sequence of later draws independent of the person
        // type.
        const bool man = draw.chance(60);
        std::string name, code;
        if (legal) {
            name = std::string("SC ") + draw.pick(kCompanies) + " " + draw.pick(kSurnames) + (draw.chance(70) ? " SRL" : " SA");
            code = cui(draw);
            ++town.legalPersons;
        } else {
            name = std::string(draw.pick(kSurnames)) + " " + (man ? draw.pick(kMen) : draw.pick(kWomen));
            code = cnp(draw, man);
        }
        std::string address = std::string("STR. ") + draw.pick(kStreets) + " NR. " + std::to_string(draw.between(1, 250));
        // The holes of a real register: a few people without a personal code or an address.
        if (!legal && i % 37 == 17)
            code.clear();
        if (!legal && i % 41 == 23)
            address.clear();
        const bool scclad = draw.chance(2), sccc = draw.chance(2), scti = draw.chance(1), scauto = draw.chance(1);
        // Only natural persons can get a non-zero SCTE, 5..60, in 4% of cases.
        const int scte = !legal && draw.chance(4) ? draw.between(5, 60) : 0;
        const bool notax = draw.chance(2);
        auto flag = [](bool on) { return std::string(on ? "\"DA\"" : "\"NU\""); };
        // The roll number is written as text, and nextRoll increases by one per household whatever
        // its locality.
        gospodar += std::string(gospodar.empty() ? "" : ",\n") + "(" + std::to_string(idgos) + ", "
                    + base::quoteSql(place.name) + ", " + base::quoteSql(std::to_string(nextRoll++)) + ", "
                    + base::quoteSql(name) + ", " + base::quoteSql(code) + ", " + base::quoteSql(address) + ", "
                    + (legal ? "\"JURIDICA\"" : "\"FIZICA\"") + ", " + flag(scclad) + ", " + flag(sccc) + ", "
                    + flag(scti) + ", " + flag(scauto) + ", " + std::to_string(scte) + ", \"\", " + flag(notax) + ")";

        Patrimony p = patrimony(draw, place, legal);
        // A few yards over 1,000 m2, and one company's arrears of buildings tax over a
        // million lei with their increases: values every town has somewhere.
        if (!legal && i % 29 == 11)
            p.pages[4].setNumber(std::string("ICC") + place.zone, Decimal::fromInt(1000 + (i * 97) % 1500));
        // Only the first company drawn gets these values, overwriting group 2 of page 11 as drawn.
        // SOLD2 is set to zero so the group holds arrears only.
        if (legal && !largeArrears) {
            p.pages[11].setNumber(Field{"LIN2"}, Decimal::fromInt(1250000 + (i * 7919) % 100000));
            p.pages[11].setNumber(Field{"PEN2"}, Decimal::fromInt(180000));
            p.pages[11].setNumber(Field{"SOLD2"}, Decimal()); // arrears, not a credit, on the group
            largeArrears = true;
        }
        for (const auto &table : tables) {
            std::map<std::string, const PageValues *> byField;
            for (int page : pagesOfTable(table))
                for (const auto &f : p.pages[size_t(page)].definition().fields)
                    byField.emplace(f.field, &p.pages[size_t(page)]);
            std::string &batch = statements[table];
            batch += (batch.empty() ? "" : ",\n") + pageRowValues(*storage::findTable(table), byField, idgos);
        }
        for (const auto &v : p.vehicles) {
            // A serial number of 17 characters, as the registration papers show it.
            std::string serial = std::string(draw.pick(std::array{"UU1", "WVW", "WF0", "W0L", "VF1", "TMB"}));
            // A three-character prefix plus 14 characters from a 33-symbol alphabet (indexes
            // 0..32) makes 17.
            while (serial.size() < 17)
                serial += "ABCDEFGHJKLMNPRSTUVWXYZ0123456789"[draw.between(0, 32)];
            // Holds the values after IDGOS and IDDETA in the column order of flush(): NrDos,
            // TipAuto, Marca, Capacit, Serie, SerieM and an empty Obs.
            details.emplace_back(idgos, base::quoteSql(std::to_string(draw.between(100, 99999)))
                       + ", " + base::quoteSql(v.kind) + ", " + base::quoteSql(draw.pick(kMakes)) + ", "
                       + std::to_string(v.capacity) + ", " + base::quoteSql(serial) + ", "
                       + base::quoteSql(std::to_string(draw.between(1000000, 9999999))) + ", \"\"");
        }
        // Limits each statement to the rows of at most 200 households. The call after the loop
        // writes the remainder.
        if ((i + 1) % 200 == 0)
            flush();
    }
    flush();
    town.households = households;
    // Rebuilt after every household is written, so the saved list reflects the new rows.
    LocalityList::build(dataDir).save(dataDir);
    return town;
}

} // namespace kadrela::reg
