#pragma once
// The commands of kadrela-cli. Each command lives in its own file of this folder and
// registers itself with a static CommandRegistration, so adding a command never touches
// main.cpp:
//
//     static const CommandRegistration reg{"counter", "counter next|peek|set SECTION KEY [VALUE]", &runCounter};
//
// A command prints plain text on stdout, returns 0 on success, and reports failures by
// throwing (main prints the message on stderr and exits 1) or by returning non-zero.

#include <filesystem>
#include <string>
#include <vector>

namespace kadrela::cli {

struct Context {
    std::filesystem::path home;      // the application folder (--home, KADRELA_HOME, or the current folder)
    bool homeGiven = false;          // whether --home or KADRELA_HOME named it
    std::string user = "ADMIN";      // --user: the user of s.mpg the command acts as
    std::vector<std::string> answers; // --answer, in order: DA, NU, RENUNT or OK
    std::filesystem::path dataDir() const { return home / "Data"; }
};

using Args = std::vector<std::string>;
using CommandFn = int (*)(const Context &, const Args &);

struct Command {
    std::string name;
    std::string usage;
    CommandFn run;
};

std::vector<Command> &commands();

struct CommandRegistration {
    CommandRegistration(std::string name, std::string usage, CommandFn run)
    {
        commands().push_back(Command{std::move(name), std::move(usage), run});
    }
};

// A usage error: main prints the message and the command's usage and exits 2.
struct UsageError {
    std::string message;
};

} // namespace kadrela::cli
