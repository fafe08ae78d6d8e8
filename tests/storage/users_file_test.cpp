// The users file s.mpg, the login and the own account.

#include "storage/users.h"

#include "scripted_interaction.h"
#include "file_bytes.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace kadrela::storage;
using kadrela::testing::ScriptedInteraction;
using kadrela::testing::TempDir;

using kadrela::testing::readFile;
using kadrela::testing::writeFile;

namespace {

// A 33-byte string field: length byte, the bytes, then `filler` up to 32 (what an earlier
// writer left in memory there).
std::string field(const std::string &cp1250, char filler = '\0')
{
    // For example, field("ION", '#') is 0x03, the three letters and 29 '#' bytes.
    std::string f(1, static_cast<char>(cp1250.size()));
    f += cp1250;
    f.resize(33, filler);
    return f;
}

// The filler goes into all three string fields, which puts the grade byte at offset 66 and the
// identity at 67. The size check guards the 100-byte record width.
std::string record(const std::string &name, const std::string &password, int grade, const std::string &identity, char filler = '\0')
{
    std::string r = field(name, filler) + field(password, filler) + std::string(1, static_cast<char>(grade)) + field(identity, filler);
    EXPECT_EQ(r.size(), 100u);
    return r;
}

// A users file as the earlier program leaves it: garbage after the strings, a code page
// 1250 letter (0xAA is Ş) in an identity document.
const std::string kFixture = record("ADMIN", "777", 0, "", 'z') + record("ION", "PAROLA", 2, "CI \xAA" "B 123", '#')
    + record("GHEORGHE", "", 1, "", '\x7f') + record("NECUN", "X", 3, "") + record("ION", "PAROLA", 1, "A DOUA");

} // namespace

TEST(UsersFile, ReadAndWrittenBackByteForByte)
{
    TempDir dir;
    writeFile(dir / "s.mpg", kFixture);
    const UsersFile file(dir.path());
    // The file holds five records of 100 bytes. Identity bytes are decoded from code page 1250
    // into UTF-8, and grade byte 3 maps to Necunoscut.
    const auto records = file.read();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[1].name, "ION");
    EXPECT_EQ(records[1].password, "PAROLA");
    EXPECT_EQ(records[1].grade(), Grade::Casier);
    EXPECT_EQ(records[1].identity, "CI ŞB 123");
    EXPECT_EQ(records[3].grade(), Grade::Necunoscut);

    // Writing the unchanged records must reproduce the garbage filler too, so bytes past each
    // field's length are expected to survive the round trip.
    file.write(records);
    EXPECT_EQ(readFile(dir / "s.mpg"), kFixture);

    // A changed field is its length byte, its characters and zeros; the rest stays.
    auto changed = records;
    changed[1].identity = "BI Ș1"; // comma-below Ș is stored as the cedilla Ş
    changed[1].gradeByte = 1;
    file.write(changed);
    std::string expected = kFixture;
    // Record 1 starts at byte 100, so its grade byte is at 100 + 66 = 166 and its identity field
    // spans 167 to 199. Its name and password keep their '#' filler.
    expected.replace(166, 1, std::string(1, '\x01'));
    expected.replace(167, 33, field("BI \xAA" "1"));
    EXPECT_EQ(readFile(dir / "s.mpg"), expected);
}

TEST(UsersFile, FieldsAreCutTo32CharactersAndOverlongLengthBytesRead32)
{
    EXPECT_EQ(fitUserField(std::string(40, 'A')), std::string(32, 'A'));
    // The cut counts characters, not UTF-8 bytes. Thirty-one letters plus two Ă make 33
    // characters, so one Ă is dropped, although each Ă takes two bytes.
    EXPECT_EQ(fitUserField(std::string(31, 'A') + "ĂĂ"), std::string(31, 'A') + "Ă");

    std::string bytes = record("X", "", 0, "");
    bytes[0] = static_cast<char>(200); // a damaged length byte must not read past the field
    // Decoding reads straight from the raw record bytes. With a length byte of 200, only the 32
    // bytes of the field are taken.
    const UserRecord r = decodeUserRecord(reinterpret_cast<const unsigned char *>(bytes.data()));
    EXPECT_EQ(r.name.size(), 32u);
}

