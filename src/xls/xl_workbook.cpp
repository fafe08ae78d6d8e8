// The workbook: its sheets, shared strings, fonts, number formats and cell formats, the
// globals of a new workbook, and the sheets that EXTERNSHEET entries name.

#include "xls/xl_workbook.h"

#include "xls/xl_formula.h"
#include "xls/xl_records.h"
#include "xls/xl_unicode.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace kadrela::xls {

// ---- Workbook ------------------------------------------------------------------------------

Workbook::Workbook() : Workbook(u"Sheet1") {}

// Builds the globals of a new workbook together with its one worksheet.
Workbook::Workbook(const std::u16string &firstSheetName)
{
    buildDefaultGlobals(firstSheetName);
}

// Sheets point back at their workbook, so a moved workbook re-points them.
Workbook::Workbook(Workbook &&other) noexcept
    : m_globals(std::move(other.m_globals)), m_strings(std::move(other.m_strings)),
      m_stringIndex(std::move(other.m_stringIndex)), m_sheets(std::move(other.m_sheets)),
      m_container(std::move(other.m_container))
{
    for (auto &slot : m_sheets)
        if (slot.sheet)
            slot.sheet->m_book = this;
}

// Sheets moved in from other are re-pointed at this workbook, as in the move constructor.
Workbook &Workbook::operator=(Workbook &&other) noexcept
{
    m_globals = std::move(other.m_globals);
    m_strings = std::move(other.m_strings);
    m_stringIndex = std::move(other.m_stringIndex);
    m_sheets = std::move(other.m_sheets);
    m_container = std::move(other.m_container);
    for (auto &slot : m_sheets)
        if (slot.sheet)
            slot.sheet->m_book = this;
    return *this;
}
Workbook::~Workbook() = default;

// Throws, with a one-based number in the message, when the index is past the end or its slot holds
// no sheet.
Sheet &Workbook::sheet(size_t index)
{
    if (index >= m_sheets.size() || !m_sheets[index].sheet)
        throw XlsError("The workbook has no worksheet number " + std::to_string(index + 1));
    return *m_sheets[index].sheet;
}

const Sheet &Workbook::sheet(size_t index) const
{
    if (index >= m_sheets.size() || !m_sheets[index].sheet)
        throw XlsError("The workbook has no worksheet number " + std::to_string(index + 1));
    return *m_sheets[index].sheet;
}

// Texts are cut to 32767 characters before the lookup, so two texts that differ only beyond that
// point share one index. An equal text returns the index it already has; a new text gets the next
// index in m_strings.
uint32_t Workbook::addString(std::u16string text)
{
    // A cell holds at most 32767 characters in every version of Excel.
    if (text.size() > 32767)
        text.resize(32767);
    if (const auto it = m_stringIndex.find(text); it != m_stringIndex.end())
        return it->second;
    const auto index = static_cast<uint32_t>(m_strings.size());
    m_stringIndex.emplace(text, index);
    m_strings.push_back(SharedString{std::move(text), {}});
    return index;
}

// An index past the end yields a shared empty string instead of throwing.
const SharedString &Workbook::string(uint32_t index) const
{
    static const SharedString empty;
    return index < m_strings.size() ? m_strings[index] : empty;
}

// A record whose id is already present goes right after the last of them, since last.base() points
// one past it. Otherwise FONT goes before the first FORMAT, XF, STYLE or BOUNDSHEET, and FORMAT
// before the first XF, STYLE or BOUNDSHEET. Any other id goes before the first STYLE or
// BOUNDSHEET. With none of these present it goes before the last record, so m_globals must not be
// empty.
void Workbook::insertGlobal(uint16_t id, Bytes data)
{
    auto last = std::find_if(m_globals.rbegin(), m_globals.rend(), [&](const Record &r) { return r.id == id; });
    std::vector<Record>::iterator at;
    if (last != m_globals.rend()) {
        at = last.base();
    } else {
        // The formatting records come in the order FONT, FORMAT, XF, STYLE.
        const uint16_t followers[] = {rec::Format, rec::Xf, rec::Style, rec::BoundSheet};
        size_t first = id == rec::Font ? 0 : (id == rec::Format ? 1 : 2);
        at = m_globals.end() - 1;
        for (size_t k = first; k < std::size(followers); ++k) {
            const auto it = std::find_if(m_globals.begin(), m_globals.end(), [&](const Record &r) { return r.id == followers[k]; });
            if (it != m_globals.end()) {
                at = it;
                break;
            }
        }
    }
    m_globals.insert(at, Record{id, std::move(data), {}});
}

