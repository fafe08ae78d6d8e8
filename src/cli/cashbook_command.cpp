// kadrela-cli [--user U] cashbook ...
//   show --from D --to D [--collector USER]   day by day: brought forward, the lines, the
//                                              totals, what is carried, the reconciliation
//   add --date D --docjus TEXT (--in | --out) AMOUNT
//   modify IDRC --date D --docjus TEXT (--in | --out) AMOUNT
//   delete IDRC                                (asks: --answer DA)
//   xls --from D --to D [--collector USER] FILE  the period's page from RegCasa.xls
//   xls --date D [--collector USER] FILE       (one day: --from D --to D)
// kadrela-cli [--user U] centralizer bord|centrz|listac|bordcen|centot|incram|compensari|plati
//     --from D --to D [--collector USER] [--virament] FILE
//                                              writes the list and prints its totals
// A user of grade CASIER gets only his own documents in bord, centrz, listac, compensari
// and plati.

#include "cli/arguments.h"
#include "cli/console_interaction.h"
#include "cli/desk_session.h"
#include "cli/user_grade.h"
#include "collections/cash_book.h"
#include "reports/cash_desk_lists.h"
#include "engine/transaction.h"
#include "storage/settings_store.h"

#include <iostream>
#include <map>

namespace {

using kadrela::base::Date;
using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace col = kadrela::collections;
namespace storage = kadrela::storage;

// Parses a whole number used as an amount or as an IDRC. On failure the usage error quotes the
// text.
int64_t amountArgument(const std::string &text)
{
    if (const auto v = kadrela::cli::wholeNumberIn(text))
        return *v;
    throw UsageError{"not a whole amount of lei: " + text};
}

// --name VALUE pairs and the words left over.
struct Options {
    // Keyed by option name, so a repeated option keeps only its last value. Flags are stored with
    // an empty value.
    std::map<std::string, std::string> values;
    std::vector<std::string> words;
    // True for any option present, flag or value option alike.
    bool flag(const std::string &name) const { return values.count(name) != 0; }
    std::optional<std::string> get(const std::string &name) const
    {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // A missing option is a usage error naming the expected dd.MM.yyyy form.
    Date date(const std::string &name) const
    {
        const auto v = get(name);
        if (!v)
            throw UsageError{"missing " + name + " dd.MM.yyyy"};
        return kadrela::cli::dateArgument(*v);
    }
};

// Unlike Arguments, this accepts any option name. Only names in flags stand alone; every other
// "--" argument takes the next argument as its value, even one starting with "--". Parsing starts
// at index from to skip the subcommand (and the IDRC for modify).
Options parse(const Args &args, size_t from, const std::vector<std::string> &flags)
{
    Options o;
    for (size_t i = from; i < args.size(); ++i) {
        const std::string &a = args[i];
        if (a.rfind("--", 0) != 0) {
            o.words.push_back(a);
        } else if (std::find(flags.begin(), flags.end(), a) != flags.end()) {
            o.values[a] = "";
        } else {
            if (i + 1 >= args.size())
                throw UsageError{"missing the value of " + a};
            o.values[a] = args[++i];
        }
    }
    return o;
}

// Refuses to run before Chitante.dbf exists. It then runs recoverInterruptedTransactions on the
// data folder before any subcommand reads or writes the tables.
void requireTables(const Context &context)
{
    if (!storage::tableExists(context.dataDir(), "Chitante.dbf"))
        throw std::runtime_error("no Chitante.dbf in " + context.dataDir().string() + " (run kadrela-cli init first)");
    kadrela::engine::recoverInterruptedTransactions(context.dataDir());
}

col::CashOperation operation(const Options &o)
{
    const auto docjus = o.get("--docjus");
    const auto in = o.get("--in"), out = o.get("--out");
    // Equal presence of --in and --out means both or neither were given, and either case is
    // refused.
    if (!docjus || in.has_value() == out.has_value())
        throw UsageError{"takes --date D --docjus TEXT and one of --in AMOUNT, --out AMOUNT"};
    // The second field is true for --out. The amount comes from whichever of the two was given,
    // and a missing --date throws from Options::date.
    return {*docjus, out.has_value(), amountArgument(in ? *in : *out), o.date("--date")};
}

int runCashbook(const Context &context, const Args &args)
{
    if (args.empty())
        throw UsageError{"cashbook takes show, add, modify, delete or xls"};
    requireTables(context);
    // Answers come only from those given before the command name. An --answer after the subcommand
    // lands in the options map, where nothing reads it.
    kadrela::cli::ConsoleInteraction ui;
    ui.setAnswers(context.answers);
    const auto [user, grade] = kadrela::cli::userWithGrade(context);
    const auto dataDir = context.dataDir();
    const std::string &what = args[0];

    if (what == "show") {
        const Options o = parse(args, 1, {});
        const Date from = o.date("--from"), to = o.date("--to");
        if (to < from)
            throw UsageError{"Perioada incorecta!"};
        const auto collector = o.get("--collector");
        bool allReconciled = true;
        // The loop includes both ends and uses only operator<, so a period spanning three days
        // prints three day blocks.
        for (Date d = from; !(to < d); d = d.addDays(1)) {
            const auto book = col::cashBookDay(dataDir, d, collector);
            std::cout << d.toString() << "\nSold precedent : " << book.broughtForward << "\n";
            for (const auto &l : book.lines)
                std::cout << "  " << l.idrc << " | " << l.docjus << " | " << l.platit << " | " << l.incasat << " | "
                          << l.incanume << "\n";
            std::cout << "Total incasat : " << book.totalIn << "\nTotal platit : " << book.totalOut
                      << "\nDe reportat : " << book.carried << "\n" << col::reconciliationText(book) << "\n";
            allReconciled = allReconciled && book.reconciled();
        }
        // Returns exit code 1 when any day in the period fails its reconciliation, but only after
        // every day has been printed.
        return allReconciled ? 0 : 1;
    }
    if (what == "xls") {
        const Options o = parse(args, 1, {});
        // Requires exactly one FILE word, and either --date alone or --from/--to. The equality
        // test rejects both forms given together and neither form given.
        if (o.words.size() != 1 || o.flag("--date") == (o.flag("--from") || o.flag("--to")))
            throw UsageError{"cashbook xls takes --from D --to D (or --date D) [--collector USER] FILE"};
        // With --date, the same day serves as both ends of the period.
        const Date from = o.date(o.flag("--date") ? "--date" : "--from");
        const Date to = o.date(o.flag("--date") ? "--date" : "--to");
        if (!kadrela::reports::checkPeriod(ui, from, to))
            return 1;
        const kadrela::reports::ListContext c{dataDir, context.home, &ui};
        const auto t = kadrela::reports::cashBookSheet(c, from, to, o.get("--collector"), o.words[0]);
        for (const auto &[label, value] : t.totals)
            std::cout << label << "\t" << value << "\n";
        return 0;
    }

    // Only the three writing subcommands are refused under the administration lock; show and xls
    // have already returned.
    if ((what == "add" || what == "modify" || what == "delete")
        && kadrela::cli::refusedUnderAdminLock(context, ui, "Registru de Casa"))
        return 1;
    // Built for add, modify, delete and any unrecognised word, with the user and grade read above.
    col::CashBook book(dataDir, user, grade, ui);
    if (what == "add") {
        const auto idrc = book.add(operation(parse(args, 1, {})));
        // An empty result means nothing was added: exit 1 without printing an IDRC.
        if (!idrc)
            return 1;
        std::cout << *idrc << "\n";
        return 0;
    }
    // Any other subcommand word also reaches this point, so an unknown one is reported only after
    // a second argument that parses as a number.
    if (args.size() < 2)
        throw UsageError{"cashbook " + what + " takes IDRC"};
    const int64_t idrc = amountArgument(args[1]);
    if (what == "modify")
        return book.modify(idrc, operation(parse(args, 2, {}))) ? 0 : 1;
    if (what == "delete")
        return book.remove(idrc) ? 0 : 1;
    throw UsageError{"unknown cashbook command " + what};
}

int runCentralizer(const Context &context, const Args &args)
{
    if (args.empty())
        throw UsageError{"centralizer takes bord, centrz, listac, bordcen, centot, incram, compensari or plati"};
    requireTables(context);
    kadrela::cli::ConsoleInteraction ui;
    ui.setAnswers(context.answers);
    const auto [user, grade] = kadrela::cli::userWithGrade(context);
    // --virament is the only flag, and only centrz and centot read it.
    const Options o = parse(args, 1, {"--virament"});
    if (o.words.size() != 1)
        throw UsageError{"centralizer " + args[0] + " takes --from D --to D [--collector USER] [--virament] FILE"};
    const Date from = o.date("--from"), to = o.date("--to");
    // checkPeriod may refuse the dates through the console; that ends with exit 1 before any list
    // is written.
    if (!kadrela::reports::checkPeriod(ui, from, to))
        return 1;
    const kadrela::reports::ListContext c{context.dataDir(), context.home, &ui};
    // The scope carries the user, the grade and the optional --collector. Only bord, centrz,
    // compensari, listac and plati receive it; bordcen, centot and incram are called without it.
    const kadrela::reports::CollectorScope scope{user, grade, o.get("--collector")};
    const std::filesystem::path file = o.words[0];
    const std::string &which = args[0];
    kadrela::reports::ListTotals t;
    if (which == "bord")
        t = kadrela::reports::claimSummary(c, from, to, scope, file);
    else if (which == "centrz")
        t = kadrela::reports::accountSummary(c, from, to, scope, o.flag("--virament"), file);
    else if (which == "compensari")
        t = kadrela::reports::compensationSummary(c, from, to, scope, file);
    else if (which == "listac")
        t = kadrela::reports::receiptList(c, from, to, scope, file);
    else if (which == "bordcen")
        t = kadrela::reports::collectorTotals(c, from, to, file);
    else if (which == "centot")
        t = kadrela::reports::accountTotals(c, from, to, o.flag("--virament"), file);
    else if (which == "incram")
        t = kadrela::reports::arrearsCollected(c, from, to, file);
    else if (which == "plati")
        t = kadrela::reports::paymentsList(c, from, to, scope, file);
    else
        throw UsageError{"unknown centralizer " + which
                         + " (bord, centrz, listac, bordcen, centot, incram, compensari, plati)"};
    // Each total is printed as a label and its value separated by a tab.
    for (const auto &[label, value] : t.totals)
        std::cout << label << "\t" << value << "\n";
    return 0;
}

// The usage text for cashbook, listing the subcommands in the forms runCashbook accepts.
const kadrela::cli::CommandRegistration cashbookRegistration{
    "cashbook",
    "cashbook show --from D --to D [--collector USER]; cashbook add --date D --docjus TEXT (--in|--out) AMOUNT;"
    " cashbook modify IDRC --date D --docjus TEXT (--in|--out) AMOUNT; cashbook delete IDRC;"
    " cashbook xls --from D --to D [--collector USER] FILE",
    &runCashbook};

const kadrela::cli::CommandRegistration centralizerRegistration{
    "centralizer",
    "centralizer bord|centrz|listac|bordcen|centot|incram|compensari|plati --from D --to D [--collector USER]"
    " [--virament] FILE"
    "   (writes the list and prints its totals)",
    &runCentralizer};

} // namespace
