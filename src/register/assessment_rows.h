#pragma once
// The assessment's rows of one household in Datorii.dbf and the rule every tax routine
// writes them by: a row is known by its claim group and description (TIP "A"), found or
// appended, and its new current-year amount keeps what the collections took off it
// (SUMA - SUMA2). The constants the routines price the pages with are read once per run.
//
// The rows are held in memory while a routine fills them and written by post(): one
// INSERT for the rows that are new (their IDDAT allocated as one block) and one UPDATE per
// row whose stored values change. So the cost of a household does not depend on the size
// of the town, and a second transfer of unchanged pages writes nothing.

#include "base/date.h"
#include "base/decimal.h"
#include "register/household_record.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kadrela::storage {
class SettingsStore;
}
namespace kadrela::base {
class IdentifierBlock;
}

namespace kadrela::reg {

// The four tax groups, whose yearly totals are carried into SoldCalc.dbf.
inline constexpr std::string_view kGroupExtravilan = "Impozit pe teren extravilan";
inline constexpr std::string_view kGroupBuildings = "Impozit pe cladiri";
inline constexpr std::string_view kGroupIntravilan = "Impozit pe teren intravilan";
inline constexpr std::string_view kGroupVehicles = "Impozit pe mijloace de transport";

// 1 January of the fiscal year, the DINDATA of every assessment row.
base::Date assessmentDate();

// What the routines need of the household record.
struct HouseholdContext {
    int64_t idgos = 0;
    std::string satul;
    std::string rol;
    bool legalPerson = false;
    bool scclad = false;
    bool sccc = false;
    bool scti = false;
    bool scauto = false;
    int64_t scte = 0;
    bool notax = false;

    static HouseholdContext of(const Household &household);
};

// One Datorii.dbf row with TIP "A", in the form the table stores it: whole lei in the
// DECIMAL(6,0) fields, four decimals in CANT.
struct AssessmentRow {
    int64_t iddat = 0; // 0 until the row is written
    std::string satul;
    std::string rol;
    std::string grupa;
    std::string denum;
    base::Date dindata;
    base::Decimal suma, suma2, rest, restini, reduc, reducp, scutit, cant;
    // CANT (DECIMAL(9,4), at most 9999.9999) cannot hold the quantity, e.g. a company's
    // buildings worth 10,000 lei or more, or two tractors of 6000 cm3: the field is left
    // blank instead of failing the transfer.
    bool cantBlank = false;
    std::string um;

    friend bool operator==(const AssessmentRow &, const AssessmentRow &) = default;
};

// A value as a whole-lei field stores it: the fraction rounded half away from zero.
base::Decimal storedLei(base::Decimal value);

// What the routines computed a household's rows from, line by line, for the explanation of
// the assessment. A routine notes its figures before it writes the row; write() gives the
// notes noted since the previous row to the row it writes. Without a trace the routines
// note nothing.
class AssessmentTrace {
public:
    struct Section {
        std::string group, description;
        std::vector<std::string> notes;
    };

    void note(std::string line) { m_pending.push_back(std::move(line)); }
    void rowWritten(std::string_view group, std::string_view description);
    // The rows' notes, in the order the rows were first written.
    const std::vector<Section> &sections() const { return m_sections; }

private:
    std::vector<std::string> m_pending;
    std::vector<Section> m_sections;
};

class AssessmentRows {
public:
    // existing: the household's rows with TIP "A" as stored, in table order.
    AssessmentRows(HouseholdContext household, std::vector<AssessmentRow> existing);

    // The household's TIP "A" rows of Datorii.dbf (one statement, answered by the IDGOS index),
    // and the sums of its other rows by group, for groupTotal().
    static AssessmentRows load(const std::filesystem::path &dataDir, HouseholdContext household);

    // A tax group's sums of SUMA, REDUC and SCUTIT over every Datorii.dbf row of the household
    // (its other rows as loaded, these as post() wrote them); nullopt when the household has
    // no row of the group. After post(), what a SUM over the table would give, without
    // reading the household's rows again.
    struct GroupTotal {
        base::Decimal suma, reduc, scutit;
    };
    std::optional<GroupTotal> groupTotal(std::string_view group) const;

    const HouseholdContext &household() const { return m_household; }

    // The row rule: the first row with this group and description, or a new one with every
    // amount 0, DOCJUS "" and UM ""; SATUL becomes the household's locality and DINDATA
    // 1 January of the fiscal year either way. The reference stays valid until post().
    AssessmentRow &write(std::string_view group, std::string_view description);

