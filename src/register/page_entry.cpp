/*
 * Turns typed text into page values and checks a page's numbers against their columns before
 * storing. enterPageValue reads the text according to the field's control kind and hands it to the
 * editor's matching setter. unfitValueRefusal walks the number fields in definition order and
 * takes each column's capacity from the storage schema. It stops at the first value that is
 * negative, has too many decimals or has too many integer digits, and builds the message from the
 * household's locality and roll read from Gospodar.dbf.
 */
#include "register/page_entry.h"

#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "register/debit_changes.h"
#include "storage/schema.h"

#include <algorithm>

namespace kadrela::reg {

namespace {

int64_t powerOfTen(int n)
{
    int64_t v = 1;
    for (int i = 0; i < n; ++i)
        v *= 10;
    return v;
}

// The largest value the column holds, as text: "9999.9999", "999999".
std::string largest(const NumberCapacity &c)
{
    // There is always at least one 9 before the point: {4, 4} gives "9999.9999" and {0, 2} gives
    // "9.99".
    std::string text(size_t(std::max(1, c.integerDigits)), '9');
    if (c.decimals > 0)
        text += "." + std::string(size_t(c.decimals), '9');
    return text;
}

// What is wrong with the number for a column of that capacity; nullopt when it fits.
std::optional<std::string> unfit(base::Decimal value, const NumberCapacity &c)
{
    if (value.isNegative())
        return std::string("nu poate fi negativ");
    // Columns with more than four decimals are checked as four, the most the scaled value carries.
    // With two decimals, 1.235 scales to 12350, which is not a multiple of 100, so it is refused.
    const int decimals = std::clamp(c.decimals, 0, 4);
    if (value.scaled() % powerOfTen(4 - decimals) != 0)
        return "are prea multe zecimale (cel mult " + std::to_string(decimals) + ")";
    // Only the whole part is compared: with four integer digits, 9999.99 fits and 10000 does not.
    // From 18 digits on the check is skipped, which keeps powerOfTen within int64_t.
    if (c.integerDigits < 18 && value.scaled() / base::Decimal::kScale >= powerOfTen(c.integerDigits))
        return "nu incape in camp (cel mult " + largest(c) + ")";
    return std::nullopt;
}

} // namespace

const PageField *findPageField(int page, std::string_view name)
{
    // Linear search in definition order; the first field whose name matches, ignoring case, wins.
    for (const auto &f : pageDefinition(page).fields)
        if (base::equalsIgnoreCase(f.field, name))
            return &f;
    return nullptr;
}

std::string pageFieldText(const PageValues &values, const PageField &field)
{
    if (field.kind == ControlKind::Material || field.kind == ControlKind::HouseOrder) {
        const std::string item = values.text(field.control);
        // A material or house order whose stored code lies outside its list shows no item, so the
        // code is shown instead: code 7 gives "7".
        return item.empty() ? std::to_string(values.storedCode(field.control)) : item;
    }
    return values.text(field.control);
}

std::optional<base::Decimal> typedPageNumber(std::string_view text)
{
    // Surrounding spaces are dropped first, so an empty or blank text gives nullopt.
    const std::string trimmed = base::trim(text);
    if (trimmed.empty())
        return std::nullopt;
    return debitValueNumber(trimmed);
}

std::optional<std::string> enterPageValue(PageEditor &editor, const PageField &field, std::string_view text)
{
    switch (field.kind) {
    case ControlKind::Number: {
        const auto v = typedPageNumber(text);
        if (!v)
            return field.field + " takes a number (0.35 or 0,35): " + std::string(text);
        editor.setNumber(field.control, *v);
        return std::nullopt;
    }
    case ControlKind::Zone:
    case ControlKind::Rank:
    case ControlKind::Material:
    case ControlKind::HouseOrder: {
        // The trimmed text must equal a list item exactly, including case. The refusal names every
        // item, joined by ", ".
        if (editor.setText(field.control, base::trim(text)))
            return std::nullopt;
        std::string items;
        for (const auto item : itemsOf(field.kind))
            items += (items.empty() ? "" : ", ") + std::string(item);
        return field.field + " takes one of " + items + ": " + std::string(text);
    }
    case ControlKind::Flag:
        // Compared untrimmed and with case: " DA" and "da" are refused.
        if (text != "DA" && text != "NU")
            return field.field + " takes DA or NU: " + std::string(text);
        editor.setChecked(field.control, text == "DA");
        return std::nullopt;
    case ControlKind::Date: {
        const auto d = base::Date::parse(base::trim(text));
        if (!d)
            return field.field + " takes a date dd.MM.yyyy: " + std::string(text);
        editor.setDate(field.control, *d);
        return std::nullopt;
    }
    }
    return field.field + ": not a value of the page";
}

NumberCapacity numberCapacity(const PageDefinition &page, const PageField &field)
{
    // length counts all digits, so a column of length 8 with 4 decimals gives {4, 4}. A table or
    // field missing from the schema falls back to {9, 2}.
    if (const auto *table = storage::findTable(page.table))
        if (const auto *f = table->field(field.field))
            return {f->length - f->decimals, f->decimals};
    return {9, 2};
}

HouseholdName householdName(const std::filesystem::path &dataDir, int64_t idgos)
{
    auto rs = engine::Database().query("SELECT SATUL, ROL FROM " + base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf"))
                                       + " WHERE IDGOS=" + std::to_string(idgos));
    // An unknown household gives an empty locality and roll, and the message is still formed with
    // them blank.
    if (rs.isEmpty())
        return {};
    rs.first();
    return {base::trimRight(rs.text("SATUL")), base::trimRight(rs.text("ROL"))};
}

namespace {

std::string fieldPlace(const HouseholdName &household, int page, const PageField &field)
{
    // The shared head of both refusal texts.
    return "Gospodaria " + household.satul + ", rol " + household.rol + ", pagina " + std::to_string(page) + " ("
         + pageDefinition(page).title + "), campul " + field.field;
}

} // namespace

std::string unfitValueText(const HouseholdName &household, int page, const PageField &field, std::string_view value,
                           std::string_view reason)
{
    return fieldPlace(household, page, field) + ": valoarea " + std::string(value) + " " + std::string(reason) + "!";
}

std::string typedValueRefusalText(const HouseholdName &household, int page, const PageField &field)
{
    return fieldPlace(household, page, field) + " primeste numai numere de la 0 la "
         + largest(numberCapacity(pageDefinition(page), field)) + "!";
}

std::optional<PageRefusal> unfitValueRefusal(const PageValues &values, const HouseholdName &household)
{
    const PageDefinition &def = values.definition();
    for (const auto &f : def.fields) {
        // Only number fields are checked. The value shown in the message is the Decimal's own
        // text.
        if (f.kind != ControlKind::Number)
            continue;
        const base::Decimal v = values.number(f.control);
        if (const auto reason = unfit(v, numberCapacity(def, f)))
            return PageRefusal{f.control, unfitValueText(household, def.page, f, v.toString(), *reason)};
    }
    return std::nullopt;
}

} // namespace kadrela::reg
