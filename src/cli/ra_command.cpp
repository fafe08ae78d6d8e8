// kadrela-cli ra check DIR | ra import FILE.rg1 [--land] [--buildings] [--dry-run | --expect FILE]
//             | ra auto [--dry-run | --expect FILE] [--if-due]
// The agricultural register: whether a folder is the register's data folder (and what an
// import would find in it), the import from a saved archive, and one run of the daily
// update (copy of the register's folder, import, transfer of every locality to payment).
// The import commands print the report per roll (TSV) and its totals; --dry-run changes
// nothing and prints what the real run would do; --expect FILE (that printout) makes the real
// run write only when it comes to the same report.

#include "cli/admin_lock.h"
#include "cli/command.h"
#include "cli/console_interaction.h"
#include "cli/expected_report.h"
#include "cli/arguments.h"
#include "cli/user_grade.h"
#include "base/clock.h"
#include "base/text.h"
#include "register/household_register.h"
#include "register/locality_list.h"
#include "register/patrimony_pages.h"
#include "register/transfer.h"
#include "storage/data_folder.h"
#include "storage/settings_store.h"
#include "storage/startup.h"
#include "storage/register_folder.h"
#include "yearend/ra_run.h"
#include "yearend/ra_source.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace storage = kadrela::storage;
namespace reg = kadrela::reg;
namespace yearend = kadrela::yearend;

// Prints one TSV line per duplicated roll (locality, roll, count), with the header only when at
// least one group exists; both `check` and `finish` use it.
void printDuplicates(const std::vector<yearend::DuplicateGroup> &groups)
{
    if (groups.empty())
        return;
    std::cout << "LOCALIT\tROL\tNR\n";
    for (const auto &g : groups)
        std::cout << g.locality << '\t' << g.rol << '\t' << g.count << '\n';
}

// The same line is passed to `readExpectedReport`, since the file named by --expect is a dry run's
// printout and so ends with it.
constexpr const char *kDryRunTrailer = "proba: nimic nu s-a modificat\n";

// Prints what a run did; the exit code of the command.
int finish(const yearend::RaRun &run)
{
    // Duplicates are printed before the outcome is looked at, so they appear even for a run that
    // stopped without a report.
    printDuplicates(run.duplicates);
    // Any outcome other than a dry run or a finished import exits 1 and prints no report.
    if (run.outcome != yearend::RaRun::Outcome::DryRun && run.outcome != yearend::RaRun::Outcome::Imported)
        return 1;
    std::cout << yearend::reportText(run.plan);
    // Refusals set the exit code in both modes: a dry run with 2 refused rows prints its trailer
    // and still returns 1.
    const int refused = run.plan.totals.refused();
    if (run.outcome == yearend::RaRun::Outcome::DryRun)
        std::cout << kDryRunTrailer;
    else if (refused == 0)
        std::cout << "preluat\n";
    else
        std::cerr << "preluat, cu " << refused << " respinse (vezi raportul)\n";
    return refused == 0 ? 0 : 1;
}

// --dry-run and --expect FILE of the import commands: the printout the real run must come to.
std::string expectedReport(const kadrela::cli::Arguments &o)
{
    // With no --expect the result is an empty string; --dry-run alone is accepted.
    const auto file = o.text("--expect");
    if (!file)
        return {};
    if (o.flag("--dry-run"))
        throw UsageError{"--expect names the dry run's printout for the real run, not for another dry run"};
    return kadrela::cli::readExpectedReport(*file, kDryRunTrailer);
}

// Throws, naming the user, unless the user's grade is Admin; `importFile` calls it, `automatic`
// does not.
void requireAdministrator(const Context &context)
{
    const auto [name, grade] = kadrela::cli::userWithGrade(context);
    if (grade != storage::Grade::Admin)
        throw std::runtime_error("ra: only an administrator imports from the agricultural register, not " + name);
}

int check(const Context &context, const Args &args)
{
    // `args[0]` is "check" and is skipped; exactly one word, the folder, must remain.
    const kadrela::cli::Arguments o(Args(args.begin() + 1, args.end()), {.minWords = 1, .maxWords = 1});
    kadrela::cli::ConsoleInteraction ui(context, o);
    const auto folder = storage::checkRegisterFolder(ui, o.words().front());
    if (!folder)
        return 1;
    // The register is read for `storage::FiscalYear`, and its counts are printed as name-tab-value
    // lines.
    const auto database = yearend::readRegister(*folder, storage::FiscalYear);
    const auto duplicates = yearend::findDuplicates(database);
    std::cout << "folder\t" << folder->string() << '\n';
    std::cout << "households\t" << database.count() << '\n';
    std::cout << "cancelled\t" << database.cancelled << '\n';
    std::cout << "invalid rolls\t" << database.invalidRolls.size() << '\n';
    std::cout << "land rows " << storage::FiscalYear << '\t' << database.land.size() << '\n';
    std::cout << "building rows " << storage::FiscalYear << '\t' << database.buildings.size() << '\n';
    std::cout << "duplicated rolls\t" << duplicates.size() << '\n';
    printDuplicates(duplicates);
    // Any duplicated roll makes the check fail with exit 1 and a message on stderr.
    if (!duplicates.empty()) {
        std::cerr << yearend::duplicateMessage(duplicates) << '\n';
        return 1;
    }
    return 0;
}

