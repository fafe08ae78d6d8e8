// The collection operation on a small data folder: the stored document, the snapshots, the
// new balances, the collector's counter, the refusals and the line correction.

#include "collections/claim_add.h"
#include "collections/collection.h"
#include "desk_fixture.h"

#include <gtest/gtest.h>

namespace kadrela::collections {
namespace {

using testing::day;

// Runs the collection desk on a small data folder and checks what it stores. SetUp gives three
// groups their classification codes, and "Amenzi" gets an empty first code. Each test adds balance
// rows through the fixture and opens a fresh desk with openDesk. It then types amounts, calls
// operate() to build a PendingDocument (null when refused) and confirm() to store it, and checks
// the result. state() dumps every table a collection may write, plus the CHIT counter, so a
// refusal can be proven to change nothing. stored() reads chosen columns of stored receipts back
// as one line per row.
class CollectionTest : public testing::DeskFixture {
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        addCode("Impozit pe cladiri", "07.02.01.01", "07.02.01.02");
        addCode("Impozit pe teren intravilan", "07.02.02.01", "07.02.02.02");
        // The empty first code makes fine lines uncorrectable and unstorable until a test writes
        // CODCLF itself, as the tests at 595 and 769 do.
        addCode("Amenzi", "", "35.02.50");
    }

    std::unique_ptr<CollectionDesk> openDesk(const char *date)
    {
        // Each call builds a new desk for year 2013 and collector ADMIN; "LEG 12" comes back in
        // the stored LEGITIMA column, and open's result is ignored.
        auto desk = std::make_unique<CollectionDesk>(dataDir(), appDir(), 2013, DeskSettings{},
                                                     Collector{"ADMIN", "LEG 12"}, ui);
        desk->open(kIdgos, day(date));
        return desk;
    }

    // Every table the operation may write, as text, to compare before and after.
    std::string state() const
    {
        std::string out;
        // The same seven tables as the kill test, dumped row by row with every column joined by
        // "|".
        for (const char *t : {"SoldCalc.dbf", "Datorii.dbf", "Debit.dbf", "Chitante.dbf", "UndelSold.dbf",
                              "UndelDat.dbf", "UndelDebit.dbf"}) {
            auto rs = db.query(std::string("SELECT * FROM ") + table(t));
            out += t;
            for (rs.first(); !rs.eof(); rs.next()) {
                out += "\n";
                for (int c = 0; c < rs.columnCount(); ++c)
                    out += rs.text(rs.columnName(c)) + "|";
            }
            out += "\n";
        }
        // Appending the CHIT counter makes a refusal that moved the receipt counter fail the
        // comparison as well.
        return out + "CHIT=" + ini().read("ADMIN", "CHIT");
    }

    // The where text is pasted into the query as it is, so callers may add ORDER BY. Columns are
    // joined by single spaces, so an empty first column leaves a leading space, as in " Impozit pe
    // cladiri ..." at 608.
    std::string stored(const std::string &where, const char *fields) const
    {
        auto rs = db.query(std::string("SELECT ") + fields + " FROM " + table("Chitante.dbf") + " WHERE " + where);
        std::string out;
        for (rs.first(); !rs.eof(); rs.next()) {
            for (int c = 0; c < rs.columnCount(); ++c)
                out += (c ? " " : "") + rs.text(rs.columnName(c));
            out += "\n";
        }
        return out;
    }
};

TEST_F(CollectionTest, ReceiptOfTheWorkedGroupOn15May)
{
    // On 15 May the 270 due is split by the stored row below as 100 arrears, 10 increases on them,
    // 150 current and 10 increases, with the reduction of 20 no longer given.
    const int64_t idres = addGroup({.suma = 200, .rest = 150, .reduc = 20, .dator = 100, .major = 10});
    const int64_t other = addGroup({.grupa = "Impozit pe teren intravilan", .suma = 100, .rest = 100, .reduc = 10});
    auto desk = openDesk("15.05.2013");
    ASSERT_EQ(desk->balance().taxes[0].deplata, 270);
    // A double click takes the whole total, a second one gives it back.
    EXPECT_EQ(desk->toggleAmount(CollectionDesk::Grid::Taxes, 0), 270);
    EXPECT_EQ(desk->toggleAmount(CollectionDesk::Grid::Taxes, 0), 0);
    desk->setTaxAmount(0, 270);
    const PendingDocument *doc = desk->operate();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->lines.size(), 1u);
    EXPECT_EQ(doc->lines[0].docjus, "CHITANTA");
    EXPECT_EQ(doc->lines[0].seria, "AB");
    EXPECT_EQ(doc->lines[0].nr, 41);
    EXPECT_EQ(doc->lines[0].codclas, "07.02.01.01");
    EXPECT_EQ(doc->payer, "POP ION");

