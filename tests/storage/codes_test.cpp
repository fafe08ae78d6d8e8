// Classification codes: the default rows, the checks of "&Memoreaza" in their order, add,
// modify (with the offer to re-code receipts), delete and codeOf.

#include "storage/codes.h"

#include "engine/database.h"
#include "scripted_interaction.h"
#include "storage/schema.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace kadrela::storage;
using kadrela::testing::ScriptedInteraction;
using kadrela::testing::TempDir;

namespace {

const std::string kIbanF = "RO49AAAA1B31007593840000";
const std::string kIbanJ = "RO92TREZ21621070220XXXXX";

// Each test gets a fresh temporary Data directory holding only the classification-code table and
// the receipt table, with the default rows already in place, so rows and identifiers from one test
// never reach another.
struct CodesFixture : ::testing::Test {
    TempDir dir;
    fs::path data = dir / "Data";
    kadrela::engine::Database db;
    // ids must be declared after data because its initializer reads data, and members are
    // initialised in declaration order; swapped, it would read an unbuilt path.
    kadrela::base::IdentifierAllocator ids{data / "Kadrela.set"};

    void SetUp() override
    {
        // The directory has to exist before the table files can be created inside it.
        fs::create_directories(data);
        for (const char *table : {"CODCL.dbf", "Chitante.dbf"})
            db.execute(createTableStatement(data, *findTable(table)));
        // insertDefaultCodes spends identifiers from ids for the twelve default rows, so the next
        // one it hands out is 13, and the first row added in a test gets that number.
        insertDefaultCodes(db, data, ids);
    }

    // Finds a row by IDCOD through listCodes, so tests read rows exactly as the grid gets them; a
    // missing id records a non-fatal failure and returns a default-constructed code so the rest of
    // the test still runs.
    ClassificationCode row(std::int64_t id)
    {
        for (const auto &c : listCodes(db, data))
            if (c.id == id)
                return c;
        ADD_FAILURE() << "no row " << id;
        return {};
    }

    // IDCHIT is always 1 here; the re-coding checks only look at GRUPA, TIPF and CODCLAS, so the
    // lines need not be distinct receipts.
    void receiptLine(const std::string &group, const std::string &tipf, const std::string &code)
    {
        db.execute("INSERT INTO \"" + (data / "Chitante.dbf").string() + "\" (IDCHIT, GRUPA, TIPF, CODCLAS) VALUES (1, \"" + group + "\", \""
                   + tipf + "\", \"" + code + "\")");
    }

    // Gives one "group/payer kind/code" string per receipt line in the order the query yields
    // them, so the re-coding test can compare whole vectors.
    std::vector<std::string> receiptCodes()
    {
        auto rs = db.query("SELECT GRUPA, TIPF, CODCLAS FROM \"" + (data / "Chitante.dbf").string() + "\"");
        std::vector<std::string> out;
        for (rs.first(); !rs.eof(); rs.next())
            out.push_back(rs.text("GRUPA") + "/" + rs.text("TIPF") + "/" + rs.text("CODCLAS"));
        return out;
    }
};

} // namespace

TEST_F(CodesFixture, NewTableGetsTheTwelveDefaultRows)
{
    // Read back with a dBase reader we did not write (scripts/setup installs it).
    ASSERT_EQ(std::system("/usr/bin/python3 -c 'import dbfread' >/dev/null 2>&1"), 0) << "python3-dbfread is not installed";
    const fs::path out = dir / "rows.txt";
    // Each row comes out as id|group|natural code|legal code|kind; an empty or missing code
    // becomes an empty field through the "or ''".
    const std::string cmd = "/usr/bin/python3 -c \"import dbfread,sys; t=dbfread.DBF(sys.argv[1], encoding='cp1250'); "
                            "open(sys.argv[2],'w').write('\\n'.join('%d|%s|%s|%s|%s' % (int(r['IDCOD']), r['GRUPA'], r['CODCLF'] or '', "
                            "r['CODCLJ'] or '', r['TIP']) for r in t))\" "
        + (data / "CODCL.dbf").string() + " " + out.string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_EQ(s.str(), "1|Impozit pe cladiri|||I\n2|Impozit pe teren intravilan|||I\n3|Impozit pe mijloace de transport|||I\n"
                       "4|Impozit pe teren extravilan|||I\n5|Salubritate|||T\n6|Concesionari|||T\n7|Iluminat|||T\n8|PSI|||T\n"
                       "9|Paza|||T\n10|Taxa pe pasune|||T\n11|Vehicule lente|||T\n12|Auto neinmatriculate|||T");
    // peek reads the next identifier without spending it: the twelve rows used 1 to 12, so 13 is
    // next.
    EXPECT_EQ(ids.peek("SERVER", "IDCOD"), 13);
}

