/*
 * Drives the storage functions that choose or clear the server and backup paths, explain tax
 * levels and open listing models. Each runs against a scripted interaction that supplies file
 * choices and answers and records the messages, field problems and opened files. The fixture gives
 * every test a temporary folder, a registry kept in an ini file inside it and a fresh interaction.
 * It also builds server databases table by table, so a test can make one incomplete and then
 * complete it. Results are checked through the returned PathChange and through what the registry
 * holds afterwards.
 */
#include "scripted_interaction.h"
#include "temp_dir.h"

#include "base/registry.h"
#include "engine/database.h"
#include "storage/data_folder.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace kadrela;
using namespace kadrela::storage;
namespace kt = kadrela::testing;
namespace fs = std::filesystem;

namespace {

// Members are built in declaration order, so dir exists before registry takes a path inside it.
class PathsTest : public ::testing::Test {
protected:
    kt::TempDir dir;
    base::Registry registry{dir.path() / "registry.ini"};
    kt::ScriptedInteraction ui;

    // Creates the named tables in a "server" folder under the temporary folder and returns that
    // folder. A table whose file already exists is skipped, so a later call with more names only
    // adds the missing ones.
    fs::path databaseWith(const std::vector<std::string> &tables)
    {
        const fs::path folder = dir.path() / "server";
        fs::create_directories(folder);
        engine::Database db;
        for (const auto &t : tables)
            if (!fs::exists(folder / t)) // the list names Pag8.dbf twice
                db.execute(createTableStatement(folder, *findTable(t)));
        return folder;
    }
};

} // namespace

TEST_F(PathsTest, ServerPathIsStoredOnlyForACompleteDatabase)
{
    std::vector<std::string> tables = serverPathTables();
    // Leaving Pag7.dbf out makes the server database incomplete, which chooseServerPath must
    // refuse.
    tables.erase(std::find(tables.begin(), tables.end(), "Pag7.dbf"));
    const fs::path server = databaseWith(tables);

    // Appending an empty element gives the chosen path a trailing separator, so the test also
    // checks that the separator is dropped before storing.
    ui.fileChoices = {server / ""};
    // An incomplete database returns Unchanged, shows exactly one error naming the folder and
    // leaves the registry empty.
    EXPECT_EQ(chooseServerPath(ui, registry), PathChange::Unchanged);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Conectare server");
    EXPECT_EQ(ui.messages[0].text,
              "Baza de date " + server.string() + "\rNU este accesibila!\rVerificati conexiunea si reporniti programul!");
    EXPECT_EQ(ui.messages[0].kind, KindError);
    EXPECT_EQ(registry.read("SERVER"), "");

    // Only Pag7.dbf is created here; the other tables already exist in the same folder and are
    // skipped.
    databaseWith({"Pag7.dbf"});
    ui.fileChoices = {server / ""};
    EXPECT_EQ(chooseServerPath(ui, registry), PathChange::RestartRequired);
    EXPECT_EQ(registry.read("SERVER"), server.string()) << "stored without the trailing separator";
    EXPECT_EQ(ui.messages.back().title, "Conectat la server");
    EXPECT_EQ(ui.messages.back().text, "Conectarea la server a reusit!\rPorniti programul din nou !");
    EXPECT_EQ(ui.messages.back().kind, KindInformation);

    // The scripted choice is empty, as when no folder is picked, and the result is Unchanged even
    // though a valid path is stored.
    ui.fileChoices = {std::nullopt};
    EXPECT_EQ(chooseServerPath(ui, registry), PathChange::Unchanged);
}

TEST_F(PathsTest, ClearingAPathAsksFirstAndRefusesWhenThereIsNothing)
{
    registry.write("SERVER", "/srv/kadrela");
    // The third argument differs from the stored path, so the call reports a problem on the server
    // path field, returns Unchanged and keeps the stored value.
    EXPECT_EQ(clearServerPath(ui, registry, "/srv"), PathChange::Unchanged);
    EXPECT_EQ(ui.fieldProblems.back(), (std::pair<std::string, std::string>{ServerPathField, "Nu aveti ce sterge."}));

    // Answers are taken from this queue by the Da/Nu question; declining keeps the stored path.
    ui.answers = {ResultNu};
    EXPECT_EQ(clearServerPath(ui, registry, "/srv/kadrela"), PathChange::Unchanged);
    EXPECT_EQ(registry.read("SERVER"), "/srv/kadrela");
    EXPECT_EQ(ui.messages.back().text, "Doriti sa va deconectati de la server?");
    EXPECT_EQ(ui.messages.back().buttons, ButtonsDaNu);

    ui.answers = {ResultDa};
    // Accepting empties the registry value and returns RestartRequired with a message asking to
    // start the program again.
    EXPECT_EQ(clearServerPath(ui, registry, "/srv/kadrela"), PathChange::RestartRequired);
    EXPECT_EQ(registry.read("SERVER"), "");
    EXPECT_EQ(ui.messages.back().text, "Sunteti deconectat de la server!\rPorniti programul din nou !");

    registry.write("CALESALVARI", "/b");
    // The backup path follows the same rule: a field value other than the stored "/b" is refused
    // on the backup path field.
    EXPECT_EQ(clearBackupPath(ui, registry, " x "), PathChange::Unchanged);
    EXPECT_EQ(ui.fieldProblems.back().first, BackupPathField);
    ui.answers = {ResultDa};
    // Clearing the backup path returns Changed rather than RestartRequired, and the message says
    // automatic saving is off.
    EXPECT_EQ(clearBackupPath(ui, registry, "/b"), PathChange::Changed);
    EXPECT_EQ(registry.read("CALESALVARI"), "");
    EXPECT_EQ(ui.messages.back().title, "Salvare Automata");
    EXPECT_EQ(ui.messages.back().text, "Salvarea automata a fost dezactivata!");
}

