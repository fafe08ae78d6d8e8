#pragma once
// Lists made from spreadsheet templates. A template holds the titles, headings, formats,
// page setup and totals; marker cells say where header values go ("#PRIMARIA") and which
// row is repeated once per record ("#DBF" marks it, "#NUMEP" names a field, "#NRCRT" or
// "%NRCRT" the running number). Calling order of a list:
//   OpenTemplate -> SetMarkerText / SetMarkerNumber -> FillRows -> SaveAndOpen.
// One workbook is open at a time; only its first worksheet is used.

#include "base/decimal.h"
#include "reports/row_source.h"
#include "storage/interaction.h"
#include "xls/xl_workbook.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kadrela::engine {
class ResultSet;
}

namespace kadrela::reports {

class ExportXLSModel {
public:
    // Results are saved in the application folder and opened through the interaction.
    ExportXLSModel(std::filesystem::path applicationFolder, storage::Interaction &interaction);

    // Loads the template when the file exists and makes its first worksheet active; false
    // (and nothing open) when it does not exist. A file that is not a workbook throws
    // xls::XlsError.
    bool OpenTemplate(const std::filesystem::path &file);
    // Every cell whose text, trimmed and in any case, equals the marker gets the value.
    void SetMarkerText(std::string_view marker, std::string_view text);
    // The amount stays exact up to the cell, which holds the double nearest to it.
    void SetMarkerNumber(std::string_view marker, base::Decimal amount);
    // Repeats the record row once per record of the query (see the .cpp); nothing happens
    // when no template is open, the query is not open, or the sheet has no "#DBF" cell.
    void FillRows(RowSource &rows);
    // The lists' usual case: the rows of an engine query.
    void FillRows(engine::ResultSet &query);
    // Saves the workbook as Rap<n>.xls in the application folder (first usable n from 0
    // to 100, by the working-name rule, never the template file itself), closes it and
    // opens the result; when no name is usable, only closes it. Returns the result's
    // path, or nullopt when nothing was saved.
    std::optional<std::filesystem::path> SaveAndOpen();
    // Saves the workbook under the given name and closes it, opening nothing (scripts).
    void saveAs(const std::filesystem::path &file);

    bool isOpen() const { return m_book != nullptr; }
    const std::filesystem::path &lastResult() const { return m_lastResult; }
    // Called after every record FillRows writes, with the number written so far (the
    // window pumps its messages and moves its progress bar there).
    void setRecordCallback(std::function<void(int)> callback) { m_onRecord = std::move(callback); }
    // The active sheet of the open workbook (null when none is open).
    xls::Sheet *activeSheet() { return m_sheet; }

private:
    void setMarker(std::string_view marker, const std::function<void(int, int)> &write);
    std::filesystem::path resultName() const;

    std::filesystem::path m_applicationFolder;
    storage::Interaction &m_interaction;
    std::unique_ptr<xls::Workbook> m_book;
    std::filesystem::path m_templateFile;
    xls::Sheet *m_sheet = nullptr;
    std::filesystem::path m_lastResult;
    std::function<void(int)> m_onRecord;
};

// Marker comparison: blanks trimmed at both ends, letters compared in capitals.
std::string normalizedMarker(std::string_view text);

} // namespace kadrela::reports
