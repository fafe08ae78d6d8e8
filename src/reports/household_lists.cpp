/*
 * Builds the per-household collection lists. readHouseholds selects the households. arrearsList
 * pairs them with openingBalances and collectionList with DocBalances. addValues puts each
 * household's figures into its row and into the sums kept in the shared GroupColumns. ListSheet
 * writes the rows from row 9 down; finish then writes the group headings, the TOTAL column and the
 * TOTAL row, and saves the file. Headings and totals wait for finish because a group's block is
 * only placed when some row first needs it.
 */
#include "reports/household_lists.h"

#include "base/folder_files.h"
#include "base/groups.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "documents/doc_balance.h"
#include "engine/database.h"
#include "reports/collection_lists.h"
#include "reports/free_form_list.h"
#include "storage/interaction.h"
#include "storage/localities.h"
#include "storage/progress_scope.h"
#include "storage/quoted_table.h"
#include "storage/settings_store.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace kadrela::reports {

namespace {

// Nearest whole number, with halves rounded away from zero.
int64_t whole(const engine::ResultSet &rs, const char *field)
{
    return static_cast<int64_t>(std::llround(rs.number(field)));
}

// Rows 7 and 8 hold the two heading lines, so the first household goes to row 9. finish relies on
// this to put each row's total beside its row.
constexpr int FirstDataRow = 9;
// add refuses a block whose end would pass this column number.
constexpr int ExcelColumns = 256;

// The claim groups of a list in the order they took their columns. Each entry's block starts
// right after the previous one; its width is fixed when it is added.
class GroupColumns {
public:
    struct Entry {
        std::string name;
        int column = 0; // first column of the block
        int width = 1;
        std::vector<int64_t> sums; // per column of the block
    };

    std::optional<size_t> find(const std::string &name) const
    {
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].name == name)
                return i;
        return std::nullopt;
    }

    // Throws before adding when MaxGroupColumns entries already exist or the block would pass
    // column 256. Otherwise the block starts at nextColumn with zeroed sums. Example: after a
    // block at 4 of width 3 and one at 7 of width 2, the next starts at 9.
    size_t add(const std::string &name, int width)
    {
        const int column = nextColumn();
        if (static_cast<int>(m_entries.size()) >= MaxGroupColumns || column + width > ExcelColumns)
            throw GroupColumnsExhausted("Lista nu are loc pentru grupa " + name + ": cel mult "
                                        + std::to_string(MaxGroupColumns) + " grupe de creante!");
        m_entries.push_back({name, column, width, std::vector<int64_t>(static_cast<size_t>(width), 0)});
        return m_entries.size() - 1;
    }

    size_t size() const { return m_entries.size(); }
    Entry &operator[](size_t i) { return m_entries[i]; }
    const std::vector<Entry> &entries() const { return m_entries; }
    // Column 4 is the first column after ROL, TITULAR and CNP. finish also places the TOTAL column
    // here, right after the last block.
    int nextColumn() const { return m_entries.empty() ? 4 : m_entries.back().column + m_entries.back().width; }

private:
    std::vector<Entry> m_entries;
};

// One household's row: ROL, NUMEP, CNP and the values per entry (one per column of its block).
struct HouseholdRow {
    std::string rol, numep, cnp;
    // Keyed by entry index, so writeRow visits the row's groups in column order.
    std::map<size_t, std::vector<int64_t>> values;
    int64_t total = 0;
};

class ListSheet {
public:
    ListSheet(const std::filesystem::path &file, const std::filesystem::path &dataDir, const std::string &locality,
              const std::string &title, const std::string &date)
        : m_list(startFreeFormListAt(file))
    {
        storage::SettingsStore settings;
        settings.load(dataDir);
        auto &w = *m_list;
        w.setColumnWidth(1, 8);
        w.setColumnWidth(2, 24);
        w.setColumnWidth(3, 14);
        w.setFont(1);
        w.writeText(1, 1, "Primaria " + settings.text("PrimariaLab"));
        w.writeText(2, 1, "Localitatea " + locality);
        w.setFont(2);
        w.writeText(4, 3, title);
        w.setFont(1);
        w.writeText(5, 3, date);
        heading(1, "ROL");
        heading(2, "TITULAR");
        heading(3, "CNP");
    }

