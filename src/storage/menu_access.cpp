/*
 * Builds the main window's entries once and answers, from that one list, which grade sees each
 * entry. The list holds the buttons, then the Utilitare items, then one item per row of the
 * list-and-forms table, each with "Liste si Formulare" put in front. isVisible looks up every
 * prefix of a path in the list and asks visibleTo about each one, so an item is hidden whenever
 * its button or submenu is. mainMenu builds the list on its first call and every later call
 * returns the same vector.
 */
#include "storage/menu_access.h"

#include <algorithm>

namespace kadrela::storage {

namespace {

// The order of the result is the display order: the hand-written entries come first, and the loop
// below appends the "Liste si Formulare" items after them.
std::vector<MenuEntry> buildMenu()
{
    using A = Audience;
    // Each shared caption is held once, so a child path starts with exactly its parent's path,
    // which find compares element by element.
    const std::string liste = "Liste si Formulare";
    const std::string util = "Utilitare";
    const std::string modele = "Modele listare - Retusare";
    std::vector<MenuEntry> m = {
        {{"Incasari"}, A::All, "F1"},
        {{"Registru de Casa"}, A::All, ""},
        {{"Gospodarii -Roluri-"}, A::NotCasier, ""},
        {{liste}, A::All, "F2"},
        {{"Administrare"}, A::NotCasier, ""},
        {{util}, A::All, ""},
        {{"Iesire"}, A::All, ""},

        {{util, "Salvare - Restaurare Baza de date"}, A::NotCasier, ""},
        {{util, "Preluare date din Duravova Redaduz 2010-2014"}, A::AdminOnly, ""},
        {{util, modele}, A::All, ""},
        {{util, modele, "Model Instiintare de plata"}, A::All, ""},
        {{util, modele, "Model Somatie - Titlu executoriu"}, A::All, ""},
        {{util, modele, "Model Certificat Fiscal"}, A::All, ""},
        {{util, modele, "Model Adresa de infiintare poprire"}, A::All, ""},
        {{util, modele, "Model Aferent Adresa de infiintare poprire"}, A::All, ""},
        {{util, modele, "Model Confirmarea de primire a debitelor"}, A::All, ""},
        {{util, "Contul meu"}, A::All, ""},
        {{util, "Verificare baze"}, A::AdminOnly, ""},
    };
    // Each row is a path below "Liste si Formulare". A one-element row is an item or submenu, and
    // a two-element row is an item of that submenu. These entries keep MenuEntry's defaults:
    // audience All and no shortcut.
    const std::vector<std::vector<std::string>> listItems = {
        {"Instiintari de plata"},
        {"Centralizator Somatii- Titluri"},
        {"Infiintare Poprire"},
        {"Infiintare Poprire", "Adresa de infiintare poprire"},
        {"Infiintare Poprire", "Aferent adresei de infiintare poprire"},
        {"Confirmare de primire debite"},
        {"Amenzi / Taxe"},
        {"Amenzi / Taxe", "Lista amenzi / taxe"},
        {"Registrul de ROL"},
        {"Registrul de ROL", "Listare directa"},
        {"Registrul de ROL", "Export in Excel"},
        {"Registrul Matricol"},
        {"Registrul Matricol", "Terenuri"},
        {"Registrul Matricol", "Locuinte - Anexe"},
        {"Registrul Matricol", "Mijloace de transport"},
        {"Registrul Matricol", "Cumulat"},
        {"Registrul Matricol", "PSI / Paza"},
        {"Lista cu Ramasite / Plusuri"},
        {"Lista cu Ramasite / Plusuri", "Lista cu Ramasite"},
        {"Lista cu Ramasite / Plusuri", "Lista cu Plusuri"},
        {"Lista de incasat"},
        {"Lista de incasat", "Detaliata"},
        {"Lista de incasat", "Rezumat"},
        {"Lista de incasat", "Gradul de colectare impozite"},
        {"Lista scutiri fara borderou"},
        {"Borderouri Debite"},
        {"Borderouri Debite", "Lista borderouri"},
        {"Borderouri Debite", "Centralizator"},
        {"Borderouri Debite", "Borderouri cumulate"},
        {"Centralizator compensari"},
        {"Lista Auto"},
        {"Alte Centralizatoare"},
        {"Alte Centralizatoare", "Tabel Cladiri impozabile"},
        {"Alte Centralizatoare", "Terenuri Intrari-Iesiri"},
        {"Alte Centralizatoare", "Auto peste 12t pentru C.J."},
        {"XML PatrimVen - ANAF"},
        {"Chitante anulate"},
    };
    for (const auto &item : listItems) {
        MenuEntry e;
        e.path = {liste};
        // For example, {"Registrul de ROL", "Export in Excel"} becomes {"Liste si Formulare",
        // "Registrul de ROL", "Export in Excel"}.
        e.path.insert(e.path.end(), item.begin(), item.end());
        m.push_back(std::move(e));
    }
    return m;
}

// Linear search comparing whole caption paths, case-sensitively. The pointer points into the
// static list, so it stays valid for the rest of the program.
const MenuEntry *find(const std::vector<std::string> &path)
{
    const auto &menu = mainMenu();
    const auto it = std::find_if(menu.begin(), menu.end(), [&](const MenuEntry &e) { return e.path == path; });
    return it == menu.end() ? nullptr : &*it;
}

} // namespace

const std::vector<MenuEntry> &mainMenu()
{
    // A function-local static: it is built on the first call and the same vector is returned after
    // that.
    static const std::vector<MenuEntry> menu = buildMenu();
    return menu;
}

bool visibleTo(Audience audience, Grade grade)
{
    if (grade == Grade::Necunoscut)
        return false; // logged out: the login panel, no menu
    // Each audience maps to a test on the grade. For example, NotCasier gives false for Casier and
    // true for Admin.
    switch (audience) {
    case Audience::All:
        return true;
    case Audience::NotCasier:
        return grade != Grade::Casier;
    case Audience::AdminOnly:
        return grade == Grade::Admin;
    }
    // Reached only by an Audience value outside the three enumerators.
    return false;
}

bool isVisible(const std::vector<std::string> &path, Grade grade)
{
    // Checks the prefixes shortest first. For {"Utilitare", "Modele listare - Retusare", "Model
    // Certificat Fiscal"} it tests the Utilitare button, then the submenu, then the item, and
    // stops at the first prefix that is missing or hidden.
    for (std::size_t n = 1; n <= path.size(); ++n) {
        const MenuEntry *e = find(std::vector<std::string>(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(n)));
        if (!e || !visibleTo(e->audience, grade))
            return false;
    }
    // The loop never runs for an empty path, so this is what makes an empty path invisible.
    return !path.empty();
}

bool openAdministration(Interaction &ui, Grade grade)
{
    // Only ADMIN passes; every other grade, Necunoscut included, gets the balloon at the
    // Administrare button.
    if (grade == Grade::Admin)
        return true;
    ui.fieldProblem(kButtonAdministrare, "Nu aveti treaba aici.");
    return false;
}

bool restoreEnabled(Grade grade) { return grade == Grade::Admin; }

std::string mainWindowCaption(std::string_view versionText, const LoggedInUser &user)
{
    std::string caption(versionText);
    // When no user is logged in nothing is appended, and the caption is the version text alone.
    if (user.loggedIn())
        caption += "  >> " + user.name;
    return caption;
}

} // namespace kadrela::storage
