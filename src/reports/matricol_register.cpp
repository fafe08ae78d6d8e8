/*
 * Builds the Registrul Matricol in two steps: matricolRegister gathers the data into a
 * MatricolSheet and writeMatricolRegister writes that sheet to a spreadsheet. Each register is a
 * Part built by one function from Datorii, Pag2 and SoldCalc. A Part holds its columns, one row of
 * cells per household, the SoldCalc taxes for its tax columns, and the households that own
 * something. matricolRegister joins the parts of the chosen kind side by side into one row per
 * selected household, filling in the taxes and part totals. The writer lays out headings, rows and
 * a TOTAL row, and for Cumulat adds per-row general totals summed through a temporary table.
 */
#include "reports/matricol_register.h"

#include "base/decimal.h"
#include "base/files.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "reports/free_form_list.h"
#include "storage/interaction.h"
#include "storage/quoted_table.h"
#include "storage/settings_store.h"
#include "xls/xl_writer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace kadrela::reports {

namespace {

using Kind = MatricolColumn::Kind;

// landColumn compares trimmed GRUPA text with the two land groups; taxesOf and vehiclesPart match
// GRUPA in SQL.
constexpr const char *BuildingGroup = "Impozit pe cladiri";
constexpr const char *IntravilanGroup = "Impozit pe teren intravilan";
constexpr const char *ExtravilanGroup = "Impozit pe teren extravilan";
constexpr const char *VehicleGroup = "Impozit pe mijloace de transport";

// The register's column i is written at sheet column 3 + i.
constexpr int FirstColumn = 3; // after ROL and the name
// Rows 6 to 8 hold the headings; rows 1, 3 and 4 hold the locality and the titles.
constexpr int FirstRow = 9;    // after the three heading rows

// IDGOS is read as a number and rounded, so 11.9999 still keys household 12.
int64_t idOf(const engine::ResultSet &rs) { return static_cast<int64_t>(std::llround(rs.number("IDGOS"))); }

// Quantities are stored with four decimals; sums keep them.
double fourDecimals(double v) { return std::round(v * 10000.0) / 10000.0; }

// One register: its columns and, per household, the cells it fills, the taxes of its tax
// columns and whether the household owns some of the register's patrimony.
struct Part {
    // The indices in taxes and general refer to this vector.
    std::vector<MatricolColumn> columns;
    // Rows exist only for households with something to show; each has one cell per column.
    std::map<int64_t, std::vector<MatricolCell>> cells;
    std::vector<std::pair<size_t, std::map<int64_t, int64_t>>> taxes; // column, SoldCalc SUMA per household
    std::optional<size_t> general;                                  // the column summing the taxes
    // Counts households with any patrimony of the register, even when none of their cells is
    // filled.
    std::set<int64_t> owners;

