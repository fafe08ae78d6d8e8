// Debit confirmations: the checks of a new one, the numbering, deleting only the last one,
// the document; the garnishment address.

#include "documents_fixture.h"

#include "base/identifiers.h"
#include "documents/confirmations.h"
#include "documents/rtf_replace.h"
#include "storage/journal.h"

namespace kadrela::documents {
namespace {

using testing::day;
using testing::readFile;
using testing::writeFile;

// Builds on the documents fixture: households 1 and 2 in Bran, household 3 in Moieciu, and two
// classification codes; input() gives a confirmation that passes every check, and each test
// changes only what it is about.
class ConfirmationsTest : public testing::DocumentsFixture {
protected:
    void SetUp() override
    {
        DocumentsFixture::SetUp();
        // The braces in household 1's address are RTF group delimiters, and the print test expects
        // them to come out as parentheses, "(bl.C1)".
        household(1, "Bran", "12", "POPESCU ION", "1700101080011", "FIZICA", "NU", "Str. Mare {bl.C1} nr. 5");
        household(2, "Bran", "13", "POPA ANA", "2800101080011");
        household(3, "Moieciu", "1", "IONESCU DAN");
        // Amenzi has the same code for PF and PJ while Salubritate has two, so the three
        // classification items show that a shared code is offered once and different codes once
        // each.
        db.execute("INSERT INTO " + table("CODCL.dbf") + " (IDCOD, GRUPA, CODCLF, CODCLJ, TIP) VALUES (1, \"Amenzi\", "
                   "\"350202\", \"350202\", \"T\")");
        db.execute("INSERT INTO " + table("CODCL.dbf") + " (IDCOD, GRUPA, CODCLF, CODCLJ, TIP) VALUES (2, \"Salubritate\", "
                   "\"360206\", \"360250\", \"T\")");
    }

    // A valid confirmation for household idgos in Bran: the recipient name carries extra spaces,
    // and the add test expects them collapsed to "Politia Rasnov"; the classification text is one
    // of classificationItems' entries.
    ConfirmationInput input(int64_t idgos = 1)
    {
        ConfirmationInput in;
        in.locality = "Bran";
        in.idgos = idgos;
        in.amount = *base::Decimal::fromString("150.9");
        in.date = day("10.04.2013");
        in.borderouNumber = 77;
        in.borderouDate = day("01.04.2013");
        in.classification = "Amenzi  >> PF >>  350202";
        in.recipientName = "  Politia   Rasnov ";
        in.recipientLocality = "Rasnov";
        in.recipientAddress = "Str. Garii 1";
        in.addressNumber = 501;
        in.addressDate = day("02.04.2013");
        return in;
    }

