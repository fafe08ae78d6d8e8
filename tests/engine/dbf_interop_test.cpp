// Files we write read by an independent dBase reader (Debian's dbfread), and files built
// byte by byte as other dBase programs write them read by ours.

#include "dbf_test_support.h"
#include "engine/database.h"
#include "engine/error.h"
#include "engine/maintenance.h"
#include "engine/storage/table_store.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

using namespace kadrela::engine;
using kadrela::base::Date;
using kadrela::testing::fileBytes;
using kadrela::testing::runPython;
using kadrela::testing::TempDir;

namespace {

// Each test gets a temporary folder. TearDown calls clear() on the shared store singleton, which
// outlives the test.
class DbfInterop : public ::testing::Test {
protected:
    void TearDown() override { store.clear(); }
    TempDir dir;
    TableStore &store = TableStore::instance();
};

// Prints every live record as dbfread decodes it, one line each.
std::string dbfreadDump(const TempDir &dir, const std::string &file)
{
    // The script decodes with cp1250 and strict errors, so a byte outside that code page fails the
    // script instead of turning into a replacement character. It prints the field tuples, the
    // language driver byte, the live record count, and then one line per live record.
    return runPython(dir.path(), R"(
import dbfread
t = dbfread.DBF()" + std::string("'") + (dir.path() / file).string() + "'" + R"(, encoding='cp1250', char_decode_errors='strict')
print('fields', [(f.name, f.type, f.length, f.decimal_count) for f in t.fields])
print('language', t.header.language_driver, 'records', len(t))
for r in t:
    print(list(r.values()))
)");
}

} // namespace

TEST_F(DbfInterop, DbfreadReadsWhatWeWrite)
{
    std::string p = (dir / "Gospodar.dbf").string();
    store.create(p, {{"IDGOS", 'N', 10, 0}, {"NUMEP", 'C', 20, 0}, {"SUMA", 'N', 8, 2},
                     {"DINDATA", 'D', 8, 0}, {"CANT", 'N', 9, 4}});
    store.write(p, [](TableWriter &w) {
        w.append({Value::number(1), Value::text("Ştefănescu Ion"), Value::number(1.005),
                  Value::date(*Date::fromYmd(2013, 12, 31)), Value::number(0.5)});
        w.append({Value::number(2), Value::text("Țuțea"), Value::number(-42), Value(), Value()});
        w.append({Value::number(3), Value::text("de şters"), Value::number(0), Value(), Value()});
    });
    store.write(p, [](TableWriter &w) {
        // Record 2 ("de şters") is deleted. dbfread skips deleted records, so 3 records are
        // listed.
        w.remove(2);
        w.update(1, {Value::number(2), Value::text("Ţuţea Petre"), Value::number(-42.5), Value(), Value::number(3)});
    });
    store.write(p, [](TableWriter &w) {
        // 99999.99 fills all 8 characters of N(8,2).
        w.append({Value::number(4), Value::text(""), Value::number(99999.99), Value(), Value()});
    });
    // SUMA 1.005 at 2 decimals reads as 1.01, following the half-away-from-zero rule. Language
    // byte 200 is the one our writer puts in the header.
    EXPECT_EQ(dbfreadDump(dir, "Gospodar.dbf"),
              "fields [('IDGOS', 'N', 10, 0), ('NUMEP', 'C', 20, 0), ('SUMA', 'N', 8, 2), "
              "('DINDATA', 'D', 8, 0), ('CANT', 'N', 9, 4)]\n"
              "language 200 records 3\n"
              "[1, 'Ştefănescu Ion', 1.01, datetime.date(2013, 12, 31), 0.5]\n"
              "[2, 'Ţuţea Petre', -42.5, None, 3.0]\n"
              "[4, '', 99999.99, None, None]\n");
}

