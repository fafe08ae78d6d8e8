// The engine beside SQLite on tables shaped like the program's own: households (20,000
// rows), amounts owed (1,000,000) and receipt lines (500,000). Each benchmark does one
// statement per iteration, prepared and run from its text on both sides; SQLite has
// indexes on the same keys the engine hashes (Gospodar.IDGOS, Datorii.IDDAT,
// Datorii.IDGOS) and runs in WAL mode without fsync, as the engine does not fsync either.
//
//   bench_engine [--benchmark_filter=...]      (KADRELA_BENCH_DIR keeps the data folder)

#include "engine/database.h"
#include "engine/table_files.h"
#include "engine/table_rows.h"
#include "sqlite_side.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace kadrela::engine;
namespace fs = std::filesystem;

namespace {

constexpr int kHouseholds = 20000;
constexpr int kDebts = 1000000;
constexpr int kReceipts = 500000;
const char *kVillages[] = {"Mureseni", "Tarnaveni", "Sangeorgiu", "Corunca", "Ernei",
                           "Livezeni", "Sancraiu", "Voiniceni"};
const char *kGroups[] = {"Impozit pe cladiri", "Impozit pe teren intravilan",
                         "Impozit pe teren extravilan", "Impozit pe mijloace de transport",
                         "Salubritate", "Taxa pe pasune", "Iluminat", "Amenzi"};

// Holds the benchmark's data folder, the paths of the engine's three tables in it and the open
// SQLite connection; one instance serves every benchmark through data().
struct Data {
    fs::path dir;
    std::string gospodar, datorii, chitante;
    sqlite3 *db = nullptr;
    bool ownDir = false;

    Data()
    {
        // With KADRELA_BENCH_DIR set, the folder is reused and kept (ownDir false); otherwise a
        // folder named after the process id is made in the temporary directory and removed on
        // destruction.
        const char *keep = std::getenv("KADRELA_BENCH_DIR");
        dir = keep ? fs::path(keep) : fs::temp_directory_path() / ("kadrela-bench-" + std::to_string(::getpid()));
        ownDir = !keep;
        fs::create_directories(dir);
        gospodar = (dir / "Gospodar.dbf").string();
        datorii = (dir / "Datorii.dbf").string();
        chitante = (dir / "Chitante.dbf").string();
        // Whether to build is decided by Gospodar.dbf alone; when it is missing, the SQLite file
        // is deleted too, so both sides are rebuilt together from the same random sequence.
        bool fresh = !fs::exists(gospodar);
        if (fresh)
            fs::remove(dir / "bench.sqlite");
        // The database file is created by this open when it was just removed.
        if (sqlite3_open((dir / "bench.sqlite").c_str(), &db) != SQLITE_OK)
            throw std::runtime_error("sqlite open");
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=OFF");
        if (fresh) {
            // Writes the engine's tables and SQLite's in the same pass.
            build();
            forgetCachedTables(); // measure the tables as read from their files
        }
        // Warm both sides: the engine's cache and indexes, SQLite's page cache.
        Database engine;
        engine.query("SELECT COUNT(*) FROM \"" + datorii + "\" WHERE IDDAT=1");
        engine.query("SELECT COUNT(*) FROM \"" + gospodar + "\" WHERE IDGOS=1");
        engine.query("SELECT COUNT(*) FROM \"" + chitante + "\"");
        // Only Datorii and Chitante are counted on the SQLite side; Gospodar is left to its first
        // benchmark.
        exec("SELECT COUNT(*) FROM Datorii");
        exec("SELECT COUNT(*) FROM Chitante");
    }
    // Runs at program exit, because data() holds the instance as a function-local static.
    ~Data()
    {
        sqlite3_close(db);
        if (ownDir)
            fs::remove_all(dir);
    }

    void exec(const std::string &sql) { sqliteExec(db, sql); }

