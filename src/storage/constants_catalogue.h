#pragma once
// The catalogue of the constants kept in Ini.dbf: the town hall's data and the tax levels
// voted by the local council. One entry per constant with its name (the name the rest of
// the program reads it by), its group in Ini.dbf, the page of the administrator window that
// shows it, the texts of its labels, its default and the form of its number. The
// administrator window lays the pages out from this list; a new Ini.dbf is filled from it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::storage {

// The entries of the administrator window's navigation list, in order. Heading is the
// entry "TAXE - Valori fixate", which is not a page.
enum class AdminPage {
    General,
    Zones,
    Heading,
    ExtravilanLand,
    Buildings,
    AnnexBuildings,
    IntravilanLand,
    Vehicles,
    UnregisteredVehicles,
    OtherTaxes,
    GoodsVehicles,
    VehicleCombinations,
    WaterVehicles,
};

struct AdminPageInfo {
    AdminPage page;
    std::string entry;                 // the text in the navigation list ("   - general")
    bool selectable = true;            // false for the heading
    std::vector<std::string> headings; // titles shown on the page itself
};

// The 13 entries of the navigation list, in order.
const std::vector<AdminPageInfo> &adminPages();

// The shape of a constant's value. Number fields take digits, one decimal point and a
// leading minus, with at most `integerDigits` digits before the point and `decimals` after.
struct NumberForm {
    enum class Kind { Text, Number, Choice };
    Kind kind = Kind::Number;
    int integerDigits = 0; // Number: digits before the point
    int decimals = 0;      // Number: digits after the point
    int maxLength = 0;     // Text: characters

    static NumberForm text(int length) { return {Kind::Text, 0, 0, length}; }
    static NumberForm number(int integerDigits, int decimals) { return {Kind::Number, integerDigits, decimals, 0}; }
    static NumberForm choice() { return {Kind::Choice, 0, 0, 0}; }

    // "4.2", "2.0", "text 50", "choice".
    std::string describe() const;
    // Whether a number field of this form takes the text: an optional leading "-", digits,
    // at most one "." (none for 0 decimals), within the digits the form allows. The empty
    // text and a lone "-" are taken (a field being typed). Text fields check only the length.
    bool accepts(std::string_view text) const;
};

inline constexpr std::string_view GroupForm4 = "FORM4";
inline constexpr std::string_view GroupFr12 = "FR12";
inline constexpr std::string_view GroupFrComb = "FRCOMB";

struct ConstantDef {
    std::string name;                 // "EC1ZA", "ERED", "PrimariaLab"
    std::string group;                // "FORM4", "FR12" or "FRCOMB"
    AdminPage page;
    std::string section;              // heading of the block on its page ("Vehicule cu doua axe"), may be empty
    std::string label;                // the row's label ("Teren arabil"); lines separated by "\n"
    std::string column;               // the column heading, for pages laid out as grids, may be empty
    std::string defaultValue;         // the value of a new Ini.dbf
    NumberForm form;
    std::vector<std::string> choices; // items of a choice field
    std::string hint;                 // the field's hint, may be empty
};

// Every constant in the window's order: the FORM4 pages in navigation order (water vehicles
// included), with the FR12 and FRCOMB pages at their places in the list. A new Ini.dbf
// takes its rows from constantsInCreationOrder().
const std::vector<ConstantDef> &constantCatalogue();

// FORM4 constants first (in the window's order), then FR12, then FRCOMB.
std::vector<const ConstantDef *> constantsInCreationOrder();

// The constants one page of the administrator window shows, in the window's order.
std::vector<const ConstantDef *> constantsOfPage(AdminPage page);

// The constant of that name in that group (names compared without regard to case, as the
// window's field names are), or nullptr.
const ConstantDef *findConstant(std::string_view group, std::string_view name);
// The constant of that name in any group.
const ConstantDef *findConstant(std::string_view name);

} // namespace kadrela::storage
