// Summonses: the overdue lines on the three kinds of day of the fiscal year, the register's
// rules (an open summons blocks, confirmation dates, cancellation reasons), the rows stored
// together, and the document as an outside RTF reader sees it.

#include "documents_fixture.h"

#include "base/identifiers.h"
#include "documents/rtf_replace.h"
#include "documents/summons.h"
#include "rtf_text.h"
#include "storage/startup.h"

#include <cstdio>
#include <memory>

namespace kadrela::testing {
namespace {

using documents::SummonsLine;

constexpr int Year = storage::FiscalYear; // 2013

class SummonsTest : public DocumentsFixture {
protected:
    void SetUp() override
    {
        DocumentsFixture::SetUp();
        household(1, "Bran", "12", "Popescu Ion", "1800101080011", "FIZICA", "NU", "Str. Mare 3");
    }

    std::vector<SummonsLine> linesOn(const char *date, int64_t idgos = 1)
    {
        const auto d = day(date);
        return documents::summonsLines(documents::householdBalance(data, settings, idgos, d, Year), d, Year, false);
    }

    documents::SummonsRequest request(const char *date, bool approve = true)
    {
        documents::SummonsRequest r{data, app, settings, "casier"};
        r.idgos = 1;
        r.today = day(date);
        r.fiscalYear = Year;
        r.print = false;
        r.approve = [approve](const std::vector<SummonsLine> &) { return approve; };
        return r;
    }

    int64_t count(const std::string &file, const std::string &where = "")
    {
        auto rs = db.query("SELECT COUNT(*) FROM " + table(file) + (where.empty() ? "" : " WHERE " + where));
        rs.first();
        return static_cast<int64_t>(rs.value(0).asNumber());
    }
};

// A building tax of 100 lei unpaid with 50 lei of arrears from last year, and a fine of 30
// lei with a reduction of 10 for early payment.
TEST_F(SummonsTest, WorkedLinesBeforeAprilInSummerAndAfterSeptember)
{
    taxGroup(10, 1, "Bran", "Impozit pe cladiri", 100, 100, 0, 50);
    owed(20, 1, "Bran", "Amenzi", "Amenda", 30, 0, 10, 0, "", "PV 7", "10.02.2013");
    const SummonsLine fine{"Amenzi", day("10.02.2013"), 0, 20, 0, "PV 7"};
    const auto dec31 = day("31.12.2012"), mar31 = day("31.03.2013"), sep30 = day("30.09.2013");
    struct Case {
        const char *date;
        std::vector<SummonsLine> lines;
    };
    const Case cases[] = {
        // January to March: 2 month changes, 4% of the arrears; no instalment is overdue.
        {"15.03.2013", {{"Impozit pe cladiri", dec31, 50, 0, 2, ""}, fine}},
        // 8% on the arrears; the first half (50) overdue with 4% of its own.
        {"15.05.2013", {{"Impozit pe cladiri", dec31, 50, 0, 4, ""}, {"Impozit pe cladiri", mar31, 0, 50, 2, ""}, fine}},
        // 20% on the arrears, 16% on the first half, 4% on the second.
        {"15.11.2013",
         {{"Impozit pe cladiri", dec31, 50, 0, 10, ""},
          {"Impozit pe cladiri", mar31, 0, 50, 8, ""},
          {"Impozit pe cladiri", sep30, 0, 50, 2, ""},
          fine}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(linesOn(c.date), c.lines);
    }
}

// The instalments follow the cashier's balance: from 50 lei the tax is split, and what was
// paid beyond the first half lessens the second. The summons never claims more than the
// desk would collect that day.
TEST_F(SummonsTest, InstalmentsFollowTheBalancesSplit)
{
    struct Case {
        int suma, rest;
        const char *date;
        int64_t first, second; // CURENT of the March and September lines, 0 when absent
    };
    const Case cases[] = {
        {50, 50, "15.05.2013", 25, 0},    // exactly 50 lei: split, the second half not yet due
        {50, 50, "15.11.2013", 25, 25},
        {49, 49, "15.11.2013", 49, 0},    // below 50: due whole in March
        {100, 30, "15.11.2013", 0, 30},   // 70 paid: the first half and 20 of the second
        {101, 101, "15.05.2013", 50, 0},  // odd: the first half truncated
    };
    int64_t idgos = 100;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.suma) + "/" + std::to_string(c.rest) + " " + c.date);
        ++idgos;
        household(idgos, "Bran", std::to_string(idgos), "Contribuabil");
        taxGroup(idgos, idgos, "Bran", "Impozit pe teren", c.suma, c.rest, 0);
        int64_t first = 0, second = 0, claimed = 0;
        for (const auto &l : linesOn(c.date, idgos)) {
            if (l.termen == day("31.03.2013"))
                first = l.curent;
            if (l.termen == day("30.09.2013"))
                second = l.curent;
            claimed += l.total();
        }
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(second, c.second);
        const auto balance = documents::householdBalance(data, settings, idgos, day(c.date), Year);
        EXPECT_LE(claimed, balance.total);
    }
}

