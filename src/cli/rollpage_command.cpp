// kadrela-cli [--today D] rollpage --household IDGOS [--pdf FILE | --xls FILE]
//
// The roll page of a household: every group from its opening balance through the year's
// debits, the debit changes and the payments with the running balance. Printed as TSV
// (group, document, debit, credit, balance, increases), or laid out as a PDF, or written
// into a new spreadsheet from its first row.

#include "base/date.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/console_interaction.h"
#include "cli/desk_session.h"
#include "collections/roll_page.h"
#include "storage/startup.h"
#include "xls/xl_workbook.h"
#include "cli/print_session.h"
#include "collections/print/roll_page_painter.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace col = kadrela::collections;

int runRollPage(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(args, {.values = {"--household", "--pdf", "--xls"}});
    const int64_t idgos = o.household();
    const std::string pdf = o.text("--pdf", ""), xls = o.text("--xls", "");
    if (!pdf.empty() && !xls.empty())
        throw UsageError{"rollpage takes --pdf or --xls, not both"};
    const auto dataDir = kadrela::cli::requireDataFolder(context);
    kadrela::cli::ConsoleInteraction ui(context, o);
    if (!(pdf + xls).empty() && !kadrela::cli::mayWriteOutput(context, ui, pdf + xls, "Fisa de rol"))
        return 1;
    const auto page = col::buildRollPage(dataDir, idgos, kadrela::storage::FiscalYear, kadrela::base::Date::today());
    if (!xls.empty()) {
        kadrela::xls::Workbook book(u"Rol");
        int cursor = 1;
        col::writeRollPage(book, book.sheet(0), page, cursor);
        book.save(xls);
        std::cout << xls << "\n";
        return 0;
    }
    if (!pdf.empty()) {
        kadrela::cli::ensurePainting();
        kadrela::collections::print::writeRollPagePdf(pdf, page);
        std::cout << pdf << "\n";
        return 0;
    }
    std::cout << col::rollPageText(page);
    return 0;
}

const kadrela::cli::CommandRegistration rollPageRegistration{
    "rollpage", "rollpage --household IDGOS [--pdf FILE | --xls FILE]   (the roll page of a household)", &runRollPage};

} // namespace
