/*
 * Holds one page's values as entries parallel to the definition's fields. find turns a control
 * name into an index, the index is checked against the kinds the reader or setter accepts, and
 * then the entry is read or written. List controls keep two numbers: the position the control
 * shows and the code the row stores, which differ only when a stored code lies outside the list.
 * The house and annex helpers build a pricing constant's name from three list values and multiply
 * its value by the area.
 */
#include "register/page_values.h"

#include "base/sql_quote.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace kadrela::reg {

// Kinds other than the four lists have no items and get an empty span.
std::span<const std::string_view> itemsOf(ControlKind kind)
{
    switch (kind) {
    case ControlKind::Zone:
        return buildingZones();
    case ControlKind::Rank:
        return ranks();
    case ControlKind::Material:
        return materials();
    case ControlKind::HouseOrder:
        return houseOrders();
    default:
        return {};
    }
}

namespace {

bool isList(ControlKind kind)
{
    return kind == ControlKind::Zone || kind == ControlKind::Rank || kind == ControlKind::Material
        || kind == ControlKind::HouseOrder;
}

int indexOf(std::span<const std::string_view> items, std::string_view item)
{
    // Exact comparison, including case; the first match wins and no match gives -1.
    const auto it = std::find(items.begin(), items.end(), item);
    return it == items.end() ? -1 : int(it - items.begin());
}

// The definition of a page by its number, without a call across for every value: a page
// is filled and read one value at a time, hundreds of them a household.
const PageDefinition &definitionOf(int page)
{
    // Built once on first use. Index 0 stays null and is never read, because only pages 1 to 11
    // are served from the array.
    static const std::array<const PageDefinition *, 12> definitions = [] {
        std::array<const PageDefinition *, 12> all{};
        for (int p = 1; p < int(all.size()); ++p)
            all[size_t(p)] = &pageDefinition(p);
        return all;
    }();
    return page >= 1 && page < int(definitions.size()) ? *definitions[size_t(page)] : pageDefinition(page);
}

} // namespace

void PageValues::appendBytes(std::string &bytes) const
{
    // Each value at its place in one piece grown once: a whole-town transfer does this for
    // every page of every household.
    constexpr size_t perEntry = sizeof(int64_t) + 2 * sizeof(int32_t) + 1 + sizeof(int32_t);
    const size_t at = bytes.size();
    // The head takes 4 + 1 + 4 bytes, so a page of 3 entries appends 9 + 63 = 72 bytes.
    bytes.resize(at + sizeof(int32_t) + 1 + sizeof(uint32_t) + m_entries.size() * perEntry);
    char *p = bytes.data() + at;
    // memcpy copies each value in the machine's byte order with no padding, so equal bytes mean
    // equal pages only between machines of the same byte order.
    auto put = [&p](auto value) {
        std::memcpy(p, &value, sizeof value);
        p += sizeof value;
    };
    put(int32_t(m_page));
    put(char(m_legalPerson));
    put(uint32_t(m_entries.size()));
    for (const Entry &e : m_entries) {
        put(e.number.scaled());
        put(int32_t(e.position));
        put(int32_t(e.code));
        put(char(e.checked));
        put(e.date.dayNumber());
    }
}

PageValues PageValues::cleared(int page, const PageDefaults &defaults)
{
    PageValues v;
    // The legal-person panel stays off, and every entry starts from Entry's defaults: position and
    // code -1, unchecked.
    v.m_page = page;
    const auto &fields = pageDefinition(page).fields;
    v.m_entries.resize(fields.size());
    const auto valuationDate = *base::Date::fromYmd(kFiscalYear - 1, 1, 1);
    int house = 0;
    for (size_t i = 0; i < fields.size(); ++i) {
        Entry &e = v.m_entries[i];
        switch (fields[i].kind) {
        case ControlKind::Zone:
            // A default that is not an item leaves the position at -1, so the control shows
            // nothing.
            e.position = indexOf(buildingZones(), defaults.zone);
            break;
        case ControlKind::Rank:
            e.position = indexOf(ranks(), defaults.rank);
            break;
        case ControlKind::Material:
            e.position = e.code = 1; // "3,4 SAU 5"
            break;
        case ControlKind::HouseOrder:
            // Counted per house-order field in definition order: the first gets 1, the second 2,
            // and so on.
            e.position = e.code = ++house; // houses 1..4 show "1".."4"
            break;
        case ControlKind::Date:
            e.date = valuationDate;
            break;
        case ControlKind::Number:
        case ControlKind::Flag:
            break;
        }
    }
    return v;
}

