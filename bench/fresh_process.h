#pragma once
// The command line run as a fresh process by the benchmarks of one household's work: its
// CPU time (user + system) and peak memory, which a loaded machine changes far less than
// wall time, and the balance it prints.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

namespace kadrela::bench {

struct Usage {
    double cpuMs = 0;
    double peakMiB = 0;
};

// Runs a program to its end with its output thrown away; its CPU time and peak memory.
// The peak memory comes from /usr/bin/time, a small process between: a child started
// straight from this one would report this process's own peak, which an exec keeps.
inline Usage runFresh(const std::vector<std::string> &program, const std::vector<std::string> &extraEnv)
{
    namespace fs = std::filesystem;
    const std::string peakFile = (fs::temp_directory_path() / ("kadrela-bench-peak-" + std::to_string(::getpid()))).string();
    std::vector<std::string> args = {"/usr/bin/time", "-f", "%M", "-o", peakFile};
    args.insert(args.end(), program.begin(), program.end());
    std::vector<char *> argv;
    for (const auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envText(extraEnv);
    for (char **e = environ; *e; ++e)
        envText.emplace_back(*e);
    std::vector<char *> envp;
    for (auto &e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        throw std::runtime_error("cannot start " + args[0]);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(program[0] + " failed");
    Usage u;
    u.cpuMs = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
    std::ifstream peak(peakFile);
    double kib = 0;
    peak >> kib;
    u.peakMiB = kib / 1024.0;
    fs::remove(peakFile);
    return u;
}

// The mean CPU time and the largest peak of the runs, as the benchmark's counters.
inline void reportUsage(benchmark::State &state, const std::vector<Usage> &runs)
{
    double cpu = 0;
    double peak = 0;
    for (const Usage &u : runs) {
        cpu += u.cpuMs;
        peak = std::max(peak, u.peakMiB);
    }
    state.counters["cpu_ms"] = runs.empty() ? 0 : cpu / static_cast<double>(runs.size());
    state.counters["peak_MiB"] = peak;
}

// kadrela-cli on the application folder, on the day the towns' balances are measured.
inline std::vector<std::string> cliProgram(const std::string &cli, const std::filesystem::path &app,
                                           const std::vector<std::string> &args)
{
    std::vector<std::string> program = {cli, "--home", app.string(), "--today", "15.05.2013"};
    program.insert(program.end(), args.begin(), args.end());
    return program;
}

// The environment that gives the program the application folder's registry.
inline std::string registryOf(const std::filesystem::path &app)
{
    return "KADRELA_REGISTRY=" + (app / "registry.ini").string();
}

// The balance the program prints for the household, without the identifiers that start
// its rows (a copy's are moved).
inline std::string printedBalance(const std::string &cli, const std::filesystem::path &app, int64_t household)
{
    std::string command = "KADRELA_REGISTRY='" + (app / "registry.ini").string() + "'";
    for (const std::string &arg : cliProgram(cli, app, {"balance", "--household", std::to_string(household)}))
        command += " '" + arg + "'";
    FILE *out = ::popen(command.c_str(), "r");
    if (!out)
        throw std::runtime_error("cannot run " + command);
    std::string text;
    char line[4096];
    while (std::fgets(line, sizeof line, out)) {
        const char *tab = std::strchr(line, '\t');
        const bool numbered = tab && tab > line && std::strspn(line, "0123456789") == size_t(tab - line);
        text += numbered ? tab : line;
    }
    if (::pclose(out) != 0)
        throw std::runtime_error("failed: " + command);
    return text;
}

// The town sizes a variable of the environment lists ("1000,10000"), or the fallback's.
inline std::vector<int> townSizes(const char *variable, const char *fallback)
{
    std::vector<int> sizes;
    const char *given = std::getenv(variable);
    std::stringstream list(given && *given ? given : fallback);
    for (std::string item; std::getline(list, item, ',');)
        sizes.push_back(std::stoi(item));
    return sizes;
}

} // namespace kadrela::bench
