#include "register/transfer.h"

#include "base/identifiers.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "engine/transaction.h"
#include "register/assessment_buildings.h"
#include "register/assessment_land.h"
#include "register/assessment_other.h"
#include "register/assessment_vehicles.h"
#include "storage/audited_change.h"
#include "storage/household_lock.h"
#include "storage/journal.h"
#include "storage/progress_scope.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <array>
#include <chrono>
#include <cmath>
#include <string_view>

namespace kadrela::reg {

using base::Decimal;

namespace {

const std::string kTitle = "Adaugare la plata";

// An amount as the whole-lei fields store it (rounded half away from zero).
engine::Value lei(Decimal d) { return engine::Value::number(Decimal::fromString(d.toString(0))->toDouble()); }

// The four tax groups in the order of page 11's rows 1 to 4.
constexpr std::array<std::string_view, 4> kTaxGroups{kGroupExtravilan, kGroupBuildings, kGroupIntravilan,
                                                     kGroupVehicles};

std::vector<BalanceRow> loadBalances(const std::string &table, int64_t idgos)
{
    auto rs = engine::Database().query("SELECT IDRES, SATUL, ROL, GRUPA, TIP, SUMA, REST, REDUC, SCUTIRE, DATOR, DEPOZ,"
                                       " MAJOR, DATORI, DEPOZI, MAJORI FROM "
                                           + table + " WHERE IDGOS=?",
                                       {engine::Value::number(double(idgos))});
    // The columns in the order of the SELECT above.
    enum Column { IDRES, SATUL, ROL, GRUPA, TIP, SUMA, REST, REDUC, SCUTIRE, DATOR, DEPOZ, MAJOR, DATORI, DEPOZI, MAJORI };
    std::vector<BalanceRow> rows;
    for (rs.first(); !rs.eof(); rs.next()) {
        BalanceRow r;
        r.idres = std::llround(rs.number(IDRES));
        r.satul = rs.text(SATUL);
        r.rol = rs.text(ROL);
        r.grupa = rs.text(GRUPA);
        r.tip = rs.text(TIP);
        r.suma = rs.money(SUMA);
        r.rest = rs.money(REST);
        r.reduc = rs.money(REDUC);
        r.scutire = rs.money(SCUTIRE);
        r.dator = rs.money(DATOR);
        r.depoz = rs.money(DEPOZ);
        r.major = rs.money(MAJOR);
        r.datori = rs.money(DATORI);
        r.depozi = rs.money(DEPOZI);
        r.majori = rs.money(MAJORI);
        rows.push_back(std::move(r));
    }
    return rows;
}

BalanceRow *firstOfGroup(std::vector<BalanceRow> &rows, std::string_view group)
{
    for (auto &r : rows)
        if (r.grupa == group)
            return &r;
    return nullptr;
}

} // namespace

void reapplyPage11(BalanceRow &row, Decimal arrears, Decimal plus, Decimal increases, bool noIncreases)
{
    Decimal openArrears = arrears - (row.datori - row.dator);
    Decimal openDeposit = plus - (row.depozi - row.depoz);
    Decimal openIncreases = increases - (row.majori - row.major);
    if (openArrears < Decimal()) {
        openDeposit += -openArrears;
        openArrears = Decimal();
    }
    if (openIncreases < Decimal()) {
        openDeposit += -openIncreases;
        openIncreases = Decimal();
    }
    if (openDeposit < Decimal()) {
        openArrears += -openDeposit;
        openDeposit = Decimal();
    }
    if (noIncreases)
        openIncreases = Decimal();
    row.depozi = plus;
    row.datori = arrears;
    row.majori = increases;
    row.dator = openArrears;
    row.major = openIncreases;
    row.depoz = openDeposit;
}

void carryTotal(BalanceRow &row, Decimal total, Decimal reduction, Decimal exempted)
{
    const Decimal collected = row.suma - row.rest;
    row.suma = total;
    row.rest = total - collected;
    row.reduc = reduction;
    row.scutire = exempted;
}

Transfer::Transfer(std::filesystem::path dataDir, const storage::SettingsStore &settings, const PatrimonyPages &pages,
                   storage::Interaction &ui)
    : m_dataDir(std::move(dataDir)), m_pages(pages), m_ui(ui), m_constants(AssessmentConstants::from(settings))
{
}

namespace {

// Every routine of the assessment over the household's pages as loadAll gives them.
PageValues assessPages(const std::array<PageValues, 12> &all, const AssessmentConstants &c, AssessmentRows &rows,
                       const std::function<void(int)> &progress)
{
    auto page = [&](int n) -> const PageValues & { return all[size_t(n)]; };
    auto done = [&](int step) {
        if (progress)
            progress(step);
    };
    assessExtravilan(page(1), c, rows);
    done(1);
    assessBuildings(page(2), c, rows);
    done(2);
    assessAnnexes(page(3), c, rows);
    done(3);
    assessIntravilan(page(4), c, rows);
    done(4);
    assessRegisteredVehicles(page(5), page(8), page(9), page(10), c, rows);
    done(5);
    assessUnregisteredVehicles(page(6), c, rows);
    done(6);
    assessOtherTaxes(page(7), c, rows);
    done(7);
    PageValues page11 = all[11];
    writeOtherArrears(page11, rows);
    done(8);
    return page11;
}

} // namespace

PageValues assessHousehold(const PatrimonyPages &pages, const AssessmentConstants &c, const Household &h,
                           AssessmentRows &rows, const std::function<void(int)> &progress)
{
    return assessPages(pages.loadAll(h.idgos, h.legalPerson()), c, rows, progress);
}

TransferResult Transfer::household(const Household &h)
{
    if (base::trim(h.rol).empty()) {
        m_ui.message(kTitle, h.numep + " nu are trecut ROL-ul si a fost respins.", storage::ButtonOk,
                     storage::KindWarning);
        return TransferResult::Rejected;
    }
    // Another workstation working on the household (or transferring it at the same
    // moment) would write its rows twice: it waits its turn, and so do we.
    // All of the household's rows with the journal's row, or none of them. Inside the run of
    // all localities this joins the run's transaction of a group of households, and the
    // run's own row tells of it.
    storage::AuditedChange change{{m_inRun ? "" : storage::journal_op::Transfer, h.idgos, h.satul, h.rol, "", 0,
                                   std::nullopt, ""},
                                  true,
                                  writtenTables()};
    try {
        m_justTransferred.reset();
        storage::recordChange(m_dataDir, change, [&](storage::JournalEntry &row) {
            const int64_t before = m_rowsWritten;
            transferRows(h);
            row.details = std::to_string(m_rowsWritten - before) + " randuri scrise";
            return true;
        });
        if (m_fingerprints && m_justTransferred)
            m_fingerprints->transferred(m_justTransferred->first, m_justTransferred->second);
    } catch (const storage::HouseholdBusy &busy) {
        m_ui.message(kTitle, busy.what(), storage::ButtonOk, storage::KindError);
        return TransferResult::Busy;
    }
    return TransferResult::Accepted;
}

bool Transfer::passOver(const Household &h)
{
    if (!m_fingerprints || !m_fingerprints->remembers(h.idgos) || base::trim(h.rol).empty())
        return false;
    try {
        // Held while the inputs are read, as the transfer would hold it; one that is busy
        // is left to household(), which says so.
        const storage::HouseholdLock lock(m_dataDir, h.idgos, h.rol);
        const std::array<PageValues, 12> pages = m_pages.loadAll(h.idgos, h.legalPerson());
        return m_fingerprints->unchanged(h.idgos, m_fingerprints->of(HouseholdContext::of(h), pages));
    } catch (const storage::HouseholdBusy &) {
        return false;
    }
}

std::vector<std::string> Transfer::writtenTables() const
{
    // Named up front, so that two workstations transferring at once wait for each other
    // in turn instead of in a cycle.
    return {storage::tablePath(m_dataDir, "Datorii.dbf"), storage::tablePath(m_dataDir, "SoldCalc.dbf"),
            storage::tablePath(m_dataDir, "Jurnal.dbf")};
}

void Transfer::transferRows(const Household &h)
{
    const HouseholdContext context = HouseholdContext::of(h);
    // One household alone shows its eight steps; a run of all localities shows its own
    // progress over the households instead.
    std::optional<storage::ProgressScope> progress;
    if (!m_inRun) {
        progress.emplace(m_ui, "Transfer la datorii...");
        m_ui.progressSetMaximum(8);
    }

    const std::array<PageValues, 12> pages = m_pages.loadAll(h.idgos, h.legalPerson());
    std::optional<InputFingerprint> inputs;
    if (m_fingerprints)
        inputs = m_fingerprints->of(context, pages);
    AssessmentRows rows = AssessmentRows::load(m_dataDir, context);
    const PageValues page11 = assessPages(pages, m_constants, rows, [this](int step) {
        if (step < 8 && !m_inRun)
            m_ui.progressSetPosition(step);
    });
    const int64_t debts = rows.post(m_dataDir, m_iddat.get());
    m_rowsWritten += debts;
    m_groupWroteDebts = m_groupWroteDebts || debts > 0;
    if (!m_inRun)
        m_ui.progressSetPosition(8);

    const int64_t balances = writeBalances(context, page11, rows);
    m_groupWroteBalances = m_groupWroteBalances || balances > 0;
    if (inputs)
        m_justTransferred.emplace(h.idgos, *inputs);
}

int64_t Transfer::writeBalances(const HouseholdContext &h, const PageValues &page11, const AssessmentRows &assessment)
{
    const std::string soldCalc = base::quoteSql(storage::tablePath(m_dataDir, "SoldCalc.dbf"));
    std::vector<BalanceRow> rows = loadBalances(soldCalc, h.idgos);
    const std::vector<BalanceRow> stored = rows;

    // Page 11: "Restanta" LIN1..4, "Plus" SOLD1..4, "Majorari" PEN1..4.
    const bool noIncreases = m_constants.noIncreases && h.notax;
    for (size_t k = 0; k < kTaxGroups.size(); ++k) {
        const Decimal arrears = Decimal::fromInt(base::Round(page11.number(Field{"LIN" + std::to_string(1 + k)})));
        const Decimal plus = Decimal::fromInt(base::Round(page11.number(Field{"SOLD" + std::to_string(1 + k)})));
        Decimal increases = Decimal::fromInt(base::Round(page11.number(Field{"PEN" + std::to_string(1 + k)})));
        if (noIncreases)
            increases = Decimal();
        BalanceRow *row = firstOfGroup(rows, kTaxGroups[k]);
        if (!row) {
            BalanceRow r;
            r.satul = h.satul;
            r.rol = h.rol;
            r.grupa = std::string(kTaxGroups[k]);
            r.tip = "M";
            r.dator = r.datori = arrears;
            r.depoz = r.depozi = plus;
            r.major = r.majori = increases;
            rows.push_back(std::move(r));
            continue;
        }
        bool assessed = false; // a row of TIP "A" keeps its page 11 values
        for (const auto &r : rows)
            assessed = assessed || (r.grupa == kTaxGroups[k] && r.tip == "A");
        if (!assessed)
            reapplyPage11(*row, arrears, plus, increases, noIncreases);
    }

    // The yearly totals of the four groups, over all of the household's rows of each.
    for (const std::string_view group : kTaxGroups)
        if (const auto total = assessment.groupTotal(group))
            if (BalanceRow *row = firstOfGroup(rows, group))
                carryTotal(*row, total->suma, total->reduc, total->scutit);

    // Write the changed rows, then the new ones.
    engine::Database db;
    int64_t written = 0;
    size_t fresh = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i >= stored.size()) {
            ++fresh;
            continue;
        }
        if (rows[i] == stored[i])
            continue;
        const BalanceRow &r = rows[i];
        db.execute("UPDATE " + soldCalc
                       + " SET SUMA=?, REST=?, REDUC=?, SCUTIRE=?, DATOR=?, DEPOZ=?, MAJOR=?, DATORI=?, DEPOZI=?,"
                         " MAJORI=? WHERE IDRES=?",
                   {lei(r.suma), lei(r.rest), lei(r.reduc), lei(r.scutire), lei(r.dator), lei(r.depoz), lei(r.major),
                    lei(r.datori), lei(r.depozi), lei(r.majori), engine::Value::number(double(r.idres))});
        ++m_rowsWritten;
        ++written;
    }
    if (fresh == 0)
        return written;
    const auto count = static_cast<int64_t>(fresh);
    int64_t id = m_idres ? m_idres->take(count)
                         : base::IdentifierAllocator(storage::settingsIniPath(m_dataDir)).allocate("SERVER", "IDRES", count);
    std::vector<std::vector<engine::Value>> values;
    for (size_t i = stored.size(); i < rows.size(); ++i) {
        const BalanceRow &r = rows[i];
        values.push_back({engine::Value::number(double(id++)), engine::Value::text(r.satul), engine::Value::text(r.rol),
                          engine::Value::number(double(h.idgos)), engine::Value::text(r.grupa),
                          engine::Value::text(r.tip), lei(r.suma), lei(r.rest), lei(r.reduc), lei(r.scutire),
                          lei(r.dator), lei(r.datori), lei(r.depoz), lei(r.depozi), lei(r.major), lei(r.majori)});
    }
    db.insertRows("INSERT INTO " + soldCalc
                      + " (IDRES, SATUL, ROL, IDGOS, GRUPA, TIP, SUMA, REST, REDUC, SCUTIRE, DATOR, DATORI, DEPOZ,"
                        " DEPOZI, MAJOR, MAJORI) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  values);
    m_rowsWritten += static_cast<int64_t>(fresh);
    return written + static_cast<int64_t>(fresh);
}

