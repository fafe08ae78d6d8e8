// Saving, restoring and the automatic backup, with their questions and messages in order.

#include "storage/backup.h"
#include "storage/backup_archive.h"

#include "base/clock.h"
#include "scripted_interaction.h"
#include "file_bytes.h"
#include "table_bytes.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;
using namespace kadrela::storage;
using kadrela::testing::ScriptedInteraction;
using kadrela::testing::TempDir;

using kadrela::testing::readFile;
using kadrela::testing::tableBytes;
using kadrela::testing::writeFile;

namespace {

// Lists only the folder's direct entries, each name mapped to its bytes or to "<dir>" for a
// subfolder, so a whole-map comparison fails on any extra file or leftover work folder but never
// looks inside subfolders.
std::map<std::string, std::string> filesOf(const fs::path &folder)
{
    std::map<std::string, std::string> out;
    for (const auto &e : fs::directory_iterator(folder))
        out[e.path().filename().string()] = e.is_regular_file() ? readFile(e.path()) : "<dir>";
    return out;
}

// The progress window of a save or restore: shown with its description, maximum 1000, the
// position rising (never back, never twice the same) to 1000, then hidden.
void expectProgressByThousandths(const std::vector<std::string> &log, const std::string &description)
{
    // Five is the smallest good log: show, describe, max, at least one position, hide.
    ASSERT_GE(log.size(), 5u);
    EXPECT_EQ(log[0], "show");
    EXPECT_EQ(log[1], "describe:" + description);
    EXPECT_EQ(log[2], "max:1000");
    EXPECT_EQ(log.back(), "hide");
    int last = -1;
    // Every entry between the maximum and the hide must be a "pos:N" line, and each N must be
    // strictly above the one before, so a repeated position fails as surely as one that goes back.
    for (std::size_t i = 3; i + 1 < log.size(); ++i) {
        ASSERT_EQ(log[i].rfind("pos:", 0), 0u) << log[i];
        const int position = std::stoi(log[i].substr(4));
        EXPECT_GT(position, last) << "entry " << i;
        EXPECT_LE(position, 1000);
        last = position;
    }
    // The last position must land exactly on the maximum: for example pos:0, pos:500, pos:1000
    // passes, but a log that stops at pos:999 fails.
    EXPECT_EQ(last, 1000);
}

// Fixes "today" for one test.
struct FixedToday {
    explicit FixedToday(int y, int m, int d)
    {
        // Noon keeps the chosen calendar day even if the clock is shifted by an hour or two, and
        // tm_isdst -1 lets mktime work out daylight saving for that local date itself.
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = m - 1;
        tm.tm_mday = d;
        tm.tm_hour = 12;
        tm.tm_isdst = -1;
        kadrela::base::Clock::set(std::chrono::system_clock::from_time_t(std::mktime(&tm)));
    }
    // Puts the clock back to real time rather than to any earlier fixed value, so two of these
    // must not be nested.
    ~FixedToday() { kadrela::base::Clock::reset(); }
};

// An application folder with a small local database.
struct AppFolder {
    TempDir dir;
    // Members are initialised in declaration order, so dir must stay declared before app and data,
    // which are built from it.
    fs::path app = dir / "app";
    fs::path data = app / "Data";
    AppFolder()
    {
        writeFile(data / "Gospodar.dbf", tableBytes("households"));
        writeFile(data / "s.mpg", std::string(100, 'u'));
    }
    // Passing the data folder as both the second and third folder is what restoreDatabase accepts
    // as a local database; a different second folder gets the shared-database refusal.
    RestoreFolders folders() const { return {app, data, data}; }
};

} // namespace