// Each case has at most one problem, the first one met. A missing name is reported before missing
// codes, the natural code before the legal one, and a bad account before a name clash.
TEST_F(CodesFixture, MemoreazaChecksInOrderWithTheFirstProblemOnly)
{
    struct Case {
        const char *what;
        CodeForm form;
        // The IDCOD of the row being modified, so that row's own name is not taken as a clash;
        // empty for a new row.
        std::optional<std::int64_t> ownId;
        std::string field; // "" when accepted
        std::string text;
    };
    // For example, "  iLUMINAT " clashes with row 7 once trimmed and compared without case. "RO49
    // AAAA ..." passes because spaces are ignored, while the same account ending in 1 fails. 25
    // nines exceed the 24-character code field, and 61 letters exceed the 60-character name field.
    const std::vector<Case> cases = {
        {"nothing typed", {"  ", "", ""}, {}, kFieldCodeGroup, "Lipseste denumirea creantei!"},
        {"no codes", {"Taxa noua", " ", ""}, {}, kFieldNaturalCode, "Lipseste contul!"},
        {"no legal code", {"Taxa noua", "21.02", "  "}, {}, kFieldLegalCode, "Lipseste contul!"},
        {"both accounts wrong: natural first", {"Taxa noua", "RO49AAAA1B31007593840001", "RO00X"}, {}, kFieldNaturalCode, "Cont incorect!"},
        {"legal account wrong", {"Taxa noua", kIbanF, "RO93TREZ21621070220XXXXX"}, {}, kFieldLegalCode, "Cont incorect!"},
        {"wrong account before the name clash", {"Iluminat", "RO1", kIbanJ}, {}, kFieldNaturalCode, "Cont incorect!"},
        {"name differing only in case and spaces", {"  iLUMINAT ", kIbanF, kIbanJ}, {}, kFieldCodeGroup, "Exista deja creanta in lista!!"},
        {"the same name as the row itself", {"Iluminat", kIbanF, kIbanJ}, 7, "", ""},
        {"codes not beginning with RO skip the account test", {"Taxa noua", "21.02.01", "X 1"}, {}, "", ""},
        {"account typed with spaces", {"Taxa noua", "RO49 AAAA 1B31 0075 9384 0000", kIbanJ}, {}, "", ""},
        {"wrong account typed with spaces", {"Taxa noua", "RO49 AAAA 1B31 0075 9384 0001", kIbanJ}, {}, kFieldNaturalCode, "Cont incorect!"},
        {"account typed in lower case", {"Taxa noua", "ro49aaaa1b31007593840000", kIbanJ}, {}, "", ""},
        {"code longer than the field", {"Taxa noua", "21.02", std::string(25, '9')}, {}, kFieldLegalCode, "Contul are mai mult de 24 de caractere!"},
        {"name longer than the field", {std::string(61, 'N'), "21.02", "21.03"}, {}, kFieldCodeGroup, "Denumirea are mai mult de 60 de caractere!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh interaction per case, so problems and messages of one case never pile onto the
        // next.
        ScriptedInteraction ui;
        // checkCodeForm takes a modifiable form, so each case works on a copy and the table of
        // cases stays as written.
        CodeForm form = c.form;
        const bool ok = checkCodeForm(ui, db, data, form, c.ownId);
        EXPECT_EQ(ok, c.field.empty());
        // The checks report only at fields, never through message boxes.
        EXPECT_TRUE(ui.messages.empty());
        if (c.field.empty()) {
            EXPECT_TRUE(ui.fieldProblems.empty());
        } else {
            // An ASSERT failing here returns from the whole test, skipping the cases after it.
            ASSERT_EQ(ui.fieldProblems.size(), 1u);
            EXPECT_EQ(ui.fieldProblems[0].first, c.field);
            EXPECT_EQ(ui.fieldProblems[0].second, c.text);
        }
    }
}

TEST_F(CodesFixture, AddedRowIsAFeeWithANewIdentifierAndCodeOfFindsIt)
{
    ScriptedInteraction ui;
    // The name is trimmed and its inner spaces squeezed to "Taxa de piata". The lower-case spaced
    // account is stored upper-cased and without spaces, which gives exactly kIbanF.
    const auto id = addCode(ui, db, data, ids, {"  Taxa   de   piata ", "ro49 aaaa 1b31 0075 9384 0000", kIbanJ});
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(*id, 13);
    const ClassificationCode added = row(13);
    EXPECT_EQ(added.group, "Taxa de piata");
    EXPECT_EQ(added.naturalCode, kIbanF); // an account is stored without its spaces, so that it fits
    // A row added from the form is of kind T, not I.
    EXPECT_EQ(added.kind, "T");

    // The flag picks the natural-person code when true and the legal-person code when false; a
    // group whose code is empty, or that has no row, gives "".
    EXPECT_EQ(codeOf(db, data, "Taxa de piata", true), kIbanF);
    EXPECT_EQ(codeOf(db, data, "Taxa de piata", false), kIbanJ);
    EXPECT_EQ(codeOf(db, data, "Iluminat", true), "");
    EXPECT_EQ(codeOf(db, data, "Nu exista", true), "");

    // A refused form adds nothing and spends no identifier.
    EXPECT_FALSE(addCode(ui, db, data, ids, {"TAXA DE PIATA", "1", "2"}).has_value());
    // "TAXA DE PIATA" clashes with the row just added, since names are compared without case, so
    // the table still holds 13 rows.
    EXPECT_EQ(listCodes(db, data).size(), 13u);
    // 14 means only the successful add spent an identifier.
    EXPECT_EQ(ids.peek("SERVER", "IDCOD"), 14);
}

TEST_F(CodesFixture, CodeOfTakesTheFirstRowOfTheGroup)
{
    // Row 7 and the added row 40 now share the group Iluminat with different natural codes; the
    // expected "PRIMUL" is row 7's value.
    db.execute("UPDATE \"" + (data / "CODCL.dbf").string() + "\" SET CODCLF=\"PRIMUL\" WHERE IDCOD=7");
    db.execute("INSERT INTO \"" + (data / "CODCL.dbf").string()
               + "\" (IDCOD, GRUPA, CODCLF, CODCLJ, TIP) VALUES (40, \"Iluminat\", \"AL DOILEA\", \"\", \"T\")");
    EXPECT_EQ(codeOf(db, data, "Iluminat", true), "PRIMUL");
}

TEST_F(CodesFixture, ModifyKeepsTheNameAndAcceptsAnUnchangedRow)
{
    ScriptedInteraction ui;
    ClassificationCode iluminat = row(7);
    // The form's name "Alt nume" is ignored: the row keeps "Iluminat" and only its two codes
    // change.
    EXPECT_TRUE(modifyCode(ui, db, data, iluminat, {"Alt nume", "21.02", "21.03"}));
    iluminat = row(7);
    EXPECT_EQ(iluminat.group, "Iluminat");
    EXPECT_EQ(iluminat.naturalCode, "21.02");
    EXPECT_EQ(iluminat.legalCode, "21.03");
    // Re-saving with its own name and unchanged codes is accepted with no question and no problem,
    // because the row's own name is excluded from the clash check and no receipt line carries an
    // old code.
    EXPECT_TRUE(modifyCode(ui, db, data, iluminat, {"Iluminat", "21.02", "21.03"}));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.fieldProblems.empty());

    ScriptedInteraction empty;
    // With no selected row the refusal appears at the grid field, not in a message box.
    EXPECT_FALSE(canModifyCode(empty, std::nullopt));
    EXPECT_EQ(empty.fieldProblems, (std::vector<std::pair<std::string, std::string>>{{kFieldCodesGrid, "Nu aveti ce modifica!"}}));
    EXPECT_TRUE(canModifyCode(empty, iluminat));
}

