// The documents' balance and the payment notices made from it.

#include "documents_fixture.h"

#include "documents/doc_balance.h"
#include "documents/payment_notices.h"
#include "documents/rtf_replace.h"
#include "storage/templates/rtf_templates.h"

namespace kadrela::documents {
namespace {

using testing::day;
using testing::readFile;
using testing::writeFile;

constexpr int Year = 2013;
const std::string Buildings = "Impozit pe cladiri";
const std::string Land = "Impozit pe teren intravilan";

TEST(LateIncreaseTest, MonthChangesAndTheDailyRateBeforeJuly2010)
{
    const struct {
        int64_t amount;
        const char *due;
        const char *on;
        int64_t increase;
    } cases[] = {
        {1000, "31.03.2013", "31.03.2013", 0},   {1000, "31.03.2013", "01.04.2013", 20},
        {1000, "31.03.2013", "30.04.2013", 20},  {1000, "31.03.2013", "02.05.2013", 40},
        {1000, "31.03.2013", "31.12.2013", 180}, {500, "01.01.2013", "31.01.2013", 0},
        {500, "01.01.2013", "01.02.2013", 10},   {1000, "01.06.2010", "01.08.2010", 70}, // 2% + 30 x 0.1%, then 2%
        {1000, "01.06.2010", "20.06.2010", 19},  {-5, "01.01.2013", "01.05.2013", 0},
    };
    // Each change of month after the due date adds 2% of the amount: 1000 due 31.03.2013 gives 20
    // from 01.04 to 30.04, 40 on 02.05 and 9 x 20 = 180 by 31.12. Before July 2010 days count at
    // 0.1%: 19 days after 01.06.2010 give 19. A negative amount gets nothing.
    for (const auto &c : cases)
        EXPECT_EQ(lateIncrease(c.amount, day(c.due), day(c.on)), c.increase) << c.amount << " " << c.due << " " << c.on;
    // With the fourth argument set, the same nine-month case gives no increase.
    EXPECT_EQ(lateIncrease(1000, day("31.03.2013"), day("31.12.2013"), true), 0);
}

class DocBalanceTest : public testing::DocumentsFixture {};

TEST_F(DocBalanceTest, WorkedGroupOnThreeDates)
{
    household(1, "Bran", "1", "POP ION");
    taxGroup(11, 1, "Bran", Buildings, 200, 150, 20, 100, 0, 10);
    const struct {
        const char *on;
        bool noReduction;
        int64_t cur1, red1, major1, deplata;
    } cases[] = {
        {"15.03.2013", false, 130, 20, 14, 244}, {"15.05.2013", false, 150, 0, 20, 270},
        {"15.10.2013", false, 150, 0, 37, 287},  {"15.03.2013", true, 150, 0, 14, 264},
        {"15.05.2013", true, 150, 0, 20, 270},   {"15.10.2013", true, 150, 0, 37, 287},
    };
    for (const auto &c : cases) {
        DocBalanceOptions options;
        options.noReduction = c.noReduction;
        // Arrears stay 100 on every date. On 15.03 the reduction of 20 leaves 130 current, so 100
        // + 130 + 14 = 244; by 15.05 the reduction is gone, 100 + 150 + 20 = 270; by 15.10 the
        // increases reach 37, giving 287. With noReduction the March figure is 100 + 150 + 14 =
        // 264.
        const DocBalanceResult r = DocBalance(data, Year, 1, options, day(c.on));
        ASSERT_EQ(r.taxes.size(), 1u);
        const TaxGroupLine &t = r.taxes[0];
        EXPECT_EQ(t.RAM1, 100) << c.on;
        EXPECT_EQ(t.CUR1, c.cur1) << c.on;
        EXPECT_EQ(t.RED1, c.red1) << c.on;
        EXPECT_EQ(t.MAJOR1, c.major1) << c.on;
        EXPECT_EQ(t.DEPLATA, c.deplata) << c.on;
        EXPECT_EQ(r.total, c.deplata) << c.on;
    }
}

TEST_F(DocBalanceTest, ReductionOnlyForNaturalPersonsWithoutExemption)
{
    household(1, "Bran", "1", "SC ALFA SRL", "", "JURIDICA");
    taxGroup(11, 1, "Bran", Buildings, 200, 200, 20);
    taxGroup(12, 1, "Bran", Land, 100, 100, 10, 0, 0, 0, 100);
    DocBalanceOptions legal;
    legal.naturalPerson = false;
    // With naturalPerson cleared no reduction is taken, so all 200 is current; the exempted land
    // group moves its 100 to SCUT1 and has nothing current.
    const DocBalanceResult r = DocBalance(data, Year, 1, legal, day("01.03.2013"));
    EXPECT_EQ(r.taxes[0].RED1, 0);
    EXPECT_EQ(r.taxes[0].CUR1, 200);
    EXPECT_EQ(r.taxes[1].CUR1, 0); // exempted
    EXPECT_EQ(r.taxes[1].SCUT1, 100);
    DocBalanceOptions natural;
    // Default options take the reduction: 200 - 20 = 180; the exempted group still gets none.
    const DocBalanceResult n = DocBalance(data, Year, 1, natural, day("01.03.2013"));
    EXPECT_EQ(n.taxes[0].RED1, 20);
    EXPECT_EQ(n.taxes[0].CUR1, 180);
    EXPECT_EQ(n.taxes[1].RED1, 0);
}

TEST_F(DocBalanceTest, FeesAndDebitChangesAndTheExemptionFromIncreases)
{
    household(1, "Bran", "1", "POP ION", "", "FIZICA", "DA");
    taxGroup(11, 1, "Bran", Buildings, 200, 200, 0, 100, 0, 10);
    owed(21, 1, "Bran", "Salubritate", "Gunoi", 60, 15, 5);
    owed(22, 1, "Bran", "Iluminat", "Iluminat", 0, 0, 0);        // nothing owed: left out
    owed(23, 1, "Bran", Buildings, "Cladire", 0, 0, 0, 120, "mp"); // a tax group's detail: not a fee
    debit(31, 1, "Cumparare", 100, "31.03.2013");
    debit(32, 1, "Vanzare", 50, "31.03.2013");
    debit(33, 1, "Majorare", -20, "31.03.2013");
    DocBalanceOptions options;
    options.noIncreases = true;
    const DocBalanceResult r = DocBalance(data, Year, 1, options, day("15.05.2013"));
    ASSERT_EQ(r.fees.size(), 1u);
    // The fee's current amount is 60 less its reduction of 5, and with the 15 left from before it
    // makes 55 + 15 = 70.
    EXPECT_EQ(r.fees[0].CUR1, 55);
    EXPECT_EQ(r.fees[0].DEPLATA, 70);
    ASSERT_EQ(r.debits.size(), 3u);
    EXPECT_EQ(r.debits[0].MAJOR, 4); // increases on purchases run whatever NOTAX says
    EXPECT_EQ(r.debits[0].DEPLATA, 104);
    // The sale keeps its 50 and the negative entry its -20, neither with an increase.
    EXPECT_EQ(r.debits[1].MAJOR, 0);
    EXPECT_EQ(r.debits[2].MAJOR, 0);
    EXPECT_EQ(r.debits[2].DEPLATA, -20);
    EXPECT_EQ(r.taxes[0].MAJOR1, 0); // neither new nor carried increases
    // noIncreases leaves the tax group with arrears and current only: 100 + 200 = 300.
    EXPECT_EQ(r.taxes[0].DEPLATA, 300);
    EXPECT_EQ(r.total, 70 + 104 + 50 - 20 + 300);
}

TEST_F(DocBalanceTest, WorkingTablesHoldTheLines)
{
    household(1, "Bran", "1", "POP ION");
    taxGroup(11, 1, "Bran", Buildings, 200, 150, 20, 100, 0, 10);
    owed(21, 1, "Bran", "Salubritate", "Gunoi", 60);
    debit(31, 1, "Cumparare", 100, "31.03.2013");
    const DocBalanceResult r = DocBalance(data, Year, 1, {}, day("15.05.2013"));
    // The tax line's 270 read back here is the 15.05 figure of WorkedGroupOnThreeDates.
    const DocBalanceTables t = writeWorkingTables(app, r);
    EXPECT_EQ(t.impTmp.filename(), "ImpTmp0.dbf");
    auto imp = db.query("SELECT GRUPA, CUR1, RAM1, MAJOR1, DEPLATA FROM " + base::quoteSql(t.impTmp.string()));
    imp.first();
    EXPECT_EQ(imp.text("GRUPA"), Buildings);
    EXPECT_EQ(imp.number("DEPLATA"), 270);
    auto deb = db.query("SELECT MAJOR, DEPLATA FROM " + base::quoteSql(t.debTmp.string()));
    deb.first();
    EXPECT_EQ(deb.number("DEPLATA"), 104);
    auto taxe = db.query("SELECT DEPLATA, DINDATA FROM " + base::quoteSql(t.taxeTmp.string()));
    taxe.first();
    EXPECT_EQ(taxe.number("DEPLATA"), 60);
    // The fee created here without a date argument reads back from 01.01.2013.
    EXPECT_EQ(taxe.date("DINDATA")->toString(), "01.01.2013");
    deleteWorkingTables(t);
    // Only the tax table is checked as gone after deleteWorkingTables.
    EXPECT_FALSE(std::filesystem::exists(t.impTmp));
}

// Bracketed placeholders for the notice: group rows 1 and 2, group 1's details in [Detalii1], fees
// in [Taxe] and debit changes in [Debite], every line ending in CRLF.
const std::string NoticeTemplate =
    "{\\rtf1\\ansi\\ansicpg1250\r\n"
    "\\pard Instiintare nr. [Nr] din [Data] [Judet] [PRIMARIA] [CUI]\\par\r\n"
    "[NumeP] [TIPCNP] [CNP] rol [ROL] [Localitate]\\par\r\n"
    "[GRUPA1]: sold [SOLD1] rest [REST1] curent [CURENT1] penal [PENAL1] total [TOTAL1]\\par\r\n"
    "[Detalii1]\\par\r\n"
    "[GRUPA2]: sold [SOLD2] rest [REST2] curent [CURENT2] penal [PENAL2] total [TOTAL2]\\par\r\n"
    "[Taxe]\\par\r\n"
    "[Debite]\\par\r\n"
    "Total de plata [Total] lei\\par\r\n"
    "}\r\n";

class PaymentNoticesTest : public testing::DocumentsFixture {
protected:
    NoticeSelection selection;