    // Reads the identifier allocator kept in the settings ini under SERVER through peek; the
    // refusal test expects 1, so nothing was allocated.
    int64_t counter(const char *key) const
    {
        return base::IdentifierAllocator(storage::settingsIniPath(data)).peek("SERVER", key);
    }
};

TEST_F(ConfirmationsTest, ClassificationItemsOfferEachCodeOnce)
{
    EXPECT_EQ(classificationItems(data), (std::vector<std::string>{"Amenzi  >> PF >>  350202",
                                                                   "Salubritate  >> PF >>  360206",
                                                                   "Salubritate  >> PJ >>  360250"}));
}

// Each case breaks one field of a valid input and expects exactly one field problem, naming that
// field's control and message, so a refusal reports one problem and no more.
TEST_F(ConfirmationsTest, ChecksInOrderAndNothingTakenOnRefusal)
{
    const struct {
        void (*change)(ConfirmationInput &);
        const char *field;
        const char *text;
    } cases[] = {
        {[](ConfirmationInput &i) { i.locality = " "; }, "SatulX", "Nu ati ales Localitatea!"},
        {[](ConfirmationInput &i) { i.idgos.reset(); }, "TitularX", "Nu ati ales Titularul!"},
        {[](ConfirmationInput &i) { i.amount = *base::Decimal::fromString("0.7"); }, "Suma", "Mai trebuie si-o suma pe aici..."},
        {[](ConfirmationInput &i) { i.amount = base::Decimal::fromInt(1000000); }, "Suma", "Suma prea mare! Cel mult 999999 lei."},
        {[](ConfirmationInput &i) { i.borderouNumber = 0; }, "BordNr", "Numar borderou incorect!"},
        {[](ConfirmationInput &i) { i.addressNumber = -3; }, "AdrNr", "Numar adresa inaintata incorect!"},
        {[](ConfirmationInput &i) { i.recipientName = "    "; }, "NumeDest", "Lipseste Nume destinatar!"},
        {[](ConfirmationInput &i) { i.recipientName = std::string(41, 'N'); }, "NumeDest",
         "Nume destinatar prea lung! Cel mult 40 caractere."},
        {[](ConfirmationInput &i) { i.recipientLocality = std::string(33, 'L'); }, "LocDest",
         "Localitate destinatar prea lung! Cel mult 32 caractere."},
        {[](ConfirmationInput &i) { i.recipientAddress = std::string(41, 'A'); }, "AdrDest",
         "Adresa destinatar prea lung! Cel mult 40 caractere."},
        {[](ConfirmationInput &i) { i.idgos = 3; }, "TitularX", "Nu exista Titularul in satul ales!"},
    };
    // A fresh ScriptedInteraction per case, so fieldProblems holds only this case's report.
    for (const auto &c : cases) {
        testing::ScriptedInteraction check;
        ConfirmationInput in = input();
        c.change(in);
        EXPECT_FALSE(addConfirmation(check, data, in)) << c.text;
        ASSERT_EQ(check.fieldProblems.size(), 1u) << c.text;
        EXPECT_EQ(check.fieldProblems[0].first, c.field);
        EXPECT_EQ(check.fieldProblems[0].second, c.text);
    }
    // Both counters still at 1 and an empty list: a refused add takes no confirmation number, no
    // row id and stores nothing.
    EXPECT_EQ(counter("CONFNR"), 1);
    EXPECT_EQ(counter("IDCONF"), 1);
    EXPECT_TRUE(listConfirmations(data).isEmpty());
}

// Setting "41" makes the next add take 41 and leaves 42 next; the stored row splits the
// classification into NATCL and CODCL, copies ROL and SATUL from household 1, and the expected
// SUMA for 150.9 is 150.
TEST_F(ConfirmationsTest, AddStoresTheRowWithTheNextNumber)
{
    ASSERT_TRUE(setConfirmationNumber(ui, data, "41"));
    const auto id = addConfirmation(ui, data, input());
    ASSERT_TRUE(id);
    auto rs = listConfirmations(data);
    ASSERT_EQ(rs.recordCount(), 1);
    EXPECT_EQ(rs.number("NRCONF"), 41);
    EXPECT_EQ(rs.number("SUMA"), 150);
    EXPECT_EQ(rs.text("NUMEDEST"), "Politia Rasnov");
    EXPECT_EQ(rs.text("NATCL"), "Amenzi");
    EXPECT_EQ(rs.text("CODCL"), "350202");
    EXPECT_EQ(rs.text("ROL"), "12");
    EXPECT_EQ(rs.text("SATUL"), "Bran");
    EXPECT_EQ(rs.date("BORDATA")->toString(), "01.04.2013");
    EXPECT_EQ(nextConfirmationNumber(data), 42);
}

TEST_F(ConfirmationsTest, NumberSettingRefusesWhatIsNotAPositiveNumber)
{
    // Zero, negative, non-digit, trailing letters, empty and an eleven-digit value are each
    // refused with one problem, and the next number stays at 1.
    for (const char *bad : {"0", "-4", "abc", "12x", "", "12345678901"}) {
        testing::ScriptedInteraction check;
        EXPECT_FALSE(setConfirmationNumber(check, data, bad)) << bad;
        ASSERT_EQ(check.fieldProblems.size(), 1u);
        EXPECT_EQ(check.fieldProblems[0].second, "Numar de Confirmare Debit incorect!");
    }
    EXPECT_EQ(nextConfirmationNumber(data), 1);
}

// The delete asks before removing, naming the number and date, and the Da queued here answers it;
// the next add still gets 2, so deleting does not set the counter back.
TEST_F(ConfirmationsTest, DeletingTheLastKeepsTheCounter)
{
    const auto first = addConfirmation(ui, data, input(1));
    ASSERT_TRUE(first);
    ui.answers.push_back(storage::ResultDa);
    EXPECT_TRUE(deleteConfirmation(ui, data, first));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Stergere Confirmare");
    EXPECT_EQ(ui.messages[0].text, "Doriti sa stergeti Confirmarea nr.1 / 10.04.2013 ?");
    EXPECT_TRUE(listConfirmations(data).isEmpty());
    ASSERT_TRUE(addConfirmation(ui, data, input(2)));
    auto rs = listConfirmations(data);
    EXPECT_EQ(rs.number("NRCONF"), 2);
}

// a is POPESCU's and b is POPA's; the "POPESCU" filter shows only a, the last row of the grid but
// not of the table.
TEST_F(ConfirmationsTest, OnlyTheRealLastRowMayGoWhateverTheFilterShows)
{
    const auto a = addConfirmation(ui, data, input(1));
    const auto b = addConfirmation(ui, data, input(2));
    ASSERT_TRUE(a && b);
    // The search shows only POPESCU's confirmation: it is the grid's last row, not the table's.
    auto filtered = listConfirmations(data, "", "POPESCU");
    ASSERT_EQ(filtered.recordCount(), 1);
    const auto shown = static_cast<int64_t>(filtered.number("IDCONF"));
    // Refused with a single message and without asking, since ui.messages holds only the refusal.
    EXPECT_FALSE(deleteConfirmation(ui, data, shown));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Nu puteti sterge decat ultima Confirmare !");
    EXPECT_EQ(listConfirmations(data).recordCount(), 2);
    // Answering NU keeps it; an empty grid has nothing to delete.
    ui.answers.push_back(storage::ResultNu);
    EXPECT_FALSE(deleteConfirmation(ui, data, b));
    EXPECT_FALSE(deleteConfirmation(ui, data, std::nullopt));
    EXPECT_EQ(ui.fieldProblems.back().second, "Nu aveti ce sterge!");
    EXPECT_EQ(listConfirmations(data).recordCount(), 2);
}

// After number 1 is stored the counter is set back to 1; the next add must not reuse it and stores
// 2, leaving 3 next.
TEST_F(ConfirmationsTest, NumberStoredOnceAndJournalled)
{
    const auto first = addConfirmation(ui, data, input(1));
    ASSERT_TRUE(first);
    // A counter set back onto a stored number steps over it instead of storing it twice.
    ASSERT_TRUE(setConfirmationNumber(ui, data, "1"));
    ASSERT_TRUE(addConfirmation(ui, data, input(2)));
    auto rs = listConfirmations(data);
    EXPECT_EQ(rs.number("NRCONF"), 2);
    EXPECT_EQ(nextConfirmationNumber(data), 3);
    ui.answers.push_back(storage::ResultDa);
    ASSERT_TRUE(deleteConfirmation(ui, data, static_cast<int64_t>(rs.number("IDCONF"))));
    // Every add journals "Memorare document" with its confirmation number and the delete "Stergere
    // document", so three rows in this order.
    auto journal = db.query(storage::journalQuery(data, std::nullopt, std::nullopt, std::nullopt));
    std::vector<std::string> rows;
    for (journal.first(); !journal.eof(); journal.next())
        rows.push_back(journal.text("OPERATIE") + " " + journal.text("NR"));
    EXPECT_EQ(rows, (std::vector<std::string>{"Memorare document 1", "Memorare document 2", "Stergere document 2"}));
}

// Roll "13" finds only household 2; name prefix "POP" finds both POPESCU and POPA; roll and name
// together are ANDed, so roll 12 with POPA finds none.
TEST_F(ConfirmationsTest, SearchByRollAndNamePrefix)
{
    ASSERT_TRUE(addConfirmation(ui, data, input(1)));
    ASSERT_TRUE(addConfirmation(ui, data, input(2)));
    EXPECT_EQ(listConfirmations(data, "13").recordCount(), 1);
    EXPECT_EQ(listConfirmations(data, "", "POP").recordCount(), 2);
    EXPECT_EQ(listConfirmations(data, "12", "POPA").recordCount(), 0);
    // The name filter is a prefix match written with a trailing '*'.
    EXPECT_EQ(confirmationFilter("12", "PO"), "(ROL='12') AND (NUMEP='PO*')");
}

// A directory in the way of the .tmp name makes writing the default template fail, so print
// reports the template as missing with the title and message checked below.
TEST_F(ConfirmationsTest, PrintFillsTheTemplate)
{
    const auto id = addConfirmation(ui, data, input(1));
    ASSERT_TRUE(id);
    // Missing, and its default cannot be written there.
    std::filesystem::create_directory(data / "ConfirmareD.rtf.tmp");
    EXPECT_FALSE(printConfirmation(ui, data, app, settings, *id));
    std::filesystem::remove(data / "ConfirmareD.rtf.tmp");
    EXPECT_EQ(ui.messages.back().title, "Listare Confirmare de primire a debitelor");
    EXPECT_EQ(ui.messages.back().text, "Fisierul \\DATA\\ConfirmareD.rtf nu exista!\rActualizati programul!");
    // A small template holding every placeholder: JUDET, LOCALITATEA and CF come from the
    // fixture's settings, the rest from the stored row and household 1, and SUMATEXT is the sum in
    // words.
    writeFile(data / "ConfirmareD.rtf",
              "{\\rtf1\\ansi\r\n\\pard [JUDET] [LOCALITATEA] [CF] nr. [NRCONF] / [DATACONF]\\par\r\n"
              "[NUMEDEST], [LOCDEST], [ADRDEST]: borderou [BORDNR]/[BORDATA], adresa [ADRNR]/[ADRDATA]\\par\r\n"
              "[NUMEP] rol [ROL] [SATUL] [ADRESA]\\par\r\n[NATCL] [CODCL] [SUMA] lei ([SUMATEXT])\\par\r\n}\r\n");
    const auto out = printConfirmation(ui, data, app, settings, *id);
    ASSERT_TRUE(out);
    // The filled document is written as Confirm0.rtf in the application folder and opened.
    EXPECT_EQ(*out, app / "Confirm0.rtf");
    EXPECT_EQ(ui.opened.back(), *out);
    EXPECT_EQ(readFile(*out), "{\\rtf1\\ansi\r\n\\pard Brasov Bran 4384120 nr. 1 / 10.04.2013\\par\r\n"
                              "Politia Rasnov, Rasnov, Str. Garii 1: borderou 77/01.04.2013, adresa 501/02.04.2013\\par\r\n"
                              "POPESCU ION rol 12 Bran Str. Mare (bl.C1) nr. 5\\par\r\n"
                              "Amenzi 350202 150 lei (unasutacincizeci)\\par\r\n}\r\n");
}

// salutation reads the CNP's first digit: even gives "doamna", odd gives "domnul", and an empty or
// blank CNP gives "domnul".
TEST(SalutationTest, EvenFirstDigitIsAWoman)
{
    const struct {
        const char *cnp;
        const char *word;
    } cases[] = {{"1700101080011", "domnul"}, {"2700101080011", "doamna"}, {"3700101080011", "domnul"},
                 {"4700101080011", "doamna"}, {"5700101080011", "domnul"}, {"6700101080011", "doamna"},
                 {"7700101080011", "domnul"}, {"8700101080011", "doamna"}, {"", "domnul"},
                 {"  ", "domnul"}};
    for (const auto &c : cases)
        EXPECT_EQ(salutation(c.cnp), c.word) << c.cnp;
}

// No taxpayer chosen is refused, as is household 1 under Moieciu, where it does not live;
// household 2 under Bran is accepted.
TEST_F(ConfirmationsTest, GarnishmentAddressAndItsChecks)
{
    EXPECT_FALSE(checkChosenTaxpayer(ui, data, "Bran", std::nullopt));
    EXPECT_FALSE(checkChosenTaxpayer(ui, data, "Moieciu", 1));
    EXPECT_EQ(ui.fieldProblems.back().second, "Nu exista Titularul in satul ales!");
    const auto who = checkChosenTaxpayer(ui, data, "Bran", 2);
    ASSERT_TRUE(who);
    // As with the confirmation, a directory on the .tmp name keeps the default AIP.rtf from being
    // written, and the message gives the template's full path.
    std::filesystem::create_directory(data / "AIP.rtf.tmp");
    EXPECT_FALSE(printGarnishment(ui, data, app, settings, "AIP.rtf", *who));
    EXPECT_EQ(ui.messages.back().title, "Fisier lipsa");
    EXPECT_EQ(ui.messages.back().text, "Modelul " + (data / "AIP.rtf").string() + " nu exista!\rActualizati programul!");
    // In the expected output, [DL] is "doamna" because POPA ANA's CNP starts with 2, the empty
    // address prints as dots, and the template's "\n" line ends come out as "\r\n".
    writeFile(data / "Aferent.rtf", "{\\rtf1\n\\pard [JUDET] [PRIMARIA] [PRIMAR] [CUI]\\par\n"
                                    "Catre [DL] [NUMEP], rol [ROL], [ADRESA], CNP [CNP]\\par\n}\n");
    const auto out = printGarnishment(ui, data, app, settings, "Aferent.rtf", *who);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->filename(), "Cert0.rtf");
    EXPECT_EQ(readFile(*out), "{\\rtf1\r\n\\pard Brasov Primaria Bran Ion Mare 4384120\\par\r\n"
                              "Catre doamna POPA ANA, rol 13, .........., CNP 2800101080011\\par\r\n}\r\n");
    // A taxpayer entry is the name followed by "rol." and the roll.
    EXPECT_EQ(taxpayersOf(data, "Bran").front().entry, "POPA ANA rol.13");
    EXPECT_EQ(taxpayerLocalities(data), (std::vector<std::string>{"Bran", "Moieciu"}));
}

// The confirmation, the garnishment address and its annex from the program's defaults
// (written when missing) and from the same templates re-saved by LibreOffice Writer: every
// placeholder filled, the Romanian letters read right by an outside reader.
TEST_F(ConfirmationsTest, DocumentsFromTheDefaultsAndFromWriterCopies)
{
    // Household 4 has Romanian letters in its locality, name and address, so the documents must
    // carry them through the code-page and RTF encoding.
    household(4, "Bra\xC5\x9Fov", "21", "\xC8\x98" "ERBAN \xC3\x82NGEL \xC8\x9A\xC4\x82RANU", "2800101080011", "FIZICA",
              "NU", "Str. \xC3\x8Entregii nr. 3"); // ȘERBAN ÂNGEL ȚĂRANU, Str. Întregii
    auto in = input(4);
    in.locality = "Bra\xC5\x9Fov";
    in.recipientName = "Poli\xC8\x9Bia Ra\xC8\x99nov";
    const auto id = addConfirmation(ui, data, in);
    ASSERT_TRUE(id);
    const auto who = checkChosenTaxpayer(ui, data, "Bra\xC5\x9Fov", 4);
    ASSERT_TRUE(who);
    // The expected name is written with different bytes for two of its letters than the stored
    // one, as the outside reader gives those letters back.
    const std::string name = "\xC5\x9E" "ERBAN \xC3\x82NGEL \xC5\xA2\xC4\x82RANU";
    const struct {
        const char *file;
        std::vector<std::string> expected;
    } cases[] = {
        {"ConfirmareD.rtf",
         {name, "CONFIRMARE DE PRIMIRE A DEBITULUI", "Poli\xC5\xA3ia Ra\xC5\x9Fnov", "nr. 501 din 02.04.2013",
          "borderoul nr. 77 din 01.04.2013", "150 lei (adic\xC4\x83 unasutacincizeci)", "Amenzi, cod de clasificare 350202",
          "Str. \xC3\x8Entregii nr. 3", "PRIM\xC4\x82RIA Bran"}},
        {"AIP.rtf", {"doamna " + name + ", CNP 2800101080011, rol nominal unic 21", "ADRES\xC4\x82 DE \xC3\x8ENFIIN\xC5\xA2" "ARE A POPRIRII", "Ion Mare"}},
        {"Aferent.rtf", {"Debitorul: doamna " + name + ", CNP 2800101080011, rol nominal unic 21", "ANEX\xC4\x82", "Ion Mare"}},
    };
    // Each template is filled twice: first from the default written when the file is removed, then
    // from the Writer copy in the test data folder.
    for (const bool writer : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.file) + (writer ? " (Writer)" : ""));
            std::filesystem::remove(data / c.file);
            if (writer)
                std::filesystem::copy_file(std::filesystem::path(KADRELA_DOCUMENTS_DATA) / "writer" / c.file, data / c.file);
            const auto out = std::string(c.file) == "ConfirmareD.rtf"
                                 ? printConfirmation(ui, data, app, settings, *id)
                                 : printGarnishment(ui, data, app, settings, c.file, *who);
            ASSERT_TRUE(out);
            // The filled output must itself pass as a template, so the replacement left its RTF
            // structure whole.
            EXPECT_EQ(RtfReplace::templateProblem(*out), std::nullopt);
            const std::string text = testing::textOfRtf(*out);
            // An empty text means unrtf failed on the file, and the phrase checks below would then
            // all fail without saying why.
            ASSERT_FALSE(text.empty()) << "unrtf could not read the document";
            for (const auto &e : c.expected)
                EXPECT_NE(text.find(e), std::string::npos) << e << "\n" << text;
            // No "[NUM…" or "[SUMA…" placeholder may remain, including any a Writer copy split or
            // re-wrapped.
            EXPECT_EQ(text.find("[NUM"), std::string::npos);
            EXPECT_EQ(text.find("[SUMA"), std::string::npos);
        }
    }
}

