// The navigation list of the register window: which page each entry shows, the question
// about unsaved changes when another entry is chosen, and the pages loaded for the
// current household.

#include "register_fixture.h"

#include "register/register_navigation.h"
#include "storage/settings_store.h"

namespace kadrela::reg {
namespace {

using base::Decimal;
using namespace storage;

TEST(RegisterNavigation, EntriesShowTheirPages)
{
    const std::pair<int, std::optional<int>> cases[] = {
        {0, 0}, {1, std::nullopt}, {2, 1}, {3, 2}, {12, 11}, {13, 12}, {14, std::nullopt}, {-1, std::nullopt}};
    for (const auto &[entry, page] : cases)
        EXPECT_EQ(pageOfEntry(entry), page) << entry;
    EXPECT_EQ(navigationEntries()[12], "   - Restante");

    Household h;
    h.satul = "VALEA";
    h.numep = "POP ANA";
    h.rol = "12";
    EXPECT_EQ(pageHeader(h), std::make_pair(std::string("VALEA"), std::string("POP ANA, nr.ROL: 12")));
}

TEST(RegisterNavigation, PageDefaultsComeFromTheAdministratorsZoneAndRank)
{
    SettingsStore settings;
    EXPECT_EQ(pageDefaultsFrom(settings).zone, "A");
    EXPECT_EQ(pageDefaultsFrom(settings).rank, "IV");
    settings.setText("FORM4", "ComboBox2", "C");
    settings.setText("FORM4", "ComboBox3", "II");
    EXPECT_EQ(pageDefaultsFrom(settings).zone, "C");
    EXPECT_EQ(pageDefaultsFrom(settings).rank, "II");
}

class PageNavigatorTest : public testing::RegisterFixture {
protected:
    PatrimonyPages pages{data, PageDefaults{}};
    Household household;

    void SetUp() override
    {
        RegisterFixture::SetUp();
        insertHousehold(2, "VALEA", "5", "ANA", "", "JURIDICA");
        household.idgos = 2;
        household.tip = "JURIDICA";
        pages.createDefaultRows(2);
    }
};

TEST_F(PageNavigatorTest, ChoosingAnotherEntrySettlesTheChangesThenLoads)
{
    PageEditor editor(pages, ui, false);
    PageNavigator nav(editor, pages);

    ASSERT_TRUE(nav.choose(3, household));
    EXPECT_EQ(nav.shownPage(), 2);
    EXPECT_TRUE(editor.values().legalPersonPanel());
    editor.setNumber("CladJur1", Decimal::fromInt(50000));

    // The heading is not taken: no question, the page stays shown and changed.
    EXPECT_FALSE(nav.choose(1, household));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(nav.shownPage(), 2);
    EXPECT_TRUE(editor.changed());

    ui.answers = {ResultDa};
    ASSERT_TRUE(nav.choose(5, household));
    ASSERT_EQ(ui.texts(), std::vector<std::string>{"Ati facut modificari in pagina si nu le-ati memorat!\rDoriti sa le memorati?"});
    EXPECT_EQ(count("PAG2.dbf", "V1=50000"), 1);
    EXPECT_EQ(nav.shownPage(), 4);
    EXPECT_EQ(editor.page(), 4);

    // Page 12 opens the household's operations of the year.
    ASSERT_TRUE(nav.choose(13, household));
    EXPECT_EQ(nav.shownPage(), 12);
    EXPECT_TRUE(nav.yearOperations().has_value());

    // With no household nothing is loaded.
    ASSERT_TRUE(nav.choose(2, std::nullopt));
    EXPECT_EQ(nav.shownPage(), 1);
    EXPECT_EQ(editor.page(), 4);
    EXPECT_FALSE(nav.yearOperations().has_value());
}

} // namespace
} // namespace kadrela::reg
