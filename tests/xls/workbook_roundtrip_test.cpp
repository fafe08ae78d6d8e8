// Editing workbooks another program wrote (xlwt here): what we do not touch comes back as
// it was, what we write keeps its cell's format, and shared strings that run over
// CONTINUE records are read and written correctly.

#include "xls/xl_formula.h"
#include "xls/xl_unicode.h"
#include "xls/xl_workbook.h"
#include "xlrd_check.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

using namespace kadrela::xls;
using kadrela::testing::runPython;
using kadrela::testing::TempDir;
using kadrela::testing::xlrdCheck;

namespace {

// Written by runPython, which changes into the temporary folder first, so fixture.xls is created
// next to the script. The file holds a merged title, bordered money cells, two formulas, a column
// width, frozen panes, a header and footer, and a second sheet.
const char *const FixtureProgram = R"(
import xlwt
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet('Model')
bold = xlwt.easyxf('font: name Arial, bold on, height 240; align: horiz center')
money = xlwt.easyxf('borders: left thin, right thin, top thin, bottom thin', num_format_str='#,##0.00')
ws.write_merge(0, 0, 0, 4, 'LISTA ŞCOLII ÎN ŢARĂ', bold)
ws.write(3, 1, 'Nume', bold)
ws.write(4, 1, '#NUMEP', money)
ws.write(4, 2, 12.5, money)
ws.write(4, 3, xlwt.Formula('C5*2'), money)
ws.write(5, 2, xlwt.Formula('SUM(C4:C5)'), money)
ws.col(1).width = 256 * 30
ws.set_panes_frozen(True)
ws.set_horz_split_pos(4)
ws.header_str = b'Antet &P'
ws.footer_str = b'Subsol'
ws.protect = False
ws2 = wb.add_sheet('Altele')
ws2.write(0, 0, 'alt')
ws2.write(1, 0, 42)
wb.save('fixture.xls')
)";

TEST(WorkbookEditing, UntouchedRecordsSurviveAndWrittenCellsKeepTheirFormat)
{
    TempDir dir;
    ASSERT_EQ(runPython(dir.path(), FixtureProgram), "");
    Workbook book = Workbook::load(dir / "fixture.xls");
    Sheet &s = book.sheet(0);
    EXPECT_EQ(s.text(0, 0), "LISTA ŞCOLII ÎN ŢARĂ");
    EXPECT_EQ(s.text(4, 1), "#NUMEP");
    EXPECT_EQ(s.lastRow(), 5);
    EXPECT_EQ(s.lastColumn(), 4); // the merged title's blank cells reach column E
    // Saved so the assertion below can show that setText replaced the value but kept the cell's
    // format index.
    const uint16_t moneyXf = s.cell(4, 1)->xf;
    s.setText(4, 1, "Popescu Ştefan");
    s.setNumber(4, 2, 100.25);
    EXPECT_EQ(s.cell(4, 1)->xf, moneyXf);
    book.save(dir / "out.xls");

    // Spliced into the Python script as a raw string, so records(sheet, original) reads xlwt's
    // file.
    const std::string original = (dir / "fixture.xls").string();
    // Both sheets, minus the listed cell-level record ids, must match the original record for
    // record, as must the globals minus the rebuilt ids. The formula results follow the edit: C5*2
    // becomes 100.25*2 = 200.5, and SUM(C4:C5) becomes 100.25 because C4 is empty.
    EXPECT_EQ(xlrdCheck(dir / "out.xls", R"(
original = r')" + original + R"('
check(v(4, 1) == 'Popescu Ştefan' and v(4, 2) == 100.25, [v(4, 1), v(4, 2)])
check(fmt(4, 1) == '#,##0.00' and xf(4, 1).border.left_line_style == 1, 'the written cell kept its format')
check(v(4, 3) == 200.5 and v(5, 2) == 100.25, ('results recomputed', v(4, 3), v(5, 2)))
check(formulas() == {(4, 3): 'C5*2.0', (5, 2): 'SUM(C4:C5)'}, formulas())
check(book.sheet_by_index(1).cell_value(0, 0) == 'alt' and book.sheet_by_index(1).cell_value(1, 0) == 42, 'second sheet')
check(sh.merged_cells == [(0, 1, 0, 5)], sh.merged_cells)
cells = {0x0006, 0x00FD, 0x0203, 0x027E, 0x00BD, 0x0201, 0x00BE, 0x0204, 0x0205, 0x0207, 0x0208, 0x020B, 0x00D7, 0x0200}
def kept(recs): return [r for r in recs if r[0] not in cells]
for sheet in (0, 1):
    a, b = kept(records(sheet, original)), kept(records(sheet))
    check(a == b, ('sheet', sheet, [hex(r[0]) for r in a], [hex(r[0]) for r in b]))
rebuilt = {0x0085, 0x00FC, 0x00FF, 0x003C}
def glob(recs): return [r for r in recs if r[0] not in rebuilt]
check(glob(records(None, original)) == glob(records(None)), 'globals')
)"),
              "");
}

