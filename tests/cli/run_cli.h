#pragma once
// Runs the kadrela-cli program in a folder, as scripts and administrators do, and collects
// what it printed on stdout and stderr and its exit code.

#include "run_process.h"
#include "temp_dir.h"

#include <fstream>
#include <iterator>
#include <string>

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
    const std::string command = "cd '" + dir.path().string() + "' && " + before + KADRELA_CLI + " " + arguments + " 2>'" + errFile + "'";
    const ProcessRun process = runProcess(command);
    CliRun run{process.exitCode, process.out, {}};
    std::ifstream err(errFile, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return run;
}

} // namespace kadrela::testing
