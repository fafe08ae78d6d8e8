/*
 * Lists, cancels, renumbers, reprints and deletes collection documents kept in Chitante.dbf, where
 * one document (IDCHIT) spans several rows whose TOTALs are summed into one HistoryDocument.
 * Cancelling undoes the document's effect on balances from before/after snapshots in three undo
 * tables, stored under IDANUL and its negative. It then copies the rows into ChitAnul.dbf, and
 * last zeroes them and sets the payer to ANULAT. Each change goes through storage::recordChange
 * with the tables it touches and a journal entry. ReceiptHistory holds the data folder, the user
 * and the Interaction through which every refusal and confirmation passes.
 */
#include "collections/receipt_history.h"

#include "base/sql_quote.h"
#include "engine/database.h"
#include "storage/audited_change.h"
#include "storage/document_numbers.h"
#include "storage/journal.h"
#include "storage/progress_scope.h"
#include "storage/quoted_table.h"
#include "storage/schema.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace kadrela::collections {

namespace {

constexpr const char *kCancelTitle = "Anulare chitanta";
constexpr const char *kModifyTitle = "Modificare chitanta";

std::string num(int64_t v) { return std::to_string(v); }

// Ids and amounts are read as numbers and rounded to the nearest whole, halves away from zero:
// 12.5 gives 13, -12.5 gives -13.
int64_t whole(const engine::ResultSet &rs, std::string_view field)
{
    return static_cast<int64_t>(std::llround(rs.number(field)));
}

// A field that gives no date becomes an empty text.
std::string dateText(const engine::ResultSet &rs, std::string_view field)
{
    const auto d = rs.date(field);
    return d ? d->toString() : std::string();
}

// The documents of the Chitante rows a filter selects, by IDCHIT, amounts summed.
std::vector<HistoryDocument> documentsWhere(const std::filesystem::path &dataDir, const std::string &where)
{
    auto rs = engine::Database().query("SELECT IDCHIT, IDANUL, IDGOS, TIP, SERIA, NR, DATAI, PLATNUME, INCANUME, SATUL,"
                                       " ROL, TOTAL FROM "
                                       + storage::quotedTable(dataDir, "Chitante.dbf") + " WHERE " + where);
    // The map merges rows by IDCHIT and returns the documents in increasing IDCHIT. Header fields
    // come from the first row seen, and TOTAL is summed over all rows.
    std::map<int64_t, HistoryDocument> byId;
    for (rs.first(); !rs.eof(); rs.next()) {
        const int64_t id = whole(rs, "IDCHIT");
        auto [it, fresh] = byId.try_emplace(id);
        HistoryDocument &d = it->second;
        if (fresh) {
            d.idchit = id;
            // A null IDANUL or IDGOS becomes -1; an IDANUL of -1 later means the document has no
            // snapshots to undo.
            d.idanul = rs.isNull("IDANUL") ? -1 : whole(rs, "IDANUL");
            d.idgos = rs.isNull("IDGOS") ? -1 : whole(rs, "IDGOS");
            const std::string tip = rs.text("TIP");
            // An empty TIP counts as a receipt, 'C'.
            d.tip = tip.empty() ? 'C' : tip[0];
            d.seria = rs.text("SERIA");
            d.nr = whole(rs, "NR");
            d.datai = dateText(rs, "DATAI");
            d.platnume = rs.text("PLATNUME");
            d.incanume = rs.text("INCANUME");
            d.satul = rs.text("SATUL");
            d.rol = rs.text("ROL");
            // For TIP 'C', series AB and number 12 this reads "CHIT. seria AB nr.12 / " followed
            // by the date text.
            d.docjus = historyKindWord(d.tip) + " seria " + d.seria + " nr." + num(d.nr) + " / " + d.datai;
        }
        d.suma += whole(rs, "TOTAL");
    }
    std::vector<HistoryDocument> out;
    for (auto &[id, d] : byId)
        out.push_back(std::move(d));
    return out;
}

std::vector<HistoryLine> linesOf(const std::filesystem::path &dataDir, std::string_view file, int64_t idchit)
{
    auto rs = engine::Database().query("SELECT GRUPA, RESTANTA, MAJOREST, DEPOZIT, CURENT, MAJOR, REDUCERE, TOTAL FROM "
                                       + storage::quotedTable(dataDir, file) + " WHERE IDCHIT=" + num(idchit));
    std::vector<HistoryLine> out;
    for (rs.first(); !rs.eof(); rs.next())
        out.push_back({rs.text("GRUPA"), whole(rs, "RESTANTA"), whole(rs, "MAJOREST"), whole(rs, "DEPOZIT"),
                       whole(rs, "CURENT"), whole(rs, "MAJOR"), whole(rs, "REDUCERE"), whole(rs, "TOTAL")});
    return out;
}

// One kind of snapshot: the table, the row it restores, its key and its amounts.
struct SnapshotKind {
    // The undo table holding both snapshots: rows under IDANUL are the state before the document,
    // rows under -IDANUL the state after.
    const char *undo;
    // The live table whose rows get the difference added back.
    const char *target;
    const char *key;
    // The amount columns compared and restored, in the order the deltas are kept.
    std::vector<const char *> fields;
    const char *what; // for the refusal
};

const std::vector<SnapshotKind> &snapshotKinds()
{
    // Built once on first use. This order is the order in which cancellation applies restores and
    // deletes undo rows.
    static const std::vector<SnapshotKind> kinds{
        {"UndelSold.dbf", "SoldCalc.dbf", "IDRES",
         {"SUMA", "REST", "REDUC", "SCUTIRE", "DATOR", "DEPOZ", "MAJOR", "DATORI", "DEPOZI", "MAJORI"},
         "soldul grupei"},
        {"UndelDat.dbf", "Datorii.dbf", "IDDAT", {"SUMA", "REST", "REDUC", "SUMA2", "RESTINI"}, "taxa/amenda"},
        {"UndelDebit.dbf", "Debit.dbf", "IDDEB", {"SUMAINI", "SUMAC"}, "modificarea de debit"},
    };
    return kinds;
}

using Values = std::map<int64_t, std::vector<int64_t>>; // key -> amounts in the kind's field order

// Selects the key and the kind's amount fields of the undo rows under the given IDANUL, keyed by
// row key.
Values snapshotRows(const std::filesystem::path &dataDir, const SnapshotKind &kind, int64_t idanul)
{
    std::string fields;
    for (const char *f : kind.fields)
        fields += std::string(", ") + f;
    auto rs = engine::Database().query("SELECT " + std::string(kind.key) + fields + " FROM " + storage::quotedTable(dataDir, kind.undo)
                                       + " WHERE IDANUL=" + num(idanul));
    Values out;
    for (rs.first(); !rs.eof(); rs.next()) {
        auto &v = out[whole(rs, kind.key)];
        for (const char *f : kind.fields)
            v.push_back(whole(rs, f));
    }
    return out;
}

// What the document took from each row: before minus after, per field. Throws
// std::runtime_error with the refusal when it cannot be told.
struct Restore {
    const SnapshotKind *kind;
    int64_t key;
    std::vector<int64_t> delta;
};

// Compares before and after for each kind. A kind with no before rows is skipped, and a row whose
// fields are all unchanged gives no restore. Example: SUMA 500 before and 300 after gives a delta
// of 200, which cancellation adds back.
std::vector<Restore> documentEffect(const std::filesystem::path &dataDir, int64_t idanul)
{
    std::vector<Restore> out;
    const engine::Database db;
    for (const auto &kind : snapshotKinds()) {
        const Values before = snapshotRows(dataDir, kind, idanul);
        if (before.empty())
            continue;
        const Values after = snapshotRows(dataDir, kind, -idanul);
        // A differing count or a key missing from the after state means the document's effect
        // cannot be worked out, so the whole cancellation is refused.
        if (after.size() != before.size())
            throw std::runtime_error("Documentul nu are starea soldurilor de dupa el, deci nu se poate sti ce a luat"
                                     " din solduri!\rNu poate fi anulat automat; corectati soldurile prin modificari.");
        for (const auto &[key, values] : before) {
            const auto it = after.find(key);
            if (it == after.end())
                throw std::runtime_error("Documentul nu are starea soldurilor de dupa el, deci nu se poate sti ce a"
                                         " luat din solduri!\rNu poate fi anulat automat; corectati soldurile prin"
                                         " modificari.");
            Restore r{&kind, key, {}};
            bool any = false;
            for (size_t i = 0; i < values.size(); ++i) {
                r.delta.push_back(values[i] - it->second[i]);
                any = any || r.delta.back() != 0;
            }
            if (!any)
                continue;
            // Only rows that changed must still exist in the target table. A missing one refuses
            // the cancellation before anything has been written, since this runs ahead of every
            // update.
            auto rs = db.query("SELECT " + std::string(kind.key) + " FROM " + storage::quotedTable(dataDir, kind.target) + " WHERE "
                               + kind.key + "=" + num(key));
            if (rs.isEmpty())
                throw std::runtime_error(std::string("Randul (") + kind.what + ") din care a luat documentul nu mai"
                                         " exista (transferul a fost refacut?)!\rDocumentul nu poate fi anulat.");
            out.push_back(std::move(r));
        }
    }
    return out;
}

} // namespace

