// The printed receipt's content read back from stored Chitante rows.

#include "collections/receipt_content.h"
#include "desk_fixture.h"

namespace kadrela::testing {
namespace {

// Writes Chitante rows directly and reads them back through readReceipt, so each test sets the
// stored amounts exactly.
class ReceiptContentTest : public DeskFixture {
protected:
    // Tests fill these fields in declaration order: grupa, denum, restanta, majorest, depozit,
    // curent, major, reducere.
    struct Row {
        std::string grupa;
        std::string denum;
        int64_t restanta = 0, majorest = 0, depozit = 0, curent = 0, major = 0, reducere = 0;
        std::string tip = "C";
        std::string tipf = "F";
        int64_t idchit = 1;
    };
    void store(const Row &r)
    {
        const auto n = [](int64_t v) { return std::to_string(v); };
        // The stored TOTAL is every amount minus the reduction; for example 100 + 10 + 0 + 150 +
        // 10 - 0 = 270.
        const int64_t total = r.restanta + r.majorest + r.depozit + r.curent + r.major - r.reducere;
        db.execute("INSERT INTO " + table("Chitante.dbf")
                   + " (IDCHIT, IDGOS, IDANUL, SERIA, NR, DATAI, SATUL, ROL, GRUPA, DENUM, CODCLAS, NUMEP, CNP, ADRESA, TIPF,"
                     " PLATNUME, INCANUME, LEGITIMA, RESTANTA, MAJOREST, DEPOZIT, CURENT, MAJOR, REDUCERE, TOTAL, TIP) VALUES ("
                   + n(r.idchit) + ", 7, 100, \"AB\", 41, \"15.05.2013\", \"DEALU\", \"7\", " + base::quoteSql(r.grupa) + ", "
                   + base::quoteSql(r.denum) + ", \"07.01.01\", \"POP ION\", \"1800101123456\", \"STR. MARE 1\", "
                   + base::quoteSql(r.tipf) + ", \"POP ANA\", \"CASIER1\", \"L-12\", " + n(r.restanta) + ", " + n(r.majorest)
                   + ", " + n(r.depozit) + ", " + n(r.curent) + ", " + n(r.major) + ", " + n(r.reducere) + ", " + n(total)
                   + ", " + base::quoteSql(r.tip) + ")");
    }
    std::optional<collections::ReceiptContent> read(int64_t idchit = 1, const char *locality = "DEALU")
    {
        // The last field is the town hall's locality, which decides sealNote.
        collections::TownHall hall{"SUCEAVA", "PRIMARIA DEALU", "123456", locality};
        return collections::readReceipt(dataDir(), idchit, hall);
    }
};

TEST_F(ReceiptContentTest, OneLineSumsItsPartsAndShowsCreditAsCurrent)
{
    // Paid 300 on a group: 100 of arrears with 10 of increases, 150 current with 10 of
    // increases and 30 put to credit; two settlement rows of the same group make one line.
    store({"Impozit pe cladiri", "", 100, 10, 0, 150, 10, 0});
    store({"Impozit pe cladiri", "", 0, 0, 30, 0, 0, 0});
    const auto r = read();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->lines.size(), 1u);
    const auto &l = r->lines[0];
    // The claim joins grupa and denum with " - ", so an empty denum leaves the trailing separator.
    EXPECT_EQ(l.claim, "Impozit pe cladiri - ");
    EXPECT_EQ(l.code, "07.01.01");
    // current = curent 150 + depozit 30 = 180, arrears = 100, increases = 10 + 10 = 20, and the
    // two rows sum to 300.
    EXPECT_EQ(l.current, 180);
    EXPECT_EQ(l.arrears, 100);
    EXPECT_EQ(l.increases, 20);
    EXPECT_EQ(l.total(), 300);
    EXPECT_EQ(r->totals().total(), 300);
    EXPECT_EQ(r->series, "AB");
    EXPECT_EQ(r->number, 41);
    EXPECT_EQ(r->payer, "POP ANA");
    EXPECT_EQ(r->collector, "CASIER1");
    EXPECT_EQ(r->badge, "L-12");
    EXPECT_EQ(r->date.toString(), "15.05.2013");
    EXPECT_EQ(r->pageCount(), 1u);
}

TEST_F(ReceiptContentTest, ReductionLowersTheLineTotal)
{
    store({"Impozit pe cladiri", "", 0, 0, 0, 150, 0, 20});
    const auto r = read();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->lines[0].reduction, 20);
    EXPECT_EQ(r->lines[0].total(), 130);
}

