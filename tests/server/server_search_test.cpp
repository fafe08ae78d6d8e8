// The cashier's search by name or locality on a register kept on a server: the server
// gives the distinct names and localities, and only the households that can match are
// read; whatever it reads, the search finds what a search over the whole register finds.
#include "base/sql_quote.h"
#include "collections/household_search.h"
#include "engine/database.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_backend.h"
#include "server_fixture.h"
#include "storage/schema.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace kadrela;

class ServerSearch : public kadrela::testing::ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        if (HasFatalFailure())
            return;
        engine::Database db;
        db.execute(storage::createTableStatement(source.path(), *storage::findTable("Gospodar.dbf")));
        const std::vector<std::string> first = {"Ion", "ION", "Maria", "\xc5\x9e" "tefan", "\xc5\x9f" "tefan",
                                                "Ana Ioana", "", "Agro SRL"};
        const std::vector<std::string> localities = {"DEALU MARE", "Dealu Mare", "LUNCA", "Poiana  ", ""};
        std::string values;
        for (int i = 1; i <= 300; ++i) {
            const std::string name = first[static_cast<size_t>(i) % first.size()]
                + (i % 3 == 0 ? std::string() : " Pop" + std::to_string(i % 250));
            values += (values.empty() ? "(" : ",(") + std::to_string(i) + ", "
                + base::quoteSql(localities[static_cast<size_t>(i) % localities.size()]) + ", "
                + base::quoteSql(std::to_string(i % 40)) + ", " + base::quoteSql(name) + ", "
                + base::quoteSql(i % 11 == 0 ? "JURIDICA" : "FIZICA") + ")";
        }
        db.execute("INSERT INTO " + base::quoteSql(storage::tablePath(source.path(), "Gospodar.dbf"))
                   + " (IDGOS, SATUL, ROL, NUMEP, TIP) VALUES " + values);
        engine::server::Connection direct(connection());
        engine::server::importDataFolder(direct, source.path());
        engine::server::attachFolder(served.path(), connection());
    }
    void TearDown() override { engine::server::detachFolder(served.path()); }

    std::vector<int64_t> ids(const collections::HouseholdSearch &search, const collections::SearchFilter &f) const
    {
        std::vector<int64_t> out;
        for (const auto &r : search.find(f))
            out.push_back(r.idgos);
        return out;
    }

    kadrela::testing::TempDir source, served;
};

TEST_F(ServerSearch, FindsWhatTheWholeRegisterFinds)
{
    const collections::SearchFilter cases[] = {
        {"", "ion", "", "", "", ""},                   // in any case, anywhere in the name
        {"", "  Pop12 ", "", "", "", ""},              // blanks around the text asked
        {"", "\xc5\x9e" "TEFAN", "", "", "", ""},      // Romanian letters in any case
        {"", "nimeni", "", "", "", ""},
        {"poiana", "", "", "", "", ""},                // the locality in any case, stored with blanks
        {"dealu mare", "", "", "", "", ""},            // two spellings
        {"LUNCA", "ana", "", "", "", ""},              // name and locality both
        {"", "ion", "10", "", "", "FIZICA"},           // other fields decided on the rows read
        {"", "pop", "", "", "", ""},                   // most names
        {"", "", "", "5", "", ""},                     // no name nor locality
    };
    const collections::HouseholdSearch whole(served.path());
    ASSERT_EQ(whole.size(), 300u);
    for (const auto &f : cases) {
        const std::vector<int64_t> expected = ids(whole, f);
        EXPECT_EQ(ids(collections::HouseholdSearch(served.path(), f), f), expected) << f.name << "/" << f.locality;
    }
    EXPECT_FALSE(ids(whole, cases[0]).empty());
}

} // namespace
