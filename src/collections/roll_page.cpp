// The roll page: the ledger entries of a household, then the running balance per group.

#include "collections/roll_page.h"

#include "base/decimal.h"
#include "base/text.h"
#include "collections/lei.h"
#include "engine/database.h"
#include "storage/quoted_table.h"
#include "xls/xl_workbook.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <tuple>

namespace kadrela::collections {

namespace {

// Entry kinds inside a group, in the order they are listed.
constexpr int OpeningLine = 1;
constexpr int YearDebitLine = 2;
constexpr int DebitChangeLine = 3;
// Payments take line numbers from 4 upward, one per payment across all groups, so they sort after
// a group's opening line (1), year debits (2) and debit changes (3) and keep the order in which
// they were read.
constexpr int FirstPaymentLine = 4;

// One ledger row before the running balance is worked out. order is the group's place on the page
// and line is the entry's kind, or a payment's sequence number. balance is read only on a group's
// first row after sorting, where it seeds the running balance.
struct Entry {
    base::Date date;
    int order = 5;
    int line = OpeningLine;
    std::string group;
    std::string document;
    int64_t debit = 0;
    int64_t credit = 0;
    int64_t balance = 0;
    int64_t increases = 0;
};

const char *const TaxGroups[4] = {"IMPOZIT PE CLADIRI", "IMPOZIT PE TEREN INTRAVILAN", "IMPOZIT PE TEREN EXTRAVILAN",
                                  "IMPOZIT PE MIJLOACE DE TRANSPORT"};

// The group's place on the page: the four tax groups first, then the others.
int groupOrder(const std::string &upperGroup)
{
    // Matches only an upper-cased name. "IMPOZIT PE TEREN EXTRAVILAN" gives 3, and any other name
    // gives 5.
    for (int i = 0; i < 4; ++i)
        if (upperGroup == TaxGroups[i])
            return i + 1;
    return 5;
}

std::string quantityText(double cant) { return base::Decimal::fromDouble(cant).toString(); }

} // namespace

// Gathers entries from Gospodar, Datorii, SoldCalc, Debit and Chitante, sorts them by group and
// kind, then walks each group to give every line its running balance.
RollPage buildRollPage(const std::filesystem::path &dataDir, int64_t idgos, int fiscalYear, base::Date today)
{
    const engine::Database db;
    const std::string id = std::to_string(idgos);
    RollPage page;

    auto h = db.query("SELECT SATUL, ROL, NUMEP, CNP, TIP, ADRESA, NOTAX FROM " + storage::quotedTable(dataDir, "Gospodar.dbf")
                      + " WHERE IDGOS=" + id);
    if (h.isEmpty())
        throw std::runtime_error("Nu exista gospodaria cu IDGOS " + id + "!");
    h.first();
    page.locality = h.text("SATUL");
    page.rol = h.text("ROL");
    page.taxpayer = h.text("NUMEP");
    page.code = h.text("CNP");
    page.address = h.text("ADRESA");
    page.exempt = base::upperRomanian(base::trim(h.text("NOTAX"))) == "DA";

    std::vector<Entry> entries;
    // Every entry passes through here, so its group is upper-cased and its order is set before the
    // sort and the comparisons with "AMENZI" further down.
    const auto add = [&](Entry e) {
        e.group = base::upperRomanian(e.group);
        e.order = groupOrder(e.group);
        entries.push_back(std::move(e));
    };

    // The patrimony the claims were computed on.
    auto d = db.query("SELECT DENUM, CANT, UM, DOCJUS, DINDATA, GRUPA, NR, SUMA2, REDUC, RESTINI FROM "
                      + storage::quotedTable(dataDir, "Datorii.dbf") + " WHERE IDGOS=" + id + " ORDER BY GRUPA, DINDATA");
    // Only rows with a positive quantity and no DOCJUS describe patrimony. The same result set is
    // walked again from first() for the debits.
    for (d.first(); !d.isEmpty() && !d.eof(); d.next())
        if (d.number("CANT") > 0 && base::trim(d.text("DOCJUS")).empty())
            page.patrimony += d.text("DENUM") + " = " + quantityText(d.number("CANT")) + " " + d.text("UM") + "; ";

    // Opening balances.
    const base::Date newYear = *base::Date::fromYmd(fiscalYear, 1, 1);
    auto s = db.query("SELECT GRUPA, DATORI, DEPOZI, MAJORI FROM " + storage::quotedTable(dataDir, "SoldCalc.dbf") + " WHERE IDGOS="
                      + id);
    for (s.first(); !s.isEmpty() && !s.eof(); s.next()) {
        // The opening line carries the same value as debit and balance. For example, DATORI 150
        // and DEPOZI 30 give 120, which becomes the group's starting balance. MAJORI is dropped
        // for an exempt household.
        const int64_t sold = lei(s.money("DATORI")) - lei(s.money("DEPOZI"));
        add(Entry{newYear, 0, OpeningLine, s.text("GRUPA"), "L.R. / L.P.", sold, 0, sold,
                  page.exempt ? 0 : lei(s.money("MAJORI"))});
    }

    // The year's debits, summed per group, date, number and document.
    struct Sums {
        int64_t suma2 = 0, reduc = 0, restini = 0;
    };
    // Datorii rows that share group, day, NR and DOCJUS are summed into one entry. The map also
    // fixes the order in which those entries are added.
    std::map<std::tuple<std::string, int32_t, int64_t, std::string>, Sums> debits;
    for (d.first(); !d.isEmpty() && !d.eof(); d.next()) {
        // A row without DINDATA is keyed on a default-constructed Date's day number.
        auto &sum = debits[{d.text("GRUPA"), d.date("DINDATA").value_or(base::Date{}).dayNumber(),
                            lei(d.money("NR")), d.text("DOCJUS")}];
        sum.suma2 += lei(d.money("SUMA2"));
        sum.reduc += lei(d.money("REDUC"));
        sum.restini += lei(d.money("RESTINI"));
    }
    const std::string yearDebit = "Debit " + std::to_string(fiscalYear);
    for (const auto &[key, sum] : debits) {
        const auto &[grupa, day, nr, docjus] = key;
        const auto date = base::Date::fromDayNumber(day);
        const std::string upper = base::upperRomanian(grupa);
        // A tax group gets one line of SUMA2, named by its DOCJUS or "Debit <year>". Its REDUC and
        // RESTINI are not shown.
        if (groupOrder(upper) <= 4) {
            add(Entry{date, 0, YearDebitLine, grupa, docjus.empty() ? yearDebit : docjus, sum.suma2, 0, sum.suma2, 0});
            continue;
        }
        // Other groups split each sum into separate lines. With NR 12, SUMA2 200 and REDUC 20, the
        // group gets "BD 12/<date>" with debit 200 and "BS 12/<date>" with debit -20. A positive
        // RESTINI becomes an extra opening line.
        const std::string ref = std::to_string(nr) + "/" + date.toString();
        if (sum.suma2 > 0)
            add(Entry{date, 0, YearDebitLine, grupa, "BD " + ref, sum.suma2, 0, sum.suma2, 0});
        if (sum.reduc > 0)
            add(Entry{date, 0, YearDebitLine, grupa, "BS " + ref, -sum.reduc, 0, -sum.reduc, 0});
        if (sum.restini > 0)
            add(Entry{date, 0, OpeningLine, grupa, "L.R./L.P.", sum.restini, 0, sum.restini, 0});
    }
    // A household with no fine still gets an "AMENZI" group: a zero opening line dated today.
    if (std::none_of(entries.begin(), entries.end(), [](const Entry &e) { return e.group == "AMENZI"; }))
        add(Entry{today, 0, OpeningLine, "AMENZI", "L.R. / L.P.", 0, 0, 0, 0});

    // Debit changes.
    auto c = db.query("SELECT GRUPA, DOCJUS, DINDATA, NR, SUMAINI FROM " + storage::quotedTable(dataDir, "Debit.dbf") + " WHERE IDGOS="
                      + id + " ORDER BY GRUPA, DINDATA");
    for (c.first(); !c.isEmpty() && !c.eof(); c.next()) {
        // A SUMAINI below 1 (zero or negative) is labelled "BS", any other value "BD". Its balance
        // field stays 0 because only a group's first line seeds the balance.
        const int64_t sumaini = lei(c.money("SUMAINI"));
        const auto date = c.date("DINDATA").value_or(base::Date{});
        add(Entry{date, 0, DebitChangeLine, c.text("GRUPA"),
                  std::string(sumaini < 1 ? "BS " : "BD ") + std::to_string(lei(c.money("NR"))) + "/" + date.toString(),
                  sumaini, 0, 0, 0});
    }

    // Payments, numbered in the order they were made.
    auto p = db.query("SELECT IDCHIT, NR, DATAI, GRUPA, RESTANTA, DEPOZIT, CURENT, REDUCERE, MAJOR, MAJOREST, TIP FROM "
                      + storage::quotedTable(dataDir, "Chitante.dbf") + " WHERE IDGOS=" + id + " AND TOTAL<>0 ORDER BY DATAI, IDCHIT");
    int line = FirstPaymentLine;
    for (p.first(); !p.isEmpty() && !p.eof(); p.next()) {
        // The debit is minus the reduction and the credit is the total less the reduction. With a
        // total of 100 and a reduction of 10, debit is -10 and credit is 90, so the balance drops
        // by the full 100.
        const int64_t total = lei(p.money("RESTANTA")) + lei(p.money("DEPOZIT")) + lei(p.money("CURENT"));
        const int64_t reduction = lei(p.money("REDUCERE"));
        const int64_t penalties = lei(p.money("MAJOR")) + lei(p.money("MAJOREST"));
        const std::string tip = p.text("TIP");
        // Any TIP other than N, O or V is labelled "Chit.".
        const char *word = tip == "N" ? "N.C." : tip == "O" ? "O.P." : tip == "V" ? "Viram." : "Chit.";
        const auto date = p.date("DATAI").value_or(base::Date{});
        Entry e{date, 0, line++, p.text("GRUPA"),
                word + std::to_string(lei(p.money("NR"))) + "/" + date.toString(), -reduction, total - reduction, 0,
                penalties};
        // For an exempt household, penalties paid count as credit and no increases are shown. With
        // penalties of 5 in the example above, credit becomes 95 and the balance drops by 105.
        if (page.exempt) {
            e.credit += penalties;
            e.increases = 0;
        }
        add(std::move(e));
    }

    // The four tax groups come first in their fixed order, then the other groups alphabetically by
    // upper-case name. Within a group, lines follow by kind, then by date, and the stable sort
    // keeps read order on full ties.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return std::tie(a.order, a.group, a.line, a.date) < std::tie(b.order, b.group, b.line, b.date);
    });

    // The running balance, group by group.
    for (size_t from = 0; from < entries.size();) {
        size_t to = from;
        while (to < entries.size() && entries[to].group == entries[from].group)
            ++to;
        std::vector<Entry> group(entries.begin() + static_cast<std::ptrdiff_t>(from),
                                 entries.begin() + static_cast<std::ptrdiff_t>(to));
        const std::string name = group.front().group;
        // A group whose first line is not an opening line gets a zero opening dated 1 January, so
        // the balance starts at 0.
        if (group.front().line != OpeningLine)
            group.insert(group.begin(), Entry{newYear, 0, OpeningLine, name, "L.R. / L.P."});
        // A group without a debit of the year shows one of zero: the balance goes on unchanged.
        if (name != "AMENZI"
            && std::none_of(group.begin(), group.end(), [](const Entry &e) { return e.line == YearDebitLine; })) {
            // The zero year debit goes after every opening line and before the first line of any
            // other kind.
            auto at = std::find_if(group.begin(), group.end(), [](const Entry &e) { return e.line != OpeningLine; });
            group.insert(at, Entry{newYear, 0, YearDebitLine, name, yearDebit});
        }
        int64_t balance = 0;
        for (size_t k = 0; k < group.size(); ++k) {
            const Entry &e = group[k];
            RollLine out{name, e.document, e.debit, 0, 0, 0};
            // The first line only seeds the balance: its debit is shown but not added again, and
            // its credit is not copied.
            if (k == 0) {
                balance = e.balance;
                out.increases = e.increases;
            } else {
                // Every later line, debit or payment alike, moves the balance by its debit
                // less its credit.
                out.credit = e.credit;
                out.increases = e.increases;
                balance += e.debit - e.credit;
            }
            out.balance = balance;
            page.lines.push_back(std::move(out));
        }
        // Tax groups and "AMENZI" are followed by three blank lines, other groups by one. Trailing
        // blanks are dropped below.
        const int blanks = (name == "AMENZI" || groupOrder(name) <= 4) ? 3 : 1;
        for (int b = 0; b < blanks; ++b)
            page.lines.push_back(RollLine{name, ""});
        from = to;
    }
    while (!page.lines.empty() && page.lines.back().blank())
        page.lines.pop_back();
    return page;
}