bool Transfer::addHousehold(const HouseholdRegister &reg)
{
    const auto current = reg.current();
    if (!current) {
        m_ui.fieldProblem("CapGosp", "Nu ati ales nici o persoana!");
        return false;
    }
    if (base::trim(current->rol).empty()) {
        m_ui.fieldProblem("ROLEd", current->rol + " nu are Numar de ROL! Apasa Modifica si pune-i!");
        return false;
    }
    if (base::trim(reg.localityField()).empty()) {
        m_ui.fieldProblem("SatCombo", "Nu ati ales Localitatea!");
        return false;
    }
    if (household(*current) != TransferResult::Accepted)
        return false; // the reason was shown
    m_ui.message(kTitle, current->rol + " a fost adaugat la plata.", storage::ButtonOk, storage::KindInformation);
    return true;
}

std::optional<TransferCounts> Transfer::addAllLocalities(HouseholdRegister &reg, const LocalityList &localities,
                                                         bool automatic, const StopRequest &stop)
{
    if (!automatic && !confirmAllLocalities(reg))
        return std::nullopt;
    return transferAllLocalities(reg, localities, !automatic, stop);
}

bool Transfer::confirmAllLocalities(const HouseholdRegister &reg)
{
    if (reg.displayedCount() == 0) {
        m_ui.message("Adaugare localitate la plata", "Nu aveti ce adauga la plata!", storage::ButtonOk,
                     storage::KindError);
        return false;
    }
    return m_ui.confirm("Adaugare localitate la plata", "Doriti sa adaugati toate pozitiile la plata?");
}