namespace {

Bytes fontRecord(const FontStyle &font)
{
    Bytes d;
    ByteWriter w(d);
    // Height is in twentieths of a point: 10 points gives 200.
    w.u16(static_cast<uint16_t>(std::lround(font.points * 20)));
    w.u16(static_cast<uint16_t>((font.italic ? 0x0002 : 0) | (font.bold ? 0x0001 : 0))); // bit 0 repeats the weight for old readers
    w.u16(0x7FFF); // automatic colour
    w.u16(font.bold ? 700 : 400);
    w.u16(0);
    w.u8(0);    // no underline
    w.u8(2);    // swiss family
    w.u8(0xEE); // central European character set
    w.u8(0);
    rec::putUnicodeString(d, font.name, true);
    return d;
}

} // namespace

// count is taken before insertion, and insertGlobal puts the new FONT after the others, so its
// position is count. With four fonts that position would be index 4, which is skipped, giving 5.
uint16_t Workbook::addFont(const FontStyle &font)
{
    const auto count = std::count_if(m_globals.begin(), m_globals.end(), [](const Record &r) { return r.id == rec::Font; });
    insertGlobal(rec::Font, fontRecord(font));
    // Font index 4 does not exist: the fifth FONT record is font 5.
    return static_cast<uint16_t>(count >= 4 ? count + 1 : count);
}

uint16_t Workbook::addNumberFormat(const std::u16string &code)
{
    // Starting at 163 makes the first added format 164, unless a FORMAT record already has a
    // higher index.
    uint16_t highest = 163;
    for (const auto &r : m_globals)
        if (r.id == rec::Format && r.data.size() >= 2) {
            size_t pos = 2;
            const uint16_t index = getU16(r.data.data());
            // A code already stored returns its existing index, so equal codes are never added
            // twice.
            if (rec::getUnicodeString(r.data, pos) == code)
                return index;
            highest = std::max(highest, index);
        }
    Bytes d;
    ByteWriter w(d);
    const auto index = static_cast<uint16_t>(highest + 1);
    w.u16(index);
    rec::putUnicodeString(d, code);
    insertGlobal(rec::Format, std::move(d));
    return index;
}

size_t Workbook::xfCount() const
{
    return static_cast<size_t>(std::count_if(m_globals.begin(), m_globals.end(), [](const Record &r) { return r.id == rec::Xf; }));
}

// Counts XF records in order. Returns -1 when xf is past the last one or its record is shorter
// than four bytes.
int Workbook::xfNumberFormat(uint16_t xf) const
{
    size_t k = 0;
    for (const auto &r : m_globals)
        if (r.id == rec::Xf) {
            if (k == xf)
                return r.data.size() >= 4 ? getU16(r.data.data() + 2) : -1;
            ++k;
        }
    return -1;
}

namespace {

// style selects the type word written at offset 4: 0xFFF5 for a style XF and 0x0001 for a cell XF.
Bytes xfRecord(uint16_t font, uint16_t format, bool style, uint8_t align, uint8_t used, uint8_t borders)
{
    Bytes d;
    ByteWriter w(d);
    w.u16(font);
    w.u16(format);
    w.u16(style ? 0xFFF5 : 0x0001);
    w.u8(align);
    w.u8(0);
    w.u8(0);
    w.u8(used);
    // Thin lines in the automatic colour on the chosen sides.
    uint32_t lines = 0;
    if (borders & BorderLeft)
        lines |= 0x1u | (64u << 16);
    if (borders & BorderRight)
        lines |= 0x10u | (64u << 23);
    if (borders & BorderTop)
        lines |= 0x100u;
    if (borders & BorderBottom)
        lines |= 0x1000u;
    uint32_t colours = 0;
    if (borders & BorderTop)
        colours |= 64u;
    if (borders & BorderBottom)
        colours |= 64u << 7;
    w.u32(lines);
    w.u32(colours);
    w.u16(0x20C0);
    return d;
}

// BOF of BIFF8: the globals (0x0005) or a worksheet (0x0010).
Bytes bofRecord(uint16_t kind)
{
    Bytes d;
    ByteWriter w(d);
    w.u16(0x0600);
    w.u16(kind);
    w.u16(0x0DBB);
    w.u16(0x07CC);
    w.u32(0);
    w.u32(6);
    return d;
}

} // namespace

