/*
 * Carries out the register's two whole-locality operations and prepares the window that feeds
 * them. fixedValueWindow fills the window's list with the six page 7 taxes or with the fee groups
 * of CODCL.dbf. Each operation checks that a locality is chosen, checks the tax against that same
 * list and keeps only the whole part of the amount, which must lie in -99999..999999. It then asks
 * for confirmation and writes through runLogged with idgos 0, so no single household is locked.
 * setFixedQuantity updates one LIN column of PAG7.dbf; addTaxToAll builds one multi-row INSERT
 * into Datorii.dbf.
 */
#include "register/locality_claims.h"

#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "register/identifiers.h"
#include "register/operation_log.h"
#include "register/page_definitions.h"
#include "storage/progress_scope.h"
#include "storage/quoted_table.h"
#include "storage/schema.h"
#include "storage/startup.h"

#include <algorithm>
#include <cmath>

namespace kadrela::reg {

namespace {

using base::Decimal;

// Distinct GRUPA values of the CODCL.dbf rows whose TIP is "T", sorted. The Tax window lists them
// and addTaxToAll accepts only a name that matches one exactly.
std::vector<std::string> feeNames(const std::filesystem::path &dataDir)
{
    auto rs = engine::Database().query("SELECT DISTINCT GRUPA FROM " + storage::quotedTable(dataDir, "CODCL.dbf")
                                       + "\nWHERE TIP=\"T\"\nORDER BY GRUPA");
    std::vector<std::string> names;
    for (rs.first(); !rs.eof(); rs.next())
        names.push_back(rs.text("GRUPA"));
    return names;
}

} // namespace

FixedValueWindow fixedValueWindow(const std::filesystem::path &dataDir, FixedValueMode mode)
{
    // The page 7 taxes are string_views, so each is turned into a std::string for the window's
    // list.
    if (mode == FixedValueMode::Quantity) {
        FixedValueWindow w{"Alte taxe", "Stabilire cantitate", "cantitatea", {}};
        for (auto tax : otherTaxes())
            w.taxes.emplace_back(tax);
        return w;
    }
    return {"Adauga taxa la toti", "Definire taxa", "Valoare", feeNames(dataDir)};
}

bool checkLocalityChosen(const std::string &locality, storage::Interaction &ui)
{
    // A locality made only of blanks counts as not chosen, and the balloon points at the locality
    // selector.
    if (!base::trim(locality).empty())
        return true;
    ui.fieldProblem(kLocalityField, "Alegeti mai intai o localitate!");
    return false;
}

std::optional<int64_t> setFixedQuantity(const std::filesystem::path &dataDir, storage::Interaction &ui,
                                        const std::string &localityField, const FixedValueChoice &choice)
{
    if (!checkLocalityChosen(localityField, ui))
        return std::nullopt;
    const std::string locality = base::trim(localityField);
    const auto taxes = otherTaxes();
    // The tax's place in otherTaxes picks the column, the same order that page 7 maps to
    // LIN1..LIN6.
    const auto it = std::find(taxes.begin(), taxes.end(), choice.tax);
    if (it == taxes.end()) {
        ui.fieldProblem("Taxa", "Alegeti taxa din lista!");
        return std::nullopt;
    }
    // The range is checked after truncation, so an amount of 12.7 is stored and shown as 12, and
    // 999999.4 passes as 999999.
    const Decimal quantity = choice.amount.truncated();
    if (quantity < Decimal::fromInt(-99999) || quantity > Decimal::fromInt(999999)) {
        ui.fieldProblem("Cant", "Cantitatea depaseste 999999!");
        return std::nullopt;
    }
    // Worked example: "Iluminat" is the second tax, so it sits at index 1 and the column written
    // is LIN2.
    const int line = static_cast<int>(it - taxes.begin()) + 1;
    // DA overwrites that line of every household of the locality: Enter answers NU.
    if (!ui.confirmDestructive("Adaugare taxa fixa", "Punem la toata localitatea " + locality + " la taxa " + choice.tax
                                                         + "\r cantitatea " + quantity.toString() + " ?"))
        return std::nullopt;
    // One statement: every household of the locality changes, or none does.
    const std::string sql = "UPDATE " + storage::quotedTable(dataDir, "PAG7.dbf") + "\nSET LIN" + std::to_string(line) + "="
                          + quantity.toString() + "\nWHERE IDGOS IN\n(SELECT IDGOS FROM "
                          + storage::quotedTable(dataDir, "Gospodar.dbf") + "\nWHERE SATUL=" + base::quoteSql(locality) + ")";
    // The lambda stores the UPDATE's row count here. A household with no PAG7.dbf row is not
    // counted, and a locality with none gives 0.
    int64_t changed = 0;
    // There is no roll and no "before" text, so the journal details read only "LINn". With idgos
    // 0, runLogged neither looks anything up in the register nor locks a household.
    runLogged(dataDir, ui, "Adaugare taxa fixa", {"Cantitate fixa " + choice.tax, 0, locality, "", quantity, "", "LIN" + std::to_string(line)},
              [&] { return changed = engine::Database().execute(sql); });
    ui.information("Adaugare taxa fixa", "Taxa a fost stabilita la toata localitatea.");
    return changed;
}

std::optional<int64_t> addTaxToAll(const std::filesystem::path &dataDir, storage::Interaction &ui,
                                   const std::string &localityField, const FixedValueChoice &choice)
{
    if (!checkLocalityChosen(localityField, ui))
        return std::nullopt;
    const std::string locality = base::trim(localityField);
    const auto fees = feeNames(dataDir);
    if (std::find(fees.begin(), fees.end(), choice.tax) == fees.end()) {
        ui.fieldProblem("Taxa", "Alegeti taxa din lista!");
        return std::nullopt;
    }
    // What is stored is the whole part; the question and the message show that, not the
    // fraction typed.
    const Decimal value = choice.amount.truncated();
    if (value < Decimal::fromInt(-99999) || value > Decimal::fromInt(999999)) {
        ui.fieldProblem("Cant", "Suma depaseste 999999 lei!");
        return std::nullopt;
    }
    const std::string shown = value.toString();
    if (!ui.confirm("Adaugare taxa la toti", "Adaugam la toata localitatea " + locality + " taxa " + choice.tax
                                                 + "\r in valoare de " + shown + " lei ?"))
        return std::nullopt;

    // The inner JOIN leaves out households with no Pag2.dbf row. With housesOnly, only those whose
    // first house has an area (C1S) or whose first annex has a value (VA1) are charged.
    auto households = engine::Database().query(
        "SELECT G.IDGOS, G.ROL, (P.C1S+P.VA1) AS SUPT\nFROM " + storage::quotedTable(dataDir, "Gospodar.dbf") + " G\nJOIN "
        + storage::quotedTable(dataDir, "Pag2.dbf") + " P\n  ON G.IDGOS=P.IDGOS\nWHERE G.SATUL=" + base::quoteSql(locality)
        + (choice.housesOnly ? "\nAND (P.C1S>0 OR P.VA1>0)" : ""));
    // With no matching household nothing is written or journalled, but the closing message is
    // still shown and 0 is returned.
    const int64_t count = households.recordCount();
    if (count > 0) {
        storage::ProgressScope progress(ui, "Adaug taxa...");
        ui.progressSetMaximum(static_cast<int>(count));
        // All rows go in one statement, so an error part way charges nobody and a retry does
        // not charge anyone twice.
        int64_t iddat = allocateIdentifiers(dataDir, "IDDAT", count);
        // DINDATA of every new claim is 1 January of storage::FiscalYear, as text "01.01.<year>".
        const std::string firstOfYear = base::quoteSql("01.01." + std::to_string(storage::FiscalYear));
        // Values for GRUPA..RESTINI in the column order below: tax name twice, empty DOCJUS, NR 0,
        // SUMA the amount, REST 0, REDUC 0, UM "buc", CANT 1, REDUCP 0, SCUTIT 0, TIP "M", SUMA2
        // the amount, RESTINI 0.
        const std::string tail = "," + base::quoteSql(choice.tax) + "," + base::quoteSql(choice.tax) + ",\"\",0,"
                               + shown + ",0,0,\"buc\",1,0,0,\"M\"," + shown + ",0)";
        std::string sql = "INSERT INTO " + storage::quotedTable(dataDir, "Datorii.dbf")
                        + "\n(IDDAT, DINDATA, SATUL, ROL, IDGOS, GRUPA, DENUM, DOCJUS, NR, SUMA, REST,\n"
                          "REDUC, UM, CANT, REDUCP, SCUTIT, TIP, SUMA2, RESTINI )\nVALUES";
        bool first = true;
        for (households.first(); !households.eof(); households.next()) {
            // The first tuple follows VALUES directly and every later one is preceded by a comma.
            sql += first ? "\n(" : ",\n(";
            first = false;
            sql += std::to_string(iddat++) + "," + firstOfYear + "," + base::quoteSql(locality) + ","
                 + base::quoteSql(households.text("ROL")) + ","
                 + std::to_string(std::llround(households.number("IDGOS"))) + tail;
            ui.progressStep();
        }
        // The journal amount is the total charged. For example, 50 lei across 40 households is
        // logged as 2000.
        runLogged(dataDir, ui, "Adaugare taxa la toti",
                  {"Taxa la toata localitatea", 0, locality, "", value * Decimal::fromInt(count), "", choice.tax},
                  [&] { return engine::Database().execute(sql); });
    }
    ui.information("Adaugare taxa la toti", "Taxa " + choice.tax + ", in valoare de " + shown + " lei\ra fost adaugata la toata localitatea "
                                                + locality + ".");
    return count;
}

} // namespace kadrela::reg
