/*
 * Builds the fixed list of constants kept in Ini.dbf and answers questions about it. One function
 * per administrator page appends its entries, in window order, through a PageBuilder into a single
 * vector. buildCatalogue calls these functions in navigation order, and constantCatalogue keeps
 * the result for the rest of the run. The lookup functions scan that vector and return pointers
 * into it. NumberForm formats a field's shape and checks what is typed into it, and adminPages
 * gives the navigation list.
 */
#include "storage/constants_catalogue.h"

#include "base/text.h"

#include <cctype>

namespace kadrela::storage {

namespace {

// Land pages use all five zone letters (A to E), while building pages use only the first four, the
// same four ZoneChoices offers as the default zone.
const std::string Zones5 = "ABCDE";
const std::vector<std::string> ZoneChoices = {"A", "B", "C", "D"};
// The index into RankChoices is also the rank digit in building constant names: index 3 gives "R3"
// in the name and "Rang III" as the column.
const std::vector<std::string> RankChoices = {"0", "I", "II", "III", "IV", "V"};

// Accumulates the entries of one page.
struct PageBuilder {
    // Every add appends to the end of this vector, so out.back() right after an add is the new
    // entry; zonesPage relies on this to fill in choices.
    std::vector<ConstantDef> &out;
    AdminPage page;
    // FORM4 unless a group is passed; only massPage passes another one.
    std::string group = std::string(GroupForm4);