    // One generator seeded 42 feeds both sides in the same order, so the engine's tables and
    // SQLite's hold identical rows. The draws run Datorii then Chitante from the same sequence:
    // inserting a draw in an earlier table changes every later row.
    void build()
    {
        std::mt19937 rng(42);
        // SUMA, REST and TOTAL are 6 wide, enough for the generated amounts, which stay below
        // 1,000.
        createTable(gospodar, {{"IDGOS", 'N', 10, 0}, {"SATUL", 'C', 32, 0}, {"ROL", 'C', 9, 0},
                               {"NUMEP", 'C', 40, 0}, {"CNP", 'C', 13, 0}, {"ADRESA", 'C', 80, 0},
                               {"TIP", 'C', 8, 0}, {"SCTE", 'N', 6, 0}, {"NOTAX", 'C', 2, 0}});
        createTable(datorii, {{"IDDAT", 'N', 10, 0}, {"IDGOS", 'N', 10, 0}, {"DINDATA", 'D', 8, 0},
                              {"SATUL", 'C', 32, 0}, {"ROL", 'C', 9, 0}, {"GRUPA", 'C', 60, 0},
                              {"DENUM", 'C', 50, 0}, {"NR", 'N', 10, 0}, {"SUMA", 'N', 6, 0},
                              {"REST", 'N', 6, 0}, {"REDUC", 'N', 6, 0}, {"TIP", 'C', 1, 0}});
        createTable(chitante, {{"IDCHIT", 'N', 10, 0}, {"IDGOS", 'N', 10, 0}, {"NR", 'N', 10, 0},
                               {"DATAI", 'D', 8, 0}, {"SATUL", 'C', 32, 0}, {"ROL", 'C', 9, 0},
                               {"GRUPA", 'C', 60, 0}, {"NUMEP", 'C', 40, 0}, {"CURENT", 'N', 6, 0},
                               {"TOTAL", 'N', 6, 0}, {"TIP", 'C', 1, 0}});
        // The SQLite tables have no key; their indexes are created only after the load, so the
        // million inserts do not maintain them.
        exec("CREATE TABLE Gospodar(IDGOS INTEGER, SATUL TEXT, ROL TEXT, NUMEP TEXT, CNP TEXT, ADRESA TEXT, TIP TEXT, SCTE INTEGER, NOTAX TEXT)");
        exec("CREATE TABLE Datorii(IDDAT INTEGER, IDGOS INTEGER, DINDATA TEXT, SATUL TEXT, ROL TEXT, GRUPA TEXT, DENUM TEXT, NR INTEGER, SUMA INTEGER, REST INTEGER, REDUC INTEGER, TIP TEXT)");
        exec("CREATE TABLE Chitante(IDCHIT INTEGER, IDGOS INTEGER, NR INTEGER, DATAI TEXT, SATUL TEXT, ROL TEXT, GRUPA TEXT, NUMEP TEXT, CURENT INTEGER, TOTAL INTEGER, TIP TEXT)");
        // One transaction for all three loads, committed after the statements are finalized;
        // outside a transaction each insert would be a transaction of its own.
        exec("BEGIN");
        sqlite3_stmt *g, *dt, *ch;
        sqlite3_prepare_v2(db, "INSERT INTO Gospodar VALUES(?,?,?,?,?,?,?,?,?)", -1, &g, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO Datorii VALUES(?,?,?,?,?,?,?,?,?,?,?,?)", -1, &dt, nullptr);
        sqlite3_prepare_v2(db, "INSERT INTO Chitante VALUES(?,?,?,?,?,?,?,?,?,?,?)", -1, &ch, nullptr);
        // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because several arguments
        // are temporaries gone at the end of the call.
        auto text = [](sqlite3_stmt *s, int i, const std::string &t) {
            sqlite3_bind_text(s, i, t.c_str(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        };
        // The engine receives this date as a date value; SQLite receives the same day as the text
        // "20130115".
        auto date = kadrela::base::Date::fromYmd(2013, 1, 15);
        // Each household row is appended to the engine's table and inserted into SQLite in the
        // same loop step.
        appendRows(gospodar, [&](const AppendRow &append) {
            for (int i = 1; i <= kHouseholds; ++i) {
                // Household identifiers 1..20,000 are unique. The village is i % 8 and the roll is
                // i / 8, so each pair is unique. Example: i = 17 gives Tarnaveni, roll "2",
                // "Locuitor 17".
                std::string sat = kVillages[i % 8], rol = std::to_string(i / 8), name = "Locuitor " + std::to_string(i);
                append({Value::number(i), Value::text(sat), Value::text(rol), Value::text(name),
                        Value::text("1800101123456"), Value::text("Str. Principala " + std::to_string(i)),
                        Value::text("FIZICA"), Value::number(0), Value::text("NU")});
                sqlite3_bind_int(g, 1, i);
                text(g, 2, sat);
                text(g, 3, rol);
                text(g, 4, name);
                text(g, 5, "1800101123456");
                text(g, 6, "Str. Principala " + std::to_string(i));
                text(g, 7, "FIZICA");
                sqlite3_bind_int(g, 8, 0);
                text(g, 9, "NU");
                sqlite3_step(g);
                sqlite3_reset(g);
            }
        });
        appendRows(datorii, [&](const AppendRow &append) {
            for (int i = 1; i <= kDebts; ++i) {
                // Identifiers are uniform over 1..20,000, so a household has about 50 debts. The
                // draws come in a fixed order: household, group, amount, rest.
                int idgos = static_cast<int>(rng() % kHouseholds) + 1;
                std::string sat = kVillages[idgos % 8], rol = std::to_string(idgos / 8), grupa = kGroups[rng() % 8];
                // SUMA is 0..999 and REST is 0..299.
                int suma = static_cast<int>(rng() % 1000), rest = static_cast<int>(rng() % 300);
                // IDDAT is the row number, unique from 1 to 1,000,000. NR repeats every 5,000
                // rows.
                append({Value::number(i), Value::number(idgos), Value::date(*date), Value::text(sat),
                        Value::text(rol), Value::text(grupa), Value::text("Debit " + grupa), Value::number(i % 5000),
                        Value::number(suma), Value::number(rest), Value::number(0), Value::text("A")});
                sqlite3_bind_int(dt, 1, i);
                sqlite3_bind_int(dt, 2, idgos);
                text(dt, 3, "20130115");
                text(dt, 4, sat);
                text(dt, 5, rol);
                text(dt, 6, grupa);
                text(dt, 7, "Debit " + grupa);
                sqlite3_bind_int(dt, 8, i % 5000);
                sqlite3_bind_int(dt, 9, suma);
                sqlite3_bind_int(dt, 10, rest);
                sqlite3_bind_int(dt, 11, 0);
                text(dt, 12, "A");
                sqlite3_step(dt);
                sqlite3_reset(dt);
            }
        });
        appendRows(chitante, [&](const AppendRow &append) {
            for (int i = 1; i <= kReceipts; ++i) {
                int idgos = static_cast<int>(rng() % kHouseholds) + 1;
                std::string sat = kVillages[idgos % 8], rol = std::to_string(idgos / 8), grupa = kGroups[rng() % 8];
                int total = static_cast<int>(rng() % 500);
                // IDCHIT is i / 3 + 1, so the lines group into receipts. i = 1, 2 give receipt 1;
                // i = 3, 4, 5 give receipt 2; the last line, i = 500,000, gives 166,667.
                append({Value::number(i / 3 + 1), Value::number(idgos), Value::number(i), Value::date(*date),
                        Value::text(sat), Value::text(rol), Value::text(grupa), Value::text("Locuitor"),
                        Value::number(total), Value::number(total), Value::text("C")});
                sqlite3_bind_int(ch, 1, i / 3 + 1);
                sqlite3_bind_int(ch, 2, idgos);
                sqlite3_bind_int(ch, 3, i);
                text(ch, 4, "20130115");
                text(ch, 5, sat);
                text(ch, 6, rol);
                text(ch, 7, grupa);
                text(ch, 8, "Locuitor");
                sqlite3_bind_int(ch, 9, total);
                sqlite3_bind_int(ch, 10, total);
                text(ch, 11, "C");
                sqlite3_step(ch);
                sqlite3_reset(ch);
            }
        });
        sqlite3_finalize(g);
        sqlite3_finalize(dt);
        sqlite3_finalize(ch);
        exec("COMMIT");
        // These are the same keys the engine hashes. ANALYZE gives SQLite's planner the statistics
        // of the loaded tables.
        exec("CREATE INDEX GosId ON Gospodar(IDGOS)");
        exec("CREATE INDEX DatId ON Datorii(IDDAT)");
        exec("CREATE INDEX DatGos ON Datorii(IDGOS)");
        exec("ANALYZE");
    }
};

// The first call builds or opens and warms the data. main makes that call before any benchmark, so
// no measurement pays for it.
Data &data()
{
    static Data d;
    return d;
}

// Prepares, steps through every row and finalizes: what one statement costs SQLite.
int64_t sqliteRun(const std::string &sql)
{
    // Each column is fetched as text, so SQLite converts numbers as it would to show them. For
    // UPDATE and INSERT the first step returns SQLITE_DONE and 0 rows are counted. A failed
    // prepare or step throws with SQLite's message.
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(data().db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(data().db));
    int64_t rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(stmt); ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, c));
        ++rows;
    }
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errmsg(data().db));
    return rows;
}

