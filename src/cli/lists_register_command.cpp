// kadrela-cli lists roll [--locality L] [--from ROL --to ROL] FILE
// kadrela-cli lists matricol-land|matricol-buildings|matricol-vehicles|matricol
//                   [--locality L] [--from ROL --to ROL] [--person F|J] [--all] FILE
// The registers: the roll register (every selected household's roll page, one under the
// other, written into the workbook FILE) and Registrul Matricol (land, dwellings and
// annexes, vehicles, or the three side by side). Rolls are chosen as numbers; --all takes
// the households without the register's patrimony too. Writes FILE and prints its totals,
// one "name: value" a line.

#include "cli/arguments.h"
#include "cli/console_interaction.h"
#include "cli/list_kinds.h"
#include "reports/household_lists.h"
#include "reports/matricol_register.h"
#include "reports/roll_register.h"
#include "storage/startup.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace cli = kadrela::cli;
namespace reports = kadrela::reports;


struct Request {
    std::filesystem::path file;
    reports::RegisterSelection selection;
};

// The options of the selection window; false after "Interval incorect!" when the interval
// ends before it starts.
std::optional<Request> readRequest(const cli::Arguments &o, cli::ConsoleInteraction &ui)
{
    Request r{o.words().front(), {}};
    r.selection.locality = o.text("--locality");
    r.selection.firstRol = o.roll("--from");
    r.selection.lastRol = o.roll("--to");
    if (!reports::checkRollInterval(ui, r.selection.firstRol, r.selection.lastRol))
        return std::nullopt;
    return r;
}

void printTotals(const reports::ListTotals &t)
{
    for (const auto &[name, value] : t.totals)
        std::cout << name << ": " << value << "\n";
    std::cout << "file: " << t.file.string() << "\n";
}

int runRoll(const Context &context, const Args &args)
{
    const cli::Arguments o(args, {.values = {"--locality", "--from", "--to"}, .minWords = 1, .maxWords = 1});
    const auto dataDir = cli::requireDataFolder(context);
    cli::ConsoleInteraction ui(context, o);
    const auto request = readRequest(o, ui);
    if (!request || !cli::mayWriteOutput(context, ui, request->file, "Registrul de roluri"))
        return 1;
    const auto households = reports::selectRollRegister(ui, dataDir, request->selection);
    if (!households)
        return 1;
    const reports::ListContext c{dataDir, context.home, &ui};
    printTotals(reports::exportRollRegister(c, kadrela::storage::FiscalYear, kadrela::base::Date::today(), *households,
                                            request->file));
    return 0;
}

int runMatricol(const Context &context, const Args &args, reports::MatricolKind kind)
{
    const cli::Arguments o(args, {.values = {"--locality", "--from", "--to", "--person"},
                                  .flags = {"--all"},
                                  .minWords = 1,
                                  .maxWords = 1});
    const auto dataDir = cli::requireDataFolder(context);
    cli::ConsoleInteraction ui(context, o);
    auto request = readRequest(o, ui);
    if (!request || !cli::mayWriteOutput(context, ui, request->file, "Registrul Matricol"))
        return 1;
    reports::MatricolSelection selection{request->selection, o.flag("--all")};
    if (const auto person = o.text("--person")) {
        selection.households.personType = reports::personTypeFromChoice(*person);
        if (!selection.households.personType)
            throw UsageError{"--person takes F (fizica) or J (juridica): " + *person};
    }
    const auto sheet = reports::matricolRegister(ui, dataDir, kind, selection);
    if (!sheet)
        return 1;
    const reports::ListContext c{dataDir, context.home, &ui};
    printTotals(reports::writeMatricolRegister(c, *sheet, request->file));
    return 0;
}

const char *const MatricolOptions = " [--locality L] [--from ROL --to ROL] [--person F|J] [--all] FILE";

const cli::ListKindRegistration rollRegistration{
    "roll", "roll [--locality L] [--from ROL --to ROL] FILE   (the roll register: every roll page into the workbook)",
    &runRoll};
const cli::ListKindRegistration landRegistration{
    "matricol-land", std::string("matricol-land") + MatricolOptions + "   (Registrul Matricol: land)",
    [](const Context &c, const Args &a) { return runMatricol(c, a, reports::MatricolKind::Land); }};
const cli::ListKindRegistration buildingsRegistration{
    "matricol-buildings", std::string("matricol-buildings") + MatricolOptions + "   (Registrul Matricol: dwellings and annexes)",
    [](const Context &c, const Args &a) { return runMatricol(c, a, reports::MatricolKind::Buildings); }};
const cli::ListKindRegistration vehiclesRegistration{
    "matricol-vehicles", std::string("matricol-vehicles") + MatricolOptions + "   (Registrul Matricol: vehicles)",
    [](const Context &c, const Args &a) { return runMatricol(c, a, reports::MatricolKind::Vehicles); }};
const cli::ListKindRegistration cumulatedRegistration{
    "matricol", std::string("matricol") + MatricolOptions + "   (Registrul Matricol: buildings, land and vehicles, Cumulat)",
    [](const Context &c, const Args &a) { return runMatricol(c, a, reports::MatricolKind::Cumulated); }};

} // namespace