TEST(BackupSave, ExistingArchiveIsReplacedOnlyAfterYes)
{
    AppFolder f;
    const fs::path archive = f.dir / "copie.kdr";
    writeFile(archive, "old");

    // fileChoices is what the file dialog returns and answers is the reply to each question, both
    // consumed in order; here the reply to the replace question is NU.
    ScriptedInteraction no;
    no.fileChoices.push_back(archive);
    no.answers.push_back(ResultNu);
    EXPECT_EQ(saveDatabase(no, f.data), BackupOutcome::Cancelled);
    EXPECT_EQ(readFile(archive), "old");
    ASSERT_EQ(no.messages.size(), 1u);
    EXPECT_EQ(no.messages[0].title, "Atentionare");
    EXPECT_EQ(no.messages[0].text, "Vreti sa inlocuiti salvarea " + archive.string() + "?");
    EXPECT_EQ(no.messages[0].kind, KindWarning);
    EXPECT_EQ(no.messages[0].buttons, ButtonsDaNu | DefaultNu);

    ScriptedInteraction yes;
    yes.fileChoices.push_back(archive);
    yes.answers.push_back(ResultDa);
    // With DA the old bytes are gone; the comparison only checks that the archive changed, while
    // the texts prove the question came before the success message.
    EXPECT_EQ(saveDatabase(yes, f.data), BackupOutcome::Done);
    EXPECT_NE(readFile(archive), "old");
    EXPECT_EQ(yes.texts(), (std::vector<std::string>{"Vreti sa inlocuiti salvarea " + archive.string() + "?", "Salvare incheiata cu succes !"}));
    EXPECT_EQ(yes.messages[1].title, "Informatie");
    EXPECT_EQ(yes.messages[1].kind, KindInformation);
    expectProgressByThousandths(yes.progressLog, "Salvez datele actuale...");
}

// The archive chosen in the dialog never lands over the program's files: a table of Data
// (directly, through "..", through a symbolic link) or a name in Temp is refused, asked
// nothing, and the data folder keeps its bytes.
TEST(BackupSave, AnArchiveInsideTheProgramsFoldersIsRefused)
{
    AppFolder f;
    fs::create_directories(f.app / "Temp");
    // The link sits outside the program folders but points at a table in Data, so the refusal must
    // follow the link and not just compare path text.
    fs::create_symlink(f.data / "Gospodar.dbf", f.dir / "link.kdr");
    const std::string before = readFile(f.data / "Gospodar.dbf");
    for (const fs::path &chosen : {f.data / "Gospodar.dbf", f.app / "Temp" / ".." / "Data" / "s.mpg",
                                   f.dir / "link.kdr", f.app / "Temp" / "copie.kdr"}) {
        ScriptedInteraction ui;
        ui.fileChoices.push_back(chosen);
        // A DA is queued so that, were the replace question asked, it would go ahead; the
        // single-message check then shows the refusal came before any question.
        ui.answers.push_back(ResultDa);
        EXPECT_EQ(saveDatabase(ui, f.data), BackupOutcome::Cancelled) << chosen;
        ASSERT_EQ(ui.messages.size(), 1u) << chosen;
        EXPECT_EQ(ui.messages[0].kind, KindError) << chosen;
        EXPECT_NE(ui.messages[0].text.find("se afla in folderul de date al programului"), std::string::npos);
        EXPECT_TRUE(ui.progressLog.empty());
    }
    EXPECT_EQ(readFile(f.data / "Gospodar.dbf"), before);
    EXPECT_EQ(readFile(f.data / "s.mpg"), std::string(100, 'u'));
    EXPECT_FALSE(fs::exists(f.app / "Temp" / "copie.kdr"));
}

TEST(BackupSave, FailedSaveKeepsThePreviousArchive)
{
    AppFolder f;
    const fs::path archive = f.dir / "copie.kdr";
    writeFile(archive, "previous backup");
    // With Data gone nothing can be read: the first of the two messages is the replace question
    // answered DA, the second the error, and the older archive keeps its bytes.
    fs::remove_all(f.data); // nothing to read: the save fails

    ScriptedInteraction ui;
    ui.fileChoices.push_back(archive);
    ui.answers.push_back(ResultDa);
    EXPECT_EQ(saveDatabase(ui, f.data), BackupOutcome::Failed);
    EXPECT_EQ(readFile(archive), "previous backup");
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].kind, KindError);
}

TEST(BackupSave, GivingUpTheChoiceDoesNothing)
{
    AppFolder f;
    ScriptedInteraction ui;
    // Nothing is queued, so the dialog returns no choice and the save ends as Cancelled before any
    // message or progress window.
    EXPECT_EQ(saveDatabase(ui, f.data), BackupOutcome::Cancelled);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_TRUE(ui.progressLog.empty());
}