    // The payer typed as "POP  ANA " is stored as "POP ANA": inner spaces collapsed and the ends
    // trimmed.
    const auto result = desk->confirm({.number = doc->number, .payer = "POP  ANA "});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->idanul, 100);
    EXPECT_EQ(result->idchit, 500);
    EXPECT_EQ(stored("IDCHIT=500", "SERIA, NR, DATAI, GRUPA, CODCLAS, TIPF, PLATNUME, INCANUME, LEGITIMA, RESTANTA,"
                                   " MAJOREST, DEPOZIT, CURENT, MAJOR, REDUCERE, TOTAL, TIP, IDANUL, ROL"),
              "AB 41 15.05.2013 Impozit pe cladiri 07.02.01.01 F POP ANA ADMIN LEG 12 100 10 0 150 10 0 270 C 100 7\n");
    // Storing receipt 41 moves the collector's counter to the next number, 42.
    EXPECT_EQ(ini().read("ADMIN", "CHIT"), "42");
    EXPECT_EQ(count("Jurnal.dbf", "OPERATIE=\"Memorare document\" AND IDGOS=7 AND SERIA=\"AB\" AND NR=41 AND SUMA=270"), 1);
    // The paid group is settled; the other group is rewritten too (REDUC as shown: 0 after 31 March).
    EXPECT_EQ(number("SELECT REST + DATOR + MAJOR + DEPOZ FROM " + table("SoldCalc.dbf") + " WHERE IDRES=" + std::to_string(idres)), 0);
    EXPECT_EQ(number("SELECT REDUC FROM " + table("SoldCalc.dbf") + " WHERE IDRES=" + std::to_string(other)), 0);
    // The snapshots keep both rows as they were.
    EXPECT_EQ(number("SELECT SUM(REST) FROM " + table("UndelSold.dbf") + " WHERE IDANUL=100 AND IDGOS=7"), 250);
    EXPECT_EQ(number("SELECT SUM(REDUC) FROM " + table("UndelSold.dbf") + " WHERE IDANUL=100"), 30);
    // The balance is computed again.
    EXPECT_EQ(desk->balance().taxes[0].deplata, 0);
    EXPECT_FALSE(desk->pending());
}

TEST_F(CollectionTest, ReductionGrantedOnceAndTaxesFinesAndDebitChangesSettled)
{
    // On 15 March the reduction still applies, so the 180 typed is the whole 200 less 20.
    addGroup({.suma = 200, .rest = 200, .reduc = 20});
    const int64_t iddat = addClaimRow("Amenzi", 50, 30, 0, "PV 7");
    // The debit change's 104 due is its 100 plus 4 of increases, stored as CURENT 100 and MAJOR 4.
    const int64_t iddeb = addDebitRow("Impozit pe cladiri", "Cumparare", 100, "01.01.2013", "Contract 9");
    auto desk = openDesk("15.03.2013");
    desk->setTaxAmount(0, 180);
    desk->setClaimAmount(0, 60);
    ASSERT_EQ(desk->balance().debits[0].deplata, 104);
    desk->setDebitAmount(0, 104);
    // The fine's code is written after the amounts are typed but before operate, so the line finds
    // its account when the document is built.
    db.execute("UPDATE " + table("CODCL.dbf") + " SET CODCLF=\"35.02.50\" WHERE GRUPA=\"Amenzi\"");
    ASSERT_TRUE(desk->operate());
    ASSERT_TRUE(desk->confirm({.number = 41, .payer = "POP ION"}));
    EXPECT_EQ(stored("IDCHIT=500 ORDER BY DENUM, GRUPA", "DENUM, GRUPA, RESTANTA, CURENT, MAJOR, REDUCERE, TOTAL"),
              " Impozit pe cladiri 0 200 0 20 180\n"
              "Contract 9 Impozit pe cladiri 0 100 4 0 104\n"
              "PV 7 Amenzi 30 30 0 0 60\n");
    // The claim row of 50 current and 30 arrears is paid 60: the 30 arrears go first, then 30 of
    // the current, which leaves SUMA 20.
    EXPECT_EQ(number("SELECT SUMA FROM " + table("Datorii.dbf") + " WHERE IDDAT=" + std::to_string(iddat)), 20);
    EXPECT_EQ(number("SELECT SUMAC FROM " + table("Debit.dbf") + " WHERE IDDEB=" + std::to_string(iddeb)), 0);
    // The claim snapshot keeps 50 + 30 = 80 and the debit snapshot keeps SUMAC 100 as they were
    // before payment.
    EXPECT_EQ(number("SELECT SUMA + REST FROM " + table("UndelDat.dbf") + " WHERE IDANUL=100"), 80);
    EXPECT_EQ(number("SELECT SUMAC FROM " + table("UndelDebit.dbf") + " WHERE IDANUL=100"), 100);

    // A later receipt in the same year finds the reduction granted.
    db.execute("UPDATE " + table("SoldCalc.dbf") + " SET REST=200, REDUC=20");
    auto again = openDesk("20.03.2013");
    EXPECT_EQ(again->balance().taxes[0].red1, 0);
}

