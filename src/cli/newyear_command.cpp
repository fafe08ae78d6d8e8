// kadrela-cli newyear --from OLDHOME [--from-server CONNECTION] [--no-arrears] [--no-fees] [--dry-run | --expect FILE]
//
// Takes the new year's database (HOME/Data, initialised and without households) over from
// last year's installation OLDHOME (its Data folder): settings, localities, codes, users,
// households, pages with last year's sales and purchases, templates, and the balances left
// unpaid at 31 December. Prints the report as tab-separated tables: the files, the rolls,
// the sales and purchases, the balances carried and the totals per group beside last
// year's. --dry-run computes everything in a staging copy and changes nothing; the real run
// applies what the dry run showed: with --expect FILE (the dry run's printout) it changes
// nothing unless it comes to the same report. A failure changes nothing either. A value
// that cannot be applied is left out, the rest taken over; the report's last line counts
// them, and the exit status is 1 when there are any.
//
// Last year's tables may be in a schema of a database server: --from-server names it, or
// else the previous year's SERVER value when that is a connection string; last year's other
// files are then read from that schema (from OLDHOME's Data where the schema keeps none).
// When this year's data folder is on a server, the new year is built in its schema, tables
// and files, inside one server transaction: all of it or nothing.

#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/console_interaction.h"
#include "cli/expected_report.h"
#include "cli/user_grade.h"
#include "base/registry.h"
#include "storage/data_folder.h"
#include "yearend/new_year.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace fs = std::filesystem;
namespace yearend = kadrela::yearend;

int runNewYear(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(args, {.values = {"--from", "--from-server", "--expect"},
                                           .flags = {"--no-arrears", "--no-fees", "--dry-run"}});
    yearend::NewYearOptions options;
    const std::optional<fs::path> from = o.text("--from");
    options.arrears = !o.flag("--no-arrears");
    options.fees = !o.flag("--no-fees");
    options.dryRun = o.flag("--dry-run");
    if (const auto expect = o.text("--expect"))
        options.shownReport = kadrela::cli::readExpectedReport(*expect, "");
    if (!from)
        throw UsageError{"--from OLDHOME is required"};
    if (const auto server = o.text("--from-server"))
        options.oldServer = *server;
    else
        options.oldServer = yearend::lastYearServer(kadrela::base::Registry());
    if (!options.oldServer.empty() && !kadrela::storage::isServerConnection(options.oldServer))
        throw UsageError{"--from-server takes a connection string (postgresql://...?schema=NAME), not " + options.oldServer};
    if (options.dryRun && !options.shownReport.empty())
        throw UsageError{"--expect names the dry run's printout for the real run, not for another dry run"};
    // OLDHOME is last year's application folder; its data folder may be named directly.
    fs::path oldData = *from / "Data";
    std::error_code ec;
    if (!fs::is_directory(oldData, ec))
        oldData = *from;

    // As at the login's offer, only an administrator takes the year over.
    if (const auto [name, grade] = kadrela::cli::userWithGrade(context); grade != kadrela::storage::Grade::Admin) {
        std::cerr << "newyear: only an administrator takes the new year over, not " << name << "\n";
        return 1;
    }

    kadrela::cli::ConsoleInteraction ui(context, o);
    try {
        const yearend::NewYearReport report = yearend::runNewYear(oldData, context.home, options, ui);
        std::cout << yearend::reportText(report);
        const int refused = report.refused();
        if (options.dryRun)
            std::cerr << "Simulare: nicio modificare nu a fost facuta in datele programului"
                      << (refused ? "; " + std::to_string(refused) + " valori nu ar putea fi aplicate" : std::string())
                      << "\n";
        else if (refused == 0)
            std::cerr << "Importul s-a incheiat cu succes!\n";
        else
            std::cerr << "Importul s-a incheiat, dar " << refused
                      << " valori nu au putut fi aplicate (vezi coloana RESPINS a raportului)\n";
        return refused == 0 ? 0 : 1;
    } catch (const yearend::NewYearError &e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}

const kadrela::cli::CommandRegistration registration{
    "newyear", "newyear --from OLDHOME [--from-server CONNECTION] [--no-arrears] [--no-fees] [--dry-run | --expect FILE]   (take the new year over from last year's installation)",
    &runNewYear};

} // namespace
