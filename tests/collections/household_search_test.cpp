// The search by name or locality of a fresh process reads the register's index files of
// NUMEP and SATUL and then only the households that can match; whatever it reads, it
// finds what a search over the whole register finds.

#include "base/sql_quote.h"
#include "collections/household_search.h"
#include "engine/database.h"
#include "engine/error.h"
#include "engine/maintenance.h"
#include "engine/table_files.h"
#include "storage/schema.h"
#include "support/child_process.h"
#include "support/record_mark.h"
#include "support/temp_dir.h"
#include "support/xlrd_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kadrela;

namespace {

class HouseholdSearchTest : public ::testing::Test {
protected:
    static constexpr int kHouseholds = 600;

    void SetUp() override
    {
        std::filesystem::create_directories(dataDir());
        db.execute(storage::createTableStatement(dataDir(), *storage::findTable("Gospodar.dbf")));
        const std::vector<std::string> first = {"Ion", "ION", "Maria", "\xc5\x9e" "tefan", "\xc5\x9f" "tefan",
                                                "Ana Ioana", "", "Agro SRL"};
        const std::vector<std::string> localities = {"DEALU MARE", "Dealu Mare", "LUNCA", "Poiana  ", ""};
        std::string values;
        for (int i = 1; i <= kHouseholds; ++i) {
            // Names repeat (one name, several households) and many are unique.
            const std::string name = first[static_cast<size_t>(i) % first.size()]
                + (i % 3 == 0 ? std::string() : " Pop" + std::to_string(i % 250));
            values += (values.empty() ? "(" : ",(") + std::to_string(i) + ", "
                + base::quoteSql(localities[static_cast<size_t>(i) % localities.size()]) + ", "
                + base::quoteSql(std::to_string(i % 40)) + ", " + base::quoteSql(name) + ", "
                + base::quoteSql(std::to_string(1000 + i)) + ", " + base::quoteSql("STR. " + std::to_string(i % 7))
                + ", " + base::quoteSql(i % 11 == 0 ? "JURIDICA" : "FIZICA") + ")";
        }
        db.execute("INSERT INTO " + quoted() + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP) VALUES " + values);
        for (const char *field : {"IDGOS", "NUMEP", "SATUL"})
            engine::addIndex(gospodar(), field);
        engine::forgetCachedTables();
    }
    void TearDown() override { engine::forgetCachedTables(); }

    std::filesystem::path dataDir() const { return dir.path() / "Data"; }
    std::string gospodar() const { return storage::tablePath(dataDir(), "Gospodar.dbf"); }
    std::string quoted() const { return base::quoteSql(gospodar()); }

    static std::vector<int64_t> ids(const collections::HouseholdSearch &search, const collections::SearchFilter &f)
    {
        std::vector<int64_t> out;
        for (const auto &r : search.find(f))
            out.push_back(r.idgos);
        return out;
    }

    // The households a fresh process finds, and those a search over the whole register finds.
    std::vector<int64_t> fresh(const collections::SearchFilter &f)
    {
        engine::forgetCachedTables();
        const collections::HouseholdSearch search(dataDir(), f);
        engine::forgetCachedTables();
        return ids(search, f);
    }
    std::vector<int64_t> whole(const collections::SearchFilter &f)
    {
        engine::forgetCachedTables();
        const collections::HouseholdSearch search(dataDir());
        engine::forgetCachedTables();
        return ids(search, f);
    }

    // Marks household 102's record (no name, locality LUNCA) as neither live nor deleted
    // (setRecordMark): a search that reads the register whole fails.
    void mark(char c) { ASSERT_TRUE(kadrela::testing::setRecordMark(gospodar(), 101, c)); }

    // Each search as the whole register answers it, and read through the index files
    // when its name or locality narrows it enough (household 102 damaged meanwhile).
    void expectSameAsWholeRegister(const std::string &what)
    {
        struct Case {
            collections::SearchFilter filter;
            bool throughIndex;
        };
        const Case cases[] = {
            {{"", "ion", "", "", "", ""}, true},          // in any case, anywhere in the name
            {{"", "  Pop12 ", "", "", "", ""}, true},     // blanks around the text asked
            {{"", "\xc5\x9e" "TEFAN", "", "", "", ""}, true}, // Romanian letters in any case
            {{"", "nimeni", "", "", "", ""}, true},
            {{"poiana", "", "", "", "", ""}, true},       // the locality in any case
            {{"dealu mare", "", "", "", "", ""}, false},  // two spellings: the register read whole
            {{"LUNCA", "ana", "", "", "", ""}, true},     // name and locality both
            {{"", "ion", "10", "", "", "FIZICA"}, true},  // other fields decided on the rows read
            {{"", "pop", "", "", "", ""}, false},         // most names: the register read whole
            {{"", "", "", "5", "", ""}, false},           // no name nor locality
        };
        std::vector<std::vector<int64_t>> expected;
        for (const Case &c : cases) {
            expected.push_back(whole(c.filter));
            EXPECT_EQ(fresh(c.filter), expected.back()) << what << ": " << c.filter.name << "/" << c.filter.locality;
        }
        mark('X');
        ASSERT_THROW(whole({}), engine::Error);
        for (size_t i = 0; i < std::size(cases); ++i) {
            if (cases[i].throughIndex) {
                const std::string named =
                    what + ", through the index: " + cases[i].filter.name + "/" + cases[i].filter.locality;
                try {
                    EXPECT_EQ(fresh(cases[i].filter), expected[i]) << named;
                } catch (const engine::Error &e) {
                    ADD_FAILURE() << named << ": " << e.what();
                }
            }
        }
        mark(' ');
    }

    kadrela::testing::TempDir dir;
    engine::Database db;
};

} // namespace

TEST_F(HouseholdSearchTest, AFreshSearchFindsWhatTheWholeRegisterFinds)
{
    expectSameAsWholeRegister("as written");

    // Our writes keep the index files true.
    pid_t child = kadrela::testing::spawn([&] {
        engine::Database d;
        d.execute("UPDATE " + quoted() + " SET NUMEP='Ioana Noua' WHERE IDGOS=4");
        d.execute("UPDATE " + quoted() + " SET SATUL='Poiana' WHERE IDGOS=10");
        d.execute("INSERT INTO " + quoted() + " (IDGOS, SATUL, NUMEP, TIP) VALUES (900, 'LUNCA', 'ion nou', 'FIZICA')");
        d.execute("DELETE FROM " + quoted() + " WHERE IDGOS=16");
        return 0;
    });
    ASSERT_EQ(kadrela::testing::waitFor(child), 0);
    expectSameAsWholeRegister("after our writes");

    // Another program renames a household behind the index files.
    ASSERT_EQ(kadrela::testing::runPython(dataDir(), "import dbf\nt = dbf.Table(r'" + gospodar()
                                                         + "')\nt.open(dbf.READ_WRITE)\nfor r in t:\n"
                                                           "    if r.idgos == 24:\n        dbf.write(r, numep='Ionescu')\n"
                                                           "t.close()\n"),
              "");
    ASSERT_TRUE(kadrela::testing::settleModificationTime(gospodar()));
    EXPECT_EQ(fresh({"", "ionescu", "", "", "", ""}), (std::vector<int64_t>{24}));
    expectSameAsWholeRegister("after another program's write");
}