TEST_F(DbfInterop, FilesOfOtherDbaseProgramsOpenAndStayReadableAfterOurWrites)
{
    // A dBase IV style file (version byte 0x8B) with a production index flag and its
    // .mdx, lower-case field names, L and F fields, a date written as zeros, a number
    // filled with '*', no end-of-file byte and another language driver byte.
    std::string script = R"(
import struct, datetime
fields = [(b'idgos', b'N', 10, 0), (b'ACTIV', b'L', 1, 0), (b'COEF', b'F', 12, 3),
          (b'NUME', b'C', 12, 0), (b'DATA', b'D', 8, 0)]
reclen = 1 + sum(f[2] for f in fields)
hdrlen = 32 + 32 * len(fields) + 1
recs = [b' ' + b'         1' + b'T' + b'       1.250' + 'Brașov'.replace('ș', 'ş').encode('cp1250').ljust(12) + b'20120229',
        b'*' + b'         2' + b'F' + b'      -3.000' + b'sters'.ljust(12) + b'        ',
        b' ' + b'         3' + b'?' + b'************' + b'Ana'.ljust(12) + b'00000000']
h = struct.pack('<BBBBIHHHBB12sBBH', 0x8B, 112, 5, 17, len(recs), hdrlen, reclen, 0, 0, 0, b'', 1, 0x57, 0)
for name, typ, ln, dec in fields:
    desc = struct.pack('<11sc4xBB13xB', name, typ, ln, dec, 1)
    assert len(desc) == 32
    h += desc
h += b'\r'
open(')" + (dir / "OLD.DBF").string() + R"(', 'wb').write(h + b''.join(recs))
open(')" + (dir / "OLD.MDX").string() + R"(', 'wb').write(b'index of another program')
print('ok')
)";
    // The record length is 1 + 10 + 1 + 12 + 12 + 8 = 44, counting the deletion flag byte, and the
    // header length is 32 + 32·5 + 1 = 193. Header byte 28 is set to 1 as the production index
    // flag. The second record starts with '*', so it is deleted.
    ASSERT_EQ(runPython(dir.path(), script), "ok\n");
    // The path differs in case from the file on disk (OLD.DBF), yet the read is expected to find
    // it.
    std::string p = (dir / "Old.dbf").string();
    auto s = store.read(p);
    ASSERT_EQ(s->rowCount(), 2u);
    // The lower-case field name "idgos" is found by an upper-case query.
    EXPECT_EQ(s->fieldIndex("IDGOS"), 0);
    EXPECT_EQ(s->fields()[2], (FieldInfo{"COEF", 'F', 12, 3}));
    EXPECT_EQ(s->at(0, 1), Value::boolean(true));
    EXPECT_EQ(s->at(0, 2), Value::number(1.25));
    EXPECT_EQ(s->at(0, 3), Value::text("Braşov"));
    EXPECT_EQ(s->at(0, 4), Value::date(*Date::fromYmd(2012, 2, 29)));
    // Row 1 is record number 2, because record 1 is deleted. Its '?' logical, '*'-filled number
    // and all-zero date all read as null.
    EXPECT_EQ(s->recordNumber(1), 2u);
    EXPECT_TRUE(s->at(1, 1).isNull());
    EXPECT_TRUE(s->at(1, 2).isNull());
    EXPECT_TRUE(s->at(1, 4).isNull());

    store.write(p, [](TableWriter &w) {
        // Text "T" goes into the L field as true. 0.0005 goes into F(12,3) and rounds half away
        // from zero to 0.001. The date is given as text.
        w.update(2, {Value::number(3), Value::boolean(false), Value::number(2.5), Value::text("Ana"), Value()});
        w.append({Value::number(4), Value::text("T"), Value::number(0.0005), Value::text("Nou"),
                  Value::text("01.02.2013")});
    });
    auto b = fileBytes(dir / "OLD.DBF");
    ASSERT_GT(b.size(), 200u);
    // Byte 28 of our rewritten file must be 0.
    EXPECT_EQ(b[28], 0); // the index we do not maintain is gone, and so is its flag
    EXPECT_FALSE(std::filesystem::exists(dir / "OLD.MDX"));
    // The version byte is kept, and the file now ends with 0x1A even though the original had no
    // end-of-file byte.
    EXPECT_EQ(b[0], 0x8B);
    EXPECT_EQ(b.back(), 0x1A);
    EXPECT_EQ(runPython(dir.path(), R"(
import dbfread
for r in dbfread.DBF(')" + (dir / "OLD.DBF").string() + R"(', encoding='cp1250', lowernames=True):
    print(list(r.values()))
)"),
              "[1, True, 1.25, 'Braşov', datetime.date(2012, 2, 29)]\n"
              "[3, False, 2.5, 'Ana', None]\n"
              "[4, True, 0.001, 'Nou', datetime.date(2013, 2, 1)]\n");
}

