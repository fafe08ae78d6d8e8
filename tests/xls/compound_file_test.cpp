// The compound file: streams of every size class survive a write and read, xlrd's own
// compound-file reader finds them, and damaged files are refused with a message.

#include "xls/xl_compound.h"
#include "xls/xl_workbook.h"
#include "xlrd_check.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace kadrela::xls;
using kadrela::testing::TempDir;

namespace {

Bytes pattern(size_t size, int seed)
{
    Bytes b(size);
    for (size_t i = 0; i < size; ++i)
        b[i] = static_cast<uint8_t>((i * 7 + static_cast<size_t>(seed) * 13 + i / 251) & 0xFF);
    return b;
}

void writeFile(const std::filesystem::path &p, const Bytes &b)
{
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Sizes around the mini-stream limit and the sector size, an empty stream, and one big
// enough (over 7 MB) to need FAT locations beyond the header.
TEST(CompoundFile, StreamsOfEverySizeRoundTripAndOpenInXlrd)
{
    const std::vector<size_t> sizes = {0, 1, 63, 64, 65, 4095, 4096, 4097, 512 * 3, 100000, 7 * 1024 * 1024 + 12345};
    CompoundFile cf;
    for (size_t i = 0; i < sizes.size(); ++i)
        cf.setStream(u"S" + std::u16string(1, static_cast<char16_t>(u'a' + i)), pattern(sizes[i], static_cast<int>(i)));
    CompoundEntry storage{u"Inner", true, {}, {}, {}};
    storage.children.push_back(CompoundEntry{u"Deep", false, pattern(300, 99), {}, {}});
    cf.root().children.push_back(storage);

    const Bytes file = cf.serialize();
    const CompoundFile back = CompoundFile::parse(file);
    for (size_t i = 0; i < sizes.size(); ++i) {
        const Bytes *s = back.stream(u"S" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
        ASSERT_NE(s, nullptr) << i;
        EXPECT_EQ(*s, pattern(sizes[i], static_cast<int>(i))) << "stream of " << sizes[i] << " bytes";
    }
    ASSERT_EQ(back.root().children.back().name, u"Inner");
    EXPECT_EQ(back.root().children.back().children.at(0).data, pattern(300, 99));

    TempDir dir;
    writeFile(dir / "c.bin", file);
    std::string checks = "from xlrd import compdoc\ndoc = compdoc.CompDoc(open(r'" + (dir / "c.bin").string() + "', 'rb').read())\n";
    checks += "def pat(n, seed): return bytes(((i * 7 + seed * 13 + i // 251) & 255) for i in range(n))\n";
    for (size_t i = 0; i < sizes.size(); ++i)
        checks += "assert doc.get_named_stream('S" + std::string(1, static_cast<char>('a' + i)) + "') == pat(" +
                  std::to_string(sizes[i]) + ", " + std::to_string(i) + "), " + std::to_string(i) + "\n";
    checks += "assert doc.get_named_stream('Inner/Deep') == pat(300, 99)\n";
    EXPECT_EQ(kadrela::testing::runPython(dir.path(), checks), "");
}

TEST(CompoundFile, DamagedFilesAreRefusedWithAMessage)
{
    Workbook book;
    book.sheet(0).setText(0, 0, "x");
    const Bytes good = book.serialize();

    struct Case {
        const char *name;
        Bytes bytes;
        const char *message;
    };
    Bytes cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    Bytes looping = good;
    // Make the first FAT entry of the directory's chain point at itself.
    const uint32_t firstFat = getU32(looping.data() + 0x4C);
    const uint32_t dirStart = getU32(looping.data() + 0x30);
    setU32(looping.data() + (firstFat + 1) * 512 + 4 * dirStart, dirStart);
    Bytes badSector = good;
    setU32(badSector.data() + 0x30, 0x00FFFFF0);
    // A FAT said to be 200,000 sectors long in a file of a few: the header names the one
    // real FAT sector over and over, and a DIFAT sector that names itself as the next one
    // supplies the rest, as often as asked.
    Bytes endlessFat = good;
    const auto difatAt = static_cast<uint32_t>((endlessFat.size() - 512) / 512);
    endlessFat.resize(endlessFat.size() + 512);
    for (int i = 0; i < 127; ++i)
        setU32(endlessFat.data() + 512 + difatAt * 512 + 4 * i, firstFat);
    setU32(endlessFat.data() + 512 + difatAt * 512 + 4 * 127, difatAt);
    for (int i = 0; i < 109; ++i)
        setU32(endlessFat.data() + 0x4C + 4 * i, firstFat);
    setU32(endlessFat.data() + 0x2C, 200000);
    setU32(endlessFat.data() + 0x44, difatAt);
    setU32(endlessFat.data() + 0x48, 0x7FFFFFFF);
    std::string text = "ROL;NUMEP\n12;Popescu\n";
    const std::vector<Case> cases = {
        {"empty", {}, "not an Excel 97 workbook"},
        {"text", Bytes(text.begin(), text.end()), "not an Excel 97 workbook"},
        {"truncated", cut, "damaged"},
        {"looping chain", looping, "damaged"},
        {"directory beyond the end", badSector, "damaged"},
        {"allocation table larger than the file", endlessFat, "larger than the file"},
    };
    for (const auto &c : cases) {
        try {
            (void)Workbook::parse(c.bytes);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const XlsError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

TEST(CompoundFile, CompoundFileWithoutWorkbookIsNotAWorkbook)
{
    CompoundFile cf;
    cf.setStream(u"WordDocument", pattern(5000, 1));
    try {
        (void)Workbook::parse(cf.serialize());
        FAIL() << "accepted";
    } catch (const XlsError &e) {
        EXPECT_NE(std::string(e.what()).find("no Workbook stream"), std::string::npos) << e.what();
    }
}

} // namespace