TEST_F(CodesFixture, ChangedCodeMovesOnlyTheOldCodedReceiptsOfThatPayerKindWhenAgreed)
{
    ScriptedInteraction setup;
    // The codes of row 7 are first set to known old values so receipt lines can be written with
    // them.
    ASSERT_TRUE(modifyCode(setup, db, data, row(7), {"Iluminat", "VECHI F", "VECHI J"}));
    receiptLine("Iluminat", "F", "VECHI F");
    receiptLine("Iluminat", "J", "VECHI J");
    receiptLine("Iluminat", "F", "ALTUL"); // already re-coded by hand: left alone
    receiptLine("Paza", "F", "VECHI F");   // another group: left alone

    // Declined: the receipts keep their codes, the row changes.
    ScriptedInteraction no;
    // The Nu answer is consumed by the single question asked about the natural-person lines.
    no.answers.push_back(kadrela::storage::ResultNu);
    ASSERT_TRUE(modifyCode(no, db, data, row(7), {"Iluminat", "NOU F", "VECHI J"}));
    ASSERT_EQ(no.messages.size(), 1u);
    EXPECT_EQ(no.messages[0].title, "Modificare creanta");
    // Only one line counts: the J line is of another payer kind, ALTUL holds another code and Paza
    // is another group. The "\r" splits the message into two lines.
    EXPECT_EQ(no.messages[0].text, "Exista 1 linii de chitanta ale persoanelor fizice pentru Iluminat cu codul vechi VECHI F.\r"
                                   "Le trecem pe codul nou NOU F?");
    EXPECT_EQ(receiptCodes(), (std::vector<std::string>{"Iluminat/F/VECHI F", "Iluminat/J/VECHI J", "Iluminat/F/ALTUL", "Paza/F/VECHI F"}));
    // Declining leaves the receipts alone but still stores the new code on the row.
    EXPECT_EQ(row(7).naturalCode, "NOU F");

    // Agreed, for the legal-person code: only the legal persons' lines change. Without the
    // payer kind in the statement every line of the group would get the legal-person code.
    ScriptedInteraction yes;
    yes.answers.push_back(kadrela::storage::ResultDa);
    // Only the legal code changes here (NOU F is already stored), so one question is asked and
    // only the J line moves.
    ASSERT_TRUE(modifyCode(yes, db, data, row(7), {"Iluminat", "NOU F", "NOU J"}));
    EXPECT_EQ(yes.messages.size(), 1u);
    EXPECT_EQ(receiptCodes(), (std::vector<std::string>{"Iluminat/F/VECHI F", "Iluminat/J/NOU J", "Iluminat/F/ALTUL", "Paza/F/VECHI F"}));

    // No lines with the old code: no question.
    ScriptedInteraction quiet;
    // Row 8 had empty codes and no receipt line uses them, so nothing is asked.
    ASSERT_TRUE(modifyCode(quiet, db, data, row(8), {"PSI", "X", "Y"}));
    EXPECT_TRUE(quiet.messages.empty());
}

