#include "base/files.h"
#include "base/ini_file.h"
#include "base/registry.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <vector>
#include <sys/file.h>
#include <unistd.h>

using namespace kadrela::base;
namespace fs = std::filesystem;

namespace {

void touch(const fs::path &file, const std::string &text = "x")
{
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// An open descriptor that closes itself.
struct Fd {
    explicit Fd(const fs::path &file) : fd(::open(file.c_str(), O_RDWR)) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

TEST(WorkingNameTest, FirstFreeNumberFromZero)
{
    kadrela::testing::TempDir dir;
    EXPECT_EQ(workingName(dir.path(), "Lista", ".xls"), dir / "Lista0.xls");
    touch(dir / "Lista0.xls");
    // An old working file nobody holds is deleted and its name reused.
    EXPECT_EQ(workingName(dir.path(), "Lista", ".xls"), dir / "Lista0.xls");
    EXPECT_FALSE(fs::exists(dir / "Lista0.xls"));
}

// Processes working in one folder at once each receive a name of their own, also while
// the file of a name taken is absent (a working table dropped before it is made again);
// the names of a process that ended are free again.
TEST(WorkingNameTest, ProcessesOnOneFolderNeverShareAName)
{
    kadrela::testing::TempDir dir;
    constexpr int kProcesses = 6;
    int names[2], release[2];
    ASSERT_EQ(::pipe(names), 0);
    ASSERT_EQ(::pipe(release), 0);
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(release[1]);
            std::string taken = workingName(dir.path(), "Impozite", ".dbf").filename().string();
            // Made, then dropped again, as the balance does before every new reckoning.
            touch(dir / taken);
            fs::remove(dir / taken);
            taken += "\n";
            const bool written = ::write(names[1], taken.data(), taken.size()) == static_cast<ssize_t>(taken.size());
            char c;
            while (::read(release[0], &c, 1) > 0) {
            }
            ::_exit(written ? 0 : 1);
        }
        children.push_back(child);
    }
    ::close(names[1]);
    ::close(release[0]);
    std::string text;
    char buffer[256];
    while (std::count(text.begin(), text.end(), '\n') < kProcesses) {
        const ssize_t n = ::read(names[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<size_t>(n));
    }
    // While they live, the folder has none of the names free.
    const auto meanwhile = workingName(dir.path(), "Impozite", ".dbf");
    ::close(release[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ::close(names[0]);
    std::set<std::string> distinct;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        distinct.insert(line);
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kProcesses)) << text;
    EXPECT_EQ(distinct.count(meanwhile.filename().string()), 0u) << text;
    EXPECT_FALSE(distinct.count(""));
    // The ended processes' names are given again, their lists gone.
    EXPECT_EQ(workingName(dir.path(), "Impozite", ".dbf"), dir / "Impozite0.dbf");
    int lists = 0;
    for (const auto &e : fs::directory_iterator(dir.path()))
        lists += e.path().filename().string().rfind(".kadrela-working-", 0) == 0;
    EXPECT_EQ(lists, 1);
}

TEST(WorkingNameTest, FileInUseIsSkipped)
{
    // Each way another program holds a file open makes number 0 unusable, so 1 is taken
    // and file 0 is left alone.
    struct Holder {
        const char *name;
        std::function<std::shared_ptr<void>(const fs::path &)> hold;
    };
    const Holder holders[] = {
        {"flock", [](const fs::path &f) {
             auto fd = std::make_shared<Fd>(f);
             EXPECT_EQ(::flock(fd->fd, LOCK_EX), 0);
             return std::shared_ptr<void>(fd);
         }},
        {"record lock", [](const fs::path &f) {
             auto fd = std::make_shared<Fd>(f);
             struct flock lock {};
             lock.l_type = F_WRLCK;
             lock.l_whence = SEEK_SET;
             lock.l_start = 1000000000; // a lock region past the end, as dBase engines place them
             lock.l_len = 1;
             EXPECT_EQ(::fcntl(fd->fd, F_SETLK, &lock), 0);
             return std::shared_ptr<void>(fd);
         }},
        {"office lock file", [](const fs::path &f) {
             touch(f.parent_path() / (".~lock." + f.filename().string() + "#"));
             return std::shared_ptr<void>();
         }},
    };
    for (const auto &holder : holders) {
        kadrela::testing::TempDir dir;
        touch(dir / "Centr0.dbf", "busy");
        const auto held = holder.hold(dir / "Centr0.dbf");
        // Asking first must not release the holder's lock: closing any descriptor of a
        // file drops the record locks its process holds on it.
        EXPECT_TRUE(fileInUse(dir / "Centr0.dbf")) << holder.name;
        EXPECT_EQ(workingName(dir.path(), "Centr", ".dbf"), dir / "Centr1.dbf") << holder.name;
        EXPECT_TRUE(fs::exists(dir / "Centr0.dbf")) << holder.name;
    }
}

TEST(WorkingNameTest, FolderThatForbidsDeletingIsSkipped)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    kadrela::testing::TempDir dir;
    touch(dir / "Bord0.xls");
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::remove);
    const auto name = workingName(dir.path(), "Bord", ".xls");
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
    // Nothing can be created there either, so no name is usable.
    EXPECT_EQ(name, fs::path());
    EXPECT_TRUE(fs::exists(dir / "Bord0.xls"));
}