int importFile(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(Args(args.begin() + 1, args.end()),
                                    {.values = {"--expect"},
                                     .flags = {"--land", "--buildings", "--dry-run"},
                                     .minWords = 1,
                                     .maxWords = 1});
    yearend::RaOptions options{o.flag("--land"), o.flag("--buildings")};
    const bool dryRun = o.flag("--dry-run");
    // Read before the data folder and the grade are checked, so an --expect given together with
    // --dry-run fails as a usage error first.
    const std::string expected = expectedReport(o);
    // Giving neither flag means both; giving only --land imports land rows only.
    if (!options.land && !options.buildings)
        options = yearend::RaOptions{}; // the window's default: both ticked
    const auto dataDir = kadrela::cli::requireDataFolder(context);
    requireAdministrator(context);
    kadrela::cli::ConsoleInteraction ui(context, o);
    // A dry run skips the administration-lock check, because it changes nothing.
    if (!dryRun && kadrela::cli::refusedUnderAdminLock(context, ui, "Incarcare din Registrul Agricol 2010"))
        return 1;
    storage::SettingsStore settings;
    settings.load(dataDir);
    storage::Folders folders = storage::prepareFolders(context.home);
    // Folders are prepared from the home directory, but the data folder is replaced with the one
    // this command resolved.
    folders.data = dataDir;
    const auto run = yearend::importArchive(
        ui, folders, o.words().front(), [&](int, int) { return std::optional<yearend::RaChoice>({options, dryRun, expected}); },
        reg::pageDefaultsFrom(settings), storage::FiscalYear);
    return finish(run);
}

int automatic(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(Args(args.begin() + 1, args.end()),
                                    {.values = {"--expect"}, .flags = {"--dry-run", "--if-due"}});
    const bool dryRun = o.flag("--dry-run");
    const bool ifDue = o.flag("--if-due");
    const std::string expected = expectedReport(o);
    const auto dataDir = kadrela::cli::requireDataFolder(context);
    kadrela::cli::ConsoleInteraction ui(context, o);
    storage::SettingsStore settings;
    settings.load(dataDir);
    storage::Folders folders = storage::prepareFolders(context.home);
    folders.data = dataDir;
    // With --if-due the lock check is skipped here as well as with --dry-run.
    if (!dryRun && !ifDue && kadrela::cli::refusedUnderAdminLock(context, ui, "Actualizare din RA"))
        return 1;
    if (ifDue) {
        // Only an `AutoTick::Run` decision goes on; any other answer prints "not due" and exits 0.
        const auto tick = yearend::decideAutoUpdate(settings.switches, true, yearend::lastAutoUpdateDay(folders.data),
                                                    kadrela::base::Clock::now(), false);
        if (tick != yearend::AutoTick::Run) {
            std::cout << "not due\n";
            return 0;
        }
    }
    // This is checked after the due test, so a run that is not due exits 0 even when the folder
    // setting is blank.
    if (kadrela::base::trim(settings.switches.autoUpdateFolder).empty()) {
        std::cerr << "ra auto: the register's folder (CALEAUTORA) is not set\n";
        return 1;
    }
    // The pages are built once, outside the callback that uses them by reference.
    const reg::PatrimonyPages pages(folders.data, reg::pageDefaultsFrom(settings));
    reg::TransferCounts counts;
    bool transferred = false;
    // The callback does the locality transfer; `counts` and `transferred` are set only when
    // `addAllLocalities` returns a value.
    const auto run = yearend::runAutoUpdate(
        ui, folders, settings.switches.autoUpdateFolder, reg::pageDefaultsFrom(settings), dryRun, storage::FiscalYear,
        {}, [&] {
            // The register opens and transfers every locality, as the window does 3 seconds after.
            reg::LocalityList localities = reg::LocalityList::build(folders.data);
            reg::HouseholdRegister registerWindow(folders.data, ui, localities, pages, settings.adminLocked());
            registerWindow.open();
            reg::Transfer transfer(folders.data, settings, pages, ui);
            if (const auto done = transfer.addAllLocalities(registerWindow, localities, true)) {
                counts = *done;
                transferred = true;
            }
        },
        expected);
    // The transfer counts are printed after the report; rejected transfers do not change the exit
    // code, which comes from `finish` alone.
    const int code = finish(run);
    if (transferred) {
        std::cout << "transfer acceptate\t" << counts.accepted << '\n';
        std::cout << "transfer respinse\t" << counts.rejected << '\n';
    }
    return code;
}

int runRa(const Context &context, const Args &args)
{
    // Each subcommand receives `args` with its own name still first and skips it itself.
    if (args.empty())
        throw UsageError{"ra takes check, import or auto"};
    if (args[0] == "check")
        return check(context, args);
    if (args[0] == "import")
        return importFile(context, args);
    if (args[0] == "auto")
        return automatic(context, args);
    throw UsageError{"ra takes check, import or auto, not " + args[0]};
}

// Ties the command name "ra" and its usage text to `runRa`.
const kadrela::cli::CommandRegistration raRegistration{
    "ra",
    "ra check DIR | ra import FILE.rg1 [--land] [--buildings] [--dry-run | --expect FILE] | ra auto [--dry-run | --expect FILE] "
    "[--if-due]   "
    "(the agricultural register: folder check, import from an archive, the daily update)",
    &runRa};

} // namespace