    // Only non-zero values are written, so other cells stay blank. The row total is kept for
    // finish because the TOTAL column is not known until every group has been added.
    void writeRow(const GroupColumns &groups, const HouseholdRow &row)
    {
        auto &w = *m_list;
        w.setFont(1);
        w.setBorders(xls::BorderNone);
        w.setAlignment(xls::Alignment::Right);
        w.writeText(m_row, 1, row.rol);
        w.setAlignment(xls::Alignment::Left);
        w.writeText(m_row, 2, row.numep);
        w.setAlignment(xls::Alignment::Right);
        w.writeText(m_row, 3, row.cnp);
        w.setAlignment(xls::Alignment::General);
        for (const auto &[entry, values] : row.values) {
            const auto &e = groups.entries()[entry];
            for (size_t k = 0; k < values.size(); ++k)
                if (values[k] != 0)
                    w.writeNumber(m_row, e.column + static_cast<int>(k), static_cast<double>(values[k]));
        }
        m_totals.push_back(row.total);
        ++m_row;
    }

    // The group headings, the TOTAL column and the TOTAL row; then the file is saved.
    HouseholdListTotals finish(GroupColumns &groups, const std::vector<std::vector<std::string>> &subheadings)
    {
        auto &w = *m_list;
        for (size_t i = 0; i < groups.size(); ++i) {
            const auto &e = groups.entries()[i];
            // subheadings is indexed by width minus one. It therefore needs an entry for every
            // width in use, each holding width labels.
            const auto &sub = subheadings[static_cast<size_t>(e.width) - 1];
            for (int k = 0; k < e.width; ++k) {
                w.setColumnWidth(e.column + k, 7);
                heading(e.column + k, k == 0 ? e.name : "", sub[static_cast<size_t>(k)]);
            }
            // A block wider than one column gets the cells of its upper heading row merged under
            // the group name.
            if (e.width > 1)
                m_list->merge(7, e.column, 7, e.column + e.width - 1);
        }
        const int totalColumn = groups.nextColumn();
        w.setColumnWidth(totalColumn, 8);
        heading(totalColumn, "TOTAL");

        HouseholdListTotals out;
        out.file = m_list->file();
        out.rows = static_cast<int>(m_totals.size());
        w.setFont(1);
        w.setBorders(xls::BorderNone);
        w.setAlignment(xls::Alignment::General);
        // m_totals[i] belongs to the i-th row written, which sits at FirstDataRow + i.
        for (size_t i = 0; i < m_totals.size(); ++i) {
            w.writeNumber(FirstDataRow + static_cast<int>(i), totalColumn, static_cast<double>(m_totals[i]));
            out.total += m_totals[i];
        }
        w.setFont(2);
        // m_row is one past the last household row, so the TOTAL row follows directly; with no
        // household it is row 9.
        w.writeText(m_row, 2, "TOTAL");
        for (const auto &e : groups.entries()) {
            int64_t groupSum = 0;
            for (int k = 0; k < e.width; ++k) {
                w.writeNumber(m_row, e.column + k, static_cast<double>(e.sums[static_cast<size_t>(k)]));
                groupSum += e.sums[static_cast<size_t>(k)];
            }
            // A group's figure adds all its columns, for example Sold 120 and Majorare 15 give
            // 135.
            out.groups.emplace_back(e.name, groupSum);
        }
        w.writeNumber(m_row, totalColumn, static_cast<double>(out.total));
        w.save();
        return out;
    }

private:
    // Both heading cells are always written with borders, blank when their text is empty, so a
    // block keeps an unbroken frame across rows 7 and 8.
    void heading(int column, const std::string &upper, const std::string &lower = "")
    {
        auto &w = *m_list;
        w.setFont(1);
        w.setAlignment(xls::Alignment::Heading);
        w.setBorders(xls::BorderTop | xls::BorderLeft | xls::BorderRight);
        if (upper.empty())
            w.writeBlank(7, column);
        else
            w.writeText(7, column, upper);
        w.setBorders(xls::BorderBottom | xls::BorderLeft | xls::BorderRight);
        if (lower.empty())
            w.writeBlank(8, column);
        else
            w.writeText(8, column, lower);
    }

    std::unique_ptr<xls::SheetWriter> m_list;
    int m_row = FirstDataRow;
    std::vector<int64_t> m_totals;
};

