// kadrela-cli [--today D] balance --household IDGOS [--date dd.MM.yyyy] — the household's
// balance on the date (today by default) as the cashier's desk shows it: the working tables
// Impozite, Taxe and Debite, each under its name, and the total to pay.

#include "base/sql_quote.h"
#include "cli/console_interaction.h"
#include "cli/desk_session.h"
#include "cli/result_output.h"
#include "engine/database.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;

int runBalance(const Context &context, const Args &args)
{
    int64_t idgos = 0;
    auto date = kadrela::base::Date::today();
    for (size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            throw UsageError{"missing value after " + args[i]};
        if (args[i] == "--household")
            idgos = kadrela::cli::householdArgument(args[i + 1]);
        else if (args[i] == "--date")
            date = kadrela::cli::dateArgument(args[i + 1]);
        else
            throw UsageError{"unknown option " + args[i]};
    }
    if (idgos == 0)
        throw UsageError{"balance takes --household IDGOS"};
    kadrela::cli::ConsoleInteraction ui;
    ui.setAnswers(context.answers);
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
