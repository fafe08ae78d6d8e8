// Runs the dialect's case files (data/*.test; the format is in sql_logic_runner.h), each
// in a fresh folder. tests/server runs the same files with the folder on a server.

#include "engine/storage/table_store.h"
#include "sql_logic_runner.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

class SqlLogic : public ::testing::TestWithParam<std::string> {};

TEST_P(SqlLogic, File)
{
    kadrela::testing::TempDir dir;
    kadrela::engine::TableStore::instance().clear();
    kadrela::testing::runSqlLogicFile(std::filesystem::path(KADRELA_ENGINE_TEST_DATA) / GetParam(), dir.path(), false);
}

INSTANTIATE_TEST_SUITE_P(Dialect, SqlLogic, ::testing::ValuesIn(kadrela::testing::sqlLogicCaseFiles(KADRELA_ENGINE_TEST_DATA)),
                         [](const auto &param) { return kadrela::testing::sqlLogicTestName(param.param); });

} // namespace