int PageValues::find(std::string_view control) const
{
    // A default-constructed page (page 0) has no controls, and controlIndex is not asked.
    return m_page == 0 ? -1 : controlIndex(m_page, control);
}

const std::string &PageValues::controlOf(Field field) const
{
    const int i = m_page == 0 ? -1 : fieldIndex(m_page, field.name);
    if (i < 0)
        throw std::out_of_range("Page " + std::to_string(m_page) + " has no field " + std::string(field.name));
    return definition().fields[size_t(i)].control;
}

const PageValues::Entry &PageValues::entry(std::string_view control, std::initializer_list<ControlKind> kinds) const
{
    const int i = find(control);
    if (i < 0)
        throw std::out_of_range("Page " + std::to_string(m_page) + " has no control " + std::string(control));
    // Because of the kind check, number() on a date control throws std::logic_error instead of
    // returning the entry's unused number.
    const auto kind = definitionOf(m_page).fields[size_t(i)].kind;
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
        throw std::logic_error("Control " + std::string(control) + " of page " + std::to_string(m_page)
                               + " holds another kind of value");
    return m_entries[size_t(i)];
}

PageValues::Entry &PageValues::entry(std::string_view control, std::initializer_list<ControlKind> kinds)
{
    // Shares the const version's checks; the cast removes only the const that std::as_const added.
    return const_cast<Entry &>(std::as_const(*this).entry(control, kinds));
}

base::Decimal PageValues::number(std::string_view control) const { return entry(control, {ControlKind::Number}).number; }

int PageValues::position(std::string_view control) const
{
    return entry(control, {ControlKind::Zone, ControlKind::Rank, ControlKind::Material, ControlKind::HouseOrder}).position;
}

std::string PageValues::text(std::string_view control) const
{
    const int i = find(control);
    // Unlike the typed readers, this one accepts every kind and throws only for a missing control.
    if (i < 0)
        throw std::out_of_range("Page " + std::to_string(m_page) + " has no control " + std::string(control));
    const auto kind = definitionOf(m_page).fields[size_t(i)].kind;
    const Entry &e = m_entries[size_t(i)];
    if (isList(kind)) {
        const auto items = itemsOf(kind);
        // Any position outside the list, -1 included, shows "".
        return e.position >= 0 && size_t(e.position) < items.size() ? std::string(items[size_t(e.position)]) : "";
    }
    switch (kind) {
    case ControlKind::Flag:
        return e.checked ? "DA" : "NU";
    case ControlKind::Date:
        return e.date.toString();
    default:
        return e.number.toString();
    }
}

int PageValues::storedCode(std::string_view control) const
{
    return entry(control, {ControlKind::Material, ControlKind::HouseOrder}).code;
}

bool PageValues::checked(std::string_view control) const { return entry(control, {ControlKind::Flag}).checked; }
base::Date PageValues::date(std::string_view control) const { return entry(control, {ControlKind::Date}).date; }

void PageValues::setNumber(std::string_view control, base::Decimal value) { entry(control, {ControlKind::Number}).number = value; }

void PageValues::setPosition(std::string_view control, int position)
{
    const int i = find(control);
    // Called only for its throws. It runs before i is used, so a missing control throws instead of
    // reaching setPositionAt with size_t(-1).
    entry(control, {ControlKind::Zone, ControlKind::Rank, ControlKind::Material, ControlKind::HouseOrder}); // checks
    setPositionAt(size_t(i), position);
}

PageValues::Entry &PageValues::entryAt(size_t field, std::initializer_list<ControlKind> kinds)
{
    const auto &fields = definitionOf(m_page).fields;
    if (field >= fields.size())
        throw std::out_of_range("Page " + std::to_string(m_page) + " has no field " + std::to_string(field));
    if (std::find(kinds.begin(), kinds.end(), fields[field].kind) == kinds.end())
        throw std::logic_error("Control " + fields[field].control + " of page " + std::to_string(m_page)
                               + " holds another kind of value");
    return m_entries[field];
}

void PageValues::setNumberAt(size_t field, base::Decimal value) { entryAt(field, {ControlKind::Number}).number = value; }

void PageValues::setPositionAt(size_t field, int position)
{
    Entry &e = entryAt(field, {ControlKind::Zone, ControlKind::Rank, ControlKind::Material, ControlKind::HouseOrder});
    const auto items = itemsOf(definitionOf(m_page).fields[field].kind);
    // An out-of-list position hides the item but is kept as the code. With fewer than eight items,
    // 7 gives position -1 and code 7, which pageFieldText shows and sqlValue writes as 7.
    e.position = position >= 0 && size_t(position) < items.size() ? position : -1;
    e.code = position;
}

