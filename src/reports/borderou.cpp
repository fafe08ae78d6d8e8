/*
 * Builds borderou lists, debit ("BD") and decrease ("BS"), from two sources: Datorii.dbf lines
 * with TIP "M", and the changes in Debit.dbf. movements() turns both sources into one flat list of
 * dated, positive or signed amounts. Each builder reads that list again, selects what it needs and
 * groups it by GRUPA into a GroupedSheet or CumulatedSheet. The matching write function renders
 * that sheet, either through SheetWriter or by filling the "BDBS" template. borderouChoice lists
 * the documents that exist, identified by kind, date and number, and borderouContent then builds
 * the sheet for the one chosen.
 */
#include "reports/borderou.h"

#include "engine/database.h"
#include "reports/export_xls_model.h"
#include "reports/row_source.h"
#include "storage/quoted_table.h"
#include "storage/settings_store.h"
#include "storage/xls_templates.h"
#include "xls/xl_writer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>

namespace kadrela::reports {

namespace {

// Rounds the stored number to the nearest whole unit.
int64_t whole(const engine::ResultSet &rs, std::string_view field)
{
    return static_cast<int64_t>(std::llround(rs.number(field)));
}

// A null NR becomes nullopt, so a document with no number is kept apart from one numbered 0.
std::optional<int64_t> number(const engine::ResultSet &rs, std::string_view field)
{
    if (rs.isNull(field))
        return std::nullopt;
    return whole(rs, field);
}

// One amount of a borderou, as the lists read it: positive, with its kind.
struct Movement {
    BorderouKind kind = BorderouKind::Debit;
    // Only borderouCentralizer tells the two sources apart. It keeps Datorii debits and every
    // Debit.dbf change.
    bool fromDebit = false; // a debit change (Debit.dbf), else a Datorii line
    // nullopt when the source NR is null.
    std::optional<int64_t> nr;
    base::Date date;
    int64_t idgos = 0;
    std::string grupa;
    // The amount is given without direction; the kind says whether it adds or subtracts.
    int64_t amount = 0;
};

// Every amount of every borderou; rows without a date belong to none.
std::vector<Movement> movements(const std::filesystem::path &dataDir)
{
    const engine::Database db;
    std::vector<Movement> out;
    // Only TIP "M" lines of Datorii count.
    auto rs = db.query("SELECT IDGOS, GRUPA, NR, DINDATA, RESTINI, SUMA2, REDUC FROM " + storage::quotedTable(dataDir, "Datorii.dbf")
                       + " WHERE TIP=\"M\"");
    for (rs.first(); !rs.eof(); rs.next()) {
        const auto date = rs.date("DINDATA");
        if (!date)
            continue;
        const int64_t restini = whole(rs, "RESTINI"), suma2 = whole(rs, "SUMA2"), reduc = whole(rs, "REDUC");
        Movement m{BorderouKind::Debit, false, number(rs, "NR"), *date, whole(rs, "IDGOS"), rs.text("GRUPA"), 0};
        // One Datorii line can yield two movements. RESTINI 100, SUMA2 50, REDUC 20 give a Debit
        // of 150 and a Decrease of 20, with the same number, date, household and group. m is
        // copied on push_back, so changing its kind afterwards does not alter the first entry.
        if (restini > 0 || suma2 > 0) {
            m.amount = restini + suma2;
            out.push_back(m);
        }
        if (reduc > 0) {
            m.kind = BorderouKind::Decrease;
            m.amount = reduc;
            out.push_back(m);
        }
    }
    // In Debit.dbf the sign of SUMAINI chooses the kind, and the amount is stored without its
    // sign: SUMAINI -30 becomes a Decrease of 30. Zero changes are skipped.
    rs = db.query("SELECT IDGOS, GRUPA, NR, DINDATA, SUMAINI FROM " + storage::quotedTable(dataDir, "Debit.dbf"));
    for (rs.first(); !rs.eof(); rs.next()) {
        const auto date = rs.date("DINDATA");
        const int64_t sumaini = whole(rs, "SUMAINI");
        if (!date || sumaini == 0)
            continue;
        out.push_back(Movement{sumaini > 0 ? BorderouKind::Debit : BorderouKind::Decrease, true, number(rs, "NR"), *date,
                               whole(rs, "IDGOS"), rs.text("GRUPA"), sumaini > 0 ? sumaini : -sumaini});
    }
    return out;
}

struct Household {
    std::string rol, numep, adresa;
};

// Keyed by IDGOS. If IDGOS repeats, the later row replaces the earlier one.
std::map<int64_t, Household> households(const std::filesystem::path &dataDir)
{
    std::map<int64_t, Household> out;
    auto rs = engine::Database().query("SELECT IDGOS, ROL, NUMEP, ADRESA FROM " + storage::quotedTable(dataDir, "Gospodar.dbf"));
    for (rs.first(); !rs.eof(); rs.next())
        out[whole(rs, "IDGOS")] = Household{rs.text("ROL"), rs.text("NUMEP"), rs.text("ADRESA")};
    return out;
}

std::string townHall(const std::filesystem::path &dataDir) { return townHallName(dataDir); }

// A std::set iterates in ascending order, so the vector comes out sorted, as the lower_bound in
// groupIndex needs.
std::vector<std::string> sortedGroups(const std::set<std::string> &groups) { return {groups.begin(), groups.end()}; }

// Callers pass only groups taken from the same movements that filled the vector, so the index
// found is that group's position.
size_t groupIndex(const std::vector<std::string> &groups, const std::string &g)
{
    return static_cast<size_t>(std::lower_bound(groups.begin(), groups.end(), g) - groups.begin());
}

// Recomputes each row total, the per-group totals and the grand total from row.amounts. Every
// row's amounts must be as long as sheet.groups.
void finishTotals(GroupedSheet &sheet)
{
    sheet.groupTotals.assign(sheet.groups.size(), 0);
    sheet.total = 0;
    for (auto &row : sheet.rows) {
        row.total = 0;
        for (size_t g = 0; g < row.amounts.size(); ++g) {
            row.total += row.amounts[g];
            sheet.groupTotals[g] += row.amounts[g];
        }
        sheet.total += row.total;
    }
}

struct Fonts {
    int regular, bold, title;
};

// Registers the regular, bold and title fonts used by both SheetWriter lists and sets their shared
// page setup.
Fonts listFonts(xls::SheetWriter &w)
{
    Fonts f{w.registerFont(xls::FontStyle{u"Arial", 9, false}), w.registerFont(xls::FontStyle{u"Arial", 9, true}),
            w.registerFont(xls::FontStyle{u"Arial", 12, true})};
    w.setMargins(0.6, 0.4, 0.3, 0.4);
    w.setHeaderFooter("", "");
    return f;
}

// The table of a grouped sheet from `top`: two heading rows (the key headings split over
// them, "S U M A" over the groups, "TOTAL"), the rows, a TOTAL row. Key columns first.
void writeGroupedTable(xls::SheetWriter &w, const Fonts &f, int top, const std::vector<std::pair<std::string, std::string>> &keyHeadings,
                       const std::vector<double> &keyWidths, const GroupedSheet &sheet, bool runningNumber)
{
    const int keys = static_cast<int>(keyHeadings.size());
    const int groups = static_cast<int>(sheet.groups.size());
    // Columns are 1-based. With 2 key columns and 3 groups, the groups fill columns 3 to 5 and
    // TOTAL goes in column 6.
    const int totalCol = keys + groups + 1;
    for (int c = 1; c <= keys; ++c)
        w.setColumnWidth(c, keyWidths[static_cast<size_t>(c - 1)]);
    for (int c = keys + 1; c <= totalCol; ++c)
        w.setColumnWidth(c, 13);
    // Pages are set to landscape when there are more than four groups.
    w.setLandscape(groups > 4);

    w.setFont(f.bold);
    w.setBorders(xls::BorderAll);
    w.setAlignment(xls::Alignment::Heading);
    w.setNumberFormat("");
    for (int c = 1; c <= keys; ++c) {
        w.writeText(top, c, keyHeadings[static_cast<size_t>(c - 1)].first);
        w.writeText(top + 1, c, keyHeadings[static_cast<size_t>(c - 1)].second);
    }
    // "S U M A" goes over the first group and the later heading cells are left blank, so the merge
    // below covers them. A single group needs no merge.
    for (int g = 0; g < groups; ++g) {
        if (g == 0)
            w.writeText(top, keys + 1, "S U M A");
        else
            w.writeBlank(top, keys + 1 + g);
        w.writeText(top + 1, keys + 1 + g, sheet.groups[static_cast<size_t>(g)]);
    }
    if (groups > 1)
        w.merge(top, keys + 1, top, keys + groups);
    w.writeText(top, totalCol, "TOTAL");
    w.writeBlank(top + 1, totalCol);
    // The "TOTAL" heading spans both heading rows.
    w.merge(top, totalCol, top + 1, totalCol);

    int row = top + 2;
    w.setFont(f.regular);
    int n = 0;
    for (const auto &r : sheet.rows) {
        w.setNumberFormat("");
        for (int c = 1; c <= keys; ++c) {
            // When runningNumber is set, column 1 holds a counter starting at 1 and r.keys moves
            // one column right. In the centralizer, column 2 reads keys[0].
            w.setAlignment(c == 1 && runningNumber ? xls::Alignment::Centre : xls::Alignment::Left);
            if (c == 1 && runningNumber)
                w.writeNumber(row, c, ++n);
            else
                w.writeText(row, c, r.keys[static_cast<size_t>(c - 1 - (runningNumber ? 1 : 0))]);
        }
        w.setAlignment(xls::Alignment::Right);
        w.setNumberFormat("#,##0");
        for (int g = 0; g < groups; ++g) {
            const int64_t v = r.amounts[static_cast<size_t>(g)];
            // A zero group amount leaves a blank cell. The row total is always written, even when
            // it is zero.
            if (v != 0)
                w.writeNumber(row, keys + 1 + g, static_cast<double>(v));
            else
                w.writeBlank(row, keys + 1 + g);
        }
        w.writeNumber(row, totalCol, static_cast<double>(r.total));
        ++row;
    }
    w.setFont(f.bold);
    w.setNumberFormat("");
    w.setAlignment(xls::Alignment::Left);
    // The "TOTAL" label goes in the last key column, and the key columns before it are left blank.
    for (int c = 1; c <= keys; ++c)
        if (c == keys)
            w.writeText(row, c, "TOTAL");
        else
            w.writeBlank(row, c);
    w.setAlignment(xls::Alignment::Right);
    w.setNumberFormat("#,##0");
    for (int g = 0; g < groups; ++g)
        w.writeNumber(row, keys + 1 + g, static_cast<double>(sheet.groupTotals[static_cast<size_t>(g)]));
    w.writeNumber(row, totalCol, static_cast<double>(sheet.total));
}

std::vector<std::pair<std::string, int64_t>> groupedTotals(const GroupedSheet &sheet, const std::string &rowsLabel)
{
    // Starts with the row count under rowsLabel, then lists each group's total, then the grand
    // total.
    std::vector<std::pair<std::string, int64_t>> out{{rowsLabel, static_cast<int64_t>(sheet.rows.size())}};
    for (size_t g = 0; g < sheet.groups.size(); ++g)
        out.emplace_back(sheet.groups[g], sheet.groupTotals[g]);
    out.emplace_back("TOTAL", sheet.total);
    return out;
}

// Both ends are inclusive.
bool inPeriod(base::Date d, base::Date from, base::Date to) { return !(d < from) && !(to < d); }

// A number's key that sorts documents without a number first.
std::pair<bool, int64_t> nrKey(const std::optional<int64_t> &nr) { return {nr.has_value(), nr.value_or(0)}; }

} // namespace

// Any kind other than Debit is coded "BS".
std::string_view borderouKindCode(BorderouKind kind) { return kind == BorderouKind::Debit ? "BD" : "BS"; }

// Any code other than "BD" or "BS" gives nullopt.
std::optional<BorderouKind> borderouKindFromCode(std::string_view code)
{
    if (code == "BD")
        return BorderouKind::Debit;
    if (code == "BS")
        return BorderouKind::Decrease;
    return std::nullopt;
}

// A missing number is shown as empty text, never as "0".
std::string borderouNumberText(const std::optional<int64_t> &nr) { return nr ? std::to_string(*nr) : std::string(); }

std::vector<BorderouEntry> borderouChoice(const std::filesystem::path &dataDir)
{
    // Because of the key order, all Debit documents come before the decreases. Within each kind
    // the order is by date and then by number, with documents that have no number coming first.
    std::map<std::tuple<int, int32_t, std::pair<bool, int64_t>>, BorderouEntry> sums;
    for (const auto &m : movements(dataDir)) {
        // Each entry adds up every movement with the same kind, date and number, whatever the
        // household or group. Two Debit movements of 150 and 40 on the same date, both with NR 7,
        // give one entry totalling 190.
        auto &e = sums[{m.kind == BorderouKind::Debit ? 0 : 1, m.date.dayNumber(), nrKey(m.nr)}];
        e.kind = m.kind;
        e.nr = m.nr;
        e.date = m.date;
        e.total += m.amount;
    }
    std::vector<BorderouEntry> out;
    for (auto &[key, e] : sums)
        out.push_back(e);
    return out;
}

GroupedSheet borderouContent(const std::filesystem::path &dataDir, BorderouKind kind, const std::optional<int64_t> &nr,
                             base::Date date)
{
    std::vector<Movement> chosen;
    std::set<std::string> groups;
    for (auto &m : movements(dataDir))
        if (m.kind == kind && m.date == date && m.nr == nr) {
            groups.insert(m.grupa);
            chosen.push_back(std::move(m));
        }
    GroupedSheet sheet;
    // The groups are collected in a pass of their own so that each row's amounts can be sized to
    // the full group count the first time that row appears.
    sheet.groups = sortedGroups(groups);
    const auto people = households(dataDir);
    std::map<int64_t, GroupedRow> rows;
    for (const auto &m : chosen) {
        // One row per household. A household missing from Gospodar gets an empty roll and name.
        auto &row = rows[m.idgos];
        if (row.keys.empty()) {
            const auto it = people.find(m.idgos);
            row.keys = {it == people.end() ? std::string() : it->second.rol,
                        it == people.end() ? std::string() : it->second.numep};
            row.amounts.assign(sheet.groups.size(), 0);
        }
        row.amounts[groupIndex(sheet.groups, m.grupa)] += m.amount;
    }
    for (auto &[idgos, row] : rows)
        sheet.rows.push_back(std::move(row));
    // Rows are sorted by name, then by roll using rollBefore. The sort is stable, so full ties
    // keep IDGOS order.
    std::stable_sort(sheet.rows.begin(), sheet.rows.end(), [](const GroupedRow &a, const GroupedRow &b) {
        if (a.keys[1] != b.keys[1])
            return a.keys[1] < b.keys[1];
        return rollBefore(a.keys[0], b.keys[0]);
    });
    finishTotals(sheet);
    return sheet;
}

ListTotals writeBorderou(const ListContext &c, BorderouKind kind, const std::optional<int64_t> &nr, base::Date date,
                         const GroupedSheet &sheet, const std::filesystem::path &file)
{
    xls::SheetWriter w(file, "Borderou");
    const Fonts f = listFonts(w);
    w.setFont(f.bold);
    w.writeText(1, 1, "Primaria " + townHall(c.dataDir));
    w.setFont(f.title);
    w.writeText(3, 1, kind == BorderouKind::Debit ? "BORDEROU DE DEBITE" : "BORDEROU DE SCADERI");
    w.setFont(f.bold);
    w.writeText(4, 1, "Nr." + borderouNumberText(nr) + " din " + date.toString());
    // The table starts at row 6. The roll heading is split as "NR" over "ROL", and the name
    // heading has an empty top cell.
    writeGroupedTable(w, f, 6, {{"NR", "ROL"}, {"", "NUMELE SI PRENUMELE"}}, {9, 32}, sheet, false);
    w.save();
    return {file, groupedTotals(sheet, "Gospodarii")};
}

GroupedSheet borderouCentralizer(const std::filesystem::path &dataDir, base::Date from, base::Date to)
{
    // Raises of Datorii, and the debit changes with their sign.
    std::vector<Movement> chosen;
    std::set<std::string> groups;
    for (auto &m : movements(dataDir)) {
        // Decreases from Datorii are dropped. Decreases from Debit.dbf stay in.
        if (!inPeriod(m.date, from, to) || (!m.fromDebit && m.kind != BorderouKind::Debit))
            continue;
        // Negating makes a Debit.dbf SUMAINI of -30 count as -30 in the group columns and totals.
        if (m.kind == BorderouKind::Decrease)
            m.amount = -m.amount;
        groups.insert(m.grupa);
        chosen.push_back(std::move(m));
    }
    GroupedSheet sheet;
    sheet.groups = sortedGroups(groups);
    std::map<std::pair<int32_t, std::pair<bool, int64_t>>, GroupedRow> rows;
    for (const auto &m : chosen) {
        // One row per document, ordered by date and then by number. The label reads, for example,
        // "12 / " followed by the date, or " / " followed by the date when there is no number.
        auto &row = rows[{m.date.dayNumber(), nrKey(m.nr)}];
        if (row.keys.empty()) {
            row.keys = {borderouNumberText(m.nr) + " / " + m.date.toString()};
            row.amounts.assign(sheet.groups.size(), 0);
        }
        row.amounts[groupIndex(sheet.groups, m.grupa)] += m.amount;
    }
    for (auto &[key, row] : rows)
        sheet.rows.push_back(std::move(row));
    finishTotals(sheet);
    return sheet;
}

ListTotals writeBorderouCentralizer(const ListContext &c, base::Date from, base::Date to, const GroupedSheet &sheet,
                                    const std::filesystem::path &file)
{
    xls::SheetWriter w(file, "Borderou");
    const Fonts f = listFonts(w);
    w.setFont(f.bold);
    w.writeText(1, 1, "Primaria " + townHall(c.dataDir));
    w.setFont(f.title);
    w.writeText(3, 1, "BORDEROU CENTRALIZATOR " + from.toString() + " - " + to.toString());
    // Column 1 holds the running number and column 2 holds the document label.
    writeGroupedTable(w, f, 5, {{"Nr.", "crt."}, {"Borderou", ""}}, {6, 22}, sheet, true);
    w.save();
    return {file, groupedTotals(sheet, "Borderouri")};
}

CumulatedSheet cumulatedBorderouri(const std::filesystem::path &dataDir, base::Date from, base::Date to)
{
    std::vector<Movement> chosen;
    std::set<std::string> groups;
    for (auto &m : movements(dataDir))
        if (inPeriod(m.date, from, to)) {
            groups.insert(m.grupa);
            chosen.push_back(std::move(m));
        }
    CumulatedSheet sheet;
    sheet.groups = sortedGroups(groups);
    const auto people = households(dataDir);
    using Key = std::tuple<int32_t, std::pair<bool, int64_t>, std::string, std::string, std::string>;
    // The map key orders rows by date, then number, then name, roll and address.
    std::map<Key, CumulatedRow> rows;
    for (const auto &m : chosen) {
        const auto it = people.find(m.idgos);
        const Household h = it == people.end() ? Household{} : it->second;
        // Rows are grouped by document, roll, name and address, as the list shows them.
        auto &row = rows[{m.date.dayNumber(), nrKey(m.nr), h.numep, h.rol, h.adresa}];
        // An empty bd marks a row seen for the first time. Every chosen movement added its group,
        // so bd is never empty once it has been assigned.
        if (row.bd.empty()) {
            row = CumulatedRow{m.nr, m.date, h.rol, h.numep, h.adresa, {}, {}, 0};
            row.bd.assign(sheet.groups.size(), 0);
            row.bs.assign(sheet.groups.size(), 0);
        }
        const size_t g = groupIndex(sheet.groups, m.grupa);
        // The row total is its debits minus its decreases. sheet.bd and sheet.bs keep the two
        // sides apart.
        if (m.kind == BorderouKind::Debit) {
            row.bd[g] += m.amount;
            row.total += m.amount;
            sheet.bd += m.amount;
        } else {
            row.bs[g] += m.amount;
            row.total -= m.amount;
            sheet.bs += m.amount;
        }
    }
    for (auto &[key, row] : rows)
        sheet.rows.push_back(std::move(row));
    return sheet;
}

ListTotals writeCumulatedBorderouri(const ListContext &c, base::Date from, base::Date to, const CumulatedSheet &sheet,
                                    const std::filesystem::path &file, const ListProgress &progress)
{
    const auto templateFile = storage::prepareTemplate("BDBS", c.dataDir, c.applicationDir);
    // If the template cannot be prepared or opened, a runtime_error is thrown before any output is
    // written.
    if (templateFile.empty())
        throw std::runtime_error("Nu pot pregati macheta BDBS in " + c.dataDir.string());
    ExportXLSModel model(c.applicationDir, *c.ui);
    if (!model.OpenTemplate(templateFile))
        throw std::runtime_error("Lipseste macheta " + templateFile.string());
    model.SetMarkerText("#PRIMARIA", townHall(c.dataDir));
    model.SetMarkerText("#PERIOADA", "perioada " + from.toString() + " - " + to.toString());

    // The record row's "Debitat"/"Scazut" pair becomes one pair per group.
    if (progress.ui)
        progress.ui->progressDescribe("Finalizez...");
    xls::Sheet &s = *model.activeSheet();
    int recordRow = -1, bdCol = -1, bsCol = -1;
    // Scans the whole sheet for "#DBF". If it appears more than once, the last occurrence sets the
    // record row.
    for (int r = 0; r <= s.lastRow(); ++r)
        for (int col = 0; col <= s.lastColumn(); ++col) {
            const std::string t = normalizedMarker(s.text(r, col));
            if (t == "#DBF")
                recordRow = r;
        }
    if (recordRow >= 0)
        for (int col = 0; col <= s.lastColumn(); ++col) {
            const std::string t = normalizedMarker(s.text(recordRow, col));
            if (t == "#BD")
                bdCol = col;
            else if (t == "#BS")
                bsCol = col;
        }
    const int groups = static_cast<int>(sheet.groups.size());
    // The columns are expanded only when "#BS" sits immediately right of "#BD" and there is at
    // least one group. Otherwise the template keeps its single pair.
    if (bdCol >= 0 && bsCol == bdCol + 1 && groups > 0) {
        // The group's name goes where the pair's heading ("Cont") stands, else two rows up.
        int headingRow = std::max(0, recordRow - 2);
        for (int r = recordRow - 1; r >= 0; --r)
            if (normalizedMarker(s.text(r, bdCol)) == "CONT") {
                headingRow = r;
                break;
            }
        // The loop below then treats group k's pair as columns bdCol+2k and bdCol+2k+1.
        s.insertColumnCopies(bdCol, 2, groups - 1);
        for (int k = 0; k < groups; ++k) {
            s.setText(headingRow, bdCol + 2 * k, sheet.groups[static_cast<size_t>(k)]);
            // With 3 groups the markers become #A1BD, #A1BS through #A3BD, #A3BS, matching the
            // A1BD to A3BS field names built below.
            s.setText(recordRow, bdCol + 2 * k, "#A" + std::to_string(k + 1) + "BD");
            s.setText(recordRow, bdCol + 2 * k + 1, "#A" + std::to_string(k + 1) + "BS");
        }
    }

    // The order of names must match the order of each row's values: NR, DINDATA, ROL, NUMEP,
    // ADRESA, then one BD/BS pair per group, then BD, BS, TOTAL.
    std::vector<std::string> names{"NR", "DINDATA", "ROL", "NUMEP", "ADRESA"};
    for (int k = 1; k <= groups; ++k) {
        names.push_back("A" + std::to_string(k) + "BD");
        names.push_back("A" + std::to_string(k) + "BS");
    }
    names.insert(names.end(), {"BD", "BS", "TOTAL"});
    std::vector<std::vector<FieldValue>> values;
    values.reserve(sheet.rows.size());
    for (const auto &r : sheet.rows) {
        // A missing number becomes an empty FieldValue. The date is passed as its day number.
        std::vector<FieldValue> v{r.nr ? FieldValue{static_cast<double>(*r.nr)} : FieldValue{},
                                  static_cast<double>(r.date.dayNumber()), r.rol, r.numep, r.adresa};
        int64_t bd = 0, bs = 0;
        for (int k = 0; k < groups; ++k) {
            v.push_back(lei(r.bd[static_cast<size_t>(k)]));
            v.push_back(lei(r.bs[static_cast<size_t>(k)]));
            bd += r.bd[static_cast<size_t>(k)];
            bs += r.bs[static_cast<size_t>(k)];
        }
        v.insert(v.end(), {lei(bd), lei(bs), lei(r.total)});
        values.push_back(std::move(v));
    }
    // The callback runs once per record. It steps the progress bar and throws ListCancelled out of
    // FillRows when cancellation is asked for, so saveAs is never reached.
    if (progress.ui) {
        progress.ui->progressSetMaximum(static_cast<int>(values.size()));
        model.setRecordCallback([&](int) {
            progress.ui->progressStep();
            if (progress.cancelled && progress.cancelled())
                throw ListCancelled();
        });
    } else if (progress.cancelled) {
        model.setRecordCallback([&](int) {
            if (progress.cancelled())
                throw ListCancelled();
        });
    }
    MemoryRows rows(std::move(names), std::move(values));
    model.FillRows(rows);
    model.saveAs(file);
    // The per-group sums are worked out again from the rows. The final TOTAL equals debits minus
    // decreases, the same as the sum of the row totals.
    std::vector<std::pair<std::string, int64_t>> totals{{"Randuri", static_cast<int64_t>(sheet.rows.size())}};
    for (int k = 0; k < groups; ++k) {
        int64_t bd = 0, bs = 0;
        for (const auto &r : sheet.rows) {
            bd += r.bd[static_cast<size_t>(k)];
            bs += r.bs[static_cast<size_t>(k)];
        }
        totals.emplace_back(sheet.groups[static_cast<size_t>(k)] + " debitat", bd);
        totals.emplace_back(sheet.groups[static_cast<size_t>(k)] + " scazut", bs);
    }
    totals.emplace_back("Debitat", sheet.bd);
    totals.emplace_back("Scazut", sheet.bs);
    totals.emplace_back("TOTAL", sheet.bd - sheet.bs);
    return {file, totals};
}

} // namespace kadrela::reports
