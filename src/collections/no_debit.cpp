// Payments without debit: the lines, the checks of "&Opereaza" and the storing.

#include "collections/no_debit.h"

#include "base/codes.h"
#include "base/identifiers.h"
#include "base/ini_file.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "storage/document_numbers.h"
#include "storage/journal.h"
#include "storage/quoted_table.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <set>

namespace kadrela::collections {

namespace {

std::string num(int64_t v) { return std::to_string(v); }

} // namespace

// Only peeks at the counter, for display. The number is taken by store under the series lock, so
// it can differ from the one shown.
int64_t nextPaymentOrderNumber(const std::filesystem::path &dataDir)
{
    return base::IdentifierAllocator(storage::settingsIniPath(dataDir)).peek("SERVER", "OP");
}

NoDebitDocument::NoDebitDocument(std::filesystem::path dataDir, Collector collector, storage::Interaction &ui)
    : m_dataDir(std::move(dataDir)), m_collector(std::move(collector)), m_ui(ui)
{
    // Fills the shown series and number from the start, as for a receipt.
    setKind(NoDebitKind::Receipt);
}

// Shown values are read again on every call. store also calls this afterwards to show the next
// number.
void NoDebitDocument::setKind(NoDebitKind kind)
{
    m_kind = kind;
    if (kind == NoDebitKind::Receipt) {
        m_seriesShown = collectorSeries(m_dataDir, m_collector.name);
        m_numberShown = collectorNextNumber(m_dataDir, m_collector.name);
    } else {
        m_seriesShown.clear();
        m_numberShown = nextPaymentOrderNumber(m_dataDir);
    }
}

std::string NoDebitDocument::seriesLabel() const
{
    return m_kind == NoDebitKind::Receipt ? "Chitanta seria" : "O.P. seria";
}

void NoDebitDocument::setTitular(const std::string &name)
{
    // Overwrites the payer on every change of holder, so a payer typed earlier is lost.
    m_titular = name;
    payer = name;
}

// The set drops duplicates and gives the groups sorted. Rows of TIP "I" and empty groups are left
// out.
std::vector<std::string> NoDebitDocument::claims() const
{
    std::set<std::string> groups;
    auto rs = engine::Database().query("SELECT GRUPA FROM " + storage::quotedTable(m_dataDir, "CODCL.dbf") + " WHERE TIP<>\"I\"");
    for (rs.first(); !rs.isEmpty() && !rs.eof(); rs.next())
        if (!rs.text("GRUPA").empty())
            groups.insert(rs.text("GRUPA"));
    return {groups.begin(), groups.end()};
}

// The amount is checked before the group, so only the first problem is reported. A refused line
// does not use up an nrcrt.
bool NoDebitDocument::addLine(const std::string &grupa, const std::string &details, int64_t amount)
{
    if (amount <= 0) {
        m_ui.fieldProblem("Suma", "Nu ati trecut suma!");
        return false;
    }
    const std::string claim = base::trim(grupa);
    if (claim.empty()) {
        m_ui.fieldProblem("Grupa", "Nu ales grupa!");
        return false;
    }
    NoDebitLine line;
    // nrcrt only grows: removing a line or storing does not reset it, so numbers are never reused
    // within one document.
    line.nrcrt = m_nextNrcrt++;
    line.grupa = claim;
    line.denum = base::trim(details);
    line.amount = amount;
    line.legalPerson = legalPerson;
    // The first CODCL row of the group gives the code. With no row, codclas stays empty and the
    // line is still added.
    auto rs = engine::Database().query("SELECT CODCLF, CODCLJ FROM " + storage::quotedTable(m_dataDir, "CODCL.dbf")
                                       + " WHERE GRUPA=" + base::quoteSql(claim));
    if (!rs.isEmpty()) {
        rs.first();
        line.codclas = rs.text(legalPerson ? "CODCLJ" : "CODCLF");
    }
    m_lines.push_back(std::move(line));
    return true;
}

bool NoDebitDocument::removeLine(size_t index)
{
    // One message covers both an empty list and an index past the end.
    if (m_lines.empty() || index >= m_lines.size()) {
        m_ui.fieldProblem("Grid", "Nu aveti ce sterge!");
        return false;
    }
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

int64_t NoDebitDocument::total() const
{
    int64_t t = 0;
    for (const auto &l : m_lines)
        t += l.amount;
    return t;
}

// Each check reports through the interaction and stops at the first failure. The lines are kept so
// the user can correct and retry.
std::optional<StoredNoDebit> NoDebitDocument::store()
{
    if (m_lines.empty()) {
        m_ui.fieldProblem("Grid", "Nu aveti nimic pe chitanta!");
        return std::nullopt;
    }
    const std::string titular = base::Squeeze(m_titular);
    if (titular.empty()) {
        m_ui.fieldProblem("NUMEP", "Nu ati specificat Titularul!");
        return std::nullopt;
    }
    const std::string code = base::trim(cnp);
    // An empty code is accepted. A code that is given is checked as CUI or CNP by the document's
    // person kind, not by each line's.
    if (!code.empty() && !(legalPerson ? base::ValidCUI(code) : base::validCnp(code))) {
        m_ui.fieldProblem("CNP", "C.N.P. incorect!");
        return std::nullopt;
    }
    const std::string adresa = base::Squeeze(address);
    if (adresa.empty()) {
        m_ui.fieldProblem("Adresa", "Lipseste adresa!");
        return std::nullopt;
    }
    const std::string platitor = base::Squeeze(payer);
    if (platitor.empty()) {
        m_ui.fieldProblem("Platitor", "Lipseste numele platitorului!");
        return std::nullopt;
    }

    StoredNoDebit out;
    out.kind = m_kind;
    const bool receipt = m_kind == NoDebitKind::Receipt;
    const auto ini = storage::settingsIniPath(m_dataDir);
    // The IDCHIT is allocated before any number is taken. Every line of the document carries it.
    out.idchit = base::IdentifierAllocator(ini).allocate("SERVER", "IDCHIT");

    // A payment out carries the sign of a payment order: the cash book subtracts it.
    const int64_t sign = receipt ? 1 : -1;
    // Called by storeWithNextNumber with the number it took. All lines go into one multi-row
    // INSERT. IDGOS and IDANUL are -1, SATUL and ROL empty, and the arrears, increase and deposit
    // columns 0. CURENT and TOTAL both carry the signed amount. Example: a payment with lines of
    // 30 and 20 stores -30 and -20, and the journal gets -50.
    const auto insert = [&](int64_t number, storage::JournalEntry &entry) {
        std::string rows;
        int64_t total = 0;
        for (const auto &l : m_lines) {
            const int64_t amount = sign * l.amount;
            total += amount;
            rows += rows.empty() ? "(" : ", (";
            rows += num(out.idchit) + ", -1, -1, " + base::quoteSql(out.series) + ", " + num(number) + ", "
                    + base::quoteSql(date.toString()) + ", \"\", \"\", " + base::quoteSql(l.grupa) + ", "
                    + base::quoteSql(l.denum) + ", " + base::quoteSql(l.codclas) + ", " + base::quoteSql(titular) + ", "
                    + base::quoteSql(code) + ", " + base::quoteSql(adresa) + ", "
                    + base::quoteSql(l.legalPerson ? "J" : "F") + ", " + base::quoteSql(platitor) + ", "
                    + base::quoteSql(m_collector.name) + ", " + base::quoteSql(m_collector.identity) + ", 0, 0, 0, "
                    + num(amount) + ", 0, 0, " + num(amount) + ", " + base::quoteSql(receipt ? "C" : "O") + ")";
        }
        engine::Database().execute(
            "INSERT INTO " + storage::quotedTable(m_dataDir, "Chitante.dbf")
            + " (IDCHIT, IDGOS, IDANUL, SERIA, NR, DATAI, SATUL, ROL, GRUPA, DENUM, CODCLAS, NUMEP, CNP, ADRESA, TIPF,"
              " PLATNUME, INCANUME, LEGITIMA, RESTANTA, MAJOREST, DEPOZIT, CURENT, MAJOR, REDUCERE, TOTAL, TIP) VALUES "
            + rows);
        entry.series = out.series;
        entry.amount = base::Decimal::fromInt(total);
        entry.details = std::string("Fara debit, TIP ") + (receipt ? "C" : "O") + ", IDCHIT " + num(out.idchit) + ", "
                        + num(static_cast<int64_t>(m_lines.size())) + " linii, platitor " + platitor;
    };

    // The number is taken only now, written into every line, and stored with them under
    // the series' lock in one transaction: receipts share the collector's series with the
    // collections, payment orders the shared counter OP.
    out.series = receipt ? collectorSeries(m_dataDir, m_collector.name) : std::string(" - ");
    // Receipts count in the collector's own section under CHIT, payment orders in SERVER under OP.
    storage::IniNumberCounter counter(ini, receipt ? m_collector.name : std::string("SERVER"), receipt ? "CHIT" : "OP");
    const storage::DocumentSeries series{m_dataDir, (receipt ? "chitante-" : "plati-") + out.series, out.series, counter,
                                         {{storage::tablePath(m_dataDir, "Chitante.dbf"), "NR", "SERIA"}}};
    out.number = storage::storeWithNextNumber(series, m_ui, {{storage::journal_op::DocumentStored, 0, "", "", "", 0, std::nullopt, ""}}, insert);
    // Reached only after a successful store. A throw leaves the lines in place. Refreshing the
    // kind shows the next number.
    m_lines.clear();
    setKind(m_kind);
    return out;
}

} // namespace kadrela::collections