    void SetUp() override
    {
        DocumentsFixture::SetUp();
        writeFile(data / "Instiintare.rtf", NoticeTemplate);
        selection.locality = "Bran";
        // The interval 0 to 1 takes every roll, as the third case of RollIntervalIsNumeric shows;
        // notice numbers start at 10.
        selection.firstRoll = 0;
        selection.lastRoll = 1;
        selection.calculationDate = day("15.03.2013");
        selection.firstNumber = 10;
        selection.registrationDate = day("20.02.2013");
    }

    // Gives the filled file's text, or an empty string when generation refuses; the result stays
    // in last for the counts and the output path.
    std::string run()
    {
        const auto r = generatePaymentNotices(ui, data, app, settings, Year, selection);
        if (!r)
            return {};
        last = *r;
        return readFile(r->output);
    }
    NoticeRun last;
};

TEST_F(PaymentNoticesTest, WorkedGroupFiguresOnThreeDates)
{
    household(1, "Bran", "7", "POP ION", "1700101080011");
    taxGroup(11, 1, "Bran", Buildings, 200, 150, 20, 100, 0, 10);
    owed(21, 1, "Bran", Buildings, "Casa", 0, 0, 0, 120.5, "mp");
    owed(22, 1, "Bran", Buildings, "Anexa", 0, 0, 0, 20, "mp");
    const struct {
        const char *on;
        const char *figures;
        const char *total;
    } cases[] = {
        {"15.03.2013", "sold 0 rest 100 curent 150 penal 14 total 264", "Total de plata 264 lei"},
        {"15.05.2013", "sold 0 rest 100 curent 150 penal 20 total 270", "Total de plata 270 lei"},
        {"15.10.2013", "sold 0 rest 100 curent 150 penal 37 total 287", "Total de plata 287 lei"},
    };
    for (const auto &c : cases) {
        selection.calculationDate = day(c.on);
        const std::string out = run();
        // Notices take no reduction: the March figures 150 and 264 are those of DocBalanceTest's
        // noReduction case, not 130 and 244.
        EXPECT_NE(out.find(std::string("Impozit pe cladiri: ") + c.figures), std::string::npos) << c.on << "\n" << out;
        EXPECT_NE(out.find(c.total), std::string::npos) << c.on;
        EXPECT_NE(out.find("Instiintare nr. 10 din 20.02.2013 Brasov Primaria Bran 4384120"), std::string::npos);
        EXPECT_NE(out.find("POP ION C.N.P. 1700101080011 rol 7 Bran"), std::string::npos);
        // Each detail of the group fills [Detalii1] with its name, area and unit, the stored 120.5
        // kept as it is, one per paragraph.
        EXPECT_NE(out.find("Casa   : 120.5mp;\\par\r\nAnexa   : 20mp;\\par"), std::string::npos) << out;
        EXPECT_NE(out.find(" - \\par\r\n - \\par"), std::string::npos); // no fees, no debit changes
        EXPECT_NE(out.find("[GRUPA2]"), std::string::npos);             // a second group the household lacks
    }
    // Each of the three runs opens its output once.
    EXPECT_EQ(ui.opened.size(), 3u);
}

TEST_F(PaymentNoticesTest, NumbersSkipHouseholdsWithNothingToPay)
{
    household(1, "Bran", "1", "ANA");
    household(2, "Bran", "2", "BOGDAN"); // owes nothing
    household(3, "Bran", "3", "CARMEN", "", "JURIDICA");
    household(4, "Bran", "4", "DAN");    // a credit larger than what it owes
    household(5, "Moieciu", "1", "ELENA");
    taxGroup(11, 1, "Bran", Buildings, 100, 100, 0);
    taxGroup(12, 2, "Bran", Buildings, 100, 0, 0);
    owed(21, 3, "Bran", "Salubritate", "Gunoi", 60, 0, 0, 0, "", "HCL 3", "05.02.2013");
    debit(31, 3, "Cumparare", 100, "31.01.2013", "Dacia");
    taxGroup(14, 4, "Bran", Buildings, 0, 0, 0, 0, 500);
    taxGroup(15, 5, "Moieciu", Buildings, 100, 100, 0);
    const std::string out = run();
    // Only ANA and CARMEN get notices, numbered 10 and 11 in roll order: BOGDAN owes nothing,
    // DAN's credit of 500 is larger than his tax and ELENA lives in another locality.
    EXPECT_EQ(last.notices, 2);
    EXPECT_EQ(last.firstNumber, 10);
    EXPECT_EQ(last.lastNumber, 11);
    EXPECT_NE(out.find("nr. 10 din"), std::string::npos);
    EXPECT_NE(out.find("ANA C.N.P. .......... rol 1"), std::string::npos);
    EXPECT_NE(out.find("nr. 11 din"), std::string::npos);
    // A JURIDICA household's code is labelled C.F. where a natural person's is C.N.P., and an
    // empty code shows as dots.
    EXPECT_NE(out.find("CARMEN C.F. .......... rol 3"), std::string::npos);
    EXPECT_EQ(out.find("BOGDAN"), std::string::npos);
    EXPECT_EQ(out.find("DAN"), std::string::npos);
    EXPECT_EQ(out.find("ELENA"), std::string::npos);
    EXPECT_NE(out.find("Gunoi HCL 3 din 05.02.2013  : \\tab 60 lei."), std::string::npos) << out;
    EXPECT_NE(out.find("Dacia Contract 5 / 10.01.2013  : \\tab restanta : 100\\tab majorari : 4\\tab total :104 lei."),
              std::string::npos);
    // One separator between the two notices; the file ends with its closing brace.
    size_t separators = 0;
    // Starting each search one past the last hit counts every separator once.
    for (size_t at = out.find("\\par \\page"); at != std::string::npos; at = out.find("\\par \\page", at + 1))
        ++separators;
    EXPECT_EQ(separators, 1u);
    EXPECT_EQ(out.substr(out.size() - 3), "}\r\n");
}

TEST_F(PaymentNoticesTest, CreditShownAsBalanceWithZeroArrearsAndCurrent)
{
    household(1, "Bran", "1", "ANA");
    taxGroup(11, 1, "Bran", Buildings, 0, 0, 0, 0, 50);
    taxGroup(12, 1, "Bran", Land, 200, 200, 0);
    // The credit of 50 shows as the balance with a total of -50, which is taken off the other
    // group: 200 - 50 = 150.
    const std::string out = run();
    EXPECT_NE(out.find("Impozit pe cladiri: sold 50 rest 0 curent 0 penal 0 total -50"), std::string::npos) << out;
    EXPECT_NE(out.find("Impozit pe teren intravilan: sold 0 rest 0 curent 200 penal 0 total 200"), std::string::npos);
    EXPECT_NE(out.find("Total de plata 150 lei"), std::string::npos);
}

TEST_F(PaymentNoticesTest, RollIntervalIsNumeric)
{
    int64_t id = 0;
    // Seven numeric rolls and 7A, each with a tax group of 100, so each roll inside the interval
    // gets a notice.
    for (const char *rol : {"5", "12", "40", "100", "101", "3", "7A", "1"}) {
        ++id;
        household(id, "Bran", rol, std::string("TITULAR") + rol);
        taxGroup(id, id, "Bran", Buildings, 100, 100, 0);
    }
    const struct {
        double first, last;
        std::vector<std::string> rolls;
        int nonNumeric;
    } cases[] = {
        {5, 100, {"5", "12", "40", "100", "7A"}, 1},
        {1, 50, {"5", "12", "40", "3", "7A", "1"}, 1},
        {0, 1, {"5", "12", "40", "100", "101", "3", "7A", "1"}, 0},
        {1, 1, {"1", "7A"}, 1}, // the first and the last together above 1: roll 1 alone
    };
    for (const auto &c : cases) {
        selection.firstRoll = c.first;
        selection.lastRoll = c.last;
        const std::string out = run();
        // Numeric rolls are kept by value, so 3 and 1 fall outside 5 to 100 and 101 outside 1 to
        // 50; 7A is listed in every case and counted as non-numeric in all but 0 to 1.
        EXPECT_EQ(last.notices, static_cast<int>(c.rolls.size())) << c.first << "-" << c.last;
        EXPECT_EQ(last.nonNumericRolls, c.nonNumeric);
        for (const auto &r : c.rolls)
            EXPECT_NE(out.find("TITULAR" + r + " "), std::string::npos) << c.first << "-" << c.last << " " << r;
    }
}

// A locality of most of the town, in a process that has not read the tables: its notices
// read household by household through the index files to the last one, never a whole
// table (a record of another locality's household that a full read refuses does not stop
// them), and come out as from the tables read whole.
TEST_F(PaymentNoticesTest, ALargeLocalityIsReadHouseholdByHousehold)
{
    townWithALargeLocality();
    // The first run reads the tables whole and gives the output the second run must match.
    const std::string wholeTables = run();
    ASSERT_EQ(last.notices, 80);
    keepIndexFilesAsStartUp();
    markHouseholdRecords(TownHouseholds, 'X');
    const std::string throughIndexes = run();
    EXPECT_TRUE(ui.messages.empty());
    // The marks are taken off again before the output is compared, so a failing expectation leaves
    // no marked records behind.
    markHouseholdRecords(TownHouseholds, ' ');
    EXPECT_EQ(last.notices, 80);
    EXPECT_EQ(throughIndexes, wholeTables);
}

TEST_F(PaymentNoticesTest, MissingTemplateAndEmptySelection)
{
    household(1, "Bran", "1", "ANA");
    selection.locality = "Sohodol";
    EXPECT_FALSE(generatePaymentNotices(ui, data, app, settings, Year, selection));
    // An empty selection gives one message and opens nothing.
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Listare Formular");
    EXPECT_EQ(ui.messages[0].text, "Nu exista nici un ROL in conditiile alese!");
    EXPECT_TRUE(ui.opened.empty());

    // Missing, and its default cannot be written there.
    std::filesystem::remove(data / "Instiintare.rtf");
    std::filesystem::create_directory(data / "Instiintare.rtf.tmp");
    EXPECT_FALSE(generatePaymentNotices(ui, data, app, settings, Year, selection));
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].title, "Instiintari de plata");
    // Only the start of the message is checked: the missing path followed by a CR.
    EXPECT_EQ(ui.messages[1].text.rfind("Va lipseste fisierul " + (data / "Instiintare.rtf").string() + " !\r", 0), 0u);
}

