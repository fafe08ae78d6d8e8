// The fiscal certificate: the salutation, all fifteen claim rows in the default template,
// the number taken on acceptance and never twice, and the agricultural register's parcels
// matched by locality and roll.

#include "documents_fixture.h"

#include "base/identifiers.h"
#include "documents/certificate.h"
#include "documents/rtf_replace.h"
#include "storage/startup.h"

#include "ra_fixture.h"
#include "rtf_text.h"

#include <cstdio>
#include <fstream>
#include <memory>

namespace kadrela::testing {
namespace {

constexpr int Year = storage::FiscalYear;

class CertificateTest : public DocumentsFixture {
protected:
    documents::CertificateInput input()
    {
        documents::CertificateInput in;
        in.date = day("20.06.2013");
        in.requestDate = in.date;
        in.receiptDate = in.date;
        in.requestNumber = "455";
        in.purpose = "  notariat   succesiune ";
        in.stampDuty = base::Decimal::fromInt(2);
        return in;
    }

    std::optional<documents::IssuedCertificate> issue(int64_t idgos, const documents::CertificateInput &in)
    {
        return documents::issueCertificate(ui, data, app, settings, idgos, Year, in);
    }

    // An agricultural register whose roll 12 of Bran has the parcels T1 and T2 this year;
    // the same roll elsewhere, a cancelled household of that roll and an older year are
    // there to be left out.
    std::filesystem::path registerWithParcels()
    {
        const auto ra = dir.path() / "RA";
        std::filesystem::create_directories(ra);
        auto create = [&](const char *file, std::vector<storage::FieldDef> fields) {
            db.execute(storage::createTableStatement(ra, storage::TableDef{file, std::move(fields)}));
        };
        create("Volume.dbf", {{"IDVOL", 'N', 10, 0}, {"LOCALIT", 'C', 40, 0}, {"TIPRA", 'N', 1, 0}});
        create("Identificare.dbf",
               {{"IDID", 'N', 10, 0}, {"IDVOL", 'N', 10, 0}, {"ROL", 'C', 9, 0}, {"ANULAT", 'C', 2, 0}, {"NUME1", 'C', 60, 0}});
        create("Cap2B.dbf", {{"IDID", 'N', 10, 0}, {"ANUL", 'N', 4, 0}, {"RAND", 'N', 4, 0}, {"TARLA", 'C', 10, 0},
                             {"NRTARLA", 'C', 10, 0}, {"NRPARC", 'C', 10, 0}, {"SUPIN", 'N', 10, 4}, {"SUPEX", 'N', 10, 4}});
        auto q = [&](const char *file) { return base::quoteSql(storage::tablePath(ra, file)); };
        db.execute("INSERT INTO " + q("Volume.dbf") + " (IDVOL, LOCALIT, TIPRA) VALUES (1, \"Bran\", 1)");
        db.execute("INSERT INTO " + q("Volume.dbf") + " (IDVOL, LOCALIT, TIPRA) VALUES (2, \"Simon\", 1)");
        db.execute("INSERT INTO " + q("Identificare.dbf") + " (IDID, IDVOL, ROL, ANULAT) VALUES (10, 2, \"12\", \"NU\")");
        db.execute("INSERT INTO " + q("Identificare.dbf") + " (IDID, IDVOL, ROL, ANULAT) VALUES (11, 1, \"12\", \"DA\")");
        db.execute("INSERT INTO " + q("Identificare.dbf") + " (IDID, IDVOL, ROL, ANULAT) VALUES (12, 1, \"12\", \"NU\")");
        auto parcel = [&](int idid, int year, int rand, const char *tarla, double in, double ex) {
            db.execute("INSERT INTO " + q("Cap2B.dbf") + " (IDID, ANUL, RAND, TARLA, NRTARLA, NRPARC, SUPIN, SUPEX) VALUES ("
                       + std::to_string(idid) + ", " + std::to_string(year) + ", " + std::to_string(rand) + ", \"" + tarla
                       + "\", \"4\", \"17\", " + std::to_string(in) + ", " + std::to_string(ex) + ")");
        };
        parcel(10, Year, 1, "SIMON", 0, 1.5);   // same roll, other locality
        parcel(11, Year, 1, "ANULAT", 0, 2);    // cancelled household
        parcel(12, Year, 2, "T2", 0, 0.75);
        parcel(12, Year, 1, "T1", 0.25, 0);
        parcel(12, Year - 1, 1, "VECHI", 1, 0); // another year
        return ra;
    }
};

TEST_F(CertificateTest, SalutationFollowsTheParityOfTheFirstDigit)
{
    const std::pair<const char *, const char *> cases[] = {
        {"1800101080011", "domnul"}, {"2800101080011", "doamna"}, {"3800101080011", "domnul"},
        {"4800101080011", "doamna"}, {"5800101080011", "domnul"}, {"6800101080011", "doamna"},
        {"7800101080011", "domnul"}, {"8800101080011", "doamna"}, {"", "domnul"},
    };
    int64_t idgos = 0;
    for (const auto &[cnp, expected] : cases) {
        SCOPED_TRACE(cnp);
        ++idgos;
        household(idgos, "Bran", std::to_string(idgos), "Persoana Test", cnp);
        const auto issued = issue(idgos, input());
        ASSERT_TRUE(issued);
        const std::string text = unrtfText(issued->document);
        EXPECT_NE(text.find(std::string(expected) + " Persoana Test"), std::string::npos) << text.substr(0, 2000);
    }
}

TEST_F(CertificateTest, FifteenClaimsAllReachTheDocument)
{
    household(1, "Bran", "12", "Popescu Ion", "1800101080011");
    for (int g = 1; g <= 4; ++g)
        taxGroup(g, 1, "Bran", "Impozit grupa " + std::to_string(g), 100, 100, 0);
    debit(1, 1, "Cumparare", 70, "01.02.2013");
    debit(2, 1, "Majorare", 40, "01.03.2013");
    for (int k = 1; k <= 9; ++k)
        owed(k, 1, "Bran", "Taxa " + std::to_string(k + 6), "Taxa", 10 + k);
    db.execute("INSERT INTO " + table("CODCL.dbf") + " (IDCOD, GRUPA, CODCLF, CODCLJ, TIP) VALUES (1, "
               "\"Taxa 15\", \"36.02.50\", \"36.02.50\", \"T\")");
    const auto issued = issue(1, input());
    ASSERT_TRUE(issued);
    const std::string text = unrtfText(issued->document);
    for (const char *expected : {"Impozit grupa 1", "Impozit grupa 4", "Impozit pe mijloace de transport", "Taxa 7",
                                 "Taxa 14", "Taxa 15", "36.02.50", "notariat succesiune", "455"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    EXPECT_EQ(text.find(".Den"), std::string::npos);
    EXPECT_EQ(text.find(".T1"), std::string::npos);
    EXPECT_EQ(text.find("[CAP2B]"), std::string::npos);
}

// More claims than the table's 15 rows: the 15th row sums the rest instead of leaving
// what is owed out of the document.
TEST_F(CertificateTest, ClaimsBeyondTheTableAreSummedOnItsLastRow)
{
    household(1, "Bran", "12", "Popescu Ion", "1800101080011");
    for (int g = 1; g <= 4; ++g)
        taxGroup(g, 1, "Bran", "Impozit grupa " + std::to_string(g), 100, 100, 0);
    debit(1, 1, "Cumparare", 70, "01.02.2013");
    debit(2, 1, "Majorare", 40, "01.03.2013");
    for (int k = 1; k <= 11; ++k)
        owed(k, 1, "Bran", std::string("Taxa ") + char('A' + k - 1), "Taxa", 100 + k);
    // Rows 1 to 14 as they are (Taxa A to H after the taxes and the debits); Taxa I, J and
    // K (109 + 110 + 111) on the 15th.
    const auto issued = issue(1, input());
    ASSERT_TRUE(issued);
    const std::string text = unrtfText(issued->document);
    for (const char *expected : {"Impozit grupa 1", "Taxa H", "Alte creante (3)", "330"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    for (const char *absent : {"Taxa I", "Taxa K", ".Den", ".16."})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;

    const std::vector<documents::CertificateClaim> three{{"A", 1, 2, 3, "x"}, {"B", 10, 20, 30, "y"}, {"C", 100, 0, 0, "z"}};
    EXPECT_EQ(documents::claimTableRows(three, 3).size(), 3u);
    const auto two = documents::claimTableRows(three, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1].grupa, "Alte creante (2)");
    EXPECT_EQ(two[1].current, 110);
    EXPECT_EQ(two[1].arrears, 20);
    EXPECT_EQ(two[1].increases, 30);
    EXPECT_EQ(two[1].code, "-");
}

TEST_F(CertificateTest, NumberIsTakenOnAcceptanceAndNeverGivenTwice)
{
    household(1, "Bran", "12", "Popescu Ion", "1800101080011");
    household(2, "Bran", "13", "SC Lemn SRL", "", "JURIDICA");
    base::IdentifierAllocator ids(storage::settingsIniPath(data));

    EXPECT_FALSE(issue(2, input()));
    ASSERT_EQ(ui.fieldProblems.size(), 1u);
    EXPECT_EQ(ui.fieldProblems[0].second, "Contribuabilul trebuie sa fie Persoana Fizica!");
    EXPECT_EQ(ids.peek("SERVER", "CFNR"), 1);

    EXPECT_EQ(issue(1, input())->number, 1);
    EXPECT_EQ(issue(1, input())->number, 2);
    // A counter set back (a restored settings file) steps over the numbers already issued.
    ids.set("SERVER", "CFNR", "1");
    EXPECT_EQ(issue(1, input())->number, 3);
    EXPECT_EQ(ids.peek("SERVER", "CFNR"), 4);
    EXPECT_EQ(ids.read("SERVER", "CFTAXAT"), "2");
    // The purpose is remembered once.
    std::ifstream in(data / "CFServeste.txt");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "notariat succesiune\r\n");
}

// Rolls repeat across the register's localities: the parcels are those of the household's
// locality, and a cancelled household of that roll is skipped.
TEST_F(CertificateTest, RegisterParcelsMatchLocalityAndRollAndSkipCancelledRows)
{
    const auto ra = registerWithParcels();
    EXPECT_EQ(documents::registerParcelLines(ra, "Bran", "12", Year),
              (std::vector<std::string>{"Tarla T1 nr.4, Parcela 17, Suprafata: 0.25 HA, intravilan;",
                                        "Tarla T2 nr.4, Parcela 17, Suprafata: 0.75 HA, extravilan;"}));

    household(1, "Bran", "12", "Popescu Ion", "1800101080011");
    auto in = input();
    in.registerDir = ra;
    const auto issued = issue(1, in);
    ASSERT_TRUE(issued);
    const std::string text = unrtfText(issued->document);
    EXPECT_NE(text.find("Tarla T1"), std::string::npos);
    EXPECT_NE(text.find("Tarla T2"), std::string::npos);
    EXPECT_EQ(text.find("SIMON"), std::string::npos);
    EXPECT_EQ(text.find("ANULAT"), std::string::npos);
}

// The register's own tables carry memo fields (.dbt files): the certificate reads its parcels
// from them all the same.
TEST_F(CertificateTest, RegisterTablesWithMemoFieldsAreRead)
{
    RaFixture ra;
    ra.volume(1, "Bran", 1);
    ra.household(12, 1, "12", "Popescu Ion");
    ra.parcel(12, Year, 1, "T1", 0.25, 0);
    ra.parcel(12, Year, 2, "T2", 0, 0.75);
    const auto folder = dir.path() / "RA";
    ra.write(folder);
    ASSERT_TRUE(std::filesystem::exists(folder / "Cap2B.dbt"));
    EXPECT_EQ(documents::registerParcelLines(folder, "Bran", "12", Year),
              (std::vector<std::string>{"Tarla T1 nr.4, Parcela 17, Suprafata: 0.25 HA, intravilan;",
                                        "Tarla T2 nr.4, Parcela 17, Suprafata: 0.75 HA, extravilan;"}));
}

// CFiscal2.rtf re-saved by LibreOffice Writer: its [Cap2B] line ends with the brace of
// the run's group; repeated once per parcel, the document still reaches its end (the
// mayor's signature), and the Romanian letters read right whatever the template declares.
TEST_F(CertificateTest, TemplateSavedByWriterGivesTheWholeCertificateWithItsLetters)
{
    std::filesystem::copy_file(std::filesystem::path(KADRELA_DOCUMENTS_DATA) / "writer" / "CFiscal2.rtf",
                               data / "CFiscal2.rtf");
    settings.setText("", "PrimarLab", "\xC8\x98tefan \xC8\x9A\xC4\x83ranu"); // Ștefan Țăranu, comma below
    household(1, "Bran", "12", "\xC3\x8Env\xC4\x83\xC8\x9B\xC4\x83tor \xC3\x82ngel", "1800101080011"); // Învățător Ângel
    auto in = input();
    in.registerDir = registerWithParcels();
    in.purpose = "bancă şi notariat";
    const auto issued = issue(1, in);
    ASSERT_TRUE(issued);
    EXPECT_EQ(documents::RtfReplace::templateProblem(issued->document), std::nullopt);
    const std::string text = textOfRtf(issued->document);
    ASSERT_FALSE(text.empty()) << "unrtf could not read the document";
    EXPECT_EQ(occurrences(text, "CERTIFICAT FISCAL PRIVIND IMPOZITELE \xC5\x9EI TAXELE LOCALE \xC3\x8EN CAZUL"), 1u);
    for (const char *expected : {"domnul \xC3\x8Env\xC4\x83\xC5\xA3\xC4\x83tor \xC3\x82ngel", "Tarla T1", "Tarla T2",
                                 "banc\xC4\x83 \xC5\x9Fi notariat", "\xC5\x9E" "tefan \xC5\xA2\xC4\x83ranu"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_LT(text.find("Tarla T2"), text.find("\xC5\x9E" "tefan \xC5\xA2\xC4\x83ranu"));
}

// A certificate that cannot be made takes no number, writes no journal row and leaves no
// file: a template unfit for filling, a stamp duty out of its field, a register that
// lacks a table.
TEST_F(CertificateTest, FailedIssueUsesNoNumberAndLeavesNothing)
{
    household(1, "Bran", "12", "Popescu Ion", "1800101080011");
    base::IdentifierAllocator ids(storage::settingsIniPath(data));
    const auto brokenRegister = dir.path() / "RA-fara-volume";
    std::filesystem::create_directories(brokenRegister);
    db.execute(storage::createTableStatement(
        brokenRegister, storage::TableDef{"Cap2B.dbf", {{"IDID", 'N', 10, 0}, {"ANUL", 'N', 4, 0}}}));
    const struct {
        const char *templateText; // nullptr: the default template
        int64_t stampDuty; // lei
        const char *registerFolder; // under the test's folder; nullptr: none asked
        const char *problem;      // in the message or the balloon; nullptr: the issue throws
    } cases[] = {
        {"", 2, nullptr, "este gol"},
        {"Certificat fiscal nr. [CertNr]\r\n", 2, nullptr, "nu este un document RTF"},
        {"{\\rtf1\\ansi\r\n\\pard [CertNr]\\par\r\n", 2, nullptr, "acoladele"},
        {nullptr, -5, nullptr, "Taxa de timbru incorecta!"},
        {nullptr, 1000000, nullptr, "Taxa de timbru incorecta!"},
        {nullptr, 99999999999, nullptr, "Taxa de timbru incorecta!"},
        {nullptr, 2, "RA-fara-volume", nullptr},
        // A register whose tables went away after it was chosen: no certificate without its parcels.
        {nullptr, 2, "RA-mutat", "Baza de date Registru Agricol nedisponibila!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.templateText ? c.templateText : c.problem ? c.problem : "register");
        std::filesystem::remove(data / "CFiscal2.rtf");
        if (c.templateText)
            writeFile(data / "CFiscal2.rtf", c.templateText);
        auto in = input();
        in.stampDuty = base::Decimal::fromInt(c.stampDuty);
        if (c.registerFolder)
            in.registerDir = dir.path() / c.registerFolder;
        ui.messages.clear();
        ui.fieldProblems.clear();
        if (c.problem) {
            EXPECT_FALSE(issue(1, in));
            const std::string said = !ui.messages.empty()        ? ui.messages.back().text
                                     : !ui.fieldProblems.empty() ? ui.fieldProblems.back().second
                                                                 : std::string();
            EXPECT_NE(said.find(c.problem), std::string::npos) << said;
            if (c.templateText) {
                EXPECT_NE(said.find((data / "CFiscal2.rtf").string()), std::string::npos) << said;
            }
        } else {
            EXPECT_ANY_THROW(issue(1, in));
        }
        EXPECT_EQ(ids.peek("SERVER", "CFNR"), 1);
        EXPECT_EQ(ids.read("SERVER", "CFTAXAT"), "");
        auto journal = db.query("SELECT COUNT(*) FROM " + table("Jurnal.dbf"));
        journal.first();
        EXPECT_EQ(journal.value(0).asNumber(), 0);
        for (const auto &entry : std::filesystem::directory_iterator(app))
            EXPECT_NE(entry.path().filename().string().rfind("Cert", 0), 0u) << entry.path();
        EXPECT_TRUE(ui.opened.empty());
    }
    // The same household, with the default template back, gets number 1.
    std::filesystem::remove(data / "CFiscal2.rtf");
    EXPECT_EQ(issue(1, input())->number, 1);
}

} // namespace
} // namespace kadrela::testing
