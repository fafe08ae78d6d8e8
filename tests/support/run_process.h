#pragma once
// Other programs run by the tests through the shell (the command line, Python with the
// independent readers, unrtf, pdftotext): what they print and how they end.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace kadrela::testing {

struct ProcessRun {
    int exitCode = -1; // the exit status; -1 when the command did not start or was killed
    std::string out;   // what it wrote on its standard output
};

// Runs command with /bin/sh and collects its standard output (its standard error goes where
// the command sends it: add " 2>&1" to collect it too).
inline ProcessRun runProcess(const std::string &command)
{
    ProcessRun run;
    FILE *pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    const int status = ::pclose(pipe);
    run.exitCode = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Only what the command printed.
inline std::string processOutput(const std::string &command) { return runProcess(command).out; }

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
