// kadrela-cli [--user U] [--today D] nodebit --kind incasare|plata --name NAME [--cnp C]
//     [--address A] [--payer P] [--person F|J] --line GROUP=AMOUNT[:DETAILS] ...
//
// A payment without debit: a receipt (incasare) taking the collector's next receipt number,
// or a payment out (plata) taking the shared payment-order number, both taken while
// storing. Prints the stored Chitante rows; a refusal prints the message and exits 1.

#include "base/sql_quote.h"
#include "cli/command.h"
#include "cli/console_interaction.h"
#include "cli/desk_session.h"
#include "cli/result_output.h"
#include "engine/database.h"
#include "storage/schema.h"
#include "storage/users.h"
#include "collections/no_debit.h"

#include <charconv>
#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace col = kadrela::collections;

// Reads its options in pairs and checks kind and person. It then finds the collector, refuses
// under the admin lock, fills the document and adds each line. After storing, it reads the stored
// row back and prints it.
int runNoDebit(const Context &context, const Args &args)
{
    std::string kind, name, cnp, address, payer, person = "F";
    bool payerGiven = false;
    std::vector<std::string> lines;
    // Every option takes a value, so a trailing option without one throws. A repeated option keeps
    // its last value, except --line, which collects every value in order.
    for (size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            throw UsageError{"missing value after " + args[i]};
        const auto &v = args[i + 1];
        if (args[i] == "--kind")
            kind = v;
        else if (args[i] == "--name")
            name = v;
        else if (args[i] == "--cnp")
            cnp = v;
        else if (args[i] == "--address")
            address = v;
        else if (args[i] == "--payer") {
            // payerGiven tells an explicit --payer "" apart from no --payer at all; only a given
            // payer replaces the document's payer.
            payer = v;
            payerGiven = true;
        } else if (args[i] == "--person")
            person = v;
        else if (args[i] == "--line")
            lines.push_back(v);
        else
            throw UsageError{"unknown option " + args[i]};
    }
    // A missing --kind leaves kind empty and is refused here like any other word.
    if (kind != "incasare" && kind != "plata")
        throw UsageError{"nodebit takes --kind incasare or --kind plata"};
    if (person != "F" && person != "J")
        throw UsageError{"--person takes F or J"};

    const auto dataDir = context.dataDir();
    if (!kadrela::storage::tableExists(dataDir, "Chitante.dbf"))
        throw std::runtime_error("no receipt table in " + dataDir.string() + " (run kadrela-cli init first)");
    // The identity stays empty when there is no users file or no user of that name; if several
    // rows match, the last one wins.
    col::Collector collector{context.user, ""};
    const kadrela::storage::UsersFile users(dataDir);
    if (users.exists())
        for (const auto &u : users.read())
            if (u.name == context.user)
                collector.identity = u.identity;

    kadrela::cli::ConsoleInteraction ui;
    ui.setAnswers(context.answers);
    if (kadrela::cli::refusedUnderAdminLock(context, ui, "Fara debit"))
        return 1;
    col::NoDebitDocument doc(dataDir, collector, ui);
    doc.setKind(kind == "plata" ? col::NoDebitKind::Payment : col::NoDebitKind::Receipt);
    doc.setTitular(name);
    if (payerGiven)
        doc.payer = payer;
    doc.cnp = cnp;
    doc.address = address;
    doc.legalPerson = person == "J";
    for (const auto &line : lines) {
        // The split is at the last '='. "IMP=150:rest" gives group "IMP", amount 150 and details
        // "rest", while "X=10:a=b" splits after "a" and its amount text "b" is refused.
        const auto eq = line.rfind('=');
        if (eq == std::string::npos)
            throw UsageError{"--line takes GROUP=AMOUNT[:DETAILS]: " + line};
        std::string amountText = line.substr(eq + 1), details;
        if (const auto colon = amountText.find(':'); colon != std::string::npos) {
            details = amountText.substr(colon + 1);
            amountText = amountText.substr(0, colon);
        }
        int64_t amount = 0;
        // The whole text must parse, so "12.5" and "+5" are refused, while a leading '-' is read
        // as a negative amount.
        const auto [end, ec] = std::from_chars(amountText.data(), amountText.data() + amountText.size(), amount);
        if (ec != std::errc() || end != amountText.data() + amountText.size())
            throw UsageError{"not a whole amount of lei: " + amountText};
        // The first line the document refuses ends the command with status 1, before store is
        // reached.
        if (!doc.addLine(line.substr(0, eq), details, amount))
            return 1;
    }
    const auto stored = doc.store();
    if (!stored)
        return 1;
    // The stored row is found again by the IDCHIT that store returned.
    auto rs = kadrela::engine::Database().query("SELECT IDCHIT, SERIA, NR, DATAI, GRUPA, DENUM, CODCLAS, NUMEP, CNP, ADRESA, TIPF,"
                                       " PLATNUME, CURENT, TOTAL, TIP FROM "
                                           + kadrela::base::quoteSql(kadrela::storage::tablePath(dataDir, "Chitante.dbf"))
                                           + " WHERE IDCHIT=" + std::to_string(stored->idchit));
    kadrela::cli::printRows(rs);
    return 0;
}

const kadrela::cli::CommandRegistration noDebitRegistration{
    "nodebit",
    "nodebit --kind incasare|plata --name NAME [--cnp C] [--address A] [--payer P] [--person F|J] --line GROUP=AMOUNT[:DETAILS] ...",
    &runNoDebit};

} // namespace
