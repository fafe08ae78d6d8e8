// Copying a pair of columns, the way a list with one column pair per claim group grows its
// template: the copies' formulas, formats, widths and merged headings, and everything right
// of them, read back by xlrd's formula decompiler, its cell values and column settings.

#include "xls/xl_workbook.h"
#include "xlrd_check.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

using namespace kadrela::xls;
using kadrela::testing::TempDir;
using kadrela::testing::xlrdCheck;

namespace {

// A1 title merged A1:E1; C3 "Cont" merged C3:D3 over C4 "Debitat" and D4 "Scazut"; E4 "TOTAL".
//   record row 5: A5 "#ROL"  C5 10 (amount format)  D5 =C5-3  E5 =C5-D5  F5 "#DBF"
//   totals row 6: A6 =E6  B6 =SUM(C6:D6)  C6 =SUM(C4:C5)  D6 =SUM(D4:D5)  E6 =SUM(E4:E5)
// Widths: C 11, D 12, E 9 characters.
struct PairTemplate {
    Workbook book;
    Sheet &s = book.sheet(0);
    uint16_t amountXf = 0;
    PairTemplate()
    {
        amountXf = book.addXf(CellStyle{0, book.addNumberFormat(u"#,##0"), HAlign::Right, VAlign::Bottom, false, BorderAll});
        s.setText(0, 0, "Titlu");
        s.mergedCells().push_back(Range{0, 0, 0, 4});
        s.setText(2, 2, "Cont");
        s.mergedCells().push_back(Range{2, 2, 2, 3});
        s.setText(3, 0, "ROL");
        s.setText(3, 2, "Debitat");
        s.setText(3, 3, "Scazut");
        s.setText(3, 4, "TOTAL");
        s.setText(4, 0, "#ROL");
        s.setNumber(4, 2, 10);
        s.setFormat(4, 2, amountXf);
        s.setFormula(4, 3, "C5-3");
        s.setFormula(4, 4, "C5-D5");
        s.setText(4, 5, "#DBF");
        s.setFormula(5, 0, "E6");
        s.setFormula(5, 1, "SUM(C6:D6)");
        s.setFormula(5, 2, "SUM(C4:C5)");
        s.setFormula(5, 3, "SUM(D4:D5)");
        s.setFormula(5, 4, "SUM(E4:E5)");
        s.setColumnWidth(2, 11);
        s.setColumnWidth(3, 12);
        s.setColumnWidth(4, 9);
    }
};

TEST(ColumnOperations, CopiesOfAPairKeepFormulasFormatsWidthsAndMergedHeadings)
{
    PairTemplate t;
    t.s.insertColumnCopies(2, 2, 2); // copies at E:F and G:H, TOTAL moves to I
    t.s.setText(2, 4, "Impozit pe cladiri");
    t.s.setNumber(4, 4, 20);
    TempDir dir;
    t.book.save(dir / "pairs.xls");
    EXPECT_EQ(xlrdCheck(dir / "pairs.xls", R"(
f = formulas()
expect = {
    (4, 3): 'C5-3.0', (4, 5): 'E5-3.0', (4, 7): 'G5-3.0', (4, 8): 'C5-D5',
    (5, 2): 'SUM(C4:C5)', (5, 3): 'SUM(D4:D5)', (5, 4): 'SUM(E4:E5)', (5, 5): 'SUM(F4:F5)',
    (5, 6): 'SUM(G4:G5)', (5, 7): 'SUM(H4:H5)', (5, 8): 'SUM(I4:I5)',
    (5, 0): 'I6', (5, 1): 'SUM(C6:H6)',
}
for k, want in expect.items():
    check(f.get(k) == want, (k, f.get(k), want))
check([v(3, c) for c in range(2, 9)] == ['Debitat', 'Scazut'] * 3 + ['TOTAL'], [v(3, c) for c in range(2, 9)])
check(v(2, 4) == 'Impozit pe cladiri' and v(2, 6) == 'Cont', (v(2, 4), v(2, 6)))
check(v(4, 9) == '#DBF' and v(4, 0) == '#ROL', 'the marker right of the table moved with it')
check([v(4, c) for c in (2, 3, 4, 5, 6, 7, 8)] == [10, 7, 20, 17, 10, 7, 3], [v(4, c) for c in range(2, 9)])
check(v(5, 1) == 10 + 7 + 20 + 17 + 10 + 7, v(5, 1))
check(v(5, 0) == 3, v(5, 0))
for c in (4, 6):
    check(fmt(4, c) == '#,##0' and xf(4, c).border.top_line_style != 0, 'copy %d keeps the amount format' % c)
check(sorted(sh.merged_cells) == sorted([(0, 1, 0, 9), (2, 3, 2, 4), (2, 3, 4, 6), (2, 3, 6, 8)]), sh.merged_cells)
widths = {c: sh.colinfo_map[c].width for c in range(2, 9)}
check(widths == {2: 2816, 3: 3072, 4: 2816, 5: 3072, 6: 2816, 7: 3072, 8: 2304}, widths)
)"),
              "");
}

// No copies asked for: nothing moves (the list of one group keeps the template as it is).
TEST(ColumnOperations, NoCopiesChangeNothing)
{
    PairTemplate t;
    const Bytes before = t.book.serialize();
    t.s.insertColumnCopies(2, 2, 0);
    EXPECT_EQ(t.book.serialize(), before);
}

TEST(ColumnOperations, ColumnLimitIsReportedNotOverrun)
{
    PairTemplate t;
    // The last cell is F (index 5): 125 pairs would push it to index 255, 126 beyond it.
    EXPECT_THROW(t.s.insertColumnCopies(2, 2, 126), XlsError);
    EXPECT_EQ(t.s.lastColumn(), 5) << "a refused copy changes nothing";
    EXPECT_NO_THROW(t.s.insertColumnCopies(2, 2, 125));
    EXPECT_EQ(t.s.text(4, 255), "#DBF");
    EXPECT_NO_THROW((void)Workbook::parse(t.book.serialize()));
}

// A range of another sheet and the print area over the copied sheet follow its columns.
TEST(ColumnOperations, ReferencesFromOtherSheetsFollowTheColumns)
{
    TempDir dir;
    ASSERT_EQ(kadrela::testing::runPython(dir.path(), R"(
import xlwt
wb = xlwt.Workbook()
ws = wb.add_sheet('Model')
ws.write(0, 2, 1)
ws.write(0, 3, 2)
ws.write(0, 4, 5)
other = wb.add_sheet('Alta')
other.write(0, 0, xlwt.Formula('SUM(Model!A1:D1)'))
other.write(1, 0, xlwt.Formula('Model!E1'))
wb.save('3d.xls')
)"),
              "");
    Workbook book = Workbook::load(dir / "3d.xls");
    book.sheet(0).insertColumnCopies(2, 2, 1);
    book.save(dir / "3d-copied.xls");
    EXPECT_EQ(xlrdCheck(dir / "3d-copied.xls", R"(
# xlrd cannot decompile relative 3-D areas, so read the columns from the tokens themselves.
cols = {}
for rid, body in records(1):
    if rid == 0x0006:
        row = struct.unpack('<H', body[0:2])[0]
        t = body[22:22 + struct.unpack('<H', body[20:22])[0]]
        i = 0
        while i < len(t):
            base = (t[i] & 0x1F) | 0x20
            if base == 0x3A:
                cols[row] = (struct.unpack('<H', t[i + 5:i + 7])[0] & 0xFF,); i += 7
            elif base == 0x3B:
                cols[row] = tuple(c & 0xFF for c in struct.unpack('<HH', t[i + 7:i + 11])); i += 11
            else:
                i += {0x19: 4, 0x22: 4}.get(t[i] if t[i] < 0x20 else base, 1)
check(cols == {0: (0, 5), 1: (6,)}, cols)
other = book.sheet_by_index(1)
check(other.cell_value(0, 0) == 6 and other.cell_value(1, 0) == 5, (other.cell_value(0, 0), other.cell_value(1, 0)))
)"),
              "");
}

} // namespace
