// A restore killed at any moment, and archives that try to do more than a restore should:
// the next start-up finds the data folder wholly the old one or wholly the archive's, never
// a mixture and never with its tables re-created empty; files outside Data only where the
// program keeps its own; failures put back what was replaced.

#include "scripted_interaction.h"
#include "file_bytes.h"
#include "table_bytes.h"
#include "temp_dir.h"

#include "base/clock.h"
#include "base/registry.h"
#include "engine/database.h"
#include "engine/table_files.h"
#include "storage/backup.h"
#include "storage/backup_archive.h"
#include "storage/settings_store.h"
#include "storage/startup.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

using namespace kadrela;
using namespace kadrela::storage;
namespace kt = kadrela::testing;
namespace fs = std::filesystem;
using kt::readFile;
using kt::tableBytes;
using kt::writeFile;

namespace {

// Every file below a folder with its content ("<dir>" for folders).
std::map<std::string, std::string> tree(const fs::path &root)
{
    std::map<std::string, std::string> out;
    for (const auto &e : fs::recursive_directory_iterator(root))
        out[fs::relative(e.path(), root).generic_string()] = e.is_regular_file() ? readFile(e.path()) : "<dir>";
    return out;
}

std::string quoted(const fs::path &p) { return "\"" + p.string() + "\""; }

int households(const fs::path &data)
{
    engine::forgetCachedTables();
    auto rs = engine::Database().query("SELECT Count(*) AS N FROM " + quoted(data / "Gospodar.dbf"));
    rs.first();
    return static_cast<int>(rs.number("N"));
}

// An application folder that went through start-up, with one household; the archive holds
// the same folder with a second household added, and a template of the application folder.
struct Town {
    kt::TempDir dir;
    fs::path app = dir / "app";
    fs::path data = app / "Data";
    fs::path archive = dir / "copie.kdr";
    base::Registry registry{dir / "registry.ini"};

    StartupReport start(kt::ScriptedInteraction &ui)
    {
        engine::forgetCachedTables();
        SettingsStore settings;
        return runStartup(app, registry, ui, settings);
    }
    void addHousehold(int id)
    {
        engine::Database().execute("INSERT INTO " + quoted(data / "Gospodar.dbf") + " (IDGOS) VALUES (" + std::to_string(id) + ")");
    }

    std::map<std::string, std::string> before, after;