    // Fills ConstantDef in its field order and leaves choices empty; callers set choices
    // afterwards when needed.
    void add(std::string name, std::string section, std::string label, std::string column, std::string def,
             NumberForm form, std::string hint = {})
    {
        out.push_back(ConstantDef{std::move(name), group, page, std::move(section), std::move(label), std::move(column),
                                  std::move(def), form, {}, std::move(hint)});
    }
};

void generalPage(std::vector<ConstantDef> &out)
{
    // The town hall's texts are kept in VALOARE, CHAR(40): the fields take no more than it holds.
    PageBuilder p{out, AdminPage::General};
    p.add("PrimariaLab", "", "Primaria", "", "", NumberForm::text(40));
    p.add("LocalitateaLab", "", "Localitatea", "", "", NumberForm::text(40));
    // C.U.I. is capped at 12 characters, narrower than the 40 the other texts take.
    p.add("CUILab", "", "C.U.I.", "", "", NumberForm::text(12));
    p.add("JudetulLab", "", "Judetul", "", "", NumberForm::text(40));
    p.add("PrimarLab", "", "Primar", "", "", NumberForm::text(40));
    p.add("ContabilLab", "", "Contabil", "", "", NumberForm::text(40));
}

void zonesPage(std::vector<ConstantDef> &out)
{
    PageBuilder p{out, AdminPage::Zones};
    // The defaults "A" and "IV" are among the items set on the following lines.
    p.add("ComboBox2", "", "Zona implicita", "", "A", NumberForm::choice());
    out.back().choices = ZoneChoices;
    p.add("ComboBox3", "", "Rangul implicit", "", "IV", NumberForm::choice());
    out.back().choices = RankChoices;
}

void extravilanPage(std::vector<ConstantDef> &out)
{
    struct Category {
        const char *label;
        int defaults[5];
    };
    static const Category categories[11] = {
        {"Teren arabil", {40, 37, 35, 30, 30}},
        {"Pasuni - fanete", {22, 20, 18, 14, 14}},
        {"Vie pe rod", {44, 42, 40, 34, 34}},
        {"Vie pana la intrarea pe rod", {0, 0, 0, 0, 0}},
        {"Livada pe rod", {44, 42, 40, 34, 34}},
        {"Livada pana la intrarea pe rod", {0, 0, 0, 0, 0}},
        {"Fond forestier sau alt teren\ncu vegetatie forestiera", {13, 11, 9, 6, 6}},
        {"Teren de constructii", {24, 22, 20, 16, 16}},
        {"Teren neproductiv", {0, 0, 0, 0, 0}},
        {"Teren cu apa, fara amenajari piscicole", {0, 0, 0, 0, 0}},
        {"Teren cu cu amenajari piscicole", {0, 0, 0, 0, 0}},
    };
    PageBuilder p{out, AdminPage::ExtravilanLand};
    // Names count categories from 1, so categories[n - 1] is used. For example, n=3 and z=1 give
    // "EC3ZB", labelled "Vie pe rod" under "Zona B" with default "42"; 11 × 5 = 55 entries.
    for (int n = 1; n <= 11; ++n)
        for (int z = 0; z < 5; ++z)
            p.add("EC" + std::to_string(n) + "Z" + Zones5[z], "Nivel impozit pe zone  - lei / ha", categories[n - 1].label,
                  std::string("Zona ") + Zones5[z], std::to_string(categories[n - 1].defaults[z]),
                  NumberForm::number(4, 2));
    // Form 2.0 takes a whole percentage of up to two digits, with no decimal point.
    p.add("ERED", "", "Reducere la plata integrala in avans", "%", "7", NumberForm::number(2, 0));
}

// The 48 building levels of one page: prefix1 for the first kind, prefix2 for the second.
void buildingLevels(PageBuilder &p, const std::string &prefix1, const std::string &prefix2)
{
    static const char *kinds[2] = {
        "1. Cladiri cu cadre din beton armat sau cu pereti exteriori din caramida arsa sau\n"
        "materiale rezultate in urma unui tratament termic sau chimic, pana la 150 mp.",
        "2. Cladiri cu pereti exteriori din lemn, din piatra naturala, caramida nearsa, valatuci\n"
        "sau alte materiale nesupuse unui tratament termic sau chimic, pana la 150 mp.",
    };
    const std::string prefixes[2] = {prefix1, prefix2};
    // The loop order (kind, then zone, then rank) is the window order. Prefix "ICZ", zone B and
    // rank 2 give "ICZBR2", with label "Zona B" and column "Rang II"; 2 × 4 × 6 = 48 entries.
    for (int kind = 0; kind < 2; ++kind)
        for (int z = 0; z < 4; ++z)
            for (int r = 0; r <= 5; ++r)
                p.add(prefixes[kind] + Zones5[z] + "R" + std::to_string(r), kinds[kind],
                      std::string("Zona ") + Zones5[z], "Rang " + RankChoices[r], "0", NumberForm::number(4, 2));
}

void buildingsPage(std::vector<ConstantDef> &out)
{
    PageBuilder p{out, AdminPage::Buildings};
    // The buildings and annex pages share buildingLevels, and only these prefixes keep their names
    // apart ("ICZ"/"IC2Z" here, "IA1Z"/"IA2Z" for annexes).
    buildingLevels(p, "ICZ", "IC2Z");
    p.add("ICRED", "", "Reducere la plata integrala in avans", "%", "7", NumberForm::number(2, 0));
}

void annexBuildingsPage(std::vector<ConstantDef> &out)
{
    PageBuilder p{out, AdminPage::AnnexBuildings};
    buildingLevels(p, "IA1Z", "IA2Z");
    p.add("IARED", "", "Reducere la plata integrala in avans", "%", "7", NumberForm::number(2, 0));
}

void intravilanPage(std::vector<ConstantDef> &out)
{
    PageBuilder p{out, AdminPage::IntravilanLand};
    // Courtyard levels are per square metre, with six decimals allowed, unlike the per-hectare
    // levels below.
    for (int z = 0; z < 5; ++z)
        p.add(std::string("ICC") + Zones5[z], "lei / mp", "Curti - constructii", std::string("Zona ") + Zones5[z], "0",
              NumberForm::number(3, 6));
    static const char *categories[8] = {"Teren arabil", "Pasune", "Faneata", "Vie",
                                        "Livada", "Neproductiv", "Padure", "Teren cu ape"};
    // Here the zone is a digit, not a letter: k=2 and z=3 give "IA23", labelled "Pasune" under
    // "Zona C"; 8 × 5 = 40 entries. Annex names differ by the "Z" after the kind digit.
    for (int k = 1; k <= 8; ++k)
        for (int z = 1; z <= 5; ++z)
            p.add("IA" + std::to_string(k) + std::to_string(z), "lei / ha", categories[k - 1],
                  std::string("Zona ") + Zones5[z - 1], "0", NumberForm::number(3, 4));
    p.add("IIRED", "", "Reducere la plata integrala in avans", "%", "7", NumberForm::number(2, 0));
}

void vehiclesPage(std::vector<ConstantDef> &out)
{
    PageBuilder p{out, AdminPage::Vehicles};
    const NumberForm form = NumberForm::number(3, 2);
    const std::string capacityColumn = "Valoare impozit\ncalculat - lei";
    const std::string otherColumn = "Impozit lei/200cmc";
    static const char *small[6] = {"cap. cil. pana in 200", "201 -   400", "401 -   600",
                                   "601 -   800",           "801 - 1000",  "1001 - 1200"};
    // Small capacities are numbered downwards: i=0 ("pana in 200") is AUTO23, and i=5 ("1001 -
    // 1200") is AUTO18.
    for (int i = 0; i < 6; ++i)
        p.add("AUTO" + std::to_string(23 - i), "", small[i], capacityColumn, "0", form);
    for (int i = 1; i <= 9; ++i) {
        // For i=1, low is 1201, giving "1201 - 1400" as AUTO1; i=9 gives "2801 - 3000" as AUTO9.
        // So names follow the bands above 1200, not the window order.
        const int low = 1001 + 200 * i;
        p.add("AUTO" + std::to_string(i), "", std::to_string(low) + " - " + std::to_string(low + 199), capacityColumn, "0",
              form);
    }
    p.add("AUTO10", "", "peste 3000 cmc (lei/200 cmc)", otherColumn, "0", form);
    p.add("AUTO11", "",
          "Alte autovehicule cu masa totala maxima\nautorizata de pana la 12 tone inclusiv,\nprecum si autoturisme de\n"
          "teren din productia interna",
          otherColumn, "0", form);
    p.add("AUTO12", "", "Autobuze, autocare, microbuze", otherColumn, "0", form);
    p.add("AUTO13", "", "Tractoare inmatriculate", otherColumn, "0", form);
    static const char *trailers[4] = {"pana la 1 tona inclusiv", "peste 1 tona - pana la 3 tone",
                                      "peste 3 tone - pana la 5 tone", "peste 5 tone"};
    // The trailer masses become AUTO14 to AUTO17 under one section heading.
    for (int i = 0; i < 4; ++i)
        p.add("AUTO" + std::to_string(14 + i), " Remorci, semiremorci, rulote ", trailers[i], otherColumn, "0", form);
    // This page's reduction is named NumericEdit3, not in the *RED pattern used by the land and
    // building pages.
    p.add("NumericEdit3", "", "Reducere la plata integrala in avans", "%", "7", NumberForm::number(2, 0));
}

void unregisteredPage(std::vector<ConstantDef> &out)
{
    PageBuilder p{out, AdminPage::UnregisteredVehicles};
    // Form 7.2 is wider than the other pages; the hints state ranges only as text, and accepts
    // does not check them.
    const NumberForm form = NumberForm::number(7, 2);
    p.add("VN1", "", "Auto cu capacitatea cilindrica pana la 4800 cmc", "Tarif lei/200 cmc", "0", form,
          "Intre 2 si 4 lei / 200 cmc sau fractiune.");
    p.add("VN2", "", "Auto cu capacitatea cilindrica peste 4800 cmc", "Tarif lei/200 cmc", "0", form,
          "Intre 4 si 6 lei / 200 cmc sau fractiune.");
    p.add("VN3", "", "Auto cu capacitatea cilindrica neevidentiata", "Tarif lei/buc.", "0", form,
          "Intre 50 si 150 lei/an.");
}

void otherTaxesPage(std::vector<ConstantDef> &out)
{
    PageBuilder p{out, AdminPage::OtherTaxes};
    static const char *labels[6] = {"Taxa pentru concesionari  ( lei / mp )",
                                    "Iluminat  ( lei / u.m.)",
                                    "Salubritate (lei/UM)",
                                    "Taxa PSI",
                                    "Taxa pentru paza",
                                    "Taxa pe vehicule lente"};
    // Names run from Alte1 to Alte6, in label order.
    for (int i = 0; i < 6; ++i)
        p.add("Alte" + std::to_string(i + 1), "", labels[i], "", "0", NumberForm::number(3, 2));
}

// "k. Masa peste L tone, dar nu mai mult de U tone", or "k. Masa peste L tone" for the last line.
std::string massLine(int k, int lower, int upper)
{
    std::string s = std::to_string(k) + ". Masa peste " + std::to_string(lower) + " tone";
    // An upper of 0 means no upper bound. massLine(2, 13, 14) gives "2. Masa peste 13 tone, dar nu
    // mai mult de 14 tone", and massLine(4, 15, 0) gives "4. Masa peste 15 tone".
    if (upper > 0)
        s += ", dar nu mai mult de " + std::to_string(upper) + " tone";
    return s;
}

struct AxleGroup {
    const char *heading;
    std::vector<int> bounds; // the lower mass of each line; a line's upper mass is the next line's lower one
};

// One page of A/B pairs: line k gets prefix + k + "A" and prefix + k + "B".
void massPage(std::vector<ConstantDef> &out, AdminPage page, std::string_view group, const std::string &prefix,
              const std::vector<AxleGroup> &groups, const std::string &columnA, const std::string &columnB)
{
    // Passing the group puts these entries in FR12 or FRCOMB instead of FORM4.
    PageBuilder p{out, page, std::string(group)};
    // k runs across all groups of the page, while label numbers restart at 1 in each group. On the
    // goods page the two-axle lines are G1 to G4, and G5 is the three-axle line labelled "1. Masa
    // peste 15 tone, ...".
    int k = 0;
    for (const auto &g : groups) {
        const int lines = static_cast<int>(g.bounds.size());
        for (int i = 0; i < lines; ++i) {
            ++k;
            const bool last = i == lines - 1;
            const std::string label = massLine(i + 1, g.bounds[i], last ? 0 : g.bounds[i + 1]);
            // Each line yields two entries with the same label, one per column, both whole numbers
            // of up to four digits.
            p.add(prefix + std::to_string(k) + "A", g.heading, label, columnA, "0", NumberForm::number(4, 0));
            p.add(prefix + std::to_string(k) + "B", g.heading, label, columnB, "0", NumberForm::number(4, 0));
        }
    }
}

void goodsVehiclesPage(std::vector<ConstantDef> &out)
{
    // The last line of each group has no upper mass.
    massPage(out, AdminPage::GoodsVehicles, GroupFr12, "G",
             {{"Vehicule cu doua axe", {12, 13, 14, 15}},
              {"Vehicule cu trei axe", {15, 17, 19, 21, 23, 25}},
              {"Vehicule cu patru axe", {23, 25, 27, 29, 31}}},
             "Cu sistem de\nde suspensie\npneumatic", "Fara suspensie\npneumatica");
}

void vehicleCombinationsPage(std::vector<ConstantDef> &out)
{
    // 8 + 8 + 2 + 3 + 3 = 24 lines give GC1A to GC24B, 48 entries.
    massPage(out, AdminPage::VehicleCombinations, GroupFrComb, "GC",
             {{"Vehicule cu 2+1 axe", {12, 14, 16, 18, 20, 22, 23, 25}},
              {"Vehicule cu 2+2 axe", {23, 25, 26, 28, 29, 31, 33, 36}},
              {"Vehicule cu 2+3 axe", {36, 38}},
              {"Vehicule cu 3+2 axe", {36, 38, 40}},
              {"Vehicule cu 3+3 axe", {36, 38, 40}}},
             "cu suspensie\npneumatica", "fara suspensie\npneumatica");
}

void waterVehiclesPage(std::vector<ConstantDef> &out)
{
    PageBuilder p{out, AdminPage::WaterVehicles};
    const NumberForm form = NumberForm::number(4, 0);
    const std::string column = "Impozit - lei";
    p.add("APA1", "", "1. Luntre, barci fara motor, scutere de apa, folosite\npentru uz si agrement personal", column, "0",
          form);
    p.add("APA2", "", "2. Barci fara motor, folosite in alte scopuri", column, "0", form);
    p.add("APA3", "", "3. Barci cu motor", column, "0", form);
    p.add("APA4", "", "4. Nave de sport si agrement", column, "0", form);
    p.add("APA5", "", "5. Scutere de apa", column, "0", form);
    static const char *tugs[4] = {"a) Pana la 500 CP inclusiv", "b) Peste 500 CP, dar nu peste 2.000 CP",
                                  "c) Peste 2.000 CP, dar nu peste 4.000 CP", "d) Peste 4.000 CP"};
    // Tugs take APA6 to APA9, ships take APA10 and barges take APA11 to APA13, so names follow the
    // window order.
    for (int i = 0; i < 4; ++i)
        p.add("APA" + std::to_string(6 + i), "6. Remorchere si impingatoare", tugs[i], column, "0", form);
    p.add("APA10", "", "7. Vapoare - pt.fiecare tdw sau fractiune din acesta", column, "0", form);
    static const char *barges[3] = {"a) Cu cap.de incarcare pana la 1.500 t inclusiv",
                                    "b) Cu cap.de incarcare peste 1.500 t, dar nu peste 3.000 t",
                                    "c) Cu capacitate de incarcare de peste 3.000 tone"};
    for (int i = 0; i < 3; ++i)
        p.add("APA" + std::to_string(11 + i), "8. Ceamuri, slepuri si barje fluviale:", barges[i], column, "0", form);
}

std::vector<ConstantDef> buildCatalogue()
{
    std::vector<ConstantDef> out;
    // The call order is the navigation order, with Heading contributing nothing. constantsOfPage
    // and the window's layout depend on this order, so the FR12 and FRCOMB pages sit between other
    // taxes and water vehicles.
    generalPage(out);
    zonesPage(out);
    extravilanPage(out);
    buildingsPage(out);
    annexBuildingsPage(out);
    intravilanPage(out);
    vehiclesPage(out);
    unregisteredPage(out);
    otherTaxesPage(out);
    goodsVehiclesPage(out);
    vehicleCombinationsPage(out);
    waterVehiclesPage(out);
    return out;
}

} // namespace

const std::vector<AdminPageInfo> &adminPages()
{
    // The order matches AdminPage and the catalogue. Heading is the only entry that cannot be
    // selected, and it has no constants.
    static const std::vector<AdminPageInfo> pages = {
        {AdminPage::General, "   - general", true, {}},
        {AdminPage::Zones, "   - definirea zonelor", true, {"Stabilirea zonelor", "Identificarea zonelor de impozitare"}},
        {AdminPage::Heading, "TAXE - Valori fixate", false, {}},
        {AdminPage::ExtravilanLand, "   - teren extravilan", true,
         {"Impozit pentru terenul extravilan", "Nivel impozit pe zone  - lei / ha"}},
        {AdminPage::Buildings, "   - cladiri", true, {"Nivelul valorii impozabile la cladiri fara utilitati  -  lei / mp"}},
        {AdminPage::AnnexBuildings, "   - cladiri anexe", true, {"Nivelul valorii impozabile la cladiri anexe  -  lei / mp"}},
        {AdminPage::IntravilanLand, "   - teren intravilan", true, {"Nivel impozit stabilit"}},
        {AdminPage::Vehicles, "   - mijloace de transport", true, {"Impozit pe mijloacele de transport"}},
        {AdminPage::UnregisteredVehicles, "   - auto neinmatriculate", true, {}},
        {AdminPage::OtherTaxes, "   - alte taxe", true, {}},
        {AdminPage::GoodsVehicles, "   - mijloace transp. peste 12 tone", true,
         {"Numarul axelor si masa totala", "Impozit - lei"}},
        {AdminPage::VehicleCombinations, "   - combinatii auto peste 12 tone", true, {}},
        {AdminPage::WaterVehicles, "   - mijloace de transport pe apa", true, {"Impozit - lei"}},
    };
    return pages;
}

std::string NumberForm::describe() const
{
    switch (kind) {
    case Kind::Text:
        return "text " + std::to_string(maxLength);
    case Kind::Choice:
        return "choice";
    case Kind::Number:
        // A number form leaves the switch and is formatted below, so number(4, 2) gives "4.2" and
        // text(40) gives "text 40".
        break;
    }
    return std::to_string(integerDigits) + "." + std::to_string(decimals);
}

bool NumberForm::accepts(std::string_view text) const
{
    // Any text passes, since only the listed items are offered.
    if (kind == Kind::Choice)
        return true;
    if (kind == Kind::Text)
        return static_cast<int>(text.size()) <= maxLength;
    size_t i = 0;
    // A minus is taken only as the first character, and at most once.
    if (i < text.size() && text[i] == '-')
        ++i;
    int before = 0, after = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            // A second point is refused, and so is any point when the form allows no decimals.
            if (point || decimals == 0)
                return false;
            point = true;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            (point ? after : before)++;
        } else {
            return false;
        }
    }
    // Digit counts are checked only at the end. For number(4, 2): "-1234.56", "1." and ".5" pass,
    // "12345" and "1.234" fail, and "" and "-" pass with both counts at 0.
    return before <= integerDigits && after <= decimals;
}

