/*
 * Turns the writer's 1-based cell calls into the sheet's 0-based calls, and turns the current
 * font, border, alignment and number-format choices into a cell format. The set methods only
 * change fields. Each write asks currentXf for the matching format, which is added to the workbook
 * on first use and cached by that combination, so cells styled alike share one XF. m_fonts maps
 * writer font indexes to workbook font indexes, starting with the default at 0.
 */
#include "xls/xl_writer.h"

#include "xls/xl_unicode.h"

namespace kadrela::xls {

SheetWriter::SheetWriter(std::filesystem::path file, const std::string &sheetName)
    : m_file(std::move(file)), m_book(utf8ToUtf16(sheetName))
{
}

int SheetWriter::registerFont(const FontStyle &font)
{
    // m_fonts already holds the default, so the first registered font gets index 1.
    m_fonts.push_back(m_book.addFont(font));
    return static_cast<int>(m_fonts.size()) - 1;
}

void SheetWriter::setMargins(double left, double right, double top, double bottom)
{
    sheet().setMargins(left, right, top, bottom);
}

void SheetWriter::setHeaderFooter(const std::string &header, const std::string &footer)
{
    sheet().setHeaderFooter(utf8ToUtf16(header), utf8ToUtf16(footer));
}

void SheetWriter::setColumnWidth(int col, double characters)
{
    sheet().setColumnWidth(col - 1, characters);
}

void SheetWriter::setLandscape(bool landscape)
{
    sheet().setLandscape(landscape);
}

void SheetWriter::setFont(int index)
{
    // Only registered indexes pass, which keeps currentXf's m_fonts lookup in range.
    if (index < 0 || index >= static_cast<int>(m_fonts.size()))
        throw XlsError("Font " + std::to_string(index) + " was not registered");
    m_font = index;
}

void SheetWriter::setBorders(uint8_t borders)
{
    // Only the four border bits are kept: 0x1F becomes 0x0F.
    m_borders = static_cast<uint8_t>(borders & BorderAll);
}

void SheetWriter::setAlignment(Alignment alignment)
{
    m_alignment = alignment;
}

void SheetWriter::setNumberFormat(const std::string &code)
{
    m_format = code.empty() ? 0 : m_book.addNumberFormat(utf8ToUtf16(code));
}

uint16_t SheetWriter::currentXf()
{
    // The number format is part of the key, so changing only the format still yields a separate
    // XF.
    const auto key = std::make_tuple(m_font, m_borders, static_cast<int>(m_alignment), m_format);
    if (const auto it = m_xfs.find(key); it != m_xfs.end())
        return it->second;
    CellStyle style;
    style.font = m_fonts[static_cast<size_t>(m_font)];
    style.format = m_format;
    style.borders = m_borders;
    switch (m_alignment) {
    case Alignment::General: break;
    case Alignment::Left: style.horizontal = HAlign::Left; break;
    case Alignment::Right: style.horizontal = HAlign::Right; break;
    case Alignment::Centre: style.horizontal = HAlign::Centre; break;
    case Alignment::Fill: style.horizontal = HAlign::Fill; break;
    // Only Heading also sets the vertical alignment and wrap; the other cases keep Bottom and no
    // wrap.
    case Alignment::Heading:
        style.horizontal = HAlign::Centre;
        style.vertical = VAlign::Centre;
        style.wrap = true;
        break;
    }
    const uint16_t xf = m_book.addXf(style);
    m_xfs.emplace(key, xf);
    return xf;
}

void SheetWriter::writeText(int row, int col, const std::string &utf8)
{
    const uint16_t xf = currentXf();
    sheet().setText(row - 1, col - 1, utf8);
    // setText keeps the cell's old or default format, so the current format is applied after the
    // value.
    sheet().setFormat(row - 1, col - 1, xf);
}

void SheetWriter::writeNumber(int row, int col, double value)
{
    const uint16_t xf = currentXf();
    sheet().setNumber(row - 1, col - 1, value);
    sheet().setFormat(row - 1, col - 1, xf);
}

void SheetWriter::writeFormula(int row, int col, const std::string &expression)
{
    const uint16_t xf = currentXf();
    sheet().setFormula(row - 1, col - 1, expression);
    sheet().setFormat(row - 1, col - 1, xf);
}

void SheetWriter::writeBlank(int row, int col)
{
    const uint16_t xf = currentXf();
    sheet().clearCell(row - 1, col - 1);
    // The cell is cleared first and then given the format, so the blank cell keeps the current
    // borders and alignment.
    sheet().setFormat(row - 1, col - 1, xf);
}

void SheetWriter::merge(int firstRow, int firstCol, int lastRow, int lastCol)
{
    if (firstRow < 1 || firstCol < 1 || lastRow < firstRow || lastCol < firstCol || lastRow > MaxRows || lastCol > MaxColumns)
        throw XlsError("Invalid merged range");
    // Range's field order (rows, then columns) differs from merge's argument order.
    sheet().mergedCells().push_back(Range{firstRow - 1, lastRow - 1, firstCol - 1, lastCol - 1});
}

void SheetWriter::save()
{
    m_book.save(m_file);
}

} // namespace kadrela::xls
