// User administration: the users view, adding, modifying and deleting users.

#include "storage/users_admin.h"

#include "base/ini_file.h"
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

namespace {

// Builds one 33-byte string field of a users record: a length byte, the text, then zeros. For
// example, "ADMIN" gives 0x05, the five letters and 27 zero bytes.
std::string field(const std::string &text)
{
    std::string f(1, static_cast<char>(text.size()));
    f += text;
    f.resize(33, '\0');
    return f;
}

// Joins name, password, one grade byte and identity into the 100-byte record of s.mpg (33 + 33 + 1
// + 33). The grades used here are 0 for Grade::Admin, 1 for OperatorDeRol and 2 for Casier, as the
// checks on rows and logins show.
std::string record(const std::string &name, const std::string &password, int grade, const std::string &identity)
{
    return field(name) + field(password) + std::string(1, static_cast<char>(grade)) + field(identity);
}

// Each test gets a fresh temporary folder. Its Data subfolder holds s.mpg and Kadrela.set, where
// the receipt series and number are kept in a section named after the user. The temporary folder
// itself is the application folder where the view table is made.
struct UsersAdministration : ::testing::Test {
    TempDir dir;
    fs::path data = dir / "Data";
    fs::path app = dir.path();
    kadrela::base::IniFile ini{data / "Kadrela.set"};

    // The data folder must exist before a test body writes s.mpg into it.
    void SetUp() override { fs::create_directories(data); }

