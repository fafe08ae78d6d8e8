// One household's work in a fresh process on a town kept on a PostgreSQL server, at 10,000
// and 100,000 households: `kadrela-cli balance --household`, `collect`, `search` and one
// locality's `notices` as new processes on a workstation whose SERVER value names the
// town's schema, beside a fresh process reading the same household's rows of Datorii from
// SQLite through an index on IDGOS. Reported per run: the child's CPU time (user + system)
// and peak memory, and the server's CPU time for it (the sessions the child opened, read
// from the server's main process once they have ended).
//
// A dBase Datorii cannot hold 100,000 households (150 rows of 331 bytes each pass 2 GiB
// at about 43,000), so this town lives on a server only. It is built once, in a cluster
// kept in build/server-town/cluster (build-bench/ for a Release build; remove the folder
// to build it again):
//   - a demonstration town of 10,000 households transferred here, then imported by
//     `kadrela-cli server import` into the schema town_10000, and imported again, with its
//     identifier counters moved past ten copies, into town_100000;
//   - in town_100000, nine more copies of every table that holds households (it has an
//     idgos column) by INSERT ... SELECT from town_10000, copy k's identifiers (each column
//     named like a counter of [SERVER] in the settings: idgos, iddat, idres ...) moved by
//     k times the counter and its numeric roll numbers by k times the largest roll; then
//     ANALYZE;
//   - checked before anything is measured: every household table holds ten times the rows,
//     each copy the same count and sums of every numeric column as the original once its
//     identifiers are moved back, the identifiers as distinct as the original's, and the
//     program prints for copies of three households the balance it prints for the
//     originals (but for the identifiers that start its rows);
//   - Datorii of both towns in SQLite, the 100,000 one as ten shifted copies.
// The measured household of the larger town is the middle copy of the smaller town's.
//
//   [KADRELA_BENCH_SERVER_TOWNS=10000,100000] bench_server_town [--benchmark_filter=...]

#include "base/ini_file.h"
#include "base/registry.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_connection.h"
#include "fresh_process.h"
#include "run_process.h"
#include "sqlite_side.h"
#include "storage/settings_store.h"
#include "throwaway_server.h"
#include "transferred_town.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace kadrela;
using engine::server::Connection;
using engine::server::quoteIdentifier;