TEST_F(SummonsTest, IssueStoresTheSummonsItsLinesAndAJournalRowTogether)
{
    taxGroup(10, 1, "Bran", "Impozit pe cladiri", 100, 100, 0, 50);
    owed(20, 1, "Bran", "Amenzi", "Amenda", 30, 0, 10, 0, "", "PV 7", "10.02.2013");
    const auto idsom = documents::issueSummons(ui, request("15.05.2013"));
    ASSERT_TRUE(idsom);
    auto rs = db.query("SELECT * FROM " + table("Somatii.dbf"));
    ASSERT_EQ(rs.recordCount(), 1);
    rs.first();
    EXPECT_EQ(rs.number("IDSOM"), *idsom);
    EXPECT_EQ(rs.number("NR"), *idsom);
    EXPECT_EQ(rs.number("DINDATA"), day("15.05.2013").dayNumber());
    EXPECT_EQ(rs.number("SUMA"), 50 + 4 + 50 + 2 + 20);
    EXPECT_EQ(rs.text("ANULAT"), "NU");
    EXPECT_EQ(rs.number("DATACONF"), 0);
    EXPECT_EQ(documents::storedSummonsLines(data, *idsom), linesOn("15.05.2013"));
    EXPECT_EQ(count("Jurnal.dbf", "IDGOS=1 AND NR=" + std::to_string(*idsom)), 1);

    // A refused approval writes nothing and uses no number.
    const auto next = base::IdentifierAllocator(storage::settingsIniPath(data)).peek("SERVER", "IDSOM");
    EXPECT_FALSE(documents::issueSummons(ui, request("16.05.2013", false)));
    EXPECT_EQ(count("Somatii.dbf"), 1);
    EXPECT_EQ(count("SomDet.dbf"), 3);
    EXPECT_EQ(base::IdentifierAllocator(storage::settingsIniPath(data)).peek("SERVER", "IDSOM"), next);
}

// The summons and its lines are one transaction: a line that cannot be written (here a
// SomDet whose CURENT holds one digit) leaves neither the summons nor its earlier lines,
// and the number is not used.
TEST_F(SummonsTest, IssueIsWrittenWholeOrNotAtAll)
{
    taxGroup(10, 1, "Bran", "Impozit pe cladiri", 100, 100, 0, 50);
    db.execute("DROP TABLE " + table("SomDet.dbf"));
    db.execute("CREATE TABLE " + table("SomDet.dbf")
               + " (IDSOM DECIMAL(10,0), IDGOS DECIMAL(10,0), GRUPA CHAR(60), TERMEN DECIMAL(6,0),"
                 " RAMASITA DECIMAL(10,0), CURENT DECIMAL(1,0), ACCESORII DECIMAL(10,0), DOCJUS CHAR(50))");
    const auto next = base::IdentifierAllocator(storage::settingsIniPath(data)).peek("SERVER", "IDSOM");
    // The arrears line (CURENT 0) goes in, the first instalment's (CURENT 50) cannot.
    EXPECT_ANY_THROW(documents::issueSummons(ui, request("15.05.2013")));
    EXPECT_EQ(count("Somatii.dbf"), 0);
    EXPECT_EQ(count("SomDet.dbf"), 0);
    EXPECT_EQ(count("Jurnal.dbf"), 0);
    EXPECT_EQ(base::IdentifierAllocator(storage::settingsIniPath(data)).peek("SERVER", "IDSOM"), next);
}

TEST_F(SummonsTest, NothingOverdueIsAMessage)
{
    taxGroup(10, 1, "Bran", "Impozit pe cladiri", 100, 0, 0);
    EXPECT_FALSE(documents::issueSummons(ui, request("15.11.2013")));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Nu exista restante la acest ROL!");
    EXPECT_EQ(count("Somatii.dbf"), 0);
}