    Town()
    {
        kt::ScriptedInteraction ui;
        EXPECT_TRUE(start(ui).completed);
        addHousehold(1);
        writeFile(app / "Model.xls", "the template in use");
        before = tree(app);
        addHousehold(2);
        std::vector<ArchiveSource> sources = backupSources(data);
        writeFile(dir / "Model.xls", "the template of the archive");
        sources.push_back({dir / "Model.xls", "Model.xls"});
        writeArchive(archive, sources);
        // A restore replaces the whole data folder: what it held is gone, the archive's is there.
        for (const auto &[name, bytes] : before)
            if (name.rfind("Data/", 0) != 0)
                after[name] = bytes;
        for (const auto &s : sources)
            after[s.name == "Model.xls" ? "Model.xls" : "Data/" + s.file.filename().string()] = readFile(s.file);
        engine::forgetCachedTables();
        reset();
    }
    // The restore of the archive in a child process that the kill point `killPoint` ends at
    // its step `step` (exit 86); the child's wait status (not an exit when it did not run).
    int restoreInChild(const char *killPoint, int step) const
    {
        const pid_t child = fork();
        if (child == 0) {
            ::setenv(killPoint, std::to_string(step).c_str(), 1);
            try {
                restoreArchive(archive, app);
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        int status = -1;
        if (child < 0 || waitpid(child, &status, 0) != child)
            ADD_FAILURE() << "the restore's process did not run";
        return status;
    }
    // Back to the state before the archive's household.
    void reset()
    {
        fs::remove_all(app);
        for (const auto &[name, bytes] : before)
            if (bytes == "<dir>")
                fs::create_directories(app / name);
            else
                writeFile(app / name, bytes);
    }
};

TEST(RestoreInterruption, KilledAtAnyStepOfTheSwapTheNextStartUpFindsTheOldOrTheNewFolderWhole)
{
    Town town;
    restoreArchive(town.archive, town.app);
    // The restored audit journal gains the restore's own row; every other file is the archive's.
    auto restored = tree(town.app);
    auto expected = town.after;
    EXPECT_NE(restored.at("Data/Jurnal.dbf"), expected.at("Data/Jurnal.dbf")) << "the restore left no journal row";
    restored.erase("Data/Jurnal.dbf");
    expected.erase("Data/Jurnal.dbf");
    EXPECT_TRUE(restored == expected) << "the restore without a kill";

    // The restore ends at each step of its swap in turn, until one runs past its last step.
    int undone = 0, completed = 0;
    bool finished = false;
    for (int step = 1; step < 1000 && !finished; ++step) {
        town.reset();
        const int status = town.restoreInChild("KADRELA_CRASH_IN_RESTORE", step);
        ASSERT_TRUE(WIFEXITED(status)) << "step " << step;
        ASSERT_TRUE(WEXITSTATUS(status) == 86 || WEXITSTATUS(status) == 0)
            << "step " << step << ": the restore failed (" << WEXITSTATUS(status) << ")";
        finished = WEXITSTATUS(status) == 0;

        kt::ScriptedInteraction ui;
        const StartupReport report = town.start(ui);
        ASSERT_TRUE(report.completed) << report.error;
        EXPECT_TRUE(report.tablesCreated.empty()) << "step " << step << ": " << report.tablesCreated.front();
        undone += report.interruptedRestore == InterruptedRestore::Undone;
        completed += report.interruptedRestore == InterruptedRestore::Completed;
        if (finished) {
            EXPECT_EQ(report.interruptedRestore, InterruptedRestore::None);
        }
        const int n = households(town.data);
        EXPECT_TRUE(n == 1 || n == 2) << "step " << step << ": " << n << " households";
        const std::string model = readFile(town.app / "Model.xls");
        EXPECT_EQ(model, n == 2 ? "the template of the archive" : "the template in use") << "step " << step;
        for (const auto &[name, bytes] : tree(town.app))
            EXPECT_EQ(name.find(".kdr-restore"), std::string::npos) << "step " << step << ": " << name << " left";
    }
    EXPECT_TRUE(finished) << "the restore never ran to its end";
    EXPECT_GT(undone, 0) << "no step left a swap to undo";
    EXPECT_GT(completed, 0) << "no step left a swap to complete";
}

// Killed at every step the engine takes while restoring (the audit row's commit): the next
// start-up finds the old folder without a restore row, or the archive's with exactly one.
TEST(RestoreInterruption, KilledAtEachCommitStepTheRestoreAndItsAuditRowGoTogether)
{
    Town town;
    const auto restoreRows = [&] {
        engine::forgetCachedTables();
        auto rs = engine::Database().query("SELECT Count(*) AS N FROM " + quoted(town.data / "Jurnal.dbf")
                                           + " WHERE OPERATIE=\"Restaurare\"");
        rs.first();
        return static_cast<int>(rs.number("N"));
    };
    int step = 1;
    int old = 0;
    for (;; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        town.reset();
        const int status = town.restoreInChild("KADRELA_CRASH_AFTER", step);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        const int code = WEXITSTATUS(status);
        ASSERT_TRUE(code == 0 || code == 86) << code;

        kt::ScriptedInteraction ui;
        const StartupReport report = town.start(ui);
        ASSERT_TRUE(report.completed) << report.error;
        const int n = households(town.data);
        ASSERT_TRUE(n == 1 || n == 2) << n << " households";
        EXPECT_EQ(restoreRows(), n == 2 ? 1 : 0) << n << " households";
        old += n == 1;
        for (const auto &[name, bytes] : tree(town.app))
            EXPECT_EQ(name.find(".kdr-restore"), std::string::npos) << name << " left";
        if (code == 0)
            break;
    }
    EXPECT_GT(step, 3);
    EXPECT_EQ(old, step - 1);
}

// Outside Data an archive brings only the application folder's templates and settings;
// anything else (a program, a library, a file in a subfolder) refuses the whole archive
// before a file is touched.
TEST(RestoreInterruption, EntriesOutsideDataAreOnlyTemplatesAndSettings)
{
    kt::TempDir dir;
    const fs::path app = dir / "app";
    writeFile(app / "Data" / "Gospodar.dbf", tableBytes("current"));
    writeFile(app / "kadrela", "the program");
    const auto before = tree(app);
    writeFile(dir / "src" / "x", tableBytes("archived"));
    const struct {
        const char *entry;
        bool accepted;
    } cases[] = {
        {"kadrela", false},          {"kadrela-cli", false},   {"libQt6Core.so.6", false},
        {"Temp\\Lista0.xls", false}, {"Data\\Sub\\a.dbf", false}, {"Data\\.kdr-restore", false},
        {"ListPlat.xls", true},      {"Kadrela.ini", true},     {"REGCASA.XLS", true},
    };
    for (const auto &c : cases) {
        const fs::path archive = dir / "a.kdr";
        writeArchive(archive, {{dir / "src" / "x", "Data\\Gospodar.dbf"}, {dir / "src" / "x", c.entry}});
        if (c.accepted) {
            EXPECT_NO_THROW(restoreArchive(archive, app)) << c.entry;
            EXPECT_EQ(readFile(app / c.entry), tableBytes("archived")) << c.entry;
            fs::remove(app / c.entry);
            writeFile(app / "Data" / "Gospodar.dbf", tableBytes("current"));
        } else {
            try {
                restoreArchive(archive, app);
                ADD_FAILURE() << c.entry << ": accepted";
            } catch (const ArchiveError &e) {
                EXPECT_NE(std::string(e.what()).find("restaurarea nu il scrie"), std::string::npos) << e.what();
            }
        }
        EXPECT_TRUE(tree(app) == before) << c.entry;
    }
}

// A failure after application-folder files were replaced puts them back too (they were
// deleted before, while the window said nothing had changed).
TEST(RestoreInterruption, AFailedRestorePutsBackTheApplicationFolderFilesItReplaced)
{
    kt::TempDir dir;
    const fs::path app = dir / "app";
    writeFile(app / "Data" / "a.dbf", tableBytes("current a"));
    writeFile(app / "ListPlat.xls", "current template");
    fs::create_directories(app / "Data" / "b.dbf"); // a folder where the archive has a file
    const auto before = tree(app);
    writeFile(dir / "src" / "a.dbf", tableBytes("archived a"));
    writeFile(dir / "src" / "ListPlat.xls", "archived template");
    const fs::path archive = dir / "a.kdr";
    // The template comes first, so it is in place when the table after it fails.
    writeArchive(archive, {{dir / "src" / "ListPlat.xls", "ListPlat.xls"},
                           {dir / "src" / "a.dbf", "Data\\a.dbf"},
                           {dir / "src" / "a.dbf", "Data\\b.dbf"}});
    EXPECT_THROW(restoreArchive(archive, app), ArchiveError);
    EXPECT_TRUE(tree(app) == before);
}

// A data folder on another filesystem (here: a link to a folder elsewhere) restores like
// a local one, without "Invalid cross-device link".
TEST(RestoreInterruption, ADataFolderLinkedElsewhereRestores)
{
    kt::TempDir dir;
    // Another filesystem: the memory one, when the machine has it apart from the temp folder.
    struct stat a {}, b {};
    if (::stat("/dev/shm", &b) != 0 || ::stat(dir.path().c_str(), &a) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second filesystem at /dev/shm";
    struct Elsewhere {
        fs::path path = fs::path("/dev/shm") / ("kadrela-test-" + std::to_string(::getpid()));
        ~Elsewhere()
        {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
        fs::path operator/(const char *name) const { return path / name; }
    } elsewhere;
    const fs::path app = dir / "app";
    fs::create_directories(app);
    fs::create_directories(elsewhere / "Data");
    fs::create_directory_symlink(elsewhere / "Data", app / "Data");
    writeFile(app / "Data" / "a.dbf", tableBytes("current"));
    writeFile(dir / "src" / "a.dbf", tableBytes("archived"));
    writeFile(dir / "src" / "ListPlat.xls", "archived template");
    const fs::path archive = dir / "a.kdr";
    writeArchive(archive, {{dir / "src" / "a.dbf", "Data\\a.dbf"}, {dir / "src" / "ListPlat.xls", "ListPlat.xls"}});
    restoreArchive(archive, app);
    EXPECT_EQ(tree(elsewhere / "Data"), (std::map<std::string, std::string>{{"a.dbf", tableBytes("archived")}}));
    EXPECT_EQ(readFile(app / "ListPlat.xls"), "archived template");
    EXPECT_TRUE(fs::is_symlink(app / "Data"));
}

} // namespace
