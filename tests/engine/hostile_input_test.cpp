// Inputs made to break the engine: statements whose sub-selects nest expressions past what
// the stack holds, table files whose header was bent by a byte, numbers too long for an
// integer, field types that are no letter, and a DROP TABLE aimed at a file that is no
// table. Each must end in a clear Error and leave the files as they were.

#include "dbf_test_support.h"
#include "engine/database.h"
#include "engine/dbf/dbf_format.h"
#include "engine/error.h"
#include "engine/storage/table_store.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace {

using kadrela::engine::Database;
using kadrela::engine::Error;
using kadrela::engine::TableStore;
using kadrela::engine::Value;
using kadrela::testing::fileBytes;
using kadrela::testing::TempDir;
using kadrela::testing::writeBytes;

std::string quoted(const std::filesystem::path &p) { return "\"" + p.string() + "\""; }

std::string errorOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const Error &e) {
        return e.what();
    }
    return "no error";
}

// Each level is "(SELECT <inner> +1+1... FROM t WHERE ID=7)": the inner sub-select sits at
// the bottom of the chain of additions, so evaluating it goes down the whole chain first.
std::string nestedSum(const std::string &table, int levels, int additions)
{
    std::string chain;
    for (int i = 0; i < additions; ++i)
        chain += "+1";
    std::string e = "ID";
    for (int l = 0; l < levels; ++l)
        e = "(SELECT " + e + chain + " FROM " + table + " WHERE ID=7)";
    return "SELECT " + e + " AS S FROM " + table + " WHERE ID=7";
}

TEST(HostileInput, SubSelectsNestedUnderLongChainsEndInAnError)
{
    TempDir dir;
    TableStore::instance().clear();
    const Database db;
    const std::string t = quoted(dir / "T.dbf");
    db.execute("CREATE TABLE " + t + " (ID DECIMAL(6,0))");
    db.execute("INSERT INTO " + t + " VALUES (7), (8)");

    // What programs write: a few levels, short chains.
    EXPECT_EQ(db.query(nestedSum(t, 4, 100)).number("S"), 407);
    // 30 levels under 990 additions each: far past the stack as a whole, though every
    // single expression is within its own limit.
    const std::string message = errorOf([&] { (void)db.query(nestedSum(t, 30, 990)); });
    EXPECT_NE(message.find("too long"), std::string::npos) << message;
}

// A table of two records whose header length is changed after writing.
class BentHeader : public ::testing::Test {
protected:
    void SetUp() override
    {
        TableStore::instance().clear();
        db.execute("CREATE TABLE " + quoted(path) + " (ID DECIMAL(6,0), NUME CHAR(12))");
        db.execute("INSERT INTO " + quoted(path) + " VALUES (101, \"Popescu Ion\"), (102, \"Ionescu Ana\")");
        TableStore::instance().clear();
        original = fileBytes(path);
    }

    TempDir dir;
    Database db;
    std::filesystem::path path = dir / "Gospodar.dbf";
    std::vector<unsigned char> original;
};

TEST_F(BentHeader, AHeaderLengthThatReachesIntoTheRecordsIsDamageAndNothingIsRewritten)
{
    std::vector<unsigned char> bent = original;
    bent[8] = static_cast<unsigned char>(bent[8] + 1); // header length one byte too large
    writeBytes(path, bent);
    const std::string message = errorOf([&] { (void)db.query("SELECT ID, NUME FROM " + quoted(path)); });
    EXPECT_NE(message.find("damaged"), std::string::npos) << message;
    EXPECT_NE(errorOf([&] { TableStore::instance().pack(path.string()); }), "no error");
    EXPECT_EQ(fileBytes(path), bent) << "a damaged table is never rewritten";
}

TEST_F(BentHeader, ZerosAfterTheEndMarkAreOtherWritersPadding)
{
    std::vector<unsigned char> padded = original;
    const size_t headerLength = padded[8] | (padded[9] << 8);
    padded.insert(padded.begin() + static_cast<std::ptrdiff_t>(headerLength), 0x00);
    padded[8] = static_cast<unsigned char>(padded[8] + 1);
    writeBytes(path, padded);
    const auto rows = db.query("SELECT ID, NUME FROM " + quoted(path) + " ORDER BY ID");
    ASSERT_EQ(rows.recordCount(), 2);
    EXPECT_EQ(rows.number("ID"), 101);
    EXPECT_EQ(rows.text("NUME"), "Popescu Ion");
}

// Another writer's zero padding after the end mark, with a header length that stops one
// byte short of it: the records would be read starting at the padding, shifted by a byte.
// The first record's deletion mark is then a zero, which no record carries.
TEST_F(BentHeader, RecordsWithoutADeletionMarkAreDamageAndNothingIsRewritten)
{
    std::vector<unsigned char> shifted = original;
    const size_t headerLength = shifted[8] | (shifted[9] << 8);
    shifted.insert(shifted.begin() + static_cast<std::ptrdiff_t>(headerLength), 0x00);
    writeBytes(path, shifted);
    const std::string message = errorOf([&] { (void)db.query("SELECT ID, NUME FROM " + quoted(path)); });
    EXPECT_NE(message.find("record 1 has no deletion mark"), std::string::npos) << message;
    EXPECT_NE(errorOf([&] { TableStore::instance().pack(path.string()); }), "no error");
    EXPECT_EQ(fileBytes(path), shifted) << "a damaged table is never rewritten";
}