void Transfer::showRunProgress(const Household &h, int done, int total, bool force)
{
    // A few updates a second are enough to follow; one per household would cost more than
    // the households' own work when the progress window lives on another thread.
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - m_progressShown < std::chrono::milliseconds(100))
        return;
    m_progressShown = now;
    m_ui.progressDescribe("Transfer la datorii: " + h.satul + ", ROL " + h.rol + " (" + std::to_string(done) + " din "
                          + std::to_string(total) + ")");
    m_ui.progressSetPosition(done);
}

TransferCounts Transfer::transferAllLocalities(HouseholdRegister &reg, const LocalityList &localities,
                                               bool finalMessage, const StopRequest &stop)
{
    int total = 0;
    for (const auto &locality : localities.names()) {
        reg.chooseLocality(locality);
        total += reg.displayedCount();
    }
    storage::ProgressScope progress(m_ui, "Transfer la datorii...");
    m_ui.progressSetMaximum(std::max(total, 1));
    m_progressShown = {};
    int done = 0;
    TransferCounts counts;
    // Households go in groups per transaction: each household whole or not at all, and one
    // durable commit per group instead of one per household. A group holds its records
    // twice until its commit (staged, and in the journal's entry), about 50 KB a household,
    // so it closes at kGroup households: 64 keep a town's transfer near its data folder's
    // size in memory (1,000 households in one group took 7x) and cost no time, since the
    // commit is one sync of the journal. It also closes after kGroupTime of work: other
    // workstations wait at most that long for the tables.
    constexpr int kGroup = 64;
    constexpr auto kGroupTime = std::chrono::milliseconds(700);
    std::optional<engine::Transaction> group;
    auto groupStart = std::chrono::steady_clock::now();
    int inGroup = 0;
    m_inRun = true;
    // A household takes up to about 150 IDDAT and 4 IDRES: a block lasts dozens of
    // households, and what the run leaves unused goes back at its end.
    m_iddat = std::make_unique<base::IdentifierBlock>(storage::settingsIniPath(m_dataDir), "SERVER", "IDDAT", 8192);
    m_idres = std::make_unique<base::IdentifierBlock>(storage::settingsIniPath(m_dataDir), "SERVER", "IDRES", 256);
    TransferFingerprints fingerprints(m_dataDir, m_constants);
    m_fingerprints = &fingerprints;
    struct EndRun {
        Transfer &transfer;
        ~EndRun()
        {
            transfer.m_inRun = false;
            transfer.m_iddat.reset();
            transfer.m_idres.reset();
            transfer.m_fingerprints = nullptr;
        }
    } endRun{*this};
    auto commitGroup = [&] {
        group->commit();
        group.reset();
        fingerprints.groupCommitted(m_groupWroteDebts, m_groupWroteBalances);
    };
    for (const auto &locality : localities.names()) {
        if (counts.stopped)
            break;
        reg.chooseLocality(locality);
        if (reg.displayedCount() == 0)
            continue;
        for (reg.first(); !reg.households().eof(); reg.next()) {
            if (stop && stop()) {
                counts.stopped = true;
                break;
            }
            const Household current = *reg.current();
            // The start and the first household done are always shown: the clerk sees the run
            // move at once, and can stop it from its first household on.
            showRunProgress(current, done, total, done <= 1);
            ++done;
            // A household passed over writes nothing and opens no group: a run over an
            // unchanged town never locks, nor reads, the tables it would write.
            if (passOver(current)) {
                ++counts.accepted;
                ++counts.unchanged;
                continue;
            }
            if (!group) {
                fingerprints.groupStarts();
                m_groupWroteDebts = m_groupWroteBalances = false;
                group.emplace(writtenTables());
                groupStart = std::chrono::steady_clock::now();
            }
            const TransferResult result = household(current);
            if (result == TransferResult::Accepted)
                ++counts.accepted;
            else
                ++counts.rejected;
            if (result == TransferResult::Busy)
                ++counts.busy;
            if (++inGroup == kGroup || std::chrono::steady_clock::now() - groupStart >= kGroupTime) {
                commitGroup();
                inGroup = 0;
            }
        }
    }
    // The run's row joins the last group of households; after households passed over it
    // is written alone, and locks the journal only.
    storage::recordChange(m_dataDir,
                          {{storage::journal_op::Transfer, 0, "", "", "", 0, std::nullopt,
                            "Toate localitatile: " + std::to_string(counts.accepted) + " adaugate, "
                                + std::to_string(counts.rejected) + " respinse"
                                + (counts.stopped ? ", oprit la cerere" : "")},
                           true,
                           group ? writtenTables() : std::vector<std::string>{storage::tablePath(m_dataDir, "Jurnal.dbf")}},
                          [](storage::JournalEntry &) { return true; });
    if (group)
        commitGroup();
    fingerprints.save();
    m_ui.progressSetPosition(done);
    if (finalMessage)
        m_ui.message("Adaugare localitati la plata",
                     std::string(counts.stopped ? "Transferul a fost oprit la cererea dvs.\r" : "")
                         + "Au fost adaugate la plata " + std::to_string(counts.accepted) + " ROL-uri si respinse "
                         + std::to_string(counts.rejected) + " ROL-uri.",
                     storage::ButtonOk, storage::KindInformation);
    return counts;
}

WholeTownTransfer transferWholeTown(const std::filesystem::path &dataDir, const storage::SettingsStore &settings,
                                    storage::Interaction &ui, bool finalMessage, const StopRequest &stop)
{
    const PatrimonyPages pages(dataDir, pageDefaultsFrom(settings));
    LocalityList localities = LocalityList::build(dataDir);
    HouseholdRegister reg(dataDir, ui, localities, pages, settings.adminLocked());
    reg.open();
    Transfer transfer(dataDir, settings, pages, ui);
    WholeTownTransfer result;
    result.counts = transfer.transferAllLocalities(reg, localities, finalMessage, stop);
    result.rowsWritten = transfer.rowsWritten();
    return result;
}

} // namespace kadrela::reg
