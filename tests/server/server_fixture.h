#pragma once
// One throwaway PostgreSQL server for the whole test program (starting a cluster costs
// seconds), made before the first test and stopped after the last. A test that needs it
// fails with the reason when it could not start: these tests are never skipped.

#include "engine/server/server_connection.h"
#include "throwaway_server.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

namespace kadrela::testing {

struct SharedServer {
    std::unique_ptr<ThrowawayServer> server;
    std::string failure;

    static SharedServer &instance()
    {
        static SharedServer shared;
        return shared;
    }
};

class ServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        try {
            SharedServer::instance().server = std::make_unique<ThrowawayServer>();
        } catch (const std::exception &e) {
            SharedServer::instance().failure = e.what();
        }
    }
    void TearDown() override { SharedServer::instance().server.reset(); }
};

class ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SharedServer::instance().server) << "The PostgreSQL test server did not start: "
                                                     << SharedServer::instance().failure;
        // A server given with KADRELA_TEST_SERVER keeps the schemas of an earlier run.
        engine::server::Connection server(connection());
        server.execute("DROP SCHEMA IF EXISTS " + engine::server::quoteIdentifier(server.schema()) + " CASCADE");
    }

    // The server's connection string with a schema of this test's own.
    std::string connection(const std::string &schemaSuffix = "") const
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string schema = std::string(info->test_suite_name()) + "_" + info->name() + schemaSuffix;
        for (char &c : schema)
            c = std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '_';
        return SharedServer::instance().server->connectionString() + "?schema=" + schema.substr(0, 60);
    }
};

} // namespace kadrela::testing