void PageValues::setCheckedAt(size_t field, bool on) { entryAt(field, {ControlKind::Flag}).checked = on; }
void PageValues::setDateAt(size_t field, base::Date date) { entryAt(field, {ControlKind::Date}).date = date; }

bool PageValues::setText(std::string_view control, std::string_view item)
{
    const int i = find(control);
    Entry &e = entry(control, {ControlKind::Zone, ControlKind::Rank, ControlKind::Material, ControlKind::HouseOrder});
    // Position and code both become the item's index, so an out-of-list code is brought back into
    // the list.
    const int p = indexOf(itemsOf(definition().fields[size_t(i)].kind), item);
    if (p < 0)
        return false;
    e.position = e.code = p;
    return true;
}

void PageValues::setChecked(std::string_view control, bool on) { entry(control, {ControlKind::Flag}).checked = on; }
void PageValues::setDate(std::string_view control, base::Date date) { entry(control, {ControlKind::Date}).date = date; }

std::string PageValues::sqlValue(const PageField &field) const
{
    // Numbers go unquoted as their text, and material and house order as the stored code, so an
    // out-of-list code is written back unchanged. Zone, rank, flag and date are quoted through
    // text.
    switch (field.kind) {
    case ControlKind::Number:
        return number(field.control).toString();
    case ControlKind::Material:
    case ControlKind::HouseOrder:
        return std::to_string(storedCode(field.control));
    case ControlKind::Zone:
    case ControlKind::Rank:
    case ControlKind::Flag:
    case ControlKind::Date:
        return base::quoteSql(text(field.control));
    }
    return {};
}

namespace {

// Area, material, zone and rank of house n on page 2 and of annex n on page 3, by field.
struct UnitFields {
    std::string area, material, zone, rank;
};

UnitFields houseFields(int house)
{
    // houseFields(3) gives C3S, C3C, C3Z and C3R.
    if (house < 1 || house > 4)
        throw std::out_of_range("No house " + std::to_string(house));
    const std::string c = "C" + std::to_string(house);
    return {c + "S", c + "C", c + "Z", c + "R"};
}

UnitFields annexFields(int annex)
{
    if (annex < 1 || annex > 2)
        throw std::out_of_range("No annex " + std::to_string(annex));
    // Annex 1 gives CAS, CAC, CAZ and CAR; annex 2 adds "2" to each.
    const std::string suffix = annex == 1 ? "" : "2";
    return {"CAS" + suffix, "CAC" + suffix, "CAZ" + suffix, "CAR" + suffix};
}

std::optional<std::string> constantName(const PageValues &v, const UnitFields &f, bool annex)
{
    // Material group by the stored number: above 0 the second group, otherwise the first.
    const int m = v.storedCode(Field{f.material});
    const std::string zone = v.text(Field{f.zone});
    const int r = v.position(Field{f.rank});
    // Only the zone and rank can leave the name missing; any material code, -1 included, picks a
    // group.
    if (zone.empty() || r < 0)
        return std::nullopt;
    const std::string head = annex ? (m > 0 ? "IA2" : "IA1") : (m > 0 ? "IC2" : "IC");
    // The rank enters as its list position, not its item text. An annex with code 0, zone "A" and
    // rank position 4 gives "IA1ZAR4". A house with code 1, zone "B" and rank position 4 gives
    // "IC2ZBR4".
    return head + "Z" + zone + "R" + std::to_string(r);
}

base::Decimal taxable(const PageValues &v, const UnitFields &f, bool annex, const ConstantLookup &constant)
{
    const auto name = constantName(v, f, annex);
    // With no constant name, the result is a default Decimal.
    if (!name)
        return {};
    // The area is read through Field, so a page without that field throws std::out_of_range. For
    // example, 50 square metres at a constant of 120 gives 6000.
    return v.number(Field{f.area}) * constant(*name);
}

} // namespace

std::optional<std::string> houseValueConstant(const PageValues &page2, int house)
{
    // A house outside 1..4 throws std::out_of_range before the page is read; the same holds for an
    // annex outside 1..2.
    return constantName(page2, houseFields(house), false);
}

std::optional<std::string> annexValueConstant(const PageValues &page3, int annex)
{
    return constantName(page3, annexFields(annex), true);
}

base::Decimal houseTaxableValue(const PageValues &page2, int house, const ConstantLookup &constant)
{
    return taxable(page2, houseFields(house), false, constant);
}

base::Decimal annexTaxableValue(const PageValues &page3, int annex, const ConstantLookup &constant)
{
    return taxable(page3, annexFields(annex), true, constant);
}

} // namespace kadrela::reg