// More lines than the form holds: asked, and Enter (the default answer) keeps it from going on.
TEST_F(SummonsTest, MoreLinesThanTheFormAskWithNuTheDefault)
{
    const std::vector<SummonsLine> fitting(documents::SummonsFormRows, SummonsLine{"Impozit pe cladiri", day("15.03.2013"), 1, 0, 0, ""});
    EXPECT_TRUE(documents::approveSummonsLines(ui, fitting));
    EXPECT_TRUE(ui.messages.empty());
    std::vector<SummonsLine> over = fitting;
    over.push_back(fitting.front());
    ui.answers = {storage::ResultDa};
    EXPECT_TRUE(documents::approveSummonsLines(ui, over));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Pe formular incap maxim 20 linii!\rDvs. aveti 21 linii!\rContinuati?");
    EXPECT_EQ(ui.messages[0].buttons, storage::ButtonsDaNu | storage::DefaultNu);
    ui.answers = {storage::ResultNu};
    EXPECT_FALSE(documents::approveSummonsLines(ui, over));
}

TEST_F(SummonsTest, AConfirmedSummonsBlocksANewOneUntilCancelled)
{
    taxGroup(10, 1, "Bran", "Impozit pe cladiri", 100, 100, 0, 50);
    const auto first = documents::issueSummons(ui, request("15.05.2013"));
    ASSERT_TRUE(first);
    // Issued but not confirmed: no block.
    const auto second = documents::issueSummons(ui, request("16.05.2013"));
    ASSERT_TRUE(second);
    EXPECT_NE(*first, *second);

    // The receipt is confirmed two days after the issue at the earliest.
    EXPECT_FALSE(documents::confirmSummons(ui, data, *second, day("17.05.2013"), "POSTA"));
    ASSERT_EQ(ui.fieldProblems.size(), 1u);
    EXPECT_EQ(ui.fieldProblems[0].second, "Data Confirmarii ese incorecta!");
    EXPECT_TRUE(documents::confirmSummons(ui, data, *second, day("18.05.2013"), "INTERNET"));

    EXPECT_FALSE(documents::issueSummons(ui, request("20.05.2013")));
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_EQ(ui.messages.back().text,
              "La acest ROL mai este Somatia " + std::to_string(*second) + " / 16.05.2013 nesolutionata!");
    EXPECT_EQ(count("Somatii.dbf"), 2);

    EXPECT_TRUE(documents::cancelSummons(ui, data, *second, "Achitat la casierie"));
    EXPECT_TRUE(documents::issueSummons(ui, request("21.05.2013")));
    EXPECT_EQ(count("Jurnal.dbf"), 3 + 1 + 1);
}

