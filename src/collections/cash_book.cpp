/*
 * Builds the cash register book from two sources: the receipts and payment orders stored in
 * Chitante, folded into one signed line per day and collector, and the operations typed by hand in
 * RegCasa, which CashBook adds, changes and deletes. cashBookLines merges both into one ordered
 * list, and cashBookPeriod (with cashBookDay as a one-day period) filters it, totals it and
 * reconciles the daily lines against the parts of the Chitante rows of the same days.
 * reconciliationText turns that result into the sentence the window shows. Each CashBook change
 * runs one statement on RegCasa after the grade and field checks, and refusals are reported
 * through the Interaction.
 */
#include "collections/cash_book.h"

#include "base/identifiers.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "engine/transaction.h"
#include "storage/journal.h"
#include "storage/quoted_table.h"
#include "storage/settings_store.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace kadrela::collections {

namespace {

std::string num(int64_t v) { return std::to_string(v); }

int64_t whole(const engine::ResultSet &rs, std::string_view field)
{
    return static_cast<int64_t>(std::llround(rs.number(field)));
}

// Receipts and payment orders pass through the cash desk; accounting notes and transfers do not.
bool throughCashDesk(const std::string &tip) { return tip == "C" || tip == "O"; }

} // namespace

// The daily lines come first, one per day and collector; then the RegCasa rows follow, each with
// its own IDRC. The sort at the end interleaves them.
std::vector<CashBookLine> cashBookLines(const std::filesystem::path &dataDir)
{
    const engine::Database db;
    // Keyed by day and then collector, so the map already walks the daily lines in book order.
    std::map<std::pair<base::Date, std::string>, int64_t> daily;
    auto rs = db.query("SELECT DATAI, INCANUME, TIP, TOTAL FROM " + storage::quotedTable(dataDir, "Chitante.dbf"));
    for (rs.first(); !rs.eof(); rs.next()) {
        // Only TIP "C" and "O" rows make daily lines; a row of any other TIP, a blank one
        // included, is left out of the book.
        if (!throughCashDesk(rs.text("TIP")))
            continue;
        // A row without DATAI is filed under a default-constructed Date. TOTAL values are added as
        // stored, so a payment order stored with a negative total lowers the day's net.
        daily[{rs.date("DATAI").value_or(base::Date()), rs.text("INCANUME")}] += whole(rs, "TOTAL");
    }
    // A negative net becomes a payment of its absolute value: TOTALs 120 and -200 give -80, shown
    // as PLATIT 80 and INCASAT 0. A net of 0 still makes a line, with both columns 0.
    std::vector<CashBookLine> out;
    for (const auto &[key, net] : daily)
        out.push_back({-1, key.first, "Centralizator zilnic", net < 0 ? -net : 0, net < 0 ? 0 : net, key.second});
    auto manual = db.query("SELECT IDRC, DATAI, DOCJUS, PLATIT, INCASAT, INCANUME FROM " + storage::quotedTable(dataDir, "RegCasa.dbf"));
    for (manual.first(); !manual.eof(); manual.next())
        out.push_back({whole(manual, "IDRC"), manual.date("DATAI").value_or(base::Date()), manual.text("DOCJUS"),
                       whole(manual, "PLATIT"), whole(manual, "INCASAT"), manual.text("INCANUME")});
    // stable_sort keeps the insertion order among equal keys, so a daily line stays ahead of the
    // manual lines of the same day and collector.
    std::stable_sort(out.begin(), out.end(), [](const CashBookLine &a, const CashBookLine &b) {
        if (a.date != b.date)
            return a.date < b.date;
        return a.incanume < b.incanume;
    });
    return out;
}

namespace {
// Blank values are dropped, so an empty INCANUME or DOCJUS never appears in a list.
std::vector<std::string> distinctTexts(const std::filesystem::path &dataDir, std::string_view file, const char *field)
{
    auto rs = engine::Database().query(std::string("SELECT DISTINCT ") + field + " FROM " + storage::quotedTable(dataDir, file)
                                       + " ORDER BY " + field);
    std::vector<std::string> out;
    // isEmpty is tested before eof so that an empty table is never stepped through.
    for (rs.first(); !rs.isEmpty() && !rs.eof(); rs.next())
        if (auto v = rs.text(field); !v.empty())
            out.push_back(std::move(v));
    return out;
}
} // namespace

std::vector<std::string> cashBookCollectors(const std::filesystem::path &dataDir)
{
    return distinctTexts(dataDir, "Chitante.dbf", "INCANUME");
}

std::vector<std::string> cashBookTexts(const std::filesystem::path &dataDir)
{
    return distinctTexts(dataDir, "RegCasa.dbf", "DOCJUS");
}