// Adds a household's values to its row and to the list's sums.
void addValues(GroupColumns &groups, HouseholdRow &row, size_t entry, const std::vector<int64_t> &values)
{
    // The row's cells are padded to the block width. Values beyond the width are dropped, and
    // missing values add nothing. Calling this again for the same entry adds to what is there.
    auto &e = groups[entry];
    auto &cells = row.values[entry];
    cells.resize(static_cast<size_t>(e.width), 0);
    for (size_t k = 0; k < cells.size() && k < values.size(); ++k) {
        cells[k] += values[k];
        e.sums[k] += values[k];
        row.total += values[k];
    }
}

struct Household {
    int64_t idgos = 0;
    std::string rol, cnp, tip, numep, notax;
};

// The conditions are joined with AND after WHERE. ROLN is the roll cast to a number, so households
// sort by locality and then by numeric roll.
std::vector<Household> readHouseholds(const std::filesystem::path &dataDir, const std::vector<std::string> &conditions)
{
    std::string sql = "SELECT IDGOS, ROL, CNP, TIP, CAST(ROL AS FLOAT) AS ROLN, NUMEP, SATUL, NOTAX FROM "
                      + storage::quotedTable(dataDir, "Gospodar.dbf");
    for (size_t i = 0; i < conditions.size(); ++i)
        sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    sql += " ORDER BY SATUL, ROLN";
    const engine::Database db;
    auto rs = db.query(sql);
    std::vector<Household> out;
    for (rs.first(); !rs.eof(); rs.next())
        out.push_back({whole(rs, "IDGOS"), rs.text("ROL"), rs.text("CNP"), rs.text("TIP"), rs.text("NUMEP"),
                       rs.text("NOTAX")});
    return out;
}

// The balance at 1 January of every household, read once: its SoldCalc rows (ImpTmp) and
// its other claims dated up to that day (TaxeTmp), each in table order.
struct OpeningLine {
    std::string grupa;
    int64_t amount = 0;   // DATORI - DEPOZI, or RESTINI
    int64_t increase = 0; // MAJORI
    bool arrears = false, credit = false;
};

// For each household the SoldCalc lines come first and the Datorii lines follow, because feeLines
// is appended afterwards. Both keep their table order.
std::map<int64_t, std::vector<OpeningLine>> openingBalances(const std::filesystem::path &dataDir, int fiscalYear)
{
    const engine::Database db;
    std::map<int64_t, std::vector<OpeningLine>> out;
    auto taxes = db.query("SELECT IDGOS, GRUPA, DATORI, DEPOZI, MAJORI FROM " + storage::quotedTable(dataDir, "SoldCalc.dbf"));
    for (taxes.first(); !taxes.eof(); taxes.next()) {
        // amount is DATORI minus DEPOZI. A line counts as arrears when DATORI or MAJORI is above
        // zero and as credit when DEPOZI is, so one line can be both.
        const int64_t dator = whole(taxes, "DATORI"), depoz = whole(taxes, "DEPOZI"), major = whole(taxes, "MAJORI");
        out[whole(taxes, "IDGOS")].push_back(
            {taxes.text("GRUPA"), dator - depoz, major, major > 0 || dator > 0, depoz > 0});
    }
    // Datorii lines dated up to 1 January of the fiscal year, leaving out the four groups of
    // kTaxGroups.
    std::string sql = "SELECT IDGOS, GRUPA, RESTINI FROM " + storage::quotedTable(dataDir, "Datorii.dbf") + " WHERE DINDATA<=\""
                      + base::Date::fromYmd(fiscalYear, 1, 1)->toString() + "\"";
    for (size_t g = 0; g < 4; ++g)
        sql += " AND GRUPA<>" + base::quoteSql(base::kTaxGroups[g]);
    auto fees = db.query(sql);
    std::map<int64_t, std::vector<OpeningLine>> feeLines;
    for (fees.first(); !fees.eof(); fees.next()) {
        const int64_t rest = whole(fees, "RESTINI");
        // A positive RESTINI is arrears and a negative one is credit.
        feeLines[whole(fees, "IDGOS")].push_back({fees.text("GRUPA"), rest, 0, rest > 0, rest < 0});
    }
    for (auto &[idgos, lines] : feeLines) {
        auto &all = out[idgos];
        all.insert(all.end(), lines.begin(), lines.end());
    }
    return out;
}

std::string capitals(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

} // namespace