TEST_F(DbfInterop, DbfreadReadsTablesAfterAlterWideningAndPack)
{
    std::string p = (dir / "Pag2.dbf").string();
    store.create(p, {{"IDGOS", 'N', 10, 0}, {"INV1", 'C', 2, 0}, {"ADRESA", 'C', 5, 0}});
    store.write(p, [](TableWriter &w) {
        w.append({Value::number(1), Value::text("DA"), Value::text("Iaşi")});
        w.append({Value::number(2), Value::text("NU"), Value::text("Arad")});
        w.append({Value::number(3), Value::text("NU"), Value::text("Cluj")});
    });
    // Record 1 ("Arad") is deleted. Then INV1 is dropped and DINV1 and V5 are added, ADRESA is
    // widened from 5 to 80, and pack removes the deleted record.
    store.write(p, [](TableWriter &w) { w.remove(1); });
    store.alter(p, {{"DINV1", 'D', 8, 0}, {"V5", 'N', 8, 2}}, {"INV1"});
    store.widenCharField(p, "ADRESA", 80);
    store.pack(p);
    store.write(p, [](TableWriter &w) {
        // 80 characters fill the widened ADRESA exactly. 7.125 in N(8,2) is expected as 7.13.
        w.append({Value::number(4), Value::text(std::string(80, 'x')), Value::text("01.01.2012"), Value::number(7.125)});
    });
    EXPECT_EQ(dbfreadDump(dir, "Pag2.dbf"),
              "fields [('IDGOS', 'N', 10, 0), ('ADRESA', 'C', 80, 0), ('DINV1', 'D', 8, 0), ('V5', 'N', 8, 2)]\n"
              "language 200 records 3\n"
              "[1, 'Iaşi', None, None]\n"
              "[3, 'Cluj', None, None]\n"
              "[4, '" + std::string(80, 'x') + "', datetime.date(2012, 1, 1), 7.13]\n");
}

// Layouts of other writers: Visual FoxPro's backlink after the descriptors, field offsets
// in descriptor bytes 12-15, and Clipper's texts longer than 255 characters.
TEST_F(DbfInterop, OtherHeaderLayoutsAreRead)
{
    // The descriptors carry each field's offset in bytes 12-15. For a C field, the length's high
    // byte goes into the decimal-count byte: 300 is written as 300 & 0xFF = 44 and 300 >> 8 = 1,
    // and the reader must rebuild 1·256 + 44 = 300. The Visual FoxPro table has 263 zero bytes
    // after the terminator. They are counted in its header length of 32 + 64 + 1 + 263 = 360, so
    // its records start after them.
    std::string script = R"(
import struct
def table(path, version, fields, recs, extra=b''):
    reclen = 1 + sum(f[2] for f in fields)
    hdrlen = 32 + 32 * len(fields) + 1 + len(extra)
    h = struct.pack('<BBBBIHHHBB12sBBH', version, 113, 1, 1, len(recs), hdrlen, reclen, 0, 0, 0, b'', 0, 0xC8, 0)
    offset = 1
    for name, typ, ln in fields:
        dec = ln >> 8 if typ == b'C' else 0
        h += struct.pack('<11scIBB14x', name, typ, offset, ln & 0xFF, dec)
        offset += ln
    open(path, 'wb').write(h + b'\r' + extra + b''.join(recs) + b'\x1a')
table(')" + (dir / "vfp.dbf").string() + R"(', 0x30, [(b'ID', b'N', 4), (b'NUME', b'C', 6)],
      [b'    7Vlad  ', b'   -2      '], extra=b'\0' * 263)
table(')" + (dir / "clipper.dbf").string() + R"(', 0x03, [(b'OBS', b'C', 300), (b'N', b'N', 3)],
      [b' ' + b'o' * 300 + b'  5'])
print('ok')
)";
    ASSERT_EQ(runPython(dir.path(), script), "ok\n");
    auto vfp = store.read((dir / "vfp.dbf").string());
    ASSERT_EQ(vfp->rowCount(), 2u);
    EXPECT_EQ(vfp->at(0, 0), Value::number(7));
    // "Vlad  " loses its padding when read.
    EXPECT_EQ(vfp->at(0, 1), Value::text("Vlad"));
    EXPECT_EQ(vfp->at(1, 0), Value::number(-2));
    auto clipper = store.read((dir / "clipper.dbf").string());
    EXPECT_EQ(clipper->fields()[0], (FieldInfo{"OBS", 'C', 300, 0}));
    EXPECT_EQ(clipper->at(0, 0), Value::text(std::string(300, 'o')));
    EXPECT_EQ(clipper->at(0, 1), Value::number(5));
}

