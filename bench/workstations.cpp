// Eight workstations at once at the cashier's desk, on the shared dBase folder and on a
// PostgreSQL server: eight processes, each with an application folder of its own, each
// taking payers one after another (a household opened with its balance, a receipt of 1 leu
// on its buildings tax stored, nothing printed, the balance computed again), all on the
// same transferred town of 1,000 households. Reported: receipts per second of the eight
// together, and the slowest receipt any of them waited for (and the mean).
//
// The workstations are this program started again with --workstation. Each one first
// opens one household of its own (its tables loaded, its connection made) and says it is
// ready; the parent starts them all together when all are. Each takes other households
// than the others (no waiting for a household lock: the waits measured are the tables',
// the series' and the server's). A table another workstation holds past the lock timeout
// is waited for again, as the cashier answers "Asteptati in continuare?".
//
//   [KADRELA_BENCH_RECEIPTS=N] bench_workstations     (receipts per workstation, default 20)
//
// The server is a throwaway cluster on this machine (or the one KADRELA_TEST_SERVER names).

#include "base/sql_quote.h"
#include "collections/collection.h"
#include "engine/database.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_backend.h"
#include "engine/server/server_connection.h"
#include "engine/table_files.h"
#include "storage/schema.h"
#include "temp_dir.h"
#include "throwaway_server.h"
#include "transferred_town.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace kadrela;

namespace {

constexpr int kWorkstations = 8;
constexpr int kHouseholds = 1000;
const base::Date kCalc = *base::Date::parse("15.05.2013");

int receiptsPerWorkstation()
{
    const char *given = std::getenv("KADRELA_BENCH_RECEIPTS");
    const int n = given ? std::atoi(given) : 0;
    return n > 0 ? n : 20;
}

int64_t nowMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// --- One workstation (a child process) ----------------------------------------------------

// One payer at the desk, as BM_DeskPayer of bench_collections does it.
void payOne(const fs::path &data, const fs::path &app, int64_t idgos, testing::ScriptedInteraction &ui)
{
    collections::CollectionDesk desk(data, app, 2013, {}, {"ADMIN", ""}, ui);
    if (!desk.open(idgos, kCalc))
        throw std::runtime_error("household " + std::to_string(idgos) + " is held by another workstation");
    for (size_t i = 0; i < desk.balance().taxes.size(); ++i)
        if (desk.balance().taxes[i].grupa == "Impozit pe cladiri")
            desk.setTaxAmount(i, 1);
    const auto *doc = desk.operate();
    if (!doc || !desk.confirm({.number = doc->number, .payer = "X"}))
        throw std::runtime_error("the collection of household " + std::to_string(idgos) + " was refused");
}

// argv: --workstation DATA APP CONNECTION|- HOUSEHOLDS_FILE INDEX COUNT
// Fd 3 says "ready", fd 4 brings "go"; the result goes to APP/result: receipts, slowest
// and total microseconds of the receipts, first start and last end (steady clock).
int runWorkstation(char **argv)
{
    const fs::path data = argv[2], app = argv[3];
    const std::string connection = argv[4];
    const int index = std::atoi(argv[6]), count = std::atoi(argv[7]);
    std::vector<int64_t> households;
    {
        std::ifstream in(argv[5]);
        for (int64_t id; in >> id;)
            households.push_back(id);
    }
    if (households.size() < size_t(kWorkstations) * (size_t(count) + 1))
        throw std::runtime_error("too few households with a buildings tax for the receipts asked");
    engine::setBusyHandler([](const std::string &) { return true; });
    if (connection != "-")
        engine::server::attachFolder(data, connection);
    testing::ScriptedInteraction ui;
    {
        // Warm-up on a household nobody pays: tables loaded, connection made.
        collections::CollectionDesk desk(data, app, 2013, {}, {"ADMIN", ""}, ui);
        desk.open(households[households.size() - 1 - size_t(index)], kCalc);
    }
    char signal = 'r';
    if (::write(3, &signal, 1) != 1 || ::read(4, &signal, 1) != 1)
        return 2;
    int64_t slowest = 0, total = 0;
    const int64_t start = nowMicroseconds();
    for (int i = 0; i < count; ++i) {
        const int64_t before = nowMicroseconds();
        payOne(data, app, households[size_t(index) + size_t(i) * kWorkstations], ui);
        const int64_t took = nowMicroseconds() - before;
        slowest = std::max(slowest, took);
        total += took;
    }
    const int64_t end = nowMicroseconds();
    std::ofstream(app / "result") << count << ' ' << slowest << ' ' << total << ' ' << start << ' ' << end << '\n';
    return 0;
}

// --- The town and the parent ---------------------------------------------------------------

// The transferred town with budget codes, and the households with a buildings tax to pay;
// its tables also imported into a schema of the server, whose workstations get a copy of
// the data folder's other files in their own "Server" folder.
struct Town : bench::TransferredTown {
    fs::path householdsFile;
    std::unique_ptr<testing::ThrowawayServer> server;
    std::string connection;
    std::unique_ptr<testing::TempDir> serverFiles; // the data folder without its tables
};

Town &town()
{
    static Town t;
    if (t.dir)
        return t;
    static_cast<bench::TransferredTown &>(t) = bench::buildTransferredTown(kHouseholds);
    const engine::Database db;
    db.execute("UPDATE " + base::quoteSql(storage::tablePath(t.data, "CODCL.dbf"))
               + " SET CODCLF=\"07.02.01\", CODCLJ=\"07.02.02\"");
    auto rs = db.query("SELECT IDGOS FROM " + base::quoteSql(storage::tablePath(t.data, "SoldCalc.dbf"))
                       + " WHERE REST>0 AND GRUPA=\"Impozit pe cladiri\"");
    t.householdsFile = t.app / "households.txt";
    {
        std::ofstream out(t.householdsFile);
        for (rs.first(); !rs.eof(); rs.next())
            out << std::llround(rs.number("IDGOS")) << '\n';
    }
    t.server = std::make_unique<testing::ThrowawayServer>();
    t.connection = t.server->connectionString() + "?schema=bench_workstations_" + std::to_string(::getpid());
    {
        engine::server::Connection importer(t.connection);
        engine::server::importDataFolder(importer, t.data);
    }
    t.serverFiles = std::make_unique<testing::TempDir>();
    for (const auto &entry : fs::directory_iterator(t.data)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && extension != ".dbf" && extension != ".DBF" && extension != ".kix")
            fs::copy_file(entry.path(), t.serverFiles->path() / entry.path().filename());
    }
    return t;
}

