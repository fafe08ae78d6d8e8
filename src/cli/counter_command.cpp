// kadrela-cli counter next SECTION KEY        — allocates the next number and prints it
// kadrela-cli counter peek SECTION KEY        — prints the number the next allocation gives
// kadrela-cli counter set SECTION KEY VALUE   — sets the counter to VALUE and prints it
//
// The counters live in the settings file Kadrela.set of the data folder in use (on the
// server, as rows of their own, when SERVER is a connection string), the same file and
// lock the program uses, so running this beside the program or on several machines at
// once never hands a number out twice.

#include "base/identifiers.h"
#include "cli/arguments.h"
#include "cli/command.h"

#include <iostream>
#include <stdexcept>

namespace {

using kadrela::cli::Args;
using kadrela::cli::Context;
using kadrela::cli::UsageError;

int runCounter(const Context &context, const Args &args)
{
    if (args.empty())
        throw UsageError{"expected next, peek or set"};
    const std::string &action = args[0];
    if ((action != "next" && action != "peek" && action != "set"))
        throw UsageError{"unknown action " + action};
    const size_t words = action == "set" ? 3 : 2;
    const kadrela::cli::Arguments o(Args(args.begin() + 1, args.end()), {.minWords = words, .maxWords = words});
    if (!std::filesystem::is_directory(context.dataDir()))
        throw std::runtime_error("Folderul de date " + context.dataDir().string() + " nu exista");

    kadrela::base::IdentifierAllocator counters(context.dataDir() / "Kadrela.set");
    const std::string &section = o.words()[0];
    const std::string &key = o.words()[1];
    if (action == "next") {
        std::cout << counters.allocate(section, key) << "\n";
    } else if (action == "peek") {
        std::cout << counters.peek(section, key) << "\n";
    } else {
        const int64_t value = kadrela::cli::wholeNumberIn(o.words()[2], "VALUE");
        counters.set(section, key, std::to_string(value));
        std::cout << counters.peek(section, key) << "\n";
    }
    return 0;
}

const kadrela::cli::CommandRegistration reg{"counter", "counter next|peek|set SECTION KEY [VALUE]", &runCounter};

} // namespace
