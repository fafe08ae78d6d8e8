// A collection-shaped transaction, the engine beside SQLite: 5 rows updated in 2 tables
// (3 amounts owed, 2 balances), 4 undo snapshots and 3 receipt lines inserted, and one
// counter moved on, all in one transaction. Both sides with durable commits (the engine's
// fsyncs; SQLite's rollback journal with synchronous=FULL) and both without (no fsync;
// synchronous=OFF). Tables: 100,000 amounts owed, 20,000 balances, 50,000 receipt lines.
//
//   bench_transaction [--benchmark_filter=...]

#include "engine/database.h"
#include "engine/table_files.h"
#include "engine/transaction.h"
#include "sqlite_side.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace kadrela::engine;
namespace fs = std::filesystem;

namespace {

// Row counts shared by both sides. Each Datorii row i belongs to household i/5, so kDebts/5 gives
// 20,000 households, as many as there are SoldCalc balances.
constexpr int kDebts = 100000;
constexpr int kBalances = 20000;
constexpr int kReceipts = 50000;

// The fixture for both sides lives in one temporary folder, named with the process id so that
// separate runs keep apart. The string fields hold the engine's table names: quoted file paths.
struct Data {
    fs::path dir = fs::temp_directory_path() / ("kadrela-bench-tx-" + std::to_string(::getpid()));
    std::string datorii, soldcalc, undel, chitante, casieri;
    sqlite3 *db = nullptr;
    Database engine;

