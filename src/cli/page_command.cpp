// kadrela-cli page show|set — one patrimony page of a household, as the register window
// shows it. show prints each value as FIELD, CONTROL and VALUE, tab-separated; set lays
// FIELD=VALUE pairs (table field names) over the page and stores it as "Memoreaza
// modificarile" does: the same checks, the household lock, one transaction with its journal
// row. Numbers take the decimal point or comma; lists take their item ("B", "IV",
// "3,4 SAU 5", "MOSTENITA"), the depreciation flags DA or NU, dates dd.MM.yyyy. After a store
// the page is printed as show prints it; a refusal prints its message on stderr, writes
// nothing and exits 1.

#include "base/sql_quote.h"
#include "cli/admin_lock.h"
#include "cli/arguments.h"
#include "cli/console_interaction.h"
#include "cli/result_output.h"
#include "storage/schema.h"

#include <iostream>
#include "engine/database.h"
#include "storage/settings_store.h"

#include <cstdint>
#include <iostream>
#include "register/household_record.h"
#include "register/page_editor.h"
#include "register/page_entry.h"
#include "register/patrimony_pages.h"

namespace {

using namespace kadrela::cli;
namespace reg = kadrela::reg;
namespace base = kadrela::base;
namespace storage = kadrela::storage;

void printPage(const reg::PageValues &values)
{
    std::string out = "CAMP\tCONTROL\tVALOARE\n";
    for (const auto &f : values.definition().fields)
        out += f.field + "\t" + f.control + "\t" + reg::pageFieldText(values, f) + "\n";
    std::cout << out << std::flush;
}

std::optional<reg::Household> household(const Context &c, int64_t idgos)
{
    auto rs = kadrela::engine::Database().query("SELECT * FROM " + base::quoteSql(storage::tablePath(c.dataDir(), "Gospodar.dbf"))
                                                + " WHERE IDGOS=" + std::to_string(idgos));
    if (rs.isEmpty())
        return std::nullopt;
    rs.first();
    return reg::Household::fromRow(rs);
}

int runPage(const Context &context, const Args &args)
{
    if (args.empty())
        throw UsageError{"expected show or set"};
    const std::string verb = args[0];
    if (verb != "show" && verb != "set")
        throw UsageError{"unknown page operation " + verb};
    // Every word is a FIELD=VALUE pair of set.
    const Arguments o(Args(args.begin() + 1, args.end()),
                      {.values = {"--household", "--page"}, .maxWords = verb == "set" ? SIZE_MAX : 0});
    const std::vector<std::string> &pairs = o.words();
    const int64_t idgos = o.household();
    const int64_t page = o.requiredWholeNumber("--page");
    if (!reg::isPatrimonyPage(int(page)))
        throw UsageError{"--page takes 1 to 11"};
    if (verb == "set" && pairs.empty())
        throw UsageError{"set takes at least one FIELD=VALUE"};
    // Every pair names a field of the page: a misspelt one stops before anything is read.
    std::vector<std::pair<const reg::PageField *, std::string>> values;
    for (const auto &p : pairs) {
        const auto eq = p.find('=');
        if (eq == std::string::npos)
            throw UsageError{"expected FIELD=VALUE: " + p};
        const auto *field = reg::findPageField(int(page), p.substr(0, eq));
        if (!field)
            throw UsageError{"page " + std::to_string(page) + " has no field " + p.substr(0, eq)};
        values.emplace_back(field, p.substr(eq + 1));
    }
    const auto dataDir = requireDataFolder(context);
    const auto who = household(context, idgos);
    if (!who) {
        std::cerr << "no household " << idgos << "\n";
        return 1;
    }
    ConsoleInteraction ui(context, o);
    // Refused before the page is read: reading a page the household has no row of yet adds it.
    if (verb == "set" && refusedUnderAdminLock(context, ui, "Modificare matricola"))
        return 1;
    storage::SettingsStore settings;
    settings.load(dataDir);
    const reg::PatrimonyPages pages(dataDir, reg::pageDefaultsFrom(settings));
    reg::PageEditor editor(pages, ui, settings.adminLocked());
    editor.load(int(page), idgos, who->legalPerson());
    if (verb == "show") {
        printPage(editor.values());
        return 0;
    }
    for (const auto &[field, text] : values)
        if (const auto wrong = reg::enterPageValue(editor, *field, text))
            throw UsageError{*wrong};
    if (!editor.store())
        return 1;
    editor.load(int(page), idgos, who->legalPerson());
    printPage(editor.values());
    return 0;
}

const CommandRegistration pageRegistration{
    "page",
    "page show --household IDGOS --page 1-11 | set --household IDGOS --page 1-11 FIELD=VALUE ...   (a patrimony page: "
    "each field, its control and value; set stores as \"Memoreaza modificarile\" does)",
    &runPage};

} // namespace
