// A pass over a few fields of a table (scanFields) gives what a full read gives, whether it
// reads the file, the process's cached contents or a transaction's own changes.

#include "engine/database.h"
#include "engine/error.h"
#include "engine/maintenance.h"
#include "engine/storage/table_store.h"
#include "engine/transaction.h"
#include "record_mark.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

using namespace kadrela::engine;
using kadrela::testing::TempDir;

namespace {

std::string shown(const Value &v)
{
    if (v.isNull())
        return "NULL";
    if (v.isText())
        return "'" + std::string(v.textView()) + "'";
    return std::to_string(v.asNumber());
}

class ScanFieldsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        store.create(table, {{"ID", 'N', 6, 0}, {"SATUL", 'C', 20, 0}, {"SUMA", 'N', 10, 2}, {"ZI", 'D', 8, 0}});
        Database db;
        for (int i = 1; i <= 60; ++i)
            db.execute("INSERT INTO " + quoted() + " VALUES (" + std::to_string(i) + ", '"
                       + (i % 10 == 0 ? std::string() : "Sat " + std::to_string(i % 3)) + "  ', "
                       + (i % 4 == 0 ? "NULL" : std::to_string(i) + ".5") + ", NULL)");
        db.execute("DELETE FROM " + quoted() + " WHERE ID>20 AND ID<30");
        store.clear();
    }
    void TearDown() override { store.clear(); }

    std::string quoted() const { return "\"" + table + "\""; }

    // SATUL and SUMA of every live row, as the pass gives them and as a full read does.
    std::string scanned()
    {
        std::string out;
        scanFields(table, {"satul", "SUMA"}, [&](const std::vector<Value> &v) { out += shown(v[0]) + shown(v[1]) + ";"; });
        return out;
    }
    std::string fullRead()
    {
        auto s = store.read(table);
        std::string out;
        for (size_t r = 0; r < s->rowCount(); ++r)
            out += shown(s->at(r, 1)) + shown(s->at(r, 2)) + ";";
        return out;
    }

    TempDir dir;
    std::string table = (dir / "Datorii.dbf").string();
    TableStore &store = TableStore::instance();
};

} // namespace

TEST_F(ScanFieldsTest, GivesWhatAFullReadGives)
{
    const struct {
        const char *name;
        std::function<void()> before; // in this process, before the pass
    } ways[] = {
        {"the file, nothing cached", [] {}},
        {"the cached contents", [this] { store.read(table); }},
    };
    const std::string expected = fullRead();
    EXPECT_EQ(std::count(expected.begin(), expected.end(), ';'), 51);
    EXPECT_NE(expected.find("'Sat 2'11.500000;"), std::string::npos) << expected;
    EXPECT_NE(expected.find("''NULL;"), std::string::npos) << expected; // ID 20: blank text, blank number
    for (const auto &way : ways) {
        store.clear();
        way.before();
        EXPECT_EQ(scanned(), expected) << way.name;
    }
    store.clear();

    // A transaction's own changes, not yet in the file.
    Transaction tx;
    Database().execute("UPDATE " + quoted() + " SET SATUL='Nou' WHERE ID=11");
    Database().execute("DELETE FROM " + quoted() + " WHERE ID=12");
    const std::string changed = scanned();
    EXPECT_EQ(changed, fullRead());
    EXPECT_NE(changed.find("'Nou'11.500000;"), std::string::npos) << changed;
}

TEST_F(ScanFieldsTest, RefusesAnUnknownFieldAndADamagedFile)
{
    EXPECT_THROW(scanFields(table, {"SATUL", "NOPE"}, [](const std::vector<Value> &) {}), Error);
    ASSERT_TRUE(kadrela::testing::setRecordMark(table, 40, 'X'));
    store.clear();
    EXPECT_THROW(scanned(), Error);
}