namespace {

constexpr int kSmall = 10000;
constexpr int kCopies = 10;

std::string self;

const fs::path &workFolder()
{
    static const fs::path folder = fs::path(self).parent_path().parent_path() / "server-town";
    return folder;
}

// The kept cluster: no autovacuum (the towns are analyzed once built, and a worker would
// add its time to the measured sessions'), a larger buffer pool, and the least WAL (an
// index built without it; the log's files kept to 512 MB, where the copies would leave
// gigabytes of them).
testing::ThrowawayServer &server()
{
    static testing::ThrowawayServer instance(workFolder() / "cluster",
                                             {"autovacuum=off", "shared_buffers=256MB", "wal_level=minimal",
                                              "max_wal_senders=0", "max_wal_size=512MB"});
    return instance;
}

std::string schemaOf(int households) { return "town_" + std::to_string(households); }

std::string connectionTo(int households) { return server().connectionString() + "?schema=" + schemaOf(households); }

// --- The server's CPU time -------------------------------------------------------------

// /proc/PID/stat's fields after the command's closing parenthesis.
std::vector<std::string> statFields(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    std::istringstream rest(text.substr(close + 2));
    for (std::string f; rest >> f;)
        fields.push_back(f);
    return fields;
}

// The server's main process's CPU time and that of its ended children (the sessions a
// client opened, once reaped), in milliseconds.
double serverCpuMs(pid_t postmaster)
{
    const auto f = statFields(postmaster);
    if (f.size() < 15)
        return 0;
    // state is field 3 of stat, so utime (14), stime, cutime, cstime are 11-14 here.
    double ticks = 0;
    for (int i = 11; i <= 14; ++i)
        ticks += std::stod(f[size_t(i)]);
    return ticks * 1000.0 / double(::sysconf(_SC_CLK_TCK));
}

std::set<pid_t> childrenOf(pid_t parent)
{
    std::set<pid_t> children;
    for (const auto &entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto f = statFields(pid_t(std::stoi(name)));
        if (f.size() > 1 && std::stoi(f[1]) == parent)
            children.insert(pid_t(std::stoi(name)));
    }
    return children;
}

// Waits until every session begun since `before` has ended and been reaped, so that its
// CPU time counts in its parent's.
void waitForSessionsToEnd(pid_t postmaster, const std::set<pid_t> &before)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        bool left = false;
        for (pid_t child : childrenOf(postmaster))
            left = left || !before.count(child);
        if (!left)
            return;
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the server's sessions did not end within 120 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

struct Measured {
    bench::Usage client;
    double serverMs = 0;
};

// The program run as a new process, and the server's CPU time for its sessions.
Measured runMeasured(const std::vector<std::string> &program, const std::vector<std::string> &env)
{
    const pid_t postmaster = server().serverProcess();
    Measured m;
    if (postmaster <= 0) {
        m.client = bench::runFresh(program, env);
        return m;
    }
    const auto before = childrenOf(postmaster);
    const double cpuBefore = serverCpuMs(postmaster);
    m.client = bench::runFresh(program, env);
    waitForSessionsToEnd(postmaster, before);
    m.serverMs = serverCpuMs(postmaster) - cpuBefore;
    return m;
}

void report(benchmark::State &state, const std::vector<Measured> &runs)
{
    std::vector<bench::Usage> client;
    double serverMs = 0;
    for (const Measured &m : runs) {
        client.push_back(m.client);
        serverMs += m.serverMs;
    }
    bench::reportUsage(state, client);
    state.counters["server_cpu_ms"] = runs.empty() ? 0 : serverMs / double(runs.size());
}

// --- Building the towns ----------------------------------------------------------------

// The output of a command that must succeed.
std::string mustRun(const std::string &command)
{
    const testing::ProcessRun r = testing::runProcess(command + " 2>&1");
    if (r.exitCode != 0)
        throw std::runtime_error("failed (" + std::to_string(r.exitCode) + "): " + command + "\n" + r.out);
    return r.out;
}

void importFolder(const fs::path &data, int households)
{
    mustRun(testing::shellQuoted(KADRELA_CLI) + " server import " + testing::shellQuoted(data.string()) + " "
            + testing::shellQuoted(connectionTo(households)));
}

// A table's columns (lower case) with their dBase types, without the rows' order column.
std::vector<engine::FieldInfo> columnsOf(Connection &c, const std::string &table)
{
    std::vector<engine::FieldInfo> columns;
    for (engine::FieldInfo f : engine::server::tableFields(c, table))
        if (f.type != '#')
            columns.push_back(f);
    return columns;
}

std::string lower(std::string text)
{
    for (char &ch : text)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// How a copy moves a column: by k times its counter, or its digits by k times the largest
// roll; empty when the column is copied as it is.
struct Shifts {
    std::map<std::string, int64_t> counters; // upper-case field name -> counter
    int64_t rollShift = 0;

    // The column's value in copy `k` (an SQL expression over the original row).
    std::string moved(const engine::FieldInfo &f, const std::string &k) const
    {
        const std::string column = quoteIdentifier(lower(f.name));
        if (const auto c = counters.find(f.name); c != counters.end() && f.type == 'N')
            return column + " + " + k + " * " + std::to_string(c->second);
        if (f.name == "ROL" && f.type == 'C' && rollShift > 0)
            return "CASE WHEN " + column + " ~ '^[0-9]+$' THEN (" + column + "::bigint + " + k + " * "
                   + std::to_string(rollShift) + ")::text ELSE " + column + " END";
        return column;
    }
    bool shifts(const engine::FieldInfo &f) const
    {
        return (counters.count(f.name) && f.type == 'N') || (f.name == "ROL" && f.type == 'C' && rollShift > 0);
    }
};

Shifts shiftsOf(const fs::path &data, Connection &small)
{
    Shifts s;
    for (const auto &[key, value] : base::IniFile(storage::settingsIniPath(data)).readSection("SERVER")) {
        std::string name = key;
        for (char &ch : name)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos)
            s.counters[name] = std::stoll(value);
    }
    auto rs = small.query("SELECT coalesce(max(rol::bigint), 0) FROM gospodar WHERE rol ~ '^[0-9]+$'");
    rs.first();
    s.rollShift = std::llround(rs.number(0));
    return s;
}

std::vector<std::string> householdTables(Connection &c)
{
    std::vector<std::string> tables;
    for (const auto &t : engine::server::schemaTables(c))
        for (const auto &f : t.fields)
            if (f.name == "IDGOS")
                tables.push_back(t.name);
    return tables;
}

// Copies 1 .. kCopies-1 of the small town's household tables into the large schema.
void addCopies(Connection &large, const Shifts &shifts, const std::vector<std::string> &tables)
{
    const std::string small = quoteIdentifier(schemaOf(kSmall));
    for (const std::string &table : tables) {
        std::string names, values;
        for (const auto &f : columnsOf(large, table)) {
            names += (names.empty() ? "" : ", ") + quoteIdentifier(lower(f.name));
            values += (values.empty() ? "" : ", ") + shifts.moved(f, "k");
        }
        large.execute("INSERT INTO " + quoteIdentifier(table) + " (" + names + ") SELECT " + values + " FROM generate_series(1, "
                      + std::to_string(kCopies - 1) + ") AS k CROSS JOIN " + small + "." + quoteIdentifier(table)
                      + " ORDER BY k, kadrela_rand");
    }
    large.execute("ANALYZE");
}

// What differs between each copy and the original: the rows' count, the sums of the
// columns a copy does not move, and those it moves once moved back; the identifiers as
// distinct as the original's. Empty when every copy agrees.
std::vector<std::string> checkCopies(Connection &large, const Shifts &shifts, const std::vector<std::string> &tables)
{
    std::vector<std::string> faults;
    const int64_t step = shifts.counters.at("IDGOS");
    const std::string small = quoteIdentifier(schemaOf(kSmall));
    for (const std::string &table : tables) {
        const auto columns = columnsOf(large, table);
        // A copy's number from its household: copy k holds k * step + (1 .. step - 1).
        const std::string copy = "(idgos::bigint / " + std::to_string(step) + ")";
        std::string sums = "count(*)";
        std::string distinct;
        for (const auto &f : columns) {
            const std::string column = quoteIdentifier(lower(f.name));
            if (f.type == 'C' && shifts.shifts(f))
                distinct += ", count(DISTINCT " + column + ")";
            if (f.type != 'N')
                continue;
            sums += ", sum(" + column + (shifts.shifts(f) ? " - " + copy + " * " + std::to_string(shifts.counters.at(f.name)) : "") + ")";
            if (shifts.shifts(f))
                distinct += ", count(DISTINCT " + column + ")";
        }
        // Each copy's figures beside the original's, as whole rows.
        auto rs = large.query("SELECT count(*) FILTER (WHERE c IS DISTINCT FROM o), count(*), min(o.count) FROM (SELECT "
                              + sums + " FROM " + quoteIdentifier(table) + " GROUP BY " + copy + ") AS c CROSS JOIN (SELECT "
                              + sums + " FROM " + small + "." + quoteIdentifier(table) + ") AS o");
        rs.first();
        const int64_t differing = std::llround(rs.number(0));
        const int64_t copies = std::llround(rs.number(1));
        auto originalRows = large.query("SELECT count(*) FROM " + small + "." + quoteIdentifier(table));
        originalRows.first();
        const int64_t expected = originalRows.number(0) > 0 ? kCopies : 0;
        if (copies != expected || differing != 0)
            faults.push_back(table + ": " + std::to_string(copies) + " copies, " + std::to_string(differing)
                             + " of them with other counts or sums than the original's");
        if (!distinct.empty()) {
            auto a = large.query("SELECT " + distinct.substr(2) + " FROM " + quoteIdentifier(table));
            auto b = large.query("SELECT " + distinct.substr(2) + " FROM " + small + "." + quoteIdentifier(table));
            a.first();
            b.first();
            for (int i = 0; i < a.columnCount(); ++i)
                if (std::llround(a.number(i)) != kCopies * std::llround(b.number(i)))
                    faults.push_back(table + ": " + a.columnName(i) + " " + std::to_string(std::llround(a.number(i)))
                                     + " distinct identifiers, not ten times " + std::to_string(std::llround(b.number(i))));
        }
    }
    return faults;
}

// A workstation's application folder with only its registry: SERVER names the schema.
fs::path homeOf(int households)
{
    const fs::path home = workFolder() / ("home-" + std::to_string(households));
    fs::create_directories(home);
    base::Registry(home / "registry.ini").write("SERVER", connectionTo(households));
    return home;
}

// The household measured in the smaller town: one in the middle of those owing building
// tax; its locality and the beginning of its name.
struct Household {
    int64_t id = 0;
    std::string locality;
    std::string name;
};

Household pickHousehold(Connection &small, size_t at)
{
    auto rs = small.query("SELECT idgos FROM soldcalc WHERE rest > 0 AND grupa = 'Impozit pe cladiri' ORDER BY idgos");
    std::vector<int64_t> owing;
    for (rs.first(); !rs.eof(); rs.next())
        owing.push_back(std::llround(rs.number(0)));
    Household h;
    h.id = owing.at(owing.size() * at / 4);
    auto g = small.query("SELECT satul, numep FROM gospodar WHERE idgos = $1", {engine::Value::number(double(h.id))});
    g.first();
    h.locality = g.text(0);
    h.name = g.text(1).substr(0, 6);
    return h;
}

// Datorii of the smaller town into SQLite, read from the server a cursor's batch at a time.
void copyDatoriiToSqlite(Connection &small, const fs::path &to)
{
    fs::remove(to);
    const auto fields = columnsOf(small, "datorii");
    sqlite3 *lite = nullptr;
    sqlite3_open(to.c_str(), &lite);
    std::string create, insert, names;
    for (const auto &f : fields) {
        create += (create.empty() ? "" : ", ") + f.name + (f.type == 'C' ? " TEXT" : " REAL");
        insert += insert.empty() ? "?" : ", ?";
        names += (names.empty() ? "" : ", ") + quoteIdentifier(lower(f.name));
    }
    sqliteExec(lite, "CREATE TABLE Datorii (" + create + ")");
    sqliteExec(lite, "BEGIN");
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(lite, ("INSERT INTO Datorii VALUES (" + insert + ")").c_str(), -1, &st, nullptr);
    engine::server::ServerTransaction snapshot(small);
    small.execute("DECLARE rows NO SCROLL CURSOR FOR SELECT " + names + " FROM datorii ORDER BY kadrela_rand");
    for (;;) {
        auto rs = small.query("FETCH 20000 FROM rows");
        if (rs.recordCount() == 0)
            break;
        for (rs.first(); !rs.eof(); rs.next()) {
            for (int c = 0; c < rs.columnCount(); ++c) {
                const engine::Value v = rs.value(c);
                if (v.isNull())
                    sqlite3_bind_null(st, c + 1);
                else if (v.isNumber())
                    sqlite3_bind_double(st, c + 1, v.asNumber());
                else
                    sqlite3_bind_text(st, c + 1, v.asText().c_str(), -1, SQLITE_TRANSIENT);
            }
            sqlite3_step(st);
            sqlite3_reset(st);
        }
    }
    snapshot.commit();
    sqlite3_finalize(st);
    sqliteExec(lite, "COMMIT");
    sqliteExec(lite, "CREATE INDEX DatoriiIdgos ON Datorii (IDGOS)");
    sqlite3_close(lite);
}

struct Town {
    fs::path home;
    Household household;
    fs::path sqlite;
};

void dropSchemas()
{
    Connection c(server().connectionString() + "?schema=public");
    for (int size : {kSmall, kSmall * kCopies})
        c.execute("DROP SCHEMA IF EXISTS " + quoteIdentifier(schemaOf(size)) + " CASCADE");
}

void say(const std::string &what)
{
    std::fprintf(stderr, "[server town] %s\n", what.c_str());
}

// Both towns, built once (see the top of the file).
void buildTowns()
{
    dropSchemas();
    say("transferring a demonstration town of 10,000 households");
    bench::TransferredTown town = bench::buildTransferredTown(kSmall);
    bench::forgetCachedTables();
    // The classification codes the collection and the notices use.
    engine::Database().execute("UPDATE " + base::quoteSql((town.data / "CODCL.dbf").string())
                               + " SET CODCLF=\"07.02.01\", CODCLJ=\"07.02.02\"");
    bench::forgetCachedTables();
    say("importing it into " + schemaOf(kSmall));
    importFolder(town.data, kSmall);
    Connection small(connectionTo(kSmall));
    const Shifts shifts = shiftsOf(town.data, small);
    base::IniFile settings(storage::settingsIniPath(town.data));
    for (const auto &[key, value] : settings.readSection("SERVER"))
        if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos)
            settings.write("SERVER", key, std::to_string(std::stoll(value) * kCopies));
    say("importing it again, the counters past ten copies, into " + schemaOf(kSmall * kCopies));
    importFolder(town.data, kSmall * kCopies);
    Connection large(connectionTo(kSmall * kCopies));
    const auto tables = householdTables(large);
    say("copying its households nine times inside the server");
    addCopies(large, shifts, tables);
    say("checking the copies");
    const auto faults = checkCopies(large, shifts, tables);
    if (!faults.empty()) {
        std::string text;
        for (const auto &f : faults)
            text += "\n  " + f;
        throw std::runtime_error("the copies of " + schemaOf(kSmall * kCopies) + " differ from the original:" + text);
    }
    const int64_t step = shifts.counters.at("IDGOS");
    for (size_t at : {1, 2, 3}) {
        const Household h = pickHousehold(small, at);
        const std::string want = bench::printedBalance(KADRELA_CLI, homeOf(kSmall), h.id);
        for (int k : {1, kCopies / 2, kCopies - 1}) {
            if (want.find("Total datorie") == std::string::npos
                || bench::printedBalance(KADRELA_CLI, homeOf(kSmall * kCopies), h.id + k * step) != want)
                throw std::runtime_error("household " + std::to_string(h.id + k * step) + " of "
                                         + schemaOf(kSmall * kCopies) + " has not the balance of household "
                                         + std::to_string(h.id) + " of " + schemaOf(kSmall));
        }
    }
    say("Datorii into SQLite");
    copyDatoriiToSqlite(small, workFolder() / "datorii-10000.sqlite");
    std::ofstream(workFolder() / "step") << step << "\n";
    std::ofstream(workFolder() / "counters") << [&] {
        std::string text;
        for (const auto &[name, value] : shifts.counters)
            text += name + " " + std::to_string(value) + "\n";
        return text;
    }();
    std::ofstream(workFolder() / "built") << "built\n";
}

