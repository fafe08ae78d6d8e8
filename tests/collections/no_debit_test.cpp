// Payments without debit and the household search.

#include "collections/household_search.h"
#include "collections/no_debit.h"
#include "desk_fixture.h"

namespace kadrela::testing {
namespace {

class NoDebitTest : public DeskFixture {
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        // CODCLF is what a natural-person line stores and CODCLJ what a legal-person line stores:
        // with these codes, Salubritate is stored as 36.02.06 with TIPF F and as 36.02.07 with
        // TIPF J.
        addCode("Salubritate", "36.02.06", "36.02.07", "T");
        addCode("Taxa pasune", "36.02.50", "36.02.51", "T");
        addCode("Impozit pe cladiri", "07.01.01", "07.01.02", "I");
    }
    collections::NoDebitDocument document()
    {
        // Each call builds a new document with the same date, titular and address, so a test can
        // change one field and see the single refusal that change causes.
        collections::NoDebitDocument d(dataDir(), {"ADMIN", "L-7"}, ui);
        d.date = day("12.06.2013");
        d.setTitular("POPA DAN");
        d.address = "STR. LUNGA 3";
        return d;
    }
    std::string rows()
    {
        std::string out;
        // Only these columns of every stored row, ordered by IDCHIT and then GRUPA: one text line
        // per stored line, with fields joined by "|".
        auto rs = db.query("SELECT IDCHIT, IDGOS, IDANUL, SERIA, NR, GRUPA, CODCLAS, TIPF, PLATNUME, CURENT, TOTAL, TIP FROM "
                           + table("Chitante.dbf") + " ORDER BY IDCHIT, GRUPA");
        // The isEmpty check ends the walk at once when the table holds no row.
        for (rs.first(); !rs.isEmpty() && !rs.eof(); rs.next()) {
            for (int c = 0; c < rs.columnCount(); ++c)
                out += (c ? "|" : "") + rs.text(rs.columnName(c));
            out += "\n";
        }
        return out;
    }
};

TEST_F(NoDebitTest, ReceiptOfTwoClaimsIsOneDocumentWithTheNumberTakenAtStoring)
{
    auto d = document();
    EXPECT_EQ(d.seriesLabel(), "Chitanta seria");
    EXPECT_EQ(d.seriesShown(), "AB");
    EXPECT_EQ(d.numberShown(), 41);
    ASSERT_TRUE(d.addLine("Salubritate", "  luna mai ", 60));
    ASSERT_TRUE(d.addLine("Taxa pasune", "", 40));
    EXPECT_EQ(d.total(), 100);
    // Another workstation takes number 41 meanwhile: this document gets the next one.
    ini().write("ADMIN", "CHIT", "42");
    // The payer typed after the lines still reaches them.
    d.payer = "POPA  ANA";
    // The number comes from the settings when the document is stored, not when it is shown: 41 was
    // shown, but the counter read 42 by then, so the document is 42 and the counter moves on to
    // 43.
    const auto stored = d.store();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->number, 42);
    // Both lines carry IDGOS and IDANUL -1 and share IDCHIT 500. The payer's two inner blanks come
    // out as one, and TOTAL equals CURENT on each line.
    EXPECT_EQ(rows(), "500|-1|-1|AB|42|Salubritate|36.02.06|F|POPA ANA|60|60|C\n"
                      "500|-1|-1|AB|42|Taxa pasune|36.02.50|F|POPA ANA|40|40|C\n");
    EXPECT_EQ(number("SELECT DENUM FROM " + table("Chitante.dbf") + " WHERE GRUPA=\"Salubritate\""), 0);
    EXPECT_EQ(ini().read("ADMIN", "CHIT"), "43");
}

TEST_F(NoDebitTest, PaymentOutCarriesTheSignOfAPaymentOrderAndTheSharedNumber)
{
    // The payment-order counter is kept under SERVER/OP, apart from the ADMIN receipt counter,
    // which stays at 41 below.
    ini().write("SERVER", "OP", "17");
    auto d = document();
    d.setKind(collections::NoDebitKind::Payment);
    EXPECT_EQ(d.seriesLabel(), "O.P. seria");
    EXPECT_EQ(d.seriesShown(), "");
    EXPECT_EQ(d.numberShown(), 17);
    ASSERT_TRUE(d.addLine("Salubritate", "", 500));
    const auto stored = d.store();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->number, 17);
    // A payment stores its amount with the sign turned (500 becomes -500), a series of " -" and
    // TIP O where a receipt has C.
    EXPECT_EQ(rows(), "500|-1|-1| -|17|Salubritate|36.02.06|F|POPA DAN|-500|-500|O\n");
    EXPECT_EQ(ini().read("SERVER", "OP"), "18");
    EXPECT_EQ(ini().read("ADMIN", "CHIT"), "41") << "a payment takes no receipt number";
    EXPECT_TRUE(ui.messages.empty());

    // The counter set back by hand: the stored number is stepped over.
    ini().write("SERVER", "OP", "17");
    auto again = document();
    again.setKind(collections::NoDebitKind::Payment);
    ASSERT_TRUE(again.addLine("Salubritate", "", 10));
    EXPECT_EQ(again.store()->number, 18);
}

TEST_F(NoDebitTest, LegalPersonLinesKeepTheCodeOfWhenTheyWereAdded)
{
    auto d = document();
    d.legalPerson = true;
    // legalPerson is read when addLine runs, so the first line keeps the J code even though the
    // flag is off again at store.
    ASSERT_TRUE(d.addLine("Salubritate", "", 60));
    d.legalPerson = false;
    ASSERT_TRUE(d.addLine("Taxa pasune", "", 40));
    ASSERT_TRUE(d.store());
    EXPECT_EQ(rows(), "500|-1|-1|AB|41|Salubritate|36.02.07|J|POPA DAN|60|60|C\n"
                      "500|-1|-1|AB|41|Taxa pasune|36.02.50|F|POPA DAN|40|40|C\n");
}

