#pragma once
// An Excel 97 (BIFF8) workbook held in memory. The root object, Workbook, owns what the
// sheets share: the shared-string table, fonts, number formats and cell formats (XF).
// Records we do not interpret are kept as they were read and written back unchanged, so
// a template retouched in Excel or LibreOffice keeps its page setup, styles, pictures and
// everything else when we fill it. What we do interpret:
//   globals: FONT, FORMAT, XF (appended to by the free-form writer), BOUNDSHEET (offsets
//            recomputed), SST and EXTSST (rebuilt);
//   worksheets: DIMENSIONS (recomputed), ROW and every cell record (rebuilt as one cell
//            table; INDEX and DBCELL are dropped, as they only speed up Excel's loading),
//            MERGEDCELLS (rebuilt), shared formulas (expanded into each cell).
// Rows and columns are counted from 0 here; the free-form writer counts from 1.

#include "xls/xl_bytes.h"
#include "xls/xl_compound.h"
#include "xls/xl_stream.h"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace kadrela::xls {

constexpr int MaxRows = 65536;
constexpr int MaxColumns = 256;

struct Formula {
    Bytes tokens;                // the parsed expression (rgce), references as stored
    Bytes extra;                 // data that follows the expression (array constants)
    uint16_t flags = 0x0002;     // 0x02: recalculate on load
    Bytes result = Bytes(8, 0);  // the cached result as stored (a number, or a marked kind)
    std::u16string stringResult; // the cached text when the result is a string
    std::optional<Record> attached; // ARRAY or TABLEOP record owned by this (anchor) cell
};

enum class CellKind { Blank, Number, Text, Boolean, Error, Formula };

struct Cell {
    CellKind kind = CellKind::Blank;
    uint16_t xf = 15;
    double number = 0;           // Number
    uint32_t sst = 0;            // Text: index into the shared strings
    uint8_t code = 0;            // Boolean value or error code
    std::shared_ptr<Formula> formula; // Formula (never shared between cells: copied on copy)
};

struct RowFormat {
    uint16_t height = 255;       // twips; bit 15 set means the default height
    uint32_t flags = 0x100;
};

struct Row {
    std::optional<RowFormat> format; // the ROW record, when the row had one
    std::map<int, Cell> cells;
};

struct Range {
    int firstRow, lastRow, firstCol, lastCol;
    bool operator==(const Range &) const = default;
};

struct SharedString {
    std::u16string text;
    Bytes runs; // rich-text formatting runs, 4 bytes each, kept as read
};

class Workbook;

class Sheet {
public:
    explicit Sheet(Workbook &book, std::u16string name) : m_book(&book), m_name(std::move(name)) {}

    const std::u16string &name() const { return m_name; }
    // Last used row and column (-1 when the sheet holds no cells).
    int lastRow() const;
    int lastColumn() const;

    const Cell *cell(int row, int col) const;
    // The cell's value as text: strings as they are, numbers in their shortest form,
    // formulas by their cached result, booleans TRUE/FALSE, errors as #REF! and the like.
    std::string text(int row, int col) const;
    // Writes a text or a number keeping the cell's format (a new cell gets the row's or
    // the default format); a formula in the cell is replaced.
    void setText(int row, int col, std::string_view utf8);
    void setNumber(int row, int col, double value);
    // A formula in the writer's small syntax ("SUM(D5:D9)", "C5+D5-E5"); throws on bad text.
    void setFormula(int row, int col, std::string_view expression);
    void setFormat(int row, int col, uint16_t xf);
    void clearCell(int row, int col);

    // Inserts `count` copies of row `row` at that position, the original moving down by
    // `count`. Copies keep formats, row height, merged cells and formulas; references to
    // rows below move; ranges from above that reach the copied row grow with it.
    void insertRowCopies(int row, int count);
    // Deletes a row: cells below move up, references to it become #REF!, ranges that hold
    // it shrink.
    void deleteRow(int row);
    // Inserts `count` copies of the `width` columns from `firstCol` just right of them: the
    // columns stay, copy k (1..count) stands at firstCol + k * width. Copies keep formats,
    // column widths, merged cells and formulas, their references to the copied columns
    // pointing at their own; references right of them move right; ranges that reach the
    // last copied column from the left grow over the copies. Throws XlsError, changing
    // nothing, when a cell would pass the 256th column.
    void insertColumnCopies(int firstCol, int width, int count);

    std::vector<Range> &mergedCells() { return m_merged; }
    const std::vector<Range> &mergedCells() const { return m_merged; }

    // Page and column settings used by the free-form writer.
    void setColumnWidth(int col, double characters);
    void setMargins(double left, double right, double top, double bottom);
    void setHeaderFooter(std::u16string header, std::u16string footer);
    void setLandscape(bool landscape);

    // Recomputes the cached result of every formula we can evaluate.
    void recalculate();