std::string historyKindWord(char tip)
{
    switch (tip) {
    case 'N':
        return "N.C.";
    case 'O':
        return "O.P.";
    case 'V':
        return "VIRAM.";
    default:
        return "CHIT.";
    }
}

std::vector<HistoryDocument> documentHistory(const std::filesystem::path &dataDir, std::optional<int64_t> idgos)
{
    // Without a household, the documents whose IDGOS is null or -1 are listed.
    return documentsWhere(dataDir, idgos ? "IDGOS=" + num(*idgos) : std::string("(IDGOS IS NULL OR IDGOS=-1)"));
}

std::optional<HistoryDocument> findDocument(const std::filesystem::path &dataDir, int64_t idchit)
{
    // Rows are merged by IDCHIT, so at most one document comes back.
    auto docs = documentsWhere(dataDir, "IDCHIT=" + num(idchit));
    if (docs.empty())
        return std::nullopt;
    return docs.front();
}

std::vector<HistoryLine> documentLines(const std::filesystem::path &dataDir, int64_t idchit)
{
    return linesOf(dataDir, "Chitante.dbf", idchit);
}

std::vector<HistoryLine> cancelledLines(const std::filesystem::path &dataDir, int64_t idchit)
{
    return linesOf(dataDir, "ChitAnul.dbf", idchit);
}

