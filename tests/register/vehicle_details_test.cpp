// The vehicle details beside page 5: the dialog's check, add, modify and delete with their
// messages, the list restricted to the household and the read-only list of a household.

#include "register_fixture.h"

#include "register/page_editor.h"
#include "register/vehicle_details.h"

namespace kadrela::reg {
namespace {

using namespace storage;

class VehicleDetailsTest : public testing::RegisterFixture {};

TEST_F(VehicleDetailsTest, CapacityUnderTenIsRefusedAndTextsAreSqueezed)
{
    struct Case {
        std::string typed;
        bool accepted;
        std::string stored;
    };
    // Each case traces capacity text to outcome: "9" is refused but kept as typed, "abc" and the
    // empty text are refused and stored as "0", and "1,600" loses its comma to become 1600, which
    // passes the lower bound of 10.
    for (const auto &c : {Case{"9", false, "9"}, Case{"10", true, "10"}, Case{"abc", false, "0"}, Case{"", false, "0"},
                          Case{"1,600", true, "1600"}}) {
        // A new interaction for each case keeps one case's field problems from showing up in the
        // next.
        testing::ScriptedInteraction fresh;
        VehicleDetailForm form;
        form.capacit = c.typed;
        // Both texts have leading, trailing and doubled spaces; they are checked as trimmed and
        // single-spaced only when the form is accepted.
        form.nrDos = "  12  / B ";
        form.obs = " fara  acte ";
        EXPECT_EQ(acceptVehicleDetailForm(form, fresh), c.accepted) << c.typed;
        EXPECT_EQ(form.capacit, c.stored) << c.typed;
        if (c.accepted) {
            EXPECT_TRUE(fresh.fieldProblems.empty());
            EXPECT_EQ(form.nrDos, "12 / B");
            EXPECT_EQ(form.obs, "fara acte");
        } else {
            // A refusal records exactly one problem, on the capacity field.
            EXPECT_EQ(fresh.fieldProblems, (std::vector<std::pair<std::string, std::string>>{
                                               {"Capacitate", "Capacitate incorecta!"}}));
        }
    }
}

TEST_F(VehicleDetailsTest, AddModifyDeleteOnTheHouseholdsList)
{
    PatrimonyPages pages(data, PageDefaults{});
    pages.createDefaultRows(3);
    VehicleDetails details(data, ui);
    // This row belongs to household 9, so the list for household 3 must leave it out, although the
    // table count further down includes it.
    db.execute("INSERT INTO " + table("AutoDet.dbf") + " (IDGOS, IDDETA, NrDos, Capacit) VALUES (9, 50, \"ALT\", 1000)");
    EXPECT_TRUE(details.list().isEmpty()) << "no household's details before a page 5 is loaded";

    // Loading page 5 restricts the list to the household.
    PageEditor editor(pages, ui, false, &details);
    editor.load(5, 3, false);
    EXPECT_EQ(details.household(), 3);
    EXPECT_TRUE(details.list().isEmpty());
    // With an empty list, modify and delete both refuse, and each adds one grid problem in call
    // order.
    EXPECT_FALSE(details.prepareModify());
    EXPECT_FALSE(details.remove());
    EXPECT_EQ(ui.fieldProblems, (std::vector<std::pair<std::string, std::string>>{
                                    {"DetGrid", "Nu aveti ce modifica!"}, {"DetGrid", "Nu aveti ce sterge!"}}));
    // Cleared so that later checks on problems start from nothing.
    ui.fieldProblems.clear();

    VehicleDetailForm form;
    EXPECT_EQ(form.heading, "Adauga Detalii");
    EXPECT_EQ(form.nrDos, "0");
    EXPECT_EQ(form.tipAuto, "Autoturisme");
    EXPECT_EQ(form.marca, "* nespecificata *");
    form.capacit = "1400";
    form.marca = "DACIA";
    // The quote in the body series checks that the text is stored and read back intact, including
    // inside the hint column.
    form.serie = "UU1\"X\"";
    form.serieM = "K7M";
    const auto first = details.add(form);
    ASSERT_TRUE(first);
    VehicleDetailForm second;
    second.capacit = "2000";
    second.tipAuto = "Tractoare";
    const auto secondId = details.add(second);
    ASSERT_TRUE(secondId);
    // The two new rows get consecutive detail ids.
    EXPECT_EQ(*secondId, *first + 1);
    EXPECT_EQ(details.list().recordCount(), 2);
    EXPECT_EQ(details.list().number("IDDETA"), double(*secondId)) << "the list moves to the new row";

    ASSERT_TRUE(details.list().locate("IDDETA", {engine::Value::number(double(*first))}));
    // The hint column joins make, body series and engine series in one text.
    EXPECT_EQ(details.list().text("Hintus"), "Marca: DACIA caros.:UU1\"X\", motor:K7M");
    auto modify = details.prepareModify();
    ASSERT_TRUE(modify);
    EXPECT_EQ(modify->heading, "Modificare date");
    EXPECT_EQ(modify->capacit, "1400");
    EXPECT_EQ(modify->serie, "UU1\"X\"");
    modify->capacit = "1598";
    modify->marca = "RENAULT";
    // After modify, the list stays on the modified row rather than moving to another.
    ASSERT_TRUE(details.modify(*modify));
    EXPECT_EQ(details.list().number("IDDETA"), double(*first));
    EXPECT_EQ(details.list().number("Capacit"), 1598);
    EXPECT_EQ(details.list().text("Marca"), "RENAULT");

    // Delete asks; NU keeps the row, DA deletes it and moves to the last row.
    ui.answers = {ResultNu};
    EXPECT_FALSE(details.remove());
    // Still three rows after NU: the two added here plus household 9's row.
    EXPECT_EQ(count("AutoDet.dbf"), 3);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Stergere detaliu");
    EXPECT_EQ(ui.messages[0].text, "Doriti sa stergeti detaliul din tabel?");
    EXPECT_EQ(ui.messages[0].buttons, ButtonsDaNu | DefaultNu); // Enter does not delete
    EXPECT_EQ(ui.messages[0].kind, KindConfirmation);
    ui.answers = {ResultDa};
    EXPECT_TRUE(details.remove());
    // DA removes only the chosen detail; the list then sits on the one row left.
    EXPECT_EQ(count("AutoDet.dbf", "IDDETA=" + std::to_string(*first)), 0);
    EXPECT_EQ(details.list().recordCount(), 1);
    EXPECT_EQ(details.list().number("IDDETA"), double(*secondId));

    // The read-only list of the collections window.
    auto readOnly = householdVehicleDetails(data, 3);
    EXPECT_EQ(readOnly.recordCount(), 1);
    EXPECT_EQ(readOnly.text("TipAuto"), "Tractoare");
    // Household 9's row was never touched by household 3's add, modify or delete.
    EXPECT_EQ(householdVehicleDetails(data, 9).recordCount(), 1);

    // Every column of both grids is a column of the result it shows.
    for (const auto &c : pageGridColumns())
        EXPECT_GE(details.list().columnIndex(c.field), 0) << c.field;
    for (const auto &c : readOnlyListColumns())
        EXPECT_GE(readOnly.columnIndex(c.field), 0) << c.field;
}

TEST(VehicleDetailsLists, MakesAndTypesOffered)
{
    const auto makes = vehicleMakes();
    EXPECT_EQ(makes.front(), "* nespecificata *");
    EXPECT_EQ(makes.back(), "ZAZ");
    // The first entry is the unspecified placeholder, so sorting is checked only from the second
    // entry on.
    EXPECT_TRUE(std::is_sorted(makes.begin() + 1, makes.end())) << "the makes follow the alphabet";
    EXPECT_EQ(vehicleTypes().size(), 5u);
}

} // namespace
} // namespace kadrela::reg
