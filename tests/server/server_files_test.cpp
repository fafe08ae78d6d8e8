// The files of a data folder attached to a schema (settings, users, localities, templates)
// live on the server: nothing is written into the local folder but the copies of templates
// fetched for a program to open, and a counter of the settings file is a row of its own.
#include "base/folder_files.h"
#include "base/identifiers.h"
#include "base/ini_file.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_backend.h"
#include "engine/server/server_files.h"
#include "scripted_interaction.h"
#include "server_fixture.h"
#include "storage/interaction.h"
#include "storage/localities.h"
#include "storage/settings_store.h"
#include "storage/templates/rtf_templates.h"
#include "storage/users.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <thread>

namespace {

namespace base = kadrela::base;
namespace server = kadrela::engine::server;
namespace storage = kadrela::storage;
using kadrela::testing::ScriptedInteraction;
using kadrela::testing::TempDir;

class ServerFiles : public kadrela::testing::ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        if (HasFatalFailure())
            return;
        server::Connection c(connection());
        c.execute("CREATE SCHEMA " + server::quoteIdentifier(c.schema()));
        server::attachFolder(folder.path(), connection());
    }
    void TearDown() override { server::detachFolder(folder.path()); }

    // What the local folder holds besides lock files.
    std::vector<std::string> localFiles() const
    {
        std::vector<std::string> out;
        for (const auto &entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path().extension() != ".lock")
                out.push_back(entry.path().filename().string());
        return out;
    }

    TempDir folder;
};

TEST_F(ServerFiles, BytesComeBackWholeUnderAnySpellingOfTheName)
{
    const auto files = base::folderFiles(folder.path());
    ASSERT_FALSE(files->onDisk());
    const std::string bytes("\x00\xff\xaa\r\nS\xba" "ate\x00", 10); // NULs and code page 1250
    EXPECT_FALSE(files->read("s.mpg"));
    files->write("S.MPG", bytes);
    EXPECT_EQ(files->read("s.mpg"), bytes);
    EXPECT_EQ(files->names(), std::vector<std::string>{"S.MPG"});

    // An update that changes its mind writes nothing; one that throws neither.
    EXPECT_FALSE(files->update("s.mpg", [](const std::optional<std::string> &) { return std::nullopt; }));
    EXPECT_THROW(files->update("s.mpg", [](const std::optional<std::string> &) -> std::optional<std::string> {
        throw std::runtime_error("no");
    }),
                 std::runtime_error);
    EXPECT_FALSE(files->update("Nou.txt", [](const std::optional<std::string> &) { return std::nullopt; }));
    EXPECT_FALSE(files->read("Nou.txt")) << "a file an update did not write stays missing";
    EXPECT_EQ(files->read("s.mpg"), bytes);

    EXPECT_TRUE(files->remove("s.Mpg"));
    EXPECT_FALSE(files->remove("s.mpg"));
    EXPECT_FALSE(files->read("s.mpg"));
    EXPECT_THROW(files->write("../x", "y"), base::FolderFileError);
    EXPECT_TRUE(localFiles().empty());
}

TEST_F(ServerFiles, SettingsKeepTheirTextAndCountersMoveAsRowsOfTheirOwn)
{
    const auto files = base::folderFiles(folder.path());
    files->write("Kadrela.set", "; made by hand\r\n[SERVER]\r\nIDDAT=41\r\nCALE=C:\\Taxe\r\n");
    const auto iniPath = storage::settingsIniPath(folder.path());
    base::IdentifierAllocator ids(iniPath);
    EXPECT_EQ(ids.allocate("SERVER", "IDDAT"), 41);
    EXPECT_EQ(ids.allocate("server", "iddat", 10), 42);
    EXPECT_EQ(ids.peek("SERVER", "IDDAT"), 52);
    EXPECT_EQ(ids.allocate("CASIER1", "CHIT"), 1) << "a missing counter starts at 1";

    server::Connection c(connection());
    const auto counter = c.query("SELECT urmator FROM kadrela_numere WHERE serie = 'kadrela.set[SERVER]IDDAT'");
    ASSERT_EQ(counter.recordCount(), 1);
    EXPECT_EQ(counter.number(0), 52);

    base::IniFile ini(iniPath);
    ini.write("SERVER", "CALE", "D:\\Taxe");
    ini.write("Nou", "A", "DA");
    EXPECT_EQ(ini.read("SERVER", "CALE"), "D:\\Taxe");
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"SERVER", "Nou", "CASIER1"}));
    // The file as a reader sees it holds the counters where they stand, its own lines kept.
    EXPECT_EQ(files->read("kadrela.set"),
              "; made by hand\r\n[SERVER]\r\nIDDAT=52\r\nCALE=D:\\Taxe\r\n[Nou]\r\nA=DA\r\n[CASIER1]\r\nCHIT=2\r\n");

    // A counter given a text that is no number goes back into the file's text.
    ini.write("SERVER", "IDDAT", "X");
    EXPECT_EQ(ini.read("SERVER", "IDDAT"), "X");
    EXPECT_THROW(ids.allocate("SERVER", "IDDAT"), base::IniError);
    EXPECT_TRUE(localFiles().empty());
}

