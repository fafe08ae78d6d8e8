/*
 * Runs the collection window for one household at a time. open() loads the Gospodar row, takes the
 * household lock when asked, reads the reductions already granted and recomputes the balance,
 * which is also written to the working tables. The cashier then sets amounts on the balance rows,
 * and operate() settles them into a pending receipt, payment order or accounting note grouped per
 * explanation and group. correctLine and reloadCodes adjust that pending document, and confirm()
 * checks and stores it, then reckons the balance again. Every recompute drops the pending
 * document, so an amount or date change needs a new operate() before confirm().
 */
#include "collections/collection.h"

#include "base/file_lock.h"
#include "base/identifiers.h"
#include "base/ini_file.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "collections/claim_add.h"
#include "engine/database.h"
#include "storage/document_numbers.h"
#include "storage/progress_scope.h"
#include "storage/quoted_table.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>
#include <tuple>

namespace kadrela::collections {

using base::Date;

namespace {

const std::string kOperare = "Operare";
const std::string kDetails = "Detalii / Modificari";

// Any kind other than C, N or V is named "O.P.".
std::string docjusOf(char tip)
{
    switch (tip) {
    case 'C': return "CHITANTA";
    case 'N': return "N.C.";
    case 'V': return "VIRAMENT";
    default: return "O.P.";
    }
}

// Accepts only a whole number after trimming: "12a" and an empty text give nothing, while " 12 "
// gives 12.
std::optional<int64_t> wholeNumber(std::string_view raw)
{
    const std::string trimmed = base::trim(raw);
    const std::string_view text = trimmed;
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

} // namespace

std::string collectorSeries(const std::filesystem::path &dataDir, const std::string &collector)
{
    return base::IniFile(storage::settingsIniPath(dataDir)).read(collector, "SERIA");
}

// A CHIT value that is not a number stops with an IniError. A value below 1 is returned as it
// stands, without looking at stored receipts. A blank value, or one of 1 or more, goes to the
// free-number search on Chitante NR and SERIA under the collector's series.
int64_t collectorNextNumber(const std::filesystem::path &dataDir, const std::string &collector)
{
    const std::string text = base::IniFile(storage::settingsIniPath(dataDir)).read(collector, "CHIT");
    if (!base::trim(text).empty()) {
        const auto v = wholeNumber(text);
        if (!v)
            throw base::IniError("Numarul de chitanta al casierului " + collector + " nu este un numar: " + text);
        if (*v < 1)
            return *v;
    }
    // The counter may lag behind the stored receipts (a process stopped between the commit
    // and the counter's move): the number proposed steps over them, as storing does.
    storage::IniNumberCounter counter(storage::settingsIniPath(dataDir), collector, "CHIT");
    const std::string series = collectorSeries(dataDir, collector);
    return storage::nextFreeNumber(
        {dataDir, "chitante-" + series, series, counter, {{storage::tablePath(dataDir, "Chitante.dbf"), "NR", "SERIA"}}});
}

// Each desk owns its working tables, which are removed when it is destroyed.
CollectionDesk::CollectionDesk(std::filesystem::path dataDir, std::filesystem::path applicationDir, int fiscalYear,
                               DeskSettings settings, Collector collector, storage::Interaction &ui)
    : m_dataDir(std::move(dataDir)), m_appDir(std::move(applicationDir)), m_fiscalYear(fiscalYear),
      m_settings(settings), m_collector(std::move(collector)), m_ui(ui),
      m_tables(std::make_unique<BalanceTables>(m_appDir))
{
}

CollectionDesk::~CollectionDesk() = default;

// Unknown IDGOS throws. The previous household's lock is released before the new one is taken; a
// busy household is reported and returns false, with the new household already loaded but not
// reckoned.
bool CollectionDesk::open(int64_t idgos, Date date, bool lock)
{
    auto rs = engine::Database().query("SELECT * FROM " + storage::quotedTable(m_dataDir, "Gospodar.dbf")
                                       + " WHERE IDGOS=" + std::to_string(idgos));
    if (rs.isEmpty())
        throw std::runtime_error("Nu exista gospodaria cu IDGOS " + std::to_string(idgos) + "!");
    rs.first();
    m_household = reg::Household::fromRow(rs);
    m_lock.reset();
    if (lock) {
        try {
            m_lock = std::make_unique<storage::HouseholdLock>(m_dataDir, idgos, m_household.rol);
        } catch (const storage::HouseholdBusy &busy) {
            m_ui.error("Incasari", busy.what());
            return false;
        }
    }
    m_granted = grantedReductions(m_dataDir, idgos, m_fiscalYear);
    m_date = date;
    recompute();
    return true;
}

void CollectionDesk::setDate(Date date)
{
    m_date = date;
    recompute();
}

// Any pending document is discarded, because its lines were settled from the balance that is being
// replaced. The rows of the new balance replace those with typed amounts.
void CollectionDesk::recompute()
{
    m_pending.reset();
    BalanceRules rules;
    rules.naturalPerson = naturalPerson();
    rules.suppressed = suppressed();
    rules.bonus50 = m_settings.bonus50;
    rules.reductionLegal = m_settings.reductionLegal;
    m_balance = computeBalance(m_dataDir, m_household.idgos, m_date, m_fiscalYear, rules, m_granted);
    m_tables->write(m_balance);
}

// A negative amount is first held at DEPLATA, then at the credit: with DEPLATA -50 and DEPOZ 30,
// -80 becomes -50 and then -30. With DEPOZ -10, -5 becomes 0. Positive amounts pass through
// unchanged.
int64_t CollectionDesk::setTaxAmount(size_t row, int64_t amount)
{
    auto &r = m_balance.taxes.at(row);
    if (amount < 0 && amount < r.deplata)
        amount = r.deplata;
    // Only a credit is paid out: a total below 0 that comes of increases paid ahead (a
    // negative MAJOR) is not money held for the household.
    if (amount < 0 && amount < -r.depoz)
        amount = std::min<int64_t>(0, -r.depoz);
    return r.achitat = amount;
}

int64_t CollectionDesk::setClaimAmount(size_t row, int64_t amount)
{
    auto &r = m_balance.claims.at(row);
    // An amount larger in size than DEPLATA takes DEPLATA, sign included: with DEPLATA 40, -60
    // becomes 40.
    if (amount != 0 && std::llabs(amount) > std::llabs(r.deplata))
        amount = r.deplata;
    return r.achitat = amount;
}

int64_t CollectionDesk::setDebitAmount(size_t row, int64_t amount)
{
    auto &r = m_balance.debits.at(row);
    if (amount < 0 && amount < r.deplata)
        amount = r.deplata;
    return r.achitat = amount;
}

int64_t CollectionDesk::toggleAmount(Grid grid, size_t row)
{
    // Switches between taking the whole DEPLATA and nothing; any other amount becomes DEPLATA.
    auto flip = [](auto &r) { return r.achitat = r.achitat == r.deplata ? 0 : r.deplata; };
    switch (grid) {
    case Grid::Taxes: return flip(m_balance.taxes.at(row));
    case Grid::Claims: return flip(m_balance.claims.at(row));
    case Grid::Debits: return flip(m_balance.debits.at(row));
    }
    return 0;
}

void CollectionDesk::setDebitGroup(size_t row, const std::string &grupa) { m_balance.debits.at(row).grupa = grupa; }

// Signed total of all typed amounts, so a receipt part and a payout part cancel.
int64_t CollectionDesk::documentValue() const
{
    int64_t sum = 0;
    for (const auto &r : m_balance.taxes)
        sum += r.achitat;
    for (const auto &r : m_balance.claims)
        sum += r.achitat;
    for (const auto &r : m_balance.debits)
        sum += r.achitat;
    return sum;
}

// A group without a CODCL row gets an empty code, which checkConfirmation later refuses.
std::string CollectionDesk::codeOf(const std::string &grupa) const
{
    auto rs = engine::Database().query("SELECT CODCLF, CODCLJ FROM " + storage::quotedTable(m_dataDir, "CODCL.dbf")
                                       + " WHERE GRUPA=" + base::quoteSql(grupa));
    if (rs.isEmpty())
        return "";
    rs.first();
    return rs.text(naturalPerson() ? "CODCLF" : "CODCLJ");
}

const PendingDocument *CollectionDesk::operate()
{
    m_pending.reset();
    int64_t in = 0, out = 0;
    // Sizes are summed per direction. 100 in and -100 out make an accounting note, 100 and -40 are
    // refused because the note would not close at 0, and -40 alone makes a payment order.
    auto count = [&](int64_t a) { (a > 0 ? in : out) += std::llabs(a); };
    for (const auto &r : m_balance.taxes)
        count(r.achitat);
    for (const auto &r : m_balance.claims)
        count(r.achitat);
    for (const auto &r : m_balance.debits)
        count(r.achitat);
    if (in + out == 0) {
        m_ui.error(kOperare, "Nu aveti nimic operat!");
        return nullptr;
    }
    if (in != 0 && out != 0 && in != out) {
        m_ui.error(kOperare, "Nota contabila nu se inchide cu 0!");
        return nullptr;
    }
    const DocumentKind kind = (in && out) ? DocumentKind::AccountingNote
                              : out       ? DocumentKind::PaymentOrder
                                          : DocumentKind::Receipt;
    // The kind's character value is the TIP of every line and chooses its DOCJUS.
    const char tip = static_cast<char>(kind);

    auto doc = std::make_unique<PendingDocument>();
    doc->settlement = settle(m_balance, m_date, m_fiscalYear, kind, suppressed());

    // The lines summed by group, explanation and kind, in the order DENUM, GRUPA, TIP.
    std::map<std::tuple<std::string, std::string>, LineAmounts> sums;
    // The map key orders the lines by DENUM, then GRUPA, and adds the amounts of settled lines
    // that share both.
    for (const auto &line : doc->settlement.lines)
        sums[{line.denum, line.grupa}] += line.amounts;
    if (sums.empty()) {
        m_ui.error(kOperare, "Nu ati facut nici o operatiune!\rNu aveti ce opera...");
        return nullptr;
    }
    // Only a receipt carries the collector's series and proposed number; other kinds keep a blank
    // series and 0.
    doc->series = kind == DocumentKind::Receipt ? collectorSeries(m_dataDir, m_collector.name) : "";
    doc->number = kind == DocumentKind::Receipt ? collectorNextNumber(m_dataDir, m_collector.name) : 0;
    for (const auto &[key, amounts] : sums) {
        DocumentLine line;
        line.denum = std::get<0>(key);
        line.grupa = std::get<1>(key);
        line.tip = tip;
        line.docjus = docjusOf(tip);
        line.seria = doc->series;
        line.nr = doc->number;
        line.codclas = codeOf(line.grupa);
        line.amounts = amounts;
        doc->lines.push_back(std::move(line));
    }
    doc->totalTyped = documentValue();
    doc->date = m_date;
    doc->payer = m_household.numep;
    m_pending = std::move(doc);
    return m_pending.get();
}

bool CollectionDesk::correctLine(size_t index, const LineAmounts &values)
{
    if (!m_pending || m_pending->lines.empty()) {
        m_ui.error(kDetails, "Nu aveti ce modifica!");
        return false;
    }
    // at() throws for an index outside the pending lines.
    auto &line = m_pending->lines.at(index);
    // Only groups with a non-blank CODCLF, the tax groups, can be corrected here.
    auto rs = engine::Database().query("SELECT CODCLF FROM " + storage::quotedTable(m_dataDir, "CODCL.dbf")
                                       + " WHERE GRUPA=" + base::quoteSql(line.grupa) + " AND CODCLF<>\"\"");
    if (rs.isEmpty()) {
        m_ui.error(kDetails, "De aici puteti modifica numai impozitele!\r"
                             "Pentru alte taxe si amenzi, folositi butonul \"Modificare taxa / amenda\"\r"
                             "sau verificati daca ati trecut conturile la impozite !");
        return false;
    }
    // The new split must keep the line's total, so money only moves between the parts of one line.
    if (values.total() != line.total()) {
        m_ui.error(kDetails, "Suma totala incasata trebuie sa fie " + std::to_string(line.total()) + "!\rAcum aveti suma "
                                 + std::to_string(values.total()) + ". Mai studiati problema...");
        return false;
    }
    // Only the chosen line changes; the balances already worked out stay as they are.
    line.amounts = values;
    return true;
}

void CollectionDesk::reloadCodes()
{
    if (!m_pending)
        return;
    for (auto &line : m_pending->lines)
        line.codclas = codeOf(line.grupa);
}

void CollectionDesk::cancel() { m_pending.reset(); }

// The balance is recomputed only after a successful insert, which also drops any pending document.
std::optional<int64_t> CollectionDesk::addClaim(reg::ClaimForm &form)
{
    const reg::ClaimHousehold h{m_household.idgos, m_household.satul, m_household.rol};
    const auto iddat = addDeskClaim(m_dataDir, h, form, m_ui);
    if (iddat)
        recompute();
    return iddat;
}

bool CollectionDesk::checkConfirmation(const Confirmation &choice, char kind)
{
    const base::IniFile ini(storage::settingsIniPath(m_dataDir));
    if (auto closed = ini.find("VARIABILE", "ANINCHIS")) {
        const auto year = wholeNumber(*closed);
        // A year recorded as closed refuses every document dated in it or an earlier year. A value
        // that is not a number skips this check.
        if (year && *year >= m_pending->date.year()) {
            m_ui.error("Memorare chitanta",
                       "Anul " + base::trim(*closed) + " este inchis!\rNu mai puteti lucra in el! Adios...");
            return false;
        }
    }
    if (choice.number == 0) {
        m_ui.fieldProblem("NumarC", "Numar incorect!");
        return false;
    }
    if (base::Squeeze(choice.payer).empty()) {
        m_ui.fieldProblem("PlatitorE", "Nu ati scris Platitorul!");
        return false;
    }
    for (const auto &line : m_pending->lines)
        if (base::trim(line.codclas).empty()) {
            m_ui.fieldProblem("FCHITGrid", "Nu aveti Contul la " + line.grupa
                                               + "!\rApasati pe butonul Coduri clasificare si adaugati-l!");
            return false;
        }
    // The number proposed is only shown: the receipt takes the collector's next free number
    // when it is stored. A number typed over it is checked here and again when storing.
    if (kind == 'C' && !choice.virament && choice.number != m_pending->number) {
        const storage::ProgressScope progress(m_ui, "Verific dubluri la chitanta...");
        return !refuseDuplicate(m_pending->series, choice.number);
    }
    return true;
}

// Returns true, after naming the ROL that holds it, when a receipt with this series and number
// already exists.
bool CollectionDesk::refuseDuplicate(const std::string &series, int64_t number)
{
    auto rs = engine::Database().query("SELECT ROL FROM " + storage::quotedTable(m_dataDir, "Chitante.dbf") + " WHERE SERIA="
                                       + base::quoteSql(series) + " AND NR=" + std::to_string(number));
    if (rs.isEmpty())
        return false;
    rs.first();
    m_ui.error("Verificare de dubluri",
               "Mai exista chitanta aceasta la  ROL " + rs.text("ROL")
                   + " !\rContactati Operatorul de ROL sau Administratorul sa va modifice numarul chitantei!");
    return true;
}

// Must follow a successful operate(), or it throws. A refused check or a failed store leaves the
// pending document in place for another try.
std::optional<StoredDocument> CollectionDesk::confirm(const Confirmation &choice)
{
    if (!m_pending)
        throw std::logic_error("confirm() without a pending document");
    const char kind = static_cast<char>(m_pending->settlement.kind);
    if (!checkConfirmation(choice, kind))
        return std::nullopt;
    const std::optional<StoredDocument> stored = store(choice);
    if (!stored)
        return std::nullopt;
    // The document is stored: what follows only reckons the balance again, and its failure
    // (a full disk for the working tables) is a warning after the success. Until the
    // household is opened again nothing is offered for payment.
    try {
        m_granted = grantedReductions(m_dataDir, m_household.idgos, m_fiscalYear);
        recompute();
    } catch (const std::exception &e) {
        m_pending.reset();
        m_balance = Balance{};
        m_ui.message("Memorare document",
                     "Documentul a fost memorat cu numarul " + std::to_string(stored->number)
                         + ", dar soldul nu a putut fi recalculat:\r" + e.what() + "\rDeschideti din nou gospodaria.",
                     storage::ButtonOk, storage::KindWarning);
    }
    return stored;
}

} // namespace kadrela::collections