// Templates unfit for filling are refused with a message naming them; nothing is opened
// and no document is left.
TEST_F(ConfirmationsTest, TemplatesUnfitForFillingAreRefused)
{
    const auto id = addConfirmation(ui, data, input(1));
    ASSERT_TRUE(id);
    const auto who = checkChosenTaxpayer(ui, data, "Bran", 2);
    ASSERT_TRUE(who);
    // The broken templates are empty, plain text with no RTF header, a group never closed, and an
    // extra closing brace after the group ends.
    const char *broken[] = {"", "Confirmare nr. [NRCONF]\r\n", "{\\rtf1\\ansi\r\n\\pard [NUMEP]\\par\r\n",
                            "{\\rtf1 [NUMEP]}\r\n}\r\n"};
    for (const char *file : {"ConfirmareD.rtf", "AIP.rtf", "Aferent.rtf"}) {
        for (const char *bytes : broken) {
            SCOPED_TRACE(std::string(file) + ": " + bytes);
            writeFile(data / file, bytes);
            // Cleared per case so the single-message check counts only this attempt's message.
            ui.messages.clear();
            const auto out = std::string(file) == "ConfirmareD.rtf"
                                 ? printConfirmation(ui, data, app, settings, *id)
                                 : printGarnishment(ui, data, app, settings, file, *who);
            EXPECT_FALSE(out);
            ASSERT_EQ(ui.messages.size(), 1u);
            // The message must name the template by its full path under the data folder.
            EXPECT_NE(ui.messages[0].text.find((data / file).string()), std::string::npos) << ui.messages[0].text;
            EXPECT_TRUE(ui.opened.empty());
            // The data folder is a directory, so any regular file in the application folder would
            // be a document left behind by a refused fill.
            for (const auto &entry : std::filesystem::directory_iterator(app))
                EXPECT_FALSE(entry.is_regular_file()) << entry.path();
        }
    }
}

} // namespace
} // namespace kadrela::documents