// The engine takes a table as its file path in double quotes.
std::string q(const std::string &path)
{
    return "\"" + path + "\"";
}

// --- single-row work ------------------------------------------------------------------

void Engine_PointSelectGospodarByIdgos(benchmark::State &state)
{
    // Seed 1 is shared with the SQLite twin, so both sides look up the same sequence of
    // identifiers. Each one matches exactly one household.
    Database db;
    std::mt19937 rng(1);
    for (auto _ : state) {
        int id = static_cast<int>(rng() % kHouseholds) + 1;
        ResultSet rs = db.query("SELECT * FROM " + q(data().gospodar) + " WHERE IDGOS=" + std::to_string(id));
        benchmark::DoNotOptimize(rs.recordCount());
    }
}

void Sqlite_PointSelectGospodarByIdgos(benchmark::State &state)
{
    std::mt19937 rng(1);
    for (auto _ : state) {
        int id = static_cast<int>(rng() % kHouseholds) + 1;
        benchmark::DoNotOptimize(sqliteRun("SELECT * FROM Gospodar WHERE IDGOS=" + std::to_string(id)));
    }
}

void Engine_PointSelectDatoriiByIddat(benchmark::State &state)
{
    Database db;
    // Seed 2 is shared with the SQLite twin. Every identifier drawn is an existing IDDAT in
    // 1..1,000,000.
    std::mt19937 rng(2);
    for (auto _ : state) {
        int id = static_cast<int>(rng() % kDebts) + 1;
        ResultSet rs = db.query("SELECT * FROM " + q(data().datorii) + " WHERE IDDAT=" + std::to_string(id));
        benchmark::DoNotOptimize(rs.recordCount());
    }
}

