// kadrela-cli lists summary|degree [--locality L] [--date D] FILE
// kadrela-cli lists arrears|credits [--locality L] [--from ROL --to ROL] [--exclude] FILE
// kadrela-cli lists detailed|collect [--locality L] [--date D] [--credits] [--all] FILE
// The collection lists: the summary of amounts to collect per claim group and person type
// (CENRES, on --date, today by default) and the degree of collection of the four taxes
// (GRAD), made from the spreadsheet templates; the arrears or credits at 1 January and the
// detailed list of amounts to collect, one row per household and a column block per group.
// Writes FILE and prints the totals.

#include "cli/console_interaction.h"
#include "cli/list_kinds.h"
#include "cli/arguments.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "storage/schema.h"
#include "reports/collection_lists.h"
#include "reports/household_lists.h"
#include "storage/startup.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace cli = kadrela::cli;

// What the summary and degree lists share: FILE from the single word, the data folder, the list
// date (today unless --date is given) and the locality, which is empty when every locality is
// wanted.
struct ListRequest {
    std::filesystem::path file;
    std::filesystem::path dataDir;
    kadrela::base::Date date;
    std::optional<std::string> locality;
};

// What a list that writes FILE takes besides its own options.
cli::Syntax listSyntax(std::vector<std::string> values, std::vector<std::string> flags = {})
{
    return {.values = std::move(values), .flags = std::move(flags), .minWords = 1, .maxWords = 1};
}

// words().front() is FILE; listSyntax sets both minWords and maxWords to 1, so exactly one word is
// there.
ListRequest readRequest(const Context &context, const cli::Arguments &o)
{
    const auto date = o.date("--date", kadrela::base::Date::today());
    return ListRequest{o.words().front(), cli::requireDataFolder(context), date, o.text("--locality")};
}

// A locality without households is refused as the detailed list refuses it, instead of
// writing an empty list.
bool localityHasHouseholds(cli::ConsoleInteraction &ui, const ListRequest &request, const std::string &title)
{
    // With no --locality every locality is listed, so there is nothing to check.
    if (!request.locality)
        return true;
    // Both the table path and the locality name go through quoteSql, so a name containing quotes
    // stays one SQL literal.
    auto rs = kadrela::engine::Database().query(
        "SELECT IDGOS FROM " + kadrela::base::quoteSql(kadrela::storage::tablePath(request.dataDir, "Gospodar.dbf"))
        + " WHERE SATUL=" + kadrela::base::quoteSql(*request.locality));
    // A single household in the locality is enough for the list to go ahead.
    if (!rs.isEmpty())
        return true;
    // The refusal goes through the interaction under the list's title; the caller turns the false
    // into exit code 1.
    ui.error(title, "Nu exista nici un ROL in " + *request.locality + "!");
    return false;
}

int runSummary(const Context &context, const Args &args)
{
    const cli::Arguments o(args, listSyntax({"--locality", "--date"}));
    const ListRequest request = readRequest(context, o);
    cli::ConsoleInteraction ui(context, o);
    // The locality is checked before FILE is considered, so a refused locality never reaches
    // mayWriteOutput and leaves FILE as it was.
    if (!localityHasHouseholds(ui, request, "Lista de incasat"))
        return 1;
    if (!cli::mayWriteOutput(context, ui, request.file, "Lista de incasat"))
        return 1;
    // The rows are computed for the fiscal year in storage::FiscalYear, as they stand on the
    // request date.
    const auto rows = kadrela::reports::collectionSummary(request.dataDir, kadrela::storage::FiscalYear, request.date,
                                                          request.locality);
    kadrela::reports::writeCollectionSummary(ui, request.dataDir, context.home, rows, request.date, request.file);
    // The four columns are summed in int64_t over every row written, and the sums are printed
    // after the file, one "name: value" a line.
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
    const cli::Arguments o(args, listSyntax({"--locality", "--date"}));
    const ListRequest request = readRequest(context, o);
    cli::ConsoleInteraction ui(context, o);
    if (!localityHasHouseholds(ui, request, "Gradul de colectare impozite"))
        return 1;
    if (!cli::mayWriteOutput(context, ui, request.file, "Gradul de colectare impozite"))
        return 1;
    const auto rows = kadrela::reports::collectionDegree(request.dataDir, request.locality);
    kadrela::reports::writeCollectionDegree(ui, request.dataDir, context.home, rows, request.date, request.file);
    // The degree of collection sums four columns; the printed LA ZI is derived from them rather
    // than read from the rows.
    int64_t mat0 = 0, debite = 0, scaz = 0, bonif = 0;
    for (const auto &r : rows) {
        mat0 += r.mat0;
        debite += r.debite;
        scaz += r.scaz;
        bonif += r.bonif;
    }
    // LA ZI is mat0 + debite - scaz - bonif: for example 100 + 50 - 20 - 5 gives 125.
    std::cout << "rows: " << rows.size() << "\nMAT0: " << mat0 << "\nDEBITE: " << debite << "\nSCAZ: " << scaz
              << "\nBONIF: " << bonif << "\nLA ZI: " << mat0 + debite - scaz - bonif << "\nfile: " << request.file.string()
              << "\n";
    return 0;
}