    // Internals shared by the import and export code.
    std::vector<Row> &rows() { return m_rows; }
    const std::vector<Row> &rows() const { return m_rows; }
    Row &row(int r);
    std::vector<Record> &before() { return m_before; }
    std::vector<Record> &after() { return m_after; }
    const std::vector<Record> &before() const { return m_before; }
    const std::vector<Record> &after() const { return m_after; }
    Bytes serialize() const;

private:
    friend class Workbook;
    Cell &touch(int row, int col);
    void replaceRecord(std::vector<Record> &list, uint16_t id, Record record, uint16_t insertBefore);
    void remapRangeRecords(const struct RowMapping &mapping);

    Workbook *m_book;
    std::u16string m_name;
    std::vector<Row> m_rows;
    std::vector<Range> m_merged;
    std::vector<Record> m_before; // records before the cell table (settings, page setup, columns)
    std::vector<Record> m_after;  // records after it (drawings, window, selection, ...)
};

enum class HAlign : uint8_t { General = 0, Left = 1, Centre = 2, Right = 3, Fill = 4, Justify = 5, CentreAcross = 6 };
enum class VAlign : uint8_t { Top = 0, Centre = 1, Bottom = 2 };
enum Border : uint8_t { BorderNone = 0, BorderLeft = 1, BorderRight = 2, BorderTop = 4, BorderBottom = 8, BorderAll = 15 };

struct FontStyle {
    std::u16string name = u"Arial";
    double points = 10;
    bool bold = false;
    bool italic = false;
    bool operator==(const FontStyle &) const = default;
};

struct CellStyle {
    uint16_t font = 0;           // a font index as returned by addFont (0 is the default)
    uint16_t format = 0;         // a number format index (0 General)
    HAlign horizontal = HAlign::General;
    VAlign vertical = VAlign::Bottom;
    bool wrap = false;
    uint8_t borders = BorderNone;
    bool operator==(const CellStyle &) const = default;
};

class Workbook {
public:
    // A new workbook with one empty sheet and the records every workbook needs.
    Workbook();
    explicit Workbook(const std::u16string &firstSheetName);
    static Workbook load(const std::filesystem::path &file);
    static Workbook parse(const Bytes &file);
    Workbook(Workbook &&) noexcept;
    Workbook &operator=(Workbook &&) noexcept;
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;
    ~Workbook();

    // Writes the workbook (formulas recalculated); written to a temporary name first, so
    // a failure leaves no half-written file.
    void save(const std::filesystem::path &file);
    Bytes serialize();

    size_t sheetCount() const { return m_sheets.size(); }
    Sheet &sheet(size_t index);
    // Appends an empty worksheet after the last sheet (a list too long for one sheet's
    // 65,536 rows goes on in the next).
    Sheet &addSheet(const std::u16string &name);
    const Sheet &sheet(size_t index) const;

    // Shared strings (appended; existing indexes never change). Texts longer than the
    // 32767 characters a cell can hold are cut there.
    uint32_t addString(std::u16string text);
    const SharedString &string(uint32_t index) const;

    // Formatting: each returns the new index to put in cells.
    uint16_t addFont(const FontStyle &font);
    uint16_t addNumberFormat(const std::u16string &code);
    uint16_t addXf(const CellStyle &xf);
    size_t xfCount() const;
    // The number format of a cell format, or -1 when unknown.
    int xfNumberFormat(uint16_t xf) const;

    // Internals for the import and export code.
    std::vector<Record> &globals() { return m_globals; }
    std::vector<SharedString> &strings() { return m_strings; }
    struct SheetSlot {
        std::unique_ptr<Sheet> sheet; // parsed worksheet, or
        std::vector<Record> raw;      // any other kind of sheet, kept as read (BOF .. EOF)
    };
    // One slot per BOUNDSHEET record of the globals, in the same order.
    std::vector<SheetSlot> &slots() { return m_sheets; }
    CompoundFile &container() { return m_container; }

    // References from outside a sheet's own cells follow its row changes: 3-D references
    // in other sheets' formulas and in defined names (print area, print titles).
    void remapReferencesTo(const Sheet &sheet, const struct RowMapping &mapping);
    // The sheet each EXTERNSHEET entry names in this workbook (null: another workbook or
    // several sheets).
    std::vector<const Sheet *> externSheets() const;
    // Whether an EXTERNSHEET index names this sheet of this workbook.
    std::function<bool(uint16_t)> externSheetPredicate(const Sheet &sheet) const;

private:
    void buildDefaultGlobals(const std::u16string &sheetName);
    std::unique_ptr<Sheet> newWorksheet(const std::u16string &sheetName, bool selected);
    void insertGlobal(uint16_t id, Bytes data);

    std::vector<Record> m_globals;
    std::vector<SharedString> m_strings;
    std::unordered_map<std::u16string, uint32_t> m_stringIndex;
    std::vector<SheetSlot> m_sheets;
    CompoundFile m_container; // the other streams of a file we read, kept as they were
};

} // namespace kadrela::xls
