// kadrela-cli [--today D] balance --household IDGOS [--date dd.MM.yyyy] — the household's
// balance on the date (today by default) as the cashier's desk shows it: the working tables
// Impozite, Taxe and Debite, each under its name, and the total to pay.

#include "base/sql_quote.h"
#include "cli/arguments.h"
#include "cli/console_interaction.h"
#include "cli/desk_session.h"
#include "cli/result_output.h"
#include "engine/database.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;

int runBalance(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(args, {.values = {"--household", "--date"}});
    const int64_t idgos = o.household();
    const auto date = o.date("--date", kadrela::base::Date::today());
    kadrela::cli::ConsoleInteraction ui(context, o);
    const auto desk = kadrela::cli::openDesk(context, ui, idgos, date, false);
    const auto &t = desk->tables();
    for (const auto &[name, path] : {std::pair{"Impozite", t.impozite()}, {"Taxe", t.taxe()}, {"Debite", t.debite()}}) {
        std::cout << name << "\n";
        auto rs = kadrela::engine::Database().query("SELECT * FROM " + kadrela::base::quoteSql(path.string()));
        kadrela::cli::printRows(rs);
    }
    std::cout << "Total datorie\t" << desk->totalToPay() << "\n";
    return 0;
}

const kadrela::cli::CommandRegistration balanceRegistration{
    "balance", "balance --household IDGOS [--date dd.MM.yyyy]   (the balance of the cashier's desk)", &runBalance};

} // namespace