// Two workstations (two folders attached to one schema, each with its own connection)
// allocating from one counter at once never receive the same number.
TEST_F(ServerFiles, WorkstationsAllocatingAtOnceNeverShareANumber)
{
    TempDir other;
    server::attachFolder(other.path(), connection());
    std::vector<int64_t> first, second;
    const auto allocate = [](const std::filesystem::path &dataDir, std::vector<int64_t> &got) {
        base::IdentifierAllocator ids(storage::settingsIniPath(dataDir));
        for (int i = 0; i < 100; ++i)
            got.push_back(ids.allocate("SERVER", "IDRC", 1 + i % 3));
    };
    std::thread a(allocate, folder.path(), std::ref(first));
    std::thread b(allocate, other.path(), std::ref(second));
    a.join();
    b.join();
    server::detachFolder(other.path());
    std::set<int64_t> taken;
    for (const auto *got : {&first, &second})
        for (size_t i = 0; i < got->size(); ++i)
            for (int64_t n = (*got)[i]; n < (*got)[i] + 1 + static_cast<int64_t>(i % 3); ++n)
                EXPECT_TRUE(taken.insert(n).second) << "number " << n << " given twice";
    EXPECT_EQ(static_cast<int64_t>(taken.size()), *taken.rbegin()) << "no gap either";
}

TEST_F(ServerFiles, UsersAndLocalitiesLiveOnTheServer)
{
    const storage::UsersFile users(folder.path());
    EXPECT_FALSE(users.exists());
    users.createWithAdministrator();
    EXPECT_TRUE(users.update([](std::vector<storage::UserRecord> &records) {
        storage::UserRecord casier;
        casier.name = "ION";
        casier.gradeByte = 2;
        records.push_back(casier);
        return true;
    }));
    const auto records = storage::UsersFile(folder.path()).read();
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].name, "ADMIN");
    EXPECT_EQ(records[1].name, "ION");
    EXPECT_EQ(base::folderFiles(folder.path())->read("s.mpg")->size(), 2 * storage::kUserRecordSize);

    ASSERT_TRUE(storage::writeLocalityFile(folder.path(), {"LUNCA", "ŞIRIA"}));
    EXPECT_EQ(base::folderFiles(folder.path())->read("Sate.lst"), "LUNCA\r\n\xaaIRIA\r\n");
    EXPECT_EQ(storage::readLocalityFile(folder.path()), (std::vector<std::string>{"LUNCA", "ŞIRIA"}));
    EXPECT_FALSE(storage::writeLocalityFile(folder.path(), {}));
    EXPECT_TRUE(storage::readLocalityFile(folder.path()).empty());
    EXPECT_TRUE(localFiles().empty());
}

