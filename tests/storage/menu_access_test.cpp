// Which buttons and menu items each grade sees.

#include "storage/menu_access.h"

#include "scripted_interaction.h"

#include <gtest/gtest.h>

using namespace kadrela::storage;
using kadrela::testing::ScriptedInteraction;

// Each case gives a menu path and whether Admin, OperatorDeRol and Casier see it; e.g. "Verificare
// baze" is the admin's alone, "Contul meu" reaches all three. A path naming no item, and the empty
// path, are hidden from every grade.
TEST(MenuAccess, EachGradeSeesItsButtonsAndItems)
{
    using P = std::vector<std::string>;
    struct Case {
        P path;
        bool admin, operatorDeRol, casier;
    };
    const std::vector<Case> cases = {
        {{"Incasari"}, true, true, true},
        {{"Registru de Casa"}, true, true, true},
        {{"Gospodarii -Roluri-"}, true, true, false},
        {{"Administrare"}, true, true, false},
        {{"Iesire"}, true, true, true},
        {{"Utilitare", "Salvare - Restaurare Baza de date"}, true, true, false},
        {{"Utilitare", "Preluare date din Duravova Redaduz 2010-2014"}, true, false, false},
        {{"Utilitare", "Verificare baze"}, true, false, false},
        {{"Utilitare", "Contul meu"}, true, true, true},
        {{"Utilitare", "Modele listare - Retusare", "Model Certificat Fiscal"}, true, true, true},
        {{"Liste si Formulare", "Registrul de ROL", "Export in Excel"}, true, true, true},
        {{"Liste si Formulare", "Chitante anulate"}, true, true, true},
        {{"Liste si Formulare", "Registrul de ROL", "Nu exista"}, false, false, false},
        {{}, false, false, false},
    };
    for (const auto &c : cases) {
        // The trace names the last step of the path so a failure says which item; the empty path
        // has no back(), hence "(empty)".
        SCOPED_TRACE(c.path.empty() ? "(empty)" : c.path.back());
        EXPECT_EQ(isVisible(c.path, Grade::Admin), c.admin);
        EXPECT_EQ(isVisible(c.path, Grade::OperatorDeRol), c.operatorDeRol);
        EXPECT_EQ(isVisible(c.path, Grade::Casier), c.casier);
        EXPECT_FALSE(isVisible(c.path, Grade::Necunoscut)); // logged out: no menu at all
    }
}

TEST(MenuAccess, EveryItemHangsUnderAnEntryOfTheMenu)
{
    // The main window builds submenus from the paths: an item whose parent is missing would
    // be silently dropped.
    for (const auto &e : mainMenu()) {
        // Top-level entries have no parent to look for.
        if (e.path.size() < 2)
            continue;
        // The parent is the path without its last step, e.g. "Model Certificat Fiscal" needs
        // {"Utilitare", "Modele listare - Retusare"} to be an entry of its own.
        const std::vector<std::string> parent(e.path.begin(), e.path.end() - 1);
        // Whole paths are compared, so a parent must match at every level, not only by its last
        // name.
        const bool found = std::any_of(mainMenu().begin(), mainMenu().end(), [&](const MenuEntry &m) { return m.path == parent; });
        EXPECT_TRUE(found) << e.path.back();
    }
}

TEST(MenuAccess, AdministrationAndRestoreBelongToTheAdministrator)
{
    ScriptedInteraction admin;
    EXPECT_TRUE(openAdministration(admin, Grade::Admin));
    EXPECT_TRUE(admin.fieldProblems.empty());

    ScriptedInteraction op;
    // A refused grade gets false and exactly one field problem, against the Administrare button
    // and with the refusal text; the admin gets none.
    EXPECT_FALSE(openAdministration(op, Grade::OperatorDeRol));
    ASSERT_EQ(op.fieldProblems.size(), 1u);
    EXPECT_EQ(op.fieldProblems[0], std::make_pair(std::string(kButtonAdministrare), std::string("Nu aveti treaba aici.")));

    // Restore is enabled for Admin alone, although OperatorDeRol sees the "Salvare - Restaurare
    // Baza de date" item in the menu test above.
    EXPECT_TRUE(restoreEnabled(Grade::Admin));
    EXPECT_FALSE(restoreEnabled(Grade::OperatorDeRol));
    EXPECT_FALSE(restoreEnabled(Grade::Casier));
}

TEST(MenuAccess, CaptionNamesTheLoggedInUser)
{
    // A logged-in user's name is appended after two spaces and ">> "; a default LoggedInUser
    // leaves the caption as given.
    EXPECT_EQ(mainWindowCaption("Kadrela ver.2.45", LoggedInUser{"ION", "", Grade::Casier, ""}), "Kadrela ver.2.45  >> ION");
    EXPECT_EQ(mainWindowCaption("Kadrela ver.2.45", LoggedInUser{}), "Kadrela ver.2.45");
}