TEST(UsersFile, UnreadableFileIsAnInputOutputError)
{
    TempDir dir;
    // 150 bytes are one and a half records, which the reader refuses with UsersFileError.
    writeFile(dir / "s.mpg", kFixture.substr(0, 150));
    EXPECT_THROW(UsersFile(dir.path()).read(), UsersFileError);

    ScriptedInteraction ui;
    // Login turns that error into one error message naming the file and logs nobody in.
    const LoginOutcome out = login(ui, dir.path(), "ADMIN", "777");
    EXPECT_FALSE(out.user.loggedIn());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].kind, KindError);
    EXPECT_NE(ui.messages[0].text.find("s.mpg"), std::string::npos);
    EXPECT_EQ(readFile(dir / "s.mpg"), kFixture.substr(0, 150)); // not "repaired" behind the user's back
}

TEST(UsersLogin, FirstStartCreatesTheAdministratorAndSaysHow)
{
    TempDir dir;
    ScriptedInteraction ui;
    // With no s.mpg, any name and password lead to the first start. It logs in ADMIN with grade
    // Admin and writes a single record whose password is 123.
    const LoginOutcome first = login(ui, dir.path(), "whoever", "");
    EXPECT_TRUE(first.firstStart);
    EXPECT_EQ(first.user.name, "ADMIN");
    EXPECT_EQ(first.user.grade, Grade::Admin);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "PRIMA PORNIRE");
    EXPECT_EQ(ui.messages[0].text, "Numele este ADMIN si parola este 123.\rPuteti modifica parola de la Utilitare > Contul meu");
    EXPECT_EQ(ui.messages[0].kind, KindInformation);
    EXPECT_EQ(readFile(dir / "s.mpg"), record("ADMIN", "123", 0, ""));

    ScriptedInteraction again;
    // Once the file exists, the default name and password are an ordinary login that shows no
    // message.
    const LoginOutcome second = login(again, dir.path(), "ADMIN", "123");
    EXPECT_FALSE(second.firstStart);
    EXPECT_EQ(second.user.grade, Grade::Admin);
    EXPECT_TRUE(again.messages.empty());
}

TEST(UsersLogin, UsersFileIsFoundWhateverTheCaseOfItsName)
{
    // Without this a data folder copied with "S.MPG" would get a second users file holding
    // only the administrator with the default password.
    TempDir dir;
    writeFile(dir / "S.MPG", kFixture);
    ScriptedInteraction ui;
    // 777 is the password in the fixture, so success proves the existing upper-case file was read
    // rather than a new one made.
    const LoginOutcome out = login(ui, dir.path(), "ADMIN", "777");
    EXPECT_FALSE(out.firstStart);
    EXPECT_EQ(out.user.grade, Grade::Admin);
    EXPECT_FALSE(fs::exists(dir / "s.mpg"));
}

