// Values a real town holds, at and past the boundaries of their fields, through the
// program's own commands: yards of 999.9999 / 1,000 / 9,999.9999 m2 and amounts of
// 999,999 / 1,000,000 lei and more go through the page tables, the transfer, the balance,
// the new year and the register import and are read back with dbfread; a new
// year and an import over households holding values that cannot be applied take the rest
// of the town over, report each refusal and end with exit 1.

#include "run_cli.h"

#include "ra_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kadrela::testing::CliRun;
using kadrela::testing::RaFixture;
using kadrela::testing::runCli;
using kadrela::testing::shellQuoted;
using kadrela::testing::TempDir;

// One field of the row of a table whose `key` field is `value`, as dbfread reads it
// (None for a blank field, "missing" when there is no such row).
std::string readBack(const TempDir &dir, const fs::path &file, const std::string &key, const std::string &value,
                     const std::string &field)
{
    const fs::path script = dir / "read_back.py";
    {
        std::FILE *f = std::fopen(script.c_str(), "w");
        std::fputs("import sys, dbfread\n"
                   "found = 'missing'\n"
                   "for r in dbfread.DBF(sys.argv[1], encoding='cp1250'):\n"
                   "    if str(r[sys.argv[2]]).strip() == sys.argv[3]:\n"
                   "        v = r[sys.argv[4]]\n"
                   "        found = 'None' if v is None else ('%.4f' % v).rstrip('0').rstrip('.') "
                   "if isinstance(v, float) else str(v)\n"
                   "print(found, end='')\n",
                   f);
        std::fclose(f);
    }
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' " + key + " "
                                + shellQuoted(value) + " " + field + " 2>&1";
    return kadrela::testing::processOutput(command);
}

// The cell of a tab-separated printout on the line that starts with `start`, in the column
// named `column` of the header line above it.
std::string cell(const std::string &printout, const std::string &header, const std::string &start,
                 const std::string &column)
{
    auto split = [](const std::string &line) {
        std::vector<std::string> cells;
        size_t from = 0;
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            cells.push_back(line.substr(from, tab - from));
        cells.push_back(line.substr(from));
        return cells;
    };
    const size_t h = printout.find(header);
    if (h == std::string::npos)
        return "no header";
    const auto names = split(printout.substr(h, printout.find('\n', h) - h));
    const size_t row = printout.find("\n" + start, h);
    if (row == std::string::npos)
        return "no row";
    const auto cells = split(printout.substr(row + 1, printout.find('\n', row + 1) - row - 1));
    for (size_t i = 0; i < names.size() && i < cells.size(); ++i)
        if (names[i] == column)
            return cells[i];
    return "no column";
}

std::string lastLine(const std::string &text)
{
    std::string t = text;
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    return t.substr(t.rfind('\n') + 1);
}

class RealSizedValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("KADRELA_REGISTRY", (dir / "registry.ini").c_str(), 1);
        ASSERT_EQ(in(oldHome, "init").exitCode, 0);
        sql("INSERT INTO " + table(oldHome, "DefZone.DBF") + " (ID, LOCALIT, ZONA, RANG) VALUES (1, \"DEALU\", \"A\", \"IV\")");
        for (int id = 1; id <= 3; ++id) {
            const std::string n = std::to_string(id);
            sql("INSERT INTO " + table(oldHome, "Gospodar.dbf")
                + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, SCCLAD, SCCC, SCTI, SCAUTO, SCTE, OBS, NOTAX) VALUES (" + n
                + ", \"DEALU\", \"" + n + "\", \"OM " + n + "\", \"\", \"\", \"FIZICA\", \"NU\", \"NU\", \"NU\", \"NU\", 0,"
                  " \"\", \"NU\")");
            for (const char *page : {"Pag1.dbf", "Pag2.dbf", "Pag4.dbf", "Pag5.dbf", "Pag6.dbf", "Pag7.dbf", "Pag8.dbf"})
                sql("INSERT INTO " + table(oldHome, page) + " (IDGOS) VALUES (" + n + ")");
        }
        ASSERT_EQ(in(oldHome, "counter set SERVER IDGOS 4").exitCode, 0);
        ASSERT_EQ(in(newHome, "init").exitCode, 0);
    }

    CliRun in(const fs::path &home, const std::string &args) { return runCli(dir, "--home '" + home.string() + "' " + args); }
    void sql(const std::string &statement) { ASSERT_EQ(runCli(dir, "sql " + shellQuoted(statement)).exitCode, 0) << statement; }
    static std::string table(const fs::path &home, const std::string &file) { return "\"" + (home / "Data" / file).string() + "\""; }
    std::string read(const fs::path &home, const std::string &file, int idgos, const std::string &field)
    {
        return readBack(dir, home / "Data" / file, "IDGOS", std::to_string(idgos), field);
    }
    // A sale or purchase of last year, as the debit change writes it, with up to two pairs.
    void debitChange(int iddeb, int idgos, const std::string &categ, const std::string &fisier,
                     const std::vector<std::pair<std::string, std::string>> &pairs)
    {
        std::string columns = "IDDEB, IDGOS, GRUPA, DOCJUS, NR, CATEG, DENUM, DINDATA, FISIER, SUMAINI, SUMAC";
        std::string values = std::to_string(iddeb) + ", " + std::to_string(idgos) + ", \"Impozit pe cladiri\", \"act\", "
                             + std::to_string(iddeb) + ", \"" + categ + "\", \"\", \"10.03.2012\", \"" + fisier + "\", 0, 0";
        for (size_t i = 0; i < pairs.size(); ++i) {
            columns += ", CAMP" + std::to_string(i + 1) + ", VAL" + std::to_string(i + 1);
            values += ", \"" + pairs[i].first + "\", \"" + pairs[i].second + "\"";
        }
        sql("INSERT INTO " + table(oldHome, "Debit.dbf") + " (" + columns + ") VALUES (" + values + ")");
    }

    TempDir dir;
    fs::path oldHome = dir / "2012";
    fs::path newHome = dir / "2013";
};