TEST_F(CollectionTest, AccountingNotePaymentOrderAndTransfer)
{
    // The first group holds only a credit of 80, the second owes 100.
    addGroup({.suma = 0, .depoz = 80});
    addGroup({.grupa = "Impozit pe teren intravilan", .suma = 100, .rest = 100});
    {
        auto desk = openDesk("15.05.2013");
        // Taking 50 from the credit and putting 50 on the other group nets to 0. That makes an
        // accounting note ("N.C.") with no receipt number, so the number 12 is typed at
        // confirmation.
        desk->setTaxAmount(0, -50);
        desk->setTaxAmount(1, 50);
        const auto *doc = desk->operate();
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->lines[0].docjus, "N.C.");
        EXPECT_EQ(doc->lines[0].nr, 0);
        ASSERT_TRUE(desk->confirm({.number = 12, .payer = "POP ION"}));
    }
    // 50 of the 100 due, 2 of them the increase on the overdue first instalment (50 of it).
    EXPECT_EQ(stored("TIP=\"N\" ORDER BY GRUPA", "SERIA, NR, GRUPA, DEPOZIT, CURENT, MAJOR, TOTAL"),
              " - 12 Impozit pe cladiri -50 0 0 -50\n - 12 Impozit pe teren intravilan 0 48 2 50\n");
    {
        auto desk = openDesk("15.05.2013");
        // Only 80 - 50 = 30 of credit remains, so -100 is cut to -30 and stored as a payment order
        // (TIP "O").
        EXPECT_EQ(desk->setTaxAmount(0, -100), -30); // no further than the credit
        ASSERT_TRUE(desk->operate());
        ASSERT_TRUE(desk->confirm({.number = 13, .payer = "POP ION"}));
    }
    EXPECT_EQ(stored("TIP=\"O\"", "NR, DEPOZIT, TOTAL"), "13 -30 -30\n");
    {
        auto desk = openDesk("15.05.2013");
        desk->setTaxAmount(1, 50);
        ASSERT_TRUE(desk->operate());
        // The virament flag turns the same kind of document into a transfer (TIP "V") under the
        // typed number 777.
        const auto doc = desk->confirm({.virament = true, .number = 777, .payer = "POP ION"});
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->kind, DocumentKind::Transfer);
    }
    EXPECT_EQ(stored("TIP=\"V\"", "SERIA, NR, CURENT"), " - 777 50\n");
    // None of the three documents is a receipt, so CHIT stays at 41 and the credit ends at 80 - 50
    // - 30 = 0.
    EXPECT_EQ(ini().read("ADMIN", "CHIT"), "41"); // no receipt among them
    EXPECT_EQ(number("SELECT DEPOZ FROM " + table("SoldCalc.dbf") + " WHERE GRUPA=\"Impozit pe cladiri\""), 0);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(CollectionTest, RefusalsChangeNothing)
{
    addGroup({.suma = 200, .rest = 150, .dator = 100, .major = 10});
    addGroup({.grupa = "Impozit pe teren intravilan", .suma = 100, .rest = 100});
    // Row 2 is this group's credit of 60. Having no budget code, it triggers the "no budget code"
    // case.
    addGroup({.grupa = "Impozit pe mijloace de transport", .depoz = 60}); // no budget code, a credit
    // A receipt AB 30 stored for another household and roll 1234, for the duplicate case that
    // types number 30.
    db.execute("INSERT INTO " + table("Chitante.dbf") + " (IDCHIT, IDGOS, SERIA, NR, ROL) VALUES (1, 99, \"AB\", 30, \"1234\")");
    const std::string before = state();

    struct Case {
        const char *what;
        std::vector<std::pair<size_t, int64_t>> amounts;
        Confirmation choice;
        const char *closedYear;
        std::string title, message, field;
    };
    const Case cases[] = {
        {"nothing typed", {}, {}, nullptr, "Operare", "Nu aveti nimic operat!", ""},
        {"note that does not close", {{0, 50}, {2, -40}}, {}, nullptr, "Operare", "Nota contabila nu se inchide cu 0!", ""},
        {"closed year", {{0, 50}}, {.number = 42, .payer = "X"}, "2013", "Memorare chitanta",
         "Anul 2013 este inchis!\rNu mai puteti lucra in el! Adios...", ""},
        {"number 0", {{0, 50}}, {.number = 0, .payer = "X"}, "2012", "", "Numar incorect!", "NumarC"},
        {"no payer", {{0, 50}}, {.number = 42, .payer = "   "}, nullptr, "", "Nu ati scris Platitorul!", "PlatitorE"},
        {"no budget code", {{2, -30}}, {.number = 42, .payer = "X"}, nullptr, "",
         "Nu aveti Contul la Impozit pe mijloace de transport!\rApasati pe butonul Coduri clasificare si adaugati-l!",
         "FCHITGrid"},
        {"receipt number typed, stored at another roll", {{0, 50}}, {.number = 30, .payer = "X"}, nullptr,
         "Verificare de dubluri",
         "Mai exista chitanta aceasta la  ROL 1234 !\rContactati Operatorul de ROL sau Administratorul sa va modifice "
         "numarul chitantei!",
         ""},
    };
    for (const auto &c : cases) {
        ui.messages.clear();
        ui.fieldProblems.clear();
        // Cases without a closed year keep ANINCHIS empty, as reset at 713 after each case.
        if (c.closedYear)
            ini().write("VARIABILE", "ANINCHIS", c.closedYear);
        auto desk = openDesk("15.05.2013");
        for (const auto &[row, amount] : c.amounts)
            desk->setTaxAmount(row, amount);
        const PendingDocument *doc = desk->operate();
        // confirm is tried only when operate produced a document; it must then refuse.
        if (doc) {
            EXPECT_FALSE(desk->confirm(c.choice)) << c.what;
        }
        // A case either shows one message box or flags one form field, named by field.
        if (c.field.empty()) {
            ASSERT_EQ(ui.messages.size(), 1u) << c.what;
            EXPECT_EQ(ui.messages[0].title, c.title) << c.what;
            EXPECT_EQ(ui.messages[0].text, c.message) << c.what;
        } else {
            ASSERT_EQ(ui.fieldProblems.size(), 1u) << c.what;
            EXPECT_EQ(ui.fieldProblems[0], std::make_pair(c.field, std::string(c.message))) << c.what;
        }
        // The dump includes CHIT, so this proves no table and no counter was written by the
        // refusal.
        EXPECT_EQ(state(), before) << c.what;
        ini().write("VARIABILE", "ANINCHIS", "");
        // Cancelled in the confirmation window: nothing stored either.
        desk->cancel();
        EXPECT_FALSE(desk->pending());
    }
    EXPECT_EQ(state(), before);
}