TEST(UsersLogin, NamesAndPasswordsCompareExactlyAfterUpperCase)
{
    TempDir dir;
    writeFile(dir / "s.mpg", kFixture);
    struct Case {
        const char *name;
        const char *password;
        Grade grade;
        const char *identity;
    };
    // Names are squeezed and upper-cased and passwords upper-cased before an exact comparison. A
    // failed login yields grade Necunoscut and an empty identity.
    const std::vector<Case> cases = {
        {"ADMIN", "777", Grade::Admin, ""},
        {"ion", "parola", Grade::OperatorDeRol, "A DOUA"}, // upper-cased; the last matching record wins
        {"  GHEORGHE ", "", Grade::OperatorDeRol, ""},    // squeezed; a new user's empty password
        {"ADMIN", "123", Grade::Necunoscut, ""},          // the default only on the first start
        {"ION", "PAROL", Grade::Necunoscut, ""},
        {"IO N", "PAROLA", Grade::Necunoscut, ""},
        {"NECUN", "X", Grade::Necunoscut, ""}, // a NECUNOSCUT record cannot log in
        {"", "", Grade::Necunoscut, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.password);
        ScriptedInteraction ui;
        const LoginOutcome out = login(ui, dir.path(), c.name, c.password);
        EXPECT_EQ(out.user.grade, c.grade);
        EXPECT_EQ(out.user.identity, c.identity);
        EXPECT_TRUE(ui.messages.empty()); // a wrong login shows nothing
    }
    ScriptedInteraction ui;
    // The name handed back for the login field is squeezed but keeps its case.
    EXPECT_EQ(login(ui, dir.path(), "  ion   popescu ", "x").nameField, "ion popescu");
    // No login in this test, good or bad, alters the file.
    EXPECT_EQ(readFile(dir / "s.mpg"), kFixture);
}

TEST(UsersLogin, ImportOfThePreviousYearIsOfferedOnlyToAnAdministratorOfAnEmptyDatabase)
{
    TempDir dir;
    fs::create_directories(dir / "Kadrela2012" / "Data");
    fs::create_directories(dir / "NoData");
    // The folder text is trimmed, and its Data subfolder is returned only when that subfolder
    // exists. NoData has none, and an empty text gives nothing.
    const auto old = previousYearDataFolder("  " + (dir / "Kadrela2012").string() + "  ");
    ASSERT_TRUE(old.has_value());
    EXPECT_EQ(*old, dir / "Kadrela2012" / "Data");
    EXPECT_FALSE(previousYearDataFolder((dir / "NoData").string()));
    EXPECT_FALSE(previousYearDataFolder(""));

    const LoggedInUser admin{"ADMIN", "123", Grade::Admin, ""};
    const LoggedInUser casier{"ION", "P", Grade::Casier, ""};
    struct Case {
        const char *what;
        LoggedInUser user;
        bool empty;
        bool folder;
        int answer;
        bool importRuns;
        AfterLogin expected;
        std::vector<std::string> texts;
    };
    const std::string question = "Doriti importarea datelor din anul 2012?";
    const std::string done = "Importul s-a incheiat cu succes!\rPorniti programul din nou!";
    // The question is asked only of an administrator of an empty database who has a previous-year
    // folder. Da then runs the import callback, and the program ends after the success message
    // only when the callback reports true.
    const std::vector<Case> cases = {
        {"imported", admin, true, true, ResultDa, true, AfterLogin::EndProgram, {question, done}},
        {"selection not confirmed", admin, true, true, ResultDa, false, AfterLogin::ShowMenu, {question}},
        {"declined", admin, true, true, ResultNu, true, AfterLogin::ShowMenu, {question}},
        {"households present", admin, false, true, ResultDa, true, AfterLogin::ShowMenu, {}},
        {"no previous year", admin, true, false, ResultDa, true, AfterLogin::ShowMenu, {}},
        {"not the administrator", casier, true, true, ResultDa, true, AfterLogin::ShowMenu, {}},
        {"not logged in", LoggedInUser{}, true, true, ResultDa, true, AfterLogin::StayOnLogin, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedInteraction ui;
        ui.answers.push_back(c.answer);
        std::optional<fs::path> importedFrom;
        // The callback records the folder it received and returns whether the import ran; a
        // missing folder is passed as nullopt.
        const AfterLogin next = afterLogin(ui, c.user, c.empty, c.folder ? old : std::nullopt, [&](const fs::path &p) {
            importedFrom = p;
            return c.importRuns;
        });
        EXPECT_EQ(next, c.expected);
        EXPECT_EQ(ui.texts(), c.texts);
        if (!ui.messages.empty()) {
            EXPECT_EQ(ui.messages[0].title, "Import date 2012");
            EXPECT_EQ(ui.messages[0].buttons, ButtonsDaNu);
        }
        // The callback is called exactly when the question was shown and answered Da.
        EXPECT_EQ(importedFrom.has_value(), c.answer == ResultDa && c.texts.size() >= 1);
    }
}

TEST(UsersOwnAccount, NewPasswordAndIdentityAreStoredInTheLoginsRecord)
{
    TempDir dir;
    writeFile(dir / "s.mpg", kFixture);
    ScriptedInteraction ui;
    // GHEORGHE has an empty password and grade byte 1 in the fixture.
    LoggedInUser user = login(ui, dir.path(), "GHEORGHE", "").user;
    ASSERT_EQ(user.grade, Grade::OperatorDeRol);

    // The arguments are the password, its repetition and the identity. "noua" and "NOUA" count as
    // equal, and the password is stored upper-cased, as is the identity.
    EXPECT_TRUE(saveOwnAccount(ui, dir.path(), user, "noua", "NOUA", "ci 99"));
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"Modificarile au fost memorate cu succes!"}));
    EXPECT_EQ(ui.messages[0].title, "Schimbare cont");
    std::string expected = kFixture;
    // Record 2 spans bytes 200 to 299. The whole record is first built with the 0x7f filler, then
    // the password at 233 and the identity at 267 are replaced by zero-filled fields.
    expected.replace(200, 100, record("GHEORGHE", "NOUA", 1, "CI 99", '\x7f'));
    // Only the changed fields were rewritten: the name keeps its old filler bytes.
    expected.replace(233, 33, field("NOUA"));
    expected.replace(267, 33, field("CI 99"));
    EXPECT_EQ(readFile(dir / "s.mpg"), expected);

    // The logged-in user follows the change, so a second change in the same run is stored too.
    EXPECT_TRUE(saveOwnAccount(ui, dir.path(), user, "A3", "A3", "CI 99"));
    EXPECT_EQ(ui.messages.back().text, "Modificarile au fost memorate cu succes!");
    ScriptedInteraction check;
    EXPECT_EQ(login(check, dir.path(), "GHEORGHE", "A3").user.grade, Grade::OperatorDeRol);
}

