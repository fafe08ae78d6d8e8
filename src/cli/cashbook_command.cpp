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
#include <set>

namespace {

using kadrela::base::Date;
using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::Arguments;
using kadrela::cli::Syntax;
using kadrela::cli::UsageError;
namespace col = kadrela::collections;
namespace storage = kadrela::storage;

void requireTables(const Context &context)
{
    kadrela::engine::recoverInterruptedTransactions(kadrela::cli::requireDataFolder(context));
}

// A manual operation: --date D --docjus TEXT and one of --in AMOUNT, --out AMOUNT (whole lei).
const Syntax operationSyntax{.values = {"--date", "--docjus", "--in", "--out"}};

col::CashOperation operation(const Arguments &o)
{
    const auto docjus = o.text("--docjus");
    if (!docjus || o.has("--in") == o.has("--out"))
        throw UsageError{"takes --date D --docjus TEXT and one of --in AMOUNT, --out AMOUNT"};
    const int64_t amount = *o.wholeNumber(o.has("--in") ? "--in" : "--out");
    return {*docjus, o.has("--out"), amount, o.requiredDate("--date")};
}

int runCashbook(const Context &context, const Args &args)
{
    if (args.empty())
        throw UsageError{"cashbook takes show, add, modify, delete or xls"};
    const std::string &what = args[0];
    const Args rest(args.begin() + 1, args.end());
    Syntax syntax;
    if (what == "show")
        syntax = {.values = {"--from", "--to", "--collector"}};
    else if (what == "xls")
        syntax = {.values = {"--from", "--to", "--date", "--collector"}, .minWords = 1, .maxWords = 1};
    else if (what == "add")
        syntax = operationSyntax;
    else if (what == "modify")
        syntax = {.values = operationSyntax.values, .minWords = 1, .maxWords = 1};
    else if (what == "delete")
        syntax = {.minWords = 1, .maxWords = 1};
    else
        throw UsageError{"unknown cashbook command " + what};
    const Arguments o(rest, syntax);
    // A manual operation reads whole before anything is opened.
    const std::optional<col::CashOperation> manual =
        what == "add" || what == "modify" ? std::optional<col::CashOperation>(operation(o)) : std::nullopt;
    requireTables(context);
    kadrela::cli::ConsoleInteraction ui(context, o);
    const auto [user, grade] = kadrela::cli::userWithGrade(context);
    const auto dataDir = context.dataDir();

    if (what == "show") {
        const Date from = o.requiredDate("--from"), to = o.requiredDate("--to");
        if (to < from)
            throw UsageError{"Perioada incorecta!"};
        const auto collector = o.text("--collector");
        bool allReconciled = true;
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
        return allReconciled ? 0 : 1;
    }
    if (what == "xls") {
        if (o.has("--date") == (o.has("--from") || o.has("--to")))
            throw UsageError{"cashbook xls takes --from D --to D (or --date D) [--collector USER] FILE"};
        const Date from = o.requiredDate(o.has("--date") ? "--date" : "--from");
        const Date to = o.requiredDate(o.has("--date") ? "--date" : "--to");
        if (!kadrela::reports::checkPeriod(ui, from, to))
            return 1;
        const std::filesystem::path file = o.words()[0];
        if (!kadrela::cli::mayWriteOutput(context, ui, file, "Registru de casa"))
            return 1;
        const kadrela::reports::ListContext c{dataDir, context.home, &ui};
        const auto t = kadrela::reports::cashBookSheet(c, from, to, o.text("--collector"), file);
        for (const auto &[label, value] : t.totals)
            std::cout << label << "\t" << value << "\n";
        return 0;
    }

    if (kadrela::cli::refusedUnderAdminLock(context, ui, "Registru de Casa"))
        return 1;
    col::CashBook book(dataDir, user, grade, ui);
    if (what == "add") {
        const auto idrc = book.add(*manual);
        if (!idrc)
            return 1;
        std::cout << *idrc << "\n";
        return 0;
    }
    const int64_t idrc = kadrela::cli::wholeNumberIn(o.words()[0], "IDRC");
    if (what == "modify")
        return book.modify(idrc, *manual) ? 0 : 1;
    return book.remove(idrc) ? 0 : 1;
}

int runCentralizer(const Context &context, const Args &args)
{
    if (args.empty())
        throw UsageError{"centralizer takes bord, centrz, listac, bordcen, centot, incram, compensari or plati"};
    const std::string &which = args[0];
    const Arguments o(Args(args.begin() + 1, args.end()),
                      {.values = {"--from", "--to", "--collector"}, .flags = {"--virament"}, .minWords = 1, .maxWords = 1});
    if (!std::set<std::string>{"bord", "centrz", "compensari", "listac", "bordcen", "centot", "incram", "plati"}.count(which))
        throw UsageError{"unknown centralizer " + which
                         + " (bord, centrz, listac, bordcen, centot, incram, compensari, plati)"};
    const Date from = o.requiredDate("--from"), to = o.requiredDate("--to");
    requireTables(context);
    kadrela::cli::ConsoleInteraction ui(context, o);
    const auto [user, grade] = kadrela::cli::userWithGrade(context);
    if (!kadrela::reports::checkPeriod(ui, from, to))
        return 1;
    const std::filesystem::path file = o.words()[0];
    if (!kadrela::cli::mayWriteOutput(context, ui, file, "Centralizatoare"))
        return 1;
    const kadrela::reports::ListContext c{context.dataDir(), context.home, &ui};
    const kadrela::reports::CollectorScope scope{user, grade, o.text("--collector")};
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
    else
        t = kadrela::reports::paymentsList(c, from, to, scope, file);
    for (const auto &[label, value] : t.totals)
        std::cout << label << "\t" << value << "\n";
    return 0;
}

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