TEST_F(PaymentNoticesTest, SelectionChecksInOrder)
{
    const struct {
        const char *locality;
        double first, last;
        int64_t number;
        const char *field;
        const char *text;
    } cases[] = {
        {"", 5, 1, 1, "SATUL", "Nu aveti nici o localitate selectata!"},
        {"Bran", -3, 5, 1, "ROL0", "Numar de ROL incorect!"},
        {"Bran", 0, 1000000, 1, "ROL1", "Numar de ROL incorect!"},
        {"Bran", 0, 1, -1, "NrInreg", "Numar de inregistrare incorect!"},
        {"Bran", 0, 1, 10000000000, "NrInreg", "Numar de inregistrare incorect!"},
        {"Bran", 0, 1, 9223372036854775807, "NrInreg", "Numar de inregistrare incorect!"},
        {"Bran", 5.7, 4.2, 1, "ROL0", "Interval incorect!"},
        {"Bran", 0, 0.4, 1, "ROL1", "Nu ati ales intervalul!"},
    };
    for (const auto &c : cases) {
        testing::ScriptedInteraction check;
        NoticeSelection s;
        s.locality = c.locality;
        s.firstRoll = c.first;
        s.lastRoll = c.last;
        s.firstNumber = c.number;
        // Exactly one field problem per case: in the first case the interval 5 to 1 is wrong as
        // well, but only the missing locality is reported.
        EXPECT_FALSE(validateNoticeSelection(check, s));
        ASSERT_EQ(check.fieldProblems.size(), 1u);
        EXPECT_EQ(check.fieldProblems[0].first, c.field);
        EXPECT_EQ(check.fieldProblems[0].second, c.text);
    }
    NoticeSelection ok;
    ok.locality = "Bran";
    ok.firstRoll = 2.9;
    ok.lastRoll = 9.5;
    ok.firstNumber = 9999999999;
    // 9999999999 is accepted while 10000000000 is refused, and both rolls are cut to whole numbers
    // in place: 2.9 to 2 and 9.5 to 9.
    EXPECT_TRUE(validateNoticeSelection(ui, ok));
    EXPECT_EQ(ok.firstRoll, 2);
    EXPECT_EQ(ok.lastRoll, 9);
}