TEST(BackupRestore, RestoreReplacesTheDataFolderWithTheArchive)
{
    AppFolder f;
    const fs::path archive = f.dir / "copie.kdr";
    ScriptedInteraction save;
    save.fileChoices.push_back(archive);
    // No answer is queued because the archive does not exist yet, so no replace question is asked.
    ASSERT_EQ(saveDatabase(save, f.data), BackupOutcome::Done);

    // Work goes on after the backup; the restore brings the saved state back.
    writeFile(f.data / "Gospodar.dbf", tableBytes("changed later"));
    writeFile(f.data / "Datorii.dbf", tableBytes("created later"));

    ScriptedInteraction ui;
    ui.answers.push_back(ResultDa);
    ui.fileChoices.push_back(archive);
    EXPECT_EQ(restoreDatabase(ui, f.folders()), BackupOutcome::Done);
    // Datorii.dbf, made after the save, is gone: the data folder is replaced as a whole, not
    // merged with the archive.
    EXPECT_EQ(filesOf(f.data), (std::map<std::string, std::string>{{"Gospodar.dbf", tableBytes("households")}, {"s.mpg", std::string(100, 'u')}}));
    EXPECT_EQ(ui.texts(), (std::vector<std::string>{"ATENTIE!\rPrin restaurare se pierd datele existente! Continuam?",
                                                    "Restaurare incheiata cu succes !\r\nVa rog sa porniti programul din nou !"}));
    EXPECT_EQ(ui.messages[0].title, "Restaurare date");
    EXPECT_EQ(ui.messages[0].kind, KindConfirmation);
    EXPECT_EQ(ui.messages[0].buttons, ButtonsDaNu | DefaultNu); // Enter does not restore
    expectProgressByThousandths(ui.progressLog, "Restaurez baza de date...");
    // Nothing of the work folders is left in the application folder.
    EXPECT_EQ(filesOf(f.app), (std::map<std::string, std::string>{{"Data", "<dir>"}}));
}

TEST(BackupRestore, DamagedArchiveLosesNothing)
{
    // Without the fix the data folder was emptied before the archive was read: a truncated
    // archive left the town hall without its database.
    AppFolder f;
    const fs::path archive = f.dir / "copie.kdr";
    ScriptedInteraction save;
    save.fileChoices.push_back(archive);
    ASSERT_EQ(saveDatabase(save, f.data), BackupOutcome::Done);
    const std::string whole = readFile(archive);
    // Five bytes off the end cut into the last entry's compressed stream, so the archive fails to
    // read only part way through.
    writeFile(archive, whole.substr(0, whole.size() - 5));
    writeFile(f.data / "Gospodar.dbf", tableBytes("today's work"));
    const auto before = filesOf(f.data);

    ScriptedInteraction ui;
    ui.answers.push_back(ResultDa);
    ui.fileChoices.push_back(archive);
    EXPECT_EQ(restoreDatabase(ui, f.folders()), BackupOutcome::Failed);
    EXPECT_EQ(filesOf(f.data), before);
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].title, "Restaurare baza de date");
    EXPECT_EQ(ui.messages[1].kind, KindError);
    EXPECT_NE(ui.messages[1].text.find("Baza de date nu a fost modificata."), std::string::npos) << ui.messages[1].text;
    // The progress window is hidden even when the restore fails.
    EXPECT_EQ(ui.progressLog.back(), "hide");
    EXPECT_EQ(filesOf(f.app), (std::map<std::string, std::string>{{"Data", "<dir>"}}));
}

TEST(BackupRestore, FailureWhileReplacingPutsTheOldFilesBack)
{
    AppFolder f;
    TempDir other;
    writeFile(other / "a.dbf", tableBytes("archived a"));
    writeFile(other / "b.dbf", tableBytes("archived b"));
    const fs::path archive = f.dir / "copie.kdr";
    // The archive is written straight from another folder under the names Data\a.dbf and
    // Data\b.dbf, bypassing the dialog.
    writeArchive(archive, {{other / "a.dbf", "Data\\a.dbf"}, {other / "b.dbf", "Data\\b.dbf"}});
    writeFile(f.data / "a.dbf", tableBytes("current a"));
    // Because Data holds a folder named b.dbf, putting the archived b.dbf in place fails; the test
    // expects the current a.dbf and that folder both back as they were.
    fs::create_directories(f.data / "b.dbf"); // a folder where the archive has a file
    const auto before = filesOf(f.data);

    // restoreArchive throws ArchiveError itself, with no interaction; afterwards only Data is left
    // in the application folder.
    EXPECT_THROW(restoreArchive(archive, f.app), ArchiveError);
    EXPECT_EQ(filesOf(f.data), before);
    EXPECT_EQ(filesOf(f.app), (std::map<std::string, std::string>{{"Data", "<dir>"}}));
}