void Sqlite_PointSelectDatoriiByIddat(benchmark::State &state)
{
    std::mt19937 rng(2);
    for (auto _ : state) {
        int id = static_cast<int>(rng() % kDebts) + 1;
        benchmark::DoNotOptimize(sqliteRun("SELECT * FROM Datorii WHERE IDDAT=" + std::to_string(id)));
    }
}

void Engine_UpdateDatoriiByIddat(benchmark::State &state)
{
    Database db;
    // Seed 3 is shared with the twin. Each iteration draws the identifier first, then the new SUMA
    // below 900, so both sides make the same updates in the same order.
    std::mt19937 rng(3);
    for (auto _ : state) {
        int id = static_cast<int>(rng() % kDebts) + 1;
        benchmark::DoNotOptimize(db.execute("UPDATE " + q(data().datorii) + " SET SUMA=" + std::to_string(rng() % 900)
                                            + " WHERE IDDAT=" + std::to_string(id)));
    }
}

void Sqlite_UpdateDatoriiByIddat(benchmark::State &state)
{
    std::mt19937 rng(3);
    for (auto _ : state) {
        int id = static_cast<int>(rng() % kDebts) + 1;
        sqliteRun("UPDATE Datorii SET SUMA=" + std::to_string(rng() % 900) + " WHERE IDDAT=" + std::to_string(id));
    }
}

// IDCHIT starts at 900,001, above the 166,667 of the built receipts. Every inserted line is for
// household 17, with NR n. Texts are in the engine's double quotes.
std::string receiptValues(int n)
{
    return "(" + std::to_string(900000 + n) + ", 17, " + std::to_string(n) + ", \"15.01.2013\", \"Ernei\", \"12\", "
        "\"Impozit pe cladiri\", \"Locuitor\", 25, 25, \"C\")";
}

void Engine_InsertChitante(benchmark::State &state)
{
    Database db;
    int n = 0;
    // Every iteration appends a row, so Chitante grows for the rest of the run, and the group-by
    // benchmarks that follow count these rows too.
    for (auto _ : state)
        db.execute("INSERT INTO " + q(data().chitante)
                   + " (IDCHIT, IDGOS, NR, DATAI, SATUL, ROL, GRUPA, NUMEP, CURENT, TOTAL, TIP) VALUES "
                   + receiptValues(++n));
}