TEST_F(ReceiptContentTest, NineLinesContinueOnASecondPageWithTheSameTotal)
{
    // Amounts 10, 20 … 90, one group each, so nine separate lines totalling 450.
    for (int k = 1; k <= 9; ++k)
        store({"Taxa " + std::to_string(k), "PV " + std::to_string(k), 0, 0, 0, 10 * k, 0, 0});
    const auto r = read();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->lines.size(), 9u);
    EXPECT_EQ(r->lines[0].claim, "Taxa 1 - PV 1");
    EXPECT_EQ(r->pageCount(), 2u);
    // Eight lines fit a page; the ninth goes to page two, and totals() still covers all nine.
    EXPECT_EQ(r->pageLines(0).size(), 8u);
    ASSERT_EQ(r->pageLines(1).size(), 1u);
    EXPECT_EQ(r->pageLines(1)[0].claim, "Taxa 9 - PV 9");
    EXPECT_EQ(r->totals().total(), 450);
}

TEST_F(ReceiptContentTest, PersonKindDecidesWhichCodeIsShown)
{
    struct Case {
        const char *tipf;
        const char *kind;
        const char *personal;
        const char *fiscal;
    };
    // With TIPF F the CNP is shown as the personal code and " - " as the fiscal code; TIPF J swaps
    // them.
    const Case cases[] = {{"F", "PF", "1800101123456", " - "}, {"J", "PJ", " - ", "1800101123456"}};
    int64_t id = 1;
    for (const auto &c : cases) {
        Row row{"Impozit pe cladiri", "", 0, 0, 0, 50, 0, 0};
        row.tipf = c.tipf;
        row.idchit = id;
        store(row);
        const auto r = read(id++);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->personKind(), c.kind);
        EXPECT_EQ(r->personalCode(), c.personal);
        EXPECT_EQ(r->fiscalCodeOfPayer(), c.fiscal);
    }
}

TEST_F(ReceiptContentTest, SealNoteOnlyForItsTownHall)
{
    store({"Impozit pe cladiri", "", 0, 0, 0, 50, 0, 0});
    // Both spellings of the locality count; DEALU, the stored receipt's own locality, gets no seal
    // note.
    EXPECT_TRUE(read(1, "Duzevud")->sealNote());
    EXPECT_TRUE(read(1, "COMUNA DUZEVUD")->sealNote());
    EXPECT_FALSE(read(1, "DEALU")->sealNote());
}

TEST_F(ReceiptContentTest, DocumentsWithoutReceiptLinesHaveNothingToPrint)
{
    // All three rows share IDCHIT 3 and none has TIP C, so the document has no receipt line; an
    // absent id reads as empty too.
    for (const char *tip : {"O", "N", "V"}) {
        Row row{"Impozit pe cladiri", "", 0, 0, -50, 0, 0, 0};
        row.tip = tip;
        row.idchit = 3;
        store(row);
    }
    EXPECT_FALSE(read(3));
    EXPECT_FALSE(read(99));
}

TEST_F(ReceiptContentTest, CancelledReceiptReprintsWithZeroAmounts)
{
    // A row with every amount zero still gives one line, with total 0.
    store({"Impozit pe cladiri", "", 0, 0, 0, 0, 0, 0});
    const auto r = read();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->lines.size(), 1u);
    EXPECT_EQ(r->lines[0].total(), 0);
}

TEST_F(ReceiptContentTest, TextListsLinesAndTotals)
{
    store({"Impozit pe cladiri", "", 100, 10, 0, 150, 10, 0});
    store({"Salubritate", "Contract 4", 0, 0, 0, 60, 0, 0});
    const auto text = collections::receiptText(*read());
    // Tab-separated: claim, code, current, arrears, increases, reduction, total; store writes
    // 07.01.01 as the code for every row.
    EXPECT_NE(text.find("Impozit pe cladiri - \t07.01.01\t150\t100\t20\t0\t270\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Salubritate - Contract 4\t07.01.01\t60\t0\t0\t0\t60\n"), std::string::npos) << text;
    // The totals line adds the columns: current 150 + 60 = 210, and total 270 + 60 = 330.
    EXPECT_NE(text.find("T O T A L\t\t210\t100\t20\t0\t330\n"), std::string::npos) << text;
}

} // namespace
} // namespace kadrela::testing
