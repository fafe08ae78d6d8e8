#pragma once
// The patrimony pages of a household's roll as data: for every page the table that holds it
// and, for every value shown, the table field, the control that shows it and the kind of
// control. Loading, clearing, saving and the default rows are all driven by these lists, so
// a field is named in one place only.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::reg {

// The fiscal year of this build; every "1 January of the fiscal year" derives from it.
inline constexpr int kFiscalYear = 2013;

// What a control shows and how its value is stored.
enum class ControlKind {
    Number,     // numeric edit; N field
    Zone,       // zone list "A".."D"; C field holding the letter
    Rank,       // rank list "0", "I".."V"; C field holding the text
    Material,   // material list "1 SAU 2" (0), "3,4 SAU 5" (1); N field holding the position
    HouseOrder, // house order list "MOSTENITA" (0), "1".."4"; N field holding the position
    Flag,       // check box "Amortizata"; C field holding "DA" or "NU"
    Date,       // valuation date; D field
};

struct PageField {
    std::string field;   // table field, e.g. "L3B"
    std::string control; // control of the page, e.g. "EC3ZB"
    ControlKind kind = ControlKind::Number;
};

struct PageDefinition {
    int page = 0;                   // 1 to 11
    std::string title;              // the page's heading
    std::string table;              // file name in the data folder, e.g. "PAG1.dbf"
    std::vector<PageField> fields;  // in the order of the page's UPDATE statement
};

// Pages 1 to 11 (page 12 holds no patrimony values). Throws std::out_of_range otherwise.
const PageDefinition &pageDefinition(int page);
bool isPatrimonyPage(int page);

// The position of a control in the page's fields, -1 when the page has no such control.
int controlIndex(int page, std::string_view control);
// The position of a table field in the page's fields, -1 when the page has no such field.
int fieldIndex(int page, std::string_view field);

// The page numbers that share one table, e.g. "PAG5.dbf" -> 5, 8, 9, 10.
std::vector<int> pagesOfTable(std::string_view table);

// The seven page tables in the order the default rows are created.
std::span<const std::string_view> pageTables();

// The items of the page lists, in list order.
std::span<const std::string_view> buildingZones(); // "A".."D"
std::span<const std::string_view> ranks();          // "0", "I", "II", "III", "IV", "V"
std::span<const std::string_view> materials();      // "1 SAU 2", "3,4 SAU 5"
std::span<const std::string_view> houseOrders();    // "MOSTENITA", "1".."4"

// Labels that are also the descriptions and claim groups written by the assessment.
std::span<const std::string_view> extravilanCategories(); // page 1, categories 1..11
std::span<const std::string_view> intravilanCategories(); // page 4, categories 1..8
std::span<const std::string_view> otherTaxes();           // page 7, Alte1..Alte6

} // namespace kadrela::reg
