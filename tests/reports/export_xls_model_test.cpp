// Filling templates: a template written by another program (xlwt) is filled from records
// and the result is read back by xlrd; header markers, the record row, running numbers,
// dates, totals and the empty query.

#include "reports/export_xls_model.h"
#include "scripted_interaction.h"
#include "temp_dir.h"
#include "xlrd_check.h"

#include "reports/result_set_rows.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace kadrela::reports;
using kadrela::testing::runPython;
using kadrela::testing::ScriptedInteraction;
using kadrela::testing::TempDir;
using kadrela::testing::xlrdCheck;

namespace {

// Row 1 title, row 2 " #perioada " (twice), row 4 headings, row 5 the record row,
// row 6 totals summing from the heading row to the record row, row 8 "#Contabil".
const char *const TemplateProgram = R"(
import xlwt
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet('Lista')
bold = xlwt.easyxf('font: name Arial, bold on')
box = xlwt.easyxf('borders: left thin, right thin, top thin, bottom thin')
money = xlwt.easyxf('borders: left thin, right thin, top thin, bottom thin', num_format_str='#,##0')
day = xlwt.easyxf('borders: left thin, right thin, top thin, bottom thin', num_format_str='dd.mm.yyyy')
ws.write(0, 0, 'LISTA ÎNCASĂRILOR', bold)
ws.write(1, 0, ' #perioada ')
ws.write(1, 4, '#PERIOADA')
for c, h in enumerate(['Nr', 'Nume', 'Suma', 'Data', 'Ziua', 'Dublu', 'Lipsa']):
    ws.write(3, c, h, bold)
ws.write(4, 0, '%nrcrt', box)
ws.write(4, 1, '  #numep ', box)
ws.write(4, 2, '#SUMA', money)
ws.write(4, 3, '#DATAI', day)
ws.write(4, 4, '#DATAI', box)
ws.write(4, 5, xlwt.Formula('C5*2'), money)
ws.write(4, 6, '#NUEXISTA', box)
ws.write(4, 8, ' #dbf ')
ws.write(5, 1, 'TOTAL', bold)
ws.write(5, 2, xlwt.Formula('SUM(C4:C5)'), money)
ws.write(5, 5, xlwt.Formula('SUM(F4:F5)'), money)
ws.write(7, 1, '#Contabil')
ws.write(7, 2, '#SOLD')
wb.save('model.xls')
)";

// Each test gets a fresh folder, and result files RapN.xls are written to that same folder.
struct Fixture {
    TempDir dir;
    ScriptedInteraction interaction;
    ExportXLSModel model{dir.path(), interaction};
    std::filesystem::path templateFile = dir / "model.xls";
    // The constructor runs the xlwt program, so model.xls exists before a test opens it; an empty
    // answer from runPython means it ran without errors.
    Fixture() { EXPECT_EQ(runPython(dir.path(), TemplateProgram), ""); }
};

// Odd indices give "Popescu Ştefan", even ones "Ionescu Ana", numbered from 1. Suma is 100·(i+1),
// DATAI is day 41275 + i and NOTA is empty.
MemoryRows people(int count)
{
    std::vector<std::vector<FieldValue>> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({std::string(i % 2 ? "Popescu Ştefan " : "Ionescu Ana ") + std::to_string(i + 1),
                        kadrela::reports::lei(100 * (i + 1)), double(41275 + i), std::monostate{}}); // Suma as money
    // The field names differ in case and blanks from the template markers ('  #numep ', '#SUMA'),
    // and the checks show they still match.
    return MemoryRows({"NUMEP", "Suma", "DATAI", "NOTA"}, std::move(rows));
}