TEST(UsersOwnAccount, RefusalsAndARecordThatIsGone)
{
    TempDir dir;
    writeFile(dir / "s.mpg", kFixture);
    LoggedInUser user{"ION", "PAROLA", Grade::Casier, ""};
    // An empty password, two different texts and an empty repetition are each refused with one
    // field problem and no message box.
    for (const auto &[a, b] : std::vector<std::pair<std::string, std::string>>{{"", ""}, {"A", "B"}, {"A", ""}}) {
        ScriptedInteraction ui;
        EXPECT_FALSE(saveOwnAccount(ui, dir.path(), user, a, b, "X"));
        EXPECT_TRUE(ui.messages.empty());
        ASSERT_EQ(ui.fieldProblems.size(), 1u);
        EXPECT_EQ(ui.fieldProblems[0].second, "Parola nesetata sau nu este identica in cele doua casute!");
    }
    EXPECT_EQ(readFile(dir / "s.mpg"), kFixture);

    LoggedInUser gone{"VASILE", "P", Grade::Casier, ""};
    ScriptedInteraction ui;
    // A user whose record is not in the file still gets true, together with an error message,
    // while the file and the user's password stay unchanged.
    EXPECT_TRUE(saveOwnAccount(ui, dir.path(), gone, "NOU", "NOU", ""));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Schimbare cont");
    EXPECT_EQ(ui.messages[0].text, "Modificarile nu pot fi memorate!");
    EXPECT_EQ(ui.messages[0].kind, KindError);
    EXPECT_EQ(readFile(dir / "s.mpg"), kFixture);
    EXPECT_EQ(gone.password, "P");
}