    Data()
    {
        fs::create_directories(dir);
        auto table = [&](const char *name) { return "\"" + (dir / name).string() + "\""; };
        datorii = table("Datorii.dbf");
        soldcalc = table("SoldCalc.dbf");
        undel = table("UndelDat.dbf");
        chitante = table("Chitante.dbf");
        casieri = table("Casieri.dbf");
        if (sqlite3_open((dir / "bench.sqlite").c_str(), &db) != SQLITE_OK)
            throw std::runtime_error("sqlite open");
        exec("PRAGMA journal_mode=DELETE");
        const char *shapes[][2] = {
            {"Datorii", "(IDDAT DECIMAL(10,0), IDGOS DECIMAL(10,0), GRUPA CHAR(60), SUMA DECIMAL(14,2), REST DECIMAL(14,2))"},
            {"SoldCalc", "(IDRES DECIMAL(10,0), IDGOS DECIMAL(10,0), GRUPA CHAR(60), REST DECIMAL(14,2), MAJOR DECIMAL(14,2))"},
            {"UndelDat", "(IDDAT DECIMAL(10,0), IDGOS DECIMAL(10,0), IDCHIT DECIMAL(10,0), REST DECIMAL(14,2))"},
            {"Chitante", "(IDCHIT DECIMAL(10,0), IDGOS DECIMAL(10,0), SERIA CHAR(10), NR DECIMAL(10,0), GRUPA CHAR(60), SUMA DECIMAL(14,2))"},
            {"Casieri", "(NUME CHAR(32), NRCHIT DECIMAL(10,0))"},
        };
        // Each shape becomes the same table twice. The engine's table is named by its quoted .dbf
        // path; SQLite's is named by the bare name.
        for (const auto &[name, fields] : shapes) {
            engine.execute("CREATE TABLE " + table((std::string(name) + ".dbf").c_str()) + " " + fields);
            exec(std::string("CREATE TABLE ") + name + " " + fields);
        }
        // SQLite gets indexes on the keys the timed UPDATEs look up (IDDAT, IDRES, NUME). UndelDat
        // and Chitante are only inserted into, so they get none.
        exec("CREATE INDEX d1 ON Datorii(IDDAT)");
        exec("CREATE INDEX s1 ON SoldCalc(IDRES)");
        exec("CREATE INDEX c1 ON Casieri(NUME)");
        // Row i has IDDAT i and IDGOS i/5. Household h therefore owns IDDAT 5h to 5h+4, and
        // collection updates the first three of them.
        fill("Datorii", datorii, kDebts, [](int i) {
            return std::to_string(i) + ", " + std::to_string(i / 5) + ", \"Impozit pe cladiri\", 100, 100";
        });
        fill("SoldCalc", soldcalc, kBalances, [](int i) {
            return std::to_string(i) + ", " + std::to_string(i) + ", \"Impozit pe teren\", 50, 0";
        });
        // Receipt numbers here run from 0 to 49,999, so the timed runs, which count on from
        // kReceipts, start at 50,001.
        fill("Chitante", chitante, kReceipts, [](int i) {
            return std::to_string(i) + ", " + std::to_string(i / 3) + ", \"A\", " + std::to_string(i)
                + ", \"Impozit pe cladiri\", 10";
        });
        engine.execute("INSERT INTO " + casieri + " VALUES (\"CASIER1\", 1)");
        exec("INSERT INTO Casieri VALUES ('CASIER1', 1)");
        // The engine's cached tables are dropped, then read again with lookups on the keys the
        // timed statements use, so the first timed iteration does not pay for that reading.
        forgetCachedTables();
        engine.query("SELECT COUNT(*) FROM " + datorii + " WHERE IDDAT=1");
        engine.query("SELECT COUNT(*) FROM " + soldcalc + " WHERE IDRES=1");
        engine.query("SELECT COUNT(*) FROM " + chitante);
    }
    ~Data()
    {
        sqlite3_close(db);
        // The engine's cached tables are dropped before the folder holding their files is removed.
        forgetCachedTables();
        fs::remove_all(dir);
    }
    void exec(const std::string &sql) { sqliteExec(db, sql); }
    template <typename F>
    void fill(const char *name, const std::string &path, int rows, F row)
    {
        exec("BEGIN");
        // Rows go in batches of 1,000 per INSERT, the last batch cut at rows. For example, 50,000
        // receipts make 50 statements on each side.
        for (int base = 0; base < rows; base += 1000) {
            std::string values;
            for (int i = base; i < base + 1000 && i < rows; ++i)
                values += (values.empty() ? "(" : ", (") + row(i) + ")";
            engine.execute("INSERT INTO " + path + " VALUES " + values);
            // SQLite gets the same values with double quotes turned into single quotes, since in
            // SQLite double quotes name identifiers rather than text.
            std::string lite = values;
            for (char &c : lite)
                if (c == '"')
                    c = '\'';
            exec(std::string("INSERT INTO ") + name + " VALUES " + lite);
        }
        exec("COMMIT");
    }
};

// A function-local static, built by the first benchmark that runs and shared by every run after
// it. Earlier runs' updates and inserts stay in the tables.
Data &data()
{
    static Data d;
    return d;
}

// The statements of one collection, for household h and receipt number n. quote is the
// text quote of the side ('"' for the engine, '\'' for SQLite).
std::vector<std::string> collection(int h, int n, const std::string &datorii, const std::string &soldcalc,
                                    const std::string &undel, const std::string &chitante, const std::string &casieri,
                                    char quote)
{
    const std::string H = std::to_string(h), N = std::to_string(n);
    const std::string Q(1, quote);
    std::vector<std::string> s;
    for (int k = 0; k < 4; ++k)
        s.push_back("INSERT INTO " + undel + " VALUES (" + std::to_string(h * 5 + k) + ", " + H + ", " + N + ", 100)");
    for (int k = 0; k < 3; ++k)
        s.push_back("UPDATE " + datorii + " SET REST=REST-1 WHERE IDDAT=" + std::to_string(h * 5 + k));
    for (int k = 0; k < 2; ++k)
        s.push_back("UPDATE " + soldcalc + " SET REST=REST-1 WHERE IDRES=" + std::to_string((h + k) % kBalances));
    for (int k = 0; k < 3; ++k)
        s.push_back("INSERT INTO " + chitante + " VALUES (" + N + ", " + H + ", " + Q + "A" + Q + ", " + N + ", " + Q
                    + "Impozit pe cladiri" + Q + ", 1)");
    s.push_back("UPDATE " + casieri + " SET NRCHIT=NRCHIT+1 WHERE NUME=" + Q + "CASIER1" + Q);
    return s;
}

void BM_Engine(benchmark::State &state)
{
    Data &d = data();
    // The durable argument switches the engine's fsyncs. It is set back to true at the end so that
    // later runs get durable commits.
    setDurableCommits(state.range(0) != 0);
    // The same seed on both sides makes them visit the same households in the same order.
    std::mt19937 rng(7);
    int n = kReceipts;
    for (auto _ : state) {
        // Households 0 to 19,999. For example, h=3 with n=50,001 updates IDDAT 15, 16 and 17 and
        // IDRES 3 and 4, and inserts three Chitante rows numbered 50,001.
        const int h = std::uniform_int_distribution<int>(0, kDebts / 5 - 1)(rng);
        Transaction tx;
        for (const auto &sql : collection(h, ++n, d.datorii, d.soldcalc, d.undel, d.chitante, d.casieri, '"'))
            d.engine.execute(sql);
        tx.commit();
    }
    setDurableCommits(true);
}

void BM_Sqlite(benchmark::State &state)
{
    Data &d = data();
    // The synchronous setting is applied at the start of each run, before any timed transaction.
    d.exec(state.range(0) ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF");
    std::mt19937 rng(7);
    int n = kReceipts;
    for (auto _ : state) {
        const int h = std::uniform_int_distribution<int>(0, kDebts / 5 - 1)(rng);
        d.exec("BEGIN");
        for (const auto &sql : collection(h, ++n, "Datorii", "SoldCalc", "UndelDat", "Chitante", "Casieri", '\''))
            d.exec(sql);
        d.exec("COMMIT");
    }
}

} // namespace

// Arg(1) is listed before Arg(0), so the durable runs come first on each side.
BENCHMARK(BM_Engine)->ArgName("durable")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Sqlite)->ArgName("durable")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