TEST_F(CodesFixture, DeleteRefusesTheDefaultRowsAndAsksForTheOthers)
{
    ScriptedInteraction ui;
    ASSERT_TRUE(addCode(ui, db, data, ids, {"Taxa de piata", "1", "2"}).has_value());

    ScriptedInteraction empty;
    EXPECT_FALSE(deleteCode(empty, db, data, std::nullopt));
    EXPECT_EQ(empty.fieldProblems, (std::vector<std::pair<std::string, std::string>>{{kFieldCodesGrid, "Nu aveti ce sterge!"}}));

    ScriptedInteraction twelve;
    // The Da answer is queued but never consumed: a default row is refused with an error before
    // any confirmation is asked.
    twelve.answers.push_back(kadrela::storage::ResultDa);
    EXPECT_FALSE(deleteCode(twelve, db, data, row(12)));
    ASSERT_EQ(twelve.messages.size(), 1u);
    EXPECT_EQ(twelve.messages[0].title, "Stergere creanta");
    EXPECT_EQ(twelve.messages[0].text, "Nu aveti voie sa stergeti aceasta creanta!");
    EXPECT_EQ(twelve.messages[0].kind, kadrela::storage::KindError);

    ScriptedInteraction no;
    no.answers.push_back(kadrela::storage::ResultNu);
    EXPECT_FALSE(deleteCode(no, db, data, row(13)));
    ASSERT_EQ(no.messages.size(), 1u);
    EXPECT_EQ(no.messages[0].text, "Sunteti sigur ca vreti sa stergeti creanta?!");
    EXPECT_EQ(no.messages[0].kind, kadrela::storage::KindWarning);
    // Yes/No buttons with No as the default choice.
    EXPECT_EQ(no.messages[0].buttons, kadrela::storage::ButtonsDaNu | kadrela::storage::DefaultNu);
    EXPECT_EQ(listCodes(db, data).size(), 13u);

    ScriptedInteraction yes;
    yes.answers.push_back(kadrela::storage::ResultDa);
    EXPECT_TRUE(deleteCode(yes, db, data, row(13)));
    EXPECT_EQ(listCodes(db, data).size(), 12u);
    // Once the row is gone, codeOf finds nothing for its group.
    EXPECT_EQ(codeOf(db, data, "Taxa de piata", true), "");
}

TEST_F(CodesFixture, GridOrders)
{
    const auto byKind = listCodes(db, data);
    EXPECT_EQ(byKind.front().group, "Impozit pe cladiri");
    EXPECT_EQ(byKind[4].group, "Auto neinmatriculate"); // the fees follow the taxes, by name
    // CodeOrder::Group sorts by name alone, mixing taxes and fees.
    const auto byName = listCodes(db, data, CodeOrder::Group);
    EXPECT_EQ(byName.front().group, "Auto neinmatriculate");
    EXPECT_EQ(byName.back().group, "Vehicule lente");
}
