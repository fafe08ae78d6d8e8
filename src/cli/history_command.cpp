// kadrela-cli [--user U] [--answer DA] history ...
//   list --household IDGOS | --nodebit      the documents, by IDCHIT, with their lines
//   cancel IDCHIT                           cancels one (the question answered by --answer)
//   renumber IDCHIT --series S --number N [--date dd.MM.yyyy]
//   delete IDCHIT                           an administrator deletes a cancelled document
//   reprint IDCHIT FILE                     the receipt again, as a PDF; journaled
//   cancelled [--from D] [--to D]           the cancelled documents kept in ChitAnul
// The user's grade is read from the users file (an administrator when there is none). A
// refusal prints its message and exits 1 with nothing written.

#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/console_interaction.h"
#include "cli/desk_session.h"
#include "cli/user_grade.h"
#include "collections/receipt_history.h"
#include "cli/print_session.h"
#include "collections/print/coat_of_arms.h"
#include "collections/print/receipt_painter.h"
#include "engine/transaction.h"
#include "storage/journal.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace col = kadrela::collections;
namespace storage = kadrela::storage;

col::HistoryUser historyUser(const Context &context)
{
    // The name and grade from userWithGrade pass straight into the HistoryUser that ReceiptHistory
    // checks its permissions against.
    const auto [name, grade] = kadrela::cli::userWithGrade(context);
    return {name, grade};
}

void printLines(const std::vector<col::HistoryLine> &lines)
{
    for (const auto &l : lines)
        std::cout << "    " << l.grupa << " | rest " << l.restanta << " | penal. rest. " << l.majorest << " | avans "
                  << l.depozit << " | curent " << l.curent << " | penalit. " << l.major << " | reducere "
                  << l.reducere << " | suma " << l.total << "\n";
}