std::vector<std::string> listLocalities(const std::filesystem::path &dataDir)
{
    auto names = storage::readLocalityFile(dataDir);
    // When the locality file cannot be read, whatever readLocalityFile returned is replaced by the
    // distinct non-empty SATUL values. These are written back as the locality file.
    if (!base::folderFiles(dataDir)->read(storage::kLocalityFileName)) {
        const engine::Database db;
        auto rs = db.query("SELECT DISTINCT SATUL FROM " + storage::quotedTable(dataDir, "Gospodar.dbf") + " ORDER BY SATUL");
        names.clear();
        for (rs.first(); !rs.eof(); rs.next())
            if (!rs.text("SATUL").empty())
                names.push_back(rs.text("SATUL"));
        storage::writeLocalityFile(dataDir, names);
    }
    return names;
}

bool checkRollInterval(storage::Interaction &ui, int64_t firstRol, int64_t lastRol)
{
    // Equal first and last rolls are accepted.
    if (lastRol < firstRol) {
        ui.fieldProblem("ROL0", "Interval incorect!");
        return false;
    }
    return true;
}

bool checkCollectionSelection(storage::Interaction &ui, const std::string &localityText, base::Date date,
                              base::Date today)
{
    if (localityText.empty()) {
        ui.fieldProblem("SatulX", "Nu ati ales satul!");
        return false;
    }
    // A date equal to today passes; only earlier dates are refused.
    if (date < today) {
        ui.fieldProblem("DataC", "Data aleasa nu poate fi din trecut!");
        return false;
    }
    return true;
}

std::optional<HouseholdListTotals> arrearsList(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                               int fiscalYear, const ArrearsSelection &selection,
                                               const std::filesystem::path &file)
{
    const std::string word = selection.credits ? "plusuri" : "ramasite";
    std::vector<std::string> conditions;
    if (selection.locality)
        conditions.push_back("(SATUL=" + base::quoteSql(*selection.locality) + ")");
    // Both bounds at zero mean no roll filter. Otherwise households whose ROL does not cast to a
    // number still pass through the IS NULL branch.
    if (selection.firstRol != 0 || selection.lastRol != 0)
        conditions.push_back("((CAST(ROL AS FLOAT)>=" + std::to_string(selection.firstRol)
                             + ") AND (CAST(ROL AS FLOAT)<=" + std::to_string(selection.lastRol)
                             + ") OR (CAST(ROL AS FLOAT) IS NULL))");
    const auto households = readHouseholds(dataDir, conditions);
    if (households.empty()) {
        ui.error("Lista cu " + word, "Nu exista nici un ROL in intervalul specificat!");
        return std::nullopt;
    }

    const storage::ProgressScope progress(ui, "Calculez Lista cu " + word + "...");
    ui.progressSetMaximum(static_cast<int>(households.size()));

    const auto balances = openingBalances(dataDir, fiscalYear);
    ListSheet sheet(file, dataDir, selection.locality.value_or(AllLocalitiesItem),
                    "LISTA " + capitals(word) + " " + std::to_string(fiscalYear),
                    "la data de " + base::Date::fromYmd(fiscalYear, 1, 1)->toString());
    GroupColumns groups;
    // An empty list for households without any balance line, so they take the same path with
    // nothing to add.
    static const std::vector<OpeningLine> none;
    for (const auto &h : households) {
        const auto found = balances.find(h.idgos);
        const auto &lines = found == balances.end() ? none : found->second;
        bool arrears = false, credit = false;
        for (const auto &l : lines) {
            arrears = arrears || l.arrears;
            credit = credit || l.credit;
        }
        // The step comes before the exclude test, so skipped households still move the progress
        // bar.
        ui.progressStep();
        // With exclude, a household stays only if any of its lines is arrears, or credit in the
        // credits list.
        if (selection.exclude && !(selection.credits ? credit : arrears))
            continue;
        HouseholdRow row{h.rol, h.numep, h.cnp, {}, 0};
        for (const auto &l : lines) {
            int64_t amount = l.amount, increase = l.increase;
            // Credits show only a negative amount, made positive, and drop increases: -50 shows 50
            // and 30 shows nothing. Arrears show a negative amount as 0 but keep the increase.
            if (selection.credits) {
                amount = amount < 0 ? -amount : 0;
                increase = 0;
            } else if (amount < 0) {
                amount = 0;
            }
            auto entry = groups.find(l.grupa);
            if (!entry) {
                // The first five groups take their columns whatever they hold; later ones
                // only for an amount to show.
                if (groups.size() >= 5 && amount == 0 && increase == 0)
                    continue;
                // In the arrears list the first four groups added get two columns, Sold and
                // Majorare; later groups get one. Every group of the credits list gets one column.
                entry = groups.add(l.grupa, !selection.credits && groups.size() < 4 ? 2 : 1);
            }
            // A group of one column shows its increases with the amount.
            if (groups[*entry].width == 2)
                addValues(groups, row, *entry, {amount, increase});
            else
                addValues(groups, row, *entry, {amount + increase});
        }
        // A row is written even when none of its lines gave a value, unless exclude removed it.
        sheet.writeRow(groups, row);
    }
    const std::vector<std::vector<std::string>> subheadings =
        selection.credits ? std::vector<std::vector<std::string>>{{"Plus"}}
                          : std::vector<std::vector<std::string>>{{"Sold"}, {"Sold", "Majorare"}};
    return sheet.finish(groups, subheadings);
}