TEST_F(RealSizedValues, YardsAndAmountsAtTheirBoundariesGoThroughTheYear)
{
    struct Case {
        int idgos;
        const char *yard;    // Pag4.CCA, m2
        const char *arrears; // Pag8.LIN2, lei
    };
    const Case cases[] = {{1, "999.9999", "999999"}, {2, "1000", "1000000"}, {3, "9999.9999", "9999999999"}};
    for (const Case &c : cases) {
        sql("UPDATE " + table(oldHome, "Pag4.dbf") + " SET CCA=" + c.yard + " WHERE IDGOS=" + std::to_string(c.idgos));
        sql("UPDATE " + table(oldHome, "Pag8.dbf") + " SET LIN2=" + c.arrears + " WHERE IDGOS=" + std::to_string(c.idgos));
    }
    // Past the boundaries the page tables refuse and keep what they held.
    EXPECT_EQ(runCli(dir, "sql " + shellQuoted("UPDATE " + table(oldHome, "Pag4.dbf") + " SET CCA=10000 WHERE IDGOS=3")).exitCode, 1);
    EXPECT_EQ(runCli(dir, "sql " + shellQuoted("UPDATE " + table(oldHome, "Pag8.dbf") + " SET LIN2=100000000000 WHERE IDGOS=3"))
                  .exitCode,
              1);

    const CliRun transfer = in(oldHome, "--today 15.01.2012 transfer --all");
    ASSERT_EQ(transfer.exitCode, 0) << transfer.err;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.idgos);
        EXPECT_EQ(read(oldHome, "Pag4.dbf", c.idgos, "CCA"), c.yard);
        EXPECT_EQ(read(oldHome, "Pag8.dbf", c.idgos, "LIN2"), c.arrears);
        // The transfer's arrears of buildings tax in SoldCalc.
        const std::string group = "Impozit pe cladiri";
        CliRun rows = runCli(dir, "sql " + shellQuoted("SELECT DATORI, DATOR FROM " + table(oldHome, "SoldCalc.dbf")
                                                        + " WHERE IDGOS=" + std::to_string(c.idgos) + " AND GRUPA=\"" + group + "\""));
        EXPECT_EQ(rows.out, std::string("DATORI\tDATOR\n") + c.arrears + "\t" + c.arrears + "\n");
        // The cashier's balance counts them, increases on top.
        const CliRun balance = in(oldHome, "--today 15.01.2012 balance --household " + std::to_string(c.idgos));
        ASSERT_EQ(balance.exitCode, 0) << balance.err;
        const std::string line = balance.out.substr(balance.out.find("Impozit pe cladiri"));
        EXPECT_NE(line.find(std::string("\t") + c.arrears + "\t"), std::string::npos) << balance.out;
    }
    // The yard's quantity on the assessed amount owed (CANT, DECIMAL(9,4)).
    const CliRun cant = runCli(dir, "sql " + shellQuoted("SELECT IDGOS, CANT FROM " + table(oldHome, "Datorii.dbf")
                                                          + " WHERE GRUPA=\"Impozit pe teren intravilan\" AND CANT>0 ORDER BY IDGOS"));
    EXPECT_EQ(cant.out, "IDGOS\tCANT\n1\t999.9999\n2\t1000\n3\t9999.9999\n");

    const CliRun year = in(newHome, "newyear --from '" + oldHome.string() + "'");
    ASSERT_EQ(year.exitCode, 0) << year.err;
    EXPECT_EQ(lastLine(year.out), "Valori respinse: 0");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.idgos);
        EXPECT_EQ(read(newHome, "Pag4.dbf", c.idgos, "CCA"), c.yard);
        EXPECT_EQ(read(newHome, "Pag8.dbf", c.idgos, "LIN2"), c.arrears);
    }
}