TEST(ExportXLSModel, FillsATemplateWrittenByAnotherProgram)
{
    Fixture f;
    ASSERT_TRUE(f.model.OpenTemplate(f.templateFile));
    // The marker also matches ' #perioada ' in lowercase with blanks, so both cells receive the
    // text.
    f.model.SetMarkerText("#PERIOADA", "perioada 01.01.2013 - 31.01.2013");
    f.model.SetMarkerText("#contabil", "Ana Pop");
    // The scaled value 12505000 is read back as 1250.5.
    f.model.SetMarkerNumber("#SOLD", kadrela::base::Decimal::fromScaled(12505000));
    // A marker that is not in the template is ignored.
    f.model.SetMarkerText("#ABSENT", "ignored");
    MemoryRows rows = people(3);
    rows.first();
    // FillRows reads from the first record and gives back this position, 1.
    rows.next(); // the list's cursor stands on the second record
    std::vector<int> progress;
    // The callback gets the 1-based count of records written so far.
    f.model.setRecordCallback([&](int n) { progress.push_back(n); });
    f.model.FillRows(rows);
    EXPECT_EQ(rows.position(), 1) << "the query's position is given back";
    EXPECT_EQ(progress, (std::vector<int>{1, 2, 3}));
    // Saves under the first free RapN.xls name, hands the file to the interaction to open, and
    // leaves the model closed.
    const auto result = f.model.SaveAndOpen();
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, f.dir / "Rap0.xls");
    EXPECT_EQ(f.interaction.opened, (std::vector<std::filesystem::path>{f.dir / "Rap0.xls"}));
    EXPECT_FALSE(f.model.isOpen());

    // Record row 4 is copied to rows 4 to 6, so rows below it move down by 2. SUM(C4:C5) becomes
    // SUM(C4:C7) = 100 + 200 + 300 = 600, and column F doubles it to 1200.
    EXPECT_EQ(xlrdCheck(*result, R"(
check(v(1, 0) == 'perioada 01.01.2013 - 31.01.2013' and v(1, 4) == v(1, 0), 'every marker cell is set')
check(v(0, 0) == 'LISTA ÎNCASĂRILOR', v(0, 0))
check([v(r, 0) for r in range(4, 7)] == [1, 2, 3], 'running numbers as numbers')
check([v(r, 1) for r in range(4, 7)] == ['Ionescu Ana 1', 'Popescu Ştefan 2', 'Ionescu Ana 3'], [v(r, 1) for r in range(4, 7)])
check([v(r, 2) for r in range(4, 7)] == [100, 200, 300], 'numbers')
check(all(fmt(r, 2) == '#,##0' and xf(r, 2).border.left_line_style == 1 for r in range(4, 7)), 'formats copied')
check(sh.cell_type(4, 3) == xlrd.XL_CELL_DATE and xlrd.xldate_as_tuple(v(5, 3), 0)[:3] == (2013, 1, 2), 'date by the cell format')
check(sh.cell_type(4, 4) == xlrd.XL_CELL_NUMBER and v(4, 4) == 41275, 'day number where the cell has no date format')
check([v(r, 6) for r in range(4, 7)] == ['#NUEXISTA'] * 3, 'unknown field marker stays')
check(v(4, 8) == '' and v(7, 8) == '', 'the #DBF cell is emptied')
f = formulas()
check(f[(4, 5)] == 'C5*2.0' and f[(6, 5)] == 'C7*2.0', f)
check(f[(7, 2)] == 'SUM(C4:C7)' and v(7, 2) == 600 and v(7, 5) == 1200, (f[(7, 2)], v(7, 2), v(7, 5)))
check(v(7, 1) == 'TOTAL' and v(9, 1) == 'Ana Pop' and v(9, 2) == 1250.5, 'rows below moved, header markers set')
check(sh.nrows == 10, sh.nrows)
)"),
              "");
}

TEST(ExportXLSModel, QueryWithoutRecordsRemovesTheRecordRowAndTotalsReadZero)
{
    Fixture f;
    ASSERT_TRUE(f.model.OpenTemplate(f.templateFile));
    MemoryRows rows = people(0);
    // With no records the record row is removed and the totals row moves up to index 4; SUM(C4:C4)
    // then covers only the heading, so it reads 0.
    f.model.FillRows(rows);
    const auto result = f.model.SaveAndOpen();
    ASSERT_TRUE(result);
    EXPECT_EQ(xlrdCheck(*result, R"(
check(v(4, 1) == 'TOTAL' and v(4, 2) == 0 and v(4, 5) == 0, [v(4, 1), v(4, 2), v(4, 5)])
check(formulas()[(4, 2)] == 'SUM(C4:C4)', formulas())
check(all(not str(v(4, c)).startswith(('#', '%')) for c in range(sh.ncols)), 'no markers left')
)"),
              "");
}

TEST(ExportXLSModel, ThousandsOfRecords)
{
    Fixture f;
    ASSERT_TRUE(f.model.OpenTemplate(f.templateFile));
    // The last record lands at index 5003, and the total is 100·5000·5001/2 = 1,250,250,000.
    MemoryRows rows = people(5000);
    f.model.FillRows(rows);
    const auto result = f.model.SaveAndOpen();
    ASSERT_TRUE(result);
    EXPECT_EQ(xlrdCheck(*result, R"(
check(v(5003, 0) == 5000 and v(5003, 2) == 500000 and v(5003, 1) == 'Popescu Ştefan 5000', 'last record')
check(v(5004, 2) == 100 * 5000 * 5001 / 2 and v(5004, 5) == 2 * v(5004, 2), v(5004, 2))
check(formulas()[(5004, 2)] == 'SUM(C4:C5004)', 'total range')
check(formulas()[(4003, 5)] == 'C4004*2.0', 'row formula of a copy')
)"),
              "");
}