// The sample notice re-saved by LibreOffice Writer: no code page declared, Western fonts,
// and every line's run closed by a brace at its end. Each household gets its notice with
// its details one per line, and the Romanian letters read right.
TEST_F(PaymentNoticesTest, TemplateSavedByWriterGivesOneNoticePerHouseholdWithItsLetters)
{
    std::filesystem::copy_file(std::filesystem::path(KADRELA_DOCUMENTS_DATA) / "writer" / "Instiintare.rtf",
                               data / "Instiintare.rtf", std::filesystem::copy_options::overwrite_existing);
    // The locality and names are UTF-8 bytes written as escapes.
    const std::string iasi = "Ia\xC5\x9Fi";
    selection.locality = iasi;
    household(1, iasi, "1", "\xC5\x9E" "ERBAN \xC5\xA2U\xC5\xA2U");                 // ŞERBAN ŢUŢU
    household(2, iasi, "2", "\xC8\x99tefan C\xC3\xA2mpeanu");                        // ștefan Câmpeanu
    // The braces in this name read back as parentheses in the text below.
    household(3, iasi, "3", "\xC3\x8Env\xC4\x83\xC5\xA3\xC4\x83tor {Ion}");          // Învăţător {Ion}
    for (int64_t id = 1; id <= 3; ++id)
        taxGroup(10 + id, id, iasi, Buildings, 100, 100, 0);
    owed(21, 1, iasi, Buildings, "Cas\xC4\x83", 0, 0, 0, 120, "mp");                // Casă
    owed(22, 1, iasi, Buildings, "Anex\xC4\x83", 0, 0, 0, 20, "mp");
    owed(23, 1, iasi, Buildings, "\xC8\x98" "opron", 0, 0, 0, 8, "mp");             // Șopron
    const std::string out = run();
    ASSERT_EQ(last.notices, 3);
    // The filled output passes the same check that templates must pass.
    EXPECT_EQ(RtfReplace::templateProblem(last.output), std::nullopt);
    const std::string text = testing::textOfRtf(last.output);
    ASSERT_FALSE(text.empty()) << "unrtf could not read the notices";
    // Each of the three notices carries its heading and its total of 100 once.
    EXPECT_EQ(testing::occurrences(text, "\xC3\x8EN\xC5\x9ETIIN\xC5\xA2" "ARE DE PLAT\xC4\x82"), 3u) << text;
    EXPECT_EQ(testing::occurrences(text, "TOTAL DE PLAT\xC4\x82: 100 lei"), 3u);
    // The reader shows a run of spaces as one.
    for (const std::string &expected :
         {"C\xC4\x83tre \xC5\x9E" "ERBAN \xC5\xA2U\xC5\xA2U, C.N.P. .........., rol 1, localitatea " + iasi,
          std::string("\xC5\x9Ftefan C\xC3\xA2mpeanu"), std::string("\xC3\x8Env\xC4\x83\xC5\xA3\xC4\x83tor (Ion)"),
          std::string("Cas\xC4\x83 : 120mp;"), std::string("Anex\xC4\x83 : 20mp;"),
          std::string("\xC5\x9Eopron : 8mp;")})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // The details stand on lines of their own.
    EXPECT_EQ(text.find("20mp;\xC5\x9E"), std::string::npos);
}

