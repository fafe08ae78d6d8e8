#pragma once
// Child processes for tests that play several workstations on one data folder: each child
// is a separate process with its own descriptors and locks, as another machine would be.

#include "engine/table_files.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

namespace kadrela::testing {

// Runs body in a forked child and returns the child's id. The child exits with what body
// returns, or 2 when body throws (the message goes to stderr).
template <typename F>
pid_t spawn(F body)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 0;
        try {
            engine::forgetCachedTables(); // the parent's descriptors are not ours
            rc = body();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            rc = 2;
        }
        ::_exit(rc);
    }
    return pid;
}

// Waits for the child: its exit status, or 100 plus the signal that ended it.
inline int waitFor(pid_t pid)
{
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

} // namespace kadrela::testing
