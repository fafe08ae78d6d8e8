// kadrela-cli lists borderouri|borderou|centralizer|bdbs|exemptions|land-movements|fines ...
// The borderouri of debits and decreases and the lists sent to other authorities:
//   borderouri                                   the choice: every borderou with its total
//   borderou --kind BD|BS [--nr N] --date D FILE one borderou (no --nr: the one without a number)
//   centralizer --from D --to D FILE             the borderouri of a period, one row each
//   bdbs --from D --to D FILE                    the cumulated borderouri (BDBS.xls of the data folder)
//   exemptions FILE                              the households exempted by their record
//   land-movements --from D --to D FILE          land bought and sold (template TE)
//   fines --group G [--with-balance] [--date D] FILE   one group's fines or taxes (no --group: the groups)
// Each writes FILE and prints its totals, one "name: value" a line.

#include "cli/arguments.h"
#include "cli/document_console.h"
#include "cli/list_kinds.h"
#include "reports/borderou.h"
#include "reports/exemption_list.h"
#include "reports/fines_list.h"
#include "reports/land_movements.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace cli = kadrela::cli;
namespace reports = kadrela::reports;
using kadrela::base::Date;

std::filesystem::path onlyFile(const cli::Options &o)
{
    if (o.positional().size() != 1)
        throw UsageError{"name the file to write"};
    return o.positional().front();
}

std::pair<Date, Date> period(const cli::Options &o)
{
    const Date from = cli::parseDate(o.required("--from"));
    const Date to = cli::parseDate(o.required("--to"));
    if (to < from)
        throw std::runtime_error("Perioada incorecta!");
    return {from, to};
}

void printTotals(const reports::ListTotals &t)
{
    for (const auto &[name, value] : t.totals)
        std::cout << name << ": " << value << "\n";
    std::cout << "file: " << t.file.string() << "\n";
}

int runChoice(const Context &context, const Args &args)
{
    const cli::Options o(args, {});
    if (!o.positional().empty())
        throw UsageError{"borderouri takes no file: it prints the choice"};
    const auto entries = reports::borderouChoice(cli::requireDataFolder(context));
    if (entries.empty())
        throw std::runtime_error("Nu aveti nici un Borderou introdus!");
    std::cout << "TIP\tNr.\tDin data\tValoare\n";
    int64_t bd = 0, bs = 0;
    for (const auto &e : entries) {
        std::cout << reports::borderouKindCode(e.kind) << "\t" << reports::borderouNumberText(e.nr) << "\t"
                  << e.date.toString() << "\t" << e.total << "\n";
        (e.kind == reports::BorderouKind::Debit ? bd : bs) += e.total;
    }
    std::cout << "Borderouri: " << entries.size() << "\nBD: " << bd << "\nBS: " << bs << "\n";
    return 0;
}

int runBorderou(const Context &context, const Args &args)
{
    const cli::Options o(args, {});
    const auto kind = reports::borderouKindFromCode(o.required("--kind"));
    if (!kind)
        throw UsageError{"--kind takes BD or BS"};
    std::optional<int64_t> nr;
    if (const auto v = o.value("--nr")) {
        nr = cli::wholeNumberIn(*v);
        if (!nr)
            throw UsageError{"--nr takes a whole number: " + *v};
    }
    const Date date = cli::parseDate(o.required("--date"));
    const auto file = onlyFile(o);
    cli::DocumentConsole ui;
    const reports::ListContext c{cli::requireDataFolder(context), context.home, &ui};
    const auto sheet = reports::borderouContent(c.dataDir, *kind, nr, date);
    if (sheet.rows.empty())
        throw std::runtime_error("Nu exista borderoul " + std::string(reports::borderouKindCode(*kind)) + " nr."
                                 + reports::borderouNumberText(nr) + " din " + date.toString() + "!");
    printTotals(reports::writeBorderou(c, *kind, nr, date, sheet, file));
    return 0;
}