// The number the confirmation shows is a proposal: kept, the receipt takes the next free
// number when it is stored; typed over, the typed number is stored, or refused when it
// was taken in the meantime.
TEST_F(CollectionTest, ReceiptNumberIsTakenWhenStored)
{
    addGroup({.suma = 200, .rest = 200});
    // Each call opens a new desk, collects 10 and lets number() choose the confirmed number from
    // the one shown.
    const auto receipt = [&](const std::function<int64_t(int64_t shown)> &number) -> std::optional<StoredDocument> {
        auto desk = openDesk("15.05.2013");
        desk->setTaxAmount(0, 10);
        const PendingDocument *doc = desk->operate();
        EXPECT_TRUE(doc);
        return desk->confirm({.number = number(doc->number), .payer = "X"});
    };
    const auto storedElsewhere = [&](int64_t nr) {
        // Inserts a receipt of series AB with the given number for another household, as another
        // workstation would store it.
        db.execute("INSERT INTO " + table("Chitante.dbf") + " (IDCHIT, IDGOS, SERIA, NR, ROL) VALUES (" + std::to_string(nr)
                   + ", 99, \"AB\", " + std::to_string(nr) + ", \"1234\")");
    };

    // Another workstation stores 41 and 42 while the window shows 41.
    auto stored = receipt([&](int64_t shown) {
        EXPECT_EQ(shown, 41);
        storedElsewhere(41);
        storedElsewhere(42);
        return shown;
    });
    ASSERT_TRUE(stored);
    // 41 and 42 were taken after 41 was shown, so the kept proposal is stored as the next free
    // number, 43, and the counter becomes 44.
    EXPECT_EQ(stored->number, 43);
    EXPECT_EQ(count("Chitante.dbf", "IDGOS=7 AND NR=43"), 1);
    EXPECT_EQ(ini().read("ADMIN", "CHIT"), "44");

    // Typed by hand: stored as typed, the counter left where it was.
    stored = receipt([](int64_t) { return 60; });
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->number, 60);
    // A typed number differing from the proposal is stored as typed and the counter stays at 44.
    EXPECT_EQ(ini().read("ADMIN", "CHIT"), "44");

    // Typed by hand and taken meanwhile: refused, nothing stored.
    ui.messages.clear();
    stored = receipt([&](int64_t) {
        storedElsewhere(70);
        return 70;
    });
    EXPECT_FALSE(stored);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Verificare de dubluri");
    // Only the receipts 43 and 60 belong to household 7; the refused 70 added nothing.
    EXPECT_EQ(count("Chitante.dbf", "IDGOS=7"), 2);
}