TEST(BackupRestore, RefusalsComeBeforeAnythingIsTouched)
{
    AppFolder f;
    const auto before = filesOf(f.data);

    // A shared database: refused before the question.
    ScriptedInteraction shared;
    fs::create_directories(f.dir / "server");
    // The second folder differs from the data folder, which is the shared case; the refusal comes
    // with no question asked.
    EXPECT_EQ(restoreDatabase(shared, {f.app, f.dir / "server", f.data}), BackupOutcome::Failed);
    EXPECT_EQ(shared.texts(), (std::vector<std::string>{"Utilizati o baza de date din retea!\rNu puteti face restaurarea!"}));
    EXPECT_EQ(shared.messages[0].title, "Restaurare baza de date");

    // NU to the question.
    ScriptedInteraction no;
    no.answers.push_back(ResultNu);
    EXPECT_EQ(restoreDatabase(no, f.folders()), BackupOutcome::Cancelled);
    // After NU only the question was shown; no file was chosen.
    EXPECT_EQ(no.messages.size(), 1u);

    // An archive that does not exist.
    ScriptedInteraction missing;
    missing.answers.push_back(ResultDa);
    missing.fileChoices.push_back(f.dir / "nu.kdr");
    EXPECT_EQ(restoreDatabase(missing, f.folders()), BackupOutcome::Failed);
    ASSERT_EQ(missing.messages.size(), 2u);
    EXPECT_EQ(missing.messages[1].title, "Eroare");
    // A chosen archive that does not exist ends the restore after the question, with an "Eroare"
    // message naming the path.
    EXPECT_EQ(missing.messages[1].text, "Salvarea " + (f.dir / "nu.kdr").string() + " nu exista !");

    EXPECT_EQ(filesOf(f.data), before);
    // None of the three refusals opened a progress window.
    EXPECT_TRUE(shared.progressLog.empty() && no.progressLog.empty() && missing.progressLog.empty());
}

TEST(BackupAutomatic, TwoBackupsOfOneDayTakeTheNumbersZeroAndOne)
{
    // Automatic archives are named by day as dd.mm.yyyy with a running number, so the fixed date
    // makes the expected names 07.03.2013_0 and _1.
    FixedToday today(2013, 3, 7);
    AppFolder f;
    const fs::path folder = f.dir / "salvari";
    fs::create_directories(folder);

    for (int i = 0; i < 2; ++i) {
        ScriptedInteraction ui;
        ui.answers.push_back(ResultDa);
        // A true result means a backup was offered, accepted and made; each run shows the question
        // and then the success message.
        EXPECT_TRUE(automaticBackup(ui, true, folder.string(), f.data));
        ASSERT_EQ(ui.messages.size(), 2u);
        EXPECT_EQ(ui.messages[0].title, "Salvare Automata");
        EXPECT_EQ(ui.messages[0].text, "Doriti sa facem o copie la datele de azi?");
        EXPECT_EQ(ui.messages[0].kind, KindConfirmation);
        EXPECT_EQ(ui.messages[1].text, "Salvare incheiata cu succes !");
    }
    EXPECT_EQ(filesOf(folder).size(), 2u);
    EXPECT_TRUE(fs::exists(folder / "07.03.2013_0.kdr"));
    EXPECT_TRUE(fs::exists(folder / "07.03.2013_1.kdr"));
    // The size check already allows only the two archives; this names Test.txt so its absence is
    // checked explicitly.
    EXPECT_FALSE(fs::exists(folder / "Test.txt"));
}

TEST(BackupAutomatic, NameTakesTheFirstFreeNumber)
{
    TempDir dir;
    const auto day = *kadrela::base::Date::fromYmd(2013, 12, 31);
    // In an empty folder the number starts at 0.
    EXPECT_EQ(automaticBackupName(dir.path(), day), dir / "31.12.2013_0.kdr");
    writeFile(dir / "31.12.2013_0.kdr", "x");
    writeFile(dir / "31.12.2013_2.kdr", "x");
    writeFile(dir / "30.12.2013_1.kdr", "x");
    // With _0 and _2 taken the result is _1: the first free number, not one past the highest, and
    // the 30.12 file's number is not counted for the 31st.
    EXPECT_EQ(automaticBackupName(dir.path(), day), dir / "31.12.2013_1.kdr");
}

