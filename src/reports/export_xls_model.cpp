#include "reports/export_xls_model.h"

#include "base/files.h"

#include <vector>

namespace kadrela::reports {

std::string normalizedMarker(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    std::string out(text.substr(first, last - first + 1));
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

namespace {

// The text of a cell that holds a string; "" for numbers, formulas and empty cells.
std::string cellString(const xls::Sheet &sheet, int row, int col)
{
    const xls::Cell *c = sheet.cell(row, col);
    if (!c || c->kind != xls::CellKind::Text)
        return {};
    return sheet.text(row, col);
}

} // namespace

ExportXLSModel::ExportXLSModel(std::filesystem::path applicationFolder, storage::Interaction &interaction)
    : m_applicationFolder(std::move(applicationFolder)), m_interaction(interaction)
{
}

bool ExportXLSModel::OpenTemplate(const std::filesystem::path &file)
{
    m_book.reset();
    m_sheet = nullptr;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return false;
    auto book = std::make_unique<xls::Workbook>(xls::Workbook::load(file));
    xls::Sheet *first = nullptr;
    for (auto &slot : book->slots())
        if (slot.sheet) {
            first = slot.sheet.get();
            break;
        }
    if (!first)
        throw xls::XlsError(file.string() + ": the workbook has no worksheet");
    m_book = std::move(book);
    m_sheet = first;
    m_templateFile = file;
    return true;
}

void ExportXLSModel::setMarker(std::string_view marker, const std::function<void(int, int)> &write)
{
    if (!m_sheet)
        return;
    const std::string wanted = normalizedMarker(marker);
    const int lastRow = m_sheet->lastRow();
    const int lastCol = m_sheet->lastColumn();
    for (int r = 0; r <= lastRow; ++r)
        for (int c = 0; c <= lastCol; ++c)
            if (normalizedMarker(cellString(*m_sheet, r, c)) == wanted)
                write(r, c);
}

void ExportXLSModel::SetMarkerText(std::string_view marker, std::string_view text)
{
    setMarker(marker, [&](int r, int c) { m_sheet->setText(r, c, text); });
}

void ExportXLSModel::SetMarkerNumber(std::string_view marker, base::Decimal amount)
{
    const double cellValue = amount.toDouble();
    setMarker(marker, [&](int r, int c) { m_sheet->setNumber(r, c, cellValue); });
}

// The record row is copied once per record, each copy taking its place at the record
// row's position while the record row moves down; the copy's markers become the record's
// values (texts as texts, everything else as numbers), and at the end the record row,
// still holding its markers, is deleted. Totals below that sum from the heading row down
// to the record row grow with every copy. All copies are inserted in one operation, which
// gives the same sheet as copying them one by one and keeps thousands of records fast.
void ExportXLSModel::FillRows(RowSource &rows)
{
    if (!m_sheet)
        return;
    xls::Sheet &sheet = *m_sheet;
    const int lastRow = sheet.lastRow();
    const int lastCol = sheet.lastColumn();
    int recordRow = -1;
    for (int r = 0; r <= lastRow; ++r)
        for (int c = 0; c <= lastCol; ++c)
            if (normalizedMarker(cellString(sheet, r, c)) == "#DBF") {
                recordRow = r;
                sheet.clearCell(r, c);
            }
    if (recordRow < 0 || !rows.isOpen())
        return;

    // What each column of the record row receives.
    struct Action {
        int col;
        int field; // -1: the running number
    };
    std::vector<Action> actions;
    for (int c = 0; c <= lastCol; ++c) {
        const std::string marker = normalizedMarker(cellString(sheet, recordRow, c));
        if (marker == "%NRCRT" || marker == "#NRCRT") {
            actions.push_back({c, -1});
            continue;
        }
        if (marker.size() < 2 || marker[0] != '#')
            continue;
        for (int f = 0; f < rows.fieldCount(); ++f)
            if (normalizedMarker(rows.fieldName(f)) == marker.substr(1)) {
                actions.push_back({c, f});
                break;
            }
    }

    const int remembered = rows.position();
    std::vector<std::vector<FieldValue>> records;
    for (rows.first(); !rows.eof(); rows.next()) {
        std::vector<FieldValue> values;
        values.reserve(actions.size());
        for (const Action &a : actions)
            values.push_back(a.field < 0 ? FieldValue{static_cast<double>(records.size() + 1)} : rows.value(a.field));
        records.push_back(std::move(values));
    }
    rows.restore(remembered);

    const int n = static_cast<int>(records.size());
    sheet.insertRowCopies(recordRow, n);
    for (int k = 0; k < n; ++k) {
        const int row = recordRow + k;
        for (size_t i = 0; i < actions.size(); ++i) {
            const int col = actions[i].col;
            const FieldValue &v = records[static_cast<size_t>(k)][i];
            if (const auto *text = std::get_if<std::string>(&v))
                sheet.setText(row, col, *text);
            else if (const auto *number = std::get_if<double>(&v))
                sheet.setNumber(row, col, *number);
            else if (const auto *amount = std::get_if<base::Decimal>(&v))
                sheet.setNumber(row, col, amount->toDouble()); // a cell holds a binary number
            else
                sheet.clearCell(row, col);
        }
        if (m_onRecord)
            m_onRecord(k + 1);
    }
    sheet.deleteRow(recordRow + n);
}

std::optional<std::filesystem::path> ExportXLSModel::SaveAndOpen()
{
    if (!m_book)
        return std::nullopt;
    std::unique_ptr<xls::Workbook> book = std::move(m_book); // closed whatever happens
    m_sheet = nullptr;
    const std::filesystem::path result = resultName();
    if (result.empty())
        return std::nullopt;
    book->save(result);
    m_lastResult = result;
    m_interaction.openWithAssociatedProgram(result);
    return result;
}

// The working-name rule, passing over the template being filled: the working copy of the
// arrears list has the result's own stem ("Rap"), and saving over it would have the
// list's clean-up delete the result together with its template.
std::filesystem::path ExportXLSModel::resultName() const
{
    for (int number = 0; number <= 100; ++number) {
        const auto candidate = m_applicationFolder / ("Rap" + std::to_string(number) + ".xls");
        std::error_code ec;
        if (std::filesystem::equivalent(candidate, m_templateFile, ec))
            continue;
        const auto status = std::filesystem::symlink_status(candidate, ec);
        if (ec || status.type() == std::filesystem::file_type::not_found)
            return candidate;
        if (status.type() == std::filesystem::file_type::directory || base::fileInUse(candidate))
            continue;
        if (std::filesystem::remove(candidate, ec) && !ec)
            return candidate;
    }
    return {};
}

void ExportXLSModel::saveAs(const std::filesystem::path &file)
{
    if (!m_book)
        return;
    std::unique_ptr<xls::Workbook> book = std::move(m_book);
    m_sheet = nullptr;
    book->save(file);
    m_lastResult = file;
}

} // namespace kadrela::reports