Town &town(int households)
{
    static std::map<int, Town> towns;
    if (households != kSmall && households != kSmall * kCopies)
        throw std::invalid_argument("the server towns are of 10,000 and 100,000 households");
    if (towns.empty()) {
        const pid_t postmaster = server().serverProcess();
        const auto before = postmaster > 0 ? childrenOf(postmaster) : std::set<pid_t>{};
        if (!fs::exists(workFolder() / "built"))
            buildTowns();
        int64_t step = 0;
        std::ifstream(workFolder() / "step") >> step;
        Household h;
        {
            Connection small(connectionTo(kSmall));
            Connection large(connectionTo(kSmall * kCopies));
            // What the program makes when a workstation attaches, made before anything is
            // measured (a town built before the import made the indexes gets them here).
            for (Connection *c : {&small, &large})
                if (!engine::server::addKeyIndexes(*c).empty())
                    c->execute("ANALYZE");
            h = pickHousehold(small, 2);
        }
        towns[kSmall] = {homeOf(kSmall), h, workFolder() / "datorii-10000.sqlite"};
        Household copy = h;
        copy.id += kCopies / 2 * step;
        towns[kSmall * kCopies] = {homeOf(kSmall * kCopies), copy, workFolder() / "datorii-100000.sqlite"};
        // The sessions of the building and of these connections end before anything is
        // measured: their CPU time would count as the first run's.
        if (postmaster > 0)
            waitForSessionsToEnd(postmaster, before);
    }
    return towns.at(households);
}