// A template is written from the program's default onto the server, fetched into the
// local folder to be opened, and an edited copy goes back only when the clerk says so.
TEST_F(ServerFiles, TemplatesAreFetchedForEditingAndStoredBack)
{
    ASSERT_TRUE(storage::writeRtfTemplateIfMissing(folder.path(), "CFiscal2.rtf"));
    const auto files = base::folderFiles(folder.path());
    const auto stored = files->read("CFiscal2.rtf");
    ASSERT_TRUE(stored);
    EXPECT_FALSE(storage::writeRtfTemplateIfMissing(folder.path(), "CFiscal2.rtf"));

    // The clerk's editor saves while the question waits.
    struct Clerk : ScriptedInteraction {
        std::filesystem::path edited;
        int message(const std::string &title, const std::string &text, int buttons, int kind) override
        {
            std::ofstream(edited, std::ios::app | std::ios::binary) << "{\\par edited}";
            return ScriptedInteraction::message(title, text, buttons, kind);
        }
    };
    const storage::ListingModel model{"Model Certificat Fiscal", "CFiscal2.rtf"};
    for (const int answer : {storage::ResultNu, storage::ResultDa}) {
        Clerk ui;
        ui.edited = folder / "CFiscal2.rtf";
        ui.answers.push_back(answer);
        ASSERT_TRUE(storage::openListingModel(ui, folder.path(), model));
        ASSERT_EQ(ui.opened, std::vector<std::filesystem::path>{folder / "CFiscal2.rtf"});
        ASSERT_EQ(ui.messages.size(), 1U);
        EXPECT_NE(ui.messages[0].text.find("il memorati pe server?"), std::string::npos);
        if (answer == storage::ResultNu)
            EXPECT_EQ(files->read("CFiscal2.rtf"), stored);
        else
            EXPECT_EQ(files->read("CFiscal2.rtf"), *stored + "{\\par edited}");
    }
    // Another workstation's change is what the next fetch gives.
    files->write("CFiscal2.rtf", "{\\rtf1 other}");
    EXPECT_EQ(base::readFileBytes(base::fetchFile(folder.path(), "CFiscal2.rtf")), "{\\rtf1 other}");
    files->remove("CFiscal2.rtf");
    EXPECT_FALSE(std::filesystem::exists(base::fetchFile(folder.path(), "CFiscal2.rtf")))
        << "no stale copy is taken for a template the server lacks";
}

// A settings file its server cannot give or take is the settings error every reader and
// writer of settings catches, as a file on disk that cannot be read is, and names the file;
// what the caller's change throws passes as it is.
TEST_F(ServerFiles, ASettingsFileTheServerCannotReachIsASettingsError)
{
    struct Refused : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    base::IniFile reachable(storage::settingsIniPath(folder.path()));
    EXPECT_THROW(reachable.update("SERVER", "IDGOS", [](const std::optional<std::string> &) -> std::string { throw Refused("no"); }),
                 Refused);
    EXPECT_EQ(reachable.find("SERVER", "IDGOS"), std::nullopt);

    TempDir unreachable, withoutTables;
    base::attachFolderFiles(unreachable.path(), std::make_shared<server::ServerFolderFiles>(
                                                    unreachable.path(), "postgresql://kadrela@127.0.0.1:1/postgres?schema=t"));
    server::attachFolder(withoutTables.path(), connection());
    server::Connection(connection()).execute(std::string("DROP TABLE ") + server::kFilesTable + ", kadrela_numere");
    for (const auto &dataDir : {unreachable.path(), withoutTables.path()}) {
        const auto path = storage::settingsIniPath(dataDir);
        const base::IniFile ini(path);
        const std::pair<const char *, std::function<void()>> uses[] = {
            {"find", [&] { ini.find("SERVER", "CALE"); }},
            {"readSection", [&] { ini.readSection("SERVER"); }},
            {"sectionNames", [&] { ini.sectionNames(); }},
            {"write", [&] { base::IniFile(path).write("SERVER", "CALE", "D:\\Taxe"); }},
            {"allocate", [&] { base::IdentifierAllocator(path).allocate("SERVER", "IDGOS"); }},
        };
        for (const auto &[use, run] : uses) {
            SCOPED_TRACE(dataDir.string() + " " + use);
            try {
                run();
                ADD_FAILURE() << "no error";
            } catch (const base::IniError &e) {
                EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
            } catch (const std::exception &e) {
                ADD_FAILURE() << "not a settings error: " << e.what();
            }
        }
    }
    base::detachFolderFiles(unreachable.path());
    server::detachFolder(withoutTables.path());
}

} // namespace
