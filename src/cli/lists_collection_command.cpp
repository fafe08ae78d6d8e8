// kadrela-cli lists summary|degree [--locality L] [--date D] FILE
// kadrela-cli lists arrears|credits [--locality L] [--from ROL --to ROL] [--exclude] FILE
// kadrela-cli lists detailed|collect [--locality L] [--date D] [--credits] [--all] FILE
// The collection lists: the summary of amounts to collect per claim group and person type
// (CENRES, on --date, today by default) and the degree of collection of the four taxes
// (GRAD), made from the spreadsheet templates; the arrears or credits at 1 January and the
// detailed list of amounts to collect, one row per household and a column block per group.
// Writes FILE and prints the totals.

#include "cli/document_console.h"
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

struct ListRequest {
    std::filesystem::path file;
    std::filesystem::path dataDir;
    kadrela::base::Date date;
    std::optional<std::string> locality;
};

ListRequest readRequest(const Context &context, const Args &args)
{
    const cli::Options o(args, {});
    if (o.positional().size() != 1)
        throw UsageError{"name the file to write"};
    return ListRequest{o.positional().front(), cli::requireDataFolder(context),
                       o.value("--date") ? cli::parseDate(*o.value("--date")) : kadrela::base::Date::today(),
                       o.value("--locality")};
}

// A locality without households is refused as the detailed list refuses it, instead of
// writing an empty list.
bool localityHasHouseholds(cli::DocumentConsole &ui, const ListRequest &request, const std::string &title)
{
    if (!request.locality)
        return true;
    auto rs = kadrela::engine::Database().query(
        "SELECT IDGOS FROM " + kadrela::base::quoteSql(kadrela::storage::tablePath(request.dataDir, "Gospodar.dbf"))
        + " WHERE SATUL=" + kadrela::base::quoteSql(*request.locality));
    if (!rs.isEmpty())
        return true;
    ui.error(title, "Nu exista nici un ROL in " + *request.locality + "!");
    return false;
}

int runSummary(const Context &context, const Args &args)
{
    const ListRequest request = readRequest(context, args);
    cli::DocumentConsole ui;
    if (!localityHasHouseholds(ui, request, "Lista de incasat"))
        return 1;
    const auto rows = kadrela::reports::collectionSummary(request.dataDir, kadrela::storage::FiscalYear, request.date,
                                                          request.locality);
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
    if (!localityHasHouseholds(ui, request, "Gradul de colectare impozite"))
        return 1;
    const auto rows = kadrela::reports::collectionDegree(request.dataDir, request.locality);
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

void printTotals(const kadrela::reports::HouseholdListTotals &totals)
{
    std::cout << "rows: " << totals.rows << "\n";
    for (const auto &[grupa, sum] : totals.groups)
        std::cout << grupa << ": " << sum << "\n";
    std::cout << "TOTAL: " << totals.total << "\nfile: " << totals.file.string() << "\n";
}

int64_t rollArgument(const std::optional<std::string> &text)
{
    if (!text)
        return 0;
    const auto rol = cli::wholeNumberIn(*text);
    if (!rol || *rol < 0 || *rol > 999999)
        throw UsageError{"not a roll number: " + *text};
    return *rol;
}

int runArrears(const Context &context, const Args &args, bool credits)
{
    const cli::Options o(args, {"--exclude"});
    if (o.positional().size() != 1)
        throw UsageError{"name the file to write"};
    if (o.value("--date"))
        throw UsageError{std::string(credits ? "credits" : "arrears")
                         + " are those of 1 January of the fiscal year: --date does not apply"};
    const auto dataDir = cli::requireDataFolder(context);
    kadrela::reports::ArrearsSelection selection;
    selection.credits = credits;
    selection.locality = o.value("--locality");
    selection.firstRol = rollArgument(o.value("--from"));
    selection.lastRol = rollArgument(o.value("--to"));
    selection.exclude = o.flag("--exclude");
    cli::DocumentConsole ui;
    if (!kadrela::reports::checkRollInterval(ui, selection.firstRol, selection.lastRol))
        return 1;
    const auto totals =
        kadrela::reports::arrearsList(ui, dataDir, kadrela::storage::FiscalYear, selection, o.positional().front());
    if (!totals)
        return 1;
    printTotals(*totals);
    return 0;
}

int runDetailed(const Context &context, const Args &args)
{
    const cli::Options o(args, {"--credits", "--all"});
    if (o.positional().size() != 1)
        throw UsageError{"name the file to write"};
    const auto dataDir = cli::requireDataFolder(context);
    kadrela::reports::CollectionSelection selection;
    selection.locality = o.value("--locality");
    selection.date = o.value("--date") ? cli::parseDate(*o.value("--date")) : kadrela::base::Date::today();
    selection.withCredits = o.flag("--credits");
    selection.withoutDebt = o.flag("--all");
    cli::DocumentConsole ui;
    if (!kadrela::reports::checkCollectionSelection(ui, selection.locality.value_or(kadrela::reports::AnyLocalityItem),
                                                    selection.date, kadrela::base::Date::today()))
        return 1;
    const auto totals =
        kadrela::reports::collectionList(ui, dataDir, kadrela::storage::FiscalYear, selection, o.positional().front());
    if (!totals)
        return 1;
    printTotals(*totals);
    return 0;
}

const cli::ListKindRegistration arrearsRegistration{
    "arrears", "arrears [--locality L] [--from ROL --to ROL] [--exclude] FILE   (arrears at 1 January)",
    [](const Context &c, const Args &a) { return runArrears(c, a, false); }};
const cli::ListKindRegistration creditsRegistration{
    "credits", "credits [--locality L] [--from ROL --to ROL] [--exclude] FILE   (credits at 1 January)",
    [](const Context &c, const Args &a) { return runArrears(c, a, true); }};
const cli::ListKindRegistration detailedRegistration{
    "detailed", "detailed [--locality L] [--date D] [--credits] [--all] FILE   (amounts to collect per household)",
    &runDetailed};
const cli::ListKindRegistration collectRegistration{"collect", "collect ...   (the same as detailed)", &runDetailed};

const cli::ListKindRegistration summaryRegistration{
    "summary", "summary [--locality L] [--date D] FILE   (summary of amounts to collect per group, on D)",
    &runSummary};
const cli::ListKindRegistration degreeRegistration{
    "degree", "degree [--locality L] [--date D] FILE   (degree of collection)", &runDegree};

} // namespace