uint16_t Workbook::addXf(const CellStyle &xf)
{
    // The new XF goes after the last XF, so the count before insertion is its index. With the 16
    // default XFs, the first XF added is 16.
    const size_t count = xfCount();
    if (count >= 4050)
        throw XlsError("The workbook cannot hold more cell formats");
    const auto align = static_cast<uint8_t>(static_cast<uint8_t>(xf.horizontal) | (xf.wrap ? 0x08 : 0) |
                                            (static_cast<uint8_t>(xf.vertical) << 4));
    insertGlobal(rec::Xf, xfRecord(xf.font, xf.format, false, align, 0xFC, xf.borders));
    return static_cast<uint16_t>(count);
}

// Records are appended in file order, ending with the empty SST placeholder and EOF. insertGlobal
// falls back to inserting before that final EOF when it finds no later kind.
void Workbook::buildDefaultGlobals(const std::u16string &sheetName)
{
    auto add = [&](uint16_t id, Bytes d = {}) { m_globals.push_back(Record{id, std::move(d), {}}); };
    auto u16rec = [&](uint16_t id, uint16_t v) {
        Bytes d;
        ByteWriter(d).u16(v);
        add(id, d);
    };
    add(rec::Bof, bofRecord(0x0005));
    u16rec(rec::InterfaceHdr, 1200);
    u16rec(rec::Mms, 0);
    add(rec::InterfaceEnd);
    Bytes access;
    rec::putUnicodeString(access, u"Kadrela");
    // The WRITEACCESS data is padded with spaces to 112 bytes.
    access.resize(112, 0x20);
    add(rec::WriteAccess, access);
    u16rec(rec::CodePage, 1200);
    u16rec(rec::Dsf, 0);
    u16rec(rec::TabId, 1);
    u16rec(rec::FnGroupCount, 14);
    u16rec(rec::WindowProtect, 0);
    u16rec(rec::Protect, 0);
    u16rec(rec::Password, 0);
    u16rec(rec::Prot4Rev, 0);
    u16rec(rec::Prot4RevPass, 0);
    u16rec(rec::Backup, 0);
    u16rec(rec::HideObj, 0);
    Bytes window1;
    for (const uint16_t v : {0x01E0, 0x005A, 0x3FCF, 0x2A4E, 0x0038, 0, 0, 1, 0x0258})
        ByteWriter(window1).u16(static_cast<uint16_t>(v));
    add(rec::Window1, window1);
    u16rec(rec::DateMode, 0);
    u16rec(rec::Precision, 1);
    u16rec(rec::RefreshAll, 0);
    u16rec(rec::BookBool, 0);
    // Four default fonts (0 to 3), 16 formats' worth of XF: 15 style XFs and the default
    // cell XF 15, the Normal style.
    for (int i = 0; i < 4; ++i)
        add(rec::Font, fontRecord(FontStyle{}));
    const std::pair<uint16_t, const char16_t *> builtins[] = {
        {5, u"\"lei\"#,##0_);\\(\"lei\"#,##0\\)"},
        {6, u"\"lei\"#,##0_);[Red]\\(\"lei\"#,##0\\)"},
        {7, u"\"lei\"#,##0.00_);\\(\"lei\"#,##0.00\\)"},
        {8, u"\"lei\"#,##0.00_);[Red]\\(\"lei\"#,##0.00\\)"},
        {0x2A, u"_(\"lei\"* #,##0_);_(\"lei\"* \\(#,##0\\);_(\"lei\"* \"-\"_);_(@_)"},
        {0x29, u"_(* #,##0_);_(* \\(#,##0\\);_(* \"-\"_);_(@_)"},
        {0x2C, u"_(\"lei\"* #,##0.00_);_(\"lei\"* \\(#,##0.00\\);_(\"lei\"* \"-\"??_);_(@_)"},
        {0x2B, u"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)"},
    };
    for (const auto &[index, code] : builtins) {
        Bytes d;
        ByteWriter(d).u16(index);
        rec::putUnicodeString(d, code);
        add(rec::Format, d);
    }
    // XFs 1 and 2 use font 1, XFs 3 and 4 use font 2, and the other style XFs use font 0.
    add(rec::Xf, xfRecord(0, 0, true, 0x20, 0x00, 0));
    for (int i = 1; i < 15; ++i)
        add(rec::Xf, xfRecord(i == 1 || i == 2 ? 1 : (i == 3 || i == 4 ? 2 : 0), 0, true, 0x20, 0xF4, 0));
    add(rec::Xf, xfRecord(0, 0, false, 0x20, 0x00, 0));
    Bytes style;
    ByteWriter sw0(style);
    sw0.u16(0x8000); // built-in style of XF 0: Normal
    sw0.u8(0);
    sw0.u8(0xFF);
    add(rec::Style, style);
    u16rec(rec::UsesElfs, 0);
    Bytes bound;
    ByteWriter bw0(bound);
    bw0.u32(0); // the sheet's offset, set on writing
    bw0.u8(0);  // visible
    bw0.u8(0);  // worksheet
    // Sheet names are cut to 31 characters, both here and in addSheet.
    rec::putUnicodeString(bound, sheetName.substr(0, 31), true);
    add(rec::BoundSheet, bound);
    Bytes country;
    ByteWriter cw0(country);
    cw0.u16(1);
    cw0.u16(40); // Romania
    add(rec::Country, country);
    add(rec::Sst); // the shared strings go here
    add(rec::Eof);

    // Only this first worksheet is created with selected set.
    m_sheets.push_back(SheetSlot{newWorksheet(sheetName, true), {}});
}

