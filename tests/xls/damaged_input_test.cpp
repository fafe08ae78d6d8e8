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

} // namespace
