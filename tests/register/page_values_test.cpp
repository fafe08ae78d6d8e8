// The loaded page as a value: what a cleared page shows, how list controls hold their
// items, how values are written into statements, and the taxable value shown beside a
// house or annex.

#include "register/page_values.h"

#include <gtest/gtest.h>

#include <map>

namespace kadrela::reg {
namespace {

using base::Decimal;

TEST(PageValues, ClearedBuildingsPageShowsTheDefaults)
{
    // Page 2 is cleared with zone C and rank III.
    const auto page = PageValues::cleared(2, PageDefaults{"C", "III"});
    for (int house = 1; house <= 4; ++house) {
        const std::string h = std::to_string(house);
        // House h uses ComboBox 3h, 3h+1 and 3h+2: house 1 uses 3, 4 and 5, and house 4 uses 12,
        // 13 and 14.
        EXPECT_EQ(page.text("ComboBox" + std::to_string(3 * house)), "3,4 SAU 5") << house;
        EXPECT_EQ(page.text("ComboBox" + std::to_string(3 * house + 1)), "C") << house;
        EXPECT_EQ(page.text("ComboBox" + std::to_string(3 * house + 2)), "III") << house;
        // Each house's order control defaults to its own number.
        EXPECT_EQ(page.position("Nr" + h + "C"), house);
        EXPECT_EQ(page.number("NumericEdit" + std::to_string(2 * house)), Decimal());
    }
    for (int n = 1; n <= 12; ++n) {
        // All twelve dates default to 01.01.2012, and none of the Amor boxes is ticked.
        EXPECT_EQ(page.date("DataEval" + std::to_string(n)).toString(), "01.01.2012");
        EXPECT_FALSE(page.checked("Amor" + std::to_string(n)));
    }
}

TEST(PageValues, ListControlsHoldOnlyTheirItems)
{
    auto page = PageValues::cleared(3, PageDefaults{});
    // setText reports whether the text is one of the list's items.
    EXPECT_TRUE(page.setText("ComboBox15", "D"));
    EXPECT_FALSE(page.setText("ComboBox15", "E")) << "zone E is not offered for buildings";
    // A refused text leaves the previous choice in place.
    EXPECT_EQ(page.text("ComboBox15"), "D");
    // A position outside the items leaves no choice: position −1 and empty text.
    page.setPosition("ComboBox17", 9);
    EXPECT_EQ(page.position("ComboBox17"), -1);
    EXPECT_EQ(page.text("ComboBox17"), "");

    // A default that is not an item leaves the list without a choice.
    EXPECT_EQ(PageValues::cleared(3, PageDefaults{"Z", "VI"}).position("ComboBox15"), -1);
}

TEST(PageValues, WrongControlOrKindIsAProgrammingError)
{
    auto page = PageValues::cleared(1, PageDefaults{});
    // An unknown control name throws out_of_range. A known control of the wrong kind throws
    // logic_error, for both reads and writes.
    EXPECT_THROW((void)page.number("EC12ZA"), std::out_of_range);
    EXPECT_THROW((void)page.checked("EC1ZA"), std::logic_error);
    EXPECT_THROW(page.setDate("EC1ZA", base::Date()), std::logic_error);
}

// The domain names a value by the table field that stores it, the window by the control
// that shows it: both reach the same value on every page, and where a field and another
// value's control share a name (page 5: control AUTO11 shows ALTE) each name means its own.
TEST(PageValues, TableFieldsReachTheValuesTheirControlsShow)
{
    for (int page = 1; page <= 11; ++page) {
        auto values = PageValues::cleared(page, PageDefaults{});
        int n = 0;
        for (const auto &f : values.definition().fields)
            if (f.kind == ControlKind::Number)
                values.setNumber(f.control, Decimal::fromInt(++n));
        n = 0;
        for (const auto &f : values.definition().fields) {
            if (f.kind == ControlKind::Number) {
                EXPECT_EQ(values.number(Field{f.field}), Decimal::fromInt(++n)) << "page " << page << " field " << f.field;
            }
        }
    }

    auto cars = PageValues::cleared(5, PageDefaults{});
    cars.setNumber(Field{"ALTE"}, Decimal::fromInt(7));
    cars.setNumber(Field{"AUTO11"}, Decimal::fromInt(3));
    // The control AUTO11 shows the field ALTE (7), while the field AUTO11 is shown by AUTO18 (3).
    EXPECT_EQ(cars.number("AUTO11"), Decimal::fromInt(7));
    EXPECT_EQ(cars.number("AUTO18"), Decimal::fromInt(3));

    auto annexes = PageValues::cleared(3, PageDefaults{});
    annexes.setDate(Field{"DINVA2"}, *base::Date::fromYmd(2011, 5, 2));
    annexes.setChecked(Field{"AMA2"}, true);
    EXPECT_EQ(annexes.date("DataECA2").toString(), "02.05.2011");
    EXPECT_TRUE(annexes.checked("AmoCA2"));
    // A Field lookup searches only this page's definition.
    EXPECT_THROW((void)annexes.number(Field{"C1S"}), std::out_of_range) << "page 2's field, not page 3's";
    EXPECT_THROW((void)annexes.number(Field{"NumericEdit11"}), std::out_of_range) << "a control is not a field";
}

TEST(PageValues, StatementValuesByKind)
{
    auto page = PageValues::cleared(2, PageDefaults{"B", "IV"});
    page.setNumber("NumericEdit2", *Decimal::fromString("120.5"));
    page.setPosition("ComboBox3", 0);
    page.setChecked("Amor1", true);
    page.setDate("DataEval2", *base::Date::fromYmd(2010, 3, 9));
    std::map<std::string, std::string> written;
    for (const auto &f : page.definition().fields)
        written[f.field] = page.sqlValue(f);
    EXPECT_EQ(written["C1S"], "120.5");
    // An unset number is written as 0.
    EXPECT_EQ(written["C1C"], "0");
    // Zone, rank and date are written as double-quoted text.
    EXPECT_EQ(written["C1Z"], "\"B\"");
    EXPECT_EQ(written["C1R"], "\"IV\"");
    EXPECT_EQ(written["NR2"], "2");
    // A ticked box is written as "DA" and an unticked one as "NU".
    EXPECT_EQ(written["AM1"], "\"DA\"");
    EXPECT_EQ(written["AM2"], "\"NU\"");
    EXPECT_EQ(written["DINV2"], "\"09.03.2010\"");
}

TEST(PageValues, TaxableValueBesideHousesAndAnnexes)
{
    const std::map<std::string, Decimal, std::less<>> constants{
        {"IC2ZBR4", Decimal::fromInt(300)}, {"ICZAR0", Decimal::fromInt(700)}, {"IA1ZCR2", Decimal::fromInt(90)}};
    const ConstantLookup lookup = [&](std::string_view name) {
        // A missing constant counts as zero.
        const auto it = constants.find(name);
        return it == constants.end() ? Decimal() : it->second;
    };

    auto houses = PageValues::cleared(2, PageDefaults{"B", "IV"});
    houses.setNumber("NumericEdit4", *Decimal::fromString("10.5"));
    EXPECT_EQ(houseValueConstant(houses, 2), "IC2ZBR4");
    // House 2 uses zone B and rank IV, so constant IC2ZBR4 applies: 10.5 × 300 = 3150.
    EXPECT_EQ(houseTaxableValue(houses, 2, lookup), Decimal::fromInt(3150));
    // House 3's lists are ComboBox9, 10 and 11. Setting them gives the constant ICZAR0.
    houses.setPosition("ComboBox9", 0);
    houses.setText("ComboBox10", "A");
    houses.setText("ComboBox11", "0");
    EXPECT_EQ(houseValueConstant(houses, 3), "ICZAR0");

    auto annexes = PageValues::cleared(3, PageDefaults{"C", "II"});
    annexes.setPosition("ComboBox16", 0);
    annexes.setNumber("NumericEdit11", Decimal::fromInt(2));
    EXPECT_EQ(annexValueConstant(annexes, 1), "IA1ZCR2");
    // Annex 1 gets constant IA1ZCR2 (90), so 2 × 90 = 180.
    EXPECT_EQ(annexTaxableValue(annexes, 1, lookup), Decimal::fromInt(180));
    EXPECT_EQ(annexValueConstant(annexes, 2), "IA2ZCR2");

    // With no choice in annex 2's list, there is no constant and the taxable value is zero.
    annexes.setPosition("ComboBox18", -1);
    EXPECT_EQ(annexValueConstant(annexes, 2), std::nullopt);
    EXPECT_EQ(annexTaxableValue(annexes, 2, lookup), Decimal());
}

} // namespace
} // namespace kadrela::reg
