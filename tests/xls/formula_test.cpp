// Cached results: readers such as xlrd show only the result stored with a formula, so the
// evaluator must agree with a spreadsheet program on what the lists use. Cells: A1 10,
// A2 2.5, A3 "abc", A4 "7", A5 blank, B1 TRUE, B2 #N/A.

#include "xls/xl_formula.h"
#include "xls/xl_unicode.h"
#include "xls/xl_workbook.h"
#include "xlrd_check.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <pthread.h>

using namespace kadrela::xls;

namespace {

EvalValue cellAt(int row, int col)
{
    EvalValue v;
    if (col == 0 && row == 0)
        v.kind = EvalValue::Number, v.number = 10;
    else if (col == 0 && row == 1)
        v.kind = EvalValue::Number, v.number = 2.5;
    else if (col == 0 && row == 2)
        v.kind = EvalValue::Text, v.text = u"abc";
    else if (col == 0 && row == 3)
        v.kind = EvalValue::Text, v.text = u"7";
    else if (col == 1 && row == 0)
        v.kind = EvalValue::Boolean, v.code = 1;
    else if (col == 1 && row == 1)
        v.kind = EvalValue::Error, v.code = ErrNA;
    return v;
}

std::string show(const std::optional<EvalValue> &v)
{
    if (!v)
        return "unsupported";
    switch (v->kind) {
    case EvalValue::Number: {
        std::string s = std::to_string(v->number);
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.')
            s.pop_back();
        return s;
    }
    case EvalValue::Text: return "'" + utf16ToUtf8(v->text) + "'";
    case EvalValue::Boolean: return v->code ? "TRUE" : "FALSE";
    case EvalValue::Error: return errorText(v->code);
    case EvalValue::Empty: return "empty";
    }
    return "?";
}

TEST(Formula, EvaluatesWhatTheListsUse)
{
    const std::pair<const char *, const char *> cases[] = {
        {"A1+A2*2", "15"},
        {"(A1+A2)*2", "25"},
        {"-A1+A5", "-10"},          // a blank counts as 0
        {"A1/A5", "#DIV/0!"},
        {"A1+A3", "#VALUE!"},       // text that is not a number
        {"A1+A4", "17"},            // text that is one
        {"A1+B1", "11"},            // TRUE is 1
        {"A1+B2", "#N/A"},          // errors travel
        {"SUM(A1:A5)", "12.5"},     // texts and blanks in a range are skipped
        {"SUM(A1:A2,A4,3)", "15.5"}, // a referenced text is skipped even alone
        {"SUM(A3:A3)", "0"},
        {"SUM(A1:B2)", "#N/A"},
        {"MIN(A1:A2)", "2.5"},
        {"MAX(A1:A5,20)", "20"},
        {"A5", "0"},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(show(evaluateFormula(compileFormula(text), cellAt)), expected) << text;
}

TEST(Formula, TokensOtherProgramsWrite)
{
    // SUM with one argument as LibreOffice writes it: an area and tAttrSum.
    const Bytes attrSum = {0x25, 0x00, 0x00, 0x04, 0x00, 0x00, 0xC0, 0x00, 0xC0, 0x19, 0x10, 0x00, 0x00};
    EXPECT_EQ(show(evaluateFormula(attrSum, cellAt)), "12.5");
    // ROUND(A2, 0) and ABS(-A1) as fixed-argument functions.
    const Bytes round = {0x44, 0x01, 0x00, 0x00, 0xC0, 0x1E, 0x00, 0x00, 0x41, 0x1B, 0x00};
    EXPECT_EQ(show(evaluateFormula(round, cellAt)), "3");
    const Bytes abs = {0x44, 0x00, 0x00, 0x00, 0xC0, 0x13, 0x41, 0x18, 0x00};
    EXPECT_EQ(show(evaluateFormula(abs, cellAt)), "10");
    // A text constant and an unknown function (here NOW()): left to the spreadsheet program.
    const Bytes str = {0x17, 0x03, 0x00, 'l', 'e', 'i'};
    EXPECT_EQ(show(evaluateFormula(str, cellAt)), "'lei'");
    const Bytes now = {0x41, 0x4A, 0x00};
    EXPECT_EQ(show(evaluateFormula(now, cellAt)), "unsupported");
    // Truncated or unknown tokens are not walked, and not remapped either.
    Bytes cut = {0x25, 0x00, 0x00};
    EXPECT_EQ(show(evaluateFormula(cut, cellAt)), "unsupported");
    const RowMapping shift{[](int r) -> std::optional<int> { return r + 1; },
                           [](int a, int b) -> std::optional<std::pair<int, int>> { return std::make_pair(a + 1, b + 1); },
                           true, {}};
    EXPECT_FALSE(remapRows(cut, shift));
    EXPECT_EQ(cut, (Bytes{0x25, 0x00, 0x00}));
}

// Cells of another sheet of the workbook by 3-D reference (its cells hold row*10+col+1),
// and the operators the lists' own formulas do not use.
TEST(Formula, OtherSheetsAndTheRemainingOperators)
{
    const SheetCellValueFn sheets = [](uint16_t ixti, int row, int col) -> std::optional<EvalValue> {
        if (ixti != 1)
            return std::nullopt; // a sheet of another workbook
        EvalValue v;
        if (row >= 0)
            v.kind = EvalValue::Number, v.number = row * 10 + col + 1;
        return v;
    };
    const std::pair<Bytes, const char *> cases[] = {
        {{0x3A, 0x01, 0x00, 0x02, 0x00, 0x01, 0xC0}, "22"}, // Foaie!B3
        // SUM(Foaie!A3:B2): the rows given upside down
        {{0x3B, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0xC0, 0x01, 0xC0, 0x19, 0x10, 0x00, 0x00}, "66"},
        {{0x3A, 0x02, 0x00, 0x00, 0x00, 0x00, 0xC0}, "unsupported"},
        {{0x1E, 0x32, 0x00, 0x14}, "0.5"},                 // 50%
        {{0x1E, 0x02, 0x00, 0x1E, 0x03, 0x00, 0x07}, "8"}, // 2^3
        {{0x1E, 0x02, 0x00, 0x13, 0x12}, "-2"},            // +-2
    };
    for (const auto &[tokens, expected] : cases)
        EXPECT_EQ(show(evaluateFormula(tokens, cellAt, 65535, 255, sheets)), expected) << expected;
}

TEST(Formula, TextTheCompilerRefuses)
{
    for (const char *text : {"", "SUM(", "A1+", "FOO(A1)", "A0", "IV1+IW1", "A1:", "1 2", "A65537"})
        EXPECT_THROW(compileFormula(text), XlsError) << text;
}

// Cached results that are texts, booleans and errors are stored the way readers expect.
TEST(Formula, CachedResultKindsReadBackInXlrd)
{
    kadrela::testing::TempDir dir;
    Workbook book;
    Sheet &s = book.sheet(0);
    s.setNumber(0, 0, 4);
    s.setText(1, 0, "x");
    s.setFormula(0, 1, "A1/0");
    s.setFormula(1, 1, "A1+A2");
    s.setFormula(2, 1, "SUM(A1:A2)*1.5");
    s.setFormula(3, 1, "0");
    s.rows()[3].cells[1].formula->tokens = {0x17, 0x04, 0x01, 'l', 0, 'e', 0, 'i', 0, 0x03, 0x01}; // "leiă" wide
    s.setFormula(4, 1, "0");
    s.rows()[4].cells[1].formula->tokens = {0x17, 0x00, 0x00}; // ""
    book.save(dir / "r.xls");
    EXPECT_EQ(kadrela::testing::xlrdCheck(dir / "r.xls", R"(
check(sh.cell_type(0, 1) == xlrd.XL_CELL_ERROR and v(0, 1) == 0x07, (sh.cell_type(0, 1), v(0, 1)))
check(sh.cell_type(1, 1) == xlrd.XL_CELL_ERROR and v(1, 1) == 0x0F, 'VALUE')
check(v(2, 1) == 6, v(2, 1))
check(sh.cell_type(3, 1) == xlrd.XL_CELL_TEXT and v(3, 1) == 'leiă', repr(v(3, 1)))
check(sh.cell_type(4, 1) == xlrd.XL_CELL_TEXT and v(4, 1) == '', repr(v(4, 1)))
)"),
              "");
}

// A chain 20,000 cells long that runs upwards (each cell adds one to the cell below it,
// so the first cell evaluated needs all the others), recalculated on a thread with a
// 256 KB stack: every result is computed, none left to the cached value, and nothing
// overflows.
TEST(Formula, LongChainsRecalculateOnASmallStack)
{
    constexpr int Rows = 20000;
    Workbook book;
    Sheet &s = book.sheet(0);
    for (int r = 0; r + 1 < Rows; ++r)
        s.setFormula(r, 0, "A" + std::to_string(r + 2) + "+1");
    s.setNumber(Rows - 1, 0, 1);
    s.setFormula(0, 1, "SUM(A1:A" + std::to_string(Rows) + ")");
    s.setFormula(1, 1, "B3+1"); // a circle ends, left to the spreadsheet program
    s.setFormula(2, 1, "B2+1");

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto run = [](void *sheet) -> void * {
        static_cast<Sheet *>(sheet)->recalculate();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &s), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);

    EXPECT_EQ(s.text(0, 0), std::to_string(Rows));
    EXPECT_EQ(s.text(0, 1), std::to_string(static_cast<long long>(Rows) * (Rows + 1) / 2));
}

// A workbook made to be slow: 200 formulas each summing a whole used sheet (16.7 million
// cells). Recalculation stops reading past its budget: the first result is computed, the
// rest keep what the file stored for the spreadsheet program to recalculate, instead of
// reading cells for minutes.
TEST(Formula, RecalculationOfAWorkbookMadeToBeSlowStopsAtItsBudget)
{
    Workbook book;
    Sheet &s = book.sheet(0);
    s.setNumber(0, 0, 1);
    s.setNumber(65535, 254, 2);
    for (int r = 0; r < 200; ++r)
        s.setFormula(r, 255, "SUM(A1:IU65536)");
    s.recalculate();
    EXPECT_EQ(s.text(0, 255), "3");
    EXPECT_EQ(s.text(199, 255), "0");
}

} // namespace

