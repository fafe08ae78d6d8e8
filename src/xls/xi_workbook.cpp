// Reading a workbook: the compound file, the globals with their shared strings, and each
// worksheet's cells. Every byte is untrusted; damage is reported as XlsError.

#include "xls/xl_formula.h"
#include "xls/xl_records.h"
#include "xls/xl_unicode.h"
#include "xls/xl_workbook.h"

#include <algorithm>
#include <fstream>
#include <map>

namespace kadrela::xls {
namespace {

[[noreturn]] void damaged(const std::string &what)
{
    throw XlsError("The workbook file is damaged: " + what);
}

// The shared-string table: strings whose characters run on into a CONTINUE record start
// that record with a flags byte saying whether the rest is 8- or 16-bit.
std::vector<SharedString> parseSst(const Record &r)
{
    std::vector<SharedString> out;
    const Bytes &d = r.data;
    if (d.size() < 8)
        damaged("the shared-string table is cut short");
    const uint32_t unique = getU32(d.data() + 4);
    size_t pos = 8;
    // The first CONTINUE start after pos, and whether pos is itself one.
    auto nextBoundary = [&]() {
        const auto it = std::upper_bound(r.pieceStarts.begin(), r.pieceStarts.end(), pos);
        return it == r.pieceStarts.end() ? d.size() : *it;
    };
    auto atBoundary = [&]() { return std::binary_search(r.pieceStarts.begin(), r.pieceStarts.end(), pos); };
    auto need = [&](size_t n) {
        if (pos + n > d.size())
            damaged("the shared-string table is cut short");
    };
    for (uint32_t k = 0; k < unique && pos < d.size(); ++k) {
        need(3);
        const uint16_t cch = getU16(d.data() + pos);
        uint8_t flags = d[pos + 2];
        pos += 3;
        uint16_t runs = 0;
        uint32_t ext = 0;
        if (flags & 0x08) {
            need(2);
            runs = getU16(d.data() + pos);
            pos += 2;
        }
        if (flags & 0x04) {
            need(4);
            ext = getU32(d.data() + pos);
            pos += 4;
        }
        SharedString s;
        s.text.reserve(cch);
        size_t left = cch;
        while (left > 0) {
            if (atBoundary()) {
                // The characters go on in a CONTINUE record, after its flags byte.
                need(1);
                flags = static_cast<uint8_t>((flags & ~1) | (d[pos] & 1));
                ++pos;
            }
            const size_t width = (flags & 1) ? 2 : 1;
            const size_t fit = std::min((nextBoundary() - pos) / width, left);
            if (fit == 0)
                damaged("the shared-string table is cut short");
            need(fit * width);
            for (size_t i = 0; i < fit; ++i)
                s.text.push_back(width == 2 ? static_cast<char16_t>(getU16(d.data() + pos + 2 * i))
                                            : static_cast<char16_t>(d[pos + i]));
            pos += fit * width;
            left -= fit;
        }
        need(static_cast<size_t>(runs) * 4);
        s.runs.assign(d.begin() + static_cast<std::ptrdiff_t>(pos), d.begin() + static_cast<std::ptrdiff_t>(pos + runs * 4u));
        pos += runs * 4u;
        need(ext);
        pos += ext; // phonetic data (East Asian readings) is not kept
        out.push_back(std::move(s));
    }
    return out;
}

struct SharedFormula {
    int firstRow, lastRow, firstCol, lastCol;
    Bytes tokens;
};

double rkValue(uint32_t rk)
{
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<int32_t>(rk) >> 2);
    } else {
        uint8_t b[8] = {};
        setU32(b + 4, rk & 0xFFFFFFFC);
        v = getF64(b);
    }
    return (rk & 1) ? v / 100 : v;
}

bool isCellRecord(uint16_t id)
{
    switch (id) {
    case rec::Row: case rec::Number: case rec::Rk: case rec::MulRk: case rec::Blank: case rec::MulBlank:
    case rec::LabelSst: case rec::Label: case rec::RString: case rec::BoolErr: case rec::Formula:
    case rec::ShrFmla: case rec::Array: case rec::TableOp: case rec::String: case rec::DbCell:
        return true;
    default:
        return false;
    }
}

