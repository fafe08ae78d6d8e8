// kadrela-cli demo --households N [--seed S] — fills the data folder of HOME with a
// demonstration town (localities, constants, natural and legal persons with their pages).
// The same seed gives the same town; a data folder that already has households is refused.

#include "cli/arguments.h"
#include "cli/command.h"
#include "register/demo_town.h"

#include <cstdint>
#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;

int runDemo(const Context &context, const Args &args)
{
    const kadrela::cli::Arguments o(args, {.values = {"--households", "--seed"}});
    const int64_t households = o.wholeNumber("--households", -1);
    const int64_t seed = o.wholeNumber("--seed", 1);
    if (seed < 0 || seed > int64_t(UINT32_MAX))
        throw UsageError{"--seed takes a whole number from 0 to " + std::to_string(UINT32_MAX)};
    if (households < 1 || households > 1000000)
        throw UsageError{"--households N (1 to 1000000) is required"};
    try {
        const auto town = kadrela::reg::buildDemoTown(context.dataDir(), static_cast<int>(households), static_cast<uint32_t>(seed));
        std::cout << "data folder: " << context.dataDir().string() << "\n";
        std::cout << "households: " << town.households << " (" << town.legalPersons << " legal persons)\n";
        std::cout << "localities:";
        for (const auto &l : town.localities)
            std::cout << " " << l << ";";
        std::cout << "\n";
    } catch (const kadrela::reg::DemoTownError &e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}

const kadrela::cli::CommandRegistration demoRegistration{
    "demo", "demo --households N [--seed S]   (fill the data folder with a demonstration town)", &runDemo};

} // namespace