TEST_F(CollectionTest, LineCorrectionChangesOnlyTheChosenLine)
{
    addGroup({.suma = 200, .rest = 150, .dator = 100, .major = 10});
    addClaimRow("Amenzi", 50, 0, 0, "PV 1");
    addClaimRow("Amenzi", 40, 0, 0, "PV 2");
    auto desk = openDesk("15.05.2013");
    desk->setTaxAmount(0, 270);
    desk->setClaimAmount(0, 50);
    desk->setClaimAmount(1, 40);
    const PendingDocument *doc = desk->operate();
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->lines.size(), 3u); // order DENUM, GRUPA: the tax group, PV 1, PV 2
    EXPECT_EQ(doc->lines[1].denum, "PV 1");

    // Amenzi has no code for natural persons: only the taxes may be corrected here.
    EXPECT_FALSE(desk->correctLine(1, {.restanta = 50}));
    EXPECT_EQ(ui.messages.back().text, "De aici puteti modifica numai impozitele!\r"
                                       "Pentru alte taxe si amenzi, folositi butonul \"Modificare taxa / amenda\"\r"
                                       "sau verificati daca ati trecut conturile la impozite !");
    // The parts must still make the line's total.
    EXPECT_FALSE(desk->correctLine(0, {.restanta = 100, .curent = 100}));
    EXPECT_EQ(ui.messages.back().text, "Suma totala incasata trebuie sa fie 270!\rAcum aveti suma 200. Mai studiati problema...");
    EXPECT_TRUE(desk->correctLine(0, {.restanta = 110, .curent = 160}));
    db.execute("UPDATE " + table("CODCL.dbf") + " SET CODCLF=\"35.02.50\" WHERE GRUPA=\"Amenzi\"");
    // After the code is written, reloadCodes lets the fine line be corrected, here moving PV 1's
    // 50 into MAJOREST.
    desk->reloadCodes();
    EXPECT_TRUE(desk->correctLine(1, {.majorest = 50}));
    ASSERT_TRUE(desk->confirm({.number = 41, .payer = "POP ION"}));
    EXPECT_EQ(stored("IDCHIT=500 ORDER BY DENUM", "DENUM, RESTANTA, MAJOREST, CURENT, MAJOR, TOTAL"),
              " 110 0 160 0 270\nPV 1 0 50 0 0 50\nPV 2 0 0 40 0 40\n");
}

