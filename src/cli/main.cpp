// kadrela-cli: the core without windows, for administrators, scripts and tests.
//   kadrela-cli [--home DIR] COMMAND ARGS...

#include "base/clock.h"
#include "base/date.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "storage/journal.h"

#include <algorithm>
#include <ctime>
#include <cstdlib>
#include <exception>
#include <iostream>

namespace kadrela::cli {

// Commands are found through this list. The vector is a function-local static, so it is built on
// first call and exists whenever a static registration object in another file reaches it during
// start-up, whatever the order in which those files are initialised.
std::vector<Command> &commands()
{
    static std::vector<Command> all;
    return all;
}

} // namespace kadrela::cli

namespace {

void printUsage(std::ostream &out)
{
    // The list is taken by value, so sorting it by name for the usage text leaves the shared list
    // in its own order, which is the order main searches.
    auto all = kadrela::cli::commands();
    std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    out << "usage: kadrela-cli [--home DIR] [--today dd.MM.yyyy] [--user NAME] [--answer DA|NU|RENUNT|OK]... COMMAND ...\n"
           "DIR is the application folder; DIR/Data is its local data folder.\n"
           "commands:\n";
    for (const auto &c : all)
        out << "  " << c.usage << "\n";
}

} // namespace

int main(int argc, char **argv)
{
    using namespace kadrela::cli;
    Context context;
    // An empty KADRELA_HOME counts as unset, which leaves the current folder as home; a later
    // --home overrides either one.
    if (const char *env = std::getenv("KADRELA_HOME"); env && *env) {
        context.home = env;
        context.homeGiven = true;
    } else {
        context.home = std::filesystem::current_path();
    }

    Args args(argv + 1, argv + argc);
    // Global options are read only up to the first word without a leading "--", which is the
    // command name. An option given as the last word without its value, such as a bare "--home",
    // falls to the unknown-option branch and exits 2.
    while (!args.empty() && args.front().rfind("--", 0) == 0) {
        if (args.front() == "--home" && args.size() >= 2) {
            context.home = std::filesystem::absolute(args[1]);
            context.homeGiven = true;
            args.erase(args.begin(), args.begin() + 2);
        } else if (args.front() == "--today" && args.size() >= 2) {
            // The program's "today": noon of that day, local time.
            const auto day = kadrela::base::Date::parse(args[1]);
            if (!day) {
                std::cerr << "kadrela-cli: --today takes a date dd.MM.yyyy, not " << args[1] << "\n";
                return 2;
            }
            // For example, 05.03.2024 gives tm_year 124, tm_mon 2, tm_mday 5 and 12:00. tm_isdst
            // -1 lets mktime decide whether summer time applies to that day.
            std::tm tm{};
            tm.tm_year = day->year() - 1900;
            tm.tm_mon = day->month() - 1;
            tm.tm_mday = day->day();
            tm.tm_hour = 12;
            tm.tm_isdst = -1;
            kadrela::base::Clock::set(std::chrono::system_clock::from_time_t(std::mktime(&tm)));
            args.erase(args.begin(), args.begin() + 2);
        } else if (args.front() == "--user" && args.size() >= 2) {
            context.user = args[1];
            args.erase(args.begin(), args.begin() + 2);
        } else if (args.front() == "--answer" && args.size() >= 2) {
            if (!isAnswer(args[1])) {
                std::cerr << "kadrela-cli: --answer takes DA, NU, RENUNT or OK, not " << args[1] << "\n";
                printUsage(std::cerr);
                return 2;
            }
            // --answer may be repeated, and the answers are kept in the order they were given.
            context.answers.push_back(args[1]);
            args.erase(args.begin(), args.begin() + 2);
        } else if (args.front() == "--help") {
            printUsage(std::cout);
            return 0;
        } else {
            std::cerr << "kadrela-cli: unknown option " << args.front() << "\n";
            printUsage(std::cerr);
            return 2;
        }
    }
    if (args.empty()) {
        printUsage(std::cerr);
        return 2;
    }
    // The journal rows this run writes name the user it acts as.
    kadrela::storage::setJournalUser(context.user);

    const std::string name = args.front();
    args.erase(args.begin());
    const auto &all = commands();
    // The name must match exactly, and the first command found with that name is run.
    const auto it = std::find_if(all.begin(), all.end(), [&](const Command &c) { return c.name == name; });
    if (it == all.end()) {
        std::cerr << "kadrela-cli: unknown command " << name << "\n";
        printUsage(std::cerr);
        return 2;
    }
    // A UsageError exits 2 with the command's own usage line, any other std::exception prints its
    // text and exits 1, and otherwise the command's own status is returned.
    try {
        return it->run(context, args);
    } catch (const UsageError &e) {
        std::cerr << "kadrela-cli " << name << ": " << e.message << "\nusage: kadrela-cli " << it->usage << "\n";
        return 2;
    } catch (const std::exception &e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