// The command (its arguments for the town) on the town's workstation, a new process each
// iteration.
void measureCommand(benchmark::State &state, const std::function<std::vector<std::string>(const Town &)> &command)
{
    const Town &t = town(int(state.range(0)));
    std::vector<Measured> runs;
    for (auto _ : state)
        runs.push_back(runMeasured(bench::cliProgram(KADRELA_CLI, t.home, command(t)), {bench::registryOf(t.home)}));
    report(state, runs);
}

void BM_ServerBalance(benchmark::State &state)
{
    measureCommand(state, [](const Town &t) {
        return std::vector<std::string>{"balance", "--household", std::to_string(t.household.id)};
    });
}

// One leu of the building tax paid, a receipt stored each time.
void BM_ServerCollect(benchmark::State &state)
{
    measureCommand(state, [](const Town &t) {
        return std::vector<std::string>{"collect", "--household", std::to_string(t.household.id), "--pay",
                                        "Impozit pe cladiri=1"};
    });
}

// The beginning of the household's name in its locality.
void BM_ServerSearch(benchmark::State &state)
{
    measureCommand(state, [](const Town &t) {
        return std::vector<std::string>{"search", "--name", t.household.name, "--locality", t.household.locality};
    });
}

// The notices of every household of the household's locality.
void BM_ServerLocalityNotices(benchmark::State &state)
{
    measureCommand(state, [](const Town &t) {
        return std::vector<std::string>{"notices", "--locality", t.household.locality, "--date", "15.05.2013"};
    });
}