CashBookDay cashBookDay(const std::filesystem::path &dataDir, base::Date date, const std::optional<std::string> &collector)
{
    return cashBookPeriod(dataDir, date, date, collector);
}

// Every line dated before `first` only feeds the brought-forward balance. Lines from `first` to
// `last`, both days included, are listed and totalled, and lines after `last` are ignored. The
// whole book is read on each call.
CashBookDay cashBookPeriod(const std::filesystem::path &dataDir, base::Date first, base::Date last,
                           const std::optional<std::string> &collector)
{
    CashBookDay out;
    out.date = first;
    out.last = last;
    for (auto &line : cashBookLines(dataDir)) {
        if (collector && line.incanume != *collector)
            continue;
        if (line.date < first) {
            out.broughtForward += line.incasat - line.platit;
        } else if (!(last < line.date)) {
            out.totalIn += line.incasat;
            out.totalOut += line.platit;
            // Only the centralizer lines enter the reconciliation; manual RegCasa operations have
            // no Chitante rows to match.
            if (!line.manual())
                out.dailyLinesNet += line.incasat - line.platit;
            out.lines.push_back(std::move(line));
        }
    }
    // Brought forward 500, in 200 and out 50 give 650 to carry.
    out.carried = out.totalIn + out.broughtForward - out.totalOut;

    // The other side of the reconciliation, read apart from the daily lines: the rows'
    // parts, of every kind but the accounting notes and the transfers.
    std::string where = "DATAI>=" + base::quoteSql(first.toString()) + " AND DATAI<=" + base::quoteSql(last.toString())
                        + " AND NOT (TIP=\"N\" OR TIP=\"V\")";
    // With a collector, both sides of the reconciliation are limited to that collector's rows.
    if (collector)
        where += " AND INCANUME=" + base::quoteSql(*collector);
    auto rs = engine::Database().query("SELECT RESTANTA, MAJOREST, DEPOZIT, CURENT, MAJOR, REDUCERE FROM "
                                       + storage::quotedTable(dataDir, "Chitante.dbf") + " WHERE " + where);
    // Each row counts by its parts, with the reduction subtracted. RESTANTA 100, MAJOREST 5,
    // DEPOZIT 0, CURENT 200, MAJOR 3 and REDUCERE 20 count 288, whatever its TOTAL says.
    for (rs.first(); !rs.eof(); rs.next())
        out.storedDocumentsNet += whole(rs, "RESTANTA") + whole(rs, "MAJOREST") + whole(rs, "DEPOZIT")
                                  + whole(rs, "CURENT") + whole(rs, "MAJOR") - whole(rs, "REDUCERE");
    return out;
}

// One date is named for a single day and a range for a period. The difference is stored minus
// daily: daily 300 and stored 320 report 20.
std::string reconciliationText(const CashBookDay &day)
{
    const std::string when = day.last == day.date ? "din " + day.date.toString()
                                                  : "din " + day.date.toString() + " - " + day.last.toString();
    if (day.reconciled())
        return "Centralizatoarele zilnice (" + num(day.dailyLinesNet) + " lei) corespund chitantelor memorate " + when
               + ".";
    return "ATENTIE: centralizatoarele zilnice insumeaza " + num(day.dailyLinesNet) + " lei, chitantele memorate "
           + when + " insumeaza " + num(day.storedDocumentsNet) + " lei (diferenta "
           + num(day.storedDocumentsNet - day.dailyLinesNet) + " lei)!";
}

CashBook::CashBook(std::filesystem::path dataDir, std::string user, storage::Grade grade, storage::Interaction &ui)
    : m_dataDir(std::move(dataDir)), m_user(std::move(user)), m_grade(grade), m_ui(ui)
{
}

// Works on the caller's copy: DOCJUS is squeezed in place so that the stored text is the squeezed
// one. A zero or negative amount is refused, because the direction comes from `payment`, not from
// the sign.
bool CashBook::check(CashOperation &op)
{
    op.docjus = base::Squeeze(op.docjus);
    if (op.docjus.empty()) {
        m_ui.fieldProblem("DocJus", "Lipseste Documentul justificativ!");
        return false;
    }
    if (op.amount <= 0) {
        m_ui.fieldProblem("Suma", "Lipseste Suma!");
        return false;
    }
    return true;
}

// Looks only in RegCasa, so the -1 of a daily line is never found.
std::optional<CashBookLine> CashBook::find(int64_t idrc) const
{
    auto rs = engine::Database().query("SELECT IDRC, DATAI, DOCJUS, PLATIT, INCASAT, INCANUME FROM "
                                       + storage::quotedTable(m_dataDir, "RegCasa.dbf") + " WHERE IDRC=" + num(idrc));
    if (rs.isEmpty())
        return std::nullopt;
    rs.first();
    return CashBookLine{idrc, rs.date("DATAI").value_or(base::Date()), rs.text("DOCJUS"), whole(rs, "PLATIT"),
                        whole(rs, "INCASAT"), rs.text("INCANUME")};
}

