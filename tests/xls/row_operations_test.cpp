// Copying and deleting rows, the way a list fills its template: every reference on the
// sheet is checked after the operation by xlrd's formula decompiler, and the cached
// results by xlrd's cell values.

#include "xls/xl_workbook.h"
#include "xlrd_check.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

using namespace kadrela::xls;
using kadrela::testing::TempDir;
using kadrela::testing::xlrdCheck;

namespace {

// Row 4 (index 3) is the heading, row 5 (index 4) the record row, row 6 the totals.
//   A4 "Suma"  D4 "x"
//   A5 1       B5 =A5*2        C5 =A5+$A$9    D5 =SUM($A$4:A5)   (record row)
//   A6 =SUM(A4:A5)  B6 =SUM(B5:B5)  C6 =A5    D6 =A6+A9  E6 =SUM(A1:A2)  F6 =SUM(A6:A9)
//   A9 100
struct TemplateSheet {
    Workbook book;
    Sheet &s = book.sheet(0);
    TemplateSheet()
    {
        s.setText(3, 0, "Suma");
        s.setText(3, 3, "x");
        s.setNumber(4, 0, 1);
        s.setFormula(4, 1, "A5*2");
        s.setFormula(4, 2, "A5+$A$9");
        s.setFormula(4, 3, "SUM($A$4:A5)");
        s.setFormula(5, 0, "SUM(A4:A5)");
        s.setFormula(5, 1, "SUM(B5:B5)");
        s.setFormula(5, 2, "A5");
        s.setFormula(5, 3, "A6+A9");
        s.setFormula(5, 4, "SUM(A1:A2)");
        s.setFormula(5, 5, "SUM(A6:A9)");
        s.setNumber(8, 0, 100);
        s.mergedCells().push_back(Range{4, 4, 6, 7}); // G5:H5 inside the record row
        s.mergedCells().push_back(Range{0, 1, 0, 3}); // a title above
        s.mergedCells().push_back(Range{5, 6, 6, 6}); // G6:G7 below
    }
};

TEST(RowOperations, CopiesOfTheRecordRowGrowTheTotalsAndMoveWhatIsBelow)
{
    TemplateSheet t;
    t.s.insertRowCopies(4, 3); // copies at rows 5..7, the original now row 8
    for (int k = 0; k < 3; ++k)
        t.s.setNumber(4 + k, 0, 10 * (k + 1));
    TempDir dir;
    t.book.save(dir / "copied.xls");
    EXPECT_EQ(xlrdCheck(dir / "copied.xls", R"(
f = formulas()
expect = {
    (4, 1): 'A5*2.0', (5, 1): 'A6*2.0', (6, 1): 'A7*2.0', (7, 1): 'A8*2.0',
    (4, 2): 'A5+$A$12', (6, 2): 'A7+$A$12', (7, 2): 'A8+$A$12',
    (4, 3): 'SUM($A$4:A5)', (5, 3): 'SUM($A$4:A6)', (7, 3): 'SUM($A$4:A8)',
    (8, 0): 'SUM(A4:A8)', (8, 1): 'SUM(B5:B8)', (8, 2): 'A8', (8, 3): 'A9+A12',
    (8, 4): 'SUM(A1:A2)', (8, 5): 'SUM(A9:A12)',
}
for k, want in expect.items():
    check(f.get(k) == want, (k, f.get(k), want))
check([v(r, 1) for r in range(4, 8)] == [20, 40, 60, 2], [v(r, 1) for r in range(4, 8)])
check([v(r, 3) for r in range(4, 8)] == [10, 30, 60, 61], [v(r, 3) for r in range(4, 8)])
check(v(8, 0) == 61 and v(11, 0) == 100, (v(8, 0), v(11, 0)))
check(sorted(sh.merged_cells) == sorted([(4, 5, 6, 8), (5, 6, 6, 8), (6, 7, 6, 8), (7, 8, 6, 8), (0, 2, 0, 4), (8, 10, 6, 7)]), sh.merged_cells)
)"),
              "");
}

TEST(RowOperations, DeletingTheRecordRowShrinksRangesAndBreaksDirectReferences)
{
    TemplateSheet t;
    t.s.insertRowCopies(4, 2);
    t.s.setNumber(4, 0, 5);
    t.s.setNumber(5, 0, 7);
    t.s.deleteRow(6); // the original record row, still holding its markers
    TempDir dir;
    t.book.save(dir / "deleted.xls");
    EXPECT_EQ(xlrdCheck(dir / "deleted.xls", R"(
f = formulas()
expect = {(6, 0): 'SUM(A4:A6)', (6, 1): 'SUM(B5:B6)', (6, 3): 'A7+A10', (6, 5): 'SUM(A7:A10)', (4, 2): 'A5+$A$10'}
for k, want in expect.items():
    check(f.get(k) == want, (k, f.get(k), want))
check(f[(6, 2)] in ('#REF!', '?'), f[(6, 2)])  # xlrd shows a deleted reference as ?
check(v(6, 0) == 12 and v(6, 1) == 24, (v(6, 0), v(6, 1)))
check(sh.cell_type(6, 2) == xlrd.XL_CELL_ERROR, 'a reference to the deleted row is #REF!')
check(v(4, 2) == 105, v(4, 2))
check(sorted(sh.merged_cells) == sorted([(4, 5, 6, 8), (5, 6, 6, 8), (0, 2, 0, 4), (6, 8, 6, 7)]), sh.merged_cells)
)"),
              "");
}

// With no records the record row simply goes: totals that start at the heading row read 0.
TEST(RowOperations, NoCopiesThenDeleteLeavesZeroTotals)
{
    TemplateSheet t;
    t.s.insertRowCopies(4, 0);
    t.s.deleteRow(4);
    TempDir dir;
    t.book.save(dir / "empty.xls");
    EXPECT_EQ(xlrdCheck(dir / "empty.xls", R"(
f = formulas()
check(f[(4, 0)] == 'SUM(A4:A4)' and v(4, 0) == 0, (f[(4, 0)], v(4, 0)))
check(v(4, 3) == 100, 'A5+A8 follows the moved cells: %r' % v(4, 3))
)"),
              "");
}

TEST(RowOperations, RowLimitIsReportedNotOverrun)
{
    Workbook book;
    Sheet &s = book.sheet(0);
    s.setNumber(10, 0, 1);
    s.row(MaxRows - 1).format = RowFormat{400, 0x140}; // a formatted row at the very end
    EXPECT_THROW(s.insertRowCopies(10, MaxRows - 10), XlsError);
    EXPECT_EQ(s.lastRow(), 10) << "a refused insertion changes nothing";
    EXPECT_NO_THROW(s.insertRowCopies(10, MaxRows - 11));
    EXPECT_EQ(s.lastRow(), MaxRows - 1);
    EXPECT_EQ(s.rows().size(), static_cast<size_t>(MaxRows)) << "the formatted row fell off the end";
    EXPECT_NO_THROW((void)Workbook::parse(book.serialize()));
}

} // namespace