TEST_F(RealSizedValues, ANewYearTakesOverEverythingButWhatCannotBeAppliedAndSaysSo)
{
    // Household 1: a house bought beside house 1, and 1,200 m2 of yard bought.
    sql("UPDATE " + table(oldHome, "Pag2.dbf") + " SET C1S=84.79, C1A=1945, C1C=1, C1Z=\"A\", C1R=\"IV\" WHERE IDGOS=1");
    debitChange(1, 1, "Cumparare", "PAG2", {{"C1S", "30"}, {"C1A", "2000"}});
    debitChange(2, 1, "Cumparare", "PAG4", {{"CCA", "1200"}});
    // Household 2: four houses already, a fifth bought; an annex bought as well.
    for (int k = 1; k <= 4; ++k)
        sql("UPDATE " + table(oldHome, "Pag2.dbf") + " SET C" + std::to_string(k) + "S=50, C" + std::to_string(k)
            + "A=1970 WHERE IDGOS=2");
    debitChange(3, 2, "Cumparare", "PAG2", {{"C1S", "60"}, {"C1A", "2001"}});
    debitChange(4, 2, "Cumparare", "PAG2", {{"CAS", "12.5"}, {"CAA", "2005"}});
    // Household 3: a yard at the top of its field, then more of it bought.
    sql("UPDATE " + table(oldHome, "Pag4.dbf") + " SET CCA=9999.9999, AL1A=0.5 WHERE IDGOS=3");
    debitChange(5, 3, "Cumparare", "PAG4", {{"CCA", "5"}, {"AL1A", "0.25"}});
    // Household 2 gets arrears a million lei wide.
    sql("UPDATE " + table(oldHome, "Pag8.dbf") + " SET LIN2=1100000 WHERE IDGOS=2");
    ASSERT_EQ(in(oldHome, "--today 15.01.2012 transfer --all").exitCode, 0);

    const CliRun dry = in(newHome, "newyear --from '" + oldHome.string() + "' --dry-run");
    EXPECT_EQ(dry.exitCode, 1) << dry.err;
    EXPECT_EQ(lastLine(dry.out), "Valori respinse: 2");
    const CliRun run = in(newHome, "newyear --from '" + oldHome.string() + "'");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, dry.out);
    EXPECT_EQ(run.err.find("cu succes"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("2 valori nu au putut fi aplicate"), std::string::npos) << run.err;

    // Each refusal names the household (locality and roll), the field and the value.
    const std::string header = "IDDEB\tIDGOS\tSATUL\tROL\tCATEG\tFISIER\tAPLICAT\tRESPINS";
    EXPECT_NE(cell(run.out, header, "3\t2\tDEALU\t2\t", "RESPINS").find("C1S=60"), std::string::npos) << run.out;
    EXPECT_NE(cell(run.out, header, "3\t2\tDEALU\t2\t", "RESPINS").find("ocupate"), std::string::npos) << run.out;
    EXPECT_NE(cell(run.out, header, "5\t3\tDEALU\t3\t", "RESPINS").find("CCA: 9999.9999 + 5"), std::string::npos) << run.out;
    EXPECT_EQ(cell(run.out, header, "5\t3\tDEALU\t3\t", "APLICAT"), "AL1A=AL1A+0.25");
    EXPECT_EQ(run.out.find("/tmp"), std::string::npos) << "no temporary file named";

    // What could be applied was: house 1 kept, the house bought in place 2, the yard, the annex.
    EXPECT_EQ(read(newHome, "Pag2.dbf", 1, "C1S"), "84.79");
    EXPECT_EQ(read(newHome, "Pag2.dbf", 1, "C1A"), "1945");
    EXPECT_EQ(read(newHome, "Pag2.dbf", 1, "C2S"), "30");
    EXPECT_EQ(read(newHome, "Pag2.dbf", 1, "C2A"), "2000");
    EXPECT_EQ(read(newHome, "Pag4.dbf", 1, "CCA"), "1200");
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(read(newHome, "Pag2.dbf", 2, "C" + std::to_string(k) + "S"), "50") << k;
    EXPECT_EQ(read(newHome, "Pag2.dbf", 2, "CAS"), "12.5");
    EXPECT_EQ(read(newHome, "Pag2.dbf", 2, "CAA"), "2005");
    EXPECT_EQ(read(newHome, "Pag4.dbf", 3, "CCA"), "9999.9999");
    EXPECT_EQ(read(newHome, "Pag4.dbf", 3, "AL1A"), "0.75");
    // The rest of the town came over: the households and the million-lei arrears.
    EXPECT_EQ(read(newHome, "Gospodar.dbf", 3, "NUMEP"), "OM 3");
    EXPECT_EQ(read(newHome, "Pag8.dbf", 2, "LIN2"), "1100000");
}

