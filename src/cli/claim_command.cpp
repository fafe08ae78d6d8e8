// kadrela-cli claim list|add|modify|delete|fixed-quantity|add-to-all — the fees and fines of
// a household (the manual rows of Datorii.dbf) and the two whole-locality operations of the
// register window. Each prints the rows it wrote as `sql` prints a SELECT; a refusal prints
// the message on stderr and exits 1. Questions are answered by --answer DA|NU, in order,
// the global ones (before the command name) first.

#include "base/sql_quote.h"
#include "base/identifiers.h"
#include "base/text.h"
#include "cli/admin_lock.h"
#include "cli/register_options.h"
#include "register/claims.h"
#include "register/locality_claims.h"

namespace {

using namespace kadrela::cli;
namespace reg = kadrela::reg;
namespace base = kadrela::base;
namespace storage = kadrela::storage;

std::string datorii(const Context &c) { return base::quoteSql(storage::tablePath(c.dataDir(), "Datorii.dbf")); }

std::string claimRow(const Context &c, int64_t iddat)
{
    return "SELECT * FROM " + datorii(c) + " WHERE IDDAT=" + std::to_string(iddat);
}

// The options of add and modify laid over the form.
void applyOptions(const RegisterOptions &o, reg::ClaimForm &form)
{
    if (auto v = o.get("--group"))
        form.claim = *v;
    if (auto v = o.get("--current"))
        form.current = amount(*v, "--current");
    if (auto v = o.get("--arrears"))
        form.arrears = amount(*v, "--arrears");
    if (auto v = o.get("--reduction"))
        form.reduction = amount(*v, "--reduction");
    if (auto v = o.get("--doc"))
        form.explanation = *v;
    if (auto v = o.get("--nr"))
        form.number = wholeNumber(*v, "--nr");
    if (auto v = o.get("--date"))
        form.date = dateOption(*v, "--date");
}

int runClaim(const Context &context, const Args &args)
{
    if (args.empty())
        throw UsageError{"expected list, add, modify, delete, fixed-quantity or add-to-all"};
    const std::string verb = args[0];
    const RegisterOptions o(args, 1,
                    {"--household", "--id", "--group", "--current", "--arrears", "--reduction", "--doc", "--nr", "--date",
                     "--locality", "--line", "--quantity", "--amount", "--answer"});
    if (!dataFolderReady(context))
        return 1;
    const auto dataDir = context.dataDir();
    // The global --answer options come first, then the command's own, all in order.
    std::vector<std::string> answers = context.answers;
    for (const auto &a : o.all("--answer"))
        answers.push_back(a);
    AnsweringInteraction ui(answers);

    if (verb == "list") {
        printRows(reg::householdClaims(dataDir, wholeNumber(o.require("--household"), "--household")));
        return 0;
    }
    if (verb == "add") {
        const int64_t idgos = wholeNumber(o.require("--household"), "--household");
        o.require("--group");
        if (!o.has("--current") && !o.has("--arrears") && !o.has("--reduction"))
            throw UsageError{"add takes --current, --arrears or --reduction"};
        const auto household = reg::claimHousehold(dataDir, idgos);
        if (!household) {
            std::cerr << "no household " << idgos << "\n";
            return 1;
        }
        if (refusedUnderAdminLock(context, ui, "Adaugare taxa"))
            return 1;
        reg::ClaimForm form = reg::prepareClaimForm(dataDir);
        applyOptions(o, form);
        const auto iddat = reg::addClaim(dataDir, ui, *household, form);
        if (!iddat)
            return 1;
        printRows(claimRow(context, *iddat));
        return 0;
    }
    if (verb == "modify" || verb == "delete") {
        const int64_t iddat = wholeNumber(o.require("--id"), "--id");
        if (refusedUnderAdminLock(context, ui, verb == "modify" ? "Modificare taxa" : "Stergere taxa / amenda"))
            return 1;
        if (verb == "modify") {
            const auto stored = reg::readClaim(dataDir, iddat);
            reg::ClaimForm form = stored ? reg::claimFormFrom(*stored) : reg::ClaimForm{};
            applyOptions(o, form);
            if (!reg::modifyClaim(dataDir, ui, iddat, form))
                return 1;
            printRows(claimRow(context, iddat));
            return 0;
        }
        auto before = kadrela::engine::Database().query(claimRow(context, iddat) + " AND TIP=\"M\"");
        if (!reg::deleteClaim(dataDir, ui, iddat))
            return 1;
        printRows(std::move(before));
        return 0;
    }
    if (verb == "fixed-quantity" || verb == "add-to-all") {
        const std::string locality = o.require("--locality");
        if (refusedUnderAdminLock(context, ui, verb == "add-to-all" ? "Adaugare taxa la toti" : "Adaugare taxa fixa"))
            return 1;
        reg::FixedValueChoice choice;
        choice.housesOnly = o.has("--houses-only");
        if (verb == "fixed-quantity") {
            const int64_t line = wholeNumber(o.require("--line"), "--line");
            const auto taxes = reg::fixedValueWindow(dataDir, reg::FixedValueMode::Quantity).taxes;
            if (line < 1 || line > static_cast<int64_t>(taxes.size()))
                throw UsageError{"--line takes 1 to " + std::to_string(taxes.size())};
            choice.tax = taxes[size_t(line - 1)];
            choice.amount = amount(o.require("--quantity"), "--quantity");
            if (!reg::setFixedQuantity(dataDir, ui, locality, choice))
                return 1;
            printRows("SELECT P.* FROM " + base::quoteSql(storage::tablePath(dataDir, "PAG7.dbf")) + " P JOIN "
                      + base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf"))
                      + " G ON G.IDGOS=P.IDGOS WHERE G.SATUL=" + base::quoteSql(base::trim(locality))
                      + " ORDER BY P.IDGOS");
            return 0;
        }
        choice.tax = o.require("--group");
        choice.amount = amount(o.require("--amount"), "--amount");
        const int64_t firstId = kadrela::base::IdentifierAllocator(storage::settingsIniPath(dataDir)).peek("SERVER", "IDDAT");
        if (!reg::addTaxToAll(dataDir, ui, locality, choice))
            return 1;
        printRows("SELECT * FROM " + datorii(context) + " WHERE IDDAT>=" + std::to_string(firstId) + " AND TIP=\"M\" AND GRUPA="
                  + base::quoteSql(choice.tax) + " AND SATUL=" + base::quoteSql(base::trim(locality)) + " ORDER BY IDDAT");
        return 0;
    }
    throw UsageError{"unknown claim operation " + verb};
}

const CommandRegistration claimRegistration{
    "claim",
    "claim list --household IDGOS | add --household IDGOS --group G [--current A] [--arrears A] [--reduction A] "
    "[--doc TEXT] [--nr N] [--date dd.MM.yyyy] | modify --id IDDAT [same options] | delete --id IDDAT | "
    "fixed-quantity --locality L --line 1-6 --quantity Q | add-to-all --locality L --group G --amount A [--houses-only]"
    "   (fees and fines; --answer DA|NU answers the questions in order)",
    &runClaim};

} // namespace