int runCentralizer(const Context &context, const Args &args)
{
    const cli::Options o(args, {});
    const auto [from, to] = period(o);
    const auto file = onlyFile(o);
    cli::DocumentConsole ui;
    const reports::ListContext c{cli::requireDataFolder(context), context.home, &ui};
    printTotals(reports::writeBorderouCentralizer(c, from, to, reports::borderouCentralizer(c.dataDir, from, to), file));
    return 0;
}

int runCumulated(const Context &context, const Args &args)
{
    const cli::Options o(args, {});
    const auto [from, to] = period(o);
    const auto file = onlyFile(o);
    cli::DocumentConsole ui;
    const reports::ListContext c{cli::requireDataFolder(context), context.home, &ui};
    printTotals(reports::writeCumulatedBorderouri(c, from, to, reports::cumulatedBorderouri(c.dataDir, from, to), file));
    return 0;
}

int runExemptions(const Context &context, const Args &args)
{
    const cli::Options o(args, {});
    const auto file = onlyFile(o);
    cli::DocumentConsole ui;
    const reports::ListContext c{cli::requireDataFolder(context), context.home, &ui};
    printTotals(reports::writeExemptionList(c, reports::exemptedHouseholds(c.dataDir), file));
    return 0;
}

int runLandMovements(const Context &context, const Args &args)
{
    const cli::Options o(args, {});
    const auto [from, to] = period(o);
    const auto file = onlyFile(o);
    cli::DocumentConsole ui;
    const reports::ListContext c{cli::requireDataFolder(context), context.home, &ui};
    const auto t = reports::writeLandMovements(c, from, to, reports::landMovements(c.dataDir, from, to), file);
    std::cout << "Randuri: " << t.rows << "\n";
    for (int k = 0; k < 10; ++k)
        std::cout << reports::landColumnName(k) << ": " << t.columns[static_cast<size_t>(k)] << "\n";
    std::cout << "file: " << t.file.string() << "\n";
    return 0;
}

int runFines(const Context &context, const Args &args)
{
    const cli::Options o(args, {"--with-balance"});
    const auto dataDir = cli::requireDataFolder(context);
    const auto group = o.value("--group");
    if (!group) {
        std::string names;
        for (const auto &g : reports::fineGroups(dataDir))
            names += "\n  " + g;
        throw UsageError{"name the group with --group; the groups of fines and taxes:" + names};
    }
    const auto file = onlyFile(o);
    const Date date = o.value("--date") ? cli::parseDate(*o.value("--date")) : Date::today();
    cli::DocumentConsole ui;
    const reports::ListContext c{dataDir, context.home, &ui};
    printTotals(reports::writeFineList(c, *group, date, reports::fineList(dataDir, *group, o.flag("--with-balance")), file));
    return 0;
}

const cli::ListKindRegistration choiceRegistration{"borderouri", "borderouri   (every borderou: kind, number, date, value)",
                                                   &runChoice};
const cli::ListKindRegistration borderouRegistration{
    "borderou", "borderou --kind BD|BS [--nr N] --date D FILE   (one borderou; no --nr: the one without a number)",
    &runBorderou};
const cli::ListKindRegistration centralizerRegistration{
    "centralizer", "centralizer --from D --to D FILE   (the borderouri of a period, one row each)", &runCentralizer};
const cli::ListKindRegistration bdbsRegistration{"bdbs", "bdbs --from D --to D FILE   (cumulated borderouri, BDBS.xls)",
                                                 &runCumulated};
const cli::ListKindRegistration exemptionsRegistration{"exemptions", "exemptions FILE   (households exempted by their record)",
                                                       &runExemptions};
const cli::ListKindRegistration landRegistration{
    "land-movements", "land-movements --from D --to D FILE   (land bought and sold, in hectares)", &runLandMovements};
const cli::ListKindRegistration finesRegistration{
    "fines", "fines --group G [--with-balance] [--date D] FILE   (fines or taxes of one group; no --group: the groups)",
    &runFines};

} // namespace