// Blank spacing lines are skipped, so the text holds one row per real line.
std::string rollPageText(const RollPage &page)
{
    std::string out;
    for (const auto &l : page.lines)
        if (!l.blank())
            out += l.group + "\t" + l.document + "\t" + std::to_string(l.debit) + "\t" + std::to_string(l.credit) + "\t"
                   + std::to_string(l.balance) + "\t" + std::to_string(l.increases) + "\n";
    return out;
}

RollPageFormats addRollPageFormats(xls::Workbook &book)
{
    // Each call adds a new format to the workbook, so this adds four.
    const auto style = [&](xls::HAlign align, uint8_t border) {
        return book.addXf(xls::CellStyle{0, 0, align, xls::VAlign::Bottom, false, border});
    };
    return {style(xls::HAlign::General, xls::BorderTop), style(xls::HAlign::General, xls::BorderBottom),
            style(xls::HAlign::Right, xls::BorderTop), style(xls::HAlign::Right, xls::BorderBottom)};
}

void writeRollPage(xls::Workbook &book, xls::Sheet &sheet, const RollPage &page, int &rowCursor)
{
    // Adds a fresh set of formats on every call. A writer placing many pages in one workbook
    // should add them once and use the other overload.
    writeRollPage(sheet, addRollPageFormats(book), page, rowCursor);
}