void parseWorksheet(Workbook &book, Sheet &sheet, RecordReader &reader, Record bof)
{
    auto &before = sheet.before();
    auto &after = sheet.after();
    before.push_back(std::move(bof));
    bool cellsStarted = false;
    bool mergedPlaced = false;
    std::map<std::pair<int, int>, SharedFormula> shared;
    std::vector<std::pair<int, int>> members; // formula cells that point at an anchor
    Cell *lastFormula = nullptr;

    auto put = [&](int row, int col, Cell c) -> Cell & {
        if (row < 0 || row >= MaxRows || col < 0 || col >= MaxColumns)
            damaged("a cell lies outside the sheet");
        auto &cells = sheet.row(row).cells;
        cells[col] = std::move(c);
        return cells[col];
    };
    auto header = [&](const Bytes &d, size_t n) {
        if (d.size() < n)
            damaged("a cell record is cut short");
    };

    for (;;) {
        if (reader.atEnd())
            damaged("a worksheet has no end");
        Record r = reader.next();
        const Bytes &d = r.data;
        if (r.id == rec::Bof) {
            // An embedded substream (a chart on the sheet): kept whole, as read.
            auto &list = cellsStarted ? after : before;
            int depth = 1;
            list.push_back(std::move(r));
            while (depth > 0) {
                if (reader.atEnd())
                    damaged("an embedded chart has no end");
                Record inner = reader.next();
                if (inner.id == rec::Bof)
                    ++depth;
                else if (inner.id == rec::Eof)
                    --depth;
                list.push_back(std::move(inner));
            }
            continue;
        }
        if (r.id == rec::Eof) {
            after.push_back(std::move(r));
            break;
        }
        if (r.id == rec::Index)
            continue; // positions that only speed up Excel's loading; not written back
        if (!isCellRecord(r.id)) {
            if (r.id == rec::MergedCells) {
                ByteReader br(d, "merged cells");
                const uint16_t n = br.u16();
                for (uint16_t i = 0; i < n; ++i) {
                    Range g;
                    g.firstRow = br.u16();
                    g.lastRow = br.u16();
                    g.firstCol = br.u16();
                    g.lastCol = br.u16();
                    if (g.firstRow <= g.lastRow && g.firstCol <= g.lastCol)
                        sheet.mergedCells().push_back(g);
                }
                if (mergedPlaced)
                    continue;
                mergedPlaced = true;
                r.data.clear();
                r.pieceStarts.clear();
            }
            (cellsStarted ? after : before).push_back(std::move(r));
            continue;
        }
        cellsStarted = true;
        // STRING, SHRFMLA, ARRAY and TABLEOP belong to the formula just read.
        if (r.id != rec::String && r.id != rec::ShrFmla && r.id != rec::Array && r.id != rec::TableOp)
            lastFormula = nullptr;
        switch (r.id) {
        case rec::Row: {
            header(d, 16);
            sheet.row(getU16(d.data())).format = RowFormat{getU16(d.data() + 6), getU32(d.data() + 12)};
            break;
        }
        case rec::Number: {
            header(d, 14);
            Cell c;
            c.kind = CellKind::Number;
            c.xf = getU16(d.data() + 4);
            c.number = getF64(d.data() + 6);
            put(getU16(d.data()), getU16(d.data() + 2), c);
            break;
        }
        case rec::Rk: {
            header(d, 10);
            Cell c;
            c.kind = CellKind::Number;
            c.xf = getU16(d.data() + 4);
            c.number = rkValue(getU32(d.data() + 6));
            put(getU16(d.data()), getU16(d.data() + 2), c);
            break;
        }
        case rec::MulRk: {
            header(d, 6);
            const int row = getU16(d.data());
            const int first = getU16(d.data() + 2);
            const size_t n = (d.size() - 6) / 6;
            for (size_t i = 0; i < n; ++i) {
                Cell c;
                c.kind = CellKind::Number;
                c.xf = getU16(d.data() + 4 + 6 * i);
                c.number = rkValue(getU32(d.data() + 6 + 6 * i));
                put(row, first + static_cast<int>(i), c);
            }
            break;
        }
        case rec::Blank: {
            header(d, 6);
            Cell c;
            c.xf = getU16(d.data() + 4);
            put(getU16(d.data()), getU16(d.data() + 2), c);
            break;
        }
        case rec::MulBlank: {
            header(d, 6);
            const int row = getU16(d.data());
            const int first = getU16(d.data() + 2);
            const size_t n = (d.size() - 6) / 2;
            for (size_t i = 0; i < n; ++i) {
                Cell c;
                c.xf = getU16(d.data() + 4 + 2 * i);
                put(row, first + static_cast<int>(i), c);
            }
            break;
        }
        case rec::LabelSst: {
            header(d, 10);
            Cell c;
            c.kind = CellKind::Text;
            c.xf = getU16(d.data() + 4);
            c.sst = getU32(d.data() + 6);
            if (c.sst >= book.strings().size())
                damaged("a cell names a shared string that does not exist");
            put(getU16(d.data()), getU16(d.data() + 2), c);
            break;
        }
        case rec::Label: case rec::RString: {
            header(d, 8);
            size_t pos = 6;
            Cell c;
            c.kind = CellKind::Text;
            c.xf = getU16(d.data() + 4);
            c.sst = book.addString(rec::getUnicodeString(d, pos));
            put(getU16(d.data()), getU16(d.data() + 2), c);
            break;
        }
        case rec::BoolErr: {
            header(d, 8);
            Cell c;
            c.kind = d[7] ? CellKind::Error : CellKind::Boolean;
            c.xf = getU16(d.data() + 4);
            c.code = d[6];
            put(getU16(d.data()), getU16(d.data() + 2), c);
            break;
        }
        case rec::Formula: {
            header(d, 22);
            const size_t cce = getU16(d.data() + 20);
            if (22 + cce > d.size())
                damaged("a formula is cut short");
            auto f = std::make_shared<Formula>();
            f->result.assign(d.begin() + 6, d.begin() + 14);
            f->flags = getU16(d.data() + 14);
            f->tokens.assign(d.begin() + 22, d.begin() + static_cast<std::ptrdiff_t>(22 + cce));
            f->extra.assign(d.begin() + static_cast<std::ptrdiff_t>(22 + cce), d.end());
            Cell c;
            c.kind = CellKind::Formula;
            c.xf = getU16(d.data() + 4);
            c.formula = f;
            const int row = getU16(d.data()), col = getU16(d.data() + 2);
            lastFormula = &put(row, col, c);
            if (expAnchor(f->tokens))
                members.emplace_back(row, col);
            break;
        }
        case rec::ShrFmla: {
            header(d, 10);
            const size_t cce = getU16(d.data() + 8);
            if (10 + cce > d.size())
                damaged("a shared formula is cut short");
            SharedFormula s{getU16(d.data()), getU16(d.data() + 2), d[4], d[5],
                            Bytes(d.begin() + 10, d.begin() + static_cast<std::ptrdiff_t>(10 + cce))};
            shared[{s.firstRow, s.firstCol}] = std::move(s);
            break;
        }
        case rec::Array: case rec::TableOp:
            if (lastFormula)
                lastFormula->formula->attached = std::move(r);
            break;
        case rec::String:
            if (lastFormula) {
                size_t pos = 0;
                lastFormula->formula->stringResult = rec::getUnicodeString(r.data, pos);
            }
            break;
        default: // DBCELL: positions that only speed up Excel's loading; not written back
            break;
        }
    }

    // Shared formulas become each member's own tokens, as if written cell by cell.
    // A member's cell may since have been replaced by a later record for the same cell
    // (any kind, or a second formula listed here twice), so each is looked at as it is now.
    for (const auto &[row, col] : members) {
        auto &cells = sheet.row(row).cells;
        const auto found = cells.find(col);
        if (found == cells.end() || found->second.kind != CellKind::Formula || !found->second.formula)
            continue;
        Cell &c = found->second;
        const auto anchor = expAnchor(c.formula->tokens);
        if (!anchor)
            continue;
        const auto it = shared.find(*anchor);
        if (it == shared.end())
            continue; // an array formula's member: stays pointing at its anchor
        if (const auto expanded = expandSharedFormula(it->second.tokens, row, col)) {
            c.formula->tokens = *expanded;
            c.formula->flags = static_cast<uint16_t>(c.formula->flags & ~0x0008);
        }
    }

    // A sheet without cells: the cell table belongs after DIMENSIONS.
    if (!cellsStarted) {
        auto it = std::find_if(before.begin(), before.end(), [](const Record &x) { return x.id == rec::Dimensions; });
        if (it == before.end())
            it = std::find_if(before.begin(), before.end(), [](const Record &x) { return x.id == rec::Window2; });
        else
            ++it;
        after.insert(after.begin(), std::make_move_iterator(it), std::make_move_iterator(before.end()));
        before.erase(it, before.end());
    }
    if (!std::any_of(before.begin(), before.end(), [](const Record &x) { return x.id == rec::Dimensions; }))
        before.push_back(Record{rec::Dimensions, Bytes(14, 0), {}});
}

} // namespace