    // Creates the household's row on first use; resize keeps earlier cells and pads a new row with
    // empty cells, so it must be called only once columns is final.
    std::vector<MatricolCell> &row(int64_t idgos)
    {
        auto &cells = this->cells[idgos];
        cells.resize(columns.size());
        return cells;
    }
    // Cumulat shows one general total for all its registers.
    void dropGeneral()
    {
        if (!general)
            return;
        // Where a general column exists it is the last one (13 of 14 in land, 2 of 3 in vehicles),
        // so erasing it leaves the tax column indices valid.
        columns.erase(columns.begin() + static_cast<std::ptrdiff_t>(*general));
        for (auto &[idgos, cells] : cells)
            if (cells.size() > *general)
                cells.erase(cells.begin() + static_cast<std::ptrdiff_t>(*general));
        general.reset();
    }
};

void addQuantity(std::vector<MatricolCell> &cells, size_t column, double value)
{
    // Adds to a number already there, otherwise starts from the value: 0.25 then 0.5 give 0.75,
    // rounded to four decimals.
    if (const double *v = std::get_if<double>(&cells[column]))
        cells[column] = fourDecimals(*v + value);
    else
        cells[column] = fourDecimals(value);
}

void latestYear(std::vector<MatricolCell> &cells, size_t column, double year)
{
    // A missing or zero year is ignored; otherwise the cell keeps the latest: 1975 then 1982 leave
    // 1982.
    if (year <= 0)
        return;
    const double *v = std::get_if<double>(&cells[column]);
    if (!v || *v < year)
        cells[column] = year;
}

std::map<int64_t, int64_t> taxesOf(const engine::Database &db, const std::filesystem::path &dataDir,
                                   std::string_view group)
{
    std::map<int64_t, int64_t> out;
    auto rs = db.query("SELECT IDGOS, SUMA FROM " + storage::quotedTable(dataDir, "SoldCalc.dbf") + " WHERE GRUPA="
                       + base::quoteSql(group));
    for (rs.first(); !rs.eof(); rs.next())
        out[idOf(rs)] += static_cast<int64_t>(std::llround(rs.number("SUMA")));
    return out;
}

// Lines carrying a document are skipped by landPart and vehiclesPart; only those with a blank
// DOCJUS count as patrimony.
bool withoutDocument(const engine::ResultSet &rs) { return base::trim(rs.text("DOCJUS")).empty(); }

// The land column of a patrimony line, or nothing for a category the register does not show.
std::optional<size_t> landColumn(const std::string &group, const std::string &category)
{
    // Intravilan categories map to columns 0 to 5, with Pasune and Faneata sharing 5; extravilan
    // ones map to 7 to 11. Columns 6 and 12 are the two tax columns.
    if (group == IntravilanGroup) {
        static const std::map<std::string, size_t> columns{{"Curti-constructii", 0}, {"Teren arabil", 1}, {"Vie", 2},
                                                           {"Livada", 3},            {"Padure", 4},       {"Pasune", 5},
                                                           {"Faneata", 5}};
        const auto it = columns.find(category);
        return it == columns.end() ? std::nullopt : std::optional(it->second);
    }
    if (group == ExtravilanGroup) {
        static const std::map<std::string, size_t> columns{{"Teren arabil", 7},
                                                           {"Vie pe rod", 8},
                                                           {"Livada pe rod", 9},
                                                           {"Fond forestier sau alt teren", 10},
                                                           {"Pasuni - fanete", 11}};
        const auto it = columns.find(category);
        return it == columns.end() ? std::nullopt : std::optional(it->second);
    }
    return std::nullopt;
}

Part landPart(const engine::Database &db, const std::filesystem::path &dataDir)
{
    Part p;
    for (const char *block : {"TEREN INTRAVILAN", "TEREN EXTRAVILAN"}) {
        const bool intravilan = std::string_view(block) == "TEREN INTRAVILAN";
        // Only intravilan land has the Curti-c. column, so intravilan spans columns 0 to 6 and
        // extravilan 7 to 12, as landColumn expects.
        if (intravilan)
            p.columns.push_back({block, "Curti-c.", "mp", Kind::Quantity});
        for (const char *name : {"Arabil", "Vii", "Livezi", "Padure", "Pasune"})
            p.columns.push_back({block, name, "ha", Kind::Quantity});
        p.columns.push_back({block, "TOTAL", "impozit", Kind::Tax});
    }
    p.columns.push_back({"", "TOTAL", "general", Kind::Tax});
    // The general total is column 13, after the extravilan tax at 12.
    p.general = 13;

    auto rs = db.query("SELECT IDGOS, GRUPA, DENUM, CANT, DOCJUS FROM " + storage::quotedTable(dataDir, "Datorii.dbf")
                       + " WHERE GRUPA LIKE \"Impozit pe teren%\"");
    for (rs.first(); !rs.eof(); rs.next()) {
        if (!withoutDocument(rs))
            continue;
        const int64_t idgos = idOf(rs);
        const double cant = rs.number("CANT");
        // Any positive quantity makes an owner, even in a category that has no column.
        if (cant > 0)
            p.owners.insert(idgos);
        const auto column = landColumn(base::trim(rs.text("GRUPA")), base::trim(rs.text("DENUM")));
        // Negative quantities are added too and can lower a cell.
        if (column && cant != 0)
            addQuantity(p.row(idgos), *column, cant);
    }
    // The two land taxes fill the TOTAL columns 6 and 12.
    p.taxes.emplace_back(6, taxesOf(db, dataDir, IntravilanGroup));
    p.taxes.emplace_back(12, taxesOf(db, dataDir, ExtravilanGroup));
    return p;
}

// Dwellings and annexes: brick or concrete (material flag 0) apart from wood or adobe.
Part buildingsPart(const engine::Database &db, const std::filesystem::path &dataDir,
                   const std::map<int64_t, std::string> &personTypes)
{
    Part p;
    // Eight columns: per block an area and a year for each material, LOCUINTE at 0 to 3 and
    // CLADIRI ANEXE at 4 to 7, then the tax at 8.
    for (const char *block : {"LOCUINTE", "CLADIRI ANEXE"})
        for (const char *material : {"Beton,caramida", "Lemn,chirpici"}) {
            p.columns.push_back({block, material, "(mp)", Kind::Quantity});
            p.columns.push_back({block, material, "anul", Kind::Year});
        }
    p.columns.push_back({"", "TOTAL", "impozit", Kind::Tax});

    // Area, year and material of the four dwellings and the two annexes, with the first
    // column of their block.
    struct Building {
        std::string area, year, material;
        size_t block;
    };
    std::vector<Building> buildings;
    // The fields are C1S, C1A, C1C up to C4S, C4A, C4C, then CAS, CAA, CAC and CAS2, CAA2, CAC2.
    for (int n = 1; n <= 4; ++n) {
        const std::string c = "C" + std::to_string(n);
        buildings.push_back({c + "S", c + "A", c + "C", 0});
    }
    buildings.push_back({"CAS", "CAA", "CAC", 4});
    buildings.push_back({"CAS2", "CAA2", "CAC2", 4});
    std::string fields = "IDGOS";
    for (const auto &b : buildings)
        fields += ", " + b.area + ", " + b.year + ", " + b.material;

    auto rs = db.query("SELECT " + fields + " FROM " + storage::quotedTable(dataDir, "Pag2.dbf"));
    for (rs.first(); !rs.eof(); rs.next()) {
        const int64_t idgos = idOf(rs);
        const auto type = personTypes.find(idgos);
        // A household missing from personTypes, or of a type other than FIZICA, counts as not
        // natural.
        const bool natural = type != personTypes.end() && type->second == "FIZICA";
        for (const auto &b : buildings) {
            const double area = rs.number(b.area);
            // A building without a positive area is skipped; any other makes its household an
            // owner, whatever the person type.
            if (area <= 0)
                continue;
            p.owners.insert(idgos);
            if (!natural)
                continue;
            // Material 0 stays in the block's first pair and any other moves two columns on: a
            // dwelling with material 1 fills area column 2 and year column 3.
            const size_t column = b.block + (std::llround(rs.number(b.material)) == 0 ? 0 : 2);
            auto &cells = p.row(idgos);
            addQuantity(cells, column, area);
            latestYear(cells, column + 1, rs.number(b.year));
        }
    }
    auto taxes = taxesOf(db, dataDir, BuildingGroup);
    for (const auto &[idgos, tax] : taxes)
        if (tax > 0)
            p.owners.insert(idgos); // a legal person's buildings are valued, not measured
    // The building tax goes in column 8.
    p.taxes.emplace_back(8, std::move(taxes));
    return p;
}

// A vehicle line's count as the cell shows it: "2", "1.5".
std::string countText(double cant) { return base::Decimal::fromDouble(cant).toString(); }

Part vehiclesPart(const engine::Database &db, const std::filesystem::path &dataDir)
{
    Part p;
    // The vehicles as text at 0, their tax at 1 and the general total at 2.
    p.columns = {{"", "Mijloace de transport", "", Kind::Text},
                 {"", "Impozit", "Mij.transport", Kind::Tax},
                 {"", "TOTAL", "general", Kind::Tax}};
    p.general = 2;
    auto rs = db.query("SELECT IDGOS, DENUM, CANT, DOCJUS FROM " + storage::quotedTable(dataDir, "Datorii.dbf") + " WHERE GRUPA="
                       + base::quoteSql(VehicleGroup) + " OR DENUM=\"Alte autovehicule\"");
    for (rs.first(); !rs.eof(); rs.next()) {
        const double cant = rs.number("CANT");
        // Documented lines and lines without a positive count are skipped.
        if (!withoutDocument(rs) || cant <= 0)
            continue;
        const int64_t idgos = idOf(rs);
        p.owners.insert(idgos);
        auto &cells = p.row(idgos);
        // Every line appends "DENUM count buc; " to the household's single text cell, so several
        // vehicles are joined in query order.
        std::string text = std::holds_alternative<std::string>(cells[0]) ? std::get<std::string>(cells[0]) : "";
        cells[0] = text + base::trim(rs.text("DENUM")) + " " + countText(cant) + " buc; ";
    }
    p.taxes.emplace_back(1, taxesOf(db, dataDir, VehicleGroup));
    return p;
}

std::string progressText(MatricolKind kind)
{
    // Cumulat falls through to the generic text.
    switch (kind) {
    case MatricolKind::Land:
        return "Calculez Matricole Teren...";
    case MatricolKind::Buildings:
        return "Calculez Matricole Cladiri-Anexe...";
    case MatricolKind::Vehicles:
        return "Calculez Matricole Auto...";
    case MatricolKind::Cumulated:
        break;
    }
    return "Calculez Matricole...";
}

// The working table of the general totals: one row per sheet row and register, summed by
// row; deleted when the sheet is written.
class RowTotalsTable {
public:
    // Picks a free name in the application folder and creates the table there; with no free name,
    // the list cannot be written.
    explicit RowTotalsTable(const std::filesystem::path &applicationDir)
        : m_file(base::workingName(applicationDir, "tot", ".dbf"))
    {
        if (m_file.empty())
            throw std::runtime_error("Nu exista un nume liber pentru tabelul de lucru tot in "
                                     + applicationDir.string() + "!");
        m_db.execute("CREATE TABLE " + base::quoteSql(m_file.string()) + " (LINIA DECIMAL(10,0), TOTAL DECIMAL(10,2))");
    }
    ~RowTotalsTable()
    {
        // A destructor must not throw, so errors are swallowed here; the file is removed
        // afterwards either way.
        try {
            m_db.execute("DROP TABLE " + base::quoteSql(m_file.string()));
        } catch (const std::exception &) {
            // Removed below all the same.
        }
        base::deletePath(m_file);
    }
    // Not copyable: two copies would drop and delete the same file.
    RowTotalsTable(const RowTotalsTable &) = delete;
    RowTotalsTable &operator=(const RowTotalsTable &) = delete;

