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
#include "cli/console_interaction.h"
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

// What a list that writes FILE takes besides its own options.
cli::Syntax listSyntax(std::vector<std::string> values, std::vector<std::string> flags = {})
{
    return {.values = std::move(values), .flags = std::move(flags), .minWords = 1, .maxWords = 1};
}

// The list's interaction and FILE, once FILE may be written (see cli::mayWriteOutput).
struct Output {
    cli::ConsoleInteraction ui;
    std::filesystem::path file;
    Output(const Context &context, const cli::Arguments &o) : ui(context, o), file(o.words().front()) {}
    bool allowed(const Context &context) { return cli::mayWriteOutput(context, ui, file, "Liste"); }
};

std::pair<Date, Date> period(const cli::Arguments &o)
{
    const Date from = o.requiredDate("--from");
    const Date to = o.requiredDate("--to");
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

void printTotals(const reports::LandMovementTotals &t)
{
    std::cout << "Randuri: " << t.rows << "\n";
    for (int k = 0; k < 10; ++k)
        std::cout << reports::landColumnName(k) << ": " << t.columns[static_cast<size_t>(k)] << "\n";
    std::cout << "file: " << t.file.string() << "\n";
}

// Writes the list into FILE (write(context, FILE)) once FILE may be written and prints its
// totals: exit code 0, or 1 when FILE may not be written.
template <typename Write>
int writeList(const Context &context, const cli::Arguments &o, Write &&write)
{
    const auto dataDir = cli::requireDataFolder(context);
    Output out(context, o);
    if (!out.allowed(context))
        return 1;
    printTotals(write(reports::ListContext{dataDir, context.home, &out.ui}, out.file));
    return 0;
}

int runChoice(const Context &context, const Args &args)
{
    const cli::Arguments o(args, {});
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
    const cli::Arguments o(args, listSyntax({"--kind", "--nr", "--date"}));
    const auto kind = reports::borderouKindFromCode(o.requiredText("--kind"));
    if (!kind)
        throw UsageError{"--kind takes BD or BS"};
    const std::optional<int64_t> nr = o.wholeNumber("--nr");
    const Date date = o.requiredDate("--date");
    return writeList(context, o, [&](const reports::ListContext &c, const std::filesystem::path &file) {
        const auto sheet = reports::borderouContent(c.dataDir, *kind, nr, date);
        if (sheet.rows.empty())
            throw std::runtime_error("Nu exista borderoul " + std::string(reports::borderouKindCode(*kind)) + " nr."
                                     + reports::borderouNumberText(nr) + " din " + date.toString() + "!");
        return reports::writeBorderou(c, *kind, nr, date, sheet, file);
    });
}

int runCentralizer(const Context &context, const Args &args)
{
    const cli::Arguments o(args, listSyntax({"--from", "--to"}));
    const auto [from, to] = period(o);
    return writeList(context, o, [&](const reports::ListContext &c, const std::filesystem::path &file) {
        return reports::writeBorderouCentralizer(c, from, to, reports::borderouCentralizer(c.dataDir, from, to), file);
    });
}

int runCumulated(const Context &context, const Args &args)
{
    const cli::Arguments o(args, listSyntax({"--from", "--to"}));
    const auto [from, to] = period(o);
    return writeList(context, o, [&](const reports::ListContext &c, const std::filesystem::path &file) {
        return reports::writeCumulatedBorderouri(c, from, to, reports::cumulatedBorderouri(c.dataDir, from, to), file);
    });
}

int runExemptions(const Context &context, const Args &args)
{
    const cli::Arguments o(args, listSyntax({}));
    return writeList(context, o, [&](const reports::ListContext &c, const std::filesystem::path &file) {
        return reports::writeExemptionList(c, reports::exemptedHouseholds(c.dataDir), file);
    });
}

int runLandMovements(const Context &context, const Args &args)
{
    const cli::Arguments o(args, listSyntax({"--from", "--to"}));
    const auto [from, to] = period(o);
    return writeList(context, o, [&](const reports::ListContext &c, const std::filesystem::path &file) {
        return reports::writeLandMovements(c, from, to, reports::landMovements(c.dataDir, from, to), file);
    });
}

int runFines(const Context &context, const Args &args)
{
    // Without --group it names the groups and needs no file.
    const cli::Arguments o(args, {.values = {"--group", "--date"}, .flags = {"--with-balance"}, .maxWords = 1});
    const auto dataDir = cli::requireDataFolder(context);
    const auto group = o.text("--group");
    if (!group) {
        std::string names;
        for (const auto &g : reports::fineGroups(dataDir))
            names += "\n  " + g;
        throw UsageError{"name the group with --group; the groups of fines and taxes:" + names};
    }
    if (o.words().empty())
        throw UsageError{"name the file to write"};
    const Date date = o.date("--date", Date::today());
    return writeList(context, o, [&](const reports::ListContext &c, const std::filesystem::path &file) {
        return reports::writeFineList(c, *group, date, reports::fineList(c.dataDir, *group, o.flag("--with-balance")), file);
    });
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
