// kadrela-cli demo --households N [--seed S] — fills the data folder of HOME with a
// demonstration town (localities, constants, natural and legal persons with their pages).
// The same seed gives the same town; a data folder that already has households is refused.

#include "cli/command.h"
#include "register/demo_town.h"

#include <charconv>
#include <iostream>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;

template <typename T> T parseNumber(const std::string &text, const char *what)
{
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        throw UsageError{std::string("not a number for ") + what + ": " + text};
    return value;
}

int runDemo(const Context &context, const Args &args)
{
    int households = -1;
    uint32_t seed = 1;
    for (size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            throw UsageError{"missing value after " + args[i]};
        if (args[i] == "--households")
            households = parseNumber<int>(args[i + 1], "--households");
        else if (args[i] == "--seed")
            seed = parseNumber<uint32_t>(args[i + 1], "--seed");
        else
            throw UsageError{"unknown option " + args[i]};
    }
    if (households < 1)
        throw UsageError{"--households N (at least 1) is required"};
    try {
        const auto town = kadrela::reg::buildDemoTown(context.dataDir(), households, seed);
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
