// kadrela-cli notices --locality L [--from R --to R] [--date D] [--number N]
//   [--registration-date D] [--no-reduction] [--no-increases]
// The payment notices of a locality (or of its rolls R..R, read as numbers) on date D
// (default today), numbered from N (default 1), into one RTF file from Data/Instiintare.rtf.
// Notices never grant the early-payment reduction (--no-reduction says so explicitly);
// --no-increases leaves the late-payment increases out for every household, as NOTAX "DA"
// does for one. Prints the file and the registration numbers used.

#include "cli/command.h"
#include "cli/arguments.h"
#include "cli/console_interaction.h"
#include "documents/payment_notices.h"
#include "storage/settings_store.h"
#include "storage/startup.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
namespace documents = kadrela::documents;

int runNotices(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(args, {.values = {"--locality", "--from", "--to", "--date", "--number",
                                                      "--registration-date"},
                                           .flags = {"--no-reduction", "--no-increases"}});
    documents::NoticeSelection s;
    s.locality = o.requiredText("--locality");
    s.firstRoll = static_cast<double>(o.wholeNumber("--from", 0));
    s.lastRoll = static_cast<double>(o.wholeNumber("--to", 1));
    s.calculationDate = o.date("--date", kadrela::base::Date::today());
    s.firstNumber = o.wholeNumber("--number", 1);
    s.registrationDate = o.date("--registration-date", kadrela::base::Date::today());
    s.noReduction = true;
    s.noIncreases = o.flag("--no-increases");

    const auto dataDir = kadrela::cli::requireDataFolder(context);
    kadrela::cli::ConsoleInteraction ui(context, o);
    if (!documents::validateNoticeSelection(ui, s))
        return 1;
    kadrela::storage::SettingsStore settings;
    settings.load(dataDir);
    const auto run = documents::generatePaymentNotices(ui, dataDir, context.home, settings,
                                                       kadrela::storage::FiscalYear, s);
    if (!run)
        return 1;
    std::cout << "file: " << run->output.string() << "\n";
    std::cout << "households: " << run->households << "\n";
    std::cout << "notices: " << run->notices << "\n";
    if (run->notices > 0)
        std::cout << "numbers: " << run->firstNumber << "-" << run->lastNumber << "\n";
    if (run->nonNumericRolls > 0)
        std::cout << "rolls that are not numbers, included: " << run->nonNumericRolls << "\n";
    return 0;
}

const kadrela::cli::CommandRegistration noticesRegistration{
    "notices",
    "notices --locality L [--from R --to R] [--date D] [--number N] [--registration-date D] [--no-reduction] "
    "[--no-increases]   (payment notices)",
    &runNotices};

} // namespace
