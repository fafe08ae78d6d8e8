// kadrela-cli lists summary|degree [--date D] FILE
// The collection lists made from the spreadsheet templates: the summary of amounts to
// collect per claim group and person type (CENRES, on --date, today by default) and the
// degree of collection of the four taxes (GRAD). Writes FILE and prints the totals.

#include "cli/command.h"
#include "cli/document_console.h"
#include "reports/collection_lists.h"
#include "storage/startup.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace cli = kadrela::cli;

int runLists(const Context &context, const Args &args)
{
    if (args.empty())
        throw UsageError{"lists takes summary or degree"};
    const std::string kind = args[0];
    const cli::Options o(Args(args.begin() + 1, args.end()), {});
    if (o.positional().size() != 1)
        throw UsageError{"lists " + kind + " [--date D] FILE"};
    const std::filesystem::path file = o.positional().front();
    const auto dataDir = cli::requireDataFolder(context);
    const auto date = o.value("--date") ? cli::parseDate(*o.value("--date")) : kadrela::base::Date::today();
    cli::DocumentConsole ui;

    if (kind == "summary") {
        const auto rows = kadrela::reports::collectionSummary(dataDir, kadrela::storage::FiscalYear, date);
        kadrela::reports::writeCollectionSummary(ui, dataDir, context.home, rows, date, file);
        int64_t ram = 0, cur = 0, maj = 0, avans = 0;
        for (const auto &r : rows) {
            ram += r.ram;
            cur += r.cur;
            maj += r.maj;
            avans += r.avans;
        }
        std::cout << "rows: " << rows.size() << "\nRAM: " << ram << "\nCUR: " << cur << "\nMAJ: " << maj
                  << "\nAVANS: " << avans << "\nfile: " << file.string() << "\n";
        return 0;
    }
    if (kind == "degree") {
        const auto rows = kadrela::reports::collectionDegree(dataDir);
        kadrela::reports::writeCollectionDegree(ui, dataDir, context.home, rows, date, file);
        int64_t mat0 = 0, debite = 0, scaz = 0, bonif = 0;
        for (const auto &r : rows) {
            mat0 += r.mat0;
            debite += r.debite;
            scaz += r.scaz;
            bonif += r.bonif;
        }
        std::cout << "rows: " << rows.size() << "\nMAT0: " << mat0 << "\nDEBITE: " << debite << "\nSCAZ: " << scaz
                  << "\nBONIF: " << bonif << "\nLA ZI: " << mat0 + debite - scaz - bonif << "\nfile: " << file.string()
                  << "\n";
        return 0;
    }
    throw UsageError{"lists takes summary or degree"};
}

const kadrela::cli::CommandRegistration listsRegistration{
    "lists", "lists summary|degree [--date D] FILE   (summary of amounts to collect, degree of collection)",
    &runLists};

} // namespace