    void add(int row, int64_t total)
    {
        // Rows are batched into one multi-row INSERT, which is sent every 500 rows.
        m_pending += std::string(m_pending.empty() ? "" : ", ") + "(" + std::to_string(row) + ", "
                     + std::to_string(total) + ")";
        if (++m_count % 500 == 0)
            flush();
    }

    // LINIA -> SUM(TOTAL).
    std::map<int, int64_t> sums()
    {
        // Sends the rows still pending, so every added row is counted.
        flush();
        std::map<int, int64_t> out;
        // Grouping by sheet row adds up the part totals of one household row into its general
        // total.
        auto rs = m_db.query("SELECT LINIA, SUM(TOTAL) AS TT FROM " + base::quoteSql(m_file.string())
                             + " GROUP BY LINIA ORDER BY LINIA");
        for (rs.first(); !rs.eof(); rs.next())
            out[static_cast<int>(std::llround(rs.number("LINIA")))] = static_cast<int64_t>(std::llround(rs.number("TT")));
        return out;
    }

private:
    void flush()
    {
        if (m_pending.empty())
            return;
        m_db.execute("INSERT INTO " + base::quoteSql(m_file.string()) + " (LINIA, TOTAL) VALUES " + m_pending);
        m_pending.clear();
    }

    std::filesystem::path m_file;
    engine::Database m_db;
    std::string m_pending;
    int m_count = 0;
};

std::string totalLabel(const MatricolColumn &c)
{
    // A column in a block is labelled with its block, as in "TEREN INTRAVILAN TOTAL impozit"; the
    // land general column gives "TOTAL general".
    std::string label = c.block.empty() ? c.name : c.block + " " + c.name;
    return c.unit.empty() ? label : label + " " + c.unit;
}

double columnWidth(const MatricolColumn &c)
{
    // Tax columns fall through to width 9.
    switch (c.kind) {
    case Kind::Quantity:
        return 8;
    case Kind::Year:
        return 6;
    case Kind::Text:
        return 45;
    case Kind::Tax:
        break;
    }
    return 9;
}

// The three heading rows over the columns from `first`: the block, merged over its columns,
// the name, merged over equal neighbours of its block, and the unit. A column outside a
// block has its name over the first two rows.
void writeHeadings(xls::SheetWriter &w, int first, const std::vector<MatricolColumn> &columns)
{
    w.setFont(1);
    w.setAlignment(xls::Alignment::Heading);
    w.setBorders(xls::BorderAll);
    w.setNumberFormat("");
    const int count = static_cast<int>(columns.size());
    for (int i = 0; i < count; ++i) {
        const auto &c = columns[static_cast<size_t>(i)];
        const int col = first + i;
        w.setColumnWidth(col, columnWidth(c));
        // A column without a block has its name over rows 6 and 7, merged here; the merge pass
        // below leaves runs of such columns alone.
        if (c.block.empty()) {
            w.writeText(6, col, c.name);
            w.writeBlank(7, col);
            w.merge(6, col, 7, col);
        } else {
            // A name run starts afresh where its block does, so equal names in adjoining blocks
            // are not joined.
            const bool blockStarts = i == 0 || columns[static_cast<size_t>(i - 1)].block != c.block;
            const bool nameStarts = blockStarts || columns[static_cast<size_t>(i - 1)].name != c.name;
            if (blockStarts)
                w.writeText(6, col, c.block);
            else
                w.writeBlank(6, col);
            if (nameStarts)
                w.writeText(7, col, c.name);
            else
                w.writeBlank(7, col);
        }
        if (c.unit.empty())
            w.writeBlank(8, col);
        else
            w.writeText(8, col, c.unit);
    }
    // Merges of the runs of equal blocks and names.
    for (int i = 0; i < count;) {
        int j = i;
        while (j + 1 < count && columns[static_cast<size_t>(j + 1)].block == columns[static_cast<size_t>(i)].block)
            ++j;
        if (!columns[static_cast<size_t>(i)].block.empty()) {
            if (j > i)
                w.merge(6, first + i, 6, first + j);
            for (int k = i; k <= j;) {
                int m = k;
                while (m + 1 <= j && columns[static_cast<size_t>(m + 1)].name == columns[static_cast<size_t>(k)].name)
                    ++m;
                if (m > k)
                    w.merge(7, first + k, 7, first + m);
                k = m + 1;
            }
        }
        i = j + 1;
    }
}

void writeCell(xls::SheetWriter &w, int row, int col, const MatricolColumn &c, const MatricolCell &cell)
{
    if (const double *v = std::get_if<double>(&cell)) {
        // A zero is left blank, so a column without tax shows nothing; an empty cell writes
        // nothing at all.
        if (*v == 0)
            return;
        w.setAlignment(xls::Alignment::Right);
        // Taxes get thousands separators, years plain digits and quantities the default format.
        w.setNumberFormat(c.kind == Kind::Tax ? "#,##0" : c.kind == Kind::Year ? "0" : "");
        w.writeNumber(row, col, *v);
    } else if (const std::string *t = std::get_if<std::string>(&cell)) {
        w.setAlignment(xls::Alignment::Left);
        w.setNumberFormat("");
        w.writeText(row, col, *t);
    }
}

} // namespace

