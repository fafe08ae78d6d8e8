/*
 * Selects the households, confirms printing and exports the roll register. selectRollRegister
 * reuses registerHouseholds without the person type. exportRollRegister builds each household's
 * roll page, writes the pages one under another on a free-form list and opens a further sheet when
 * a page would pass the last row. While writing, it sums the debit, credit and increases of every
 * page line.
 */
#include "reports/roll_register.h"

#include "collections/roll_page.h"
#include "reports/free_form_list.h"
#include "storage/interaction.h"
#include "xls/xl_writer.h"

namespace kadrela::reports {

namespace {

// One width per column, applied to every sheet so that added sheets match the first.
constexpr double ColumnWidths[10] = {12, 12, 13, 11, 12, 13, 10, 10, 10, 10};

void setUpSheet(xls::Sheet &sheet)
{
    for (int col = 0; col < 10; ++col)
        sheet.setColumnWidth(col, ColumnWidths[col]);
}

// "Sheet2", "Sheet3", ... after the writer's "Sheet1".
std::u16string sheetName(int number)
{
    std::u16string name = u"Sheet";
    // The digits are ASCII, so each char widens directly to char16_t; for example, 3 gives
    // u"Sheet3".
    for (const char ch : std::to_string(number))
        name += static_cast<char16_t>(ch);
    return name;
}

} // namespace

std::optional<std::vector<RegisterHousehold>> selectRollRegister(storage::Interaction &ui,
                                                                 const std::filesystem::path &dataDir,
                                                                 const RegisterSelection &selection)
{
    RegisterSelection rolls = selection;
    // The filter is cleared on a copy, which leaves the caller's selection unchanged.
    rolls.personType.reset();
    auto households = registerHouseholds(dataDir, rolls);
    if (households.empty()) {
        ui.error("Selectare ROL-uri", "Nu exista nici un ROL in intervalul specificat!");
        return std::nullopt;
    }
    return households;
}

bool confirmRollPrinting(storage::Interaction &ui, size_t households)
{
    return ui.confirm("Listare ROL-uri", "Am pregatit pentru listare " + std::to_string(households)
                                             + " ROL-uri.\rDoriti sa le trimit la imprimanta ?");
}

ListTotals exportRollRegister(const ListContext &c, int fiscalYear, base::Date today,
                              const std::vector<RegisterHousehold> &households, const std::filesystem::path &file,
                              const ListProgress &progress)
{
    auto list = startFreeFormListAt(file, ListFonts::Registers);
    xls::Workbook &book = list->workbook();
    xls::Sheet *sheet = &list->sheet();
    setUpSheet(*sheet);
    const auto formats = collections::addRollPageFormats(book);
    if (progress.ui) {
        progress.ui->progressDescribe("Listare ROL-uri...");
        progress.ui->progressSetMaximum(static_cast<int>(households.size()));
    }
    // cursor is the next 1-based row on the current sheet; sheets starts at 1 for the writer's
    // first sheet.
    int cursor = 1, pages = 0, sheets = 1;
    int64_t debit = 0, credit = 0, increases = 0;
    for (const auto &h : households) {
        // Checked before each page; the throw leaves the list unsaved.
        if (progress.cancelled && progress.cancelled())
            throw ListCancelled();
        const auto page = collections::buildRollPage(c.dataDir, h.idgos, fiscalYear, today);
        // A page that would pass the sheet's last row starts the next sheet.
        if (cursor > 1 && cursor + collections::rollPageRows(page) - 1 > xls::MaxRows) {
            sheet = &book.addSheet(sheetName(++sheets));
            // Added sheets get their margins and column widths set here.
            sheet->setMargins(0.6, 0.4, 0.3, 0.4);
            setUpSheet(*sheet);
            cursor = 1;
        }
        collections::writeRollPage(*sheet, formats, page, cursor);
        for (const auto &l : page.lines) {
            debit += l.debit;
            credit += l.credit;
            increases += l.increases;
        }
        ++pages;
        if (progress.ui)
            progress.ui->progressStep();
    }
    // With no pages nothing is saved, and "Foi" is reported as 0.
    if (pages > 0)
        list->save();
    return {file,
            {{"ROL-uri", pages}, {"Foi", pages > 0 ? sheets : 0}, {"DEBIT", debit}, {"CREDIT", credit}, {"MAJ.", increases}}};
}

} // namespace kadrela::reports