// An IDRC is taken from the settings counter only after the checks pass, so a refused operation
// uses up no identifier.
std::optional<int64_t> CashBook::add(const CashOperation &typed)
{
    CashOperation op = typed;
    if (!check(op))
        return std::nullopt;
    // One column gets the amount and the other 0: a payment of 50 stores PLATIT 50 and INCASAT 0.
    // The user of this CashBook becomes INCANUME.
    const int64_t idrc = base::IdentifierAllocator(storage::settingsIniPath(m_dataDir)).allocate("SERVER", "IDRC");
    // The typed text goes into the statement quoted: a quote or a keyword in it is only text.
    engine::Database().execute("INSERT INTO " + storage::quotedTable(m_dataDir, "RegCasa.dbf")
                               + " (IDRC, DATAI, DOCJUS, PLATIT, INCASAT, INCANUME) VALUES (" + num(idrc) + ", "
                               + base::quoteSql(op.date.toString()) + ", " + base::quoteSql(op.docjus) + ", "
                               + num(op.payment ? op.amount : 0) + ", " + num(op.payment ? 0 : op.amount) + ", "
                               + base::quoteSql(m_user) + ")");
    return idrc;
}

// Admin and OperatorDeRol may change operations; every other grade is refused.
bool mayModifyCashOperations(storage::Grade grade)
{
    return grade == storage::Grade::Admin || grade == storage::Grade::OperatorDeRol;
}

bool mayRemoveCashOperations(storage::Grade grade) { return grade != storage::Grade::Casier; }

// Checks run in order: first the grade, then a daily line (negative IDRC), then an empty grid or a
// row no longer in RegCasa. The first refusal is shown and ends the check.
bool CashBook::checkModify(std::optional<int64_t> idrc) const
{
    if (!mayModifyCashOperations(m_grade)) {
        m_ui.fieldProblem(ModifyCashOperationButton, "Nu aveti ce cauta aici!");
        return false;
    }
    if (idrc && *idrc < 0) {
        m_ui.error("Registru de Casa", "Nu puteti modifica decat operatiunile introduse manual!");
        return false;
    }
    if (!idrc || !find(*idrc)) {
        m_ui.error("Registru de Casa", "Nu aveti ce modifica!");
        return false;
    }
    return true;
}

// checkModify runs again here, so calling modify directly still keeps the grade and line rules.
// INCANUME is not rewritten, so the operation keeps its original collector.
bool CashBook::modify(int64_t idrc, const CashOperation &typed)
{
    if (!checkModify(idrc))
        return false;
    CashOperation op = typed;
    if (!check(op))
        return false;
    engine::Database().execute("UPDATE " + storage::quotedTable(m_dataDir, "RegCasa.dbf") + " SET DATAI="
                               + base::quoteSql(op.date.toString()) + ", DOCJUS=" + base::quoteSql(op.docjus)
                               + ", PLATIT=" + num(op.payment ? op.amount : 0) + ", INCASAT="
                               + num(op.payment ? 0 : op.amount) + " WHERE IDRC=" + num(idrc));
    return true;
}

// The same order as checkModify, but only the Casier grade is refused.
bool CashBook::checkRemove(std::optional<int64_t> idrc) const
{
    if (!mayRemoveCashOperations(m_grade)) {
        m_ui.fieldProblem(RemoveCashOperationButton, "Nu aveti ce cauta aici!");
        return false;
    }
    if (idrc && *idrc < 0) {
        m_ui.error("Registru de Casa", "Nu puteti sterge linia selectata!");
        return false;
    }
    if (!idrc || !find(*idrc)) {
        m_ui.error("Registru de Casa", "Nu aveti ce sterge!");
        return false;
    }
    return true;
}

bool CashBook::remove(std::optional<int64_t> idrc)
{
    if (!checkRemove(idrc))
        return false;
    // The row is read again to show its DOCJUS in the question. If it is gone, or the user
    // declines, nothing is deleted.
    const auto line = find(*idrc);
    if (!line || !m_ui.confirmDestructive("Stergere Operatiune", "Stergem operatiunea " + line->docjus + " ?"))
        return false;
    engine::Database().execute("DELETE FROM " + storage::quotedTable(m_dataDir, "RegCasa.dbf") + " WHERE IDRC=" + num(*idrc));
    return true;
}

} // namespace kadrela::collections
