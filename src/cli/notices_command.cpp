// kadrela-cli notices --locality L [--from R --to R] [--date D] [--number N]
//   [--registration-date D] [--no-reduction] [--no-increases]
// The payment notices of a locality (or of its rolls R..R, read as numbers) on date D
// (default today), numbered from N (default 1), into one RTF file from Data/Instiintare.rtf.
// Notices never grant the early-payment reduction (--no-reduction says so explicitly);
// --no-increases leaves the late-payment increases out for every household, as NOTAX "DA"
// does for one. Prints the file and the registration numbers used.

#include "cli/command.h"
#include "cli/document_console.h"
#include "documents/payment_notices.h"
#include "storage/settings_store.h"
#include "storage/startup.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace documents = kadrela::documents;

int runNotices(const Context &context, const Args &args)
{
    const kadrela::cli::Options o(args, {"--no-reduction", "--no-increases"});
    if (!o.positional().empty())
        throw UsageError{"unexpected " + o.positional().front()};
    documents::NoticeSelection s;
    s.locality = o.required("--locality");
    s.firstRoll = o.value("--from") ? kadrela::cli::parseNumber(*o.value("--from")) : 0;
    s.lastRoll = o.value("--to") ? kadrela::cli::parseNumber(*o.value("--to")) : 1;
    s.calculationDate = o.value("--date") ? kadrela::cli::parseDate(*o.value("--date")) : kadrela::base::Date::today();
    s.firstNumber = o.value("--number") ? kadrela::cli::parseWholeNumber(*o.value("--number")) : 1;
    s.registrationDate = o.value("--registration-date") ? kadrela::cli::parseDate(*o.value("--registration-date"))
                                                        : kadrela::base::Date::today();
    s.noReduction = true;
    s.noIncreases = o.flag("--no-increases");

    const auto dataDir = kadrela::cli::requireDataFolder(context);
    kadrela::cli::DocumentConsole ui;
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