// A new worksheet: calculation and print settings, page setup, then cells, then the window.
std::unique_ptr<Sheet> Workbook::newWorksheet(const std::u16string &sheetName, bool selected)
{
    // Records go into two lists. before holds everything up to DIMENSIONS, and after holds
    // WINDOW2, MERGEDCELLS and EOF. Setters such as setMargins and setColumnWidth edit the before
    // list.
    auto sheet = std::make_unique<Sheet>(*this, sheetName);
    auto &before = sheet->before();
    auto &after = sheet->after();
    auto put = [](std::vector<Record> &list, uint16_t id, Bytes d = {}) { list.push_back(Record{id, std::move(d), {}}); };
    auto putU16 = [&](std::vector<Record> &list, uint16_t id, uint16_t v) {
        Bytes d;
        ByteWriter(d).u16(v);
        put(list, id, d);
    };
    put(before, rec::Bof, bofRecord(0x0010));
    putU16(before, rec::CalcMode, 1);
    putU16(before, rec::CalcCount, 100);
    putU16(before, rec::RefMode, 1);
    putU16(before, rec::Iteration, 0);
    Bytes delta(8);
    setF64(delta.data(), 0.001);
    put(before, rec::Delta, delta);
    putU16(before, rec::SaveRecalc, 1);
    putU16(before, rec::PrintHeaders, 0);
    putU16(before, rec::PrintGridlines, 0);
    putU16(before, rec::GridSet, 1);
    put(before, rec::Guts, Bytes(8, 0));
    Bytes rowHeight;
    ByteWriter rw0(rowHeight);
    rw0.u16(0);
    rw0.u16(255);
    put(before, rec::DefaultRowHeight, rowHeight);
    putU16(before, rec::WsBool, 0x04C1);
    put(before, rec::Header);
    put(before, rec::Footer);
    putU16(before, rec::HCenter, 0);
    putU16(before, rec::VCenter, 0);
    Bytes setup;
    ByteWriter sw(setup);
    // A4, 100 %, first page 1, fit 1 x 1, portrait, 600 dpi, header and footer 0.3 inch, 1 copy.
    for (const uint16_t v : {9, 100, 1, 1, 1, 0x0002, 600, 600})
        sw.u16(v);
    sw.f64(0.3);
    sw.f64(0.3);
    sw.u16(1);
    put(before, rec::Setup, setup);
    putU16(before, rec::DefColWidth, 8);
    // setColumnWidth inserts its COLINFO records in front of this DIMENSIONS record.
    put(before, rec::Dimensions, Bytes(14, 0));
    Bytes window2;
    ByteWriter ww(window2);
    // Gridlines, headings, zeros, automatic grid colour, outline symbols, and for the first
    // sheet selected and shown;
    // top-left cell A1, default grid colour, normal zoom.
    for (const uint16_t v : {selected ? 0x06B6 : 0x00B6, 0, 0, 64, 0, 0, 0})
        ww.u16(static_cast<uint16_t>(v));
    ww.u32(0);
    put(after, rec::Window2, window2);
    put(after, rec::MergedCells); // the merged ranges go here
    put(after, rec::Eof);
    return sheet;
}