TEST_F(SummonsTest, CancellationReasonFitsTheRegister)
{
    taxGroup(10, 1, "Bran", "Impozit pe cladiri", 100, 100, 0, 50);
    const auto idsom = documents::issueSummons(ui, request("15.05.2013"));
    ASSERT_TRUE(idsom);
    struct Case {
        std::string reason;
        const char *problem; // nullptr: stored
        std::string stored;
    };
    const Case cases[] = {
        {"   ab   ", "Lipseste motivul!", ""},
        {std::string(33, 'x'), "Motivul anularii are cel mult 32 de caractere!", ""},
        {"  Plata    integrala   la casierie ", nullptr, "Plata integrala la casierie"},
        {std::string(32, 'y'), nullptr, std::string(32, 'y')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        ui.fieldProblems.clear();
        const bool stored = documents::cancelSummons(ui, data, *idsom, c.reason);
        EXPECT_EQ(stored, c.problem == nullptr);
        if (c.problem) {
            ASSERT_EQ(ui.fieldProblems.size(), 1u);
            EXPECT_EQ(ui.fieldProblems[0], std::make_pair(std::string(documents::ReasonField), std::string(c.problem)));
        } else {
            auto rs = db.query("SELECT * FROM " + table("Somatii.dbf") + " WHERE IDSOM=" + std::to_string(*idsom));
            rs.first();
            EXPECT_EQ(rs.text("OBS"), c.stored);
            EXPECT_EQ(rs.text("ANULAT"), "DA");
        }
    }
    EXPECT_FALSE(documents::cancelSummons(ui, data, std::nullopt, "motiv"));
    EXPECT_EQ(ui.messages.back().text, "Nu aveti ce anula!");
}

// On a data folder without Titlu.rtf the default is written before anything is stored,
// and the document carries the summons' values.
TEST_F(SummonsTest, DocumentFromTheDefaultTemplateReadsBackWithAnOutsideReader)
{
    taxGroup(10, 1, "Bran", "Impozit pe cladiri", 100, 100, 0, 50);
    owed(20, 1, "Bran", "Amenzi", "Amenda", 30, 0, 10, 0, "", "PV 7", "10.02.2013");
    ASSERT_FALSE(std::filesystem::exists(data / "Titlu.rtf"));
    auto r = request("15.11.2013");
    r.print = true;
    const auto idsom = documents::issueSummons(ui, r);
    ASSERT_TRUE(idsom);
    EXPECT_TRUE(std::filesystem::exists(data / "Titlu.rtf"));
    ASSERT_EQ(ui.opened.size(), 1u);
    EXPECT_EQ(ui.opened[0].parent_path(), app);
    const std::string text = unrtfText(ui.opened[0]);
    ASSERT_FALSE(text.empty()) << "unrtf could not read the document";
    for (const char *expected : {"SOMA", "TITLU EXECUTORIU", "Popescu Ion", "1800101080011", "Brasov", "Ion Mare",
                                 "casier", "15.11.2013", "30.09.2013", "Amenzi PV 7", "170"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    // 50 + 10 + 50 + 8 + 50 + 2 + 20 = 190 in all; no placeholder is left behind.
    EXPECT_NE(text.find("190"), std::string::npos);
    EXPECT_EQ(text.find("[NA"), std::string::npos);
    EXPECT_EQ(text.find("[No"), std::string::npos);
    EXPECT_EQ(text.find("[T"), std::string::npos);
}

// Titlu.rtf re-saved by LibreOffice Writer is filled whole: the values' Romanian letters
// read right although the template declares no code page, and both pages are there.
TEST_F(SummonsTest, TemplateSavedByWriterGivesBothPagesWithTheirLetters)
{
    std::filesystem::copy_file(std::filesystem::path(KADRELA_DOCUMENTS_DATA) / "writer" / "Titlu.rtf", data / "Titlu.rtf");
    household(2, "Bran", "13", "\xC8\x98" "erban \xC8\x9Au\xC8\x9Bu", "1800101080011", "FIZICA", "NU",
              "Str. C\xC3\xA2mpului, \xC3\x8Entre r\xC3\xA2uri"); // Șerban Țuțu, Str. Câmpului, Între râuri
    taxGroup(10, 2, "Bran", "Impozit pe cl\xC4\x83" "diri", 100, 100, 0, 50);
    auto r = request("15.11.2013");
    r.idgos = 2;
    r.print = true;
    const auto idsom = documents::issueSummons(ui, r);
    ASSERT_TRUE(idsom);
    ASSERT_EQ(ui.opened.size(), 1u);
    EXPECT_EQ(documents::RtfReplace::templateProblem(ui.opened[0]), std::nullopt);
    const std::string text = textOfRtf(ui.opened[0]);
    ASSERT_FALSE(text.empty()) << "unrtf could not read the document";
    for (const char *expected : {"SOMA\xC5\xA2IE", "TITLU EXECUTORIU", "\xC5\x9E" "erban \xC5\xA2u\xC5\xA3u",
                                 "Str. C\xC3\xA2mpului, \xC3\x8Entre r\xC3\xA2uri", "Impozit pe cl\xC4\x83" "diri"})
        EXPECT_EQ(occurrences(text, expected) >= 1, true) << expected << "\n" << text;
    EXPECT_EQ(occurrences(text, "\xC5\x9E" "erban \xC5\xA2u\xC5\xA3u"), 2u); // on each page
    EXPECT_EQ(text.find("[NUMEP]"), std::string::npos);
    EXPECT_EQ(text.find("[Na1]"), std::string::npos);
}

// A Titlu.rtf unfit for filling is refused before the summons is stored: no row, no
// number, no journal row, no document.
TEST_F(SummonsTest, TemplateUnfitForFillingStoresNothing)
{
    taxGroup(10, 1, "Bran", "Impozit pe cladiri", 100, 100, 0, 50);
    const auto next = base::IdentifierAllocator(storage::settingsIniPath(data)).peek("SERVER", "IDSOM");
    for (const char *bytes : {"", "SOMATIE nr. [NR]\r\n", "{\\rtf1\\ansi\r\n\\pard JUDETUL [JUDET]\\par\r\n"}) {
        SCOPED_TRACE(bytes);
        writeFile(data / "Titlu.rtf", bytes);
        ui.messages.clear();
        auto r = request("15.11.2013");
        r.print = true;
        EXPECT_FALSE(documents::issueSummons(ui, r));
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_NE(ui.messages[0].text.find((data / "Titlu.rtf").string()), std::string::npos) << ui.messages[0].text;
        EXPECT_EQ(count("Somatii.dbf"), 0);
        EXPECT_EQ(count("SomDet.dbf"), 0);
        EXPECT_EQ(count("Jurnal.dbf"), 0);
        EXPECT_EQ(base::IdentifierAllocator(storage::settingsIniPath(data)).peek("SERVER", "IDSOM"), next);
        EXPECT_TRUE(ui.opened.empty());
    }
}

} // namespace
} // namespace kadrela::testing
