// kadrela-cli majorare AMOUNT DUE CALC [--suppressed] — the late-payment increase of AMOUNT
// lei due on DUE reckoned on CALC (dates dd.MM.yyyy), in whole lei.

#include "base/date.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "collections/increase.h"

#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;

int runMajorare(const Context &, const Args &args)
{
    const kadrela::cli::Arguments o(args, {.flags = {"--suppressed"}, .minWords = 3, .maxWords = 3});
    const int64_t amount = kadrela::cli::wholeNumberIn(o.words()[0], "AMOUNT");
    const auto due = kadrela::cli::dateIn(o.words()[1], "DUE");
    const auto calc = kadrela::cli::dateIn(o.words()[2], "CALC");
    std::cout << kadrela::collections::CalcMajorare(amount, due, calc, o.flag("--suppressed")) << "\n";
    return 0;
}

const kadrela::cli::CommandRegistration majorareRegistration{
    "majorare", "majorare AMOUNT DUE CALC [--suppressed]   (the late-payment increase in lei)", &runMajorare};

} // namespace