Workbook Workbook::load(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw XlsError("Cannot open the workbook " + file.string());
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    try {
        return parse(bytes);
    } catch (const XlsError &e) {
        throw XlsError(file.string() + ": " + e.what());
    }
}

Workbook Workbook::parse(const Bytes &file)
{
    Workbook book;
    book.m_globals.clear();
    book.m_sheets.clear();
    book.m_container = CompoundFile::parse(file);
    const Bytes *streamPtr = book.m_container.stream(u"Workbook");
    if (!streamPtr) {
        if (book.m_container.stream(u"Book"))
            throw XlsError("The workbook is in the Excel 5/95 format; save it as Excel 97-2003 (.xls)");
        throw XlsError("The file is not an Excel 97 workbook (it has no Workbook stream)");
    }
    const Bytes &stream = *streamPtr;
    RecordReader reader(stream, 0);
    if (reader.atEnd())
        damaged("the workbook stream is empty");
    Record bof = reader.next();
    if (bof.id != rec::Bof || bof.data.size() < 4 || getU16(bof.data.data()) != 0x0600 || getU16(bof.data.data() + 2) != 0x0005)
        throw XlsError("The file is not an Excel 97 workbook (unsupported version)");
    book.m_globals.push_back(std::move(bof));
    std::vector<std::pair<uint32_t, uint8_t>> sheets; // stream offset, sheet type
    for (;;) {
        if (reader.atEnd())
            damaged("the workbook globals have no end");
        Record r = reader.next();
        const uint16_t id = r.id;
        if (id == rec::FilePass)
            throw XlsError("The workbook is protected by a password");
        if (id == rec::Sst) {
            book.m_strings = parseSst(r);
            for (uint32_t i = 0; i < book.m_strings.size(); ++i)
                book.m_stringIndex.emplace(book.m_strings[i].text, i);
            book.m_globals.push_back(Record{rec::Sst, {}, {}});
            continue;
        }
        if (id == rec::ExtSst)
            continue; // rebuilt with the shared strings
        if (id == rec::BoundSheet) {
            if (r.data.size() < 8)
                damaged("a sheet entry is cut short");
            sheets.emplace_back(getU32(r.data.data()), r.data[5]);
        }
        book.m_globals.push_back(std::move(r));
        if (id == rec::Eof)
            break;
    }
    if (!std::any_of(book.m_globals.begin(), book.m_globals.end(), [](const Record &r) { return r.id == rec::Sst; }))
        book.m_globals.insert(book.m_globals.end() - 1, Record{rec::Sst, {}, {}});

    for (const auto &[offset, type] : sheets) {
        if (offset >= stream.size())
            damaged("a sheet lies beyond the end of the workbook stream");
        RecordReader sr(stream, offset);
        Record sbof = sr.next();
        if (sbof.id != rec::Bof || sbof.data.size() < 4)
            damaged("a sheet does not start where the workbook says");
        SheetSlot slot;
        if (type == 0 && getU16(sbof.data.data() + 2) == 0x0010) {
            size_t pos = 6;
            const Record *bound = nullptr;
            size_t k = 0;
            for (const auto &g : book.m_globals)
                if (g.id == rec::BoundSheet && k++ == book.m_sheets.size())
                    bound = &g;
            slot.sheet = std::make_unique<Sheet>(book, rec::getUnicodeString(bound->data, pos, true));
            parseWorksheet(book, *slot.sheet, sr, std::move(sbof));
        } else {
            int depth = 1;
            slot.raw.push_back(std::move(sbof));
            while (depth > 0) {
                if (sr.atEnd())
                    damaged("a sheet has no end");
                Record inner = sr.next();
                depth += inner.id == rec::Bof ? 1 : (inner.id == rec::Eof ? -1 : 0);
                slot.raw.push_back(std::move(inner));
            }
        }
        book.m_sheets.push_back(std::move(slot));
    }
    book.m_container.setStream(u"Workbook", {}); // rebuilt on saving
    return book;
}

} // namespace kadrela::xls
