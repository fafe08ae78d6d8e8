// kadrela-cli lists psi|paza|vehicles|heavy-vehicles|buildings FILE
// The other lists of the registers and for other authorities:
//   psi FILE, paza FILE    the PSI / Paza matricola on 1 January (one sheet holds both fees,
//                          so the two names write the same list)
//   vehicles FILE          every vehicle with its owner (Lista Auto)
//   heavy-vehicles FILE    the owners of vehicles of 12 t and more, for the county council
//   buildings FILE         the taxable buildings of natural persons, for the tax agency
// Each writes FILE and prints its totals, one "name: value" a line.

#include "cli/arguments.h"
#include "cli/console_interaction.h"
#include "cli/list_kinds.h"
#include "reports/building_table.h"
#include "reports/psi_paza.h"
#include "reports/vehicle_lists.h"
#include "storage/startup.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
namespace cli = kadrela::cli;
namespace reports = kadrela::reports;

void printTotals(const reports::ListTotals &t)
{
    for (const auto &[name, value] : t.totals)
        std::cout << name << ": " << value << "\n";
    std::cout << "file: " << t.file.string() << "\n";
}

// Runs one list that takes nothing but the file to write.
template <typename List>
int runList(const Context &context, const Args &args, List list)
{
    const cli::Arguments o(args, {.minWords = 1, .maxWords = 1});
    const std::filesystem::path file = o.words().front();
    const auto dataDir = cli::requireDataFolder(context);
    cli::ConsoleInteraction ui(context, o);
    if (!cli::mayWriteOutput(context, ui, file, "Liste"))
        return 1;
    const reports::ListContext c{dataDir, context.home, &ui};
    list(c, file);
    return 0;
}

int runPsiPaza(const Context &context, const Args &args)
{
    return runList(context, args, [](const reports::ListContext &c, const std::filesystem::path &file) {
        printTotals(reports::writePsiPaza(c, reports::psiPazaRows(c.dataDir, kadrela::storage::FiscalYear), file));
    });
}

int runVehicles(const Context &context, const Args &args)
{
    return runList(context, args, [](const reports::ListContext &c, const std::filesystem::path &file) {
        printTotals(reports::writeVehicleList(c, reports::vehicleList(c.dataDir), file));
    });
}

int runHeavyVehicles(const Context &context, const Args &args)
{
    return runList(context, args, [](const reports::ListContext &c, const std::filesystem::path &file) {
        printTotals(reports::writeHeavyVehicles(c, reports::heavyVehicleOwners(c.dataDir), file));
    });
}

// The grid of the table, a line per column: count, surface (m², as kept) and tax.
int runBuildings(const Context &context, const Args &args)
{
    return runList(context, args, [](const reports::ListContext &c, const std::filesystem::path &file) {
        const auto table = reports::summarizeBuildings(reports::taxableBuildings(c.dataDir, kadrela::storage::FiscalYear));
        const auto totals = reports::writeBuildingTable(c, table, file);
        const std::pair<const char *, const reports::BuildingTableCell *> columns[] = {
            {"Total", &table.all},           {"Cladirea 2", &table.second},   {"Cladirea 3", &table.third},
            {"Cladirea 4", &table.fourth}, {"Peste 100 mp", &table.over100}, {"Peste 150 mp", &table.over150}};
        std::cout << "\tNumar\tSuprafata\tImpozit\n";
        for (const auto &[name, cell] : columns)
            std::cout << name << "\t" << cell->count << "\t" << cell->area.toString() << "\t" << cell->tax << "\n";
        std::cout << "file: " << totals.file.string() << "\n";
    });
}

const cli::ListKindRegistration psiRegistration{"psi", "psi FILE   (PSI / Paza on 1 January; the same list as paza)",
                                                &runPsiPaza};
const cli::ListKindRegistration pazaRegistration{"paza", "paza FILE   (PSI / Paza on 1 January; the same list as psi)",
                                                 &runPsiPaza};
const cli::ListKindRegistration vehiclesRegistration{"vehicles", "vehicles FILE   (Lista Auto: every vehicle and its owner)",
                                                     &runVehicles};
const cli::ListKindRegistration heavyRegistration{
    "heavy-vehicles", "heavy-vehicles FILE   (owners of vehicles of 12 t and more, for the county council)",
    &runHeavyVehicles};
const cli::ListKindRegistration buildingsRegistration{
    "buildings", "buildings FILE   (taxable buildings of natural persons: count, surface, tax)", &runBuildings};

} // namespace
