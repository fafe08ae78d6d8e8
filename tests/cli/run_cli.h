#pragma once
// Runs the kadrela-cli program in a folder, as scripts and administrators do, and collects
// what it printed on stdout and stderr and its exit code.

#include "temp_dir.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace kadrela::testing {

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// `arguments` are already shell-safe; the program runs with `dir` as its current folder,
// after the shell commands of `before` (limits a test sets, such as "ulimit -f 8; ").
inline CliRun runCli(const TempDir &dir, const std::string &arguments, const std::string &before = "")
{
    const std::string errFile = (dir / "stderr.txt").string();
    const std::string command =
        "cd '" + dir.path().string() + "' && " + before + KADRELA_CLI + " " + arguments + " 2>'" + errFile + "'";
    CliRun run;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (FILE *err = std::fopen(errFile.c_str(), "rb")) {
        while ((n = std::fread(buffer, 1, sizeof buffer, err)) > 0)
            run.err.append(buffer, n);
        std::fclose(err);
    }
    return run;
}

// The text as one word for the shell: in single quotes, each quote in it closed, escaped
// and reopened.
inline std::string shellQuoted(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

} // namespace kadrela::testing