// The larger town's Datorii in SQLite (2 GB) is made when first measured: ten copies of the
// smaller town's, moved as the server's copies are.
void makeLargeSqlite(const Town &t)
{
    if (fs::exists(t.sqlite))
        return;
    std::map<std::string, int64_t> counters;
    std::ifstream in(workFolder() / "counters");
    std::string name;
    for (int64_t value = 0; in >> name >> value;)
        counters[name] = value;
    const fs::path making = fs::path(t.sqlite).concat(".making");
    copySqliteTableShifted(workFolder() / "datorii-10000.sqlite", "Datorii", counters, kCopies, making);
    fs::rename(making, t.sqlite);
}

void BM_SqliteHousehold(benchmark::State &state)
{
    const Town &t = town(int(state.range(0)));
    makeLargeSqlite(t);
    std::vector<bench::Usage> runs;
    for (auto _ : state)
        runs.push_back(bench::runFresh({self, "--read-household", t.sqlite.string(), std::to_string(t.household.id)}, {}));
    bench::reportUsage(state, runs);
}

void registerBenchmarks()
{
    const std::vector<int> sizes = bench::townSizes("KADRELA_BENCH_SERVER_TOWNS", "10000,100000");
    const std::pair<const char *, void (*)(benchmark::State &)> benchmarks[] = {
        {"BM_ServerBalance", BM_ServerBalance}, {"BM_ServerCollect", BM_ServerCollect},
        {"BM_ServerSearch", BM_ServerSearch},   {"BM_ServerLocalityNotices", BM_ServerLocalityNotices},
        {"BM_SqliteHousehold", BM_SqliteHousehold}};
    for (const auto &[name, fn] : benchmarks)
        for (int n : sizes)
            benchmark::RegisterBenchmark(name, fn)
                ->Arg(n)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(fn == BM_ServerLocalityNotices ? 1 : 3);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "--read-household")
        return readHouseholdRows(argv[2], argv[3]);
    self = fs::absolute(fs::read_symlink("/proc/self/exe")).string();
    benchmark::Initialize(&argc, argv);
    registerBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
