// The engine against SQLite on random tables (tests/support/sqlite_compare.h); the server
// backend runs the same comparison in tests/server.

#include "sqlite_compare.h"

namespace {

class SqliteCompare : public kadrela::testing::sqlite_compare::SqliteCompareOn<::testing::Test> {};

TEST_F(SqliteCompare, RandomQueriesAgree)
{
    randomQueriesAgree();
}

TEST_F(SqliteCompare, RandomUpdatesAndDeletesAgree)
{
    randomUpdatesAndDeletesAgree();
}

} // namespace
