#pragma once
// Registrul Matricol: per household what it owns and is taxed for. Three registers and the
// three side by side:
//   Terenuri                land per category (intravilan: Curti-c. in mp, the others in
//                           ha; extravilan in ha) and the two land taxes;
//   Locuinte - Anexe        dwellings and annexes of natural persons, brick or concrete
//                           apart from wood or adobe, the area and the latest year of
//                           construction, and the building tax;
//   Mijloace de transport   the household's vehicles in one cell and the vehicle tax;
//   Cumulat                 buildings, land and vehicles in one row per household, with the
//                           general total of every row.
// The taxes are the households' SUMA of SoldCalc. Without "Inclusiv gospodariile fara
// patrimoniu" only households with some patrimony of the register (for Cumulat: of any of
// the three) are listed.

#include "reports/cash_desk_lists.h"
#include "reports/register_selection.h"
#include "reports/template_list_writer.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kadrela::reports {

enum class MatricolKind { Land, Buildings, Vehicles, Cumulated };

struct MatricolSelection {
    RegisterSelection households;
    bool withoutPatrimony = false; // "Inclusiv gospodariile fara patrimoniu"
};

// A cell of a household's row: empty, a number, or a text.
using MatricolCell = std::variant<std::monostate, double, std::string>;

struct MatricolColumn {
    std::string block; // "TEREN INTRAVILAN", "LOCUINTE", ... or "" for a column of its own
    std::string name;  // "Arabil", "Beton,caramida", "TOTAL"
    std::string unit;  // "ha", "anul", "impozit"
    enum class Kind { Quantity, Year, Text, Tax } kind = Kind::Quantity;
};

struct MatricolRow {
    std::string rol, numep;
    std::vector<MatricolCell> cells; // one per column
    std::vector<int64_t> partTotals; // the row's taxes in each register of the sheet
};

struct MatricolSheet {
    MatricolKind kind = MatricolKind::Land;
    std::string locality; // the chosen locality, or the town hall's when all are chosen
    std::vector<MatricolColumn> columns;
    std::vector<MatricolRow> rows;
};

// The register's rows. Nothing, after "Nu exista nici un ROL in intervalul specificat!"
// (title "Listare Matricola", for Cumulat "Listare Matricole"), when no household is listed.
std::optional<MatricolSheet> matricolRegister(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                              MatricolKind kind, const MatricolSelection &selection,
                                              const ListProgress &progress = {});

// Writes the sheet to `file`: "Localitatea" and the locality in row 1, "REGISTRUL MATRICOL"
// and the register's name as title, three heading rows, one row per household (ROL,
// "Numele si Prenumele", the register's columns) and a TOTAL row. Cumulat adds the column
// "TOTAL GENERAL": the sum of the row's taxes in the three registers, added up in a working
// table of the application folder (working-name rule, deleted afterwards). The totals: the
// households and the sum of every tax column.
ListTotals writeMatricolRegister(const ListContext &c, const MatricolSheet &sheet, const std::filesystem::path &file,
                                 const ListProgress &progress = {});

// The register's name as the title and the file's stem show it.
std::string matricolTitle(MatricolKind kind);

} // namespace kadrela::reports
