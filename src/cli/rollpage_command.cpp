// kadrela-cli [--today D] rollpage --household IDGOS [--pdf FILE | --xls FILE]
//
// The roll page of a household: every group from its opening balance through the year's
// debits, the debit changes and the payments with the running balance. Printed as TSV
// (group, document, debit, credit, balance, increases), or laid out as a PDF, or written
// into a new spreadsheet from its first row.

#include "base/date.h"
#include "cli/command.h"
#include "cli/desk_session.h"
#include "collections/roll_page.h"
#include "storage/startup.h"
#include "xls/xl_workbook.h"
#ifdef KADRELA_HAVE_PRINT
#include "cli/print_session.h"
#include "collections/print/roll_page_painter.h"
#endif

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace col = kadrela::collections;

int runRollPage(const Context &context, const Args &args)
{
    int64_t idgos = 0;
    std::string pdf, xls;
    for (size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            throw UsageError{"missing value after " + args[i]};
        if (args[i] == "--household")
            idgos = kadrela::cli::householdArgument(args[i + 1]);
        else if (args[i] == "--pdf")
            pdf = args[i + 1];
        else if (args[i] == "--xls")
            xls = args[i + 1];
        else
            throw UsageError{"unknown option " + args[i]};
    }
    if (idgos == 0)
        throw UsageError{"rollpage takes --household IDGOS"};
    if (!pdf.empty() && !xls.empty())
        throw UsageError{"rollpage takes --pdf or --xls, not both"};
    const auto dataDir = context.dataDir();
    if (!kadrela::storage::tableExists(dataDir, "Gospodar.dbf"))
        throw std::runtime_error("no household table in " + dataDir.string() + " (run kadrela-cli init first)");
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
#ifdef KADRELA_HAVE_PRINT
        kadrela::cli::ensurePainting();
        kadrela::collections::print::writeRollPagePdf(pdf, page);
        std::cout << pdf << "\n";
        return 0;
#else
        throw std::runtime_error("this build has no printing (built without Qt)");
#endif
    }
    std::cout << col::rollPageText(page);
    return 0;
}

const kadrela::cli::CommandRegistration rollPageRegistration{
    "rollpage", "rollpage --household IDGOS [--pdf FILE | --xls FILE]   (the roll page of a household)", &runRollPage};

} // namespace