Sheet &Workbook::addSheet(const std::u16string &name)
{
    Bytes bound;
    ByteWriter bw(bound);
    bw.u32(0); // the sheet's offset, set on writing
    bw.u8(0);  // visible
    bw.u8(0);  // worksheet
    rec::putUnicodeString(bound, name.substr(0, 31), true);
    // insertGlobal puts the BOUNDSHEET after the last existing one, so BOUNDSHEET order follows
    // m_sheets order.
    insertGlobal(rec::BoundSheet, std::move(bound));
    m_sheets.push_back(SheetSlot{newWorksheet(name, false), {}});
    return *m_sheets.back().sheet;
}

// Returns one entry per EXTERNSHEET reference, in order, so an ixti index maps straight into the
// result. An entry is a sheet only when its SUPBOOK, counted among the SUPBOOKs seen so far, is
// this workbook's and the reference names a single sheet; otherwise it is nullptr. For example,
// book 0 marked as this workbook with first 2 and last 2 gives m_sheets[2].
std::vector<const Sheet *> Workbook::externSheets() const
{
    // SUPBOOK records in order; the one of this workbook holds 4 bytes ending in 0x0401.
    std::vector<bool> selfBook;
    std::vector<const Sheet *> sheets;
    for (const Record &r : m_globals) {
        if (r.id == 0x01AE)
            selfBook.push_back(r.data.size() == 4 && getU16(r.data.data() + 2) == 0x0401);
        if (r.id == 0x0017 && r.data.size() >= 2) {
            const size_t count = getU16(r.data.data());
            // Entries that would run past the record's data are skipped, even when count claims
            // more.
            for (size_t k = 0; k < count && 2 + 6 * k + 6 <= r.data.size(); ++k) {
                const uint8_t *x = r.data.data() + 2 + 6 * k;
                const size_t book = getU16(x), first = getU16(x + 2), last = getU16(x + 4);
                const bool ours = book < selfBook.size() && selfBook[book] && first == last && first < m_sheets.size();
                sheets.push_back(ours ? m_sheets[first].sheet.get() : nullptr);
            }
        }
    }
    return sheets;
}

// Returns an empty function when no EXTERNSHEET entry names the sheet, which remapReferencesTo
// treats as nothing to remap. Otherwise returns a predicate that is true for each ixti whose entry
// is this sheet, and false for indexes out of range.
std::function<bool(uint16_t)> Workbook::externSheetPredicate(const Sheet &sheet) const
{
    std::vector<bool> names;
    bool any = false;
    for (const Sheet *s : externSheets()) {
        names.push_back(s == &sheet);
        any = any || s == &sheet;
    }
    if (!any)
        return {};
    return [names](uint16_t ixti) { return ixti < names.size() && names[ixti]; };
}

} // namespace kadrela::xls