void Sqlite_InsertChitante(benchmark::State &state)
{
    int n = 0;
    for (auto _ : state) {
        std::string values = receiptValues(++n);
        // SQLite's own literal syntax: '...' for texts; the date as the engine stores it.
        for (char &c : values)
            if (c == '"')
                c = '\'';
        // Outside an explicit transaction each insert commits on its own; with synchronous off,
        // the commit writes to the WAL without an fsync.
        sqliteRun("INSERT INTO Chitante (IDCHIT, IDGOS, NR, DATAI, SATUL, ROL, GRUPA, NUMEP, CURENT, TOTAL, TIP) VALUES "
                  + values);
    }
}

// --- whole-table work -----------------------------------------------------------------

void Engine_GroupByChitante(benchmark::State &state)
{
    Database db;
    for (auto _ : state) {
        // GRUPA takes only the 8 values of kGroups, so the result has at most 8 rows, but every
        // line of Chitante is read.
        ResultSet rs = db.query("SELECT GRUPA, SUM(TOTAL) AS T, COUNT(*) AS N FROM " + q(data().chitante) + " GROUP BY GRUPA");
        benchmark::DoNotOptimize(rs.recordCount());
    }
}

void Sqlite_GroupByChitante(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(sqliteRun("SELECT GRUPA, SUM(TOTAL) AS T, COUNT(*) AS N FROM Chitante GROUP BY GRUPA"));
}

void Engine_JoinGospodarDatoriiByLocality(benchmark::State &state)
{
    Database db;
    for (auto _ : state) {
        // Every Datorii row has a household in 1..20,000, so each joins exactly one Gospodar row.
        // The grouping by the 8 villages returns at most 8 rows.
        ResultSet rs = db.query("SELECT G.SATUL, SUM(D.SUMA) AS S, COUNT(*) AS N FROM " + q(data().gospodar) + " G, "
                                + q(data().datorii) + " D WHERE G.IDGOS=D.IDGOS GROUP BY G.SATUL");
        benchmark::DoNotOptimize(rs.recordCount());
    }
}

void Sqlite_JoinGospodarDatoriiByLocality(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(sqliteRun("SELECT G.SATUL, SUM(D.SUMA) AS S, COUNT(*) AS N FROM Gospodar G, Datorii D "
                                           "WHERE G.IDGOS=D.IDGOS GROUP BY G.SATUL"));
}

// What another workstation's change costs this one: the table read again from its file.
void Engine_ReadDatoriiFromFile(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        forgetCachedTables(); // freeing the old contents is not part of reading
        state.ResumeTiming();
        // Reads the whole file of 1,000,000 rows, with the updates of the benchmarks before it.
        benchmark::DoNotOptimize(readTableRows(data().datorii).rowCount());
    }
}

} // namespace

// Single-row statements are reported in microseconds, whole-table ones in milliseconds. The order
// also sets the run order, so inserts precede the Chitante group-by.
BENCHMARK(Engine_PointSelectGospodarByIdgos)->Unit(benchmark::kMicrosecond);
BENCHMARK(Sqlite_PointSelectGospodarByIdgos)->Unit(benchmark::kMicrosecond);
BENCHMARK(Engine_PointSelectDatoriiByIddat)->Unit(benchmark::kMicrosecond);
BENCHMARK(Sqlite_PointSelectDatoriiByIddat)->Unit(benchmark::kMicrosecond);
BENCHMARK(Engine_UpdateDatoriiByIddat)->Unit(benchmark::kMicrosecond);
BENCHMARK(Sqlite_UpdateDatoriiByIddat)->Unit(benchmark::kMicrosecond);
BENCHMARK(Engine_InsertChitante)->Unit(benchmark::kMicrosecond);
BENCHMARK(Sqlite_InsertChitante)->Unit(benchmark::kMicrosecond);
BENCHMARK(Engine_GroupByChitante)->Unit(benchmark::kMillisecond);
BENCHMARK(Sqlite_GroupByChitante)->Unit(benchmark::kMillisecond);
BENCHMARK(Engine_JoinGospodarDatoriiByLocality)->Unit(benchmark::kMillisecond);
BENCHMARK(Sqlite_JoinGospodarDatoriiByLocality)->Unit(benchmark::kMillisecond);
BENCHMARK(Engine_ReadDatoriiFromFile)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    data(); // build and warm outside the measurements
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
