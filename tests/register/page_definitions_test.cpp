// The page definitions against the permanent tables: every value a page shows must be a
// field of its table with a matching type, and the pages sharing a table must together
// cover that table, so that a save writes every value and the default rows fill every field.

#include "register/page_definitions.h"
#include "storage/schema.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace kadrela::reg {
namespace {

char storedType(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Zone:
    case ControlKind::Rank:
    case ControlKind::Flag:
        return 'C';
    case ControlKind::Date:
        return 'D';
    default:
        return 'N';
    }
}

TEST(PageDefinitions, EveryValueIsAFieldOfItsTableWithTheMatchingType)
{
    for (int page = 1; page <= 11; ++page) {
        const auto &def = pageDefinition(page);
        const auto *table = storage::findTable(def.table);
        ASSERT_NE(table, nullptr) << def.table;
        std::set<std::string> controls;
        for (const auto &f : def.fields) {
            const auto *field = table->field(f.field);
            ASSERT_NE(field, nullptr) << "page " << page << " field " << f.field;
            EXPECT_EQ(field->type, storedType(f.kind)) << "page " << page << " field " << f.field;
            EXPECT_TRUE(controls.insert(f.control).second) << "page " << page << " repeats control " << f.control;
        }
    }
}

TEST(PageDefinitions, PagesSharingATableCoverItExactlyOnce)
{
    // Fields of the table no page shows: the key, and the house orders of the twelve valued
    // buildings beyond the four houses.
    std::set<std::string> unused{"IDGOS", "NR5", "NR6", "NR7", "NR8", "NR9", "NR10", "NR11", "NR12"};
    for (const auto table : pageTables()) {
        std::map<std::string, int> shownBy;
        for (int page : pagesOfTable(table))
            for (const auto &f : pageDefinition(page).fields) {
                EXPECT_EQ(shownBy.count(f.field), 0u) << f.field << " shown on pages " << shownBy[f.field] << " and " << page;
                shownBy[f.field] = page;
            }
        const auto *def = storage::findTable(table);
        ASSERT_NE(def, nullptr) << table;
        for (const auto &field : def->fields) {
            if (!unused.count(field.name)) {
                EXPECT_EQ(shownBy.count(field.name), 1u) << table << " field " << field.name << " is on no page";
            }
        }
    }
}

TEST(PageDefinitions, ControlNamesTheAssessmentReads)
{
    // A sample of the mappings where field and control names differ.
    struct Case {
        int page;
        std::string field, control;
    };
    const Case cases[] = {
        {1, "L3B", "EC3ZB"},          {2, "C1S", "NumericEdit2"},   {2, "C4R", "ComboBox14"},
        {2, "NR3", "Nr3C"},           {2, "DINV12", "DataEval12"},  {3, "CAZ2", "ComboBox2"},
        {3, "AMA1", "AmoCA1"},        {4, "AL3B", "IA32"},          {4, "CCE", "ICCE"},
        {5, "AUTO16", "AUTO23"},      {5, "AUTO11", "AUTO18"},      {5, "ALTE", "AUTO11"},
        {5, "REM4", "AUTO17"},        {5, "TBUC2", "TRACBUC2"},     {5, "ATBNR1", "ATBCANT1"},
        {7, "LIN6", "Alte6"},         {11, "LIN4", "NumericEdit15"}, {11, "LIN5", "NumericEdit17"},
        {11, "LIN11", "NumericEdit23"}, {11, "PEN1", "Pen12"},      {11, "SOLD3", "Sold3"},
    };
    for (const auto &c : cases) {
        bool found = false;
        for (const auto &f : pageDefinition(c.page).fields)
            if (f.field == c.field) {
                EXPECT_EQ(f.control, c.control) << "page " << c.page << " field " << c.field;
                found = true;
            }
        EXPECT_TRUE(found) << "page " << c.page << " field " << c.field;
    }
}

} // namespace
} // namespace kadrela::reg
