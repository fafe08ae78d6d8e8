// The dialect's case files of the engine's tests run with their folder attached to a
// server schema: the same statements give the same results there, or the file marks the
// statement as one the server refuses, and it is refused with that message.

#include "engine/server/server_backend.h"
#include "engine/server/server_connection.h"
#include "engine/table_files.h"
#include "server_fixture.h"
#include "sql_logic_runner.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

namespace server = kadrela::engine::server;

class ServerDialect : public kadrela::testing::ServerTest, public ::testing::WithParamInterface<std::string> {
protected:
    void TearDown() override { server::detachFolder(dir.path()); }
    kadrela::testing::TempDir dir;
};

TEST_P(ServerDialect, File)
{
    {
        server::Connection direct(connection());
        direct.execute("CREATE SCHEMA " + server::quoteIdentifier(direct.schema()));
    }
    kadrela::engine::forgetCachedTables();
    server::attachFolder(dir.path(), connection());
    kadrela::testing::runSqlLogicFile(std::filesystem::path(KADRELA_ENGINE_TEST_DATA) / GetParam(), dir.path(), true);
}

INSTANTIATE_TEST_SUITE_P(Dialect, ServerDialect,
                         ::testing::ValuesIn(kadrela::testing::sqlLogicCaseFiles(KADRELA_ENGINE_TEST_DATA)),
                         [](const auto &param) { return kadrela::testing::sqlLogicTestName(param.param); });

} // namespace