std::string matricolTitle(MatricolKind kind)
{
    switch (kind) {
    case MatricolKind::Land:
        return "TERENURI";
    case MatricolKind::Buildings:
        return "LOCUINTE - ANEXE";
    case MatricolKind::Vehicles:
        return "MIJLOACE DE TRANSPORT";
    case MatricolKind::Cumulated:
        break;
    }
    return "CUMULAT";
}

std::optional<MatricolSheet> matricolRegister(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                              MatricolKind kind, const MatricolSelection &selection,
                                              const ListProgress &progress)
{
    if (progress.ui)
        progress.ui->progressDescribe(progressText(kind));
    // The sheet keeps the order in which registerHouseholds returns the households.
    const auto households = registerHouseholds(dataDir, selection.households);
    const engine::Database db;
    std::vector<Part> parts;
    // Parts are built in the order buildings, land, vehicles, which is the column order of
    // Cumulat.
    if (kind == MatricolKind::Buildings || kind == MatricolKind::Cumulated) {
        std::map<int64_t, std::string> personTypes;
        for (const auto &h : households)
            personTypes[h.idgos] = base::upperRomanian(base::trim(h.tip));
        parts.push_back(buildingsPart(db, dataDir, personTypes));
    }
    if (kind == MatricolKind::Land || kind == MatricolKind::Cumulated)
        parts.push_back(landPart(db, dataDir));
    if (kind == MatricolKind::Vehicles || kind == MatricolKind::Cumulated)
        parts.push_back(vehiclesPart(db, dataDir));
    // Cumulat drops each part's own general column; the writer adds one general column over all
    // the parts instead.
    if (kind == MatricolKind::Cumulated)
        for (auto &p : parts)
            p.dropGeneral();

    MatricolSheet sheet;
    sheet.kind = kind;
    for (const auto &p : parts)
        sheet.columns.insert(sheet.columns.end(), p.columns.begin(), p.columns.end());
    if (progress.ui)
        progress.ui->progressSetMaximum(static_cast<int>(households.size()));
    for (const auto &h : households) {
        // Cancellation is checked once per household and ends the build with ListCancelled.
        if (progress.cancelled && progress.cancelled())
            throw ListCancelled();
        if (progress.ui)
            progress.ui->progressStep();
        const bool owner = std::any_of(parts.begin(), parts.end(), [&](const Part &p) { return p.owners.count(h.idgos) > 0; });
        // A household with no patrimony in any chosen part is listed only when withoutPatrimony is
        // set.
        if (!owner && !selection.withoutPatrimony)
            continue;
        MatricolRow row{h.rol, h.numep, {}, {}};
        for (const auto &p : parts) {
            const auto found = p.cells.find(h.idgos);
            // The cells are copied, so filling in taxes leaves the part unchanged; a household
            // without cells gets an empty row of the part's width.
            std::vector<MatricolCell> cells = found == p.cells.end() ? std::vector<MatricolCell>(p.columns.size()) : found->second;
            int64_t total = 0;
            // Every tax column is set, to 0 when SoldCalc has nothing for the household; writeCell
            // shows that 0 as blank.
            for (const auto &[column, amounts] : p.taxes) {
                const auto tax = amounts.find(h.idgos);
                const int64_t value = tax == amounts.end() ? 0 : tax->second;
                cells[column] = static_cast<double>(value);
                total += value;
            }
            // The general cell is the sum of the part's taxes: intravilan 120 and extravilan 80
            // give 200.
            if (p.general)
                cells[*p.general] = static_cast<double>(total);
            row.cells.insert(row.cells.end(), cells.begin(), cells.end());
            // One total per part, in part order; the writer sums them into the general column.
            row.partTotals.push_back(total);
        }
        sheet.rows.push_back(std::move(row));
    }
    // When no household is listed, the error message is shown and nothing is returned.
    if (sheet.rows.empty()) {
        ui.error(kind == MatricolKind::Cumulated ? "Listare Matricole" : "Listare Matricola",
                 "Nu exista nici un ROL in intervalul specificat!");
        return std::nullopt;
    }
    if (selection.households.locality) {
        sheet.locality = *selection.households.locality;
    } else {
        storage::SettingsStore settings;
        settings.load(dataDir);
        sheet.locality = settings.text("LocalitateaLab");
        // LocalitateaLab when it is set, otherwise PrimariaLab.
        if (base::trim(sheet.locality).empty())
            sheet.locality = settings.text("PrimariaLab");
    }
    return sheet;
}

