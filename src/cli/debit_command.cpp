// kadrela-cli debit list|add|modify|delete — the debit changes of a household during the
// year (Debit.dbf). The detail page's fields are given as --detail FIELD=VALUE by the page's
// field names: Cladire (Cladiri | Cladiri anexe), SupCon1, AnCon1, Material, Zona, Rangul,
// ValInvCon2, Amortizata, Neevaluata (DA | NU), Categoria, Suprafata, Capacitatea, Bucati.
// Each prints the rows it wrote as `sql` prints a SELECT; a refusal prints the message on
// stderr and exits 1. Questions are answered by --answer DA|NU, in order,
// the global ones (before the command name) first.

#include "base/sql_quote.h"
#include "base/text.h"
#include "cli/admin_lock.h"
#include "cli/arguments.h"
#include "cli/console_interaction.h"
#include "cli/result_output.h"
#include "storage/schema.h"

#include <iostream>
#include "engine/database.h"
#include "storage/settings_store.h"
#include "register/debit_changes.h"
#include "register/patrimony_pages.h"

namespace {

using namespace kadrela::cli;
namespace reg = kadrela::reg;
namespace base = kadrela::base;
namespace storage = kadrela::storage;

std::string debitRow(const Context &c, int64_t iddeb)
{
    return "SELECT * FROM " + base::quoteSql(storage::tablePath(c.dataDir(), "Debit.dbf")) + " WHERE IDDEB="
         + std::to_string(iddeb);
}

// Returns nullopt when no Gospodar row has this IDGOS. Only a TIP of exactly "JURIDICA" gives
// true, and any other value gives false.
std::optional<bool> legalPerson(const Context &c, int64_t idgos)
{
    auto rs = kadrela::engine::Database().query("SELECT TIP FROM " + base::quoteSql(storage::tablePath(c.dataDir(), "Gospodar.dbf"))
                                                + " WHERE IDGOS=" + std::to_string(idgos));
    if (rs.isEmpty())
        return std::nullopt;
    rs.first();
    return rs.text("TIP") == "JURIDICA";
}

// A detail's quantity as the window's fields and the stored values take it: "0.5" or "0,5".
base::Decimal detailNumber(const std::string &text, const std::string &what)
{
    const auto v = reg::debitValueNumber(text);
    // A text the parser refuses becomes a UsageError naming the field, so a bad detail stops
    // before anything is written.
    if (!v)
        throw UsageError{"not a number for " + what + ": " + text};
    return *v;
}

void applyDetail(const std::string &item, reg::DebitForm &f, bool legal)
{
    // The split is at the first '=', so a value may itself contain '='. Field names match
    // case-insensitively, while the Cladire values must match exactly.
    const auto eq = item.find('=');
    if (eq == std::string::npos)
        throw UsageError{"--detail takes FIELD=VALUE: " + item};
    const std::string name = item.substr(0, eq);
    const std::string v = item.substr(eq + 1);
    const auto is = [&](const char *n) { return base::equalsIgnoreCase(name, n); };
    // The page follows the form's current group, so any --group has to be applied before the
    // details. applyOptions keeps that order.
    const auto page = reg::detailPageFor(f.group, legal);
    const bool land = page == reg::DetailPage::TI || page == reg::DetailPage::TE;
    if (is("Cladire")) {
        if (v != "Cladiri" && v != "Cladiri anexe")
            throw UsageError{"Cladire takes \"Cladiri\" or \"Cladiri anexe\""};
        f.annex = v == "Cladiri anexe";
    } else if (is("SupCon1"))
        f.area = detailNumber(v, name);
    else if (is("AnCon1"))
        f.year = static_cast<int>(wholeNumberIn(v, name));
    else if (is("Material"))
        f.material = v;
    else if (is("Zona"))
        (land ? f.landZone : f.zone) = v;
    else if (is("Rangul"))
        f.rank = v;
    else if (is("ValInvCon2"))
        f.inventoryValue = moneyIn(v, name);
    else if (is("Amortizata"))
        f.depreciated = yesNoIn(v, name);
    else if (is("Neevaluata"))
        f.notRevalued = yesNoIn(v, name);
    else if (is("Categoria"))
        (page == reg::DetailPage::ITM ? f.vehicleCategory : f.landCategory) = v;
    else if (is("Suprafata"))
        f.landArea = detailNumber(v, name);
    else if (is("Capacitatea"))
        f.capacity = moneyIn(v, name);
    else if (is("Bucati"))
        f.count = moneyIn(v, name);
    else
        throw UsageError{"unknown detail field " + name};
}

void applyOptions(const Arguments &o, reg::DebitForm &f, bool legal)
{
    if (auto v = o.text("--group")) {
        // Giving the same group again changes nothing, so an existing land category stays.
        const bool changed = *v != f.group;
        f.group = *v;
        // Another page: its land and vehicle categories start on their first entry.
        if (changed && reg::detailPageFor(f.group, legal) == reg::DetailPage::TE)
            f.landCategory = std::string(reg::extravilanCategories().front());
        if (changed && reg::detailPageFor(f.group, legal) == reg::DetailPage::TI)
            f.landCategory = std::string(reg::intravilanDebitCategories().front());
    }
    f.category = o.text("--categ", f.category);
    f.date = o.date("--date", f.date);
    f.amount = o.money("--amount").value_or(f.amount);
    // --explanation wins over --doc, and with neither given the form keeps its explanation.
    f.explanation = o.text("--explanation", o.text("--doc", f.explanation));
    f.number = o.wholeNumber("--nr", f.number);
    // Details are applied in order, so a field named twice keeps its last value.
    for (const auto &d : o.all("--detail"))
        applyDetail(d, f, legal);
}

int runDebit(const Context &context, const Args &args)
{
    if (args.empty())
        throw UsageError{"expected list, add, modify or delete"};
    const std::string verb = args[0];
    const std::vector<std::string> formOptions{"--group", "--categ", "--date", "--amount", "--doc", "--nr", "--explanation"};
    Syntax syntax;
    if (verb == "list")
        syntax = {.values = {"--household"}};
    else if (verb == "add" || verb == "modify") {
        syntax = {.values = formOptions, .repeated = {"--detail"}};
        syntax.values.push_back(verb == "add" ? "--household" : "--id");
    } else if (verb == "delete")
        syntax = {.values = {"--id"}};
    else
        throw UsageError{"unknown debit operation " + verb};
    const Arguments o(Args(args.begin() + 1, args.end()), syntax);
    const auto dataDir = requireDataFolder(context);
    ConsoleInteraction ui(context, o);
    storage::SettingsStore settings;
    // The settings are loaded for the page defaults before the verb is checked, so list and delete
    // load them too.
    settings.load(dataDir);
    const auto defaults = reg::pageDefaultsFrom(settings);

    if (verb == "list") {
        printRows(reg::householdDebits(dataDir, o.household()));
        return 0;
    }
    if (verb == "add") {
        const int64_t idgos = o.household();
        // All four required options are checked before the household lookup and the lock question.
        for (const char *required : {"--group", "--categ", "--date", "--amount"})
            o.requiredText(required);
        const auto legal = legalPerson(context, idgos);
        if (!legal) {
            std::cerr << "no household " << idgos << "\n";
            return 1;
        }
        if (refusedUnderAdminLock(context, ui, "Adaugare Debit"))
            return 1;
        reg::DebitForm form = reg::prepareDebitForm(defaults, o.requiredText("--group"), o.requiredText("--categ"));
        // For a TE page the land category is set before the options. Because applyOptions sees the
        // same group, its own reset does not fire for add.
        if (reg::detailPageFor(form.group, *legal) == reg::DetailPage::TE)
            form.landCategory = std::string(reg::extravilanCategories().front());
        applyOptions(o, form, *legal);
        const auto iddeb = reg::addDebit(dataDir, ui, idgos, *legal, form);
        return printChangedRows(iddeb.has_value(), debitRow(context, iddeb.value_or(0)));
    }
    if (verb == "modify" || verb == "delete") {
        const int64_t iddeb = identifierIn(o.requiredText("--id"), "--id");
        if (refusedUnderAdminLock(context, ui, verb == "modify" ? "Modifica debit" : "Stergere Debit"))
            return 1;
        // The stored row is read before the branch, so delete reads it as well.
        const auto stored = reg::readDebit(dataDir, iddeb);
        if (verb == "delete")
            return printDeletedRows(debitRow(context, iddeb), [&] { return reg::deleteDebit(dataDir, ui, iddeb); });
        // A missing debit row or household counts as not a legal person. Without a stored row, the
        // form starts from the defaults and modifyDebit decides the outcome.
        const bool legal = stored ? legalPerson(context, stored->idgos).value_or(false) : false;
        reg::DebitForm form = stored ? reg::debitFormFrom(*stored, defaults) : reg::prepareDebitForm(defaults);
        applyOptions(o, form, legal);
        return printChangedRows(reg::modifyDebit(dataDir, ui, iddeb, legal, form), debitRow(context, iddeb));
    }
    throw UsageError{"unknown debit operation " + verb};
}

const CommandRegistration debitRegistration{
    "debit",
    "debit list --household IDGOS | add --household IDGOS --group G --categ Cumparare|Vanzare|Reducere|Majorare|Taxa "
    "--date dd.MM.yyyy --amount A [--doc TEXT] [--nr N] [--explanation TEXT] [--detail FIELD=VALUE ...] | "
    "modify --id IDDEB [same options] | delete --id IDDEB   (debit changes; --answer DA|NU answers the questions in order)",
    &runDebit};

} // namespace