// A template unfit for filling is refused with a message naming it, before anything is
// written or opened.
TEST_F(PaymentNoticesTest, TemplatesUnfitForFillingAreRefused)
{
    household(1, "Bran", "1", "ANA");
    taxGroup(11, 1, "Bran", Buildings, 100, 100, 0);
    const struct {
        const char *bytes;
        const char *problem;
    } cases[] = {
        {"", "este gol"},
        {"Instiintare nr. [Nr]\r\n\f\r\nInstiintare nr. [Nr]\r\n", "nu este un document RTF"},
        {"{\\rtf1\\ansi\r\n\\pard [Nr] [NumeP]\\par\r\n", "acoladele"},
        {"{\\rtf1\\ansi\r\n\\pard [Nr]}\\par\r\n}\r\n", "acoladele"},
    };
    // Messages are cleared for each case, so each refusal must give exactly one message naming the
    // file and its problem.
    for (const auto &c : cases) {
        writeFile(data / "Instiintare.rtf", c.bytes);
        ui.messages.clear();
        EXPECT_FALSE(generatePaymentNotices(ui, data, app, settings, Year, selection)) << c.problem;
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].title, "Instiintari de plata");
        EXPECT_NE(ui.messages[0].text.find((data / "Instiintare.rtf").string()), std::string::npos);
        EXPECT_NE(ui.messages[0].text.find(c.problem), std::string::npos) << ui.messages[0].text;
        // No file in app may start with Instiintare, so a refused template leaves no output
        // behind.
        for (const auto &entry : std::filesystem::directory_iterator(app))
            EXPECT_NE(entry.path().filename().string().rfind("Instiintare", 0), 0u) << entry.path();
        EXPECT_TRUE(ui.opened.empty());
    }
}

