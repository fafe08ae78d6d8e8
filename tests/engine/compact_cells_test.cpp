/*
 * Checks CompactCells, a store of Values laid out by slot and field. Each kind of value must read
 * back bit for bit. A cleared slot must read as NULL, and equal texts must share one copy while a
 * copied store keeps its own cells. Slot numbers must run on past several multiples of 4096 with
 * their cells intact. The last case goes through TableStore: a table larger than one read piece
 * must come back whole, with its deleted records skipped, and a record missing its deletion mark
 * must be reported.
 */
#include "dbf_test_support.h"
#include "engine/error.h"
#include "engine/storage/compact_cells.h"
#include "engine/storage/table_store.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace kadrela::engine;
using kadrela::base::Date;
using kadrela::testing::TempDir;

namespace {

// Same type and the same bits: operator== cannot tell a NaN from itself or 0 from -0.
void expectSame(const Value &got, const Value &want, const std::string &what)
{
    // The type is asserted first, so a mismatch stops here before asNumber is called on something
    // that is not a number.
    ASSERT_EQ(got.type(), want.type()) << what;
    if (want.isNumber()) {
        const double a = got.asNumber(), b = want.asNumber();
        // A NaN matches any NaN. Other numbers must be equal and carry the same sign bit, so 0 and
        // -0 count as different.
        EXPECT_TRUE(std::isnan(b) ? std::isnan(a) : a == b && std::signbit(a) == std::signbit(b)) << what;
    } else {
        EXPECT_EQ(got, want) << what;
    }
}

} // namespace

TEST(CompactCellsTest, EveryKindOfValueReadsBackAsItWasSet)
{
    const double inf = std::numeric_limits<double>::infinity();
    // The cases cover NULL, infinities, NaNs of both signs, a subnormal, a date before day 0,
    // empty and long text, and text that spells a number, which must stay text.
    const std::vector<std::pair<std::string, Value>> cases = {
        {"NULL", Value()},
        {"zero", Value::number(0)},
        {"negative", Value::number(-1234567.25)},
        {"largest whole double", Value::number(9007199254740993.0)},
        {"smallest subnormal", Value::number(std::numeric_limits<double>::denorm_min())},
        {"negative infinity", Value::number(-inf)},
        {"positive infinity", Value::number(inf)},
        {"NaN", Value::number(std::numeric_limits<double>::quiet_NaN())},
        {"negative NaN", Value::number(-std::numeric_limits<double>::quiet_NaN())},
        {"date", Value::date(*Date::fromYmd(2026, 12, 14))},
        {"date before day 0", Value::date(Date::fromDayNumber(-800000))},
        {"true", Value::boolean(true)},
        {"false", Value::boolean(false)},
        {"empty text", Value::text("")},
        {"text", Value::text("Mureşeni")},
        {"long text", Value::text(std::string(300, 'x'))},
        {"a text that spells a number", Value::text("12")},
    };
    // There is one field per case in a single slot, so each field holds a different kind of value
    // side by side.
    CompactCells cells(cases.size());
    const uint32_t slot = cells.addSlot();
    for (size_t f = 0; f < cases.size(); ++f)
        expectSame(cells.get(slot, f), Value(), cases[f].first + " (a new slot)");
    for (size_t f = 0; f < cases.size(); ++f)
        cells.set(slot, f, cases[f].second);
    for (size_t f = 0; f < cases.size(); ++f) {
        expectSame(cells.get(slot, f), cases[f].second, cases[f].first);
        Value held;
        // The overload that fills a held Value must give the same result as the plain get.
        expectSame(cells.get(slot, f, held), cases[f].second, cases[f].first + " (held)");
    }
    // Clearing must take every field back to NULL, whatever kind it held.
    cells.clearSlot(slot);
    for (size_t f = 0; f < cases.size(); ++f)
        expectSame(cells.get(slot, f), Value(), cases[f].first + " (cleared)");
}

TEST(CompactCellsTest, TextsAreKeptOnceAndACopyKeepsItsOwn)
{
    CompactCells cells(2);
    const uint32_t a = cells.addSlot();
    const uint32_t b = cells.addSlot();
    cells.set(a, 0, Value::text("Impozit pe cladiri"));
    cells.set(b, 1, Value::text(std::string("Impozit pe cladiri")));
    // A literal and a string built from pieces intern to the same handle.
    EXPECT_EQ(cells.internText("Impozit pe cladiri"), cells.internText(std::string("Impozit pe ") + "cladiri"));
    Value h1, h2;
    // The same data pointer proves that both cells point at one stored copy of the characters.
    EXPECT_EQ(cells.get(a, 0, h1).textView().data(), cells.get(b, 1, h2).textView().data())
        << "one text, its characters kept once";

    // Changing the original through both set and setText must leave the copy's cells as they were.
    const CompactCells copy = cells;
    cells.set(a, 0, Value::text("Salubritate"));
    cells.setText(b, 1, cells.internText("Apa"));
    EXPECT_EQ(copy.get(a, 0), Value::text("Impozit pe cladiri"));
    EXPECT_EQ(copy.get(b, 1), Value::text("Impozit pe cladiri"));
    EXPECT_EQ(cells.get(a, 0), Value::text("Salubritate"));
    EXPECT_EQ(cells.get(b, 1), Value::text("Apa"));
}