struct WorkstationResult {
    int receipts = 0;
    int64_t slowest = 0, total = 0, start = 0, end = 0;
};

// Starts the eight workstations, lets them go together once all are ready, and collects
// what each measured.
std::vector<WorkstationResult> runWorkstations(bool onServer, int receipts)
{
    Town &t = town();
    testing::TempDir workstations;
    int ready[2], go[2];
    if (::pipe(ready) != 0 || ::pipe(go) != 0)
        throw std::runtime_error("cannot make the workstations' pipes");
    std::vector<pid_t> children;
    std::vector<fs::path> apps;
    for (int k = 0; k < kWorkstations; ++k) {
        const fs::path app = workstations / ("post" + std::to_string(k + 1));
        fs::create_directories(app);
        fs::path data = t.data;
        if (onServer) {
            data = app / "Server";
            fs::copy(t.serverFiles->path(), data);
        }
        apps.push_back(app);
        const std::vector<std::string> args = {"bench_workstations", "--workstation", data.string(), app.string(),
                                               onServer ? t.connection : "-", t.householdsFile.string(),
                                               std::to_string(k), std::to_string(receipts)};
        const pid_t pid = ::fork();
        if (pid < 0)
            throw std::runtime_error("fork failed");
        if (pid == 0) {
            ::dup2(ready[1], 3);
            ::dup2(go[0], 4);
            for (int fd : {ready[0], ready[1], go[0], go[1]})
                if (fd > 4)
                    ::close(fd);
            std::vector<char *> argv;
            for (const auto &a : args)
                argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            ::execv("/proc/self/exe", argv.data());
            ::_exit(127);
        }
        children.push_back(pid);
    }
    ::close(ready[1]);
    ::close(go[0]);
    // A workstation that ends before it is ready ends the run (the others are stopped).
    int readyCount = 0;
    bool oneEnded = false;
    while (readyCount < kWorkstations && !oneEnded) {
        pollfd readable{ready[0], POLLIN, 0};
        char c;
        if (::poll(&readable, 1, 1000) == 1 && ::read(ready[0], &c, 1) == 1) {
            ++readyCount;
            continue;
        }
        for (pid_t pid : children) {
            siginfo_t info{};
            oneEnded = oneEnded || (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid);
        }
    }
    if (oneEnded)
        for (pid_t pid : children)
            ::kill(pid, SIGKILL);
    if (readyCount == kWorkstations) {
        const std::string signals(kWorkstations, 'g');
        if (::write(go[1], signals.data(), signals.size()) != ssize_t(signals.size()))
            readyCount = 0;
    }
    ::close(go[1]);
    ::close(ready[0]);
    bool allEnded = true;
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        allEnded = allEnded && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    if (readyCount != kWorkstations || !allEnded)
        throw std::runtime_error("a workstation failed (its message is above)");
    std::vector<WorkstationResult> results;
    for (const auto &app : apps) {
        WorkstationResult r;
        std::ifstream(app / "result") >> r.receipts >> r.slowest >> r.total >> r.start >> r.end;
        results.push_back(r);
    }
    return results;
}

// Arg 0: the shared dBase folder; 1: the PostgreSQL server.
void BM_EightWorkstations(benchmark::State &state)
{
    const bool onServer = state.range(0) == 1;
    const int receipts = receiptsPerWorkstation();
    for (auto _ : state) {
        std::vector<WorkstationResult> results;
        try {
            results = runWorkstations(onServer, receipts);
        } catch (const std::exception &e) {
            state.SkipWithError(e.what());
            return;
        }
        int64_t first = results.front().start, last = results.front().end, slowest = 0, total = 0;
        int count = 0;
        for (const auto &r : results) {
            first = std::min(first, r.start);
            last = std::max(last, r.end);
            slowest = std::max(slowest, r.slowest);
            total += r.total;
            count += r.receipts;
        }
        const double seconds = double(last - first) / 1e6;
        state.SetIterationTime(seconds);
        state.counters["receipts"] = count;
        state.counters["receipts_per_s"] = count / seconds;
        state.counters["slowest_ms"] = double(slowest) / 1000;
        state.counters["mean_ms"] = double(total) / 1000 / count;
    }
}

} // namespace

BENCHMARK(BM_EightWorkstations)->ArgName("server")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char **argv)
{
    if (argc == 8 && std::strcmp(argv[1], "--workstation") == 0) {
        try {
            return runWorkstation(argv);
        } catch (const std::exception &e) {
            std::cerr << "workstation " << argv[6] << ": " << e.what() << '\n';
            return 1;
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
