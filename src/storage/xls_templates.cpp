/*
 * Builds the program's built-in spreadsheet templates and puts them where callers ask for them.
 * Most templates are a Layout of columns and heading groups that buildTable lays out. buildCladiri
 * writes its fixed grid directly. A template is found by a case-insensitive name lookup in the
 * catalogue, which gives its kind and says whether it lives in the data folder or as a fresh
 * working file. writeEmbeddedResource then runs the builder of the same name on a one-sheet writer
 * and saves it. Builders set font, borders, alignment and number format before each group of cells
 * they write, so the order of those calls matters.
 */
#include "storage/xls_templates.h"

#include "base/ascii_case.h"
#include "base/files.h"
#include "base/folder_files.h"
#include "xls/xl_writer.h"

#include <stdexcept>

// Sheet layout shared by the templates: title lines centred over the whole table, a blank
// row, the column headings (group headings merged over their columns, then each column's
// own lines, every heading cell framed), the record row with its markers and "#DBF" just
// right of the last column, then a TOTAL row whose sums run from the last heading row to
// the record row, so that they grow as records are copied in and read 0 without records.

namespace kadrela::storage {
namespace {

using xls::Alignment;
using xls::SheetWriter;

// A column's kind decides its alignment and number format through cellStyle, in the record row and
// in the total row.
enum class Kind { Counter, Text, Number, Amount, Area, Date };

// One table column. Its heading lines stack under any group lines. A non-empty formula is written
// instead of the marker, and total asks for a SUM cell in the total row.
struct Column {
    std::vector<std::string> heading;
    std::string marker;  // record-row marker, or "" when the cell holds a formula
    double width;
    Kind kind;
    bool total = false;
    std::string formula; // record-row formula, "{r}" standing for the row number
};

// Heading lines shared by columns first..last inclusive, merged across them. When ranges overlap,
// groupOf returns the group listed first.
struct Group {
    int first, last; // columns, from 1
    std::vector<std::string> lines;
};

// totalLabelColumn is where "TOTAL" goes in the total row, unless that column has its own sum.
struct Layout {
    std::vector<std::string> titles;
    std::vector<Column> columns;
    std::vector<Group> groups;
    int totalLabelColumn = 2;
    bool landscape = false;
};

// Turns a 1-based column number into spreadsheet letters in bijective base 26. For 28, (27 % 26)
// gives 'B' and c becomes 1, then 'A' is put in front, giving "AB". For 26 the result is just "Z".
// Zero or a negative number gives "".
std::string columnLetter(int col)
{
    std::string s;
    for (int c = col; c > 0; c = (c - 1) / 26)
        s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

// Replaces every "{r}" with the row number, so "D{r}+E{r}" at row 6 becomes "D6+E6". The search
// starts again from the beginning, but digits never form "{r}", so the loop ends.
std::string replaceRow(std::string text, int row)
{
    for (size_t at; (at = text.find("{r}")) != std::string::npos;)
        text.replace(at, 3, std::to_string(row));
    return text;
}

// Font indices returned by registerFont, used with setFont.
struct Fonts {
    int regular, bold, title;
};

// Must run before buildTable, because the table uses these three fonts: Arial 9 regular, Arial 9
// bold and Arial 12 bold for titles.
Fonts standardSetup(SheetWriter &w)
{
    Fonts f;
    f.regular = w.registerFont(xls::FontStyle{u"Arial", 9, false});
    f.bold = w.registerFont(xls::FontStyle{u"Arial", 9, true});
    f.title = w.registerFont(xls::FontStyle{u"Arial", 12, true});
    w.setMargins(0.6, 0.4, 0.3, 0.4);
    w.setHeaderFooter("", "");
    return f;
}

// Sets only alignment and number format; font and borders stay as the caller left them. The "@"
// format keeps text markers as text.
void cellStyle(SheetWriter &w, Kind kind)
{
    switch (kind) {
    case Kind::Counter: w.setAlignment(Alignment::Centre); w.setNumberFormat(""); break;
    case Kind::Text: w.setAlignment(Alignment::Left); w.setNumberFormat("@"); break;
    case Kind::Number: w.setAlignment(Alignment::Right); w.setNumberFormat(""); break;
    case Kind::Amount: w.setAlignment(Alignment::Right); w.setNumberFormat("#,##0"); break;
    case Kind::Area: w.setAlignment(Alignment::Right); w.setNumberFormat("0.00##"); break;
    case Kind::Date: w.setAlignment(Alignment::Centre); w.setNumberFormat("dd.mm.yyyy"); break;
    }
}

// Writes titles, headings, the record row and the totals; returns the row after the table.
int buildTable(SheetWriter &w, const Fonts &fonts, const Layout &layout)
{
    // Column widths come from the layout. The extra column at columns + 1 is kept narrow for the
    // "#DBF" marker.
    const int columns = static_cast<int>(layout.columns.size());
    w.setLandscape(layout.landscape);
    for (int c = 1; c <= columns; ++c)
        w.setColumnWidth(c, layout.columns[static_cast<size_t>(c - 1)].width);
    w.setColumnWidth(columns + 1, 6);

    // Titles start at row 1. A title starting with "#" is a marker and is written in bold 9 rather
    // than the title font. Each title is merged across every column, and one blank row follows the
    // titles.
    int row = 1;
    for (const std::string &title : layout.titles) {
        w.setFont(title.starts_with("#") ? fonts.bold : fonts.title);
        w.setAlignment(Alignment::Centre);
        w.setBorders(xls::BorderNone);
        w.writeText(row, 1, title);
        w.merge(row, 1, row, columns);
        ++row;
    }
    ++row;

    // Heading rows: a column's group lines, then its own lines.
    auto groupOf = [&](int col) -> const Group * {
        for (const Group &g : layout.groups)
            if (col >= g.first && col <= g.last)
                return &g;
        return nullptr;
    };
    // The number of heading rows is the largest count of group lines plus own lines over all
    // columns, and at least 1. In buildTe, column 7 has the group lines "Arabil" and "(ha)" plus
    // "Intrav", so there are 3 heading rows.
    size_t depth = 1;
    for (int c = 1; c <= columns; ++c) {
        const Group *g = groupOf(c);
        depth = std::max(depth, (g ? g->lines.size() : 0) + layout.columns[static_cast<size_t>(c - 1)].heading.size());
    }
    const int headingTop = row;
    const int headingBottom = row + static_cast<int>(depth) - 1;
    w.setFont(fonts.bold);
    w.setBorders(xls::BorderAll);
    w.setAlignment(Alignment::Heading);
    w.setNumberFormat("");
    // Every heading cell gets a framed text or blank cell. Inside a group's rows only the group's
    // first column gets the text, and the others are blank so the merge keeps them framed. When k
    // < groupLines the group exists, so g->first can be read.
    for (int c = 1; c <= columns; ++c) {
        const Group *g = groupOf(c);
        std::vector<std::string> lines;
        if (g)
            lines = g->lines;
        for (const auto &l : layout.columns[static_cast<size_t>(c - 1)].heading)
            lines.push_back(l);
        // A group's lines stand in its first column, merged over the others.
        const int groupLines = g ? static_cast<int>(g->lines.size()) : 0;
        for (int k = 0; k < static_cast<int>(depth); ++k) {
            if (k < static_cast<int>(lines.size()) && (k >= groupLines || c == g->first))
                w.writeText(headingTop + k, c, lines[static_cast<size_t>(k)]);
            else
                w.writeBlank(headingTop + k, c);
        }
    }
    // Merges each group line across its columns, one row per line.
    for (const Group &g : layout.groups)
        for (int k = 0; k < static_cast<int>(g.lines.size()); ++k)
            w.merge(headingTop + k, g.first, headingTop + k, g.last);
    // A column heading shorter than the heading rows reaches down to the record row.
    for (int c = 1; c <= columns; ++c) {
        // used counts the heading rows a column fills. In buildTe, a "Pasune-Faneata (ha)" column
        // uses 2 of the 3 rows, so its own line is merged over rows 2 and 3. A column with no
        // lines at all is not merged.
        const Group *g = groupOf(c);
        const int used = (g ? static_cast<int>(g->lines.size()) : 0) +
                         static_cast<int>(layout.columns[static_cast<size_t>(c - 1)].heading.size());
        if (used >= 1 && used < static_cast<int>(depth))
            w.merge(headingTop + used - 1, c, headingBottom, c);
    }

    // The record row sits directly under the headings, and each cell is styled by its column's
    // kind.
    const int recordRow = headingBottom + 1;
    w.setFont(fonts.regular);
    for (int c = 1; c <= columns; ++c) {
        const Column &col = layout.columns[static_cast<size_t>(c - 1)];
        cellStyle(w, col.kind);
        if (!col.formula.empty())
            w.writeFormula(recordRow, c, replaceRow(col.formula, recordRow));
        else
            w.writeText(recordRow, c, col.marker);
    }
    // The style is reset before "#DBF", so that cell is unframed and uses the general format.
    w.setBorders(xls::BorderNone);
    w.setAlignment(Alignment::General);
    w.setNumberFormat("");
    w.writeText(recordRow, columns + 1, "#DBF");

    // Without any summed column no total row is written, and the row after the record row is
    // returned. Scutiri and ListaAuto end this way.
    bool anyTotal = false;
    for (const Column &col : layout.columns)
        anyTotal = anyTotal || col.total;
    if (!anyTotal)
        return recordRow + 1;
    const int totalRow = recordRow + 1;
    w.setFont(fonts.bold);
    w.setBorders(xls::BorderAll);
    for (int c = 1; c <= columns; ++c) {
        const Column &col = layout.columns[static_cast<size_t>(c - 1)];
        if (col.total) {
            cellStyle(w, col.kind);
            const std::string letter = columnLetter(c);
            // With the headings ending at row 5 and the record row at 6, column D gets SUM(D5:D6).
            w.writeFormula(totalRow, c, "SUM(" + letter + std::to_string(headingBottom) + ":" + letter + std::to_string(recordRow) + ")");
        } else if (c == layout.totalLabelColumn) {
            cellStyle(w, Kind::Text);
            w.writeText(totalRow, c, "TOTAL");
        } else {
            // Other cells of the total row are framed blanks, so the row is bordered across the
            // whole table.
            cellStyle(w, Kind::Text);
            w.writeBlank(totalRow, c);
        }
    }
    // Callers add rows below the table starting from this returned row.
    return totalRow + 1;
}

// Shorthands with set kinds and default widths. amount is summed by default and number is not.
// counter is 5 wide and defaults to the "%NRCRT" marker.
Column text(std::vector<std::string> heading, std::string marker, double width)
{
    return Column{std::move(heading), std::move(marker), width, Kind::Text, false, {}};
}
Column counter(std::vector<std::string> heading, std::string marker = "%NRCRT")
{
    return Column{std::move(heading), std::move(marker), 5, Kind::Counter, false, {}};
}
Column amount(std::vector<std::string> heading, std::string marker, double width = 11, bool total = true)
{
    return Column{std::move(heading), std::move(marker), width, Kind::Amount, total, {}};
}
Column number(std::vector<std::string> heading, std::string marker, double width = 9, bool total = false)
{
    return Column{std::move(heading), std::move(marker), width, Kind::Number, total, {}};
}
Column date(std::vector<std::string> heading, std::string marker)
{
    return Column{std::move(heading), std::move(marker), 11, Kind::Date, false, {}};
}

// Used by layouts that add nothing below the table, so the returned row is ignored.
void buildList(SheetWriter &w, const Layout &layout)
{
    const Fonts fonts = standardSetup(w);
    buildTable(w, fonts, layout);
}

// The last column has no marker. Its formula computes, on the record row, columns D+E-F-G: the
// roll at 1 January plus debits minus deductions minus bonuses. It is also summed.
void buildGrad(SheetWriter &w)
{
    Layout l;
    l.titles = {"GRADUL DE COLECTARE IMPOZITE", "#LADATA"};
    l.columns = {counter({"Nr", "crt"}), text({"Grupa"}, "#Grupa", 30), text({"Tip", "persoana"}, "#Tip", 10),
                 amount({"Matricola", "la 01.ian"}, "#MAT0"), amount({"Boderou", "debite"}, "#DEBITE"),
                 amount({"Borderou", "scazaminte"}, "#SCAZ"), amount({"Bonificatii", "acordate"}, "#BONIF"),
                 Column{{"Matricola", "la zi"}, "", 11, Kind::Amount, true, "D{r}+E{r}-F{r}-G{r}"}};
    buildList(w, l);
}

void buildCenRes(SheetWriter &w)
{
    Layout l;
    l.titles = {"CENTRALIZATOR DEBITE RESTANTE", "#LADATA"};
    l.columns = {counter({"Nr", "crt"}), text({"Grupa"}, "#Grupa", 30), text({"Tip", "persoana"}, "#Tip", 10),
                 amount({"Ramasita"}, "#RAM"), amount({"Curent"}, "#CUR"), amount({"Avans"}, "#AVANS"),
                 amount({"Majorari"}, "#MAJ")};
    buildList(w, l);
}

// No counter column, so "TOTAL" lands in column 2, the name column. The two groups make 2 heading
// rows, and columns 1 to 3 are merged down over both.
void buildBdbs(SheetWriter &w)
{
    Layout l;
    l.titles = {"#PRIMARIA", "BORDEROU CUMULAT DE DEBITE / SCADERI", "#PERIOADA"};
    l.columns = {text({"ROL"}, "#ROL", 8), text({"NUMELE SI PRENUMELE"}, "#NUMEP", 28), text({"Adresa"}, "#ADRESA", 24),
                 text({"Nr."}, "#NR", 8), date({"Data"}, "#DINDATA"), amount({"Debitat"}, "#BD"),
                 amount({"Scazut"}, "#BS"), amount({"TOTAL"}, "#TOTAL")};
    l.groups = {{4, 5, {"Document"}}, {6, 7, {"Cont"}}};
    l.landscape = true;
    buildList(w, l);
}

// Six base columns come first. Each of the five land uses then adds an Intrav/Extrav pair at
// columns 7-8, 9-10, and so on up to 15-16, under a group with the use's lines. "Pasune-Faneata
// (ha)" has an empty second entry, so its group has one line. The "Document justificativ" group
// covers columns 4 to 6.
void buildTe(SheetWriter &w)
{
    Layout l;
    l.titles = {"#UAT", "Borderou miscari terenuri", "#perioada"};
    l.columns = {counter({"Nr", "crt"}), text({"Localitatea"}, "#LOCALIT", 14), text({"ROL"}, "#ROL", 7),
                 text({"Denumire"}, "#DOCJUS", 14), text({"Numar"}, "#NR", 7), date({"Din data"}, "#DINDATA")};
    const char *const uses[][2] = {{"Arabil", "(ha)"}, {"Vii", "(ha)"}, {"Pasune-Faneata (ha)", ""}, {"Padure", "(ha)"}, {"Livada", "(ha)"}};
    for (int k = 1; k <= 5; ++k) {
        const int first = static_cast<int>(l.columns.size()) + 1;
        l.columns.push_back(Column{{"Intrav"}, "#I" + std::to_string(k), 8, Kind::Area, true, {}});
        l.columns.push_back(Column{{"Extrav."}, "#E" + std::to_string(k), 8, Kind::Area, true, {}});
        std::vector<std::string> lines{uses[k - 1][0]};
        if (*uses[k - 1][1])
            lines.emplace_back(uses[k - 1][1]);
        l.groups.push_back(Group{first, first + 1, lines});
    }
    l.groups.push_back(Group{4, 6, {"Document justificativ"}});
    l.landscape = true;
    buildList(w, l);
}

// Two current/arrears amount pairs, grouped under "Paza" and "PSI".
void buildPazaPsi(SheetWriter &w)
{
    Layout l;
    l.titles = {"MATRICOLA PSI / Paza", "la 01.ianuarie"};
    l.columns = {counter({"Nr", "crt"}), text({"Localitatea"}, "#SATUL", 18), text({"ROL", "unic"}, "#ROL", 8),
                 amount({"Curent"}, "#PAZACURENT"), amount({"Ramasita"}, "#PAZAREST"), amount({"Curent"}, "#PSICURENT"),
                 amount({"Ramasita"}, "#PSIREST")};
    l.groups = {{4, 5, {"Paza"}}, {6, 7, {"PSI"}}};
    buildList(w, l);
}

// The vehicle count is a number column that is also summed in the total row.
void buildPeste12(SheetWriter &w)
{
    Layout l;
    l.titles = {"#UAT", "BORDEROU MIJLOACE DE TRANSPORT PESTE 12 T"};
    l.columns = {counter({"Nr", "crt"}), text({"ROL"}, "#ROL", 8), text({"Nume si", "prenume"}, "#Numep", 30),
                 text({"Tip", "persoana"}, "#Tip", 10), number({"Numar de", "autovehicule"}, "#NRX", 12, true),
                 amount({"Impozit"}, "#IMP")};
    buildList(w, l);
}

// Every value column is a number column without a total, so the sheet ends at the record row.
void buildScutiri(SheetWriter &w)
{
    Layout l;
    l.titles = {"LISTA PERSOANELOR SCUTITE", "DE PLATA IMPOZITELOR"};
    l.columns = {counter({"Nr.", "crt."}), text({"Localitatea"}, "#SATUL", 16), text({"ROL"}, "#ROL", 8),
                 text({"Nume si prenume"}, "#NUMEP", 28), number({"Cladiri"}, "#A1"), number({"Curti", "constructii"}, "#A2", 11),
                 number({"Auto"}, "#A4"), number({"Teren", "intravilan"}, "#A3"), number({"Teren", "extravilan"}, "#A5")};
    l.landscape = true;
    buildList(w, l);
}

void buildListaAuto(SheetWriter &w)
{
    Layout l;
    l.titles = {"LISTA AUTO"};
    l.columns = {counter({"Nr.", "crt."}), text({"Numar", "dosar"}, "#NRDOS", 8), text({"ROL"}, "#ROL", 8),
                 text({"Titular"}, "#NUMEP", 26), text({"CNP"}, "#CNP", 14), text({"Localitatea"}, "#SATUL", 14),
                 text({"Adresa"}, "#ADRESA", 22), text({"Denumire", "masina"}, "#MARCA", 16),
                 number({"Capacitate", "cmc"}, "#CAPACIT", 10)};
    l.landscape = true;
    buildList(w, l);
}

// Both titles are markers, so both are written in bold 9. Only the value and balance columns are
// summed.
void buildAmenzi(SheetWriter &w)
{
    Layout l;
    l.titles = {"#LISTA", "#DATA"};
    l.columns = {counter({"Nr.", "crt."}), text({"Titular ROL"}, "#NUMEP", 26), text({"CNP"}, "#CNP", 14),
                 text({"Localitatea"}, "#SATUL", 14), text({"Adresa"}, "#ADRESA", 22), text({"Nr.", "ROL"}, "#ROL", 7),
                 text({"Detalii"}, "#DOCJUS", 16), date({"Din", "data"}, "#DINDATA"), amount({"Valoarea", "- lei -"}, "#VAL1"),
                 amount({"Sold", "- lei -"}, "#SOLD1"), text({"Achitat", "in 48 h"}, "#A48", 8)};
    l.landscape = true;
    buildList(w, l);
}

// Calls standardSetup and buildTable itself so it can use the returned row. The signature lines go
// one blank row below the table. With no counter column, "TOTAL" goes in column 1.
void buildModConTot(SheetWriter &w)
{
    const Fonts fonts = standardSetup(w);
    Layout l;
    l.titles = {"#PRIMARIA", "CENTRALIZATOR TOTAL CONTURI", "#PERIOADA"};
    l.columns = {text({"Cont", "clasificare"}, "#CODCLAS", 24), amount({"Curent"}, "#CURENT"), amount({"Bonificatii"}, "#BONIF"),
                 amount({"Majorari", "curente"}, "#MAJORC"), amount({"Restante"}, "#RESTANT"),
                 amount({"Majorari", "restante"}, "#MAJORR"), amount({"TOTAL"}, "#TOTAL")};
    l.totalLabelColumn = 1;
    const int next = buildTable(w, fonts, l);
    w.setFont(fonts.regular);
    w.setBorders(xls::BorderNone);
    w.setAlignment(Alignment::Left);
    w.setNumberFormat("");
    w.writeText(next + 1, 2, "Contabil,");
    w.writeText(next + 2, 2, "#CONTABIL");
}

void buildChitRam(SheetWriter &w)
{
    Layout l;
    l.titles = {"Borderou incasari ramasite", "#PERIOADA"};
    l.columns = {counter({"Nr.", "crt."}), text({"Localitatea"}, "#SATUL", 14), text({"Tip", "pers."}, "#TIPF", 5),
                 text({"ROL"}, "#ROL", 8), text({"Document"}, "#DOCJUS", 12), number({"Numar"}, "#NR", 8),
                 date({"Data"}, "#DATAI"), text({"Grupa"}, "#GRUPA", 26), amount({"Ramasita", "incasata"}, "#RESTANTA"),
                 amount({"Majorari", "incasate"}, "#MAJOREST")};
    l.landscape = true;
    buildList(w, l);
}

// The counter uses the marker "#NRCRT" instead of the default. The balance rows are written right
// under the total row.
void buildRegCasa(SheetWriter &w)
{
    const Fonts fonts = standardSetup(w);
    Layout l;
    l.titles = {"#PRIMARIA", "REGISTRU DE CASA", "#DATA"};
    l.columns = {counter({"Nr.", "crt."}, "#NRCRT"), text({"Document justificativ"}, "#DOCJUS", 34),
                 text({"Incasator"}, "#INCANUME", 18), amount({"Incasari", "- lei -"}, "#INCASAT", 12),
                 amount({"Plati", "- lei -"}, "#PLATIT", 12)};
    const int next = buildTable(w, fonts, l);
    // Balances around the totals row (next - 1): brought forward and carried over.
    const int totalRow = next - 1;
    w.setFont(fonts.bold);
    w.setBorders(xls::BorderAll);
    w.setAlignment(Alignment::Left);
    w.setNumberFormat("");
    w.writeText(next, 2, "Sold initial");
    w.writeText(next + 1, 2, "Sold final");
    w.setAlignment(Alignment::Right);
    w.setNumberFormat("#,##0");
    w.writeText(next, 4, "#SOLDINI");
    // Final balance = initial balance + total receipts (column D) − total payments (column E).
    // With the total row at 8, the formula is D9+D8-E8.
    w.writeFormula(next + 1, 4, "D" + std::to_string(next) + "+D" + std::to_string(totalRow) + "-E" + std::to_string(totalRow));
    w.setFont(fonts.regular);
    w.setBorders(xls::BorderNone);
    w.setAlignment(Alignment::Left);
    w.setNumberFormat("");
    w.writeText(next + 3, 2, "Casier,");
    w.writeText(next + 4, 2, "#CASIER");
    w.writeText(next + 3, 4, "Contabil,");
    w.writeText(next + 4, 4, "#CONTABIL");
}

// "TOTAL" goes in column 3, next to the summed column 4.
void buildListPlat(SheetWriter &w)
{
    Layout l;
    l.titles = {"LISTA PLATILOR", "efectuate in perioada", "#PERIOADA"};
    l.columns = {counter({"Nr.", "crt."}, "#NRCRT"), date({"Data"}, "#DATAI"), text({"Document justificativ"}, "#DOCJUS", 40),
                 amount({"Suma", "- lei -"}, "#PLATIT", 12)};
    l.totalLabelColumn = 3;
    buildList(w, l);
}

// The buildings table has no record row: a fixed grid whose cells are header markers
// "#N" + column + row (rows Numar, Suprafata, Impozit); "X" where no surface is kept.
void buildCladiri(SheetWriter &w)
{
    // Column 1 holds the row labels and columns 2 to 7 the six data columns. The title is merged
    // over all seven.
    const Fonts fonts = standardSetup(w);
    w.setColumnWidth(1, 12);
    for (int c = 2; c <= 7; ++c)
        w.setColumnWidth(c, 14);
    w.setFont(fonts.bold);
    w.setAlignment(Alignment::Right);
    w.writeText(1, 1, "Primaria");
    w.setAlignment(Alignment::Left);
    w.writeText(1, 2, "#PRIMARIA");
    w.setFont(fonts.title);
    w.setAlignment(Alignment::Centre);
    w.writeText(3, 1, "TABEL  cladiri impozabile conf. Circularei ANAF nr.806230/24.09.2012");
    w.merge(3, 1, 3, 7);
    const std::vector<std::vector<std::string>> headings = {
        {"Total cladiri", "impozabile", ""},
        {"Prima cladire", "in afara celei", "de domiciliu"},
        {"A doua cladire", "in afara celei", "de domiciliu"},
        {"A treia cladire", "in afara celei", "de domiciliu"},
        {"Cladiri cu", "suprafata mai", "mare de 100 mp"},
        {"Cladiri cu", "suprafata mai", "mare de 150 mp"},
    };
    w.setFont(fonts.bold);
    w.setBorders(xls::BorderAll);
    w.setAlignment(Alignment::Heading);
    // Column 1 of the three heading rows (5 to 7) is a framed blank. A heading's empty third line
    // is also written blank so its frame stays.
    for (int k = 0; k < 3; ++k)
        w.writeBlank(5 + k, 1);
    for (int c = 0; c < 6; ++c)
        for (int k = 0; k < 3; ++k) {
            const std::string &line = headings[static_cast<size_t>(c)][static_cast<size_t>(k)];
            if (line.empty())
                w.writeBlank(5 + k, c + 2);
            else
                w.writeText(5 + k, c + 2, line);
        }
    const char *const rows[] = {"Numar", "Suprafata", "Impozit"};
    for (int r = 0; r < 3; ++r) {
        w.setFont(fonts.bold);
        w.setAlignment(Alignment::Left);
        w.setNumberFormat("");
        w.writeText(8 + r, 1, rows[r]);
        w.setFont(fonts.regular);
        w.setAlignment(Alignment::Right);
        // Only the Suprafata row shows two decimals. Its last two data columns, the 100 mp and 150
        // mp buildings, get "X".
        w.setNumberFormat(r == 1 ? "#,##0.00" : "#,##0");
        for (int c = 1; c <= 6; ++c) {
            // The marker joins the data column number and the row number, so Impozit under the
            // second data column (sheet column C) becomes "#N23".
            if (r == 1 && c >= 5)
                w.writeText(8 + r, c + 1, "X");
            else
                w.writeText(8 + r, c + 1, "#N" + std::to_string(c) + std::to_string(r + 1));
        }
    }
}

// Maps a catalogue name to the function that builds its sheet. writeEmbeddedResource matches names
// exactly, so these names must equal the catalogue's.
struct Builder {
    const char *name;
    void (*build)(SheetWriter &);
};

const Builder builders[] = {
    {"GRAD", buildGrad},         {"CENRES", buildCenRes},     {"BDBS", buildBdbs},         {"CLADIRI", buildCladiri},
    {"TE", buildTe},             {"PAZAPSI", buildPazaPsi},   {"PESTE12", buildPeste12},   {"SCUTIRI", buildScutiri},
    {"LISTAAUTO", buildListaAuto}, {"AMENZI1", buildAmenzi},  {"MODCONTOT", buildModConTot}, {"CHITRAM", buildChitRam},
    {"REGCASA", buildRegCasa},   {"LISTPLAT", buildListPlat},
};

} // namespace

// Built once on first call. Each entry pairs an upper-case name with its kind and either a
// data-folder file name or a working-name stem, as prepareTemplate reads them.
const std::vector<TemplateInfo> &templateCatalogue()
{
    static const std::vector<TemplateInfo> catalogue = {
        {"GRAD", "MODEL", "", "GradRec"},      {"CENRES", "MODEL", "CenRes.xls", ""},
        {"BDBS", "MODEL", "BDBS.xls", ""},     {"CLADIRI", "MODEL", "", "ANAF"},
        {"TE", "MODEL", "", "RTES"},           {"PAZAPSI", "MODEL", "", "PSI"},
        {"PESTE12", "MODEL", "", "Lista12"},   {"SCUTIRI", "MODEL", "", "Scut"},
        {"LISTAAUTO", "MODEL", "", "ListaT"},  {"AMENZI1", "MODEL", "", "AmenziLis"},
        {"MODCONTOT", "MODEL", "", "ModConTot"}, {"CHITRAM", "MODEL", "", "Rap"},
        {"REGCASA", "XLS", "RegCasa.xls", ""}, {"LISTPLAT", "XLS", "ListPlat.xls", ""},
    };
    return catalogue;
}

const TemplateInfo &templateInfo(std::string_view name)
{
    // Only the wanted name is upper-cased, so "regcasa" finds REGCASA. A name not in the catalogue
    // throws std::invalid_argument.
    const std::string wanted = base::upperAscii(name);
    for (const auto &t : templateCatalogue())
        if (t.name == wanted)
            return t;
    throw std::invalid_argument("No built-in spreadsheet template named " + std::string(name));
}

void writeEmbeddedResource(std::string_view name, std::string_view kind, const std::filesystem::path &file)
{
    const TemplateInfo &info = templateInfo(name);
    // The kind is compared case-insensitively and must match the catalogue's. A mismatch throws
    // before any file is written.
    if (base::upperAscii(kind) != info.kind)
        throw std::invalid_argument("No built-in spreadsheet template named " + std::string(name) + " of kind " + std::string(kind));
    for (const Builder &b : builders)
        if (info.name == b.name) {
            // One sheet named "Sheet1" is written to file and saved. A catalogue name without a
            // builder throws.
            SheetWriter w(file, "Sheet1");
            b.build(w);
            w.save();
            return;
        }
    throw std::invalid_argument("No built-in spreadsheet template named " + std::string(name));
}

void writeDefaultTemplate(std::string_view name, const std::filesystem::path &file)
{
    // Passes the catalogue's own kind, so the kind check always passes.
    writeEmbeddedResource(name, templateInfo(name).kind, file);
}

namespace {

// The data folder's copy of a template the town hall may retouch, written from the
// program's own when the folder lacks it.
std::filesystem::path persistentTemplate(const TemplateInfo &info, const std::filesystem::path &dataDir)
{
    const auto file = base::fetchFile(dataDir, info.persistentFile);
    std::error_code ec;
    // The error_code form does not throw. An unreadable state counts as absent, and the program's
    // copy is written before storeFile is called. An existing copy, retouched or not, is left as
    // it is.
    if (!std::filesystem::exists(file, ec)) {
        writeEmbeddedResource(info.name, info.kind, file);
        base::storeFile(dataDir, info.persistentFile);
    }
    return file;
}

} // namespace

void ensureStartupTemplates(const std::filesystem::path &dataDir)
{
    // The two templates with a data-folder file are written at startup when missing.
    for (const char *name : {"REGCASA", "LISTPLAT"})
        persistentTemplate(templateInfo(name), dataDir);
}

std::filesystem::path prepareTemplate(std::string_view name, const std::filesystem::path &dataDir,
                                      const std::filesystem::path &applicationFolder)
{
    const TemplateInfo &info = templateInfo(name);
    // A data-folder template reuses that copy. Any other template gets a new working .xls in the
    // application folder, written on each call.
    if (!info.persistentFile.empty())
        return persistentTemplate(info, dataDir);
    const auto file = base::workingName(applicationFolder, info.workingStem, ".xls");
    // An empty working name is returned without writing anything, so callers must check for an
    // empty path.
    if (!file.empty())
        writeEmbeddedResource(info.name, info.kind, file);
    return file;
}

} // namespace kadrela::storage