std::vector<CancelledDocument> cancelledDocuments(const std::filesystem::path &dataDir, std::optional<base::Date> from,
                                                  std::optional<base::Date> to)
{
    auto rs = engine::Database().query("SELECT IDCHIT, TIP, SERIA, NR, DATAI, SATUL, ROL, NUMEP, INCANUME, TOTAL FROM "
                                       + storage::quotedTable(dataDir, "ChitAnul.dbf"));
    std::map<int64_t, std::pair<base::Date, CancelledDocument>> byId;
    for (rs.first(); !rs.eof(); rs.next()) {
        const auto date = rs.date("DATAI");
        // The date bounds are inclusive on both ends, and while either bound is set, rows without
        // a date are dropped.
        if ((from && (!date || *date < *from)) || (to && (!date || *to < *date)))
            continue;
        const int64_t id = whole(rs, "IDCHIT");
        auto [it, fresh] = byId.try_emplace(id);
        CancelledDocument &d = it->second.second;
        if (fresh) {
            it->second.first = date.value_or(base::Date());
            d.idchit = id;
            const std::string tip = rs.text("TIP");
            // TIP C or empty gives "Chit.", N and O their abbreviations, and any other TIP stands
            // as it is. Unlike docjus in documentsWhere, no " seria " is put before the series.
            const std::string word = tip == "C" || tip.empty() ? "Chit." : tip == "N" ? "N.C." : tip == "O" ? "O.P." : tip;
            d.datai = dateText(rs, "DATAI");
            d.docjus = word + rs.text("SERIA") + " nr." + num(whole(rs, "NR")) + " / " + d.datai;
            d.satul = rs.text("SATUL");
            d.rol = rs.text("ROL");
            d.numep = rs.text("NUMEP");
            d.incanume = rs.text("INCANUME");
        }
        d.suma += whole(rs, "TOTAL");
    }
    std::vector<std::pair<base::Date, CancelledDocument>> rows;
    for (auto &[id, row] : byId)
        rows.push_back(std::move(row));
    // The stable sort keeps documents of the same date in increasing IDCHIT. Documents without a
    // date sort by a default Date.
    std::stable_sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<CancelledDocument> out;
    for (auto &r : rows)
        out.push_back(std::move(r.second));
    return out;
}

ReceiptHistory::ReceiptHistory(std::filesystem::path dataDir, HistoryUser user, storage::Interaction &ui)
    : m_dataDir(std::move(dataDir)), m_user(std::move(user)), m_ui(ui)
{
}

