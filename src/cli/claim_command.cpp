// kadrela-cli claim list|add|modify|delete|fixed-quantity|add-to-all — the fees and fines of
// a household (the manual rows of Datorii.dbf) and the two whole-locality operations of the
// register window. Each prints the rows it wrote as `sql` prints a SELECT; a refusal prints
// the message on stderr and exits 1. Questions are answered by --answer DA|NU, in order,
// the global ones (before the command name) first.

#include "base/sql_quote.h"
#include "base/identifiers.h"
#include "base/text.h"
#include "cli/admin_lock.h"
#include "cli/arguments.h"
#include "cli/console_interaction.h"
#include "cli/result_output.h"
#include "storage/schema.h"

#include <iostream>
#include "storage/settings_store.h"
#include "register/claims.h"
#include "register/locality_claims.h"

namespace {

using namespace kadrela::cli;
namespace reg = kadrela::reg;
namespace base = kadrela::base;
namespace storage = kadrela::storage;

// Builds the path of Datorii.dbf in the data folder in use and quotes it as an SQL literal, so it
// can stand after FROM in the queries that print what a verb wrote.
std::string datorii(const Context &c) { return base::quoteSql(storage::tablePath(c.dataDir(), "Datorii.dbf")); }

// The query that shows one claim by its IDDAT. add and modify print it after writing, and delete
// extends it with a TIP condition before deleting.
std::string claimRow(const Context &c, int64_t iddat)
{
    return "SELECT * FROM " + datorii(c) + " WHERE IDDAT=" + std::to_string(iddat);
}

// The options of add and modify laid over the form.
void applyOptions(const Arguments &o, reg::ClaimForm &form)
{
    // Each option replaces its field only when given, so absent options keep the form's starting
    // value. For add that value comes from prepareClaimForm; for modify it comes from the stored
    // row.
    form.claim = o.text("--group", form.claim);
    form.current = o.money("--current").value_or(form.current);
    form.arrears = o.money("--arrears").value_or(form.arrears);
    form.reduction = o.money("--reduction").value_or(form.reduction);
    form.explanation = o.text("--doc", form.explanation);
    form.number = o.wholeNumber("--nr", form.number);
    form.date = o.date("--date", form.date);
}

Syntax syntaxOf(const std::string &verb)
{
    // The seven form options are shared by add and modify. The with() helper appends them to the
    // verb's own option, so add accepts --household plus these and modify accepts --id plus these.
    const std::vector<std::string> form{"--group", "--current", "--arrears", "--reduction", "--doc", "--nr", "--date"};
    auto with = [&](std::vector<std::string> names) {
        names.insert(names.end(), form.begin(), form.end());
        return names;
    };
    if (verb == "list")
        return {.values = {"--household"}};
    if (verb == "add")
        return {.values = with({"--household"})};
    if (verb == "modify")
        return {.values = with({"--id"})};
    if (verb == "delete")
        return {.values = {"--id"}};
    if (verb == "fixed-quantity")
        return {.values = {"--locality", "--line", "--quantity"}};
    if (verb == "add-to-all")
        return {.values = {"--locality", "--group", "--amount"}, .flags = {"--houses-only"}};
    // An unknown verb fails here, while the arguments are parsed, before the data folder is
    // checked or any answer is used.
    throw UsageError{"unknown claim operation " + verb};
}

int runClaim(const Context &context, const Args &args)
{
    if (args.empty())
        throw UsageError{"expected list, add, modify, delete, fixed-quantity or add-to-all"};
    const std::string verb = args[0];
    const Arguments o(Args(args.begin() + 1, args.end()), syntaxOf(verb));
    // This throws when the household table is missing, so even list needs an initialised data
    // folder.
    const auto dataDir = requireDataFolder(context);
    ConsoleInteraction ui(context, o);

    if (verb == "list") {
        printRows(reg::householdClaims(dataDir, o.household()));
        return 0;
    }
    if (verb == "add") {
        const int64_t idgos = o.household();
        o.requiredText("--group");
        // Usage is checked before the household lookup and before the lock question. A malformed
        // add therefore fails with a usage error and uses up no --answer. At least one of the
        // three amounts is required, and --group must be given.
        if (!o.has("--current") && !o.has("--arrears") && !o.has("--reduction"))
            throw UsageError{"add takes --current, --arrears or --reduction"};
        const auto household = reg::claimHousehold(dataDir, idgos);
        // An unknown household ends with exit 1 before the administrator lock question is asked.
        if (!household) {
            std::cerr << "no household " << idgos << "\n";
            return 1;
        }
        if (refusedUnderAdminLock(context, ui, "Adaugare taxa"))
            return 1;
        reg::ClaimForm form = reg::prepareClaimForm(dataDir);
        applyOptions(o, form);
        const auto iddat = reg::addClaim(dataDir, ui, *household, form);
        // When addClaim returns no id, value_or(0) is there only to build a query. The outcome
        // itself is passed as has_value().
        return printChangedRows(iddat.has_value(), claimRow(context, iddat.value_or(0)));
    }
    if (verb == "modify" || verb == "delete") {
        // The --id is parsed before the lock question, so a malformed id fails as a usage error
        // and leaves the answers untouched.
        const int64_t iddat = identifierIn(o.requiredText("--id"), "--id");
        if (refusedUnderAdminLock(context, ui, verb == "modify" ? "Modificare taxa" : "Stergere taxa / amenda"))
            return 1;
        if (verb == "modify") {
            const auto stored = reg::readClaim(dataDir, iddat);
            // When no claim has this IDDAT, an empty form is the base. modifyClaim, given that
            // iddat, decides the outcome.
            reg::ClaimForm form = stored ? reg::claimFormFrom(*stored) : reg::ClaimForm{};
            applyOptions(o, form);
            return printChangedRows(reg::modifyClaim(dataDir, ui, iddat, form), claimRow(context, iddat));
        }
        // The shown rows are limited to TIP="M", the manual claims. The deletion is handed over as
        // a callback rather than run here, so printDeletedRows decides when it happens relative to
        // the query.
        return printDeletedRows(claimRow(context, iddat) + " AND TIP=\"M\"",
                                [&] { return reg::deleteClaim(dataDir, ui, iddat); });
    }
    if (verb == "fixed-quantity" || verb == "add-to-all") {
        const std::string locality = o.requiredText("--locality");
        if (refusedUnderAdminLock(context, ui, verb == "add-to-all" ? "Adaugare taxa la toti" : "Adaugare taxa fixa"))
            return 1;
        reg::FixedValueChoice choice;
        // Only the add-to-all syntax declares --houses-only.
        choice.housesOnly = o.has("--houses-only");
        if (verb == "fixed-quantity") {
            const int64_t line = o.requiredWholeNumber("--line");
            const auto taxes = reg::fixedValueWindow(dataDir, reg::FixedValueMode::Quantity).taxes;
            if (line < 1 || line > static_cast<int64_t>(taxes.size()))
                throw UsageError{"--line takes 1 to " + std::to_string(taxes.size())};
            choice.tax = taxes[size_t(line - 1)];
            choice.amount = o.requiredMoney("--quantity");
            if (!reg::setFixedQuantity(dataDir, ui, locality, choice))
                return 1;
            // The listing joins PAG7 to Gospodar on IDGOS. It shows the PAG7 rows of every
            // household whose SATUL equals the trimmed locality, in IDGOS order.
            printRows("SELECT P.* FROM " + base::quoteSql(storage::tablePath(dataDir, "PAG7.dbf")) + " P JOIN "
                      + base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf"))
                      + " G ON G.IDGOS=P.IDGOS WHERE G.SATUL=" + base::quoteSql(base::trim(locality))
                      + " ORDER BY P.IDGOS");
            return 0;
        }
        choice.tax = o.requiredText("--group");
        choice.amount = o.requiredMoney("--amount");
        // The next IDDAT is read with peek, which allocates nothing, before anything is added. The
        // listing below selects rows from that number upward, narrowed to manual rows of this
        // group and locality.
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
