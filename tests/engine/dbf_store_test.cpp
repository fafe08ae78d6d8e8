/*
 * Exercises TableStore, the cache of dBase tables shared by the whole process, through create,
 * write, read, alter, widenCharField, pack and drop, and checks both the snapshots it hands out
 * and the raw bytes of the files. Writes run a callback that gets a TableWriter, which appends
 * rows or updates and removes them by record number; a callback that fails leaves both file and
 * cache as they were. Reads return shared, immutable TableSnapshot objects, whose row positions
 * stop matching record numbers once records are deleted. reread empties the cache, so a check sees
 * the file's own contents rather than what the process kept.
 */
#include "dbf_test_support.h"
#include "engine/error.h"
#include "engine/storage/table_store.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <random>

using namespace kadrela::engine;
using kadrela::base::Date;
using kadrela::testing::fileBytes;
using kadrela::testing::TempDir;
using kadrela::testing::writeBytes;

namespace {

// Five fields of types N, C, D and N with two decimals; their widths plus the one-byte deletion
// mark give the 66-byte record that several tests compute.
const std::vector<FieldInfo> kHouseholdFields = {
    {"IDGOS", 'N', 10, 0}, {"SATUL", 'C', 32, 0}, {"ROL", 'C', 9, 0},
    {"DINDATA", 'D', 8, 0}, {"SUMA", 'N', 6, 2},
};

// Builds one row in the order of kHouseholdFields; a date or sum left out becomes a NULL Value,
// which the store writes as a blank field.
std::vector<Value> household(double id, std::string satul, std::string rol,
                             std::optional<Date> date = {}, std::optional<double> suma = {})
{
    return {Value::number(id), Value::text(std::move(satul)), Value::text(std::move(rol)),
            date ? Value::date(*date) : Value(), suma ? Value::number(*suma) : Value()};
}

// Gives 0 when stat fails; the tests use it to tell whether pack replaced the file or left it in
// place.
ino_t inodeOf(const std::string &p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

uint32_t le32(const std::vector<unsigned char> &b, size_t at)
{
    // Reads a little-endian 32-bit value; the top byte is widened to uint32_t before the shift by
    // 24 so that a byte of 0x80 or more does not overflow int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

class TableStoreTest : public ::testing::Test {
protected:
    // The store is one instance shared by every test, so its cache is emptied after each test and
    // no table of one test's temporary folder reaches the next.
    void TearDown() override { store.clear(); }
    std::string path(const std::string &name) const { return (dir / name).string(); }
    std::shared_ptr<const TableSnapshot> reread(const std::string &p)
    {
        store.clear(); // decode from the file, not from what this process remembers
        return store.read(p);
    }
    TempDir dir;
    TableStore &store = TableStore::instance();
};

} // namespace

TEST_F(TableStoreTest, WrittenRowsReadBackFromTheFile)
{
    std::string p = path("Gospodar.dbf");
    store.create(p, kHouseholdFields);
    store.write(p, [](TableWriter &w) {
        w.append(household(1, "Mureşeni", "12", Date::fromYmd(2013, 1, 5), 12.345));
        w.append(household(2, "Ţara", "", {}, -3));
        w.append(household(3, "Știuca", "7A"));
    });
    auto s = reread(p);
    ASSERT_EQ(s->rowCount(), 3u);
    EXPECT_EQ(s->at(0, 1), Value::text("Mureşeni"));
    EXPECT_EQ(s->at(0, 3), Value::date(*Date::fromYmd(2013, 1, 5)));
    EXPECT_EQ(s->at(0, 4), Value::number(12.35)); // rounded to the field's decimals
    EXPECT_EQ(s->at(1, 2), Value::text(""));     // blank text is "", not NULL
    EXPECT_TRUE(s->at(1, 3).isNull());            // blank date is NULL
    EXPECT_EQ(s->at(1, 4), Value::number(-3));
    EXPECT_TRUE(s->at(2, 4).isNull());            // blank number is NULL
    EXPECT_EQ(s->at(2, 1), Value::text("Ştiuca")); // stored with the cedilla twin
    EXPECT_EQ(s->fieldIndex("satul"), 1);
    EXPECT_EQ(s->fieldIndex("NOPE"), -1);
    // With nothing deleted, record numbers count from 0 like rows, so row 2 is record 2.
    EXPECT_EQ(s->recordNumber(2), 2u);

    auto b = fileBytes(p);
    // 32 bytes of table header, 32 per field descriptor and one terminator byte: 32*5+33 = 193.
    const size_t headerLength = 32 * kHouseholdFields.size() + 33;
    // One deletion-mark byte, then each field's width in order: 1+10+32+9+8+6 = 66.
    const size_t recordLength = 1 + 10 + 32 + 9 + 8 + 6;
    EXPECT_EQ(b[0], 0x03);
    EXPECT_EQ(b[29], 0xC8);
    EXPECT_EQ(b[28], 0);
    // Bytes 4 to 7 hold the record count.
    EXPECT_EQ(le32(b, 4), 3u);
    EXPECT_EQ(b[8] | (b[9] << 8), static_cast<int>(headerLength));
    EXPECT_EQ(b[10] | (b[11] << 8), static_cast<int>(recordLength));
    // The last header byte is the descriptor terminator.
    EXPECT_EQ(b[headerLength - 1], 0x0D);
    // 193 + 3*66 + 1 = 392; the extra byte is the end mark checked next.
    ASSERT_EQ(b.size(), headerLength + 3 * recordLength + 1);
    EXPECT_EQ(b.back(), 0x1A);
    std::string first(b.begin() + static_cast<long>(headerLength), b.begin() + static_cast<long>(headerLength + recordLength));
    // After the blank deletion mark, the number is right-aligned in its width of 10, so "1"
    // follows ten spaces.
    EXPECT_EQ(first.substr(0, 11), "          1");
    // The date starts at 1+10+32+9 = 52 and is stored as year, month, day digits.
    EXPECT_EQ(first.substr(52, 8), "20130105");
    // At 52+8 = 60, 12.345 fills the width of 6 with two decimals, right-aligned.
    EXPECT_EQ(first.substr(60, 6), " 12.35");
}

TEST_F(TableStoreTest, AnUpdateOrDeleteWritesThatRecordOnly)
{
    std::string p = path("Datorii.dbf");
    store.create(p, kHouseholdFields);
    store.write(p, [](TableWriter &w) {
        for (int i = 1; i <= 4; ++i)
            w.append(household(i, "Sat", std::to_string(i)));
    });
    auto before = fileBytes(p);
    store.write(p, [](TableWriter &w) {
        const TableSnapshot &t = w.current();
        // rowsEqualTo gives row positions; recordNumber turns the first match into the record
        // number that update needs.
        uint32_t rec = t.recordNumber(t.rowsEqualTo(0, Value::number(2)).at(0));
        w.update(rec, household(2, "Alt sat", "2B"));
        // remove takes a record number: 3 is the fourth record, which holds id 4.
        w.remove(3);
    });
    auto after = fileBytes(p);
    ASSERT_EQ(before.size(), after.size());
    // The same 193-byte header and 66-byte records as in the first test.
    const size_t headerLength = 32 * 5 + 33, recordLength = 66;
    for (size_t i = 0; i < after.size(); ++i) {
        // date; records touched and change counter, for other processes
        bool header = i < 32 && ((i >= 1 && i <= 3) || (i >= 16 && i <= 27));
        // record1 spans the whole second record, the one updated; mark3 is only the deletion mark
        // of record 3, so that record's data must stay as it was.
        bool record1 = i >= headerLength + recordLength && i < headerLength + 2 * recordLength;
        bool mark3 = i == headerLength + 3 * recordLength;
        if (!header && !record1 && !mark3) {
            ASSERT_EQ(before[i], after[i]) << "byte " << i << " changed";
        }
    }
    EXPECT_EQ(after[headerLength + 3 * recordLength], '*');
    EXPECT_NE(le32(before, 24), le32(after, 24)); // other processes see the change

    // Reading without clearing sees the cache that the write changed in place; reread then checks
    // that the file agrees with it.
    auto s = store.read(p);
    ASSERT_EQ(s->rowCount(), 3u);
    EXPECT_EQ(s->at(1, 1), Value::text("Alt sat"));
    // Row 2 is still record 2 (id 3), because the removed record 3 came after it.
    EXPECT_EQ(s->recordNumber(2), 2u);
    auto fresh = reread(p);
    ASSERT_EQ(fresh->rowCount(), 3u);
    EXPECT_EQ(fresh->at(1, 2), Value::text("2B"));
}

TEST_F(TableStoreTest, AValueThatDoesNotFitWritesNothing)
{
    std::string p = path("Chitante.dbf");
    store.create(p, kHouseholdFields);
    store.write(p, [](TableWriter &w) { w.append(household(1, "Sat", "1", {}, 5)); });
    auto before = fileBytes(p);
    auto cached = store.read(p);
    // The update and the first append are valid, and only the third append fails, yet the whole
    // callback must be discarded.
    EXPECT_THROW(store.write(p, [](TableWriter &w) {
        w.update(0, household(1, "Sat", "1", {}, 6));
        w.append(household(2, "Sat", "2"));
        w.append(household(3, "Sat", "1234567890")); // ROL holds 9
    }), Error);
    EXPECT_EQ(fileBytes(p), before);
    // The cached snapshot is unchanged too: one row, with the sum still 5 and not 6.
    EXPECT_EQ(store.read(p)->rowCount(), 1u);
    EXPECT_EQ(store.read(p)->at(0, 4), Value::number(5));
    // A row of one value for a five-field table is refused, and so is removing record 7 when only
    // record 0 exists.
    EXPECT_THROW(store.write(p, [](TableWriter &w) { w.append({Value::number(1)}); }), Error);
    EXPECT_THROW(store.write(p, [](TableWriter &w) { w.remove(7); }), Error);
    EXPECT_EQ(fileBytes(p), before);
}

// The cached contents are changed in place by this process's writes; they must stay
// identical to what a fresh read of the file gives, hash indexes included.
TEST_F(TableStoreTest, CachedContentsAndIndexesFollowEveryWrite)
{
    std::string p = path("SoldCalc.dbf");
    store.create(p, {{"IDRES", 'N', 10, 0}, {"IDGOS", 'N', 10, 0}, {"GRUPA", 'C', 20, 0}, {"D", 'D', 8, 0}});
    // A fixed seed keeps every round the same from run to run.
    std::mt19937 rng(7);
    const char *groups[] = {"Impozit pe cladiri", "Salubritate", "Apa", ""};
    int nextId = 1;
    // The draws in a braced list run left to right, so each row is fixed: IDGOS from 0 to 6, a
    // group that may be empty text, and a date from five consecutive day numbers, or NULL when
    // rng()%3 is 0.
    auto row = [&](int id) {
        return std::vector<Value>{Value::number(id), Value::number(static_cast<double>(rng() % 7)),
                                  Value::text(groups[rng() % 4]),
                                  rng() % 3 ? Value::date(Date::fromDayNumber(41000 + static_cast<int>(rng() % 5))) : Value()};
    };
    std::shared_ptr<const TableSnapshot> held;
    for (int round = 0; round < 40; ++round) {
        auto cached = store.read(p);
        // build the indexes so that they have to be maintained
        cached->rowsEqualTo(1, Value::number(0));
        cached->rowsEqualTo(2, Value::text("Apa"));
        cached->rowsEqualTo(3, Value::date(Date::fromDayNumber(41000)));
        // At rounds 5, 15, 25 and 35 the snapshot is kept, and every later round checks that its
        // row count has not moved.
        if (round % 10 == 5)
            held = cached; // a caller keeps an older snapshot: it must not change
        size_t heldRows = held ? held->rowCount() : 0;
        store.write(p, [&](TableWriter &w) {
            const TableSnapshot &t = w.current();
            for (int k = 0; k < 3; ++k)
                w.append(row(nextId++));
            for (size_t r = 0; r < t.rowCount(); ++r) {
                // About one row in ten is removed and one in ten is rewritten with its own id, so
                // IDRES stays unique across the table.
                unsigned pick = rng() % 10;
                if (pick == 0)
                    w.remove(t.recordNumber(r));
                else if (pick == 1)
                    w.update(t.recordNumber(r), row(static_cast<int>(t.at(r, 0).asNumber())));
            }
        });
        if (held) {
            EXPECT_EQ(held->rowCount(), heldRows);
        }
    }
    auto cached = store.read(p);
    // The copy keeps the cached snapshot with its maintained indexes before reread empties the
    // cache.
    auto fresh = std::make_shared<TableSnapshot>(*cached); // keep, then read the file anew
    auto disk = reread(p);
    ASSERT_EQ(fresh->rowCount(), disk->rowCount());
    for (size_t r = 0; r < disk->rowCount(); ++r) {
        EXPECT_EQ(fresh->recordNumber(r), disk->recordNumber(r));
        for (int f = 0; f < 4; ++f)
            ASSERT_EQ(fresh->at(r, f), disk->at(r, f)) << "row " << r << " field " << f;
    }
    // The probes pair a field with a key: a text key on the numeric field, a key with trailing
    // spaces, the empty text, a NULL key, and field 0, on which no round built an index.
    struct Probe {
        int field;
        Value key;
    } probes[] = {
        {1, Value::number(3)}, {1, Value::text("3")}, {2, Value::text("Apa")},
        {2, Value::text("Apa   ")}, {2, Value::text("")}, {3, Value::date(Date::fromDayNumber(41002))},
        {3, Value()}, {0, Value::number(5)},
    };
    for (const Probe &pr : probes) {
        std::vector<uint32_t> scan;
        for (size_t r = 0; r < disk->rowCount(); ++r) {
            const Value &v = disk->at(r, pr.field);
            // The expected rows come from a linear scan: NULL never matches, text compares after
            // dropping the key's trailing spaces, dates compare exactly, and the numeric fields
            // compare by asNumber, so text "3" matches 3.
            std::string keyText = pr.key.asText();
            while (!keyText.empty() && keyText.back() == ' ')
                keyText.pop_back();
            bool eq = false;
            if (pr.key.isNull() || v.isNull())
                eq = false;
            else if (pr.field == 2)
                eq = v.asText() == keyText;
            else if (pr.field == 3)
                eq = v == pr.key;
            else
                eq = v.asNumber() == pr.key.asNumber();
            if (eq)
                scan.push_back(static_cast<uint32_t>(r));
        }
        EXPECT_EQ(fresh->rowsEqualTo(pr.field, pr.key), scan) << "field " << pr.field << " key " << pr.key.asText();
        // The snapshot just decoded from the file must give the same rows as the copy whose
        // indexes followed every write.
        EXPECT_EQ(disk->rowsEqualTo(pr.field, pr.key), scan);
    }
}

TEST_F(TableStoreTest, TableNamesMatchWithoutRegardToCaseAndBackslashes)
{
    store.create(path("CONFIRM.dbf"), {{"IDCONF", 'N', 10, 0}});
    // A backslash separator and a different case name the same file as the one just created.
    store.write(dir.path().string() + "\\Confirm.dbf", [](TableWriter &w) { w.append({Value::number(1)}); });
    EXPECT_TRUE(store.exists(path("confirm.DBF")));
    EXPECT_EQ(store.read(path("Confirm.dbf"))->rowCount(), 1u);
    // resolve gives the file name in the case it has on disk.
    EXPECT_EQ(store.resolve(path("confirm.dbf")).filename(), "CONFIRM.dbf");
    try {
        store.create(path("Confirm.dbf"), {{"X", 'C', 1, 0}});
        FAIL() << "created a second table of the same name";
    } catch (const Error &e) {
        // The message carries the path as the caller wrote it.
        EXPECT_STREQ(e.what(), ("Table already exists: " + path("Confirm.dbf")).c_str());
    }
    try {
        store.read(path("Lipsa.dbf"));
        FAIL();
    } catch (const Error &e) {
        EXPECT_STREQ(e.what(), ("Table does not exist: " + path("Lipsa.dbf")).c_str());
    }
    store.drop(path("confirm.dbf"));
    EXPECT_FALSE(store.exists(path("CONFIRM.dbf")));
    // Once the table is dropped, a second drop and a read both fail.
    EXPECT_THROW(store.drop(path("CONFIRM.dbf")), Error);
    EXPECT_THROW(store.read(path("CONFIRM.dbf")), Error);
}

TEST_F(TableStoreTest, AlterAddsAndDropsSeveralFieldsKeepingTheData)
{
    std::string p = path("Pag2.dbf");
    store.create(p, {{"IDGOS", 'N', 10, 0}, {"INV1", 'C', 2, 0}, {"C1S", 'N', 8, 2}, {"INV2", 'C', 2, 0}});
    store.write(p, [](TableWriter &w) {
        w.append({Value::number(1), Value::text("DA"), Value::number(12.5), Value::text("NU")});
        w.append({Value::number(2), Value::text("NU"), Value::number(7), Value::text("DA")});
        w.append({Value::number(3), Value::text("NU"), Value(), Value::text("NU")});
    });
    store.write(p, [](TableWriter &w) { w.remove(1); });
    store.read(p)->rowsEqualTo(0, Value::number(1)); // cached with an index: must not survive
    // Adds DINV1 and V5 and drops INV1 and inv2; the second name matches INV2 without regard to
    // case.
    store.alter(p, {{"DINV1", 'D', 8, 0}, {"V5", 'N', 8, 0}}, {"INV1", "inv2"});
    auto s = store.read(p);
    // Kept fields keep their order and added fields follow them: IDGOS, C1S, DINV1, V5.
    ASSERT_EQ(s->fields().size(), 4u);
    EXPECT_EQ(s->fields()[1], (FieldInfo{"C1S", 'N', 8, 2}));
    EXPECT_EQ(s->fields()[2], (FieldInfo{"DINV1", 'D', 8, 0}));
    ASSERT_EQ(s->rowCount(), 2u); // the deleted record stays deleted
    EXPECT_EQ(s->at(0, 1), Value::number(12.5));
    EXPECT_TRUE(s->at(0, 2).isNull());
    EXPECT_EQ(s->at(1, 0), Value::number(3));
    // The index on field 0 reflects the new table: id 3 is now row 1.
    EXPECT_EQ(s->rowsEqualTo(0, Value::number(3)), std::vector<uint32_t>{1});
    auto b = fileBytes(p);
    // 32*4+33 = 161 for the four fields.
    EXPECT_EQ(b[8] | (b[9] << 8), 32 * 4 + 33);

    auto before = fileBytes(p);
    // Each refused alter (a field that does not exist, a name already taken, no field left) leaves
    // the file byte for byte as it was.
    EXPECT_THROW(store.alter(p, {{"X", 'C', 1, 0}}, {"NOSUCH"}), Error);
    EXPECT_THROW(store.alter(p, {{"C1S", 'C', 1, 0}}, {}), Error);       // exists already
    EXPECT_THROW(store.alter(p, {}, {"IDGOS", "C1S", "DINV1", "V5"}), Error); // no field left
    EXPECT_EQ(fileBytes(p), before);
}

TEST_F(TableStoreTest, WideningATextFieldKeepsItsData)
{
    std::string p = path("Gospodar.dbf");
    store.create(p, {{"IDGOS", 'N', 10, 0}, {"ADRESA", 'C', 40, 0}, {"NOTAX", 'C', 2, 0}});
    store.write(p, [&](TableWriter &w) {
        w.append({Value::number(1), Value::text("Str. Mare 1"), Value::text("DA")});
        w.append({Value::number(2), Value::text(std::string(40, 'z')), Value::text("NU")});
    });
    // The field name matches without regard to case; widening from 40 to 80 keeps the 40-character
    // value whole.
    store.widenCharField(p, "adresa", 80);
    auto s = store.read(p);
    EXPECT_EQ(s->fields()[1].length, 80);
    EXPECT_EQ(s->at(0, 1), Value::text("Str. Mare 1"));
    EXPECT_EQ(s->at(1, 1), Value::text(std::string(40, 'z')));
    EXPECT_EQ(s->at(1, 2), Value::text("NU"));
    store.write(p, [](TableWriter &w) { w.append({Value::number(3), Value::text(std::string(80, 'w')), Value()}); });
    EXPECT_EQ(reread(p)->at(2, 1), Value::text(std::string(80, 'w')));
    // Narrowing to 60, widening a numeric field and naming a field that does not exist are all
    // refused.
    EXPECT_THROW(store.widenCharField(p, "ADRESA", 60), Error);
    EXPECT_THROW(store.widenCharField(p, "IDGOS", 20), Error);
    EXPECT_THROW(store.widenCharField(p, "OBS", 240), Error);
}

TEST_F(TableStoreTest, PackRemovesDeletedRecordsAndTheForeignIndex)
{
    std::string p = path("Datorii.dbf");
    store.create(p, kHouseholdFields);
    store.write(p, [](TableWriter &w) {
        for (int i = 1; i <= 5; ++i)
            w.append(household(i, "Sat", std::to_string(i)));
    });
    store.write(p, [](TableWriter &w) {
        // Records 0 and 3 hold ids 1 and 4, which leaves 2, 3 and 5.
        w.remove(0);
        w.remove(3);
    });
    auto b = fileBytes(p);
    b[28] = 1; // another program says a production index exists
    writeBytes(p, b);
    // An index file beside the table, named by the table's base name in capitals.
    writeBytes(dir / "DATORII.MDX", {1, 2, 3});
    store.pack(p);
    b = fileBytes(p);
    EXPECT_EQ(b[28], 0);
    EXPECT_EQ(le32(b, 4), 3u);
    // 193 + 3*66 + 1 = 392: the two deleted records are gone from the file.
    EXPECT_EQ(b.size(), 32 * 5 + 33 + 3 * 66 + 1u);
    EXPECT_FALSE(std::filesystem::exists(dir / "DATORII.MDX"));
    auto s = store.read(p);
    ASSERT_EQ(s->rowCount(), 3u);
    EXPECT_EQ(s->at(0, 0), Value::number(2));
    EXPECT_EQ(s->at(2, 0), Value::number(5));
    // Records are numbered again after the pack: row 2 (id 5) is now record 2.
    EXPECT_EQ(s->recordNumber(2), 2u);
}

// A pack that would write the file as it is leaves it alone (the daily pack of a large
// table nothing was deleted from); anything it would change still makes a new file.
TEST_F(TableStoreTest, PackRewritesOnlyWhatItWouldChange)
{
    // Each case changes the table in one way and says whether pack must make a new file.
    const struct {
        const char *what;
        std::function<void(const std::string &)> change;
        bool rewritten;
    } cases[] = {
        {"nothing deleted", [](const std::string &) {}, false},
        {"a deleted record", [this](const std::string &p) { store.write(p, [](TableWriter &w) { w.remove(1); }); },
         true},
        {"bytes after the end mark",
         [](const std::string &p) {
             auto b = fileBytes(p);
             b.push_back(0);
             writeBytes(p, b);
         },
         true},
        {"another program's index", [this](const std::string &) { writeBytes(dir / "DATORII.MDX", {1}); }, true},
    };
    for (const auto &c : cases) {
        // Each case starts from an empty cache, with no index file and a freshly created table.
        store.clear();
        std::filesystem::remove(dir / "DATORII.MDX");
        const std::string p = path("Datorii.dbf");
        std::filesystem::remove(p);
        store.create(p, kHouseholdFields);
        store.write(p, [](TableWriter &w) {
            for (int i = 1; i <= 3; ++i)
                w.append(household(i, "Sat", std::to_string(i)));
        });
        c.change(p);
        const auto before = fileBytes(p);
        const auto inode = inodeOf(p);
        store.pack(p);
        // A different inode after pack shows that the file was replaced rather than left alone.
        EXPECT_EQ(inodeOf(p) != inode, c.rewritten) << c.what;
        if (!c.rewritten) {
            EXPECT_EQ(fileBytes(p), before) << c.what;
        }
        // Only the deleted-record case loses a row.
        EXPECT_EQ(store.read(p)->rowCount(), c.rewritten && std::string(c.what) == "a deleted record" ? 2u : 3u) << c.what;
        EXPECT_EQ(reread(p)->rowCount(), store.read(p)->rowCount()) << c.what;
    }
}

// The fields of a table come from its header: the records are not read for them.
TEST_F(TableStoreTest, FieldsAreReadFromTheHeaderAlone)
{
    const std::string p = path("Gospodar.dbf");
    store.create(p, kHouseholdFields);
    store.write(p, [](TableWriter &w) { w.append(household(1, "Sat", "1")); });
    auto b = fileBytes(p);
    // The first record starts right at the header length, read from bytes 8 and 9.
    b[static_cast<size_t>(b[8] | (b[9] << 8))] = 'X'; // the first record's deletion mark, spoilt by another program
    writeBytes(p, b);
    // With the cache empty, the fields can only come from the file.
    store.clear();
    const auto fields = store.fields(p);
    ASSERT_EQ(fields.size(), kHouseholdFields.size());
    EXPECT_EQ(fields[1].name, kHouseholdFields[1].name);
    EXPECT_THROW(store.read(p), Error) << "the records themselves are still damage";
}

TEST_F(TableStoreTest, DamagedFilesAreClearErrorsAndStayUntouched)
{
    std::string p = path("Good.dbf");
    store.create(p, {{"IDGOS", 'N', 10, 0}, {"ROL", 'C', 9, 0}});
    store.write(p, [](TableWriter &w) {
        w.append({Value::number(1), Value::text("1")});
        w.append({Value::number(2), Value::text("2")});
    });
    const auto good = fileBytes(p);
    // 32*2+33 = 97 for the two fields; each record is 1+10+9 = 20 bytes.
    const size_t headerLength = 32 * 2 + 33;
    // "truncated records" keeps 97+25 bytes, one whole record and 5 more; 19 is not the record
    // length 20; 32+32+11 is the type byte of the second descriptor, ROL; 32+16 is the width of
    // IDGOS.
    struct Case {
        const char *name;
        std::function<void(std::vector<unsigned char> &)> damage;
        const char *fragment;
    } cases[] = {
        {"empty file", [](auto &b) { b.clear(); }, "damaged"},
        {"half a header", [](auto &b) { b.resize(20); }, "damaged"},
        {"truncated records", [&](auto &b) { b.resize(headerLength + 25); }, "holds only 1"},
        {"count beyond the file", [](auto &b) { b[4] = 200; }, "damaged"},
        {"header length past the end", [](auto &b) { b[8] = 0xFF; b[9] = 0x7F; }, "damaged"},
        {"header length too small", [](auto &b) { b[8] = 40; b[9] = 0; }, "damaged"},
        {"record length mismatch", [](auto &b) { b[10] = 19; }, "record length"},
        {"no end of descriptors", [&](auto &b) { b[headerLength - 1] = 'X'; }, "damaged"},
        {"dBase 7 header", [](auto &b) { b[0] = 0x04; }, "Unsupported dBase table version"},
        {"unknown field type", [](auto &b) { b[32 + 32 + 11] = 'Q'; }, "Unsupported field type 'Q' of field ROL"},
        {"memo field of a width no memo has", [](auto &b) { b[32 + 32 + 11] = 'M'; }, "Unsupported field type 'M' of field ROL"},
        {"width 0", [](auto &b) { b[32 + 16] = 0; }, "IDGOS"},
        {"nameless field", [](auto &b) { b[32] = 0; }, "damaged"},
    };
    for (const Case &c : cases) {
        auto bytes = good;
        c.damage(bytes);
        // Each case gets its own file, numbered by its place in the array, so no cached table from
        // an earlier case is read.
        std::string bad = path(std::string("Bad") + std::to_string(&c - cases) + ".dbf");
        writeBytes(bad, bytes);
        try {
            store.read(bad);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Error &e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << c.name << ": " << e.what();
            // Besides the fragment, the message must name the damaged file.
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << c.name << ": " << e.what();
        }
        // Writing to the damaged file fails as well, and its bytes stay as the case left them.
        EXPECT_THROW(store.write(bad, [](TableWriter &w) { w.append({Value::number(9), Value()}); }), Error) << c.name;
        EXPECT_EQ(fileBytes(bad), bytes) << c.name;
    }
}

TEST_F(TableStoreTest, RandomHeaderDamageNeverCrashes)
{
    std::string p = path("Fuzz.dbf");
    // The header is 32*3+33 = 129 bytes and each record 1+6+3+8 = 18.
    store.create(p, {{"A", 'N', 6, 2}, {"B", 'C', 3, 0}, {"C", 'D', 8, 0}});
    store.write(p, [](TableWriter &w) {
        for (int i = 0; i < 3; ++i)
            w.append({Value::number(i), Value::text("x"), Value()});
    });
    const auto good = fileBytes(p);
    std::mt19937 rng(1);
    for (int i = 0; i < 300; ++i) {
        auto bytes = good;
        for (int k = 0; k < 3; ++k)
            bytes[rng() % 140] = static_cast<unsigned char>(rng());
        std::string f = path("f" + std::to_string(i) + ".dbf");
        writeBytes(f, bytes);
        try {
            // Each read must either give a snapshot whose every value turns into text, or throw
            // Error; any other exception fails the test.
            auto s = store.read(f);
            for (size_t r = 0; r < s->rowCount(); ++r)
                for (size_t c = 0; c < s->fields().size(); ++c)
                    (void)s->at(r, static_cast<int>(c)).asText();
        } catch (const Error &) {
        }
    }
}
