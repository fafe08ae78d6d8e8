#pragma once
// A workstation's home run by the command line, on a folder or on a server schema.

#include "../cli/run_cli.h"
#include "base/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kadrela::testing {

// A home of its own: a copy of the town, run by the command line as a workstation would.
struct Home {
    TempDir dir;
    std::filesystem::path registry;

    explicit Home(const std::filesystem::path &town) : registry(dir / "registry.ini")
    {
        std::filesystem::copy(town, dir.path(), std::filesystem::copy_options::recursive);
    }
    // The command's output with the home's path as HOME.
    CliRun run(const std::string &arguments) const
    {
        const std::string previous = std::getenv("KADRELA_REGISTRY") ? std::getenv("KADRELA_REGISTRY") : "";
        setenv("KADRELA_REGISTRY", registry.c_str(), 1);
        CliRun result = runCli(dir, "--home " + shellQuoted(dir.path().string()) + " " + arguments);
        setenv("KADRELA_REGISTRY", previous.c_str(), 1);
        for (std::string *text : {&result.out, &result.err})
            for (size_t at; (at = text->find(dir.path().string())) != std::string::npos;)
                text->replace(at, dir.path().string().size(), "HOME");
        return result;
    }
};

// The served home's data folder goes to the server schema of connection, its files with
// its tables, and leaves the home: its only configuration is the SERVER value naming the
// schema.
inline void serveFromSchema(const Home &served, const std::string &connection, const CliRun &imported)
{
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    std::filesystem::remove_all(served.dir / "Data");
    base::Registry(served.registry).write("SERVER", connection);
}

} // namespace kadrela::testing
