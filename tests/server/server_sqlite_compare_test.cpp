// The comparison with SQLite on random tables (tests/support/sqlite_compare.h) with the
// tables' folder attached to a server schema: every statement is translated and sent to the
// server, and gives what SQLite gives.

#include "engine/server/server_backend.h"
#include "engine/server/server_connection.h"
#include "server_fixture.h"
#include "sqlite_compare.h"

namespace {

namespace server = kadrela::engine::server;

class ServerSqliteCompare : public kadrela::testing::sqlite_compare::SqliteCompareOn<kadrela::testing::ServerTest> {
protected:
    void SetUp() override
    {
        SqliteCompareOn::SetUp();
        if (HasFatalFailure())
            return;
        server::Connection direct(connection());
        direct.execute("CREATE SCHEMA " + server::quoteIdentifier(direct.schema()));
        server::attachFolder(m_dir.path(), connection());
    }
    void TearDown() override
    {
        server::detachFolder(m_dir.path());
        SqliteCompareOn::TearDown();
    }
};

TEST_F(ServerSqliteCompare, RandomQueriesAgree)
{
    randomQueriesAgree();
    // The tables were the server's, not files of the folder.
    EXPECT_EQ(server::Connection(connection()).query("SELECT count(*) FROM t1").number(0), 40);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "T1.dbf"));
}

TEST_F(ServerSqliteCompare, RandomUpdatesAndDeletesAgree)
{
    randomUpdatesAndDeletesAgree();
}

} // namespace
