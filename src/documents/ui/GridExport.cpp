/*
 * Writes a grid's captions and rows into a new spreadsheet file and returns that file's path. The
 * file is named with base::workingName from the folder and stem. Row 1 holds the captions in bold
 * with borders and sets each column's width. The data starts at row 2 in the default font without
 * borders. Columns marked as numbers are written as numbers when their text parses, and as text
 * otherwise.
 */
#include "documents/ui/GridExport.h"

#include "base/files.h"
#include "xls/xl_writer.h"

#include <stdexcept>

namespace kadrela::documents::ui {

std::filesystem::path exportGrid(const std::filesystem::path &folder, const std::string &stem,
                                 const std::vector<GridColumn> &columns,
                                 const std::vector<std::vector<std::string>> &rows)
{
    // An empty path means no free name was found, so the export stops before any file is opened.
    const auto file = base::workingName(folder, stem, ".xls");
    if (file.empty())
        throw std::runtime_error("Nu exista un nume liber pentru fisierul " + stem + ".xls!");
    xls::SheetWriter sheet(file);
    const int bold = sheet.registerFont(xls::FontStyle{u"Arial", 10, true});
    sheet.setFont(bold);
    sheet.setBorders(xls::BorderAll);
    for (size_t c = 0; c < columns.size(); ++c) {
        // Sheet coordinates start at 1, so the cell at r = 0, c = 0 goes to row 2, column 1, under
        // its caption.
        const int col = static_cast<int>(c) + 1;
        sheet.writeText(1, col, columns[c].caption);
        sheet.setColumnWidth(col, columns[c].width);
    }
    sheet.setFont(0);
    sheet.setBorders(xls::BorderNone);
    for (size_t r = 0; r < rows.size(); ++r)
        for (size_t c = 0; c < rows[r].size() && c < columns.size(); ++c) {
            const int row = static_cast<int>(r) + 2, col = static_cast<int>(c) + 1;
            if (!columns[c].number) {
                sheet.writeText(row, col, rows[r][c]);
                continue;
            }
            try {
                // stod throws on text with no leading number, including an empty cell. Such a cell
                // is then written as text in its place.
                sheet.writeNumber(row, col, std::stod(rows[r][c]));
            } catch (const std::exception &) {
                sheet.writeText(row, col, rows[r][c]);
            }
        }
    sheet.save();
    return file;
}

} // namespace kadrela::documents::ui