TEST(HostileInput, LongDigitStringsDecodeWithoutOverflow)
{
    const struct {
        std::string text;
        double value;
    } cases[] = {
        {"999999999999999", 999999999999999.0},              // the last length of the fast path
        {"9223372036854775808", 9223372036854775808.0},      // 2^63: one past int64
        {"-99999999999999999999", -99999999999999999999.0},  // 20 nines
        {"12345678901234567890.123456789", 12345678901234567890.123456789},
        {"00000000000000000000000000000001", 1.0},           // 32 digits, a field's full width
    };
    for (const auto &c : cases)
        EXPECT_EQ(kadrela::engine::dbf::decodeNumber(c.text), Value::number(c.value)) << c.text;
}

TEST(HostileInput, FieldTypesThatAreNoLetterAreNamedByNumber)
{
    TempDir dir;
    TableStore::instance().clear();
    const Database db;
    const auto path = dir / "Tip.dbf";
    db.execute("CREATE TABLE " + quoted(path) + " (ID DECIMAL(6,0))");
    TableStore::instance().clear();
    const std::vector<unsigned char> good = fileBytes(path);
    const struct {
        unsigned char type;
        const char *shown;
    } cases[] = {{0x00, "type byte 0 of field ID"}, {0xFF, "type byte 255 of field ID"}, {'M', "type 'M' of field ID"}};
    for (const auto &c : cases) {
        std::vector<unsigned char> bytes = good;
        bytes[32 + kadrela::engine::dbf::kDescType] = c.type;
        writeBytes(path, bytes);
        TableStore::instance().clear();
        const std::string message = errorOf([&] { (void)db.query("SELECT * FROM " + quoted(path)); });
        EXPECT_NE(message.find(c.shown), std::string::npos) << message;
        EXPECT_NE(message.find("in table " + path.string()), std::string::npos) << message;
    }
}

TEST(HostileInput, DropTableDeletesOnlyDbaseTables)
{
    TempDir dir;
    TableStore::instance().clear();
    const Database db;
    const auto settings = dir / "Kadrela.set";
    writeBytes(settings, std::vector<unsigned char>(4000, 'x'));
    EXPECT_NE(errorOf([&] { db.execute("DROP TABLE " + quoted(settings)); }), "no error");
    EXPECT_TRUE(std::filesystem::exists(settings));

    const auto table = dir / "T.dbf";
    db.execute("CREATE TABLE " + quoted(table) + " (ID DECIMAL(6,0))");
    db.execute("DROP TABLE " + quoted(table));
    EXPECT_FALSE(std::filesystem::exists(table));
}

// Characters the code page lacks were stored as '?' without a word; they are refused at
// their field, naming the character, and the table stays as it was. The comma-below
// letters are stored as their cedilla twins, as before.
TEST(HostileInput, CharactersOutsideTheCodePageAreRefusedAtTheirField)
{
    TempDir dir;
    TableStore::instance().clear();
    const Database db;
    const std::string t = quoted(dir / "Gospodar.dbf");
    db.execute("CREATE TABLE " + t + " (ID DECIMAL(6,0), NUMEP CHAR(20))");
    db.execute("INSERT INTO " + t + " VALUES (1, \"Şerban Ţurcanu\")");
    const struct {
        const char *text;
        const char *named;
    } refused[] = {
        {"Ωmega", "'Ω' (U+03A9, character 1)"},
        {"Ana \xF0\x9F\x98\x80", "(U+1F600, character 5)"},
        {"Łukasz Żółć", nullptr}, // Polish letters are in the code page
        {"Jiří €", nullptr},
        {"日本", "'日' (U+65E5, character 1)"},
        {"ș ț Ș Ț", nullptr},
    };
    for (const auto &c : refused) {
        const auto before = fileBytes(dir / "Gospodar.dbf");
        const std::string message = errorOf([&] {
            db.execute("UPDATE " + t + " SET NUMEP = \"" + std::string(c.text) + "\" WHERE ID = 1");
        });
        if (c.named) {
            EXPECT_NE(message.find(c.named), std::string::npos) << c.text << ": " << message;
            EXPECT_NE(message.find("field NUMEP"), std::string::npos) << message;
            EXPECT_EQ(fileBytes(dir / "Gospodar.dbf"), before) << c.text;
        } else {
            EXPECT_EQ(message, "no error") << c.text;
        }
    }
    EXPECT_EQ(db.query("SELECT NUMEP FROM " + t).text("NUMEP"), "ş ţ Ş Ţ");
}

} // namespace

