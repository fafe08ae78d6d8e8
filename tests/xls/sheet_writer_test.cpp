// The free-form writer, checked with xlrd: what a list writes cell by cell (fonts by
// index, border sets, alignments, widths, margins, empty header and footer) is what a
// spreadsheet program sees.

#include "xls/xl_writer.h"
#include "xlrd_check.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

using namespace kadrela::xls;
using kadrela::testing::TempDir;
using kadrela::testing::xlrdCheck;

namespace {

// Writes one sheet and reads it back with xlrd. The writer's rows and columns count from 1, so the
// title written at (1, 2) is xlrd's (0, 1) and the number at (4, 1) is v(3, 0).
TEST(SheetWriter, CellsKeepFontBordersAlignmentAndValues)
{
    TempDir dir;
    SheetWriter w(dir / "Lista0.xls", "Lista");
    // Fonts are numbered from 1 in the order they are registered; the asserts pin the first and
    // third indices.
    const int font1 = w.registerFont(FontStyle{u"Arial", 9, false});
    const int font2 = w.registerFont(FontStyle{u"Arial", 9, true});
    const int font3 = w.registerFont(FontStyle{u"Arial", 12, true});
    ASSERT_EQ(font1, 1);
    ASSERT_EQ(font3, 3);
    // The four margins come back from xlrd's margins() in the same order they are passed here.
    w.setMargins(0.6, 0.4, 0.3, 0.4);
    w.setHeaderFooter("", "");
    // Widths are given in characters and stored in 256ths: 5 becomes 1280 and 30.5 becomes
    // int(30.5 * 256).
    w.setColumnWidth(1, 5);
    w.setColumnWidth(2, 30.5);

    // Font, borders and alignment stay set until changed, so the three body numbers on row 4 all
    // get font1, right alignment and left+bottom borders.
    w.setFont(font3);
    w.writeText(1, 2, "LISTA CU RAMĂŞIŢE ȘI ȚĂRI");
    w.setFont(font2);
    w.setBorders(BorderAll);
    w.setAlignment(Alignment::Heading);
    w.writeText(3, 1, "Nr crt");
    w.setFont(font1);
    w.setAlignment(Alignment::Right);
    w.setBorders(BorderLeft | BorderBottom);
    w.writeNumber(4, 1, 1);
    w.writeNumber(4, 3, 1234.56);
    w.writeNumber(4, 4, -7.25e9);
    // The fill-aligned "-" is written with no borders; xlrd reports Fill as hor_align 4.
    w.setAlignment(Alignment::Fill);
    w.setBorders(BorderNone);
    w.writeText(4, 2, "-");
    w.setAlignment(Alignment::General);
    // C3 is empty and C4 holds 1234.56, so the cached SUM that xlrd reads is 1234.56.
    w.writeFormula(5, 3, "SUM(C3:C4)");
    // The arguments are the first row, last row, first column and last column, all inclusive and
    // counted from 1. xlrd shows them as (0, 1, 1, 5), with its upper bounds exclusive.
    w.merge(1, 2, 1, 5);
    w.save();

    // An empty result means xlrd opened the file and every check passed.
    const std::string problems = xlrdCheck(w.file(), R"(
check(sh.name == 'Lista', sh.name)
check(v(0, 1) == 'LISTA CU RAMĂŞIŢE ȘI ȚĂRI', repr(v(0, 1)))
check(font(0, 1).name == 'Arial' and font(0, 1).height == 240 and font(0, 1).bold, 'title font')
check(font(2, 0).height == 180 and font(2, 0).bold, 'heading font')
check(font(3, 0).height == 180 and not font(3, 0).bold, 'body font')
h = xf(2, 0)
check(h.alignment.hor_align == 2 and h.alignment.vert_align == 1 and h.alignment.text_wrapped == 1, 'heading alignment')
b = h.border
check((b.top_line_style, b.bottom_line_style, b.left_line_style, b.right_line_style) == (1, 1, 1, 1), 'all borders')
b = xf(3, 0).border
check((b.top_line_style, b.bottom_line_style, b.left_line_style, b.right_line_style) == (0, 1, 1, 0), 'left+bottom')
check(xf(3, 0).alignment.hor_align == 3, 'right')
check(xf(3, 1).alignment.hor_align == 4, 'fill')
check(v(3, 0) == 1 and v(3, 2) == 1234.56 and v(3, 3) == -7.25e9, [v(3, 0), v(3, 2), v(3, 3)])
check(sh.cell_type(3, 2) == xlrd.XL_CELL_NUMBER, 'number cell')
check(v(4, 2) == 1234.56, 'cached SUM result %r' % v(4, 2))
check(formulas()[(4, 2)] == 'SUM(C3:C4)', formulas())
check(sh.colinfo_map[0].width == 5 * 256 and sh.colinfo_map[1].width == int(30.5 * 256), 'widths')
check(margins() == (0.6, 0.4, 0.3, 0.4), margins())
check(header_footer() == (b'', b''), header_footer())
check(sh.merged_cells == [(0, 1, 1, 5)], sh.merged_cells)
)");
    EXPECT_EQ(problems, "");
}

TEST(SheetWriter, UnregisteredFontIsRefused)
{
    TempDir dir;
    SheetWriter w(dir / "x.xls");
    // Only registered font indices are accepted, and a formula that does not compile throws when
    // it is written, not at save.
    EXPECT_THROW(w.setFont(1), XlsError);
    EXPECT_THROW(w.writeFormula(1, 1, "SUM(A1:"), XlsError);
}

TEST(SheetWriter, DateFormatShowsDayNumbersAsDates)
{
    TempDir dir;
    SheetWriter w(dir / "d.xls");
    // The number format applies to the numbers written after it, which xlrd then types as dates;
    // the empty format returns to plain numbers.
    w.setNumberFormat("dd.mm.yyyy");
    w.writeNumber(1, 1, 41275); // 01.01.2013
    w.setNumberFormat("");
    w.writeNumber(1, 2, 41275);
    w.save();
    EXPECT_EQ(xlrdCheck(w.file(), R"(
check(fmt(0, 0) == 'dd.mm.yyyy', fmt(0, 0))
check(sh.cell_type(0, 0) == xlrd.XL_CELL_DATE, 'date cell')
check(xlrd.xldate_as_tuple(v(0, 0), 0)[:3] == (2013, 1, 1), 'date value')
check(sh.cell_type(0, 1) == xlrd.XL_CELL_NUMBER, 'plain number')
)"), "");
}

} // namespace
