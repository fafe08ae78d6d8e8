#pragma once
// One loaded patrimony page: exactly what the page's controls show, keyed by the control
// names of the page definitions. The register window binds its controls to it and the
// assessment reads the same values, so what is assessed is what the clerk sees.

#include "base/date.h"
#include "base/decimal.h"
#include "register/page_definitions.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::reg {

// The administrator window's "Zona implicita" and "Rangul implicit": the zone and rank a
// cleared page shows and an unknown stored zone or rank falls back to.
struct PageDefaults {
    std::string zone = "A";
    std::string rank = "IV";
};

// A value named by the table field that stores it, e.g. Field{"CAS"}: the domain's name for
// it. A plain name is the control that shows the value, as the register window binds it.
struct Field {
    std::string_view name;
};

class PageValues {
public:
    PageValues() = default;

    // A page as clearing shows it: numbers 0, materials "3,4 SAU 5", house orders 1..4,
    // zones and ranks the defaults, check boxes unchecked, valuation dates 1 January of the
    // year before the fiscal year.
    static PageValues cleared(int page, const PageDefaults &defaults);

    int page() const { return m_page; }
    const PageDefinition &definition() const { return pageDefinition(m_page); }
    bool hasControl(std::string_view control) const { return find(control) >= 0; }

    // Pages 2 and 3 show the legal-person panel (valued buildings, annex values) instead of
    // the houses and annexes; both sets of values are held and saved either way.
    bool legalPersonPanel() const { return m_legalPerson; }
    void setLegalPersonPanel(bool on) { m_legalPerson = on; }

    // Readers; each throws std::out_of_range for a control the page does not have and
    // std::logic_error for one of another kind.
    base::Decimal number(std::string_view control) const;
    int position(std::string_view control) const;     // list controls: item index, -1 none
    // Material and house order lists: the number the row stores, also when it is outside
    // the list (rows of older programs or of the agricultural-register import). The list
    // then shows no item, the save writes the stored number back and the assessment prices
    // it by its number.
    int storedCode(std::string_view control) const;
    std::string text(std::string_view control) const; // list item ("" none), "DA"/"NU", number text
    bool checked(std::string_view control) const;
    base::Date date(std::string_view control) const;

    // The same readers by table field; std::out_of_range for a field the page does not have.
    base::Decimal number(Field field) const { return number(controlOf(field)); }
    int position(Field field) const { return position(controlOf(field)); }
    int storedCode(Field field) const { return storedCode(controlOf(field)); }
    std::string text(Field field) const { return text(controlOf(field)); }
    bool checked(Field field) const { return checked(controlOf(field)); }
    base::Date date(Field field) const { return date(controlOf(field)); }

    void setNumber(std::string_view control, base::Decimal value);
    void setPosition(std::string_view control, int position); // out of the list: none (-1)
    bool setText(std::string_view control, std::string_view item); // false when not an item
    void setChecked(std::string_view control, bool on);
    void setDate(std::string_view control, base::Date date);
    void setNumber(Field field, base::Decimal value) { setNumber(controlOf(field), value); }
    void setPosition(Field field, int position) { setPosition(controlOf(field), position); }
    void setChecked(Field field, bool on) { setChecked(controlOf(field), on); }
    void setDate(Field field, base::Date date) { setDate(controlOf(field), date); }
    // The same for the control of definition().fields[field], without a search by name (a
    // page loaded from its table). Throw std::logic_error for a control of another kind.
    void setNumberAt(size_t field, base::Decimal value);
    void setPositionAt(size_t field, int position);
    void setCheckedAt(size_t field, bool on);
    void setDateAt(size_t field, base::Date date);

    // The value of one table field as the page's UPDATE writes it: a number, or a text or
    // date between double quotes.
    std::string sqlValue(const PageField &field) const;

    // Every value of the page appended as bytes, so that two pages give the same bytes
    // exactly when they are equal (==): what a fingerprint of the page is made from.
    void appendBytes(std::string &bytes) const;

    friend bool operator==(const PageValues &, const PageValues &) = default;

private:
    struct Entry {
        base::Decimal number;
        int position = -1;
        int code = -1; // material and house order: the stored number
        bool checked = false;
        base::Date date;
        friend bool operator==(const Entry &, const Entry &) = default;
    };
    int find(std::string_view control) const;
    const std::string &controlOf(Field field) const;
    const Entry &entry(std::string_view control, std::initializer_list<ControlKind> kinds) const;
    Entry &entry(std::string_view control, std::initializer_list<ControlKind> kinds);
    Entry &entryAt(size_t field, std::initializer_list<ControlKind> kinds);

    int m_page = 0;
    bool m_legalPerson = false;
    std::vector<Entry> m_entries; // parallel to definition().fields
};

// Items of a list control kind ("A".."D" for zones, ranks, materials, house orders).
std::span<const std::string_view> itemsOf(ControlKind kind);

// The constant of the administrator window that prices one square metre of the page 2 house
// (1 to 4) or page 3 annex (1 or 2), e.g. "IC2ZBR4" or "IA1ZAR4"; nullopt while its material,
// zone or rank shows no item.
std::optional<std::string> houseValueConstant(const PageValues &page2, int house);
std::optional<std::string> annexValueConstant(const PageValues &page3, int annex);

// The read-only "Val. impozab." beside a house or annex: area x the constant's value, the
// constant looked up by name (0 when there is none).
using ConstantLookup = std::function<base::Decimal(std::string_view name)>;
base::Decimal houseTaxableValue(const PageValues &page2, int house, const ConstantLookup &constant);
base::Decimal annexTaxableValue(const PageValues &page3, int annex, const ConstantLookup &constant);

} // namespace kadrela::reg
