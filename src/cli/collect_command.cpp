// kadrela-cli [--today D] [--user U] collect --household IDGOS [--date dd.MM.yyyy]
//     --pay LINE=AMOUNT ... [--virament] [--number N] [--payer NAME] [--detail LINE:FIELD=VALUE ...]
//
// One collection at the cashier's desk: LINE is a tax group's name ("Impozit pe cladiri"),
// claim:IDDAT or debit:IDDEB; positive amounts make a receipt, negative ones a payment order,
// both together (summing to 0) an accounting note. --detail corrects one part (RESTANTA,
// MAJOREST, DEPOZIT, CURENT, MAJOR, REDUCERE) of the document's line of group LINE before
// storing. Prints the stored Chitante rows; a refusal prints the message and exits 1 with
// nothing written.

#include "base/sql_quote.h"
#include "cli/arguments.h"
#include "cli/console_interaction.h"
#include "cli/desk_session.h"
#include "cli/result_output.h"
#include "engine/database.h"

#include <iostream>
#include <map>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;
namespace col = kadrela::collections;

// Whole lei: the desk's amounts.
int64_t leiIn(const std::string &text) { return kadrela::cli::wholeNumberIn(text, "the amount"); }

// The row of the balance a LINE names.
bool pay(col::CollectionDesk &desk, const std::string &line, int64_t amount)
{
    // A LINE is resolved against the household's balance. The prefix "claim:" searches the claims
    // by IDDAT, "debit:" searches the debits by IDDEB, and anything else is compared exactly to a
    // tax group's name. The first match takes the amount. False means no row matched, and the
    // caller reports that.
    const auto &b = desk.balance();
    // rfind with start 0 is a prefix test. Both prefixes are 6 characters long, so "claim:42"
    // yields the id text "42".
    if (line.rfind("claim:", 0) == 0) {
        const int64_t id = kadrela::cli::identifierIn(line.substr(6), line);
        for (size_t i = 0; i < b.claims.size(); ++i)
            if (b.claims[i].iddat == id) {
                desk.setClaimAmount(i, amount);
                return true;
            }
        return false;
    }
    if (line.rfind("debit:", 0) == 0) {
        const int64_t id = kadrela::cli::identifierIn(line.substr(6), line);
        for (size_t i = 0; i < b.debits.size(); ++i)
            if (b.debits[i].iddeb == id) {
                desk.setDebitAmount(i, amount);
                return true;
            }
        return false;
    }
    // A group name is compared whole and case-sensitively. A group whose name began with "claim:"
    // or "debit:" would be read as a claim or debit reference instead.
    for (size_t i = 0; i < b.taxes.size(); ++i)
        if (b.taxes[i].grupa == line) {
            desk.setTaxAmount(i, amount);
            return true;
        }
    return false;
}

// Maps a --detail field name to its member of LineAmounts. Matching is case-sensitive, and an
// unknown name gives nullptr.
int64_t *part(col::LineAmounts &a, const std::string &field)
{
    if (field == "RESTANTA") return &a.restanta;
    if (field == "MAJOREST") return &a.majorest;
    if (field == "DEPOZIT") return &a.depozit;
    if (field == "CURENT") return &a.curent;
    if (field == "MAJOR") return &a.major;
    if (field == "REDUCERE") return &a.reducere;
    return nullptr;
}