TEST(CompactCellsTest, SlotsAcrossBlocksKeepTheirCells)
{
    // The zero-field case checks that slots are still counted when they carry no cells.
    for (size_t fields : {size_t{0}, size_t{1}, size_t{3}}) {
        CompactCells cells(fields);
        // 3 * 4096 + 17 gives 12305 slots, past three multiples of 4096.
        const uint32_t n = 3 * 4096 + 17;
        for (uint32_t s = 0; s < n; ++s) {
            // addSlot hands out consecutive numbers from 0.
            ASSERT_EQ(cells.addSlot(), s);
            for (size_t f = 0; f < fields; ++f)
                cells.set(s, f, f == 1 ? Value::text(std::to_string(s % 100)) : Value::number(s * 10.0 + f));
        }
        ASSERT_EQ(cells.slots(), n);
        // Every 97th slot is sampled, so slots on both sides of each multiple of 4096 are read
        // back.
        for (uint32_t s = 0; s < n; s += 97)
            for (size_t f = 0; f < fields; ++f)
                ASSERT_EQ(cells.get(s, f), f == 1 ? Value::text(std::to_string(s % 100)) : Value::number(s * 10.0 + f))
                    << "slot " << s << " field " << f;
    }
}

// The store reads a large table a few MiB at a time: records on either side of a piece's
// end, deleted ones among them, and texts first met in an earlier piece read as written.
TEST(CompactCellsTest, ATableLargerThanOneReadPieceReadsWhole)
{
    TempDir dir;
    TableStore &store = TableStore::instance();
    const std::string p = (dir / "Mare.dbf").string();
    store.create(p, {{"ID", 'N', 10, 0}, {"TEXT", 'C', 200, 0}, {"ZI", 'D', 8, 0}});
    const uint32_t records = 45000; // 219-byte records: three pieces of 4 MiB
    // Every third record gets a distinct text with a non-ASCII letter. The rest alternate between
    // "Apa" and empty, so "Apa" is first met early and repeats in every piece.
    auto text = [](uint32_t i) { return i % 3 == 0 ? "Ţara " + std::to_string(i) : std::string(i % 2 ? "Apa" : ""); };
    auto day = [](uint32_t i) { return i % 5 == 0 ? Value() : Value::date(Date::fromDayNumber(40000 + static_cast<int>(i % 1000))); };
    store.write(p, [&](TableWriter &w) {
        for (uint32_t i = 0; i < records; ++i)
            w.append({Value::number(i), Value::text(text(i)), day(i)});
    });
    // 4 MiB / 219 bytes rounds down to 19152 records per piece. The 45000 records fill two pieces
    // and part of a third.
    const uint32_t perPiece = (4U << 20) / 219;
    // The removed records are the first one, both sides of the first piece's end (19151, 19152),
    // one just into the third piece (38305) and the last one (44999).
    const std::vector<uint32_t> removed = {0, perPiece - 1, perPiece, 2 * perPiece + 1, records - 1};
    store.write(p, [&](TableWriter &w) {
        for (uint32_t r : removed)
            w.remove(r);
    });
    // Clearing the store makes the read below come from the file rather than from what was cached.
    store.clear();
    auto s = store.read(p);
    ASSERT_EQ(s->rowCount(), records - removed.size());
    size_t row = 0;
    size_t waterRows = 0;
    for (uint32_t i = 0; i < records; ++i) {
        if (std::find(removed.begin(), removed.end(), i) != removed.end())
            continue;
        waterRows += text(i) == "Apa";
        // recordNumber maps a visible row back to its record in the file, skipping the removed
        // ones.
        ASSERT_EQ(s->recordNumber(row), i);
        ASSERT_EQ(s->at(row, 0), Value::number(i)) << "record " << i;
        ASSERT_EQ(s->at(row, 1), Value::text(text(i))) << "record " << i;
        ASSERT_EQ(s->at(row, 2), day(i)) << "record " << i;
        ++row;
    }
    // Every "Apa" row is found by value, including rows read in later pieces than the first "Apa".
    EXPECT_EQ(s->rowsEqualTo(1, Value::text("Apa")).size(), waterRows);
    // The snapshot is released before the file is rewritten under it.
    s.reset();

    // A record without its deletion mark in the last piece makes the table damaged.
    std::vector<unsigned char> bytes = kadrela::testing::fileBytes(p);
    // In the dBASE header, bytes 8 and 9 hold the header length, low byte first.
    const size_t headerLength = bytes[8] | (bytes[9] << 8);
    // This byte is the deletion mark of record 44998 (counted from 0), a live record in the third
    // piece. 'X' is neither the blank of a live record nor the '*' of a deleted one.
    bytes[headerLength + static_cast<size_t>(records - 2) * 219] = 'X';
    kadrela::testing::writeBytes(p, bytes);
    store.clear();
    try {
        store.read(p);
        FAIL() << "a damaged table was read";
    } catch (const Error &e) {
        // The message counts records from one, so record 44998 is named as 44999.
        EXPECT_NE(std::string(e.what()).find("record " + std::to_string(records - 1) + " has no deletion mark"),
                  std::string::npos)
            << e.what();
    }
    // Clearing again keeps the damaged file's state out of the shared store for later tests.
    store.clear();
}
