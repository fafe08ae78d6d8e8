#pragma once
// A workstation's home run by the command line, on a folder or on a server schema.

#include "../cli/run_cli.h"
#include "base/registry.h"

#include <gtest/gtest.h>

#include <cctype>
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

// The served home's tables go to the server schema of connection; the data folder keeps
// its other files beside the SERVER value (the new year still stages and swaps them there).
inline void serveTablesFromSchema(const Home &served, const std::string &connection, const CliRun &imported)
{
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    for (const auto &entry : std::filesystem::directory_iterator(served.dir / "Data")) {
        std::string extension = entry.path().extension().string();
        for (char &c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (extension == ".dbf" || extension == ".kix")
            std::filesystem::remove(entry.path());
    }
    base::Registry(served.registry).write("SERVER", connection);
}

} // namespace kadrela::testing
