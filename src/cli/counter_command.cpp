// kadrela-cli counter next SECTION KEY        — allocates the next number and prints it
// kadrela-cli counter peek SECTION KEY        — prints the number the next allocation gives
// kadrela-cli counter set SECTION KEY VALUE   — sets the counter to VALUE and prints it
//
// The counters live in the settings file Kadrela.set of the local data folder (HOME/Data),
// the same file and lock the program uses, so running this beside the program or on several
// machines at once never hands a number out twice.

#include "base/identifiers.h"
#include "cli/command.h"

#include <charconv>
#include <iostream>
#include <stdexcept>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;

bool isWholeNumber(const std::string &text)
{
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return !digits.empty() && error == std::errc() && end == digits.data() + digits.size();
}

int runCounter(const Context &context, const Args &args)
{
    if (args.empty())
        throw UsageError{"expected next, peek or set"};
    const std::string &action = args[0];
    const size_t expected = action == "set" ? 4 : 3;
    if ((action != "next" && action != "peek" && action != "set"))
        throw UsageError{"unknown action " + action};
    if (args.size() != expected)
        throw UsageError{action == "set" ? "expected SECTION, KEY and VALUE" : "expected SECTION and KEY"};
    if (!std::filesystem::is_directory(context.dataDir()))
        throw std::runtime_error("Folderul de date " + context.dataDir().string() + " nu exista");

    kadrela::base::IdentifierAllocator counters(context.dataDir() / "Kadrela.set");
    const std::string &section = args[1];
    const std::string &key = args[2];
    if (action == "next") {
        std::cout << counters.allocate(section, key) << "\n";
    } else if (action == "peek") {
        std::cout << counters.peek(section, key) << "\n";
    } else {
        if (!isWholeNumber(args[3]))
            throw UsageError{"VALUE must be a whole number: " + args[3]};
        counters.set(section, key, args[3]);
        std::cout << counters.peek(section, key) << "\n";
    }
    return 0;
}

const kadrela::cli::CommandRegistration reg{"counter", "counter next|peek|set SECTION KEY [VALUE]", &runCounter};

} // namespace
