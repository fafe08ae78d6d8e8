#pragma once
// The main window's buttons and the items of its two drop-down menus, with the grades that
// see each one. The main window builds itself from this list and shows or hides by grade;
// the rules live here, where they are tested without a window.

#include "storage/interaction.h"
#include "storage/users.h"

#include <string>
#include <string_view>
#include <vector>

namespace kadrela::storage {

// Who sees an entry.
enum class Audience {
    All,
    NotCasier, // hidden for CASIER
    AdminOnly,
};

struct MenuEntry {
    // Captions from the main window down: {"Incasari"} for a button,
    // {"Utilitare", "Contul meu"} for a menu item, {"Liste si Formulare", "Registrul de ROL",
    // "Export in Excel"} for an item of a submenu. An entry with children is a submenu.
    std::vector<std::string> path;
    Audience audience = Audience::All;
    // Keyboard shortcut of a button ("F1", "F2"), or "".
    std::string shortcut;
};

// Every button and item in display order (a submenu before its items).
const std::vector<MenuEntry> &mainMenu();

bool visibleTo(Audience audience, Grade grade);

// Whether the entry with this caption path is shown to the grade. A path not in the menu is
// shown to nobody. An item is shown only when its button (and submenu) is shown too.
bool isVisible(const std::vector<std::string> &path, Grade grade);

// "Administrare": true for ADMIN (open the administrator window); for the others the balloon
// "Nu aveti treaba aici." at the button, and false.
bool openAdministration(Interaction &ui, Grade grade);

// "Restaureaza baza de date" of the backup window is enabled for ADMIN only.
bool restoreEnabled(Grade grade);

// The caption after a login: the version text, "  >> " and the user name. Before a login and
// after "Iesire" the caption is the version text alone.
std::string mainWindowCaption(std::string_view versionText, const LoggedInUser &user);

inline constexpr const char *kButtonAdministrare = "Administrare";

} // namespace kadrela::storage
