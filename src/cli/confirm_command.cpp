// kadrela-cli confirm list [--rol R] [--name PREFIX]
// kadrela-cli confirm add --household IDGOS --amount A --borderou N --borderou-date D
//   --code CODE|GROUP|ITEM --recipient NAME [--recipient-locality L] [--recipient-address A]
//   --address N --address-date D [--date D]
// kadrela-cli confirm delete IDCONF [--answer DA]
// kadrela-cli confirm print IDCONF
// kadrela-cli confirm number [N]
// The register of debit receipt confirmations: list, add (prints the number taken), delete
// the last one (after the question, answered by --answer), print from Data/ConfirmareD.rtf,
// show or set the next number.

#include "cli/admin_lock.h"
#include "cli/command.h"
#include "cli/arguments.h"
#include "cli/console_interaction.h"
#include "cli/result_output.h"
#include "documents/confirmations.h"
#include "storage/settings_store.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace cli = kadrela::cli;
namespace documents = kadrela::documents;

// The classification item named by its full text, its group or its code (the natural
// persons' item first).
std::string classificationItem(const std::filesystem::path &dataDir, const std::string &wanted)
{
    // An exact match on the full text is searched over all items first, so it beats any partial
    // match. Only then are items containing the "  >> P" marker compared, on the text before the
    // marker or on a fixed-offset tail after it. Items without the marker match only by full text.
    const auto items = documents::classificationItems(dataDir);
    for (const auto &item : items)
        if (item == wanted)
            return item;
    for (const auto &item : items) {
        const size_t marker = item.find("  >> P");
        if (marker == std::string::npos)
            continue;
        if (item.substr(0, marker) == wanted || item.substr(marker + 12) == wanted)
            return item;
    }
    throw std::runtime_error("no classification code " + wanted + " in CODCL.dbf");
}

int runConfirm(const Context &context, const Args &args)
{
    if (args.empty())
        throw UsageError{"confirm takes list, add, delete, print or number"};
    const std::string action = args[0];
    cli::Syntax syntax;
    // Each action has its own syntax. number takes at most one word (the new value), and delete
    // and print take exactly one (the IDCONF).
    if (action == "list")
        syntax = {.values = {"--rol", "--name"}};
    else if (action == "number")
        syntax = {.maxWords = 1};
    else if (action == "add")
        syntax = {.values = {"--household", "--amount", "--borderou", "--borderou-date", "--code", "--recipient",
                             "--recipient-locality", "--recipient-address", "--address", "--address-date", "--date"}};
    else if (action == "delete" || action == "print")
        syntax = {.minWords = 1, .maxWords = 1};
    else
        throw UsageError{"confirm takes list, add, delete, print or number"};
    const cli::Arguments o(Args(args.begin() + 1, args.end()), syntax);
    const auto dataDir = cli::requireDataFolder(context);
    cli::ConsoleInteraction ui(context, o);
    // The lock question is asked only for writing actions: add, delete, and number with a value.
    // list, print and a bare number never consume an answer for it.
    if ((action == "add" || action == "delete" || (action == "number" && !o.words().empty()))
        && cli::refusedUnderAdminLock(context, ui, "Confirmari de primire"))
        return 1;

    if (action == "list") {
        // An absent filter is passed as an empty text.
        auto rs = documents::listConfirmations(dataDir, o.text("--rol", ""), o.text("--name", ""));
        cli::printRows(rs, {"IDCONF", "NRCONF", "DATACONF", "SUMA", "BORDNR", "BORDATA", "ROL", "NUMEP", "SATUL",
                            "ADRESA", "NUMEDEST", "LOCDEST", "ADRDEST", "CODCL", "NATCL", "ADRNR", "ADRDATA"});
        return 0;
    }
    if (action == "number") {
        if (o.words().empty()) {
            std::cout << documents::nextConfirmationNumber(dataDir) << "\n";
            return 0;
        }
        // After a successful set, the next number is read back from storage rather than echoing
        // the argument.
        if (!documents::setConfirmationNumber(ui, dataDir, o.words().front()))
            return 1;
        std::cout << documents::nextConfirmationNumber(dataDir) << "\n";
        return 0;
    }
    if (action == "add") {
        documents::ConfirmationInput in;
        const int64_t idgos = o.household();
        // The household must exist. The locality is taken from its SATUL, since no option sets it.
        const auto taxpayer = documents::findTaxpayer(dataDir, idgos);
        if (!taxpayer)
            throw std::runtime_error("no household " + std::to_string(idgos));
        in.locality = taxpayer->SATUL;
        in.idgos = idgos;
        in.amount = o.requiredMoney("--amount");
        in.date = o.date("--date", kadrela::base::Date::today());
        // Both document numbers must be whole numbers and are stored as doubles.
        in.borderouNumber = static_cast<double>(o.requiredWholeNumber("--borderou"));
        in.borderouDate = o.requiredDate("--borderou-date");
        // --code is resolved to the full classification text before storing, and an unknown code
        // throws.
        in.classification = classificationItem(dataDir, o.requiredText("--code"));
        in.recipientName = o.requiredText("--recipient");
        in.recipientLocality = o.text("--recipient-locality", "");
        in.recipientAddress = o.text("--recipient-address", "");
        in.addressNumber = static_cast<double>(o.requiredWholeNumber("--address"));
        in.addressDate = o.requiredDate("--address-date");
        const auto idconf = documents::addConfirmation(ui, dataDir, in);
        if (!idconf)
            return 1;
        // The listing is read again to locate the new row by IDCONF and show the NRCONF it
        // received.
        auto rs = documents::listConfirmations(dataDir);
        rs.locate("IDCONF", {kadrela::engine::Value::number(static_cast<double>(*idconf))});
        std::cout << "IDCONF: " << *idconf << "\n";
        std::cout << "NRCONF: " << rs.text("NRCONF") << "\n";
        return 0;
    }
    if (action == "delete" || action == "print") {
        const int64_t idconf = cli::identifierIn(o.words().front(), "IDCONF");
        if (action == "delete") {
            // A refusal has already been reported through ui, so only the exit code remains.
            if (!documents::deleteConfirmation(ui, dataDir, idconf))
                return 1;
            std::cout << "deleted: " << idconf << "\n";
            return 0;
        }
        kadrela::storage::SettingsStore settings;
        settings.load(dataDir);
        auto rs = documents::listConfirmations(dataDir);
        // The id is checked before printing, so an unknown IDCONF is a runtime_error rather than a
        // printConfirmation refusal.
        if (!rs.locate("IDCONF", {kadrela::engine::Value::number(static_cast<double>(idconf))}))
            throw std::runtime_error("no confirmation " + std::to_string(idconf));
        return documents::printConfirmation(ui, dataDir, context.home, settings, idconf) ? 0 : 1;
    }
    throw UsageError{"confirm takes list, add, delete, print or number"};
}

const kadrela::cli::CommandRegistration confirmRegistration{
    "confirm",
    "confirm list|add|delete|print|number ...   (debit receipt confirmations; see the README)",
    &runConfirm};

} // namespace