    // Replaces s.mpg with exactly these bytes; the overload below reads it back for byte-for-byte
    // comparisons.
    void users(const std::string &bytes)
    {
        std::ofstream out(data / "s.mpg", std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string users() const { return readFile(data / "s.mpg"); }

    // Keeps only the names of the view's rows, in row order, so whole listings compare at once.
    static std::vector<std::string> names(const std::vector<UserRow> &rows)
    {
        std::vector<std::string> out;
        for (const auto &r : rows)
            out.push_back(r.name);
        return out;
    }
};

// The administrator is the first record in every file built here, which the deletion test relies
// on.
const std::string kAdmin = record("ADMIN", "777", 0, "");
const std::string kMaria = record("MARIA", "M1", 1, "CI 1");
const std::string kIon = record("ION", "PAROLA", 2, "BI 2");

} // namespace

TEST_F(UsersAdministration, ViewListsEveryoneButTheLoggedInUserWithTheirReceiptNumbering)
{
    // File order is ADMIN, MARIA, ION, yet the rows come back as ION, MARIA: sorted by name, with
    // the logged-in ADMIN left out.
    users(kAdmin + kMaria + kIon);
    ini.write("ION", "SERIA", "AB");
    ini.write("ION", "CHIT", "55");
    fs::path view;
    {
        // The inner scope makes the administration object end before the check that its view file
        // has been removed.
        UserAdministration admin(data, app, "ADMIN");
        view = admin.viewPath();
        EXPECT_EQ(view, app / "U0.dbf");
        EXPECT_TRUE(fs::exists(view));
        const auto rows = admin.rows();
        ASSERT_EQ(names(rows), (std::vector<std::string>{"ION", "MARIA"}));
        EXPECT_EQ(rows[0].grade, Grade::Casier);
        EXPECT_EQ(rows[0].identity, "BI 2");
        // Series and number are read from the settings section named after the user.
        EXPECT_EQ(rows[0].series, "AB");
        EXPECT_EQ(rows[0].number, "55");
        EXPECT_EQ(rows[1].grade, Grade::OperatorDeRol);
        EXPECT_EQ(rows[1].number, "1"); // no CHIT yet
    }
    EXPECT_FALSE(fs::exists(view)); // dropped when the administrator window closes
}

TEST_F(UsersAdministration, AddingChecksTheNameAndStoresTheUserEverywhere)
{
    users(kAdmin + kIon);
    UserAdministration admin(data, app, "ADMIN");
    struct Case {
        const char *name;
        const char *number;
        std::string field;
        std::string text;
    };
    // Each refused case must leave exactly one problem on the named field and no change to s.mpg.
    // The name check ignores case, so "ion" clashes with ION.
    const std::vector<Case> refused = {
        {"   ", "1", kFieldUserName, "Lipseste numele!"},
        {"ion", "1", kFieldUserName, "Acest nume mai exista!"},
        // The logged-in administrator is not in the view, but the name is taken all the same.
        {"ADMIN", "1", kFieldUserName, "Acest nume mai exista!"},
        {"NOU", "12a", kFieldReceiptNumber, "Numarul chitantei trebuie sa fie un numar intreg!"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        ScriptedInteraction ui;
        // The new-user values are name, grade, identity, receipt series and receipt number, in
        // that order.
        EXPECT_FALSE(admin.add(ui, {c.name, Grade::Casier, "", "", c.number}));
        ASSERT_EQ(ui.fieldProblems.size(), 1u);
        EXPECT_EQ(ui.fieldProblems[0], std::make_pair(c.field, c.text));
    }
    EXPECT_EQ(users(), kAdmin + kIon);

    ScriptedInteraction ui;
    // Name and identity are squeezed and upper-cased, the series is upper-cased and the password
    // starts empty. The record VASILE POP, "", 2, CI 7 is therefore appended after the existing
    // ones.
    ASSERT_TRUE(admin.add(ui, {"  vasile   pop ", Grade::Casier, " ci  7 ", "xy", "1001"}));
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(users(), kAdmin + kIon + record("VASILE POP", "", 2, "CI 7"));
    EXPECT_EQ(ini.read("VASILE POP", "SERIA"), "XY");
    EXPECT_EQ(ini.read("VASILE POP", "CHIT"), "1001");
    EXPECT_EQ(names(admin.rows()), (std::vector<std::string>{"ION", "VASILE POP"}));
    EXPECT_EQ(admin.rows()[1].number, "1001");

    // The new user logs in with an empty password.
    ScriptedInteraction login;
    EXPECT_EQ(kadrela::storage::login(login, data, "VASILE POP", "").user.grade, Grade::Casier);
}

TEST_F(UsersAdministration, ModifyingRewritesGradeAndIdentityAndKeepsOrClearsThePassword)
{
    users(kAdmin + kMaria + kIon);
    UserAdministration admin(data, app, "ADMIN");

    ScriptedInteraction refusals;
    // With nothing selected the refusal is "Nu aveti ce modifica!", and an administrator row is
    // refused as well. An ordinary row passes without adding a problem, hence exactly two recorded
    // texts.
    EXPECT_FALSE(admin.canModify(refusals, std::nullopt));
    EXPECT_FALSE(admin.canModify(refusals, UserRow{"ADMIN", "", Grade::Admin, "", "", ""}));
    EXPECT_TRUE(admin.canModify(refusals, admin.rows()[0]));
    EXPECT_EQ(refusals.fieldProblems, (std::vector<std::pair<std::string, std::string>>{
                                          {kFieldUsersGrid, "Nu aveti ce modifica!"}, {kFieldUsersGrid, "Acest utilizator nu poate fi modificat!"}}));

    const UserRow ion = admin.rows()[0];
    ScriptedInteraction ui;
    // The name in the change is not used, so the record stays ION. The final false keeps the
    // password PAROLA, while the grade becomes 1 and the identity is upper-cased.
    ASSERT_TRUE(admin.modify(ui, ion, {"IGNORED", Grade::OperatorDeRol, "pasaport 9", "S", "200", false}));
    EXPECT_EQ(users(), kAdmin + kMaria + record("ION", "PAROLA", 1, "PASAPORT 9"));
    EXPECT_EQ(ini.read("ION", "SERIA"), "S");
    EXPECT_EQ(ini.read("ION", "CHIT"), "200");
    const UserRow after = admin.rows()[0];
    EXPECT_EQ(after.name, "ION");
    EXPECT_EQ(after.grade, Grade::OperatorDeRol);
    EXPECT_EQ(after.identity, "PASAPORT 9");
    EXPECT_EQ(after.number, "200");

    // Passing true clears the password, and Casier is stored as grade byte 2.
    ASSERT_TRUE(admin.modify(ui, after, {"ION", Grade::Casier, "PASAPORT 9", "S", "200", true}));
    EXPECT_EQ(users(), kAdmin + kMaria + record("ION", "", 2, "PASAPORT 9"));
}

TEST_F(UsersAdministration, DeletingMovesTheLastRecordIntoThePlaceAndNeverTheFirst)
{
    // Four records in file order: ADMIN, ION, MARIA, VASILE.
    users(kAdmin + kIon + kMaria + record("VASILE", "", 2, ""));
    {
        UserAdministration admin(data, app, "ADMIN");
        ScriptedInteraction no;
        // The scripted answer is queued before the call. Answering Nu makes remove return false
        // and leaves the file alone.
        no.answers.push_back(ResultNu);
        EXPECT_FALSE(admin.remove(no, admin.rows()[0]));
        EXPECT_EQ(no.texts(), (std::vector<std::string>{"Chiar il stergem pe ION?"}));
        EXPECT_EQ(no.messages[0].title, "Stergere utilizator");
        EXPECT_EQ(no.messages[0].buttons, ButtonsDaNu | DefaultNu);

        ScriptedInteraction yes;
        yes.answers.push_back(ResultDa);
        // Deleting ION at record 1 copies the last record, VASILE, into its place and drops the
        // last record, giving ADMIN, VASILE, MARIA.
        EXPECT_TRUE(admin.remove(yes, admin.rows()[0]));
        EXPECT_EQ(users(), kAdmin + record("VASILE", "", 2, "") + kMaria);
        EXPECT_EQ(names(admin.rows()), (std::vector<std::string>{"MARIA", "VASILE"}));

        ScriptedInteraction none;
        // With no selection nothing is asked and a field problem is reported instead.
        EXPECT_FALSE(admin.remove(none, std::nullopt));
        EXPECT_EQ(none.fieldProblems[0].second, "Nu prea mai aveti ce sterge...");
    }

    // The only other user of a two-record file: the administrator record alone remains.
    users(kAdmin + kIon);
    {
        UserAdministration admin(data, app, "ADMIN");
        ScriptedInteraction yes;
        yes.answers.push_back(ResultDa);
        EXPECT_TRUE(admin.remove(yes, admin.rows()[0]));
        EXPECT_EQ(users(), kAdmin);
    }

    // Another administrator deleting the first record's user: the file stays as it was.
    const std::string boss = record("BOSS", "B", 0, "");
    users(kAdmin + boss);
    {
        // BOSS, being logged in, sees ADMIN as the only row. The result of remove is not checked
        // here, only that the file keeps both records.
        UserAdministration admin(data, app, "BOSS");
        ASSERT_EQ(names(admin.rows()), (std::vector<std::string>{"ADMIN"}));
        ScriptedInteraction yes;
        yes.answers.push_back(ResultDa);
        admin.remove(yes, admin.rows()[0]);
        EXPECT_EQ(users(), kAdmin + boss);
    }
}