// DECIMAL(p,s) holds p digits with s decimals: at and past each boundary of a yard
// (DECIMAL(8,4)) and a whole-lei amount (DECIMAL(11,0)), the value is stored whole and read
// back by dbfread, or the statement is refused and the file keeps its rows.
TEST_F(DbfInterop, DecimalDeclarationsHoldTheirDigits)
{
    const std::string p = (dir / "Limits.dbf").string();
    Database db;
    // DECIMAL(p,s) becomes an N field p+1 wide when s > 0, to leave room for the point: CC is
    // N(9,4), while SUMA and N keep widths 11 and 3. So "-999.9999" fits in 9 characters, but
    // -1000 would need "-1000.0000", 10 characters. 10000 needs five whole digits, and
    // 100000000000 needs twelve.
    db.execute("CREATE TABLE \"" + p + "\" (N DECIMAL(3,0), CC DECIMAL(8,4), SUMA DECIMAL(11,0))");
    struct Case {
        const char *cc, *suma;
        bool fits;
    };
    const Case cases[] = {
        {"999.9999", "999999", true},        {"1000", "1000000", true},      {"9999.9999", "9999999999", true},
        {"-999.9999", "-9999999999", true},  {"10000", "0", false},          {"0", "99999999999", true},
        {"0", "100000000000", false},        {"-1000", "0", false},          {"0.00005", "0", true},
    };
    std::string expected = "fields [('N', 'N', 3, 0), ('CC', 'N', 9, 4), ('SUMA', 'N', 11, 0)]\n";
    // n counts accepted rows and supplies each row's N. A refused insert does not advance it, so
    // the next row reuses the same N and the expected rows stay numbered 1, 2, 3…
    int n = 0;
    for (const Case &c : cases) {
        const std::string insert = "INSERT INTO \"" + p + "\" (N, CC, SUMA) VALUES (" + std::to_string(n + 1) + ", "
                                   + c.cc + ", " + c.suma + ")";
        if (!c.fits) {
            EXPECT_THROW(db.execute(insert), Error) << c.cc << " " << c.suma;
            continue;
        }
        EXPECT_NO_THROW(db.execute(insert)) << c.cc << " " << c.suma;
        ++n;
        expected += std::string("[") + std::to_string(n) + ", " + c.cc + ", " + c.suma + "]\n";
    }
    // dbfread gives Decimal for fields with decimals; printed as floats to compare the figures.
    EXPECT_EQ(runPython(dir.path(), R"(
import dbfread
t = dbfread.DBF(')" + p + R"(')
print('fields', [(f.name, f.type, f.length, f.decimal_count) for f in t.fields])
for r in t:
    print('[%d, %s, %d]' % (r['N'], ('%.4f' % r['CC']).rstrip('0').rstrip('.'), r['SUMA']))
)"),
              [&] {
                  // 0.00005 rounds half away from zero to 0.0001.
                  std::string e = expected;
                  const std::string from = ", 0.00005,";
                  e.replace(e.find(from), from.size(), ", 0.0001,");
                  return e;
              }());
    // Both declarations are expected to throw when the table is created.
    EXPECT_THROW(db.execute("CREATE TABLE \"" + (dir / "Bad.dbf").string() + "\" (X DECIMAL(4,4))"), Error);
    EXPECT_THROW(db.execute("CREATE TABLE \"" + (dir / "Bad.dbf").string() + "\" (X DECIMAL(20,2))"), Error);
}

// A table of the older layout (DECIMAL(8,4) written N(8,4), amounts N(6,0)) widened: every
// value reads the same to dbfread, blanks stay blank, and a field of another type is refused
// with the table unchanged.
TEST_F(DbfInterop, WideningNumberFieldsKeepsTheirValues)
{
    const std::string p = (dir / "Pag4.dbf").string();
    store.create(p, {{"IDGOS", 'N', 10, 0}, {"CCA", 'N', 8, 4}, {"OBS", 'C', 5, 0}, {"LIN2", 'N', 6, 0}});
    store.write(p, [](TableWriter &w) {
        w.append({Value::number(1), Value::number(999.9999), Value::text("a"), Value::number(999999)});
        w.append({Value::number(2), Value::number(-99.5), Value::text("b"), Value::number(-99999)});
        w.append({Value::number(3), Value(), Value::text("c"), Value()});
    });
    const std::string before = dbfreadDump(dir, "Pag4.dbf");
    // OBS is a C field, and 7 is narrower than CCA's 8, so both calls must fail and leave the file
    // exactly as it was.
    EXPECT_THROW(widenNumberFields(p, {{"OBS", 8}}), Error);
    EXPECT_THROW(widenNumberFields(p, {{"CCA", 7}}), Error);
    EXPECT_EQ(dbfreadDump(dir, "Pag4.dbf"), before);

    widenNumberFields(p, {{"CCA", 9}, {"LIN2", 11}});
    std::string after = before;
    // 18 and 19 are the lengths of the tuple texts being replaced. Only the field widths may
    // change in the dump, never a value.
    after.replace(after.find("('CCA', 'N', 8, 4)"), 18, "('CCA', 'N', 9, 4)");
    after.replace(after.find("('LIN2', 'N', 6, 0)"), 19, "('LIN2', 'N', 11, 0)");
    EXPECT_EQ(dbfreadDump(dir, "Pag4.dbf"), after);
    // The wider fields take what the old ones could not.
    Database().execute("UPDATE \"" + p + "\" SET CCA=9999.9999, LIN2=9999999999 WHERE IDGOS=3");
    EXPECT_NE(dbfreadDump(dir, "Pag4.dbf").find("[3, 9999.9999, 'c', 9999999999]"), std::string::npos)
        << dbfreadDump(dir, "Pag4.dbf");
}