// Mirrors writeRollPage's row count. The count is the first title row, the three that follow, the
// patrimony row if any, the two header rows, and one per non-blank line.
int rollPageRows(const RollPage &page)
{
    // The title block (four rows, and the patrimony's), the two header rows, the lines.
    int rows = 4 + (page.patrimony.empty() ? 0 : 1) + 2;
    for (const auto &l : page.lines)
        rows += l.blank() ? 0 : 1;
    return rows;
}

void writeRollPage(xls::Sheet &sheet, const RollPageFormats &formats, const RollPage &page, int &rowCursor)
{
    // Spreadsheet rows and columns are counted from 1 here, as the page's layout names them.
    const auto text = [&](int row, int col, const std::string &value) { sheet.setText(row - 1, col - 1, value); };

    int r = rowCursor;
    text(r, 1, "Localitatea :" + page.locality);
    text(r, 10, "Nr.ROL");
    text(++r, 10, page.rol);
    ++r;
    text(r, 2, "Contribuabil:");
    text(r, 4, page.taxpayer);
    ++r;
    text(r, 2, "Adresa:");
    text(r, 4, page.address);
    if (!page.patrimony.empty())
        text(++r, 1, page.patrimony);

    // The two-row header with a border above and below.
    const int h1 = ++r, h2 = ++r;
    // All ten columns get the header borders. Columns 7 to 10 hold the amounts and are
    // right-aligned.
    for (int col = 1; col <= 10; ++col) {
        sheet.setFormat(h1 - 1, col - 1, col >= 7 ? formats.topRight : formats.top);
        sheet.setFormat(h2 - 1, col - 1, col >= 7 ? formats.bottomRight : formats.bottom);
    }
    text(h1, 1, "TIP");
    text(h2, 1, "IMPOZIT");
    text(h1, 4, "Documentul pe baza caruia");
    text(h2, 4, "se face debitarea sau incasarea");
    const char *heads[4] = {"DEBIT", "CREDIT", "SOLD", "MAJ."};
    for (int k = 0; k < 4; ++k)
        text(h1, 7 + k, heads[k]);

    std::string lastGroup;
    for (const auto &l : page.lines) {
        if (l.blank())
            continue;
        ++r;
        // The group name appears only on the first row of each group.
        if (l.group != lastGroup)
            text(r, 1, l.group);
        lastGroup = l.group;
        text(r, 4, l.document);
        const int64_t amounts[4] = {l.debit, l.credit, l.balance, l.increases};
        // Zero amounts leave their cell empty.
        for (int k = 0; k < 4; ++k)
            if (amounts[k] != 0)
                sheet.setNumber(r - 1, 7 + k - 1, static_cast<double>(amounts[k]));
    }
    // For a page written from row 1 with no patrimony and 5 lines, the last row is 11 and the
    // cursor moves to 13, leaving row 12 empty.
    rowCursor = r + 2;
}

} // namespace kadrela::collections
