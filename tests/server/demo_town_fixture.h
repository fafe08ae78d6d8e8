#pragma once
// A demonstration town of Households households after the transfer of its debits (the
// command line's init, demo and transfer --all): every kind of table the program keeps,
// with rows in the money tables. Made once for all the tests of a suite deriving from it.

#include "../cli/run_cli.h"
#include "server_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kadrela::testing {

template <int Households, int Seed>
class DemoTownTest : public ServerTest {
protected:
    static void SetUpTestSuite()
    {
        town = new TempDir;
        setenv("KADRELA_REGISTRY", (*town / "registry.ini").c_str(), 1);
        const std::string demo = "demo --households " + std::to_string(Households) + " --seed " + std::to_string(Seed);
        for (const std::string &step : {std::string("init"), demo, std::string("--today 15.01.2026 transfer --all")}) {
            const CliRun run = runCli(*town, "--home " + shellQuoted(town->path().string()) + " " + step);
            if (run.exitCode != 0)
                townFailure += step + ": " + run.err;
        }
    }
    static void TearDownTestSuite()
    {
        delete town;
        town = nullptr;
    }
    void SetUp() override
    {
        ServerTest::SetUp();
        ASSERT_TRUE(townFailure.empty()) << townFailure;
    }

    static std::filesystem::path data() { return town->path() / "Data"; }

    static inline TempDir *town = nullptr;
    static inline std::string townFailure;
};

} // namespace kadrela::testing