std::optional<HouseholdListTotals> collectionList(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                                  int fiscalYear, const CollectionSelection &selection,
                                                  const std::filesystem::path &file)
{
    // The headings and messages use the chosen locality or the indiferent item. The SATUL filter
    // is dropped when the chosen text contains INDIFERENT in any case, so choosing that item
    // filters nothing.
    const std::string locality = selection.locality.value_or(AnyLocalityItem);
    std::vector<std::string> conditions;
    if (selection.locality && capitals(*selection.locality).find("INDIFERENT") == std::string::npos)
        conditions.push_back("SATUL=" + base::quoteSql(*selection.locality));
    const auto households = readHouseholds(dataDir, conditions);
    if (households.empty()) {
        ui.error("Lista de incasat", "Nu exista nici un ROL in " + locality + "!");
        return std::nullopt;
    }

    const storage::ProgressScope progress(ui, "Calculez Lista de incasat...");
    ui.progressSetMaximum(static_cast<int>(households.size()));

    ListSheet sheet(file, dataDir, locality, "LISTA DE INCASAT", "la data de " + selection.date.toString());
    GroupColumns groups;
    // A group whose name contains "Impozit" (case-sensitive) gets three columns: Ramas., Curent
    // and Major. Any other group gets two, with its increases added to Curent.
    const auto width = [](const std::string &grupa) { return grupa.find("Impozit") != std::string::npos ? 3 : 2; };
    // The four tax groups take the first blocks, three columns each, so they fill columns 4 to 15
    // in this order even when no row uses them.
    for (size_t g = 0; g < 4; ++g)
        groups.add(std::string(base::kTaxGroups[g]), 3);
    // The last argument is true only when no locality filter applies.
    const documents::DocBalances balances(dataDir, fiscalYear, conditions.empty());
    for (const auto &h : households) {
        documents::DocBalanceOptions options;
        // Both options are exact string comparisons, so other spellings or cases count as false.
        options.naturalPerson = h.tip == "FIZICA";
        options.noIncreases = h.notax == "DA";
        const auto balance = balances.of(h.idgos, options, selection.date);
        HouseholdRow row{h.rol, h.numep, h.cnp, {}, 0};
        bool debt = false;
        for (const auto &g : groupFigures(balance)) {
            // Zero totals are skipped, and negative ones too unless withCredits is set. Any group
            // that is kept sets debt, so with withCredits a household holding only credit is
            // listed.
            if (g.total == 0 || (g.total < 0 && !selection.withCredits))
                continue;
            debt = true;
            auto entry = groups.find(g.grupa);
            if (!entry)
                entry = groups.add(g.grupa, width(g.grupa));
            if (groups[*entry].width == 3)
                addValues(groups, row, *entry, {g.ram, g.cur, g.maj});
            else
                addValues(groups, row, *entry, {g.ram, g.cur + g.maj});
        }
        ui.progressStep();
        // A household without any kept group appears only with withoutDebt: its ROL, name and CNP,
        // with a total of zero.
        if (debt || selection.withoutDebt)
            sheet.writeRow(groups, row);
    }
    // The empty first entry stands for width 1, which no group of this list has.
    return sheet.finish(groups, {{}, {"Ramas.", "Curent"}, {"Ramas.", "Curent", "Major."}});
}

} // namespace kadrela::reports