ListTotals writeMatricolRegister(const ListContext &c, const MatricolSheet &sheet, const std::filesystem::path &file,
                                 const ListProgress &progress)
{
    auto list = startFreeFormListAt(file, ListFonts::Registers);
    auto &w = *list;
    const int columns = static_cast<int>(sheet.columns.size());
    const bool cumulated = sheet.kind == MatricolKind::Cumulated;
    const int generalColumn = FirstColumn + columns;
    // Landscape when the register has more than four columns.
    w.setLandscape(columns > 4);
    w.setColumnWidth(1, 7);
    w.setColumnWidth(2, 26);

    w.setFont(2);
    w.writeText(1, 1, "Localitatea");
    w.setFont(3);
    w.writeText(1, 2, sheet.locality);
    w.writeText(3, FirstColumn, "REGISTRUL MATRICOL");
    w.setFont(2);
    w.writeText(4, FirstColumn, matricolTitle(sheet.kind));

    writeHeadings(w, FirstColumn, sheet.columns);
    w.writeText(6, 1, "ROL");
    w.writeBlank(7, 1);
    w.writeBlank(8, 1);
    w.merge(6, 1, 8, 1);
    w.writeText(6, 2, "Numele si Prenumele");
    w.writeBlank(7, 2);
    w.writeBlank(8, 2);
    w.merge(6, 2, 8, 2);
    // Cumulat's general column follows the last register column: TOTAL over rows 6 and 7, GENERAL
    // in row 8.
    if (cumulated) {
        w.setColumnWidth(generalColumn, 10);
        w.writeText(6, generalColumn, "TOTAL");
        w.writeBlank(7, generalColumn);
        w.merge(6, generalColumn, 7, generalColumn);
        w.writeText(8, generalColumn, "GENERAL");
    }

    // Column sums for the TOTAL row, kept to four decimals; year columns are not summed, and text
    // cells hold no number to add.
    std::vector<double> sums(sheet.columns.size(), 0);
    std::optional<RowTotalsTable> rowTotals;
    // The working table exists only for Cumulat, and it is dropped and deleted when rowTotals
    // leaves scope, even on ListCancelled.
    if (cumulated)
        rowTotals.emplace(c.applicationDir);
    w.setFont(1);
    w.setBorders(xls::BorderNone);
    int row = FirstRow;
    for (const auto &r : sheet.rows) {
        if (progress.cancelled && progress.cancelled())
            throw ListCancelled();
        w.setNumberFormat("");
        w.setAlignment(xls::Alignment::Right);
        w.writeText(row, 1, r.rol);
        w.setAlignment(xls::Alignment::Left);
        w.writeText(row, 2, r.numep);
        for (int i = 0; i < columns; ++i) {
            const auto &column = sheet.columns[static_cast<size_t>(i)];
            const auto &cell = r.cells[static_cast<size_t>(i)];
            writeCell(w, row, FirstColumn + i, column, cell);
            if (const double *v = std::get_if<double>(&cell); v && column.kind != Kind::Year)
                sums[static_cast<size_t>(i)] = fourDecimals(sums[static_cast<size_t>(i)] + *v);
        }
        if (rowTotals)
            for (const int64_t total : r.partTotals)
                rowTotals->add(row, total);
        ++row;
    }

    // The totals begin with the number of households, then one per tax column, then for Cumulat
    // the general total.
    ListTotals out{file, {{"Gospodarii", static_cast<int64_t>(sheet.rows.size())}}};
    for (int i = 0; i < columns; ++i)
        if (sheet.columns[static_cast<size_t>(i)].kind == Kind::Tax)
            out.totals.emplace_back(totalLabel(sheet.columns[static_cast<size_t>(i)]),
                                    static_cast<int64_t>(std::llround(sums[static_cast<size_t>(i)])));
    if (rowTotals) {
        int64_t general = 0;
        w.setAlignment(xls::Alignment::Right);
        w.setNumberFormat("#,##0");
        // Sheet rows come back in order with their summed totals; a zero total is left blank, and
        // general adds them all up.
        for (const auto &[line, total] : rowTotals->sums()) {
            general += total;
            if (total != 0)
                w.writeNumber(line, generalColumn, static_cast<double>(total));
        }
        w.setFont(3);
        // The grand total goes in the TOTAL row below the last household.
        w.writeNumber(row, generalColumn, static_cast<double>(general));
        out.totals.emplace_back("TOTAL GENERAL", general);
    }

    w.setFont(3);
    w.setAlignment(xls::Alignment::Left);
    w.setNumberFormat("");
    w.writeText(row, 2, "TOTAL");
    // The TOTAL row shows only quantity and tax sums; year and text columns stay empty.
    for (int i = 0; i < columns; ++i) {
        const auto &column = sheet.columns[static_cast<size_t>(i)];
        if (column.kind == Kind::Quantity || column.kind == Kind::Tax)
            writeCell(w, row, FirstColumn + i, column, sums[static_cast<size_t>(i)]);
    }
    w.save();
    return out;
}

} // namespace kadrela::reports
