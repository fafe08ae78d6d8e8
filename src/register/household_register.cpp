/*
 * Drives the household register screen around one query over Gospodar.dbf held in m_households.
 * That query is narrowed by a record filter built from the chosen locality and the typed roll.
 * m_locality, m_roll and m_name mirror the record under the cursor; every navigation call ends in
 * followCursor to keep them in step. Adding, modifying and deleting run their statements inside
 * storage::recordChange together with a journal row, then requery and reposition through
 * showHousehold or reopen. Every edit and every edit dialog is refused while m_adminLocked is set.
 */
#include "register/household_register.h"

#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "register/household_checks.h"
#include "register/identifiers.h"
#include "register/roll_suggestion.h"
#include "storage/audited_change.h"
#include "storage/household_lock.h"
#include "storage/localities.h"
#include "storage/progress_scope.h"
#include "storage/schema.h"

#include <cmath>
#include <optional>

namespace kadrela::reg {

namespace {

const std::string kGrid = "HouseholdGrid";
const std::string kDeleteTitle = "Stergere gospodarie";

// A text term of a record filter: between apostrophes, each apostrophe inside doubled, so a
// name such as D'ARCO filters instead of breaking the filter.
std::string filterText(std::string_view value)
{
    std::string out = "'";
    for (char c : value) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + "'";
}

// Flags are written as the literals "DA" or "NU", the text fromRow reads as on or off.
std::string flag(bool on) { return on ? "\"DA\"" : "\"NU\""; }

// IDGOS comes back as a number and is rounded to the integer id.
int64_t idOf(const engine::ResultSet &rs) { return static_cast<int64_t>(std::llround(rs.number("IDGOS"))); }

} // namespace

engine::ResultSet householdRows(const std::filesystem::path &dataDir, const std::optional<std::string> &locality,
                                std::optional<int64_t> idgos)
{
    // Either condition may be absent. The locality is trimmed before quoting, and the id condition
    // is joined with AND when a locality condition already exists.
    std::string where;
    if (locality)
        where += "\nWHERE SATUL=" + base::quoteSql(base::trim(*locality));
    if (idgos)
        where += (where.empty() ? "\nWHERE " : " AND ") + std::string("IDGOS=") + std::to_string(*idgos);
    return engine::Database().query("SELECT IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, SCCLAD, SCCC, SCTI, SCAUTO, SCTE, "
                                    "OBS, NOTAX\nFROM "
                                    + base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf")) + where
                                    + "\nORDER BY SATUL, NUMEP, ROL");
}

HouseholdRegister::HouseholdRegister(std::filesystem::path dataDir, storage::Interaction &ui, LocalityList &localities,
                                     const PatrimonyPages &pages, bool adminLocked)
    : m_dataDir(std::move(dataDir)), m_ui(ui), m_localities(localities), m_pages(pages), m_adminLocked(adminLocked)
{
}

std::string HouseholdRegister::gospodarPath() const
{
    return base::quoteSql(storage::tablePath(m_dataDir, "Gospodar.dbf"));
}

void HouseholdRegister::runQuery()
{
    // UPPER(NUMEP) is selected as NUMEM so that typeName's partial locate can match the
    // upper-cased name the clerk types.
    m_households = engine::Database().query("SELECT IDGOS, SATUL, ROL, NUMEP, UPPER(NUMEP) AS NUMEM, CNP, ADRESA,\n"
                                            "TIP, SCCLAD, SCCC, SCTI, SCAUTO, SCTE, OBS, NOTAX\n"
                                            "FROM "
                                            + base::quoteSql(storage::tablePath(m_dataDir, "GOSPODAR.dbf"))
                                            + "\nORDER BY SATUL, NUMEP, ROL");
    // The stored filter is applied again to the new result, so a requery keeps the current
    // narrowing.
    if (!m_filter.empty())
        m_households->setFilter(m_filter);
    m_households->first();
}

void HouseholdRegister::open()
{
    m_filter.clear();
    runQuery();
    // Starts on the first locality of the list, or with no locality filter when the list is empty.
    chooseLocality(m_localities.names().empty() ? std::string() : m_localities.names().front());
}

void HouseholdRegister::reopen(std::optional<int64_t> idgos)
{
    // Unlike open, this keeps m_filter. Without an id the cursor stays on the first record.
    runQuery();
    if (idgos)
        moveTo(*idgos);
}

void HouseholdRegister::filterChanged(Source source)
{
    // 1. The filter of the chosen locality, and of the roll when the roll field changed.
    std::string text;
    // For example, locality X with roll 12 typed gives one locality term followed by one roll term
    // before joinFilter. The roll term joins only when the roll field caused the change, so
    // choosing a locality or typing a name shows the whole locality.
    if (!m_locality.empty())
        text += "(SATUL=" + filterText(m_locality) + ")";
    if (source == Source::Roll && !base::trim(m_roll).empty())
        text += "(ROL=" + filterText(m_roll) + ")";
    text = base::joinFilter(text);

    // 2.
    if (text.empty()) {
        // The filter is cleared or replaced only when its text differs. m_filter records what is
        // applied, so that runQuery can apply it again.
        if (!m_filter.empty()) {
            m_households->clearFilter();
            m_filter.clear();
        }
    } else if (text != m_filter) {
        m_households->setFilter(text);
        m_filter = text;
    }
    m_households->first();

    // 3.
    if (source == Source::Locality) {
        // A new locality forgets the typed name and roll. Step 4 then fills the roll from the
        // first record.
        m_name.clear();
        m_roll.clear();
    } else if (source == Source::Name) {
        // A typed name only moves the cursor to the first record whose NUMEM starts with it,
        // without filtering. Clearing the name clears the roll, which step 4 refills whenever
        // records remain.
        if (!base::trim(m_name).empty()) {
            engine::LocateOptions options;
            options.partialKey = true;
            m_households->locate("NUMEM", {engine::Value::text(m_name)}, options);
        } else {
            m_roll.clear();
        }
    }

    // 4.
    if (!m_households->isEmpty())
        m_roll = m_households->text("ROL");
}

void HouseholdRegister::chooseLocality(const std::string &locality)
{
    m_locality = locality;
    filterChanged(Source::Locality);
}

void HouseholdRegister::typeRoll(const std::string &roll)
{
    m_roll = base::upperRomanian(roll);
    filterChanged(Source::Roll);
}

void HouseholdRegister::typeName(const std::string &name)
{
    m_name = base::upperRomanian(name);
    filterChanged(Source::Name);
}

void HouseholdRegister::followCursor()
{
    // On an empty result the three fields keep their previous values.
    if (m_households->isEmpty())
        return;
    m_locality = m_households->text("SATUL");
    m_name = m_households->text("NUMEP");
    m_roll = m_households->text("ROL");
}

void HouseholdRegister::first()
{
    m_households->first();
    followCursor();
}

void HouseholdRegister::prior()
{
    m_households->prior();
    followCursor();
}

void HouseholdRegister::next()
{
    m_households->next();
    followCursor();
}

void HouseholdRegister::last()
{
    m_households->last();
    followCursor();
}

bool HouseholdRegister::moveTo(int64_t idgos)
{
    // Returns false and leaves the fields alone when locate does not find the id.
    if (!m_households->locate("IDGOS", {engine::Value::number(double(idgos))}))
        return false;
    followCursor();
    return true;
}

std::vector<HouseholdRegister::Listed> HouseholdRegister::listed()
{
    std::vector<Listed> out;
    if (!m_households || m_households->isEmpty())
        return out;
    // Walking every record moves the cursor, so its place is bookmarked first and restored
    // afterwards. Names lose their trailing blanks.
    const engine::Bookmark here = m_households->bookmark();
    out.reserve(size_t(m_households->recordCount()));
    const int idgos = m_households->columnIndex("IDGOS");
    const int numep = m_households->columnIndex("NUMEP");
    for (m_households->first(); !m_households->eof(); m_households->next())
        out.push_back({static_cast<int64_t>(m_households->value(idgos).asNumber()),
                       base::trimRight(m_households->value(numep).asText())});
    m_households->gotoBookmark(here);
    return out;
}

bool HouseholdRegister::moveToIndex(int index)
{
    // Steps forward with next from the first record, so index n costs n moves. The bound is
    // recordCount of the current result.
    if (!m_households || index < 0 || index >= m_households->recordCount())
        return false;
    m_households->first();
    for (int i = 0; i < index; ++i)
        m_households->next();
    followCursor();
    return true;
}

std::optional<Household> HouseholdRegister::current() const
{
    if (!m_households || m_households->isEmpty())
        return std::nullopt;
    return Household::fromRow(*m_households);
}

int HouseholdRegister::displayedCount() const { return m_households ? m_households->recordCount() : 0; }

HouseholdDialog HouseholdRegister::prepareDialog(std::string caption)
{
    HouseholdDialog dialog;
    dialog.caption = std::move(caption);
    dialog.localities = storage::readLocalityFile(m_dataDir);
    auto addresses = engine::Database().query("SELECT DISTINCT ADRESA\nFROM " + gospodarPath() + "\nORDER BY ADRESA");
    for (addresses.first(); !addresses.eof(); addresses.next()) {
        const std::string address = addresses.text("ADRESA");
        // Addresses made only of blanks are left out of the suggestions.
        if (!base::trim(address).empty())
            dialog.addresses.push_back(address);
    }
    return dialog;
}

std::optional<HouseholdDialog> HouseholdRegister::prepareAdd()
{
    if (m_adminLocked)
        return std::nullopt;
    HouseholdDialog dialog = prepareDialog("Adaugare gospodarie");
    // The new form starts on the chosen locality with a roll from suggestRoll. idgos stays 0, so
    // the checks exclude no household from the duplicate queries.
    dialog.form.satul = m_locality;
    dialog.form.rol = suggestRoll(m_dataDir);
    return dialog;
}

void HouseholdRegister::showHousehold(const std::string &locality, const std::string &name, int64_t idgos)
{
    // The order matters. Requery, then choose the locality, which clears name and roll, then
    // locate by name, then by id. The cursor ends on the exact household even when names repeat.
    reopen(std::nullopt);
    chooseLocality(locality);
    typeName(name);
    moveTo(idgos);
}

std::optional<int64_t> HouseholdRegister::add(HouseholdDialog &dialog)
{
    if (m_adminLocked || !acceptHouseholdDialog(dialog, m_dataDir, m_ui))
        return std::nullopt;
    const HouseholdForm &f = dialog.form;
    // The id is taken before recordChange, so the same id goes into the journal row, the table row
    // and the page rows.
    const int64_t idgos = allocateIdentifier(m_dataDir, "IDGOS");
    // The household, its page rows and the journal's row: all of them or none.
    storage::recordChange(m_dataDir, {{storage::journal_op::HouseholdAdded, idgos, f.satul, f.rol, "", 0, std::nullopt,
                                       "NUMEP: " + f.numep}},
                          [&](storage::JournalEntry &) {
                              // SCAUTO comes before SCTI in both the column list and the values.
                              // SCTE goes in unquoted, as the text plainNumber already reduced to
                              // a whole number.
                              engine::Database().execute(
                                  "INSERT INTO " + base::quoteSql(storage::tablePath(m_dataDir, "GOSPODAR.dbf"))
                                  + "\n(IDGOS, SATUL, ROL, NUMEP,CNP, ADRESA, TIP, SCCLAD, SCCC, SCAUTO, SCTI, SCTE, OBS, NOTAX)\nVALUES("
                                  + std::to_string(idgos) + ", " + base::quoteSql(f.satul) + ", " + base::quoteSql(f.rol) + ", "
                                  + base::quoteSql(f.numep) + ", " + base::quoteSql(f.cnp) + ", " + base::quoteSql(f.adresa)
                                  + ", " + base::quoteSql(f.tip) + ", " + flag(f.scclad) + ", " + flag(f.sccc) + ", "
                                  + flag(f.scauto) + ", " + flag(f.scti) + ", " + f.scte + ", "
                                  + base::quoteSql(base::memoText(f.obs)) + ", " + base::quoteSql(f.notax) + ")");
                              m_pages.createDefaultRows(idgos);
                              return true;
                          });

    // Sate.lst is rewritten only when append returns true.
    if (m_localities.append(f.satul))
        m_localities.save(m_dataDir);
    showHousehold(f.satul, f.numep, idgos);
    return idgos;
}

std::optional<HouseholdDialog> HouseholdRegister::prepareModify()
{
    if (m_adminLocked)
        return std::nullopt;
    const auto household = current();
    // With no current record, the grid is marked and no dialog is made.
    if (!household) {
        m_ui.fieldProblem(kGrid, "Nu aveti ce modifica!");
        return std::nullopt;
    }
    HouseholdDialog dialog = prepareDialog("Modificare gospodarie");
    dialog.form = HouseholdForm::from(*household);
    dialog.idgos = household->idgos;
    return dialog;
}

bool HouseholdRegister::modify(HouseholdDialog &dialog)
{
    // idgos 0 marks a dialog made for adding, which modify refuses.
    if (m_adminLocked || dialog.idgos == 0 || !acceptHouseholdDialog(dialog, m_dataDir, m_ui))
        return false;
    const HouseholdForm &f = dialog.form;
    const std::string id = std::to_string(dialog.idgos);
    engine::Database db;

    // The locality and roll the household carries before the change, as stored.
    auto before = db.query("SELECT SATUL, ROL FROM " + gospodarPath() + "\nWHERE IDGOS=" + id);
    before.first();
    // A household that is no longer stored stops the change before anything is journalled.
    if (before.isEmpty())
        return false;
    const std::string oldLocality = before.text("SATUL");
    const std::string oldRoll = before.text("ROL");

    // Held under the roll it carries before the change; the row names the one after it.
    const storage::AuditedChange change{
        {storage::journal_op::HouseholdChanged, dialog.idgos, oldLocality, oldRoll, "", 0, std::nullopt, ""}};
    try {
        storage::recordChange(m_dataDir, change, [&](storage::JournalEntry &row) {
            db.execute("UPDATE " + gospodarPath() + "\nSET SATUL=" + base::quoteSql(f.satul) + ",\nROL="
                       + base::quoteSql(f.rol) + ",\nNUMEP=" + base::quoteSql(f.numep) + ",\nCNP=" + base::quoteSql(f.cnp)
                       + ",\nADRESA=" + base::quoteSql(f.adresa) + ",\nTIP=" + base::quoteSql(f.tip) + ",\nSCCLAD="
                       + flag(f.scclad) + ",\nSCCC=" + flag(f.sccc) + ",\nSCTI=" + flag(f.scti) + ",\nSCAUTO="
                       + flag(f.scauto) + ",\nSCTE=" + f.scte + ",\nOBS=" + base::quoteSql(base::memoText(f.obs))
                       + ",\nNOTAX=" + base::quoteSql(f.notax) + "\nWHERE IDGOS=" + id);

            m_localities.append(f.satul); // kept in memory; Sate.lst is rewritten at the next daily start

            // The amounts owed and balances follow the roll only where they still carry the
            // old locality and roll. They are also matched by the household, so another
            // household that shares the old locality and roll keeps its rows.
            for (const char *table : {"Datorii.dbf", "SoldCalc.dbf"})
                db.execute("UPDATE " + base::quoteSql(storage::tablePath(m_dataDir, table)) + "\nSET SATUL="
                           + base::quoteSql(f.satul) + ",\nROL=" + base::quoteSql(f.rol) + "\nWHERE SATUL="
                           + base::quoteSql(oldLocality) + " AND ROL=" + base::quoteSql(oldRoll) + " AND IDGOS=" + id);
            row.locality = f.satul;
            row.roll = f.rol;
            row.details = "NUMEP: " + f.numep;
            // For example, moving roll 12 of SAT A to roll 15 gives details "SATUL/ROL: SAT A 12
            // -> SAT A 15; NUMEP: …". Without a move, the details hold only the name.
            if (oldLocality != f.satul || oldRoll != f.rol)
                row.details = "SATUL/ROL: " + oldLocality + " " + oldRoll + " -> " + f.satul + " " + f.rol + "; " + row.details;
            return true;
        });
    } catch (const storage::HouseholdBusy &busy) {
        // A household held elsewhere is reported and the screen is not requeried.
        m_ui.message("Modificare gospodarie", busy.what(), storage::ButtonOk, storage::KindError);
        return false;
    }

    showHousehold(f.satul, f.numep, dialog.idgos);
    return true;
}

const std::vector<std::string> &HouseholdRegister::deletionTables()
{
    // Every table listed here is cleared by IDGOS, and the same list goes to recordChange as the
    // tables of the change.
    static const std::vector<std::string> tables{"Gospodar.dbf", "PAG1.dbf",     "PAG2.dbf",     "PAG4.dbf",   "PAG5.dbf",
                                                 "PAG6.dbf",     "PAG7.dbf",     "PAG8.dbf",     "Datorii.dbf", "SoldCalc.dbf",
                                                 "Chitante.dbf", "UndelDat.dbf", "UndelSold.dbf"};
    return tables;
}

bool HouseholdRegister::remove()
{
    if (m_adminLocked)
        return false;
    const auto household = current();
    if (!household) {
        m_ui.fieldProblem(kGrid, "Nu aveti ce sterge!");
        return false;
    }
    using namespace storage;
    // Four confirmations in a row, the first defaulting to NU. Refusing at any of them stops with
    // nothing changed.
    if (m_ui.message(kDeleteTitle, "Doriti sa stergeti gospodaria cu \rnr.ROL " + household->rol + " din " + household->satul + "?",
                     ButtonsDaNu | DefaultNu, KindConfirmation)
        != ResultDa)
        return false;
    if (!m_ui.confirmDestructive(kDeleteTitle, "Stergem toata istoria omului din calculator ?!", KindWarning))
        return false;
    if (!m_ui.confirmDestructive(kDeleteTitle,
                                 "Se sterg toate chitantele omului de-a lungul vremii !!!\rVa dati seama ca se modifica toate soldurile ?!",
                                 KindWarning))
        return false;
    if (!m_ui.confirmDestructive(kDeleteTitle, "Deci va asumati riscul sa schimbati toate rapoartele de pana acum ?!",
                                 KindWarning)) {
        m_ui.message("Emotii mari", "Bine ati revenit cu picioarele pe pamant !", ButtonOk, KindInformation);
        return false;
    }

    // The household shown afterwards: the previous one, or the next when this was the first.
    std::optional<int64_t> neighbour;
    // The neighbour is chosen while the deleted record is still in the result. With a single
    // record it stays empty, and reopen leaves the cursor on the first record.
    if (m_households->position() > 0) {
        m_households->prior();
        neighbour = idOf(*m_households);
    } else if (m_households->recordCount() > 1) {
        m_households->next();
        neighbour = idOf(*m_households);
    }

    // The rows of all thirteen tables go together with the journal's row, or none of them.
    storage::AuditedChange change{
        {journal_op::HouseholdDeleted, household->idgos, household->satul, household->rol, "", 0, std::nullopt, ""}};
    const auto &tables = deletionTables();
    for (const auto &t : tables)
        change.tables.push_back(storage::tablePath(m_dataDir, t));
    try {
        storage::ProgressScope progress(m_ui, "Sterg gospodaria...");
        m_ui.progressSetMaximum(100);
        storage::recordChange(m_dataDir, change, [&](JournalEntry &row) {
            const engine::Database db;
            int64_t rows = 0;
            for (size_t i = 0; i < tables.size(); ++i) {
                rows += db.execute("DELETE FROM " + base::quoteSql(storage::tablePath(m_dataDir, tables[i]))
                                   + "\nWHERE IDGOS=" + std::to_string(household->idgos));
                // Progress advances once per table. With 13 tables it reads 7, 15, 23 and so on up
                // to 100.
                m_ui.progressSetPosition(int((i + 1) * 100 / tables.size()));
            }
            row.details = "NUMEP: " + household->numep + "; " + std::to_string(rows) + " randuri sterse";
            return true;
        });
    } catch (const storage::HouseholdBusy &busy) {
        m_ui.message(kDeleteTitle, busy.what(), ButtonOk, KindError);
        return false;
    }

    reopen(neighbour);
    // The name field is left empty after the deletion, even when reopen moved to a neighbour and
    // followCursor filled it.
    m_name.clear();
    return true;
}

} // namespace kadrela::reg
