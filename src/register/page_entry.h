#pragma once
// A page value as a person or a script types it and as it is shown back: the field found by
// its table field name, the typed text read into the page (a decimal comma is
// read as the point), and the check that every number fits its column before the page is
// stored, refused with a message that says which household, page and field.

#include "register/page_editor.h"
#include "register/page_values.h"
#include "register/patrimony_pages.h"

#include <optional>
#include <string>
#include <string_view>

namespace kadrela::reg {

// The page's field of that table field name ("CCA", either case); nullptr when the page has
// none. (Control names are not accepted: on page 5 control AUTO11 shows field ALTE while
// field AUTO11 is a car band.)
const PageField *findPageField(int page, std::string_view name);

// The value as shown: a number, the list item (a material or house order outside its list
// as the number stored), "DA"/"NU", a date as dd.MM.yyyy.
std::string pageFieldText(const PageValues &values, const PageField &field);

// A number as typed into a page: "0.35" or "0,35"; nullopt for anything else.
std::optional<base::Decimal> typedPageNumber(std::string_view text);

// Puts the typed text into the editor's field: a number, a list item, DA or NU, a date
// dd.MM.yyyy. Returns what is wrong with the text's form when it is none of these for the
// field (nothing is changed then).
std::optional<std::string> enterPageValue(PageEditor &editor, const PageField &field, std::string_view text);

// The digits a number field's column holds: DECIMAL(p,s) holds p digits, s of them
// after the point.
struct NumberCapacity {
    int integerDigits = 0;
    int decimals = 0;
};
NumberCapacity numberCapacity(const PageDefinition &page, const PageField &field);

// The household a refusal names: its locality and roll.
struct HouseholdName {
    std::string satul;
    std::string rol;
};
HouseholdName householdName(const std::filesystem::path &dataDir, int64_t idgos);

// The first number of the page its column cannot hold whole (too many digits before or
// after the point) or that is negative (every number of the pages is an area, a year, a
// count, a capacity or an amount), shown at its control with a text naming the household,
// the page and the field.
std::optional<PageRefusal> unfitValueRefusal(const PageValues &values, const HouseholdName &household);
// "Gospodaria {SATUL}, rol {ROL}, pagina {n} ({title}), campul {FIELD}: valoarea {value} {reason}!"
std::string unfitValueText(const HouseholdName &household, int page, const PageField &field, std::string_view value,
                           std::string_view reason);
// What a number field takes, for a key or a paste it refused: "Gospodaria ..., campul CCA
// primeste numai numere de la 0 la 9999.9999!"
std::string typedValueRefusalText(const HouseholdName &household, int page, const PageField &field);

} // namespace kadrela::reg