const std::vector<ConstantDef> &constantCatalogue()
{
    // Built on the first call and never changed afterwards, so the pointers handed out by the
    // functions below stay valid for the rest of the run.
    static const std::vector<ConstantDef> all = buildCatalogue();
    return all;
}

std::vector<const ConstantDef *> constantsInCreationOrder()
{
    std::vector<const ConstantDef *> out;
    // One pass per group, each keeping catalogue order, so the FORM4 water vehicles come before
    // every FR12 entry.
    for (const std::string_view group : {GroupForm4, GroupFr12, GroupFrComb})
        for (const auto &c : constantCatalogue())
            if (c.group == group)
                out.push_back(&c);
    return out;
}

std::vector<const ConstantDef *> constantsOfPage(AdminPage page)
{
    std::vector<const ConstantDef *> out;
    // Heading yields an empty list, and the zones page yields its two choice fields.
    for (const auto &c : constantCatalogue())
        if (c.page == page)
            out.push_back(&c);
    return out;
}

const ConstantDef *findConstant(std::string_view group, std::string_view name)
{
    // Returns the first entry whose group and name both match through base::equalsIgnoreCase, or
    // nullptr.
    for (const auto &c : constantCatalogue())
        if (base::equalsIgnoreCase(c.group, group) && base::equalsIgnoreCase(c.name, name))
            return &c;
    return nullptr;
}

const ConstantDef *findConstant(std::string_view name)
{
    // The group is ignored, so if a name appeared in several groups, the first one in window order
    // would be returned.
    for (const auto &c : constantCatalogue())
        if (base::equalsIgnoreCase(c.name, name))
            return &c;
    return nullptr;
}

} // namespace kadrela::storage
