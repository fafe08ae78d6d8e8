// kadrela-cli summons issue --household IDGOS [--date D] [--answer DA|NU] [--no-print]
// kadrela-cli summons confirm IDSOM --date D --kind POSTA|INTERNET
// kadrela-cli summons cancel IDSOM --reason TEXT
// kadrela-cli summons list [--order FIELD]
// kadrela-cli summons print IDSOM
// Summonses with their enforcement titles: issue one from the household's balance of the
// day (its lines are printed, then the IDSOM stored and the document written from
// Data/Titlu.rtf), confirm its receipt, cancel it, list the register, print it again.

#include "cli/admin_lock.h"
#include "cli/command.h"
#include "cli/arguments.h"
#include "cli/console_interaction.h"
#include "documents/summons.h"
#include "storage/settings_store.h"
#include "storage/startup.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace cli = kadrela::cli;
namespace documents = kadrela::documents;

// Prints the lines tab-separated under a header and adds each line's total() into an int64_t, so
// the closing TOTAL row equals the sum of the printed totals; an empty list prints only the header
// and TOTAL : 0 lei.
void printLines(const std::vector<documents::SummonsLine> &lines)
{
    std::cout << "GRUPA\tDOCJUS\tTERMEN\tRAMASITA\tCURENT\tACCESORII\tTOTAL\n";
    int64_t total = 0;
    for (const auto &l : lines) {
        std::cout << l.grupa << "\t" << l.docjus << "\t" << l.termen.toString() << "\t" << l.ramasita << "\t"
                  << l.curent << "\t" << l.accesorii << "\t" << l.total() << "\n";
        total += l.total();
    }
    std::cout << "TOTAL :\t" << total << " lei.\n";
}

// Reads the first word as the IDSOM through identifierIn; confirm, cancel and print are its
// callers, and their syntax allows exactly one word, so front() always has a word to read.
int64_t summonsArgument(const cli::Arguments &o) { return cli::identifierIn(o.words().front(), "IDSOM"); }

int runSummons(const Context &context, const Args &args)
{
    if (args.empty())
        throw UsageError{"summons takes issue, confirm, cancel, list or print"};
    const std::string action = args[0];
    // The syntax depends on the action, so its options and word count are checked when the rest of
    // the arguments are parsed; issue and list set no word limits.
    cli::Syntax syntax;
    if (action == "issue")
        syntax = {.values = {"--household", "--date"}, .flags = {"--no-print"}};
    else if (action == "confirm")
        syntax = {.values = {"--date", "--kind"}, .minWords = 1, .maxWords = 1};
    else if (action == "cancel")
        syntax = {.values = {"--reason"}, .minWords = 1, .maxWords = 1};
    else if (action == "list")
        syntax = {.values = {"--order"}};
    else if (action == "print")
        syntax = {.minWords = 1, .maxWords = 1};
    else
        throw UsageError{"summons takes issue, confirm, cancel, list or print"};
    const cli::Arguments o(Args(args.begin() + 1, args.end()), syntax);
    // Every action, list and print included, needs the data folder and the loaded settings before
    // it runs.
    const auto dataDir = cli::requireDataFolder(context);
    cli::ConsoleInteraction ui(context, o);
    kadrela::storage::SettingsStore settings;
    settings.load(dataDir);
    // Only the three actions that change summonses are refused under the administrator lock, with
    // exit code 1; list and print still run.
    if ((action == "issue" || action == "confirm" || action == "cancel")
        && cli::refusedUnderAdminLock(context, ui, "Somatii"))
        return 1;

    if (action == "issue") {
        documents::SummonsRequest request{dataDir, context.home, settings, context.user};
        request.idgos = o.household();
        request.today = o.date("--date", kadrela::base::Date::today());
        request.fiscalYear = kadrela::storage::FiscalYear;
        request.print = !o.flag("--no-print");
        // The lines are printed before approval is asked, so whoever answers sees what the summons
        // would hold.
        request.approve = [&](const std::vector<documents::SummonsLine> &lines) {
            printLines(lines);
            return documents::approveSummonsLines(ui, lines);
        };
        const auto idsom = documents::issueSummons(ui, request);
        // An empty result means no summons was issued; the exit code is then 1 and no IDSOM is
        // printed.
        if (!idsom)
            return 1;
        std::cout << "IDSOM: " << *idsom << "\n";
        return 0;
    }
    if (action == "list") {
        auto rs = documents::listSummonses(dataDir, o.text("--order", ""));
        std::cout << "IDSOM\tNR\tDINDATA\tSUMA\tANULAT\tOBS\tDATACONF\tTIPCONF\tNUMEP\tROL\tCNP\tSATUL\tADRESA\tTIP\n";
        // Day numbers of 99 or less print as " - " instead of a date, so a DATACONF of 0 shows " -
        // ".
        auto date = [&](const char *field) {
            const auto n = static_cast<int32_t>(rs.number(field));
            return n <= 99 ? std::string(" - ") : kadrela::base::Date::fromDayNumber(n).toString();
        };
        for (rs.first(); !rs.eof(); rs.next())
            std::cout << rs.text("IDSOM") << "\t" << rs.text("NR") << "\t" << date("DINDATA") << "\t"
                      << rs.text("SUMA") << "\t" << rs.text("ANULAT") << "\t" << rs.text("OBS") << "\t"
                      << date("DATACONF") << "\t" << rs.text("TIPCONF") << "\t" << rs.text("NUMEP") << "\t"
                      << rs.text("ROL") << "\t" << rs.text("CNP") << "\t" << rs.text("SATUL") << "\t"
                      << rs.text("ADRESA") << "\t" << rs.text("TIP") << "\n";
        return 0;
    }
    if (action == "confirm") {
        const int64_t idsom = summonsArgument(o);
        // --date is required, while --kind falls back to POSTA; a false result from confirmSummons
        // gives exit code 1.
        if (!documents::confirmSummons(ui, dataDir, idsom, o.requiredDate("--date"), o.text("--kind", "POSTA")))
            return 1;
        std::cout << "confirmed: " << idsom << "\n";
        return 0;
    }
    if (action == "cancel") {
        const int64_t idsom = summonsArgument(o);
        if (!documents::cancelSummons(ui, dataDir, idsom, o.requiredText("--reason")))
            return 1;
        std::cout << "cancelled: " << idsom << "\n";
        return 0;
    }
    if (action == "print") {
        const int64_t idsom = summonsArgument(o);
        // Unlike confirm and cancel, a false result here is raised as an error naming the IDSOM
        // rather than returned as exit code 1.
        if (!documents::printSummons(ui, dataDir, context.home, settings, context.user, idsom))
            throw std::runtime_error("no summons " + std::to_string(idsom));
        return 0;
    }
    throw UsageError{"summons takes issue, confirm, cancel, list or print"};
}

// Registers the command under the name summons with its one-line usage text.
const kadrela::cli::CommandRegistration summonsRegistration{
    "summons", "summons issue|confirm|cancel|list|print ...   (summonses and enforcement titles; see the README)",
    &runSummons};

} // namespace