TEST_F(NoDebitTest, RefusalsInOrderStoreNothing)
{
    struct Case {
        const char *name;
        std::function<void(collections::NoDebitDocument &)> change;
        const char *field;
        const char *text;
    };
    // Each case breaks one field of an otherwise valid document, so exactly one problem is
    // expected, naming that field.
    const Case cases[] = {
        {"no line", [](auto &d) { d.removeLine(0); }, "Grid", "Nu aveti nimic pe chitanta!"},
        {"no titular", [](auto &d) { d.setTitular("   "); }, "NUMEP", "Nu ati specificat Titularul!"},
        {"bad code", [](auto &d) { d.cnp = "1800101123457"; }, "CNP", "C.N.P. incorect!"},
        {"no address", [](auto &d) { d.address = " "; }, "Adresa", "Lipseste adresa!"},
        {"no payer", [](auto &d) { d.payer = ""; }, "Platitor", "Lipseste numele platitorului!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ui.fieldProblems.clear();
        auto d = document();
        ASSERT_TRUE(d.addLine("Salubritate", "", 60));
        c.change(d);
        EXPECT_FALSE(d.store());
        ASSERT_EQ(ui.fieldProblems.size(), 1u);
        EXPECT_EQ(ui.fieldProblems[0], (std::pair<std::string, std::string>{c.field, c.text}));
    }
    // No refused store wrote a row or moved the receipt counter.
    EXPECT_EQ(count("Chitante.dbf"), 0);
    EXPECT_EQ(ini().read("ADMIN", "CHIT"), "41");

    // A blank code is accepted, a valid one too.
    auto d = document();
    // This code differs from the refused one only in its last digit.
    d.cnp = "1800101123450";
    ASSERT_TRUE(d.addLine("Salubritate", "", 60));
    EXPECT_TRUE(d.store());
}

TEST_F(NoDebitTest, LineChecksAndRemoval)
{
    auto d = document();
    EXPECT_FALSE(d.addLine("Salubritate", "", 0));
    EXPECT_FALSE(d.addLine("  ", "", 10));
    EXPECT_FALSE(d.removeLine(0));
    // Each refused call adds one field problem, in the order of the calls; removing from an empty
    // document is refused too.
    EXPECT_EQ(ui.fieldProblems, (std::vector<std::pair<std::string, std::string>>{
                                    {"Suma", "Nu ati trecut suma!"}, {"Grupa", "Nu ales grupa!"}, {"Grid", "Nu aveti ce sterge!"}}));
    ASSERT_TRUE(d.addLine("Salubritate", "", 10));
    ASSERT_TRUE(d.addLine("Taxa pasune", "", 20));
    ASSERT_TRUE(d.removeLine(0));
    ASSERT_EQ(d.lines().size(), 1u);
    EXPECT_EQ(d.lines()[0].grupa, "Taxa pasune");
    EXPECT_EQ(d.lines()[0].nrcrt, 2);
    EXPECT_EQ(d.total(), 20);
    EXPECT_EQ(d.claims(), (std::vector<std::string>{"Salubritate", "Taxa pasune"}));
}

TEST_F(NoDebitTest, SearchFiltersTheCopyTakenAtStart)
{
    db.execute("INSERT INTO " + table("Gospodar.dbf") + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP) VALUES "
               "(8, \"LUNCA\", \"12\", \"ANDREI MARIA\", \"2800101123456\", \"STR. MICA 2\", \"FIZICA\"),"
               "(9, \"DEALU\", \"3\", \"AGRO SRL\", \"123456\", \"STR. MARE 9\", \"JURIDICA\")");
    // The search is built before household 10 is inserted; the results below never include 10, so
    // the search answers from the rows it read when it was made.
    const collections::HouseholdSearch search(dataDir());
    db.execute("INSERT INTO " + table("Gospodar.dbf") + " (IDGOS, SATUL, ROL, NUMEP) VALUES (10, \"DEALU\", \"4\", \"POP NOU\")");
    // Filters as locality, name, CNP, ROL, address, legal form.
    const auto ids = [&](collections::SearchFilter f) {
        std::vector<int64_t> out;
        for (const auto &r : search.find(f))
            out.push_back(r.idgos);
        return out;
    };
    using V = std::vector<int64_t>;
    // Sorted by name: AGRO SRL (9), ANDREI MARIA (8), POP ION (7).
    EXPECT_EQ(ids({}), (V{9, 8, 7})) << "ordered by name; the household added later is not there";
    EXPECT_EQ(ids({"", "mari", "", "", "", ""}), (V{8}));
    EXPECT_EQ(ids({"dealu", "", "", "", "", ""}), (V{9, 7}));
    EXPECT_EQ(ids({"", "", "28", "", "", ""}), (V{8}));
    // ROL "1" finds nothing although household 8 has ROL "12", so ROL must match whole: "3" finds
    // only 9.
    EXPECT_EQ(ids({"", "", "", "3", "", ""}), (V{9}));
    EXPECT_EQ(ids({"", "", "", "1", "", ""}), (V{}));
    // Both STR. MARE 1 (7) and STR. MARE 9 (9) match the address text.
    EXPECT_EQ(ids({"", "", "", "", "STR. MARE", ""}), (V{9, 7}));
    EXPECT_EQ(ids({"DEALU", "", "", "", "", "FIZICA"}), (V{7}));
    // Each locality once, sorted.
    EXPECT_EQ(search.localities(), (std::vector<std::string>{"DEALU", "LUNCA"}));
}

} // namespace
} // namespace kadrela::testing
