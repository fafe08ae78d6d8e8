#pragma once
// The import of the agricultural register's households, land and buildings into the
// register: first a plan (what every household of the register becomes: added, changed,
// unchanged or rejected with the reason, and the rows each change writes), then, for a real
// run, the plan applied in one transaction. A dry run stops after the plan, so what it
// reports is exactly what the real run on the same data writes.

#include "base/date.h"
#include "base/decimal.h"
#include "register/page_values.h"
#include "yearend/ra_source.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kadrela::storage {
class Interaction;
}

namespace kadrela::yearend {

// "Preia terenurile", "Preia constructiile".
struct RaOptions {
    bool land = true;
    bool buildings = true;
};

enum class RaStatus { Added, Changed, Unchanged, Rejected };
// "adaugat", "modificat", "neschimbat", "respins".
const char *statusText(RaStatus status);

// One household of the register and what the import makes of it.
struct RaRollReport {
    std::string locality;
    std::string rol;
    int64_t idid = 0;
    int64_t idgos = 0; // of the household it updates; 0 for a new one or a rejected one
    std::string name;
    RaStatus status = RaStatus::Unchanged;
    std::string changes; // "Gospodar(NUMEP,ADRESA) Pag1(L1A)"
    std::string reason;  // why it was rejected, or the values left out
    int refused = 0;     // values left out of a household taken over
};

// One value a planned row writes.
struct PlannedValue {
    enum class Kind { Number, Text, Date };
    std::string field;
    Kind kind = Kind::Number;
    base::Decimal number;
    std::string text;
    base::Date date;
};

// One row the import writes: an UPDATE of the household's row of the table (only the fields
// that change) or an INSERT of a whole row.
struct PlannedRow {
    std::string table;     // "Gospodar.dbf", "Pag1.dbf", ...
    int64_t idgos = 0;     // an existing household
    int newHousehold = -1; // or the index of a new one (its IDGOS is allocated when applied)
    bool insert = false;
    std::vector<PlannedValue> values;
};

struct RaTotals {
    int added = 0;
    int changed = 0;
    int unchanged = 0;
    int rejected = 0;
    int cancelled = 0;               // households cancelled in the register (not imported)
    std::map<std::string, int> completed; // rows appended for households without one, per table
    int refusedValues = 0;           // values left out of the households taken over
    // Households rejected and values left out: what the run did not take over.
    int refused() const { return rejected + refusedValues; }
    friend bool operator==(const RaTotals &, const RaTotals &) = default;
};

struct RaPlan {
    std::vector<RaRollReport> rolls; // in the order of the register's Identificare.dbf
    std::vector<PlannedRow> rows;    // in the order they are written
    int newHouseholds = 0;
    RaTotals totals;
};

// The plan of an import of database into the data folder, reading the live tables
// (Gospodar.dbf, Pag1/2/4.dbf and the other pages for the completion, DefZone.dbf). Every
// value is checked against the width of its field in the live table before anything is
// written: a value that does not fit (or a character code page 1250 lacks) is left out and
// reported with the household, its other values taken over; a household without a volume,
// without a locality, with a kind of volume other than 1 to 4 or whose locality or roll
// does not fit is rejected with the reason. Throws engine::Error.
RaPlan planImport(const std::filesystem::path &dataDir, const RaDatabase &database, const RaOptions &options,
                  const reg::PageDefaults &defaults, int fiscalYear);

// The tables an import writes (the transaction locks them up front).
std::vector<std::string> importTables(const std::filesystem::path &dataDir);

// Writes the plan: the IDGOS of the new households from the allocator, every planned row,
// and one row of the audit journal. Runs inside the caller's transaction (one is begun
// when there is none): all of it or, on an error, nothing. Progress through ui when given.
// Returns the IDGOS given to the new households, in their order.
std::vector<int64_t> applyImport(const std::filesystem::path &dataDir, const RaPlan &plan,
                                 storage::Interaction *ui = nullptr);

// The report as tab-separated lines: a header line, one line per household, then the
// totals ("adaugate\tN", ...); the last line "respinse in total\tN" counts the households
// rejected and the values left out.
std::string reportText(const RaPlan &plan);

} // namespace kadrela::yearend