// Prints the row count, then one line per group with its sum, then the overall total and FILE.
void printTotals(const kadrela::reports::HouseholdListTotals &totals)
{
    std::cout << "rows: " << totals.rows << "\n";
    for (const auto &[grupa, sum] : totals.groups)
        std::cout << grupa << ": " << sum << "\n";
    std::cout << "TOTAL: " << totals.total << "\nfile: " << totals.file.string() << "\n";
}


// Serves both arrears and credits; the registrations below pass credits as false or true.
int runArrears(const Context &context, const Args &args, bool credits)
{
    // --date is read only to say why it does not apply.
    const cli::Arguments o(args, listSyntax({"--locality", "--from", "--to", "--date"}, {"--exclude"}));
    // --date is part of the syntax only so that it can be refused with this explanation, not with
    // the generic message for an unknown option.
    if (o.has("--date"))
        throw UsageError{std::string(credits ? "credits" : "arrears")
                         + " are those of 1 January of the fiscal year: --date does not apply"};
    const auto dataDir = cli::requireDataFolder(context);
    kadrela::reports::ArrearsSelection selection;
    selection.credits = credits;
    selection.locality = o.text("--locality");
    // Both ends of the roll interval are optional; checkRollInterval decides whether the pair
    // given is usable.
    selection.firstRol = o.roll("--from");
    selection.lastRol = o.roll("--to");
    selection.exclude = o.flag("--exclude");
    cli::ConsoleInteraction ui(context, o);
    // An interval the check rejects has already been reported through ui, so the command only
    // returns 1.
    if (!kadrela::reports::checkRollInterval(ui, selection.firstRol, selection.lastRol))
        return 1;
    const std::filesystem::path file = o.words().front();
    if (!cli::mayWriteOutput(context, ui, file, "Liste"))
        return 1;
    // An empty result means arrearsList has reported why it stopped, so exit code 1 follows
    // without totals.
    const auto totals = kadrela::reports::arrearsList(ui, dataDir, kadrela::storage::FiscalYear, selection, file);
    if (!totals)
        return 1;
    printTotals(*totals);
    return 0;
}

int runDetailed(const Context &context, const Args &args)
{
    const cli::Arguments o(args, listSyntax({"--locality", "--date"}, {"--credits", "--all"}));
    const auto dataDir = cli::requireDataFolder(context);
    kadrela::reports::CollectionSelection selection;
    selection.locality = o.text("--locality");
    // The date defaults to today and is then checked against today by checkCollectionSelection.
    selection.date = o.date("--date", kadrela::base::Date::today());
    selection.withCredits = o.flag("--credits");
    selection.withoutDebt = o.flag("--all");
    cli::ConsoleInteraction ui(context, o);
    // Without --locality, AnyLocalityItem is passed in its place, so the check receives a locality
    // item in every case.
    if (!kadrela::reports::checkCollectionSelection(ui, selection.locality.value_or(kadrela::reports::AnyLocalityItem),
                                                    selection.date, kadrela::base::Date::today()))
        return 1;
    const std::filesystem::path file = o.words().front();
    if (!cli::mayWriteOutput(context, ui, file, "Liste"))
        return 1;
    // As with arrears, an empty result means the list was not written and the reason was already
    // shown.
    const auto totals = kadrela::reports::collectionList(ui, dataDir, kadrela::storage::FiscalYear, selection, file);
    if (!totals)
        return 1;
    printTotals(*totals);
    return 0;
}

// A lambda binds the credits argument, because runArrears takes three parameters and a
// ListKindRegistration needs a CommandFn of two.
const cli::ListKindRegistration arrearsRegistration{
    "arrears", "arrears [--locality L] [--from ROL --to ROL] [--exclude] FILE   (arrears at 1 January)",
    [](const Context &c, const Args &a) { return runArrears(c, a, false); }};
const cli::ListKindRegistration creditsRegistration{
    "credits", "credits [--locality L] [--from ROL --to ROL] [--exclude] FILE   (credits at 1 January)",
    [](const Context &c, const Args &a) { return runArrears(c, a, true); }};
const cli::ListKindRegistration detailedRegistration{
    "detailed", "detailed [--locality L] [--date D] [--credits] [--all] FILE   (amounts to collect per household)",
    &runDetailed};
// collect is a second name for the detailed list, registered with the same function and the same
// options.
const cli::ListKindRegistration collectRegistration{"collect", "collect ...   (the same as detailed)", &runDetailed};

// Each registration adds its kind to listKinds() during static initialization, so none of these
// functions is called directly.
const cli::ListKindRegistration summaryRegistration{
    "summary", "summary [--locality L] [--date D] FILE   (summary of amounts to collect per group, on D)",
    &runSummary};
const cli::ListKindRegistration degreeRegistration{
    "degree", "degree [--locality L] [--date D] FILE   (degree of collection)", &runDegree};

} // namespace