namespace {

// Another sheet's formulas and the print area name the record row's sheet by 3-D
// references; they follow its rows as the sheet's own formulas do.
TEST(RowOperations, ReferencesFromOtherSheetsAndThePrintAreaFollowTheRows)
{
    TempDir dir;
    ASSERT_EQ(kadrela::testing::runPython(dir.path(), R"(
import xlwt
wb = xlwt.Workbook()
ws = wb.add_sheet('Model')
ws.write(3, 0, 'Suma')
ws.write(4, 0, 1)
ws.write(5, 0, xlwt.Formula('SUM(A4:A5)'))
other = wb.add_sheet('Alta')
other.write(0, 0, xlwt.Formula('Model!A4'))
other.write(1, 0, xlwt.Formula('SUM(Model!A4:A5)'))
other.write(2, 0, xlwt.Formula('Model!A6'))
wb.save('3d.xls')
)"),
              "");
    Workbook book = Workbook::load(dir / "3d.xls");
    // Print_Area of the first sheet: A1:B6, through the EXTERNSHEET entry xlwt made for it.
    auto &globals = book.globals();
    const auto externSheet = std::find_if(globals.begin(), globals.end(), [](const Record &r) { return r.id == 0x0017; });
    ASSERT_NE(externSheet, globals.end());
    uint16_t ixti = 0xFFFF;
    for (uint16_t k = 0; k < getU16(externSheet->data.data()); ++k)
        if (getU16(externSheet->data.data() + 2 + 6 * k + 2) == 0 && getU16(externSheet->data.data() + 2 + 6 * k + 4) == 0)
            ixti = k;
    ASSERT_NE(ixti, 0xFFFF);
    Bytes name;
    ByteWriter w(name);
    w.u16(0x0020), w.u8(0), w.u8(1), w.u16(11), w.u16(0), w.u16(1), w.u32(0), w.u8(0), w.u8(0x06);
    w.u8(0x3B), w.u16(ixti), w.u16(0), w.u16(5), w.u16(0), w.u16(1);
    const auto sst = std::find_if(globals.begin(), globals.end(), [](const Record &r) { return r.id == 0x00FC; });
    globals.insert(sst, Record{0x0018, name, {}});

    Sheet &s = book.sheet(0);
    s.insertRowCopies(4, 2);
    s.setNumber(4, 0, 5);
    s.setNumber(5, 0, 7);
    s.deleteRow(6);
    book.save(dir / "out.xls");
    EXPECT_EQ(xlrdCheck(dir / "out.xls", R"(
# xlrd cannot decompile relative 3-D areas, so read the rows from the tokens themselves.
rows = {}
for rid, body in records(1):
    if rid == 0x0006:
        row = struct.unpack('<H', body[0:2])[0]
        t = body[22:22 + struct.unpack('<H', body[20:22])[0]]
        i = 0
        while i < len(t):
            base = (t[i] & 0x1F) | 0x20
            if base == 0x3A:
                rows[row] = struct.unpack('<H', t[i + 3:i + 5]); i += 7
            elif base == 0x3B:
                rows[row] = struct.unpack('<HH', t[i + 3:i + 7]); i += 11
            else:
                i += {0x19: 4, 0x22: 4}.get(t[i] if t[i] < 0x20 else base, 1)
check(rows == {0: (3,), 1: (3, 5), 2: (6,)}, rows)
other = book.sheet_by_index(1)
check(other.cell_value(1, 0) == 12 and other.cell_value(2, 0) == 12, [other.cell_value(r, 0) for r in range(3)])
area = [n for n in book.name_obj_list if n.name == 'Print_Area'][0]
check(struct.unpack('<HHHH', area.raw_formula[3:11]) == (0, 6, 0, 1), area.raw_formula)  # A1:B7
)"),
              "");
}

} // namespace