TEST(ExportXLSModel, SheetWithoutRecordRowKeepsItsCellsAndTakesHeaderMarkers)
{
    Fixture f;
    // This template has no %nrcrt record row, so #NUMEP stays as text while header markers are
    // still replaced.
    ASSERT_EQ(runPython(f.dir.path(), R"(
import xlwt
wb = xlwt.Workbook()
ws = wb.add_sheet('T')
ws.write(0, 0, '#PRIMARIA')
ws.write(2, 1, '#N11')
ws.write(3, 1, '#NUMEP')
wb.save('fara.xls')
)"),
              "");
    ASSERT_TRUE(f.model.OpenTemplate(f.dir / "fara.xls"));
    f.model.SetMarkerText("#PRIMARIA", "Primaria Vladeni");
    f.model.SetMarkerNumber("#N11", kadrela::base::Decimal::fromInt(42));
    MemoryRows rows = people(2);
    f.model.FillRows(rows);
    const auto result = f.model.SaveAndOpen();
    ASSERT_TRUE(result);
    EXPECT_EQ(xlrdCheck(*result, R"(
check(v(0, 0) == 'Primaria Vladeni' and v(2, 1) == 42 and v(3, 1) == '#NUMEP' and sh.nrows == 4, sh.nrows)
)"),
              "");
}

TEST(ExportXLSModel, MissingOrUnreadableTemplatesAndNothingOpen)
{
    TempDir dir;
    ScriptedInteraction interaction;
    ExportXLSModel model(dir.path(), interaction);
    // A missing file makes OpenTemplate return false.
    EXPECT_FALSE(model.OpenTemplate(dir / "lipsa.xls"));
    EXPECT_FALSE(model.isOpen());
    EXPECT_FALSE(model.SaveAndOpen());
    MemoryRows rows = people(2);
    // With no template open, FillRows and SetMarkerText have no effect, and nothing is opened.
    model.FillRows(rows); // nothing open: nothing happens
    model.SetMarkerText("#X", "y");
    EXPECT_TRUE(interaction.opened.empty());

    // A text file with an .xls name makes OpenTemplate throw XlsError instead of returning false,
    // and the model stays closed.
    std::ofstream(dir / "text.xls") << "ROL;NUMEP\n1;Pop\n";
    EXPECT_THROW(model.OpenTemplate(dir / "text.xls"), kadrela::xls::XlsError);
    EXPECT_FALSE(model.isOpen());
}

// When all 101 result names are taken by files in use, nothing is saved or opened.
TEST(ExportXLSModel, NoFreeResultNameClosesWithoutSaving)
{
    Fixture f;
    // LibreOffice's lock files mark a spreadsheet as open in another program.
    for (int i = 0; i <= 100; ++i) {
        // Rap0 to Rap100 each get a lock file, so no result name is free.
        const std::string name = "Rap" + std::to_string(i) + ".xls";
        std::ofstream(f.dir / name) << "x";
        std::ofstream(f.dir / (".~lock." + name + "#")) << "x";
    }
    ASSERT_TRUE(f.model.OpenTemplate(f.templateFile));
    EXPECT_FALSE(f.model.SaveAndOpen());
    EXPECT_FALSE(f.model.isOpen());
    EXPECT_TRUE(f.interaction.opened.empty());
}

// An engine result: texts as texts (without the padding of character fields), numbers as
// numbers, dates as day numbers, NULL empty.
TEST(ExportXLSModel, FillsFromAnEngineResultSet)
{
    using kadrela::engine::Value;
    Fixture f;
    // Two records of three fields; the second has SUMA and DATAI as NULL.
    kadrela::engine::ResultSet result({"NUMEP", "SUMA", "DATAI"},
                                      {Value::text("Pop Ion"), Value::number(12.5), Value::date(kadrela::base::Date::fromDayNumber(41300)),
                                       Value::text("Rus Ana      "), Value(), Value()});
    // The cursor is put on the last record, index 1, which FillRows must give back.
    result.last();
    ASSERT_TRUE(f.model.OpenTemplate(f.templateFile));
    f.model.FillRows(result);
    EXPECT_EQ(result.position(), 1);
    const auto saved = f.model.SaveAndOpen();
    ASSERT_TRUE(saved);
    // Column 4 has no date format, so DATAI shows as day number 41300. The total 12.5 counts only
    // the first record, since the second has NULL.
    EXPECT_EQ(xlrdCheck(*saved, R"(
check([v(4, 1), v(4, 2), v(4, 4)] == ['Pop Ion', 12.5, 41300], [v(4, 1), v(4, 2), v(4, 4)])
check(sh.cell_type(5, 2) == xlrd.XL_CELL_BLANK and fmt(5, 2) == '#,##0', 'NULL leaves the formatted cell empty')
check(v(6, 2) == 12.5, v(6, 2))
check(v(5, 1) == 'Rus Ana', 'a padded character field loses its blanks: %r' % v(5, 1))
)"),
              "");
}

} // namespace
