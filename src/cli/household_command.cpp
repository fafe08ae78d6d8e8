// kadrela-cli household list|show|add|modify|delete — the household register as the register
// window keeps it. The identification page's fields are options named as the fields of
// Gospodar.dbf: --satul, --rol, --numep, --cnp, --adresa, --obs, --tip FIZICA|JURIDICA,
// --scclad/--sccc/--scti/--scauto DA|NU, --scte LEI, --notax DA|NU (only where the "Fara
// majorari" field is shown, FARAMAJORARI). add and modify run the dialog's checks and
// questions ("&Memoreaza"), delete asks the window's four questions; questions are answered
// by --answer DA|NU in order, the global ones first. Each prints the household's row as
// `sql` prints a SELECT (delete: the row it deleted); a refusal prints the message on stderr
// and exits 1.

#include "base/text.h"
#include "cli/arguments.h"
#include "cli/admin_lock.h"
#include "cli/console_interaction.h"
#include "cli/result_output.h"
#include "storage/schema.h"

#include <iostream>
#include "storage/settings_store.h"
#include "register/household_register.h"
#include "register/locality_list.h"
#include "register/patrimony_pages.h"

namespace {

using namespace kadrela::cli;
namespace reg = kadrela::reg;
namespace base = kadrela::base;
namespace storage = kadrela::storage;

// An upper-case text field of the dialog: as the field shows what is typed, at most `length`
// characters (a longer text is refused, never cut).
std::string upperField(const std::string &text, const std::string &option, size_t length)
{
    const std::string upper = base::upperRomanian(text);
    if (upper.size() > length)
        throw UsageError{option + " takes at most " + std::to_string(length) + " characters"};
    return upper;
}

std::string textField(const std::string &text, const std::string &option, size_t length)
{
    if (text.size() > length)
        throw UsageError{option + " takes at most " + std::to_string(length) + " characters"};
    return text;
}

// The options laid over the dialog's fields.
void applyOptions(const Arguments &o, reg::HouseholdForm &f, bool noIncreasesShown)
{
    if (auto v = o.text("--satul"))
        f.satul = upperField(*v, "--satul", 32);
    if (auto v = o.text("--rol"))
        f.rol = upperField(*v, "--rol", 9);
    if (auto v = o.text("--numep"))
        f.numep = upperField(*v, "--numep", 40);
    if (auto v = o.text("--cnp")) {
        if (v->find_first_not_of("0123456789") != std::string::npos)
            throw UsageError{"--cnp takes digits only"};
        f.cnp = textField(*v, "--cnp", 13);
    }
    if (auto v = o.text("--adresa"))
        f.adresa = textField(*v, "--adresa", 80);
    if (auto v = o.text("--obs"))
        f.obs = {textField(*v, "--obs", 240)};
    if (auto v = o.text("--tip")) {
        if (*v != "FIZICA" && *v != "JURIDICA")
            throw UsageError{"--tip takes FIZICA or JURIDICA"};
        f.tip = *v;
    }
    if (auto v = o.text("--notax")) {
        if (!noIncreasesShown)
            throw UsageError{"--notax: the \"Fara majorari\" field is not shown (FARAMAJORARI is not DA)"};
        f.notax = yesNoIn(*v, "--notax") ? "DA" : "NU";
    }
    if (auto v = o.text("--scclad"))
        f.scclad = yesNoIn(*v, "--scclad");
    if (auto v = o.text("--sccc"))
        f.sccc = yesNoIn(*v, "--sccc");
    if (auto v = o.text("--scti"))
        f.scti = yesNoIn(*v, "--scti");
    if (auto v = o.text("--scauto"))
        f.scauto = yesNoIn(*v, "--scauto");
    if (auto v = o.text("--scte")) {
        const int64_t lei = wholeNumberIn(*v, "--scte");
        if (lei < 0 || lei > 999999)
            throw UsageError{"--scte takes a whole number of lei, 0 to 999999"};
        f.scte = std::to_string(lei);
    }
}

bool exists(const Context &c, int64_t idgos) { return !reg::householdRows(c.dataDir(), std::nullopt, idgos).isEmpty(); }

int runHousehold(const Context &context, const Args &args)
{
    if (args.empty())
        throw UsageError{"expected list, show, add, modify or delete"};
    const std::string verb = args[0];
    // Each operation knows its own options; any other is a usage error.
    const std::vector<std::string> fieldOptions{"--satul", "--rol",  "--numep", "--cnp",  "--adresa", "--obs", "--tip",
                                                "--notax", "--scclad", "--sccc", "--scti", "--scauto", "--scte"};
    Syntax syntax;
    if (verb == "list")
        syntax.values = {"--satul"};
    else if (verb == "show" || verb == "delete")
        syntax.values = {"--household"};
    else if (verb == "add" || verb == "modify") {
        syntax.values = fieldOptions;
        if (verb == "modify")
            syntax.values.push_back("--household");
    } else
        throw UsageError{"unknown household operation " + verb};
    const Arguments o(Args(args.begin() + 1, args.end()), syntax);
    const std::optional<int64_t> idgos =
        verb == "list" || verb == "add" ? std::nullopt : std::optional<int64_t>(o.household());
    if (verb == "add" || verb == "modify") {
        // Every field's value reads before the register is opened.
        reg::HouseholdForm probe;
        applyOptions(o, probe, true);
    }
    const auto dataDir = requireDataFolder(context);

    if (verb == "list") {
        printRows(reg::householdRows(dataDir, o.text("--satul"), std::nullopt));
        return 0;
    }
    if (idgos && !exists(context, *idgos)) {
        std::cerr << "no household " << *idgos << "\n";
        return 1;
    }
    if (verb == "show") {
        printRows(reg::householdRows(dataDir, std::nullopt, idgos));
        return 0;
    }

    ConsoleInteraction ui(context, o);
    const char *title = verb == "add" ? "Adaugare gospodarie" : verb == "modify" ? "Modificare gospodarie" : "Stergere gospodarie";
    if (refusedUnderAdminLock(context, ui, title))
        return 1;
    storage::SettingsStore settings;
    settings.load(dataDir);
    reg::LocalityList localities = reg::LocalityList::build(dataDir);
    const reg::PatrimonyPages pages(dataDir, reg::pageDefaultsFrom(settings));
    reg::HouseholdRegister households(dataDir, ui, localities, pages, false);
    households.open();

    if (verb == "add") {
        auto dialog = households.prepareAdd();
        // The locality is the one given: the window's preselected locality has no meaning here.
        dialog->form.satul.clear();
        applyOptions(o, dialog->form, settings.switches.noIncreases);
        const auto added = households.add(*dialog);
        if (!added)
            return 1;
        printRows(reg::householdRows(dataDir, std::nullopt, *added));
        return 0;
    }
    households.chooseLocality("");
    households.moveTo(*idgos);
    if (verb == "modify") {
        auto dialog = households.prepareModify();
        applyOptions(o, dialog->form, settings.switches.noIncreases);
        if (!households.modify(*dialog))
            return 1;
        printRows(reg::householdRows(dataDir, std::nullopt, idgos));
        return 0;
    }
    auto before = reg::householdRows(dataDir, std::nullopt, idgos);
    if (!households.remove())
        return 1;
    printRows(std::move(before));
    return 0;
}

const CommandRegistration householdRegistration{
    "household",
    "household list [--satul L] | show --household IDGOS | add --satul L [--rol R] --numep NAME [--cnp C] [--adresa A] "
    "[--obs TEXT] [--tip FIZICA|JURIDICA] [--scclad|--sccc|--scti|--scauto DA|NU] [--scte LEI] [--notax DA|NU] | "
    "modify --household IDGOS [same options] | delete --household IDGOS   (the register; --answer DA|NU answers the "
    "questions in order)",
    &runHousehold};

} // namespace
