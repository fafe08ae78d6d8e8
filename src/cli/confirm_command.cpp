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
#include "cli/document_console.h"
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
    const cli::Options o(Args(args.begin() + 1, args.end()), {});
    const auto dataDir = cli::requireDataFolder(context);
    cli::DocumentConsole ui;
    ui.answers = o.answers();
    if ((action == "add" || action == "delete" || (action == "number" && !o.positional().empty()))
        && cli::refusedUnderAdminLock(context, ui, "Confirmari de primire"))
        return 1;

    if (action == "list") {
        auto rs = documents::listConfirmations(dataDir, o.value("--rol").value_or(""), o.value("--name").value_or(""));
        cli::printRows(rs, {"IDCONF", "NRCONF", "DATACONF", "SUMA", "BORDNR", "BORDATA", "ROL", "NUMEP", "SATUL",
                            "ADRESA", "NUMEDEST", "LOCDEST", "ADRDEST", "CODCL", "NATCL", "ADRNR", "ADRDATA"});
        return 0;
    }
    if (action == "number") {
        if (o.positional().empty()) {
            std::cout << documents::nextConfirmationNumber(dataDir) << "\n";
            return 0;
        }
        if (!documents::setConfirmationNumber(ui, dataDir, o.positional().front()))
            return 1;
        std::cout << documents::nextConfirmationNumber(dataDir) << "\n";
        return 0;
    }
    if (action == "add") {
        documents::ConfirmationInput in;
        const int64_t idgos = cli::parseIdentifier(o.required("--household"));
        const auto taxpayer = documents::findTaxpayer(dataDir, idgos);
        if (!taxpayer)
            throw std::runtime_error("no household " + std::to_string(idgos));
        in.locality = taxpayer->SATUL;
        in.idgos = idgos;
        in.amount = cli::parseNumber(o.required("--amount"));
        in.date = o.value("--date") ? cli::parseDate(*o.value("--date")) : kadrela::base::Date::today();
        in.borderouNumber = cli::parseNumber(o.required("--borderou"));
        in.borderouDate = cli::parseDate(o.required("--borderou-date"));
        in.classification = classificationItem(dataDir, o.required("--code"));
        in.recipientName = o.required("--recipient");
        in.recipientLocality = o.value("--recipient-locality").value_or("");
        in.recipientAddress = o.value("--recipient-address").value_or("");
        in.addressNumber = cli::parseNumber(o.required("--address"));
        in.addressDate = cli::parseDate(o.required("--address-date"));
        const auto idconf = documents::addConfirmation(ui, dataDir, in);
        if (!idconf)
            return 1;
        auto rs = documents::listConfirmations(dataDir);
        rs.locate("IDCONF", {kadrela::engine::Value::number(static_cast<double>(*idconf))});
        std::cout << "IDCONF: " << *idconf << "\n";
        std::cout << "NRCONF: " << rs.text("NRCONF") << "\n";
        return 0;
    }
    if (action == "delete" || action == "print") {
        if (o.positional().size() != 1)
            throw UsageError{"confirm " + action + " IDCONF"};
        const int64_t idconf = cli::parseIdentifier(o.positional().front());
        if (action == "delete") {
            if (!documents::deleteConfirmation(ui, dataDir, idconf))
                return 1;
            std::cout << "deleted: " << idconf << "\n";
            return 0;
        }
        kadrela::storage::SettingsStore settings;
        settings.load(dataDir);
        auto rs = documents::listConfirmations(dataDir);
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