bool ReceiptHistory::cancel(int64_t idchit)
{
    const auto doc = findDocument(m_dataDir, idchit);
    if (!doc) {
        m_ui.error(kCancelTitle, "Nu aveti ce anula!");
        return false;
    }
    if (doc->cancelled()) {
        m_ui.error(kCancelTitle, "Asta-i deja anulata!");
        return false;
    }
    // A cashier may cancel only a document whose collector name matches their own user name.
    if (m_user.grade == storage::Grade::Casier && doc->incanume != m_user.name) {
        m_ui.fieldProblem("Anuleaza", "Nu puteti anula chitanta altuia!");
        return false;
    }
    // These first checks only spare a confirmation for a document that cannot be cancelled; the
    // binding checks are made again inside writeCancellation.
    if (!m_ui.confirmDestructive(kCancelTitle, "Anulati chitanta " + doc->docjus + " ?"))
        return false;

    // What the list showed may be stale: another workstation may have stored or cancelled
    // a document since. Everything is checked again under the household's lock, and told
    // once the tables are let go.
    storage::AuditedChange change{{storage::journal_op::DocumentCancelled, std::max<int64_t>(doc->idgos, 0), doc->satul,
                                   doc->rol, doc->seria, doc->nr, base::Decimal::fromInt(doc->suma), ""}};
    // Every table the cancellation reads or writes is listed for recordChange.
    for (const char *t : {"Chitante.dbf", "ChitAnul.dbf", "SoldCalc.dbf", "Datorii.dbf", "Debit.dbf", "UndelSold.dbf",
                          "UndelDat.dbf", "UndelDebit.dbf"})
        change.tables.push_back(storage::tablePath(m_dataDir, t));
    Refusal refusal;
    bool written = false;
    {
        const storage::ProgressScope progress(m_ui);
        // The callback fills refusal when it declines. The message is shown only after the
        // progress scope has closed.
        written = storage::recordChange(m_dataDir, change,
                                        [&](storage::JournalEntry &row) { return writeCancellation(idchit, row, refusal); });
    }
    if (!written) {
        m_ui.error(refusal.title, refusal.text);
        return false;
    }
    step(CancelStep::Committed);
    m_ui.information("Anulare operatiune", "Operatiunea a fost anulata!");
    return true;
}