int runHistory(const Context &context, const Args &args)
{
    if (args.empty())
        throw UsageError{"history takes list, cancel, renumber, delete or cancelled"};
    // The first word picks the subcommand. Only that subcommand's options and word counts are
    // accepted, so for example "cancel 5 --series A" is a usage error.
    const std::string &what = args[0];
    kadrela::cli::Syntax syntax;
    if (what == "list")
        syntax = {.values = {"--household"}, .flags = {"--nodebit"}};
    else if (what == "cancelled")
        syntax = {.values = {"--from", "--to"}};
    else if (what == "cancel" || what == "delete")
        syntax = {.minWords = 1, .maxWords = 1};
    else if (what == "reprint")
        syntax = {.minWords = 2, .maxWords = 2};
    else if (what == "renumber")
        syntax = {.values = {"--series", "--number", "--date"}, .minWords = 1, .maxWords = 1};
    else
        throw UsageError{"unknown history command " + what};
    const kadrela::cli::Arguments o(Args(args.begin() + 1, args.end()), syntax);
    const auto dataDir = kadrela::cli::requireDataFolder(context);
    // Recovery runs before any subcommand reads or writes the folder.
    kadrela::engine::recoverInterruptedTransactions(dataDir);
    storage::setJournalUser(context.user);
    kadrela::cli::ConsoleInteraction ui(context, o);
    // Only the three subcommands that change documents are checked against the administrator lock.
    // list, cancelled and reprint run under it.
    if ((what == "cancel" || what == "renumber" || what == "delete")
        && kadrela::cli::refusedUnderAdminLock(context, ui, "Istoric chitante"))
        return 1;

    if (what == "list") {
        const bool nodebit = o.flag("--nodebit");
        const std::optional<int64_t> idgos =
            o.has("--household") ? std::optional<int64_t>(o.household()) : std::nullopt;
        // Exactly one of the two is required: both given or neither given compares equal and is
        // refused.
        if (nodebit == idgos.has_value())
            throw UsageError{"history list takes --household IDGOS or --nodebit"};
        // A nullopt household selects the --nodebit listing.
        for (const auto &d : col::documentHistory(dataDir, idgos)) {
            std::cout << d.idchit << " | " << d.docjus << " | " << d.suma << " | " << d.platnume << " | " << d.incanume
                      << "\n";
            printLines(col::documentLines(dataDir, d.idchit));
        }
        return 0;
    }
    if (what == "cancelled") {
        // Either bound may be missing. Both are passed on as optionals.
        const auto from = o.date("--from"), to = o.date("--to");
        const auto list = col::cancelledDocuments(dataDir, from, to);
        // An empty list is reported as an information message and still exits 0.
        if (list.empty()) {
            ui.information("Chitante anulate", "Nu exista chitante anulate!");
            return 0;
        }
        int64_t total = 0;
        for (const auto &d : list) {
            std::cout << d.idchit << " | " << d.docjus << " | " << d.satul << " | " << d.rol << " | " << d.suma << " | "
                      << d.numep << " | " << d.incanume << "\n";
            total += d.suma;
        }
        // The closing line gives the number of documents and the sum of their amounts.
        std::cout << "TOTAL | " << list.size() << " | " << total << "\n";
        return 0;
    }

    // The first word is the IDCHIT for cancel, renumber, delete and reprint. For reprint the
    // second word is the output file.
    const int64_t idchit = kadrela::cli::identifierIn(o.words()[0], "IDCHIT");
    col::ReceiptHistory history(dataDir, historyUser(context), ui);
    bool done = false;
    if (what == "cancel") {
        done = history.cancel(idchit);
    } else if (what == "reprint") {
        const std::filesystem::path file = o.words()[1];
        // A refusal to write the file ends the run before the document is touched.
        if (!kadrela::cli::mayWriteOutput(context, ui, file, "Listare chitanta"))
            return 1;
        // The callback writes the PDF. A runtime_error from the writer is shown as the
        // printer-not-ready message, and returning false tells reprint that printing failed.
        done = history.reprint(idchit, col::TownHall::load(dataDir), [&](const col::ReceiptContent &receipt) {
            kadrela::cli::ensurePainting();
            try {
                kadrela::collections::print::writeReceiptPdf(file, receipt,
                                                             kadrela::collections::print::coatOfArms(dataDir));
            } catch (const std::runtime_error &) {
                ui.error("Listare chitanta", kadrela::collections::print::PrinterNotReady);
                return false;
            }
            return true;
        });
        if (done)
            std::cout << file.string() << "\n";
        // Reprint returns here with its own output: the file path, not the document row.
        return done ? 0 : 1;
    } else if (what == "delete") {
        done = history.remove(idchit);
    } else if (what == "renumber") {
        const auto series = o.text("--series");
        const auto number = o.wholeNumber("--number");
        auto date = o.date("--date");
        if (!series || !number)
            throw UsageError{"history renumber takes --series S and --number N"};
        // Without --date, the document's stored date is kept when it parses. Otherwise today's
        // date is used.
        if (!date) {
            const auto doc = col::findDocument(dataDir, idchit);
            const auto stored = doc ? kadrela::base::Date::parse(doc->datai) : std::nullopt;
            date = stored.value_or(kadrela::base::Date::today());
        }
        done = history.renumber(idchit, *date, *series, *number);
    }
    if (!done)
        return 1;
    // A document still found after the change prints its row. One no longer found, as after
    // delete, prints "IDCHIT deleted".
    if (const auto doc = col::findDocument(dataDir, idchit))
        std::cout << doc->idchit << " | " << doc->docjus << " | " << doc->suma << " | " << doc->platnume << "\n";
    else
        std::cout << idchit << " deleted\n";
    return 0;
}

const kadrela::cli::CommandRegistration historyRegistration{
    "history",
    "history list --household IDGOS | --nodebit; history cancel IDCHIT; history renumber IDCHIT --series S --number N"
    " [--date D]; history delete IDCHIT; history reprint IDCHIT FILE; history cancelled [--from D] [--to D]",
    &runHistory};

} // namespace