    // The calling routine's part of the rule: SUMA = amount + (old SUMA - old SUMA2),
    // SUMA2 = amount, the unit, quantity and reduction, SCUTIT 0. Amounts and reductions
    // keep their fraction until the whole-lei fields store them.
    static void setAssessed(AssessmentRow &row, base::Decimal amount, std::string_view um, base::Decimal quantity,
                            base::Decimal reducp, base::Decimal reduc);

    // Writes the new rows and the changed ones; returns the number of rows written. An
    // engine error propagates; the rows written before it stay written. ids: where the new
    // rows' IDDAT come from in a run of many households (else from the settings file).
    int64_t post(const std::filesystem::path &dataDir, base::IdentifierBlock *ids = nullptr);

    // Every row of the household the rule knows, in table order, new rows last.
    const std::vector<AssessmentRow> &rows() const { return m_rows; }
    const AssessmentRow *find(std::string_view group, std::string_view description) const;

    // The trace the routines note their figures in; none by default.
    void setTrace(AssessmentTrace *trace) { m_trace = trace; }
    AssessmentTrace *trace() const { return m_trace; }
    // A line of the routine's figures, when a trace listens.
    void note(const std::string &line) const
    {
        if (m_trace)
            m_trace->note(line);
    }
    bool tracing() const { return m_trace != nullptr; }

    // The row as post() writes it: whole lei in the amount fields, CANT as the field holds it.
    static AssessmentRow storedForm(const AssessmentRow &row);

private:
    // A row's key (group and description) as a hash: the index holds the first row of
    // each hash, and a row whose key shares its hash with an earlier key is searched for.
    static uint64_t keyHash(std::string_view group, std::string_view description);
    // The first row with the key, or -1.
    long findRow(std::string_view group, std::string_view description) const;

    // What post() writes of a row that exists, as the table holds it: its key (group,
    // description, roll) never changes once written, so it is not kept twice.
    struct StoredValues {
        int64_t iddat = 0; // 0 for a row not yet written
        std::string satul, um;
        base::Date dindata;
        base::Decimal suma, suma2, rest, restini, reduc, reducp, scutit, cant;
        bool cantBlank = false;

        static StoredValues of(const AssessmentRow &row);
        friend bool operator==(const StoredValues &, const StoredValues &) = default;
    };

    HouseholdContext m_household;
    // The household's rows of other types (debit changes, fees), summed by group.
    std::vector<std::pair<std::string, GroupTotal>> m_otherRows;
    std::vector<AssessmentRow> m_rows;
    std::vector<StoredValues> m_stored; // parallel to m_rows: as on disk
    std::unordered_map<uint64_t, size_t> m_index; // keyHash -> the first row with it
    AssessmentTrace *m_trace = nullptr;
};

// The constants of the administrator window the routines read, taken once from the
// settings store so that every household is priced from the same values without a search
// of the catalogue per value.
struct AssessmentConstants {
    // Land outside the built-up area: lei/ha by category (1..11) and zone (A..E).
    std::array<std::array<base::Decimal, 5>, 11> ec{};
    base::Decimal ered;
    // Buildings and annexes: lei/m2 by material group (0: "1 SAU 2"), zone (A..D), rank (0..5).
    std::array<std::array<std::array<base::Decimal, 6>, 4>, 2> ic{};
    std::array<std::array<std::array<base::Decimal, 6>, 4>, 2> ia{};
    base::Decimal icred, iared;
    std::array<base::Decimal, 3> cotaPJC{}, cotaPJCA{}; // percent by valuation age
    // Land inside the built-up area, in floating point as that routine computes.
    std::array<double, 5> icc{};
    std::array<std::array<double, 5>, 8> iaIntra{};
    double iired = 0;
    // Vehicles: AUTO1..AUTO23 (index = the number), NumericEdit3.
    std::array<base::Decimal, 24> autoRate{};
    base::Decimal vehicleReduction;
    // Goods vehicles and combinations over 12 t by line, [0] suspension A, [1] B.
    std::array<std::array<base::Decimal, 2>, 15> goods{};
    std::array<std::array<base::Decimal, 2>, 24> combinations{};
    std::array<base::Decimal, 13> water{};
    std::array<base::Decimal, 3> unregistered{}; // VN1..VN3
    std::array<base::Decimal, 6> other{};        // Alte1..Alte6
    bool bonifPJ = false;       // grant the reduction to legal persons
    bool noIncreases = false;   // the "Fara majorari" field is shown

    static AssessmentConstants from(const storage::SettingsStore &settings);
};

} // namespace kadrela::reg
