// kadrela-cli majorare AMOUNT DUE CALC [--suppressed] — the late-payment increase of AMOUNT
// lei due on DUE reckoned on CALC (dates dd.MM.yyyy), in whole lei.

#include "base/date.h"
#include "cli/command.h"
#include "collections/increase.h"

#include <charconv>
#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;

int runMajorare(const Context &, const Args &args)
{
    if (args.size() != 3 && !(args.size() == 4 && args[3] == "--suppressed"))
        throw UsageError{"majorare takes AMOUNT DUE CALC [--suppressed]"};
    int64_t amount = 0;
    const auto &a = args[0];
    const auto [end, ec] = std::from_chars(a.data(), a.data() + a.size(), amount);
    if (ec != std::errc() || end != a.data() + a.size())
        throw UsageError{"not a whole amount of lei: " + a};
    const auto due = kadrela::base::Date::parse(args[1]);
    const auto calc = kadrela::base::Date::parse(args[2]);
    if (!due || !calc)
        throw UsageError{"dates are written dd.MM.yyyy"};
    std::cout << kadrela::collections::CalcMajorare(amount, *due, *calc, args.size() == 4) << "\n";
    return 0;
}

const kadrela::cli::CommandRegistration majorareRegistration{
    "majorare", "majorare AMOUNT DUE CALC [--suppressed]   (the late-payment increase in lei)", &runMajorare};

} // namespace
