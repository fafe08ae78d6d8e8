#pragma once
// Formula expressions as BIFF8 stores them (a token array in reverse Polish order): walking
// the tokens, moving their row references when rows are inserted or deleted, expanding a
// shared formula into one cell's own tokens, compiling the small syntax the free-form
// writer uses, and evaluating what the lists need (arithmetic, SUM, MIN, MAX, ROUND, ABS)
// so that the cached results readers show are right.

#include "xls/xl_bytes.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kadrela::xls {

// Error codes of cells and formula results.
enum ErrorCode : uint8_t { ErrNull = 0x00, ErrDiv0 = 0x07, ErrValue = 0x0F, ErrRef = 0x17, ErrName = 0x1D, ErrNum = 0x24, ErrNA = 0x2A };
std::string errorText(uint8_t code);

// Which coordinate of the references a mapping moves.
enum class Axis { Rows, Columns };

// Where a row reference goes (a column reference when the axis is Columns); nullopt turns
// it into #REF!.
struct RowMapping {
    std::function<std::optional<int>(int row)> ref;
    std::function<std::optional<std::pair<int, int>>(int first, int last)> area;
    // Whether plain references (in formulas of the sheet itself) are moved.
    bool plain = true;
    // Whether a 3-D reference's EXTERNSHEET index names the sheet; null: none does.
    std::function<bool(uint16_t ixti)> names3d;
    Axis axis = Axis::Rows;
};

// Applies the mapping to the tokens: to plain references when `plain`, and to 3-D
// references that name the sheet; rows or columns by the mapping's axis. Returns false,
// changing nothing, when the tokens hold something we cannot walk.
bool remapRows(Bytes &tokens, const RowMapping &mapping);

// Turns the tokens of a shared formula (relative references as offsets) into the tokens
// of the member cell at (row, col). Returns nullopt when the tokens cannot be walked.
std::optional<Bytes> expandSharedFormula(const Bytes &shared, int row, int col);

// The anchor (row, column) of a formula that is only a tExp token, as members of shared
// and array formulas are.
std::optional<std::pair<int, int>> expAnchor(const Bytes &tokens);

// Compiles "SUM(D5:D9)", "C5+D5-E5-F5", "(A1+2)*B$3"; cell names as in Excel (A1 style,
// "$" for absolute parts). Throws XlsError on text it does not understand.
Bytes compileFormula(std::string_view text);

struct EvalValue {
    enum Kind { Empty, Number, Text, Boolean, Error } kind = Empty;
    double number = 0;
    std::u16string text;
    uint8_t code = 0; // boolean value or error code
};

using CellValueFn = std::function<EvalValue(int row, int col)>;
// A cell of the sheet an EXTERNSHEET index names; nullopt when the index names no sheet
// of this workbook (a row of -1 only asks that).
using SheetCellValueFn = std::function<std::optional<EvalValue>(uint16_t ixti, int row, int col)>;

// Evaluates the tokens; nullopt when they use something we do not evaluate. Cells beyond
// lastRow / lastCol are known to be empty, so ranges are only walked up to them.
std::optional<EvalValue> evaluateFormula(const Bytes &tokens, const CellValueFn &cellValue, int lastRow = 65535,
                                         int lastCol = 255, const SheetCellValueFn &sheetCellValue = {});

// Stores a result into a FORMULA record's 8-byte result field (and the text for strings).
void storeResult(const EvalValue &value, Bytes &result, std::u16string &stringResult);

} // namespace kadrela::xls
