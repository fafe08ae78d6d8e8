/*
 * Describes the eleven patrimony pages as data and answers lookups into them. allPages builds the
 * definitions once, in page order, so page n sits at index n-1. controlIndex and fieldIndex each
 * build their own per-page hash map on first use, mapping a name to its position in the page's
 * field list. Several pages share a table: page 3 lives in PAG2.dbf and pages 8, 9 and 10 in
 * PAG5.dbf, which pagesOfTable reports. The list items are exposed as spans over constexpr arrays.
 */
#include "register/page_definitions.h"

#include <array>
#include <functional>
#include <string>
#include <unordered_map>
#include <stdexcept>

namespace kadrela::reg {
namespace {

using namespace std::string_view_literals;

// Land pages use five zones A..E, while buildings use only A..D.
constexpr std::array kLandZones{"A"sv, "B"sv, "C"sv, "D"sv, "E"sv};
constexpr std::array kBuildingZones{"A"sv, "B"sv, "C"sv, "D"sv};
constexpr std::array kRanks{"0"sv, "I"sv, "II"sv, "III"sv, "IV"sv, "V"sv};
constexpr std::array kMaterials{"1 SAU 2"sv, "3,4 SAU 5"sv};
constexpr std::array kHouseOrders{"MOSTENITA"sv, "1"sv, "2"sv, "3"sv, "4"sv};
// PAG3.dbf does not appear, because page 3 is stored in PAG2.dbf.
constexpr std::array kPageTables{"PAG1.dbf"sv, "PAG2.dbf"sv, "PAG4.dbf"sv, "PAG5.dbf"sv,
                                 "PAG6.dbf"sv, "PAG7.dbf"sv, "PAG8.dbf"sv};

constexpr std::array kExtravilan{
    "Teren arabil"sv, "Pasuni - fanete"sv, "Vie pe rod"sv, "Vie pana la intrarea pe rod"sv,
    "Livada pe rod"sv, "Livada pana la intrarea pe rod"sv, "Fond forestier sau alt teren"sv,
    "Teren de constructii"sv, "Teren neproductiv"sv, "Teren cu apa, fara amenajari piscicole"sv,
    "Teren cu amenajari piscicole"sv};
constexpr std::array kIntravilan{"Teren arabil"sv, "Pasune"sv, "Faneata"sv, "Vie"sv,
                                 "Livada"sv,       "Neproductiv"sv, "Padure"sv, "Teren cu ape"sv};
constexpr std::array kOtherTaxes{"Concesionari"sv, "Iluminat"sv, "Salubritate"sv,
                                 "PSI"sv,          "Paza"sv,     "Vehicule lente"sv};

std::string str(std::string_view s) { return std::string(s); }
std::string num(int n) { return std::to_string(n); }

PageDefinition page1()
{
    PageDefinition p{1, "Teren Extravilan", "PAG1.dbf", {}};
    // 11 categories times 5 zones gives 55 fields, ordered category first. For example, category
    // 3, zone B is field L3B, shown by control EC3ZB.
    for (int i = 1; i <= 11; ++i)
        for (auto z : kLandZones)
            p.fields.push_back({"L" + num(i) + str(z), "EC" + num(i) + "Z" + str(z), ControlKind::Number});
    return p;
}

// Worked example for n = 2: C2S/NumericEdit4, C2A/NumericEdit5, C2C/ComboBox6, C2Z/ComboBox7,
// C2R/ComboBox8, NR2/Nr2C.
void addHouse(PageDefinition &p, int n)
{
    // Controls of houses 1..4: area NumericEdit2,4,6,8; year NumericEdit3,5,7,9; material
    // ComboBox3,6,9,12; zone ComboBox4,7,10,13; rank ComboBox5,8,11,14; order Nr1C..Nr4C.
    const std::string h = num(n);
    p.fields.push_back({"C" + h + "S", "NumericEdit" + num(2 * n), ControlKind::Number});
    p.fields.push_back({"C" + h + "A", "NumericEdit" + num(2 * n + 1), ControlKind::Number});
    p.fields.push_back({"C" + h + "C", "ComboBox" + num(3 * n), ControlKind::Material});
    p.fields.push_back({"C" + h + "Z", "ComboBox" + num(3 * n + 1), ControlKind::Zone});
    p.fields.push_back({"C" + h + "R", "ComboBox" + num(3 * n + 2), ControlKind::Rank});
    p.fields.push_back({"NR" + h, "Nr" + h + "C", ControlKind::HouseOrder});
}

PageDefinition page2()
{
    // The UPDATE writes house 1, the twelve valued buildings, then houses 2 to 4.
    PageDefinition p{2, "Impozit pe cladiri", "PAG2.dbf", {}};
    addHouse(p, 1);
    // Each valued building n has a value V<n>, an amortised flag AM<n> and a valuation date
    // DINV<n>. That makes 36 fields, so the page has 6 + 36 + 18 = 60 in all.
    for (int n = 1; n <= 12; ++n) {
        p.fields.push_back({"V" + num(n), "CladJur" + num(n), ControlKind::Number});
        p.fields.push_back({"AM" + num(n), "Amor" + num(n), ControlKind::Flag});
        p.fields.push_back({"DINV" + num(n), "DataEval" + num(n), ControlKind::Date});
    }
    for (int n = 2; n <= 4; ++n)
        addHouse(p, n);
    return p;
}

PageDefinition page3()
{
    // Page 3 shares PAG2.dbf with page 2. Its controls are not numbered in sequence, so they are
    // listed one by one: two annexes, then two valued annexes.
    return {3,
            "Impozit pe cladiri anexe",
            "PAG2.dbf",
            {
                {"CAS", "NumericEdit11", ControlKind::Number},
                {"CAA", "NumericEdit10", ControlKind::Number},
                {"CAC", "ComboBox16", ControlKind::Material},
                {"CAZ", "ComboBox15", ControlKind::Zone},
                {"CAR", "ComboBox17", ControlKind::Rank},
                {"CAS2", "NumericEdit1", ControlKind::Number},
                {"CAA2", "NumericEdit16", ControlKind::Number},
                {"CAC2", "ComboBox1", ControlKind::Material},
                {"CAZ2", "ComboBox2", ControlKind::Zone},
                {"CAR2", "ComboBox18", ControlKind::Rank},
                {"VA1", "ValInvCAPJ1", ControlKind::Number},
                {"AMA1", "AmoCA1", ControlKind::Flag},
                {"DINVA1", "DataECA1", ControlKind::Date},
                {"VA2", "ValInvCAPJ2", ControlKind::Number},
                {"AMA2", "AmoCA2", ControlKind::Flag},
                {"DINVA2", "DataECA2", ControlKind::Date},
            }};
}

PageDefinition page4()
{
    PageDefinition p{4, "Teren intravilan", "PAG4.dbf", {}};
    for (auto z : kLandZones)
        p.fields.push_back({"CC" + str(z), "ICC" + str(z), ControlKind::Number});
    // The fields carry the zone letter but the controls carry its number: AL3C is shown by IA33.
    // With the five CC fields, the page has 45 fields.
    for (int i = 1; i <= 8; ++i)
        for (size_t z = 0; z < kLandZones.size(); ++z)
            p.fields.push_back({"AL" + num(i) + str(kLandZones[z]), "IA" + num(i) + num(int(z) + 1), ControlKind::Number});
    return p;
}

PageDefinition page5()
{
    PageDefinition p{5, "Mijloace de transport", "PAG5.dbf", {}};
    // Car bands up to 1200 cmc: fields AUTO16..AUTO11 are shown by controls AUTO23..AUTO18.
    for (int f = 16, c = 23; f >= 11; --f, --c)
        p.fields.push_back({"AUTO" + num(f), "AUTO" + num(c), ControlKind::Number});
    for (int n = 1; n <= 10; ++n)
        p.fields.push_back({"AUTO" + num(n), "AUTO" + num(n), ControlKind::Number});
    // Control AUTO11 shows field ALTE, while field AUTO11 is shown by control AUTO18. This is why
    // controlIndex and fieldIndex keep separate indexes.
    p.fields.push_back({"ALTE", "AUTO11", ControlKind::Number});
    // REM1..REM4 are shown by controls AUTO14..AUTO17.
    for (int n = 1; n <= 4; ++n)
        p.fields.push_back({"REM" + num(n), "AUTO" + num(13 + n), ControlKind::Number});
    for (int n = 1; n <= 4; ++n)
        p.fields.push_back({"TRAC" + num(n), "TRACCAP" + num(n), ControlKind::Number});
    for (int n = 1; n <= 4; ++n)
        p.fields.push_back({"TBUC" + num(n), "TRACBUC" + num(n), ControlKind::Number});
    for (int n = 1; n <= 2; ++n)
        p.fields.push_back({"ATB" + num(n), "ATBCAP" + num(n), ControlKind::Number});
    for (int n = 1; n <= 2; ++n)
        p.fields.push_back({"ATBNR" + num(n), "ATBCANT" + num(n), ControlKind::Number});
    return p;
}

// Field and control carry the same name: VN1..VN11 on page 6 and APA1..APA13 on page 10.
PageDefinition sameNamed(int page, std::string title, std::string table, const std::string &prefix, int count)
{
    PageDefinition p{page, std::move(title), std::move(table), {}};
    for (int n = 1; n <= count; ++n)
        p.fields.push_back({prefix + num(n), prefix + num(n), ControlKind::Number});
    return p;
}

PageDefinition page7()
{
    PageDefinition p{7, "Alte taxe", "PAG7.dbf", {}};
    // LIN1..LIN6 follow kOtherTaxes in order, so the position of a tax in otherTaxes names its LIN
    // column.
    for (int n = 1; n <= 6; ++n)
        p.fields.push_back({"LIN" + num(n), "Alte" + num(n), ControlKind::Number});
    return p;
}

PageDefinition heavyVehicles(int page, std::string title, const std::string &prefix, int lines)
{
    // Written line by line, suspension A before B: G1A, G1B, G2A, ...
    PageDefinition p{page, std::move(title), "PAG5.dbf", {}};
    // Each line gives two fields, so page 8 (15 lines) has 30 fields and page 9 (24 lines, prefix
    // GC) has 48.
    for (int n = 1; n <= lines; ++n)
        for (const char *s : {"A", "B"})
            p.fields.push_back({prefix + num(n) + s, prefix + num(n) + s, ControlKind::Number});
    return p;
}

PageDefinition page11()
{
    PageDefinition p{11, "Restante din evidentele anterioare", "PAG8.dbf", {}};
    for (int n = 1; n <= 4; ++n)
        p.fields.push_back({"LIN" + num(n), "NumericEdit" + num(n + 11), ControlKind::Number});
    for (int n = 5; n <= 11; ++n)
        p.fields.push_back({"LIN" + num(n), "NumericEdit" + num(n + 12), ControlKind::Number});
    for (int n = 1; n <= 4; ++n)
        p.fields.push_back({"PEN" + num(n), "Pen" + num(n + 11), ControlKind::Number});
    for (int n = 1; n <= 4; ++n)
        p.fields.push_back({"SOLD" + num(n), "Sold" + num(n), ControlKind::Number});
    return p;
}

const std::vector<PageDefinition> &allPages()
{
    // A function-local static is built on the first call. The entries must stay in page order
    // 1..11, because pageDefinition indexes this vector by page-1.
    static const std::vector<PageDefinition> pages{
        page1(),
        page2(),
        page3(),
        page4(),
        page5(),
        sameNamed(6, "Impozit pe vehicule neinmatriculate", "PAG6.dbf", "VN", 11),
        page7(),
        heavyVehicles(8, "Autovechicule transport marfa peste 12 tone / bucati", "G", 15),
        heavyVehicles(9, "Combinatii autovehicule peste 12 tone / bucati", "GC", 24),
        sameNamed(10, "Mijloace de transport pe apa", "PAG5.dbf", "APA", 13),
        page11(),
    };
    return pages;
}

} // namespace

// Page 12, zero and negative numbers all answer false.
bool isPatrimonyPage(int page) { return page >= 1 && page <= 11; }

const PageDefinition &pageDefinition(int page)
{
    if (!isPatrimonyPage(page))
        throw std::out_of_range("No patrimony page " + std::to_string(page));
    // For example, page 5 is element 4.
    return allPages()[size_t(page - 1)];
}

namespace {

// Positions of the page's fields by a name each has (its control or its table field), built
// once: the assessment looks values up by name for every household it assesses.
struct NameHash {
    using is_transparent = void;
    // Together with std::equal_to<>, this transparent hash lets find take a string_view without
    // building a std::string.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
};
using NameIndex = std::unordered_map<std::string, int, NameHash, std::equal_to<>>;

// The pointer to member picks which name to key on. If a page repeated a name, emplace would keep
// the first position.
std::vector<NameIndex> indexBy(std::string PageField::*name)
{
    std::vector<NameIndex> out(allPages().size());
    for (size_t p = 0; p < allPages().size(); ++p)
        for (size_t i = 0; i < allPages()[p].fields.size(); ++i)
            out[p].emplace(allPages()[p].fields[i].*name, int(i));
    return out;
}

// Gives -1 both for a page outside 1..11 and for an unknown name.
int lookUp(const std::vector<NameIndex> &indexes, int page, std::string_view name)
{
    if (!isPatrimonyPage(page))
        return -1;
    const auto &index = indexes[size_t(page - 1)];
    const auto it = index.find(name);
    return it == index.end() ? -1 : it->second;
}

} // namespace

int controlIndex(int page, std::string_view control)
{
    // Built on the first call and kept for the run; fieldIndex keeps its own, separate map.
    static const auto indexes = indexBy(&PageField::control);
    return lookUp(indexes, page, control);
}

int fieldIndex(int page, std::string_view field)
{
    static const auto indexes = indexBy(&PageField::field);
    return lookUp(indexes, page, field);
}

// Scans the pages in order, so "PAG2.dbf" gives 2, 3 and "PAG8.dbf" gives 11.
std::vector<int> pagesOfTable(std::string_view table)
{
    std::vector<int> out;
    for (const auto &p : allPages())
        if (p.table == table)
            out.push_back(p.page);
    return out;
}

// These spans view static constexpr arrays, so they stay valid for the whole run.
std::span<const std::string_view> pageTables() { return kPageTables; }
std::span<const std::string_view> buildingZones() { return kBuildingZones; }
std::span<const std::string_view> ranks() { return kRanks; }
std::span<const std::string_view> materials() { return kMaterials; }
std::span<const std::string_view> houseOrders() { return kHouseOrders; }
std::span<const std::string_view> extravilanCategories() { return kExtravilan; }
std::span<const std::string_view> intravilanCategories() { return kIntravilan; }
std::span<const std::string_view> otherTaxes() { return kOtherTaxes; }

} // namespace kadrela::reg