// A new data folder has no notice template: the program's default is written and used.
TEST_F(PaymentNoticesTest, DefaultTemplateWrittenWhenMissing)
{
    std::filesystem::remove(data / "Instiintare.rtf");
    household(1, "Bran", "4", "\xC5\x9E" "tefan Ion");
    taxGroup(11, 1, "Bran", Buildings, 100, 100, 0);
    owed(21, 1, "Bran", "Salubritate", "Gunoi", 60, 0, 0, 0, "", "HCL 3", "05.02.2013");
    run();
    ASSERT_EQ(last.notices, 1);
    // The template written is the embedded default byte for byte.
    EXPECT_EQ(readFile(data / "Instiintare.rtf"), std::string(storage::embeddedRtfTemplate("INSTIINTARE", "MODEL")));
    const std::string text = testing::textOfRtf(last.output);
    // Every placeholder is filled: the total 160 is the tax of 100 plus the fee of 60.
    for (const char *expected : {"\xC3\x8EN\xC5\x9ETIIN\xC5\xA2" "ARE DE PLAT\xC4\x82", "\xC5\x9E" "tefan Ion", "Nr. 10 din 20.02.2013",
                                 "Gunoi HCL 3 din 05.02.2013", "TOTAL DE PLAT\xC4\x82: 160 lei", "Impozit pe cladiri"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("[NumeP]"), std::string::npos);
    EXPECT_EQ(text.find("[Taxe]"), std::string::npos);
}

} // namespace
} // namespace kadrela::documents
