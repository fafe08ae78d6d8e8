/*
 * Builds the cash desk's period lists from the Chitante receipts, from RegCasa payments and from
 * the cash book. periodLines reads every Chitante row and filters by date, document letter and
 * collector in memory. Lists are written either by filling a program template through fillTemplate
 * (REGCASA, MODCONTOT, CHITRAM, LISTPLAT), or cell by cell with SheetWriter through writeHead or
 * writeDocumentSummary. The summaries by claim or account describe their columns as ColumnSets
 * plus a setOf chooser. Every list returns ListTotals: the file plus named sums for the caller to
 * show.
 */
#include "reports/cash_desk_lists.h"

#include "base/groups.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "collections/cash_book.h"
#include "engine/database.h"
#include "reports/export_xls_model.h"
#include "reports/row_source.h"
#include "storage/codes.h"
#include "storage/schema.h"
#include "storage/settings_store.h"
#include "storage/xls_templates.h"
#include "xls/xl_writer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <tuple>

namespace kadrela::reports {

namespace {

using collections::CashBookDay;
using collections::cashBookDay;
using collections::cashBookPeriod;

int64_t whole(const engine::ResultSet &rs, std::string_view field)
{
    // Amounts are held in whole lei, and the field is rounded to the nearest integer.
    return static_cast<int64_t>(std::llround(rs.number(field)));
}

// One Chitante row of the period.
struct Line {
    int64_t idchit = 0;
    char tip = 'C';
    std::string seria;
    int64_t nr = 0;
    base::Date date;
    std::string satul, rol, numep, grupa, codclas, tipf, incanume;
    int64_t restanta = 0, majorest = 0, depozit = 0, curent = 0, major = 0, reducere = 0, total = 0;
};

// `kinds` lists the accepted TIP letters, e.g. "COV". Both ends of the period are included. The
// collector match compares INCANUME exactly, without trimming.
std::vector<Line> periodLines(const std::filesystem::path &dataDir, base::Date from, base::Date to,
                              std::string_view kinds, const std::optional<std::string> &collector)
{
    auto rs = engine::Database().query(
        "SELECT IDCHIT, TIP, SERIA, NR, DATAI, SATUL, ROL, NUMEP, GRUPA, CODCLAS, TIPF, INCANUME, RESTANTA, MAJOREST, DEPOZIT,"
        " CURENT, MAJOR, REDUCERE, TOTAL FROM "
        + base::quoteSql(storage::tablePath(dataDir, "Chitante.dbf")));
    std::vector<Line> out;
    for (rs.first(); !rs.eof(); rs.next()) {
        const std::string tip = rs.text("TIP");
        // A blank TIP counts as 'C', so such rows pass every filter that takes receipts.
        const char kind = tip.empty() ? 'C' : tip[0];
        const auto date = rs.date("DATAI");
        // Rows without a valid DATAI are dropped before any other test.
        if (!date || *date < from || to < *date || kinds.find(kind) == std::string_view::npos)
            continue;
        if (collector && rs.text("INCANUME") != *collector)
            continue;
        // The braced values follow the order of Line's fields; a field added to Line must be added
        // here in the same place.
        out.push_back({whole(rs, "IDCHIT"), kind, rs.text("SERIA"), whole(rs, "NR"), *date, rs.text("SATUL"), rs.text("ROL"), rs.text("NUMEP"),
                       rs.text("GRUPA"), rs.text("CODCLAS"), rs.text("TIPF"), rs.text("INCANUME"), whole(rs, "RESTANTA"),
                       whole(rs, "MAJOREST"), whole(rs, "DEPOZIT"), whole(rs, "CURENT"), whole(rs, "MAJOR"),
                       whole(rs, "REDUCERE"), whole(rs, "TOTAL")});
    }
    return out;
}

struct Labels {
    std::string townHall, accountant;
};

Labels labels(const std::filesystem::path &dataDir)
{
    storage::SettingsStore settings;
    settings.load(dataDir);
    // The town hall and accountant come from the PrimariaLab and ContabilLab settings.
    return {settings.text("PrimariaLab"), settings.text("ContabilLab")};
}

std::string periodText(base::Date from, base::Date to) { return from.toString() + " - " + to.toString(); }

FieldValue money(int64_t v) { return lei(v); }

// A list from one of the program's templates, written to `file`.
void fillTemplate(const ListContext &c, std::string_view name, const std::vector<std::pair<std::string, std::string>> &markers,
                  const std::vector<std::pair<std::string, base::Decimal>> &numbers, MemoryRows &rows,
                  const std::filesystem::path &file)
{
    // An empty path means the template could not be prepared, and the list stops with a message.
    const auto templateFile = storage::prepareTemplate(name, c.dataDir, c.applicationDir);
    if (templateFile.empty())
        throw std::runtime_error("Nu pot pregati macheta " + std::string(name) + " in " + c.applicationDir.string());
    // A template with no persistent file is a working copy. It is deleted after saving so it does
    // not remain next to the data.
    const bool working = storage::templateInfo(name).persistentFile.empty();
    // Dereferences c.ui, so every template list needs an interaction set in the context.
    ExportXLSModel model(c.applicationDir, *c.ui);
    if (!model.OpenTemplate(templateFile))
        throw std::runtime_error("Lipseste macheta " + templateFile.string());
    for (const auto &[marker, text] : markers)
        model.SetMarkerText(marker, text);
    for (const auto &[marker, value] : numbers)
        model.SetMarkerNumber(marker, value);
    // Markers are set before the rows are filled, and the file is saved only after both.
    model.FillRows(rows);
    model.saveAs(file);
    if (working)
        std::filesystem::remove(templateFile);
}

// The head of a list built cell by cell: the town hall, collector, period and title lines.
int writeHead(xls::SheetWriter &w, const std::vector<std::string> &lines, const std::vector<std::string> &headings)
{
    // Title lines start at row 1, then one blank row, then a bordered heading row. The return
    // value is the first data row; borders stay on for the rows written after.
    int row = 1;
    for (const auto &l : lines)
        w.writeText(row++, 1, l);
    ++row;
    w.setBorders(xls::BorderAll);
    for (size_t i = 0; i < headings.size(); ++i)
        w.writeText(row, static_cast<int>(i) + 1, headings[i]);
    return row + 1;
}


// A summary with one row per document and, per column set, the amounts of its lines; the
// period summaries "Incasari - Denumire Cont", "Chitante - Numar Cont" and the accounting
// notes' summary are all of this shape.
struct ColumnSet {
    // The three heading lines are written over the set's first column only.
    std::string heading, subheading, account; // three heading lines over the set
    std::vector<std::string> captions;
    // Must return one value per caption, in caption order; the values are added by position into
    // the document's vector for this set.
    std::function<std::vector<int64_t>(const Line &)> amounts;
};

struct DocumentSummary {
    std::vector<std::string> titleLines;
    std::vector<std::string> documentHeading; // over the third column
    std::vector<ColumnSet> sets;
    // The set a line goes to, or -1 to count it in the general total only.
    std::function<int(const Line &)> setOf;
};

ListTotals writeDocumentSummary(const DocumentSummary &summary, const std::vector<Line> &lines,
                                const std::filesystem::path &file)
{
    struct Document {
        std::string seria, rol, numep, text;
        int64_t nr = 0;
        std::vector<std::vector<int64_t>> amounts; // per set
        int64_t total = 0;
    };
    // SERIA, NR and IDCHIT gather the lines of one document into one row, and the map order sorts
    // rows by series, then number, then id.
    std::map<std::tuple<std::string, int64_t, int64_t>, Document> docs; // SERIA, NR, IDCHIT
    for (const auto &l : lines) {
        Document &d = docs[{l.seria, l.nr, l.idchit}];
        // The first line of a document creates its zeroed vectors and supplies its ROL, name and
        // date text.
        if (d.amounts.empty()) {
            d.amounts.resize(summary.sets.size());
            for (size_t k = 0; k < summary.sets.size(); ++k)
                d.amounts[k].assign(summary.sets[k].captions.size(), 0);
            const std::string series = base::trim(l.seria);
            // Example: series "-" and number 12 give "O.P. - 12 /" followed by the date. The
            // untrimmed series is kept in the text.
            d.text = (series == "-" || series.empty() ? "O.P. " : "") + l.seria + " " + std::to_string(l.nr) + " /"
                     + l.date.toString();
            d.rol = l.rol;
            d.numep = l.numep;
        }
        // The total takes every line, including those with set -1, so "TOTAL general" can exceed
        // the sum of the set columns.
        d.total += l.total;
        const int set = summary.setOf(l);
        if (set < 0)
            continue;
        const auto values = summary.sets[static_cast<size_t>(set)].amounts(l);
        for (size_t i = 0; i < values.size(); ++i)
            d.amounts[static_cast<size_t>(set)][i] += values[i];
    }

    xls::SheetWriter w(file);
    w.setLandscape(true);
    int row = 1;
    for (const auto &t : summary.titleLines)
        w.writeText(row++, 1, t);
    ++row;
    const int head = row;
    w.setBorders(xls::BorderAll);
    w.setAlignment(xls::Alignment::Heading);
    // Each heading column has four rows; words missing from the list leave blank cells.
    const auto headingColumn = [&](int col, const std::vector<std::string> &words) {
        for (int i = 0; i < 4; ++i)
            w.writeText(head + i, col, i < static_cast<int>(words.size()) ? words[static_cast<size_t>(i)] : "");
    };
    headingColumn(1, {"ROL"});
    headingColumn(2, {"Titular"});
    headingColumn(3, summary.documentHeading);
    int col = 4;
    for (const auto &set : summary.sets) {
        for (size_t i = 0; i < set.captions.size(); ++i)
            headingColumn(col + static_cast<int>(i), {i == 0 ? set.heading : "", i == 0 ? set.subheading : "",
                                                       i == 0 ? set.account : "", set.captions[i]});
        col += static_cast<int>(set.captions.size());
    }
    // The general total sits in the column after the last set's captions.
    const int totalColumn = col;
    headingColumn(totalColumn, {"TOTAL", "general"});
    row = head + 4;
    w.setAlignment(xls::Alignment::General);

    std::vector<std::vector<int64_t>> sums(summary.sets.size());
    for (size_t k = 0; k < summary.sets.size(); ++k)
        sums[k].assign(summary.sets[k].captions.size(), 0);
    int64_t general = 0;
    for (const auto &[key, d] : docs) {
        w.writeText(row, 1, d.rol);
        w.writeText(row, 2, d.numep);
        w.writeText(row, 3, d.text);
        col = 4;
        for (size_t k = 0; k < d.amounts.size(); ++k)
            for (size_t i = 0; i < d.amounts[k].size(); ++i, ++col) {
                // Zero amounts are left blank on document rows, but the totals row writes every
                // sum, zeros included.
                if (d.amounts[k][i] != 0)
                    w.writeNumber(row, col, static_cast<double>(d.amounts[k][i]));
                else
                    w.writeBlank(row, col);
                sums[k][i] += d.amounts[k][i];
            }
        w.writeNumber(row, totalColumn, static_cast<double>(d.total));
        general += d.total;
        ++row;
    }
    w.writeText(row, 1, "Totaluri :");
    w.writeBlank(row, 2);
    w.writeBlank(row, 3);
    ListTotals out{file, {{"Documente", static_cast<int64_t>(docs.size())}}};
    col = 4;
    for (size_t k = 0; k < sums.size(); ++k) {
        const auto &set = summary.sets[k];
        for (size_t i = 0; i < sums[k].size(); ++i, ++col) {
            w.writeNumber(row, col, static_cast<double>(sums[k][i]));
            // The total's name joins heading, subheading, account and caption with " / ", leaving
            // out empty parts.
            std::string name = set.heading;
            if (!set.subheading.empty())
                name += " / " + set.subheading;
            if (!set.account.empty())
                name += " / " + set.account;
            out.totals.push_back({name + " / " + set.captions[i], sums[k][i]});
        }
    }
    w.writeNumber(row, totalColumn, static_cast<double>(general));
    out.totals.push_back({"TOTAL general", general});
    w.save();
    return out;
}

// Only "F" is natural; any other TIPF, blank included, is shown as legal.
std::string personWords(const std::string &tipf) { return tipf == "F" ? "persoane fizice" : "persoane juridice"; }

// The sets of the summaries by claim: per group, person type and account, tax groups
// first in their order.
ListTotals claimColumns(const std::vector<Line> &lines, DocumentSummary summary, bool notes,
                        const std::filesystem::path &file)
{
    using Key = std::tuple<int, std::string, std::string, std::string>; // order, group, person, account
    // groupIndex leads the key, so the groups sort by that index; then group, person type and
    // account.
    std::map<Key, int> index;
    for (const auto &l : lines)
        index.try_emplace({base::groupIndex(l.grupa), l.grupa, l.tipf, l.codclas}, 0);
    int k = 0;
    for (auto &[key, i] : index) {
        // Sets are numbered in map order, so a set's index matches its column position.
        i = k++;
        const auto &[order, grupa, tipf, codclas] = key;
        ColumnSet set{grupa, personWords(tipf), codclas, {}, {}};
        // Groups with index up to 4 get the detailed layout. Notes merge both surcharges into one
        // column, receipts keep current and arrears surcharges apart, and other claims show one
        // F.Debit sum.
        if (order <= 4 && notes) {
            set.captions = {"Curent", "Bonif.", "Ram.", "Major.", "Total"};
            set.amounts = [](const Line &l) {
                return std::vector<int64_t>{l.curent + l.depozit, l.reducere, l.restanta, l.majorest + l.major, l.total};
            };
        } else if (order <= 4) {
            set.captions = {"Curent", "Bonif.", "Major.", "Ram.", "Major.", "Total"};
            set.amounts = [](const Line &l) {
                return std::vector<int64_t>{l.curent + l.depozit, l.reducere, l.major, l.restanta, l.majorest, l.total};
            };
        } else {
            set.captions = {"F.Debit"};
            set.amounts = [](const Line &l) { return std::vector<int64_t>{l.restanta + l.curent + l.depozit}; };
        }
        summary.sets.push_back(std::move(set));
    }
    // Each line has its key in the copied index, because the index was built from these same
    // lines; at() cannot miss for them.
    summary.setOf = [index](const Line &l) {
        return index.at({base::groupIndex(l.grupa), l.grupa, l.tipf, l.codclas});
    };
    return writeDocumentSummary(summary, lines, file);
}

} // namespace

std::optional<std::string> CollectorScope::collector() const
{
    // A Casier is always limited to their own user. Other grades get the chosen collector, where
    // nothing means all collectors.
    if (grade == storage::Grade::Casier)
        return user;
    return chosen;
}

bool checkPeriod(storage::Interaction &ui, base::Date from, base::Date to)
{
    // Equal dates are a valid one-day period; only an end before the start is refused.
    if (to < from) {
        ui.fieldProblem("Data1", "Perioada incorecta!");
        return false;
    }
    return true;
}

std::string arrearsDocumentWord(char tip)
{
    switch (tip) {
    case 'C':
        return "Chitanta";
    case 'N':
        return "Nota contab.";
    case 'O':
        return "Ordin plata";
    case 'V':
        return "Virament";
    default:
        // An unknown document letter is shown as the letter itself.
        return std::string(1, tip);
    }
}

ListTotals cashBookSheet(const ListContext &c, base::Date day, const std::optional<std::string> &collector,
                         const std::filesystem::path &file)
{
    return cashBookSheet(c, day, day, collector, file);
}

ListTotals cashBookSheet(const ListContext &c, base::Date first, base::Date last,
                         const std::optional<std::string> &collector, const std::filesystem::path &file)
{
    const CashBookDay book = cashBookPeriod(c.dataDir, first, last, collector);
    const bool oneDay = first == last;
    // For a one-day book DOCJUS stands alone; over a period each line is prefixed with its date.
    std::vector<std::vector<FieldValue>> rows;
    for (const auto &l : book.lines)
        rows.push_back({oneDay ? l.docjus : l.date.toString() + " " + l.docjus, l.incanume, money(l.incasat),
                        money(l.platit)});
    MemoryRows source({"DOCJUS", "INCANUME", "INCASAT", "PLATIT"}, std::move(rows));
    const Labels lab = labels(c.dataDir);
    // With no collector, #CASIER gets a single space.
    fillTemplate(c, "REGCASA",
                 {{"#PRIMARIA", "Primaria " + lab.townHall},
                  {"#CONTABIL", lab.accountant},
                  {"#CASIER", collector.value_or(" ")},
                  {"#DATA", oneDay ? "la data de " + first.toString() : "in perioada " + periodText(first, last)}},
                 {{"#SOLDINI", base::Decimal::fromInt(book.broughtForward)}}, source, file);
    return {file,
            {{"Sold precedent", book.broughtForward},
             {"Total incasat", book.totalIn},
             {"Total platit", book.totalOut},
             {"De reportat", book.carried}}};
}

ListTotals claimSummary(const ListContext &c, base::Date from, base::Date to, const CollectorScope &scope,
                        const std::filesystem::path &file)
{
    const auto who = scope.collector();
    const Labels lab = labels(c.dataDir);
    DocumentSummary summary;
    summary.titleLines = {"PRIMARIA " + lab.townHall, "Casier " + who.value_or(""), "Perioada " + periodText(from, to),
                          "CENTRALIZATOR DE INCASARI SI PLATI"};
    summary.documentHeading = {"Nr.chit.", "Borderou", "O.P."};
    // Receipts, payment orders and transfers ("COV") in the six-column layout. Compensations below
    // take only notes ("N") in the five-column layout.
    return claimColumns(periodLines(c.dataDir, from, to, "COV", who), std::move(summary), false, file);
}

ListTotals compensationSummary(const ListContext &c, base::Date from, base::Date to, const CollectorScope &scope,
                               const std::filesystem::path &file)
{
    const auto who = scope.collector();
    const Labels lab = labels(c.dataDir);
    DocumentSummary summary;
    summary.titleLines = {"PRIMARIA " + lab.townHall, "Casier " + who.value_or(""), "Perioada " + periodText(from, to),
                          "CENTRALIZATOR COMPENSARI"};
    summary.documentHeading = {"Nr.O.P.", "Borderou"};
    return claimColumns(periodLines(c.dataDir, from, to, "N", who), std::move(summary), true, file);
}

ListTotals accountSummary(const ListContext &c, base::Date from, base::Date to, const CollectorScope &scope,
                          bool withTransfers, const std::filesystem::path &file)
{
    const auto who = scope.collector();
    const auto lines = periodLines(c.dataDir, from, to, withTransfers ? "COV" : "CO", who);
    // Only accounts with lines in the period get columns.
    std::map<std::string, bool> used; // account -> seen
    for (const auto &l : lines)
        used[l.codclas] = true;

    // The account list: the natural- and legal-person accounts of the four taxes, then
    // those of every other claim by CODCLF; an account of the period missing from the list
    // (a code changed since) comes last, so that nothing collected is left out.
    engine::Database db;
    const auto codes = storage::listCodes(db, c.dataDir, storage::CodeOrder::NaturalCode);
    std::vector<std::pair<std::string, bool>> accounts; // account, of a tax
    std::map<std::string, bool> placed;
    // Empty, unused or already placed accounts are skipped. The first placement wins, so an
    // account placed as a tax keeps the tax layout.
    const auto place = [&](const std::string &account, bool tax) {
        if (account.empty() || !used.count(account) || placed.count(account))
            return;
        placed[account] = true;
        accounts.push_back({account, tax});
    };
    // The natural-person account of each of the first four tax groups comes before its
    // legal-person account.
    for (int g = 0; g < 4; ++g) {
        const std::string group(base::kTaxGroups[static_cast<size_t>(g)]);
        place(storage::codeOf(db, c.dataDir, group, true), true);
        place(storage::codeOf(db, c.dataDir, group, false), true);
    }
    for (const auto &code : codes)
        if (base::trim(code.kind) != "I") {
            place(code.naturalCode, false);
            place(code.legalCode, false);
        }
    // Accounts not reached through the codes follow in text order.
    for (const auto &[account, seen] : used)
        place(account, false);

    std::map<std::string, int> index;
    DocumentSummary summary;
    const Labels lab = labels(c.dataDir);
    summary.titleLines = {"PRIMARIA " + lab.townHall, "Casier " + who.value_or(""), "Perioada " + periodText(from, to),
                          "CENTRALIZATOR DE INCASARI SI PLATI PE NUMAR DE CONT"};
    summary.documentHeading = {"Nr.chit.", "Borderou, O.P"};
    for (const auto &[account, tax] : accounts) {
        index[account] = static_cast<int>(summary.sets.size());
        ColumnSet set{"Cont", "", account, {}, {}};
        if (tax) {
            set.captions = {"Curent", "Bonif.", "Major.", "Ram.", "Total."};
            set.amounts = [](const Line &l) {
                return std::vector<int64_t>{l.curent + l.depozit, l.reducere, l.major, l.restanta + l.majorest, l.total};
            };
        } else {
            set.captions = {"F.Debit"};
            set.amounts = [](const Line &l) { return std::vector<int64_t>{l.restanta + l.curent + l.depozit}; };
        }
        summary.sets.push_back(std::move(set));
    }
    // Lines whose account has no set, such as a blank CODCLAS, count only in the general total.
    summary.setOf = [index](const Line &l) {
        const auto it = index.find(l.codclas);
        return it == index.end() ? -1 : it->second;
    };
    return writeDocumentSummary(summary, lines, file);
}

ListTotals receiptList(const ListContext &c, base::Date from, base::Date to, const CollectorScope &scope,
                       const std::filesystem::path &file)
{
    const auto who = scope.collector();
    // The key is series, number, date and collector; a blank series is shown as " - ".
    std::map<std::tuple<std::string, int64_t, base::Date, std::string>, int64_t> docs;
    for (const auto &l : periodLines(c.dataDir, from, to, "CO", who))
        docs[{l.seria.empty() ? " - " : l.seria, l.nr, l.date, l.incanume}] += l.total;
    const Labels lab = labels(c.dataDir);
    xls::SheetWriter w(file);
    int row = writeHead(w,
                        {"PRIMARIA " + lab.townHall, "Casier " + who.value_or(""), "Perioada " + periodText(from, to),
                         "LISTA CHITANTELOR ELIBERATE"},
                        {"Nr.Crt.", "Seria", "Numar", "Data", "Incasator", "Total"});
    int64_t total = 0, n = 0;
    for (const auto &[key, sum] : docs) {
        // A document whose lines sum to 0 is neither listed nor numbered.
        if (sum == 0)
            continue;
        const auto &[seria, nr, date, incanume] = key;
        w.writeNumber(row, 1, static_cast<double>(++n));
        w.writeText(row, 2, seria);
        w.writeNumber(row, 3, static_cast<double>(nr));
        w.writeText(row, 4, date.toString());
        w.writeText(row, 5, incanume);
        w.writeNumber(row, 6, static_cast<double>(sum));
        total += sum;
        ++row;
    }
    w.writeText(row, 5, "TOTAL");
    w.writeNumber(row, 6, static_cast<double>(total));
    w.save();
    return {file, {{"Documente", n}, {"TOTAL", total}}};
}

ListTotals collectorTotals(const ListContext &c, base::Date from, base::Date to, const std::filesystem::path &file)
{
    // GRUPA, TIPF, CODCLAS, INCANUME -> sum
    std::map<std::tuple<std::string, std::string, std::string, std::string>, int64_t> sums;
    // Receipts of every collector, keyed so that one group's collectors are consecutive in the map
    // order.
    for (const auto &l : periodLines(c.dataDir, from, to, "CO", std::nullopt))
        sums[{l.grupa, l.tipf, l.codclas, l.incanume}] += l.total;
    const Labels lab = labels(c.dataDir);
    xls::SheetWriter w(file);
    int row = writeHead(w, {"PRIMARIA " + lab.townHall, "BORDEROU CENTRALIZATOR", "perioada " + periodText(from, to)},
                        {"Denumire creanta", "Cod clasificare", "Tip persoana", "Incasator", "Suma"});
    ListTotals out{file, {}};
    int64_t general = 0, groupSum = 0;
    std::optional<std::tuple<std::string, std::string, std::string>> current;
    // Writes the subtotal row of the group being closed and records it as "group / account /
    // person type". It does nothing before the first group.
    const auto closeGroup = [&] {
        if (!current)
            return;
        w.writeText(row, 4, "TOTAL");
        w.writeNumber(row, 5, static_cast<double>(groupSum));
        out.totals.push_back({std::get<0>(*current) + " / " + std::get<2>(*current) + " / " + std::get<1>(*current), groupSum});
        ++row;
        groupSum = 0;
    };
    for (const auto &[key, sum] : sums) {
        const auto &[grupa, tipf, codclas, incanume] = key;
        const auto group = std::make_tuple(grupa, tipf, codclas);
        // A new group prints its name, account and person type once, on its first collector's row.
        if (current != group) {
            closeGroup();
            current = group;
            w.writeText(row, 1, grupa);
            w.writeText(row, 2, codclas);
            w.writeText(row, 3, tipf == "F" ? "Fizica" : "Juridica");
        }
        w.writeText(row, 4, incanume);
        w.writeNumber(row, 5, static_cast<double>(sum));
        groupSum += sum;
        general += sum;
        ++row;
    }
    closeGroup();
    w.writeText(row, 4, "TOTAL GENERAL");
    w.writeNumber(row, 5, static_cast<double>(general));
    // The signature lines below the table are written without borders.
    w.setBorders(xls::BorderNone);
    w.writeText(row + 2, 2, "Contabil,");
    w.writeText(row + 3, 2, lab.accountant);
    w.save();
    out.totals.push_back({"TOTAL GENERAL", general});
    return out;
}

ListTotals accountTotals(const ListContext &c, base::Date from, base::Date to, bool withTransfers,
                         const std::filesystem::path &file)
{
    struct Sums {
        int64_t curent = 0, bonif = 0, restant = 0, majorc = 0, majorr = 0, total = 0;
    };
    std::map<std::string, Sums> byAccount;
    for (const auto &l : periodLines(c.dataDir, from, to, withTransfers ? "COV" : "CO", std::nullopt)) {
        Sums &s = byAccount[l.codclas];
        // CURENT includes the deposit, as in the other summaries.
        s.curent += l.curent + l.depozit;
        s.bonif += l.reducere;
        s.restant += l.restanta;
        s.majorc += l.major;
        s.majorr += l.majorest;
        s.total += l.total;
    }
    std::vector<std::vector<FieldValue>> rows;
    int64_t total = 0;
    for (const auto &[account, s] : byAccount) {
        rows.push_back({account, money(s.curent), money(s.bonif), money(s.restant), money(s.majorc), money(s.majorr),
                        money(s.total)});
        total += s.total;
    }
    MemoryRows source({"CODCLAS", "CURENT", "BONIF", "RESTANT", "MAJORC", "MAJORR", "TOTAL"}, std::move(rows));
    const Labels lab = labels(c.dataDir);
    fillTemplate(c, "MODCONTOT",
                 {{"#PRIMARIA", lab.townHall}, {"#PERIOADA", "perioada " + periodText(from, to)},
                  {"#CONTABIL", lab.accountant}},
                 {}, source, file);
    return {file, {{"Conturi", static_cast<int64_t>(byAccount.size())}, {"TOTAL", total}}};
}

ListTotals arrearsCollected(const ListContext &c, base::Date from, base::Date to, const std::filesystem::path &file)
{
    struct Key {
        std::string grupa, tipf, satul, rol;
        char tip;
        std::string seria;
        int64_t nr;
        base::Date date;
        auto operator<=>(const Key &) const = default;
    };
    std::map<Key, std::pair<int64_t, int64_t>> sums;
    for (const auto &l : periodLines(c.dataDir, from, to, "CNOV", std::nullopt)) {
        // Only lines with positive arrears or positive arrears surcharges are kept; notes count
        // here too ("CNOV").
        if (l.restanta <= 0 && l.majorest <= 0)
            continue;
        // One row per group, person type, village, household and document; sums are paired as
        // arrears and surcharges.
        auto &s = sums[{l.grupa, l.tipf, l.satul, l.rol, l.tip, l.seria, l.nr, l.date}];
        s.first += l.restanta;
        s.second += l.majorest;
    }
    std::vector<std::vector<FieldValue>> rows;
    int64_t rest = 0, major = 0;
    for (const auto &[k, s] : sums) {
        // The number and date go as numbers, the date as its day number, for the template to
        // format.
        rows.push_back({k.satul, k.tipf, k.rol, arrearsDocumentWord(k.tip), static_cast<double>(k.nr),
                        static_cast<double>(k.date.dayNumber()), k.grupa, money(s.first), money(s.second)});
        rest += s.first;
        major += s.second;
    }
    MemoryRows source({"SATUL", "TIPF", "ROL", "DOCJUS", "NR", "DATAI", "GRUPA", "RESTANTA", "MAJOREST"},
                               std::move(rows));
    fillTemplate(c, "CHITRAM", {{"#PERIOADA", periodText(from, to)}}, {}, source, file);
    return {file, {{"Ramasita incasata", rest}, {"Majorari incasate", major}}};
}

ListTotals paymentsList(const ListContext &c, base::Date from, base::Date to, const CollectorScope &scope,
                        const std::filesystem::path &file)
{
    const auto who = scope.collector();
    // Only rows with a positive PLATIT are read; the date and collector are filtered below.
    auto rs = engine::Database().query("SELECT DATAI, DOCJUS, PLATIT, INCANUME FROM "
                                       + base::quoteSql(storage::tablePath(c.dataDir, "RegCasa.dbf"))
                                       + " WHERE PLATIT > 0");
    std::vector<std::pair<base::Date, std::vector<FieldValue>>> payments;
    int64_t total = 0;
    for (rs.first(); !rs.eof(); rs.next()) {
        const auto date = rs.date("DATAI");
        if (!date || *date < from || to < *date || (who && rs.text("INCANUME") != *who))
            continue;
        payments.push_back({*date, {static_cast<double>(date->dayNumber()), rs.text("DOCJUS"), money(whole(rs, "PLATIT"))}});
        total += whole(rs, "PLATIT");
    }
    // The sort is stable, so payments of the same day keep their table order.
    std::stable_sort(payments.begin(), payments.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<std::vector<FieldValue>> rows;
    for (auto &p : payments)
        rows.push_back(std::move(p.second));
    MemoryRows source({"DATAI", "DOCJUS", "PLATIT"}, std::move(rows));
    fillTemplate(c, "LISTPLAT", {{"#PERIOADA", periodText(from, to)}}, {}, source, file);
    return {file, {{"Plati", static_cast<int64_t>(payments.size())}, {"TOTAL", total}}};
}

} // namespace kadrela::reports