TEST(BackupAutomatic, NotOfferedWithoutALocalDatabaseAndAWritableFolder)
{
    AppFolder f;
    fs::create_directories(f.dir / "salvari");
    struct Case {
        const char *what;
        bool local;
        std::string folder;
    };
    // Each case must return false without asking anything: a shared database, an empty folder
    // name, " - ", and a folder below one that does not exist.
    const std::vector<Case> cases = {
        {"shared database", false, (f.dir / "salvari").string()},
        {"no folder", true, ""},
        {"folder shown as -", true, " - "},
        {"folder that cannot be written", true, (f.dir / "missing" / "deeper").string()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedInteraction ui;
        EXPECT_FALSE(automaticBackup(ui, c.local, c.folder, f.data));
        EXPECT_TRUE(ui.messages.empty());
    }
    ScriptedInteraction declined;
    declined.answers.push_back(ResultNu);
    // Declining gives false after the one question, and nothing is written into the folder.
    EXPECT_FALSE(automaticBackup(declined, true, (f.dir / "salvari").string(), f.data));
    EXPECT_EQ(declined.messages.size(), 1u);
    EXPECT_TRUE(fs::is_empty(f.dir / "salvari"));
}

TEST(BackupFolders, CopyAndEmptyTouchFilesOnly)
{
    TempDir dir;
    writeFile(dir / "src" / "a.dbf", "new a");
    writeFile(dir / "src" / "b.dbf", "b");
    writeFile(dir / "src" / "sub" / "c.dbf", "c");
    writeFile(dir / "dst" / "a.dbf", "old a");
    writeFile(dir / "dst" / "keep.txt", "k");

    // Top-level files of src overwrite or join those in dst, keep.txt stays, and the sub folder is
    // not copied.
    EXPECT_TRUE(copyFolder(dir / "src", dir / "dst"));
    EXPECT_EQ(filesOf(dir / "dst"), (std::map<std::string, std::string>{{"a.dbf", "new a"}, {"b.dbf", "b"}, {"keep.txt", "k"}}));
    // A missing source or destination folder makes copyFolder return false.
    EXPECT_FALSE(copyFolder(dir / "missing", dir / "dst"));
    EXPECT_FALSE(copyFolder(dir / "src", dir / "missing"));

    // emptyFolder deletes only the folder's own files; the subfolder and its contents are kept.
    EXPECT_TRUE(emptyFolder(dir / "src"));
    EXPECT_EQ(filesOf(dir / "src"), (std::map<std::string, std::string>{{"sub", "<dir>"}}));
    EXPECT_EQ(readFile(dir / "src" / "sub" / "c.dbf"), "c");
}

TEST(BackupRestore, ArchivesNeverBringJournalsOrLockFilesIntoAFolder)
{
    // An archive made by hand: beside a table, a transaction journal and the lock files a
    // data folder keeps for itself. Restored, or unpacked as a register archive is, only
    // the table arrives.
    AppFolder f;
    const fs::path other = f.dir / "other";
    writeFile(other / "a.dbf", tableBytes("from the archive"));
    writeFile(other / "j", "KDRLJRN2 whatever the journal says");
    writeFile(other / "l", "");
    const fs::path archive = f.dir / "hand.kdr";
    // One journal file and one empty lock file are stored under several entry names, so the filter
    // must go by entry name and not by content.
    writeArchive(archive, {{other / "a.dbf", "Data\\a.dbf"},
                           {other / "j", "Data\\.kadrela-0-1-1.journal"},
                           {other / "j", "Data\\.kadrela-0-1-2.journal-new"},
                           {other / "l", "Data\\.kadrela-gospodarii.lock"},
                           {other / "l", "Data\\S.MPG.LOCK"}});
    const std::map<std::string, std::string> onlyTheTable{{"a.dbf", tableBytes("from the archive")}};

    // restoreArchive leaves only the table in Data; the journals and lock files are dropped.
    restoreArchive(archive, f.app);
    EXPECT_EQ(filesOf(f.data), onlyTheTable);

    const fs::path unpacked = f.dir / "RA";
    // unpackArchive, the path register archives take, drops the same entries.
    unpackArchive(archive, unpacked);
    EXPECT_EQ(filesOf(unpacked / "Data"), onlyTheTable);
}