int runCollect(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(args, {.values = {"--household", "--date", "--number", "--payer"},
                                           .flags = {"--virament"},
                                           .repeated = {"--pay", "--detail"}});
    const int64_t idgos = o.household();
    const auto date = o.date("--date", kadrela::base::Date::today());
    std::vector<std::pair<std::string, int64_t>> payments;
    for (const auto &v : o.all("--pay")) {
        // The split is at the last '=', so a group name containing '=' stays whole, and eq == 0
        // rejects an empty LINE. For example, "Impozit pe cladiri=150" gives ("Impozit pe
        // cladiri", 150).
        const auto eq = v.rfind('=');
        if (eq == std::string::npos || eq == 0)
            throw UsageError{"--pay takes LINE=AMOUNT, not " + v};
        payments.emplace_back(v.substr(0, eq), leiIn(v.substr(eq + 1)));
    }
    std::vector<std::pair<std::string, std::pair<std::string, int64_t>>> details;
    for (const auto &v : o.all("--detail")) {
        // Both separators are taken at their last occurrence. "Impozit pe cladiri:CURENT=20" gives
        // line "Impozit pe cladiri", field CURENT and value 20. A value holding a colon, as in
        // "A:B=1:2", puts the colon after the '=' and is rejected.
        const auto colon = v.rfind(':');
        const auto eq = v.rfind('=');
        if (colon == std::string::npos || eq == std::string::npos || eq < colon)
            throw UsageError{"--detail takes LINE:FIELD=VALUE, not " + v};
        // The probe only validates the field name, so a bad field fails before the lock question
        // or the desk is opened.
        col::LineAmounts probe;
        const std::string field = v.substr(colon + 1, eq - colon - 1);
        if (!part(probe, field))
            throw UsageError{"--detail field is one of RESTANTA, MAJOREST, DEPOZIT, CURENT, MAJOR, REDUCERE"};
        details.push_back({v.substr(0, colon), {field, leiIn(v.substr(eq + 1))}});
    }
    col::Confirmation choice;
    choice.virament = o.flag("--virament");
    const bool numberGiven = o.has("--number");
    if (numberGiven)
        choice.number = *o.wholeNumber("--number");
    const std::optional<std::string> payer = o.text("--payer");

    kadrela::cli::ConsoleInteraction ui(context, o);
    if (kadrela::cli::refusedUnderAdminLock(context, ui, "Operare"))
        return 1;
    const auto desk = kadrela::cli::openDesk(context, ui, idgos, date, true);
    if (!desk)
        return 1;
    // Amounts are set in the given order. The first LINE not found in the balance stops with exit
    // 1 before operate, so no document is built.
    for (const auto &[line, amount] : payments)
        if (!pay(*desk, line, amount)) {
            std::cerr << "no line " << line << " in the balance of household " << idgos << "\n";
            return 1;
        }
    const col::PendingDocument *doc = desk->operate();
    if (!doc)
        return 1;
    // This check can only follow operate, because the document kind depends on the signs of the
    // amounts.
    if (choice.virament && doc->settlement.kind != col::DocumentKind::Receipt)
        throw UsageError{"--virament applies to a receipt only (amounts paid in), not to a payment order or an"
                         " accounting note"};

    // Corrections grouped per line of the document, each applied as one "Memoreaza".
    std::map<size_t, col::LineAmounts> corrected;
    // Each detail targets the first document line of that group. try_emplace seeds a line's
    // amounts from the document only on its first correction, so two details for one line, such as
    // CURENT=10 and MAJOR=2, reach a single correctLine together.
    for (const auto &[line, change] : details) {
        size_t index = doc->lines.size();
        for (size_t i = 0; i < doc->lines.size(); ++i)
            if (doc->lines[i].grupa == line) {
                index = i;
                break;
            }
        if (index == doc->lines.size()) {
            std::cerr << "no line " << line << " in the document\n";
            return 1;
        }
        auto it = corrected.try_emplace(index, doc->lines[index].amounts).first;
        *part(it->second, change.first) = change.second;
    }
    // Corrections are applied in line order, and the first one refused ends with exit 1 before
    // confirm.
    for (const auto &[index, amounts] : corrected)
        if (!desk->correctLine(index, amounts))
            return 1;

    // Without --number, only a receipt not paid by virament takes the document's own number. A
    // payment order, an accounting note or a virament keeps the Confirmation's default.
    if (!numberGiven && doc->settlement.kind == col::DocumentKind::Receipt && !choice.virament)
        choice.number = doc->number;
    choice.payer = payer ? *payer : doc->payer;
    const auto stored = desk->confirm(choice);
    if (!stored)
        return 1;
    // The stored receipt is read back by its IDCHIT and printed.
    auto rs = kadrela::engine::Database().query(
        "SELECT * FROM " + kadrela::base::quoteSql(kadrela::storage::tablePath(context.dataDir(), "Chitante.dbf"))
        + " WHERE IDCHIT=" + std::to_string(stored->idchit));
    kadrela::cli::printRows(rs);
    return 0;
}

const kadrela::cli::CommandRegistration collectRegistration{
    "collect",
    "collect --household IDGOS [--date dd.MM.yyyy] --pay LINE=AMOUNT ... [--virament] [--number N] [--payer NAME]"
    " [--detail LINE:FIELD=VALUE ...]   (one receipt, payment order or accounting note; LINE is a tax group,"
    " claim:IDDAT or debit:IDDEB)",
    &runCollect};

} // namespace
