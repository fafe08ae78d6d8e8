#pragma once
// The free-form writer: a new workbook whose every cell the program writes itself, with
// a font, a border set and an alignment chosen per cell. Rows and columns count from 1.
// Fonts are registered and then chosen by index: 0 is the workbook's default (Arial 10),
// 1, 2, 3 ... the registered ones in order.

#include "xls/xl_workbook.h"

#include <filesystem>
#include <map>
#include <string>
#include <tuple>

namespace kadrela::xls {

enum class Alignment {
    General,
    Left,
    Right,
    Centre,
    Fill,
    // Column headings: centred both ways, wrapped over several lines when long.
    Heading,
};

class SheetWriter {
public:
    explicit SheetWriter(std::filesystem::path file, const std::string &sheetName = "Sheet1");

    const std::filesystem::path &file() const { return m_file; }
    int registerFont(const FontStyle &font);

    void setMargins(double left, double right, double top, double bottom);
    void setHeaderFooter(const std::string &header, const std::string &footer);
    void setColumnWidth(int col, double characters);
    void setLandscape(bool landscape);

    // What the next cells get.
    void setFont(int index);
    void setBorders(uint8_t borders);
    void setAlignment(Alignment alignment);
    void setNumberFormat(const std::string &code); // "" for General

    void writeText(int row, int col, const std::string &utf8);
    void writeNumber(int row, int col, double value);
    void writeFormula(int row, int col, const std::string &expression);
    // A blank cell that still carries the current borders and alignment.
    void writeBlank(int row, int col);
    void merge(int firstRow, int firstCol, int lastRow, int lastCol);

    void save();
    Workbook &workbook() { return m_book; }
    Sheet &sheet() { return m_book.sheet(0); }

private:
    uint16_t currentXf();

    std::filesystem::path m_file;
    Workbook m_book;
    std::vector<uint16_t> m_fonts{0};
    int m_font = 0;
    uint8_t m_borders = BorderNone;
    Alignment m_alignment = Alignment::General;
    uint16_t m_format = 0;
    std::map<std::tuple<int, uint8_t, int, uint16_t>, uint16_t> m_xfs;
};

} // namespace kadrela::xls