TEST_F(RealSizedValues, AnImportTakesEveryHouseholdOverLeavingOutOnlyWhatDoesNotFit)
{
    sql("INSERT INTO " + table(oldHome, "DefZone.DBF") + " (ID, LOCALIT, ZONA, RANG) VALUES (2, \"BRAN\", \"B\", \"III\")");
    sql("UPDATE " + table(oldHome, "Gospodar.dbf") + " SET SATUL=\"BRAN\", ROL=\"12\", NUMEP=\"POP I.\" WHERE IDGOS=1");
    RaFixture ra;
    ra.volume(1, "BRAN", 1);
    ra.household(10, 1, "12", "Pop Ion cu un nume mult prea lung pentru registru", "1800101080011", "Morii", "3");
    ra.household(11, 1, "13", "Stan Vasile");
    ra.household(12, 1, "14", "Dinu Ana");
    ra.household(13, 1, "15", "Radu Ion");
    ra.land(10, 2013, {{1, 15000}}, {{14, 999.99}});
    ra.land(11, 2013, {}, {{14, 1000}});
    ra.land(12, 2013, {}, {{14, 9999.99}});
    ra.land(13, 2013, {{1, 20000}}, {{14, 10000.5}});
    const fs::path rg1 = dir / "ra.rg1";
    ra.pack(rg1);

    const CliRun run = in(oldHome, "ra import " + shellQuoted(rg1.string()));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(lastLine(run.out), "respinse in total\t2");
    EXPECT_NE(run.out.find("valori respinse\t2\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("preluat\n"), std::string::npos);
    const std::string header = "SATUL\tROL\tIDID\tSTARE";
    EXPECT_EQ(cell(run.out, header, "BRAN\t15\t", "STARE"), "adaugat");
    EXPECT_NE(cell(run.out, header, "BRAN\t15\t", "MOTIV").find("Pag4.CCB: valoarea 10000.5"), std::string::npos) << run.out;
    EXPECT_EQ(cell(run.out, header, "BRAN\t12\t", "STARE"), "modificat");
    EXPECT_NE(cell(run.out, header, "BRAN\t12\t", "MOTIV").find("Gospodar.NUMEP"), std::string::npos) << run.out;

    // Read back: the yards at the boundary whole, the name kept, the refused yard left at 0
    // with the household's land outside the built-up area taken over.
    auto byRoll = [&](const std::string &rol) {
        return readBack(dir, oldHome / "Data" / "Gospodar.dbf", "ROL", rol, "IDGOS");
    };
    EXPECT_EQ(read(oldHome, "Gospodar.dbf", 1, "NUMEP"), "POP I.");
    EXPECT_EQ(read(oldHome, "Pag4.dbf", 1, "CCB"), "999.99");
    EXPECT_EQ(read(oldHome, "Pag1.dbf", 1, "L1B"), "1.5");
    EXPECT_EQ(read(oldHome, "Pag4.dbf", std::stoi(byRoll("13")), "CCB"), "1000");
    EXPECT_EQ(read(oldHome, "Pag4.dbf", std::stoi(byRoll("14")), "CCB"), "9999.99");
    EXPECT_EQ(read(oldHome, "Pag4.dbf", std::stoi(byRoll("15")), "CCB"), "0");
    EXPECT_EQ(read(oldHome, "Pag1.dbf", std::stoi(byRoll("15")), "L1B"), "2");
}

// The demonstration town is one to try: right after it is made and transferred, the
// cashier takes a receipt (the group has its classification code) and the company owing
// over a million lei pays a million of it.
TEST(DemoTown, TakesAReceiptRightAfterTheTransfer)
{
    TempDir dir;
    setenv("KADRELA_REGISTRY", (dir / "registry.ini").c_str(), 1);
    const std::string home = "--home '" + dir.path().string() + "' ";
    ASSERT_EQ(runCli(dir, home + "init").exitCode, 0);
    ASSERT_EQ(runCli(dir, home + "demo --households 30 --seed 3").exitCode, 0);
    ASSERT_EQ(runCli(dir, home + "transfer --all").exitCode, 0);
    const CliRun receipt = runCli(dir, home + "collect --household 1 --pay 'Impozit pe cladiri=10'");
    ASSERT_EQ(receipt.exitCode, 0) << receipt.err;
    EXPECT_EQ(cell(receipt.out, "IDCHIT\t", "1\t", "CODCLAS"), "07.02.01.01") << receipt.out;
    EXPECT_EQ(cell(receipt.out, "IDCHIT\t", "1\t", "TOTAL"), "10") << receipt.out;

    const fs::path gospodar = dir / "Data" / "Gospodar.dbf";
    const std::string company = readBack(dir, gospodar, "TIP", "JURIDICA", "IDGOS");
    ASSERT_NE(company, "missing");
    const CliRun large = runCli(dir, home + "collect --household " + company + " --pay 'Impozit pe cladiri=1000000'");
    ASSERT_EQ(large.exitCode, 0) << large.err;
    EXPECT_NE(large.out.find("\t1000000\tC\n"), std::string::npos) << large.out;
}

} // namespace
