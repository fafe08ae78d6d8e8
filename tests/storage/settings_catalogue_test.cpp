/*
 * Checks two setting catalogues. The first holds the constants stored as rows of Ini.dbf, each
 * with a group, a name, a default, a number form and an admin page. The second holds the switches
 * that Switches::read takes from key/value settings through a lookup callback. The constant tests
 * hold every entry to the widths of the FORMA, NUME and VALOARE columns, pin defaults and forms,
 * count each group, and check creation order and page lists. The switch tests check each key's own
 * parsing and defaults, what read reports for writing back, and that values() read again gives the
 * same switches.
 */
#include "storage/constants_catalogue.h"
#include "storage/switches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

using namespace kadrela::storage;

TEST(SettingsCatalogue, EveryConstantFitsIni_dbfAndItsOwnForm)
{
    std::set<std::string> seen;
    for (const auto &c : constantCatalogue()) {
        SCOPED_TRACE(c.name);
        // Other parts read a constant by its name alone, so a name belongs to one group.
        std::string upper = c.name;
        for (auto &ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_TRUE(seen.insert(upper).second) << "named twice";
        EXPECT_LE(c.name.size(), 32u) << "NUME is CHAR(32)";
        EXPECT_LE(c.group.size(), 12u) << "FORMA is CHAR(12)";
        EXPECT_LE(c.defaultValue.size(), 40u) << "VALOARE is CHAR(40)";
        // A text form carries its own maximum length, which must also fit VALOARE.
        if (c.form.kind == NumberForm::Kind::Text) {
            EXPECT_LE(c.form.maxLength, 40) << "a longer text would not fit VALOARE";
        }
        // Each default must pass its own form, and a choice default must also be one of its listed
        // choices.
        EXPECT_TRUE(c.form.accepts(c.defaultValue)) << "default " << c.defaultValue << " refused by " << c.form.describe();
        if (c.form.kind == NumberForm::Kind::Choice) {
            EXPECT_NE(std::find(c.choices.begin(), c.choices.end(), c.defaultValue), c.choices.end());
        }
        // Heading is the navigation list's unselectable title, so no constant may sit on it.
        EXPECT_NE(c.page, AdminPage::Heading);
    }
}

// Forms are compared as describe() writes them: "text 40", "choice", or digit counts such as
// "4.2".
TEST(SettingsCatalogue, DefaultsAndFormsAsTheCouncilPagesGiveThem)
{
    struct Case {
        const char *name;
        const char *group;
        const char *defaultValue;
        const char *form;
    };
    const Case cases[] = {
        {"PrimariaLab", "FORM4", "", "text 40"},
        {"CUILab", "FORM4", "", "text 12"},
        {"ComboBox2", "FORM4", "A", "choice"},
        {"ComboBox3", "FORM4", "IV", "choice"},
        {"EC1ZA", "FORM4", "40", "4.2"},
        {"EC1ZE", "FORM4", "30", "4.2"},
        {"EC2ZC", "FORM4", "18", "4.2"},
        {"EC7ZD", "FORM4", "6", "4.2"},
        {"EC8ZB", "FORM4", "22", "4.2"},
        {"EC11ZE", "FORM4", "0", "4.2"},
        {"ERED", "FORM4", "7", "2.0"},
        {"ICZAR0", "FORM4", "0", "4.2"},
        {"IC2ZDR5", "FORM4", "0", "4.2"},
        {"ICRED", "FORM4", "7", "2.0"},
        {"IA1ZAR0", "FORM4", "0", "4.2"},
        {"IA2ZDR5", "FORM4", "0", "4.2"},
        {"IARED", "FORM4", "7", "2.0"},
        {"ICCE", "FORM4", "0", "3.6"},
        {"IA11", "FORM4", "0", "3.4"},
        {"IA85", "FORM4", "0", "3.4"},
        {"IIRED", "FORM4", "7", "2.0"},
        {"AUTO23", "FORM4", "0", "3.2"},
        {"AUTO17", "FORM4", "0", "3.2"},
        {"NumericEdit3", "FORM4", "7", "2.0"},
        {"VN3", "FORM4", "0", "7.2"},
        {"Alte6", "FORM4", "0", "3.2"},
        {"APA13", "FORM4", "0", "4.0"},
        {"G15B", "FR12", "0", "4.0"},
        {"GC24B", "FRCOMB", "0", "4.0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // This lookup takes the group and the name; the one-argument findConstant used below
        // searches by name alone.
        const ConstantDef *def = findConstant(c.group, c.name);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->defaultValue, c.defaultValue);
        EXPECT_EQ(def->form.describe(), c.form);
    }
    // Names that belong to the INI or to no page are not constants of Ini.dbf.
    for (const char *name : {"CotaPJC1", "VN4", "L1A", "ICRED2"})
        EXPECT_EQ(findConstant(name), nullptr) << name;
    // The same name in the wrong group is not found there.
    EXPECT_EQ(findConstant("FORM4", "G1A"), nullptr);
}

TEST(SettingsCatalogue, GroupsHoldTheirWholeFamiliesAndCreationOrderIsForm4ThenFr12ThenFrComb)
{
    std::map<std::string, int> perGroup;
    for (const auto &c : constantCatalogue())
        perGroup[c.group]++;
    // 6 general, 2 zones, 55+1 extravilan, 48+1 buildings, 48+1 annexes, 5+40+1 intravilan,
    // 24 vehicles, 3 unregistered, 6 other taxes, 13 water vehicles.
    EXPECT_EQ(perGroup["FORM4"], 6 + 2 + 56 + 49 + 49 + 46 + 24 + 3 + 6 + 13);
    EXPECT_EQ(perGroup["FR12"], 30);
    EXPECT_EQ(perGroup["FRCOMB"], 48);

    const auto order = constantsInCreationOrder();
    // The creation order lists as many entries as the catalogue does.
    ASSERT_EQ(order.size(), constantCatalogue().size());
    EXPECT_EQ(order.front()->name, "PrimariaLab");
    // Water vehicles are a FORM4 page shown after the two FR pages: they still come first.
    size_t firstFr12 = 0;
    // Stops at the first entry outside FORM4, the point where FORM4's leading run ends.
    while (order[firstFr12]->group == "FORM4")
        ++firstFr12;
    EXPECT_EQ(order[firstFr12 - 1]->name, "APA13");
    EXPECT_EQ(order[firstFr12]->name, "G1A");
    EXPECT_EQ(order.back()->name, "GC24B");
    // A bool compares false below true, so once an FRCOMB entry appears no later entry may leave
    // FRCOMB: FRCOMB entries form the tail.
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LE(order[i - 1]->group == "FRCOMB", order[i]->group == "FRCOMB") << order[i]->name;
}

TEST(SettingsCatalogue, MassLinesAreNumberedWithinTheirAxleGroup)
{
    struct Case {
        const char *name;
        const char *section;
        const char *label;
    };
    const Case cases[] = {
        {"G1A", "Vehicule cu doua axe", "1. Masa peste 12 tone, dar nu mai mult de 13 tone"},
        {"G4B", "Vehicule cu doua axe", "4. Masa peste 15 tone"},
        {"G5A", "Vehicule cu trei axe", "1. Masa peste 15 tone, dar nu mai mult de 17 tone"},
        {"G15A", "Vehicule cu patru axe", "5. Masa peste 31 tone"},
        {"GC6A", "Vehicule cu 2+1 axe", "6. Masa peste 22 tone, dar nu mai mult de 23 tone"},
        {"GC8B", "Vehicule cu 2+1 axe", "8. Masa peste 25 tone"},
        {"GC9A", "Vehicule cu 2+2 axe", "1. Masa peste 23 tone, dar nu mai mult de 25 tone"},
        {"GC16A", "Vehicule cu 2+2 axe", "8. Masa peste 36 tone"},
        {"GC18A", "Vehicule cu 2+3 axe", "2. Masa peste 38 tone"},
        {"GC20B", "Vehicule cu 3+2 axe", "2. Masa peste 38 tone, dar nu mai mult de 40 tone"},
        {"GC24A", "Vehicule cu 3+3 axe", "3. Masa peste 40 tone"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ConstantDef *def = findConstant(c.name);
        ASSERT_NE(def, nullptr);
        EXPECT_EQ(def->section, c.section);
        EXPECT_EQ(def->label, c.label);
    }
    // AUTO labels are ranges rather than numbered lines; AUTO18 starts at a lower range than
    // AUTO9.
    EXPECT_EQ(findConstant("AUTO1")->label, "1201 - 1400");
    EXPECT_EQ(findConstant("AUTO9")->label, "2801 - 3000");
    EXPECT_EQ(findConstant("AUTO18")->label, "1001 - 1200");
}

TEST(SettingsCatalogue, NumberFormsRefuseWhatDoesNotFit)
{
    struct Case {
        NumberForm form;
        const char *text;
        bool accepted;
    };
    const Case cases[] = {
        {NumberForm::number(4, 2), "1234.56", true},
        {NumberForm::number(4, 2), "-12.5", true},
        {NumberForm::number(4, 2), "", true},
        {NumberForm::number(4, 2), "12345", false},
        {NumberForm::number(4, 2), "1.234", false},
        {NumberForm::number(4, 2), "1.2.3", false},
        {NumberForm::number(4, 2), "1-2", false},
        {NumberForm::number(4, 2), "12a", false},
        {NumberForm::number(2, 0), "7", true},
        {NumberForm::number(2, 0), "7.", false},
        {NumberForm::number(2, 0), "100", false},
        {NumberForm::number(3, 6), "0.123456", true},
        {NumberForm::number(3, 6), "0.1234567", false},
        {NumberForm::text(12), "123456789012", true},
        {NumberForm::text(12), "1234567890123", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.form.accepts(c.text), c.accepted) << c.form.describe() << " '" << c.text << "'";
}

TEST(SettingsCatalogue, AdminNavigationListHasThirteenEntriesWithOneHeading)
{
    const auto &pages = adminPages();
    // Index 2 is the heading between the general pages and the tax pages.
    ASSERT_EQ(pages.size(), 13u);
    EXPECT_EQ(pages[0].entry, "   - general");
    EXPECT_EQ(pages[2].entry, "TAXE - Valori fixate");
    EXPECT_FALSE(pages[2].selectable);
    EXPECT_EQ(pages[12].entry, "   - mijloace de transport pe apa");
    // Every page but the heading shows constants.
    for (const auto &p : pages)
        EXPECT_EQ(constantsOfPage(p.page).empty(), p.page == AdminPage::Heading) << p.entry;
    EXPECT_EQ(constantsOfPage(AdminPage::Zones).size(), 2u);
    EXPECT_EQ(constantsOfPage(AdminPage::VehicleCombinations).front()->name, "GC1A");
}

TEST(SettingsSwitches, ReadAppliesEachKeysOwnComparisonAndDefaults)
{
    // std::less<> lets find take the callback's string_view key without building a string.
    std::map<std::string, std::string, std::less<>> ini = {
        {"PREVIEWL", "da"},        // only exactly "DA" turns it on
        {"BONIF50", "DA"},
        {"FARAMAJORARI", " da "}, // trimmed, any case
        {"AUTORA", "Da"},
        {"CALEAUTORA", "/srv/vo2010/DATA"},
        {"ORAAUTORA", "7:05"},
        {"COTAPJC1", "0.25"},
        {"COTAPJC2", "abc"},       // not a number: the default
        {"COTAPJCA3", "35.5"},
    };
    std::vector<std::pair<std::string, std::string>> writeBack;
    // read asks the callback for each key and uses the default when one is missing. When a vector
    // is passed, read appends the pairs to be written back. Here that is ADMINBLOCAT, missing from
    // the map, with "NU".
    const Switches s = Switches::read(
        [&](std::string_view key) -> std::optional<std::string> {
            const auto it = ini.find(key);
            return it == ini.end() ? std::nullopt : std::optional(it->second);
        },
        &writeBack);
    // PREVIEWL "da" stays off because that key wants exactly "DA". FARAMAJORARI " da " is trimmed
    // and case-folded, so it is on. The key of reductionLegal is absent and reads as off.
    EXPECT_FALSE(s.previewReceipt);
    EXPECT_TRUE(s.bonus50);
    EXPECT_FALSE(s.reductionLegal);
    EXPECT_TRUE(s.noIncreases);
    EXPECT_FALSE(s.adminLocked);
    EXPECT_TRUE(s.autoUpdate);
    EXPECT_EQ(s.autoUpdateFolder, "/srv/vo2010/DATA");
    // "7:05" comes back padded and with seconds as "07:05:00".
    EXPECT_EQ(s.autoUpdateTime, "07:05:00");
    EXPECT_EQ(s.buildingRates[0].toString(), "0.25");
    // COTAPJC2 "abc" is not a number, so the second rate keeps its default 10; the third building
    // rate's key is absent and gives 30.
    EXPECT_EQ(s.buildingRates[1].toString(), "10");
    EXPECT_EQ(s.buildingRates[2].toString(), "30");
    EXPECT_EQ(s.annexRates[2].toString(), "35.5");
    // FARAMAJORARI was present; only ADMINBLOCAT is written back.
    ASSERT_EQ(writeBack.size(), 1u);
    EXPECT_EQ(writeBack[0], (std::pair<std::string, std::string>{"ADMINBLOCAT", "NU"}));
}

TEST(SettingsSwitches, LockIsOnForAnyCaseOfDa)
{
    // ADMINBLOCAT turns on for "da" in any case, unlike PREVIEWL.
    for (const char *value : {"DA", "da", "dA"}) {
        // No writeBack vector is passed here, so read reports nothing to write.
        const Switches s = Switches::read([&](std::string_view key) -> std::optional<std::string> {
            return key == "ADMINBLOCAT" ? std::optional<std::string>(value) : std::nullopt;
        });
        EXPECT_TRUE(s.adminLocked) << value;
    }
}

TEST(SettingsSwitches, SavedValuesReadBackTheSame)
{
    Switches s;
    s.previewReceipt = true;
    s.reductionLegal = true;
    s.autoUpdateFolder = "D:\\VO2010\\DATA";
    s.autoUpdateTime = "14:00:00";
    s.buildingRates[0] = *kadrela::base::Decimal::fromString("1.5");
    s.annexRates[1] = *kadrela::base::Decimal::fromString("12.25");
    std::map<std::string, std::string, std::less<>> ini;
    // values() gives the pairs to store: switches as "DA"/"NU" and rates with two decimals, so 1.5
    // becomes "1.50".
    for (const auto &[key, value] : s.values())
        ini[key] = value;
    EXPECT_EQ(ini["PREVIEWL"], "DA");
    EXPECT_EQ(ini["BONIF50"], "NU");
    EXPECT_EQ(ini["COTAPJC1"], "1.50");
    EXPECT_EQ(ini.count("ADMINBLOCAT"), 0u) << "no window sets the lock";
    const Switches back = Switches::read([&](std::string_view key) -> std::optional<std::string> {
        const auto it = ini.find(key);
        return it == ini.end() ? std::nullopt : std::optional(it->second);
    });
    // Reading the stored pairs back gives the same values(), so each saved key parses to what it
    // was, ADMINBLOCAT apart.
    EXPECT_EQ(back.values(), s.values());
}

TEST(SettingsSwitches, RateDefaultsFitTheRateForm)
{
    // The rates' defaults 10 and 30 and the ranges of the hints need two digits before the point.
    const NumberForm rateForm = NumberForm::number(RateIntegerDigits, RateDecimals);
    // Every building and annex rate key starts with COTAPJC, so each rate default is checked
    // against the shared rate form.
    for (const auto &def : switchCatalogue()) {
        if (def.key.rfind("COTAPJC", 0) == 0) {
            EXPECT_TRUE(rateForm.accepts(def.defaultValue)) << def.key;
        }
    }
    // Both "40" and "0.25" fit the rate form too.
    EXPECT_TRUE(rateForm.accepts("40"));
    EXPECT_TRUE(rateForm.accepts("0.25"));
}