bool ReceiptHistory::writeCancellation(int64_t idchit, storage::JournalEntry &row, Refusal &refusal)
{
    const auto doc = findDocument(m_dataDir, idchit);
    if (!doc) {
        refusal = {kCancelTitle, "Nu aveti ce anula!"};
        return false;
    }
    if (doc->cancelled()) {
        refusal = {kCancelTitle, "Asta-i deja anulata!"};
        return false;
    }
    // A document without IDANUL has no snapshots: it skips the last-document check and the balance
    // restore, and is only copied and marked.
    const bool snapshots = doc->idanul != -1;
    // With snapshots, any later document of the same household, by higher IDCHIT, that is not
    // cancelled refuses the cancellation.
    if (snapshots && doc->idgos > 0)
        for (const auto &later : documentHistory(m_dataDir, doc->idgos))
            if (later.idchit > doc->idchit && !later.cancelled()) {
                refusal = {"Anulare", "Nu puteti anula decat ultima chitanta!"};
                return false;
            }

    const engine::Database db;

    // The balances first: what the document took, added back to the rows as they are.
    m_ui.progressDescribe("Refac situatia...");
    if (snapshots) {
        std::vector<Restore> restores;
        try {
            restores = documentEffect(m_dataDir, doc->idanul);
        } catch (const std::runtime_error &cannot) {
            refusal = {kCancelTitle, cannot.what()};
            return false;
        }
        for (const auto &r : restores) {
            std::string set;
            for (size_t i = 0; i < r.delta.size(); ++i) {
                if (r.delta[i] == 0)
                    continue;
                const std::string f = r.kind->fields[i];
                // Deltas of 200 for SUMA and -50 for REST give "SUMA=SUMA+200, REST=REST-50". The
                // difference is applied to the row as it now stands rather than writing back the
                // old values; a zero delta leaves its field out.
                set += (set.empty() ? "" : ", ") + f + "=" + f + (r.delta[i] < 0 ? "-" : "+")
                       + num(std::abs(r.delta[i]));
            }
            db.execute("UPDATE " + storage::quotedTable(m_dataDir, r.kind->target) + " SET " + set + " WHERE " + r.kind->key + "="
                       + num(r.key));
        }
        // Both snapshot sets, before and after, are deleted for every kind once the restores are
        // written.
        for (const auto &kind : snapshotKinds())
            db.execute("DELETE FROM " + storage::quotedTable(m_dataDir, kind.undo) + " WHERE IDANUL=" + num(doc->idanul)
                       + " OR IDANUL=" + num(-doc->idanul));
    }
    step(CancelStep::Restored);

    // The copy of the document as it stood, once (a copy left by an older program's
    // interrupted cancellation is not doubled).
    m_ui.progressDescribe("Anulez chitanta...");
    // The rows are copied only when ChitAnul has none for this IDCHIT, and the INSERT … SELECT
    // takes every row of the document at once.
    if (db.query("SELECT IDCHIT FROM " + storage::quotedTable(m_dataDir, "ChitAnul.dbf") + " WHERE IDCHIT=" + num(idchit)).isEmpty())
        db.execute("INSERT INTO " + storage::quotedTable(m_dataDir, "ChitAnul.dbf")
                   + " (IDCHIT, SERIA, NR, DATAI, IDGOS, SATUL, ROL, GRUPA, CODCLAS, NUMEP, CNP, ADRESA, TIPF, PLATNUME,"
                     " INCANUME, LEGITIMA, RESTANTA, MAJOREST, DEPOZIT, CURENT, MAJOR, REDUCERE, TOTAL, TIP)"
                     " SELECT IDCHIT, SERIA, NR, DATAI, IDGOS, SATUL, ROL, GRUPA, CODCLAS, NUMEP, CNP, ADRESA, TIPF,"
                     " PLATNUME, INCANUME, LEGITIMA, RESTANTA, MAJOREST, DEPOZIT, CURENT, MAJOR, REDUCERE, TOTAL, TIP"
                     " FROM "
                   + storage::quotedTable(m_dataDir, "Chitante.dbf") + " WHERE IDCHIT=" + num(idchit));
    step(CancelStep::Copied);

    // The mark last.
    db.execute("UPDATE " + storage::quotedTable(m_dataDir, "Chitante.dbf")
               + " SET PLATNUME=\"ANULAT\", RESTANTA=0, MAJOREST=0, DEPOZIT=0, CURENT=0, MAJOR=0, REDUCERE=0, TOTAL=0"
                 " WHERE IDCHIT="
               + num(idchit));
    // The journal row records the document's identity and its sum before cancellation.
    row.locality = doc->satul;
    row.roll = doc->rol;
    row.series = doc->seria;
    row.number = doc->nr;
    row.amount = base::Decimal::fromInt(doc->suma);
    row.details = doc->docjus + " " + doc->platnume + " -> ANULAT";
    step(CancelStep::Marked);
    return true;
}

bool ReceiptHistory::mayRenumber() const
{
    // Every grade except cashier and unknown may renumber.
    return m_user.grade != storage::Grade::Casier && m_user.grade != storage::Grade::Necunoscut;
}

bool ReceiptHistory::mayRemove(const std::optional<HistoryDocument> &doc) const
{
    // Only an admin, and only for a document that exists and is already cancelled.
    return m_user.grade == storage::Grade::Admin && doc && doc->cancelled();
}

std::optional<HistoryDocument> ReceiptHistory::checkRenumber(int64_t idchit)
{
    if (!mayRenumber()) {
        m_ui.error(kModifyTitle, "Nu aveti voie aici!");
        return std::nullopt;
    }
    auto doc = findDocument(m_dataDir, idchit);
    if (!doc) {
        m_ui.error(kModifyTitle, "Nu aveti ce modifica!");
        return std::nullopt;
    }
    if (doc->cancelled()) {
        m_ui.error("Modificare Act", "Aceasta " + doc->docjus + " este anulata!\rNu puteti s-o modificati!");
        return std::nullopt;
    }
    return doc;
}