// Long texts in both widths push the shared strings over several CONTINUE records.
TEST(WorkbookEditing, SharedStringsSpanningContinueRecords)
{
    TempDir dir;
    // Half the texts contain non-ASCII letters and need 16-bit characters; the 18000-character
    // string mixes both widths.
    ASSERT_EQ(runPython(dir.path(), R"(
import xlwt
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet('S')
for i in range(3000):
    ws.write(i, 0, ('Ştefan număr %d ' % i) * (1 + i % 7) if i % 2 else ('Ion nr %d ' % i) * (1 + i % 5))
ws.write(0, 1, 'x' * 9000 + 'ţ' * 9000)
wb.save('many.xls')
)"),
              "");
    // Mirrors the Python generator: odd rows repeat their unit 1 + i % 7 times and even rows 1 + i
    // % 5. For example, i = 3 gives "Ştefan număr 3 " four times.
    auto expected = [](int i) {
        std::string unit = i % 2 ? "Ştefan număr " + std::to_string(i) + " " : "Ion nr " + std::to_string(i) + " ";
        std::string s;
        for (int k = 0; k < 1 + i % (i % 2 ? 7 : 5); ++k)
            s += unit;
        return s;
    };
    Workbook book = Workbook::load(dir / "many.xls");
    Sheet &s = book.sheet(0);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(s.text(i, 0), expected(i)) << "row " << i;
    // Counted in UTF-16 units: 9000 'x' plus 9000 'ţ'.
    EXPECT_EQ(utf8ToUtf16(s.text(0, 1)).size(), 18000u);

    for (int i = 0; i < 3000; ++i)
        s.setText(i, 2, "Ţară " + std::to_string(i) + std::string(static_cast<size_t>(i % 40), 'a'));
    // A 25001-character text with a single non-ASCII letter in the middle.
    s.setText(0, 3, std::string(5000, 'b') + "ă" + std::string(20000, 'c'));
    s.setText(1, 3, std::string(40000, 'd')); // more than a cell holds: cut at 32767
    book.save(dir / "out.xls");
    // The two counts at the start of the shared strings must both be 6003: 3000 + 1 texts from the
    // fixture plus 3000 + 2 new ones, all distinct.
    EXPECT_EQ(xlrdCheck(dir / "out.xls", R"(
for i in range(3000):
    unit = ('Ştefan număr %d ' % i) if i % 2 else ('Ion nr %d ' % i)
    check(v(i, 0) == unit * (1 + i % (7 if i % 2 else 5)), i)
    check(v(i, 2) == 'Ţară %d' % i + 'a' * (i % 40), i)
check(v(0, 1) == 'x' * 9000 + 'ţ' * 9000, 'long string')
check(v(0, 3) == 'b' * 5000 + 'ă' + 'c' * 20000, 'very long string')
check(v(1, 3) == 'd' * 32767, len(v(1, 3)))
check(sum(1 for r in records(None) if r[0] == 0x3C) >= 5, 'CONTINUE records')
sst = [r for r in records(None) if r[0] == 0xFC][0][1]
check(struct.unpack('<II', sst[:8]) == (6003, 6003), struct.unpack('<II', sst[:8]))
)"),
              "");
}

// A shared formula (as Excel and LibreOffice write for filled-down formulas) becomes each
// cell's own formula. The file is put together from our own pieces: a tExp member whose
// anchor carries the SHRFMLA record, relative references stored as offsets.
TEST(WorkbookEditing, SharedFormulasAreExpandedIntoEachCell)
{
    Workbook book;
    Sheet &s = book.sheet(0);
    for (int r = 0; r < 3; ++r) {
        s.setNumber(r, 0, r + 1);
        s.setNumber(r, 1, 10 * (r + 1));
    }
    // SHRFMLA over C1:C3 holding A(row)+B(row) as offsets 0 and -2/-1 columns.
    Bytes shr;
    // The shared range covers rows 0 to 2 of column 2, which is C1:C3.
    ByteWriter w(shr);
    w.u16(0), w.u16(2), w.u8(2), w.u8(2), w.u8(0), w.u8(3);
    const Bytes tokens = {0x4C, 0, 0, 0xFE, 0xC0, 0x4C, 0, 0, 0xFF, 0xC0, 0x03}; // tRefN(0,-2) tRefN(0,-1) +
    // The token byte count comes before the tokens.
    w.u16(static_cast<uint16_t>(tokens.size()));
    w.bytes(tokens);
    // Every cell of C1:C3 points by tExp at anchor row 0, column 2. Only the anchor carries the
    // shared formula record.
    for (int r = 0; r < 3; ++r) {
        s.setFormula(r, 2, "0");
        auto &f = *s.rows()[static_cast<size_t>(r)].cells[2].formula;
        f.tokens = {0x01, 0, 0, 2, 0}; // tExp(anchor C1)
        f.flags = 0x0008;
        if (r == 0)
            f.attached = Record{0x04BC, shr, {}};
    }
    // Serializing and parsing back is what expands the shared formula. Row r then reads
    // A(r+1)+B(r+1), so row 0 gives 1 + 10 = 11.
    const Bytes file = book.serialize();
    Workbook back = Workbook::parse(file);
    TempDir dir;
    back.save(dir / "shared.xls");
    EXPECT_EQ(xlrdCheck(dir / "shared.xls", R"(
check(formulas() == {(0, 2): 'A1+B1', (1, 2): 'A2+B2', (2, 2): 'A3+B3'}, formulas())
check([v(r, 2) for r in range(3)] == [11, 22, 33], [v(r, 2) for r in range(3)])
)"),
              "");
}