TEST_F(PathsTest, BackupPathMustBeWritableLocalAndLeavesTheUsersFilesAlone)
{
    // prepareFolders under "app" gives a local data folder, the case in which a backup path is
    // accepted.
    Folders folders = prepareFolders(dir.path() / "app");
    const fs::path backups = dir.path() / "backups";
    fs::create_directories(backups);
    {
        // A file of the user's own sits in the chosen folder, to show that the writability check
        // neither overwrites it nor leaves anything behind.
        std::ofstream own(backups / "test.txt");
        own << "the user's own notes";
    }
    ui.fileChoices = {backups};
    EXPECT_EQ(chooseBackupPath(ui, registry, folders), PathChange::Changed);
    EXPECT_EQ(registry.read("CALESALVARI"), backups.string());
    EXPECT_EQ(ui.messages.back().text, "Calea pentru Salvari Automate este acum\r" + backups.string() + ".");
    std::ifstream own(backups / "test.txt");
    std::string kept;
    std::getline(own, kept);
    EXPECT_EQ(kept, "the user's own notes") << "the writability probe must not replace or delete it";
    // Exactly one entry remains, the user's file, so anything the check wrote has been removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(backups), fs::directory_iterator()), 1);

    if (geteuid() != 0) { // root writes everywhere
        const fs::path readOnly = dir.path() / "readonly";
        fs::create_directories(readOnly);
        ::chmod(readOnly.c_str(), 0555);
        ui.fileChoices = {readOnly};
        EXPECT_EQ(chooseBackupPath(ui, registry, folders), PathChange::Unchanged);
        EXPECT_EQ(ui.messages.back().title, "Stabilire cale salvari");
        EXPECT_EQ(ui.messages.back().text,
                  "Nu pot scrie in " + readOnly.string() + " !\rAlegeti alta cale, unde sa pot scrie!");
        ::chmod(readOnly.c_str(), 0755);
        // The refused choice leaves the previously stored backup path in place.
        EXPECT_EQ(registry.read("CALESALVARI"), backups.string());
    }

    // With the data folder set away from the one prepareFolders made, chooseBackupPath refuses
    // with Unchanged and an error text.
    folders.data = dir.path() / "server";
    EXPECT_EQ(chooseBackupPath(ui, registry, folders), PathChange::Unchanged);
    EXPECT_EQ(ui.messages.back().text, "Numai Serverul poate salva automat!");
}

TEST(SettingsExplanation, ThreeLinesOfInformation)
{
    kt::ScriptedInteraction ui;
    // A single information box with an OK button; its three lines are joined by carriage returns.
    explainTaxLevels(ui);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Explicatii");
    EXPECT_EQ(ui.messages[0].text, "Nivelul impozitelor se calculeaza inmultind valoarea din lege\r"
                                   "cu coeficientul stabilit de consiliul local si cu\r"
                                   "coeficientii de zona si rang.");
    EXPECT_EQ(ui.messages[0].kind, KindInformation);
    EXPECT_EQ(ui.messages[0].buttons, ButtonOk);
}

TEST(SettingsListingModels, ModelsTheProgramCarriesAreWrittenWhenMissing)
{
    kt::TempDir dir;
    kt::ScriptedInteraction ui;
    // The program carries three models; the second and third are opened here.
    const auto &models = listingModels();
    ASSERT_EQ(models.size(), 3u);
    // The model is missing from the empty folder, so it is written first and then opened; the
    // written file must not be empty.
    EXPECT_TRUE(openListingModel(ui, dir.path(), models[1]));
    EXPECT_EQ(ui.opened, (std::vector<fs::path>{dir.path() / "RegCasa.xls"}));
    EXPECT_GT(fs::file_size(dir.path() / "RegCasa.xls"), 0u);

    // The certificate's template was a dead end ("nu exista") on a data folder without it.
    EXPECT_TRUE(openListingModel(ui, dir.path(), models[2]));
    EXPECT_EQ(ui.opened.back(), dir.path() / "CFiscal2.rtf");
    EXPECT_GT(fs::file_size(dir.path() / "CFiscal2.rtf"), 0u);
    EXPECT_TRUE(ui.messages.empty());

    // A model missing that the program does not carry is reported.
    EXPECT_FALSE(openListingModel(ui, dir.path(), ListingModel{"Model Somatie", "Somatie.rtf"}));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, "Model Somatie");
    EXPECT_EQ(ui.messages[0].kind, KindError);
}