bool ReceiptHistory::renumber(int64_t idchit, base::Date date, const std::string &series, int64_t number)
{
    const auto doc = checkRenumber(idchit);
    if (!doc)
        return false;
    // The number is checked only after permission and the document have passed checkRenumber.
    if (number <= 0) {
        m_ui.fieldProblem("Numar", "Numar incorect!");
        return false;
    }
    // The same lock and the same check as the collection's: no receipt number stored twice.
    const storage::SeriesLock numbers(m_dataDir, "chitante-" + series, storage::tablePath(m_dataDir, "Chitante.dbf"));
    const engine::Database db;
    // Only receipts are checked for a duplicate series and number. IDCHIT<> keeps the document
    // from matching itself when it is renumbered to its own number.
    if (doc->tip == 'C') {
        auto rs = db.query("SELECT ROL FROM " + storage::quotedTable(m_dataDir, "Chitante.dbf") + " WHERE SERIA=" + base::quoteSql(series)
                           + " AND NR=" + num(number) + " AND IDCHIT<>" + num(idchit));
        if (!rs.isEmpty()) {
            rs.first();
            m_ui.error("Verificare de dubluri",
                       "Mai exista chitanta aceasta la  ROL " + rs.text("ROL")
                           + " !\rContactati Operatorul de ROL sau Administratorul sa va modifice numarul chitantei!");
            return false;
        }
    }
    // The journal details hold the old series, number and date, then the new ones. The update
    // rewrites every row of the document.
    storage::recordChange(m_dataDir,
                          {{storage::journal_op::DocumentRenumbered, std::max<int64_t>(doc->idgos, 0), doc->satul,
                            doc->rol, series, number, base::Decimal::fromInt(doc->suma),
                            doc->seria + " nr." + num(doc->nr) + " / " + doc->datai + " -> " + series + " nr."
                                + num(number) + " / " + date.toString()},
                           false,
                           {storage::tablePath(m_dataDir, "Chitante.dbf")}},
                          [&](storage::JournalEntry &) {
                              db.execute("UPDATE " + storage::quotedTable(m_dataDir, "Chitante.dbf") + " SET DATAI="
                                         + base::quoteSql(date.toString()) + ", SERIA=" + base::quoteSql(series)
                                         + ", NR=" + num(number) + " WHERE IDCHIT=" + num(idchit));
                              return true;
                          });
    return true;
}

bool ReceiptHistory::reprint(int64_t idchit, const TownHall &townHall,
                             const std::function<bool(const ReceiptContent &)> &print)
{
    const auto doc = findDocument(m_dataDir, idchit);
    if (!doc) {
        m_ui.error("Listare chitanta", "Nu aveti ce lista!");
        return false;
    }
    const auto receipt = receiptToPrint(m_ui, m_dataDir, idchit, townHall);
    if (!receipt)
        return false;
    // The reprint is journalled only when print reports success; a cancelled document is noted
    // with "(ANULAT)".
    if (!print(*receipt))
        return false;
    storage::recordChange(m_dataDir,
                          {{storage::journal_op::DocumentReprinted, std::max<int64_t>(doc->idgos, 0), doc->satul, doc->rol,
                            doc->seria, doc->nr, base::Decimal::fromInt(doc->suma),
                            doc->docjus + (doc->cancelled() ? " (ANULAT)" : "")},
                           false},
                          [](storage::JournalEntry &) { return true; });
    return true;
}

bool ReceiptHistory::remove(int64_t idchit)
{
    const auto doc = findDocument(m_dataDir, idchit);
    if (!mayRemove(doc)) {
        // Picks the message by cause: not an admin, an admin with a document that is not
        // cancelled, or no document at all.
        m_ui.error("Stergere Chitanta anulata", m_user.grade != storage::Grade::Admin ? "Nu aveti voie aici!"
                                                : doc ? "Stergeti doar chitante anulate!"
                                                      : "Nu aveti ce sterge!");
        return false;
    }
    if (!m_ui.confirmDestructive("Stergere Chitanta anulata", "Stergeti chitanta anulata?", storage::KindWarning))
        return false;
    // The journal amount is zero, since a cancelled document's rows carry no amounts.
    storage::recordChange(m_dataDir,
                          {{storage::journal_op::DocumentDeleted, std::max<int64_t>(doc->idgos, 0), doc->satul, doc->rol,
                            doc->seria, doc->nr, base::Decimal(), doc->docjus + " ANULAT -> sters"},
                           false,
                           {storage::tablePath(m_dataDir, "Chitante.dbf")}},
                          [&](storage::JournalEntry &) {
                              // Deletes every row of the document from Chitante.dbf; its copy in
                              // ChitAnul.dbf is left in place.
                              engine::Database().execute("DELETE FROM " + storage::quotedTable(m_dataDir, "Chitante.dbf")
                                                         + " WHERE IDCHIT=" + num(idchit));
                              return true;
                          });
    return true;
}

} // namespace kadrela::collections