// Cell records Excel writes and we turn into our own: MULRK with the three RK forms, an
// inline LABEL, BOOLERR; INDEX and DBCELL, which would be wrong after rows move, go.
TEST(WorkbookEditing, ExcelCellRecordsAreReadAndIndexRecordsDropped)
{
    Workbook book;
    Sheet &s = book.sheet(0);
    s.setText(0, 0, "antet");
    auto &before = s.before();
    const auto dims = std::find_if(before.begin(), before.end(), [](const Record &r) { return r.id == 0x0200; });
    // The INDEX record is placed before the first record with id 0x0200, so parsing meets it among
    // the sheet's records and must drop it.
    before.insert(dims, Record{0x020B, Bytes(16, 0), {}}); // INDEX
    auto &after = s.after();
    Bytes mulrk;
    ByteWriter w(mulrk);
    // The MULRK covers row 2 from column 1: three pairs of format index 15 and RK value, then the
    // last column, 3.
    w.u16(2), w.u16(1);
    w.u16(15), w.u32((5u << 2) | 2);          // 5 as an integer
    w.u16(15), w.u32((123u << 2) | 3);        // 1.23 as hundredths
    w.u16(15), w.u32(0x40040000u);            // 2.5 by the high bits of a double
    w.u16(3);
    Bytes label;
    ByteWriter lw(label);
    // The LABEL is at row 3, column 0, with format index 15 and 7 characters. Flag 1 means the
    // characters follow as 16-bit units, as the loop writes them.
    lw.u16(3), lw.u16(0), lw.u16(15), lw.u16(7), lw.u8(1);
    for (char16_t c : std::u16string(u"Înscris"))
        lw.u16(c);
    Bytes boolerr;
    ByteWriter bw(boolerr);
    // The BOOLERR is at row 4, column 0, with value 1 and a second byte of 0; it reads back as the
    // boolean TRUE.
    bw.u16(4), bw.u16(0), bw.u16(15), bw.u8(1), bw.u8(0);
    // A DBCELL is also added; after saving, xlrd must find neither it nor the INDEX record.
    after.insert(after.begin(), {Record{0x00BD, mulrk, {}}, Record{0x0204, label, {}}, Record{0x0205, boolerr, {}},
                                 Record{0x00D7, Bytes(8, 0), {}}});
    Workbook back = Workbook::parse(book.serialize());
    Sheet &r = back.sheet(0);
    EXPECT_EQ(r.text(2, 1), "5");
    EXPECT_EQ(r.text(2, 2), "1.23");
    EXPECT_EQ(r.text(2, 3), "2.5");
    EXPECT_EQ(r.text(3, 0), "Înscris");
    EXPECT_EQ(r.text(4, 0), "TRUE");
    TempDir dir;
    back.save(dir / "cells.xls");
    EXPECT_EQ(xlrdCheck(dir / "cells.xls", R"(
check([v(2, c) for c in (1, 2, 3)] == [5, 1.23, 2.5], [v(2, c) for c in (1, 2, 3)])
check(v(3, 0) == 'Înscris' and sh.cell_type(4, 0) == xlrd.XL_CELL_BOOLEAN and v(4, 0) == 1, 'label and boolean')
check(not [r for r in records() if r[0] in (0x020B, 0x00D7)], 'no INDEX or DBCELL')
)"),
              "");
}

TEST(WorkbookEditing, PasswordProtectedAndOldFormatsAreRefused)
{
    Workbook book;
    // A record with id 0x002F placed right after the first global record makes parse refuse the
    // workbook.
    book.globals().insert(book.globals().begin() + 1, Record{0x002F, Bytes(6, 0), {}});
    EXPECT_THROW((void)Workbook::parse(book.serialize()), XlsError);

    CompoundFile cf;
    // A compound file whose only stream is "Book" must be refused with a message that names Excel
    // 5/95.
    cf.setStream(u"Book", Bytes(5000, 0));
    try {
        (void)Workbook::parse(cf.serialize());
        // Reached only if parse returned instead of throwing.
        FAIL();
    } catch (const XlsError &e) {
        EXPECT_NE(std::string(e.what()).find("Excel 5/95"), std::string::npos) << e.what();
    }
}

} // namespace