TEST_F(CollectionTest, ReceiptRowsAddUpUnderSuppressedIncreases)
{
    // With NOTAX set no increases are charged, even in October: 250 is just the 100 arrears and
    // 150 current.
    setHousehold("NOTAX=\"DA\"");
    addGroup({.suma = 200, .rest = 150, .dator = 100, .major = 10});
    auto desk = openDesk("15.10.2013");
    EXPECT_EQ(desk->balance().taxes[0].deplata, 250);
    desk->setTaxAmount(0, 250);
    ASSERT_TRUE(desk->operate());
    ASSERT_TRUE(desk->confirm({.number = 41, .payer = "POP ION"}));
    EXPECT_EQ(stored("IDCHIT=500", "RESTANTA, MAJOREST, CURENT, MAJOR, TOTAL"), "100 0 150 0 250\n");
    // Every stored row must still have TOTAL equal to its parts with the reduction taken off.
    EXPECT_EQ(number("SELECT COUNT(*) FROM " + table("Chitante.dbf")
                     + " WHERE TOTAL<>RESTANTA+MAJOREST+DEPOZIT+CURENT+MAJOR-REDUCERE"),
              0);
}

TEST_F(CollectionTest, AddedClaimCarriesItsReductionPercentAndIsCollectable)
{
    addCode("Salubritate", "36.02.05", "36.02.05", "T");
    auto desk = openDesk("15.05.2013");
    struct Case {
        int64_t current, arrears, reduction;
        bool accepted;
        int64_t reducp;
    };
    // A reduction of 7 on a current 50 is kept as 14 percent; a reduction alone gives 0 instead of
    // dividing by zero. Current and arrears together, or no amount at all, are refused.
    const Case cases[] = {
        {50, 0, 0, true, 0},
        {0, 30, 0, true, 0},
        {50, 0, 7, true, 14},
        {0, 0, 5, true, 0}, // a reduction alone: no division by zero
        {50, 30, 0, false, 0},
        {0, 0, 0, false, 0},
    };
    for (const auto &c : cases) {
        // The explanation " PV  9 " is stored as DENUM "PV 9", as the last check shows.
        reg::ClaimForm form{.date = day("02.04.2013"), .claim = "Salubritate", .number = 3, .explanation = " PV  9 ",
                            .current = base::Decimal::fromInt(c.current), .arrears = base::Decimal::fromInt(c.arrears),
                            .reduction = base::Decimal::fromInt(c.reduction)};
        const auto id = desk->addClaim(form);
        ASSERT_EQ(id.has_value(), c.accepted) << c.current << "/" << c.arrears;
        if (id) {
            EXPECT_EQ(number("SELECT REDUCP FROM " + table("Datorii.dbf") + " WHERE IDDAT=" + std::to_string(*id)),
                      c.reducp);
        }
    }
    EXPECT_EQ(ui.fieldProblems.back().second, "Nu puteti adauga si Curent si Restanta simultan!");
    EXPECT_EQ(ui.messages.back().text, "Nu ati trecut nici o suma!");
    // The balance was computed again: the four claims are there to be paid (the reduction
    // alone shows -5).
    ASSERT_EQ(desk->balance().claims.size(), 4u);
    // The claim added with only a reduction of 5 is the fourth one and shows -5 to pay.
    EXPECT_EQ(desk->balance().claims[3].deplata, -5);
    desk->setClaimAmount(0, 50);
    ASSERT_TRUE(desk->operate());
    ASSERT_TRUE(desk->confirm({.number = 41, .payer = "POP ION"}));
    EXPECT_EQ(stored("IDCHIT=500", "GRUPA, DENUM, CODCLAS, CURENT, TOTAL"), "Salubritate PV 9 36.02.05 50 50\n");
}

} // namespace
} // namespace kadrela::collections
