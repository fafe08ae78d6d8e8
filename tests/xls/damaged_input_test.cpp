// Workbooks damaged at random: every byte of a file is untrusted, so a flipped byte or a
// cut file must end in XlsError or in a workbook we can save again, never in a crash,
// a hang or another kind of exception. (Run under the sanitizer build for full effect.)

#include "xls/xl_workbook.h"
#include "xlrd_check.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

using namespace kadrela::xls;
using kadrela::testing::TempDir;

namespace {

Bytes readFile(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DamagedInput, RandomCorruptionEndsInAnErrorOrAWorkbook)
{
    TempDir dir;
    ASSERT_EQ(kadrela::testing::runPython(dir.path(), R"(
import xlwt
wb = xlwt.Workbook(encoding='utf-8')
ws = wb.add_sheet('Model')
st = xlwt.easyxf('font: bold on; borders: left thin', num_format_str='0.00')
for r in range(40):
    ws.write(r, 0, 'Rând %d ăîşţ' % r, st)
    ws.write(r, 1, r * 1.5)
    ws.write(r, 2, xlwt.Formula('B%d*2+SUM(B1:B3)' % (r + 1)))
ws.write_merge(41, 42, 0, 3, 'unit')
wb.add_sheet('Doi').write(0, 0, 'x')
wb.save('f.xls')
)"),
              "");
    const Bytes good = readFile(dir / "f.xls");
    ASSERT_NO_THROW((void)Workbook::parse(good));

    std::mt19937 random(20130101);
    int parsed = 0;
    for (int round = 0; round < 1500; ++round) {
        Bytes b = good;
        if (round % 5 == 0) {
            b.resize(std::uniform_int_distribution<size_t>(0, b.size() - 1)(random));
        } else {
            const int flips = 1 + round % 8;
            for (int k = 0; k < flips; ++k)
                b[std::uniform_int_distribution<size_t>(0, b.size() - 1)(random)] =
                    static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(random));
        }
        try {
            Workbook book = Workbook::parse(b);
            ++parsed;
            Workbook again = Workbook::parse(book.serialize());
            (void)again.sheetCount();
        } catch (const XlsError &) {
        } catch (const std::exception &e) {
            ADD_FAILURE() << "round " << round << ": " << e.what();
        }
    }
    EXPECT_GT(parsed, 100) << "most single-byte changes land in cell data and still read";
}

// A shared formula's member cell that a later record of the same cell replaced: the
// member list made while reading still names the cell, which by then holds a number, a
// second formula or nothing that points at the anchor.
TEST(DamagedInput, SharedFormulaMemberReplacedByALaterRecord)
{
    auto formula = [](int row, int col, Bytes tokens) {
        Bytes d;
        ByteWriter w(d);
        w.u16(static_cast<uint16_t>(row)), w.u16(static_cast<uint16_t>(col)), w.u16(15);
        w.f64(0), w.u16(0x0008), w.u32(0);
        w.u16(static_cast<uint16_t>(tokens.size()));
        w.bytes(tokens);
        return Record{0x0006, d, {}};
    };
    auto number = [](int row, int col, double value) {
        Bytes d;
        ByteWriter w(d);
        w.u16(static_cast<uint16_t>(row)), w.u16(static_cast<uint16_t>(col)), w.u16(15), w.f64(value);
        return Record{0x0203, d, {}};
    };
    const Bytes member = {0x01, 0, 0, 1, 0};  // tExp: the anchor is B1
    Bytes shr;                                 // B1:B3 hold A(row)*2
    ByteWriter w(shr);
    w.u16(0), w.u16(2), w.u8(1), w.u8(1), w.u8(0), w.u8(3);
    const Bytes tokens = {0x4C, 0, 0, 0xFF, 0xC0, 0x1E, 2, 0, 0x05}; // tRefN(0,-1) tInt(2) *
    w.u16(static_cast<uint16_t>(tokens.size()));
    w.bytes(tokens);

    struct Case {
        const char *name;
        std::vector<Record> cells; // after A1:A3 = 1, 2, 3
        std::string b2;
    };
    const std::vector<Case> cases = {
        {"member replaced by a number",
         {formula(0, 1, member), Record{0x04BC, shr, {}}, formula(1, 1, member), number(1, 1, 7),
          formula(2, 1, member)},
         "7"},
        {"member written twice", {formula(0, 1, member), Record{0x04BC, shr, {}}, formula(1, 1, member),
                                  formula(1, 1, member), formula(2, 1, member)},
         "4"},
        {"member replaced by a plain formula",
         {formula(0, 1, member), Record{0x04BC, shr, {}}, formula(1, 1, member),
          formula(1, 1, {0x1E, 9, 0}), formula(2, 1, member)},
         "9"},
    };
    for (const auto &c : cases) {
        Workbook book;
        Sheet &s = book.sheet(0);
        for (int r = 0; r < 3; ++r)
            s.setNumber(r, 0, r + 1);
        auto &after = s.after();
        after.insert(after.begin(), c.cells.begin(), c.cells.end());
        try {
            Workbook back = Workbook::parse(book.serialize());
            back.sheet(0).recalculate();
            EXPECT_EQ(back.sheet(0).text(1, 1), c.b2) << c.name;
            EXPECT_EQ(back.sheet(0).text(2, 1), "6") << c.name;
            (void)Workbook::parse(back.serialize());
        } catch (const std::exception &e) {
            ADD_FAILURE() << c.name << ": " << e.what();
        }
    }
}

} // namespace