TEST(WorkingNameTest, EmptyWhenAllNamesAreTaken)
{
    kadrela::testing::TempDir dir;
    for (int i = 0; i <= 100; ++i) {
        touch(dir / ("Tmp" + std::to_string(i) + ".dbf"));
        touch(dir / (".~lock.Tmp" + std::to_string(i) + ".dbf#"));
    }
    EXPECT_EQ(workingName(dir.path(), "Tmp", ".dbf"), fs::path());
    fs::remove(dir / ".~lock.Tmp100.dbf#");
    EXPECT_EQ(workingName(dir.path(), "Tmp", ".dbf"), dir / "Tmp100.dbf");
}

TEST(DeletePathTest, FilesAndWholeTrees)
{
    kadrela::testing::TempDir dir;
    touch(dir / "a.txt");
    EXPECT_TRUE(deletePath(dir / "a.txt"));
    EXPECT_FALSE(fs::exists(dir / "a.txt"));

    fs::create_directories(dir / "tree" / "sub" / "deeper");
    touch(dir / "tree" / "sub" / "deeper" / "f.dbf");
    touch(dir / "tree" / "g.dbf");
    EXPECT_TRUE(deletePath(dir / "tree"));
    EXPECT_FALSE(fs::exists(dir / "tree"));

    EXPECT_FALSE(deletePath(dir / "never-there"));

    // A link to a folder goes; the folder it names stays.
    fs::create_directory(dir / "kept");
    touch(dir / "kept" / "k.txt");
    fs::create_directory_symlink(dir / "kept", dir / "link");
    EXPECT_TRUE(deletePath(dir / "link"));
    EXPECT_TRUE(fs::exists(dir / "kept" / "k.txt"));
}

TEST(RegistryTest, ValuesPerKeyWithNamesIgnoringCase)
{
    kadrela::testing::TempDir dir;
    const fs::path file = dir / "config" / "Kadrela" / "registry.ini";
    Registry registry(file);
    EXPECT_EQ(registry.read("SERVER"), "");
    registry.write("SERVER", "/mnt/primarie/Data");
    registry.write("VER", "Kadrela ver.2.45");
    registry.write("CALE", "/opt/kadrela");
    registry.previousYear().write("Cale", "/opt/kadrela2012");

    EXPECT_EQ(Registry(file).read("server"), "/mnt/primarie/Data");
    EXPECT_EQ(Registry(file).read("Cale"), "/opt/kadrela");
    EXPECT_EQ(Registry(file).previousYear().read("CALE"), "/opt/kadrela2012");
    EXPECT_EQ(Registry(file).previousYear().read("SERVER"), "");
    registry.write("server", "");
    EXPECT_EQ(registry.read("SERVER"), "");

    const IniFile ini(file);
    EXPECT_EQ(ini.sectionNames(), (std::vector<std::string>{"55", "54"}));
}

TEST(RegistryTest, EnvironmentNamesTheFile)
{
    kadrela::testing::TempDir dir;
    const fs::path file = dir / "machine.ini";
    ::setenv("KADRELA_REGISTRY", file.c_str(), 1);
    EXPECT_EQ(Registry::defaultPath(), file);
    Registry().write("CALESALVARI", "/backup");
    ::unsetenv("KADRELA_REGISTRY");
    EXPECT_EQ(Registry(file).read("CALESALVARI"), "/backup");
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(Registry::defaultPath(), dir / "Kadrela" / "registry.ini");
    ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
