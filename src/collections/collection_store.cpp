// Storing one collection document. Every write of the operation is here: the snapshots,
// the new balances, the document's rows and its audit row in one transaction, so a failure
// or a killed process leaves the household exactly as before or exactly as after; the
// receipt number is taken, checked unused and stored under the series' lock shared by
// every workstation, and the collector's counter moves only once the rows are stored.

#include "base/identifiers.h"
#include "base/ini_file.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "collections/collection.h"
#include "engine/database.h"
#include "storage/document_numbers.h"
#include "storage/journal.h"
#include "storage/quoted_table.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <stdexcept>

namespace kadrela::collections {

namespace {

std::string num(int64_t v) { return std::to_string(v); }

template <typename Rows, typename Id>
std::string idList(const Rows &rows, Id id)
{
    std::string out;
    for (const auto &r : rows)
        out += (out.empty() ? "" : ", ") + num(id(r));
    return out;
}

// The tables one collection writes, locked up front.
std::vector<std::string> writtenTables(const std::filesystem::path &dataDir)
{
    std::vector<std::string> out;
    for (const char *t : {"SoldCalc.dbf", "Datorii.dbf", "Debit.dbf", "Chitante.dbf", "UndelSold.dbf", "UndelDat.dbf",
                          "UndelDebit.dbf", "Jurnal.dbf"})
        out.push_back(storage::tablePath(dataDir, t));
    return out;
}

} // namespace

void CollectionDesk::writeDocument(const StoredDocument &out, const std::string &payer, storage::JournalEntry &entry)
{
    const PendingDocument &doc = *m_pending;
    const engine::Database db;
    const auto &s = doc.settlement;
    const std::string idgos = num(m_household.idgos);

    // Every statement names the household first: its rows are found through the tables'
    // index files by IDGOS, so one collection reads only the household's records.
    // Snapshots of every row about to change, for the cancellation: under the document's
    // IDANUL the values before it, under -IDANUL the values it left. The cancellation gives
    // back only the difference, so a change made to the rows after the document survives.
    const auto snapshot = [&](int64_t idanul) {
        if (!s.groups.empty())
            db.execute("INSERT INTO " + storage::quotedTable(m_dataDir, "UndelSold.dbf") + " SELECT " + num(idanul)
                       + ", IDGOS, IDRES, SUMA, REST, REDUC, SCUTIRE, DATOR, DEPOZ, MAJOR, DATORI, DEPOZI, MAJORI FROM "
                       + storage::quotedTable(m_dataDir, "SoldCalc.dbf") + " WHERE IDGOS=" + idgos + " AND IDRES IN ("
                       + idList(s.groups, [](const auto &g) { return g.idres; }) + ")");
        if (!s.claims.empty())
            db.execute("INSERT INTO " + storage::quotedTable(m_dataDir, "UndelDat.dbf") + " SELECT " + num(idanul)
                       + ", IDGOS, IDDAT, SUMA, REST, REDUC, SUMA2, RESTINI FROM " + storage::quotedTable(m_dataDir, "Datorii.dbf")
                       + " WHERE IDGOS=" + idgos + " AND IDDAT IN (" + idList(s.claims, [](const auto &c) { return c.iddat; }) + ")");
        if (!s.debits.empty())
            db.execute("INSERT INTO " + storage::quotedTable(m_dataDir, "UndelDebit.dbf") + " SELECT " + num(idanul)
                       + ", IDGOS, IDDEB, SUMAINI, SUMAC FROM " + storage::quotedTable(m_dataDir, "Debit.dbf") + " WHERE IDGOS=" + idgos
                       + " AND IDDEB IN ("
                       + idList(s.debits, [](const auto &d) { return d.iddeb; }) + ")");
    };
    snapshot(out.idanul);
    step(StoreStep::Snapshots);

    // The new balances.
    for (const auto &g : s.groups)
        db.execute("UPDATE " + storage::quotedTable(m_dataDir, "SoldCalc.dbf") + " SET SUMA=" + num(g.suma) + ", REST=" + num(g.rest)
                   + ", REDUC=" + num(g.reduc) + ", DATOR=" + num(g.dator) + ", DEPOZ=" + num(g.depoz)
                   + ", MAJOR=" + num(g.major) + " WHERE IDGOS=" + idgos + " AND IDRES=" + num(g.idres));
    for (const auto &c : s.claims)
        db.execute("UPDATE " + storage::quotedTable(m_dataDir, "Datorii.dbf") + " SET SUMA=" + num(c.suma) + ", REST=" + num(c.rest)
                   + " WHERE IDGOS=" + idgos + " AND IDDAT=" + num(c.iddat));
    for (const auto &d : s.debits)
        db.execute("UPDATE " + storage::quotedTable(m_dataDir, "Debit.dbf") + " SET SUMAC=" + num(d.sumac)
                   + " WHERE IDGOS=" + idgos + " AND IDDEB=" + num(d.iddeb));
    snapshot(-out.idanul);
    step(StoreStep::Balances);

    // The document's rows. TOTAL is the sum of the parts on every row.
    const auto &h = m_household;
    const char tip = static_cast<char>(out.kind);
    std::string rows;
    for (const auto &line : doc.lines) {
        const auto &a = line.amounts;
        rows += rows.empty() ? "(" : ", (";
        rows += num(out.idchit) + ", " + idgos + ", " + num(out.idanul) + ", " + base::quoteSql(out.series) + ", "
                + num(out.number) + ", " + base::quoteSql(doc.date.toString()) + ", " + base::quoteSql(h.satul) + ", "
                + base::quoteSql(h.rol) + ", " + base::quoteSql(line.grupa) + ", " + base::quoteSql(line.denum) + ", "
                + base::quoteSql(line.codclas) + ", " + base::quoteSql(h.numep) + ", " + base::quoteSql(h.cnp) + ", "
                + base::quoteSql(h.adresa) + ", " + base::quoteSql(naturalPerson() ? "F" : "J") + ", "
                + base::quoteSql(payer) + ", " + base::quoteSql(m_collector.name) + ", "
                + base::quoteSql(m_collector.identity) + ", " + num(a.restanta) + ", " + num(a.majorest) + ", "
                + num(a.depozit) + ", " + num(a.curent) + ", " + num(a.major) + ", " + num(a.reducere) + ", "
                + num(a.total()) + ", " + base::quoteSql(std::string(1, tip)) + ")";
    }
    db.execute("INSERT INTO " + storage::quotedTable(m_dataDir, "Chitante.dbf")
               + " (IDCHIT, IDGOS, IDANUL, SERIA, NR, DATAI, SATUL, ROL, GRUPA, DENUM, CODCLAS, NUMEP, CNP, ADRESA,"
                 " TIPF, PLATNUME, INCANUME, LEGITIMA, RESTANTA, MAJOREST, DEPOZIT, CURENT, MAJOR, REDUCERE, TOTAL, TIP)"
                 " VALUES "
               + rows);

    entry.series = out.series;
    entry.number = out.number;
    int64_t total = 0;
    for (const auto &line : doc.lines)
        total += line.total();
    entry.amount = base::Decimal::fromInt(total);
    entry.details = std::string("TIP ") + tip + ", IDCHIT " + num(out.idchit) + ", IDANUL " + num(out.idanul) + ", "
                    + num(static_cast<int64_t>(doc.lines.size())) + " linii, platitor " + payer;
    step(StoreStep::Receipt);
}

std::optional<StoredDocument> CollectionDesk::store(const Confirmation &choice)
{
    const PendingDocument &doc = *m_pending;
    StoredDocument out;
    out.kind = doc.settlement.kind;
    if (out.kind == DocumentKind::Receipt && choice.virament)
        out.kind = DocumentKind::Transfer;
    const bool receipt = out.kind == DocumentKind::Receipt;
    const std::string payer = base::Squeeze(choice.payer);

    base::IdentifierAllocator ids(storage::settingsIniPath(m_dataDir));
    out.idanul = ids.allocate("SERVER", "IDANUL");
    out.idchit = ids.allocate("SERVER", "IDCHIT");

    // The household is held by the desk already; the document with its journal row.
    const storage::AuditedChange change{
        {storage::journal_op::DocumentStored, m_household.idgos, m_household.satul, m_household.rol, "", 0, std::nullopt, ""},
        true,
        writtenTables(m_dataDir)};
    if (!receipt) {
        out.series = " - ";
        out.number = choice.number;
        storage::recordChange(m_dataDir, change, [&](storage::JournalEntry &row) {
            writeDocument(out, payer, row);
            return true;
        });
        step(StoreStep::Committed);
        return out;
    }

    // The receipt number: the number proposed is the collector's counter, taken when
    // storing (stepping over numbers of the series already stored, under the series' lock
    // shared by every workstation), so the number shown may have moved on; a number typed
    // over it is stored as typed unless it was taken meanwhile.
    out.series = collectorSeries(m_dataDir, m_collector.name);
    storage::IniNumberCounter counter(storage::settingsIniPath(m_dataDir), m_collector.name, "CHIT");
    const storage::DocumentSeries series{m_dataDir,
                                         "chitante-" + out.series,
                                         out.series,
                                         counter,
                                         {{storage::tablePath(m_dataDir, "Chitante.dbf"), "NR", "SERIA"}},
                                         [this] { step(StoreStep::Committed); }};
    const auto write = [&](int64_t number, storage::JournalEntry &row) {
        out.number = number;
        writeDocument(out, payer, row);
    };
    if (choice.number == doc.number) {
        out.number = storage::storeWithNextNumber(series, m_ui, change, write);
    } else if (!storage::storeWithChosenNumber(series, choice.number, change, write)) {
        refuseDuplicate(out.series, choice.number);
        return std::nullopt;
    }
    step(StoreStep::Counter);
    return out;
}

} // namespace kadrela::collections
