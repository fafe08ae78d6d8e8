/*
 * Tests the folder-file store, on disk and in memory. DiskFolderFiles matches a requested name
 * against the spelling already on disk, replaces files whole, and lists only names that
 * isFolderFile accepts. A store attached to a folder is used for every settings file in that
 * folder, so IniFile and IdentifierAllocator read and write through it instead of the disk. That
 * lasts until detachFolderFiles is called, and after it folderFiles falls back to a store on disk.
 */
#include "base/folder_files.h"
#include "base/identifiers.h"
#include "base/ini_file.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

using namespace kadrela::base;

namespace {

namespace fs = std::filesystem;

TEST(DiskFolderFiles, AFileIsReadAndReplacedUnderTheSpellingItHasOnDisk)
{
    kadrela::testing::TempDir dir;
    // The file exists only in upper case, so the lowercase reads and updates below pass only if
    // the store finds the name regardless of case.
    std::ofstream(dir / "S.MPG", std::ios::binary) << std::string("\0\1", 2);
    DiskFolderFiles files(dir.path());
    EXPECT_EQ(files.read("s.mpg"), std::string("\0\1", 2));
    // The change receives the current bytes, so dereferencing is sound here because the file
    // exists; the true result means the returned bytes were written.
    EXPECT_TRUE(files.update("s.mpg", [](const std::optional<std::string> &bytes) { return *bytes + "x"; }));
    EXPECT_EQ(readFileBytes(dir / "S.MPG"), std::string("\0\1x", 3));
    EXPECT_FALSE(fs::exists(dir / "s.mpg")) << "no second file beside the one on disk";
    EXPECT_TRUE(fs::exists(dir / "s.mpg.lock")) << "the users' lock file, as the program has always used";

    // A change that gives nothing or fails leaves the bytes.
    EXPECT_FALSE(files.update("S.mpg", [](const std::optional<std::string> &) { return std::nullopt; }));
    // An exception thrown by the change propagates out of update, and no companion .tmp file may
    // be left behind afterwards.
    EXPECT_THROW(files.update("s.mpg", [](const std::optional<std::string> &) -> std::optional<std::string> {
        throw std::runtime_error("no");
    }),
                 std::runtime_error);
    EXPECT_EQ(readFileBytes(dir / "S.MPG"), std::string("\0\1x", 3));
    EXPECT_FALSE(fs::exists(dir / "S.MPG.tmp"));

    std::ofstream(dir / "Gospodar.dbf") << "table";
    // Gospodar.dbf and the s.mpg.lock left by the update above are both on disk, but only S.MPG is
    // listed.
    EXPECT_EQ(files.names(), std::vector<std::string>{"S.MPG"}) << "tables and lock files are no files of the store";
    // A name that climbs out of the folder is refused with FolderFileError rather than read.
    EXPECT_THROW(files.read("../S.MPG"), FolderFileError);
}

TEST(DiskFolderFiles, OnlyWhatIsNeitherTableNorLockNorJournalIsAFile)
{
    const std::pair<const char *, bool> cases[] = {
        {"Kadrela.set", true},   {"s.mpg", true},         {"Sate.lst", true},        {"RegCasa.xls", true},
        {"CFiscal2.rtf", true},  {"CFServeste.txt", true}, {"Gospodar.dbf", false},   {"GOSPODAR.DBF", false},
        {"Chitante.fpt", false}, {"Gospodar.kix", false}, {"kadrela.set.lock", false}, {"Sate.lst.tmp", false},
        {".kadrela-1.journal", false},
    };
    for (const auto &[name, file] : cases)
        EXPECT_EQ(isFolderFile(name), file) << name;
}

// A store kept in memory stands for a server: the settings file of its folder is read and
// written through it, and nothing reaches the disk.
class MemoryFiles final : public FolderFiles {
public:
    explicit MemoryFiles(fs::path folder) : m_folder(std::move(folder)) {}
    std::optional<std::string> read(std::string_view name) const override
    {
        const auto found = bytes.find(std::string(name));
        return found == bytes.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    void write(std::string_view name, std::string_view text) override { bytes[std::string(name)] = std::string(text); }
    bool update(std::string_view name, const Change &change) override
    {
        // The change receives nullopt when no bytes are stored under the name, just as it does for
        // a missing file on disk.
        const auto next = change(read(name));
        if (next)
            write(name, *next);
        return next.has_value();
    }
    bool remove(std::string_view name) override { return bytes.erase(std::string(name)) > 0; }
    std::vector<std::string> names() const override { return {}; }
    // Logs the key under counters or plain before delegating, so the test can check which calls
    // set counter for each key.
    std::string updateSetting(std::string_view name, std::string_view section, std::string_view key,
                              const SettingChange &change, bool counter) override
    {
        (counter ? counters : plain).push_back(std::string(key));
        return FolderFiles::updateSetting(name, section, key, change, counter);
    }
    const fs::path &folder() const override { return m_folder; }
    bool onDisk() const override { return false; }

    std::map<std::string, std::string> bytes;
    std::vector<std::string> counters, plain;

private:
    fs::path m_folder;
};

TEST(AttachedFolderFiles, SettingsOfTheFolderGoThroughItsStore)
{
    kadrela::testing::TempDir dir;
    const auto store = std::make_shared<MemoryFiles>(dir.path());
    store->bytes["Kadrela.set"] = "[SERVER]\r\nIDDAT=7\r\n";
    // The folder is attached with a trailing "." and an empty component, so the lookup at the end
    // works only if paths are normalised before they are compared.
    attachFolderFiles(dir / "." / "", store);
    IdentifierAllocator ids(dir / "Kadrela.set");
    // IDDAT holds 7, so a block of 3 returns 7 and leaves 10 stored, as the expected bytes below
    // show.
    EXPECT_EQ(ids.allocate("SERVER", "IDDAT", 3), 7);
    IniFile(dir / "Kadrela.set").write("Casier", "SERIA", "AB");
    EXPECT_EQ(IniFile(dir / "Kadrela.set").readSection("casier"), (std::vector<std::pair<std::string, std::string>>{{"SERIA", "AB"}}));
    // Both writes landed in the in-memory bytes and kept its CRLF line endings; the new Casier
    // section is appended after SERVER.
    EXPECT_EQ(store->bytes["Kadrela.set"], "[SERVER]\r\nIDDAT=10\r\n[Casier]\r\nSERIA=AB\r\n");
    EXPECT_EQ(store->counters, std::vector<std::string>{"IDDAT"}) << "an allocation is a counter's move";
    EXPECT_EQ(store->plain, std::vector<std::string>{"SERIA"});
    EXPECT_EQ(folderFiles(dir.path()), store);
    // A value with a line break is refused even when it goes through an attached store.
    EXPECT_THROW(IniFile(dir / "Kadrela.set").write("SERVER", "A", "two\nlines"), IniError);
    detachFolderFiles(dir.path());

    // The directory stays empty because every read and write above went to the map.
    EXPECT_TRUE(fs::is_empty(dir.path())) << "nothing reached the folder on disk";
    EXPECT_TRUE(folderFiles(dir.path())->onDisk());
}

} // namespace
