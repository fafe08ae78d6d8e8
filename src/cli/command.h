#pragma once
// The commands of kadrela-cli. Each command lives in its own file of this folder and
// registers itself with a static CommandRegistration, so adding a command never touches
// main.cpp:
//
//     static const CommandRegistration reg{"counter", "counter next|peek|set SECTION KEY [VALUE]", &runCounter};
//
// A command prints plain text on stdout, returns 0 on success, and reports failures by
// throwing (main prints the message on stderr and exits 1) or by returning non-zero.

#include "storage/data_folder.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::storage {
class Interaction;
}

namespace kadrela::cli {

struct Context {
    std::filesystem::path home;      // the application folder (--home, KADRELA_HOME, or the current folder)
    bool homeGiven = false;          // whether --home or KADRELA_HOME named it
    std::string user = "ADMIN";      // --user: the user of s.mpg the command acts as
    std::vector<std::string> answers; // --answer, in order: DA, NU, RENUNT or OK

    // The data folder in use, as the program resolves it at start-up: the shared folder the
    // workstation's SERVER value names when it is set and complete, else the local one.
    // Resolved on first use (a SERVER value that is set but refused is reported on stderr).
    std::filesystem::path dataDir() const;
    // The application folder's own Data, whatever the data folder in use.
    std::filesystem::path localDataDir() const { return home / "Data"; }

private:
    mutable std::optional<std::filesystem::path> m_dataDir;
};

// The program's folders for the context: the application folder, its Temp and Data, and
// the data folder in use.
storage::Folders programFolders(const Context &context);

// Whether FILE, named on the command line, may be written: refused inside the program's
// folders, and an existing file replaced only when the question is answered DA (--answer
// DA). A refusal has been reported on stderr; nothing may be written then.
bool mayWriteOutput(const Context &context, storage::Interaction &ui, const std::filesystem::path &file,
                    const std::string &title);

// The data folder in use when it has been initialised (its household table exists);
// otherwise a std::runtime_error that says to run init.
std::filesystem::path requireDataFolder(const Context &context);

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
