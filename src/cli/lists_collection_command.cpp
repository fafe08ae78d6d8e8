// kadrela-cli lists summary|degree [--date D] FILE
// The collection lists made from the spreadsheet templates: the summary of amounts to
// collect per claim group and person type (CENRES, on --date, today by default) and the
// degree of collection of the four taxes (GRAD). Writes FILE and prints the totals.

#include "cli/document_console.h"
#include "cli/list_kinds.h"
#include "reports/collection_lists.h"
#include "storage/startup.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace cli = kadrela::cli;

struct ListRequest {
    std::filesystem::path file;
    std::filesystem::path dataDir;
    kadrela::base::Date date;
};

ListRequest readRequest(const Context &context, const Args &args)
{
    const cli::Options o(args, {});
    if (o.positional().size() != 1)
        throw UsageError{"name the file to write"};
    return ListRequest{o.positional().front(), cli::requireDataFolder(context),
                       o.value("--date") ? cli::parseDate(*o.value("--date")) : kadrela::base::Date::today()};
}

int runSummary(const Context &context, const Args &args)
{
    const ListRequest request = readRequest(context, args);
    cli::DocumentConsole ui;
    const auto rows = kadrela::reports::collectionSummary(request.dataDir, kadrela::storage::FiscalYear, request.date);
    kadrela::reports::writeCollectionSummary(ui, request.dataDir, context.home, rows, request.date, request.file);
    int64_t ram = 0, cur = 0, maj = 0, avans = 0;
    for (const auto &r : rows) {
        ram += r.ram;
        cur += r.cur;
        maj += r.maj;
        avans += r.avans;
    }
    std::cout << "rows: " << rows.size() << "\nRAM: " << ram << "\nCUR: " << cur << "\nMAJ: " << maj
              << "\nAVANS: " << avans << "\nfile: " << request.file.string() << "\n";
    return 0;
}

int runDegree(const Context &context, const Args &args)
{
    const ListRequest request = readRequest(context, args);
    cli::DocumentConsole ui;
    const auto rows = kadrela::reports::collectionDegree(request.dataDir);
    kadrela::reports::writeCollectionDegree(ui, request.dataDir, context.home, rows, request.date, request.file);
    int64_t mat0 = 0, debite = 0, scaz = 0, bonif = 0;
    for (const auto &r : rows) {
        mat0 += r.mat0;
        debite += r.debite;
        scaz += r.scaz;
        bonif += r.bonif;
    }
    std::cout << "rows: " << rows.size() << "\nMAT0: " << mat0 << "\nDEBITE: " << debite << "\nSCAZ: " << scaz
              << "\nBONIF: " << bonif << "\nLA ZI: " << mat0 + debite - scaz - bonif << "\nfile: " << request.file.string()
              << "\n";
    return 0;
}

const cli::ListKindRegistration summaryRegistration{
    "summary", "summary [--date D] FILE   (summary of amounts to collect per group, on D)", &runSummary};
const cli::ListKindRegistration degreeRegistration{"degree", "degree [--date D] FILE   (degree of collection)",
                                                   &runDegree};

} // namespace
