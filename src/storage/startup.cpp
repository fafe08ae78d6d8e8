#include "storage/startup.h"

#include "base/date.h"
#include "base/folder_files.h"
#include "base/identifiers.h"
#include "base/ini_file.h"
#include "base/registry.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "engine/transaction.h"
#include "engine/maintenance.h"
#include "engine/result_set.h"
#include "engine/table_files.h"
#include "storage/xls_templates.h"
#include "storage/templates/rtf_templates.h"
#include "storage/codes.h"
#include "storage/data_folder.h"
#include "storage/interaction.h"
#include "storage/localities.h"
#include "storage/progress_scope.h"
#include "storage/schema.h"

#include <algorithm>
#include <optional>
#include <set>

namespace kadrela::storage {

namespace {

std::string path(const std::filesystem::path &dataDir, std::string_view file) { return tablePath(dataDir, file); }
std::string quoted(const std::filesystem::path &dataDir, std::string_view file)
{
    return base::quoteSql(tablePath(dataDir, file));
}

bool hasField(const std::filesystem::path &dataDir, std::string_view file, std::string_view field)
{
    if (!tableExists(dataDir, file))
        return false;
    for (const auto &f : engine::tableFields(path(dataDir, file)))
        if (base::equalsIgnoreCase(f.name, field))
            return true;
    return false;
}

// "01.01.YYYY" as the statements write dates.
std::string firstOfJanuary(int year) { return base::Date::fromYmd(year, 1, 1)->toString(); }

// The largest value of a number field, 0 for none. Only the field is read (Datorii holds
// a million and a half records); a field of another kind is left to the statement.
int64_t maxOf(engine::Database &db, const std::filesystem::path &dataDir, std::string_view file, std::string_view field)
{
    if (!tableExists(dataDir, file))
        return 0;
    std::optional<double> largest;
    bool numbers = true;
    engine::scanFields(path(dataDir, file), {std::string(field)}, [&](const std::vector<engine::Value> &v) {
        if (v[0].isNumber())
            largest = std::max(largest.value_or(v[0].asNumber()), v[0].asNumber());
        else if (!v[0].isNull())
            numbers = false;
    });
    if (numbers)
        return largest ? static_cast<int64_t>(*largest) : 0;
    auto rs = db.query("SELECT MAX(" + std::string(field) + ") AS XX FROM " + quoted(dataDir, file));
    rs.first();
    return rs.eof() ? 0 : static_cast<int64_t>(rs.number("XX"));
}

// Rows (FORM4, name, "0") of Ini.dbf for each name that has no row yet.
void insertIniZeros(engine::Database &db, const std::filesystem::path &dataDir, const std::vector<std::string> &names)
{
    for (const auto &name : names) {
        auto rs = db.query("SELECT * FROM " + quoted(dataDir, "Ini.dbf") + " WHERE FORMA=\"FORM4\" AND NUME=" +
                           base::quoteSql(name));
        if (rs.isEmpty())
            db.execute("INSERT INTO " + quoted(dataDir, "Ini.dbf") + " (FORMA, NUME, VALOARE) VALUES (\"FORM4\", " +
                       base::quoteSql(name) + ", \"0\")");
    }
}

// "ALTER TABLE ... ADD a T, ADD b T" for the fields the table lacks; returns the fields added.
std::vector<std::string> addMissingFields(engine::Database &db, const std::filesystem::path &dataDir,
                                          std::string_view file, const std::vector<FieldDef> &fields)
{
    std::vector<std::string> added;
    std::string sql;
    for (const auto &f : fields) {
        if (hasField(dataDir, file, f.name))
            continue;
        sql += (sql.empty() ? " ADD " : ", ADD ") + fieldDeclaration(f);
        added.push_back(f.name);
    }
    if (!added.empty())
        db.execute("ALTER TABLE " + quoted(dataDir, file) + sql);
    return added;
}

std::vector<FieldDef> numberedFields(const std::string &prefix, int first, int last, char type, int length,
                                     int decimals = 0, const std::string &suffix = {})
{
    std::vector<FieldDef> out;
    for (int i = first; i <= last; ++i)
        out.push_back({prefix + std::to_string(i) + suffix, type, length, decimals});
    return out;
}

// Upgrade step 1: the valuation dates of Pag2.dbf replace the old inventory flags.
void upgradeBuildingValuations(engine::Database &db, const std::filesystem::path &dataDir)
{
    const std::string pag2 = quoted(dataDir, "Pag2.dbf");
    std::vector<FieldDef> fields = numberedFields("DINV", 1, 12, 'D', 8);
    for (auto &f : numberedFields("V", 5, 12, 'N', 8))
        fields.push_back(f);
    for (auto &f : numberedFields("AM", 5, 12, 'C', 2))
        fields.push_back(f);
    fields.push_back({"DINVA1", 'D', 8, 0});
    fields.push_back({"DINVA2", 'D', 8, 0});
    addMissingFields(db, dataDir, "Pag2.dbf", fields);

    const std::string lastYear = firstOfJanuary(FiscalYear - 1);
    const std::string sixYearsAgo = firstOfJanuary(FiscalYear - 6);
    const auto setFrom = [&](const std::string &dateField, const std::string &flag, const std::string &flagValue,
                             const std::string &date) {
        if (hasField(dataDir, "Pag2.dbf", flag))
            db.execute("UPDATE " + pag2 + " SET " + dateField + "=" + base::quoteSql(date) + " WHERE " + flag + "=" +
                       base::quoteSql(flagValue));
    };
    for (int i = 1; i <= 4; ++i)
        setFrom("DINV" + std::to_string(i), "INV" + std::to_string(i), "DA", lastYear);
    for (int i = 1; i <= 4; ++i)
        setFrom("DINV" + std::to_string(i), "INV" + std::to_string(i), "NU", sixYearsAgo);
    for (int i = 1; i <= 2; ++i)
        setFrom("DINVA" + std::to_string(i), "INVA" + std::to_string(i), "DA", lastYear);
    for (int i = 1; i <= 2; ++i)
        setFrom("DINVA" + std::to_string(i), "INVA" + std::to_string(i), "NU", sixYearsAgo);

    std::string drop;
    for (const char *flag : {"INV1", "INV2", "INV3", "INV4", "INVA1", "INVA2"})
        if (hasField(dataDir, "Pag2.dbf", flag))
            drop += (drop.empty() ? " DROP " : ", DROP ") + std::string(flag);
    if (!drop.empty())
        db.execute("ALTER TABLE " + pag2 + drop);

    std::string set;
    for (int i = 5; i <= 12; ++i)
        set += (set.empty() ? "" : ", ") + ("V" + std::to_string(i)) + "=0";
    for (int i = 5; i <= 12; ++i)
        set += ", AM" + std::to_string(i) + "=\"NU\"";
    for (int i = 5; i <= 12; ++i)
        set += ", DINV" + std::to_string(i) + "=" + base::quoteSql(firstOfJanuary(FiscalYear));
    db.execute("UPDATE " + pag2 + " SET " + set);
}

// Upgrade step 3: page 6 gets its current layout; its old rows and the pasture tax go.
void upgradeUnregisteredVehicles(engine::Database &db, const std::filesystem::path &dataDir)
{
    engine::dropTable(path(dataDir, "Pag6.dbf"));
    db.execute(createTableStatement(dataDir, *findTable("Pag6.dbf")));
    db.execute("DELETE FROM " + quoted(dataDir, "Ini.dbf") +
               " WHERE FORMA=\"FORM4\" AND (NUME=\"PAS1\" OR NUME=\"PAS2\" OR NUME=\"PAS3\" OR NUME=\"PAS4\")");
    db.execute("DELETE FROM " + quoted(dataDir, "Datorii.dbf") + " WHERE GRUPA=\"Taxa pe pasune\" AND TIP=\"A\"");
    std::vector<std::string> names;
    for (int i = 1; i <= 11; ++i)
        names.push_back("VN" + std::to_string(i));
    insertIniZeros(db, dataDir, names);
}

// Upgrade step 6: zone E of the extravilan land.
void upgradeZoneE(engine::Database &db, const std::filesystem::path &dataDir)
{
    std::vector<std::string> names;
    for (int i = 1; i <= 11; ++i)
        names.push_back("EC" + std::to_string(i) + "ZE");
    insertIniZeros(db, dataDir, names);
    // Only fields that were missing are added and zeroed: areas already kept in zone E stay.
    const auto added = addMissingFields(db, dataDir, "Pag1.dbf", numberedFields("L", 1, 11, 'N', 8, 4, "E"));
    if (!added.empty()) {
        std::string set;
        for (const auto &f : added)
            set += (set.empty() ? "" : ", ") + f + "=0";
        db.execute("UPDATE " + quoted(dataDir, "Pag1.dbf") + " SET " + set);
    }
}

void showError(Interaction &ui, const std::string &text) { ui.error(std::string(ApplicationTitle), text); }

} // namespace

std::vector<std::string> createMissingTables(const std::filesystem::path &dataDir, const SettingsStore &settings,
                                             std::vector<std::string> *templatesWritten)
{
    std::vector<std::string> created;
    engine::Database db;
    for (const auto &table : permanentTables()) {
        if (table.fileName == "DefZone.DBF") {
            // The spreadsheet templates come after the settings and the codes.
            const auto files = base::folderFiles(dataDir);
            std::vector<std::string> missing;
            for (const char *file : {"RegCasa.xls", "ListPlat.xls"})
                if (!files->read(file))
                    missing.push_back(file);
            ensureStartupTemplates(dataDir);
            if (templatesWritten)
                for (const auto &file : missing)
                    if (files->read(file))
                        templatesWritten->push_back(file);
        }
        if (tableExists(dataDir, table.fileName))
            continue;
        if (table.fileName == "Ini.dbf")
            settings.createIniTable(dataDir);
        else if (table.fileName == "CODCL.dbf") {
            db.execute(createTableStatement(dataDir, table));
            base::IdentifierAllocator ids(settingsIniPath(dataDir));
            insertDefaultCodes(db, dataDir, ids);
        } else
            db.execute(createTableStatement(dataDir, table));
        created.push_back(table.fileName);
    }
    return created;
}

namespace {

std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>>
narrowTables(const std::filesystem::path &dataDir)
{
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> out;
    for (const auto &table : permanentTables()) {
        if (!tableExists(dataDir, table.fileName))
            continue;
        auto narrow = narrowNumberFields(table.fileName, engine::tableFields(path(dataDir, table.fileName)));
        if (!narrow.empty())
            out.emplace_back(table.fileName, std::move(narrow));
    }
    return out;
}

} // namespace

std::vector<std::pair<std::string, int>> narrowNumberFields(std::string_view fileName,
                                                            const std::vector<engine::FieldInfo> &fields)
{
    std::vector<std::pair<std::string, int>> narrow;
    const TableDef *table = findTable(fileName);
    if (!table)
        return narrow;
    for (const auto &f : fields) {
        const FieldDef *def = table->field(f.name);
        // A field of another program's layout (other decimals or type) is left as it is.
        if (!def || def->type != 'N' || f.type != 'N' || f.decimals != def->decimals)
            continue;
        if (f.length < storedWidth(*def))
            narrow.emplace_back(f.name, storedWidth(*def));
    }
    return narrow;
}

std::vector<std::string> widenNumberFields(const std::filesystem::path &dataDir)
{
    std::vector<std::string> widened;
    for (const auto &[file, widths] : narrowTables(dataDir)) {
        engine::widenNumberFields(path(dataDir, file), widths);
        widened.push_back(file);
    }
    return widened;
}

SchemaState readSchemaState(const std::filesystem::path &dataDir)
{
    engine::Database db;
    SchemaState s;
    if (tableExists(dataDir, "Ini.dbf"))
        s.iniHasEc11ze = !db.query("SELECT * FROM " + quoted(dataDir, "Ini.dbf") + " WHERE NUME=\"EC11ZE\"").isEmpty();
    s.somDetHasDocjus = hasField(dataDir, "SomDet.dbf", "DOCJUS");
    if (tableExists(dataDir, "Gospodar.dbf")) {
        auto count = db.query("SELECT Count(*) AS TOT FROM " + quoted(dataDir, "Gospodar.dbf"));
        count.first();
        s.householdsEmpty = count.number("TOT") == 0;
        for (const auto &f : engine::tableFields(path(dataDir, "Gospodar.dbf")))
            if (base::equalsIgnoreCase(f.name, "ADRESA"))
                s.addressIs80Wide = f.length == 80;
    }
    if (tableExists(dataDir, "CODCL.dbf"))
        s.codesHaveDrinkingWater =
            !db.query("SELECT * FROM " + quoted(dataDir, "CODCL.dbf") + " WHERE IDCOD<12 AND GRUPA=\"Apa potabila\"")
                 .isEmpty();
    s.pag6HasVn1 = hasField(dataDir, "Pag6.dbf", "VN1");
    s.pag2HasDinv1 = hasField(dataDir, "Pag2.dbf", "DINV1");
    s.narrowNumberFields = narrowTables(dataDir);
    return s;
}

std::vector<std::string> upgradeSchema(const std::filesystem::path &dataDir, const SchemaState &state)
{
    engine::Database db;
    std::vector<std::string> done;
    if (!state.pag2HasDinv1 && tableExists(dataDir, "Pag2.dbf")) {
        upgradeBuildingValuations(db, dataDir);
        done.push_back("Pag2.dbf: datele evaluarii cladirilor");
    }
    if (state.codesHaveDrinkingWater) {
        db.execute("UPDATE " + quoted(dataDir, "CODCL.dbf") +
                   " SET GRUPA=\"Salubritate\" WHERE GRUPA=\"Apa potabila\" AND IDCOD<12");
        done.push_back("CODCL.dbf: Apa potabila devine Salubritate");
    }
    if (!state.pag6HasVn1 && tableExists(dataDir, "Pag6.dbf")) {
        upgradeUnregisteredVehicles(db, dataDir);
        done.push_back("Pag6.dbf: auto neinmatriculate");
    }
    if (!state.addressIs80Wide && tableExists(dataDir, "Gospodar.dbf")) {
        const std::pair<const char *, std::pair<const char *, int>> widen[] = {
            {"Gospodar.dbf", {"ADRESA", 80}}, {"Gospodar.dbf", {"OBS", 240}}, {"Chitante.dbf", {"ADRESA", 80}},
            {"ChitAnul.dbf", {"ADRESA", 80}}, {"Confirm.dbf", {"ADRESA", 80}},
        };
        for (const auto &[file, field] : widen) {
            try {
                engine::widenCharField(path(dataDir, file), field.first, field.second);
            } catch (const std::exception &) {
                // A table another program keeps open stays as it is until a later start.
            }
        }
        done.push_back("Gospodar.dbf, Chitante.dbf, ChitAnul.dbf, Confirm.dbf: adresa pe 80 de caractere");
    }
    if (!state.somDetHasDocjus && tableExists(dataDir, "SomDet.dbf")) {
        db.execute("ALTER TABLE " + quoted(dataDir, "SomDet.dbf") + " ADD DOCJUS CHAR(50)");
        done.push_back("SomDet.dbf: DOCJUS");
    }
    if (!state.iniHasEc11ze && tableExists(dataDir, "Ini.dbf") && tableExists(dataDir, "Pag1.dbf")) {
        upgradeZoneE(db, dataDir);
        done.push_back("Ini.dbf, Pag1.dbf: zona E a terenului extravilan");
    }
    // Fields the steps above add or create already have their full width.
    for (const auto &[file, widths] : state.narrowNumberFields) {
        try {
            engine::widenNumberFields(path(dataDir, file), widths);
            done.push_back(file + ": campuri numerice largite");
        } catch (const std::exception &) {
            // A table another program keeps open stays as it is until a later start.
        }
    }
    return done;
}

int64_t deleteOrphanRows(const std::filesystem::path &dataDir, const std::vector<std::string> &localities)
{
    engine::Database db;
    std::string known;
    for (const auto &name : localities)
        known += " AND SATUL<>" + base::quoteSql(name);
    // Texts are equal without their trailing blanks, as the statement compares them.
    const auto withoutTrailingBlanks = [](std::string_view text) {
        return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
    };
    std::set<std::string> knownNames;
    for (const auto &name : localities)
        knownNames.insert(withoutTrailingBlanks(name));
    int64_t deleted = 0;
    for (const char *file : {"Chitante.dbf", "Datorii.dbf", "SoldCalc.dbf"}) {
        if (!tableExists(dataDir, file))
            continue;
        // Most days no row is an orphan: the localities and rolls alone are read to find
        // one, and only a table that has one is read whole by the statement, which decides.
        bool orphan = false;
        std::string lastLocality; // neighbouring rows mostly share theirs
        bool lastKnown = true;
        engine::scanFields(path(dataDir, file), {"SATUL", "ROL"}, [&](const std::vector<engine::Value> &v) {
            if (!v[0].isText() || !v[1].isText()) {
                orphan = true; // fields of another kind: the statement's own comparison
            } else if (!v[0].textView().empty() && !v[1].textView().empty()) {
                if (v[0].textView() != lastLocality) {
                    lastLocality = v[0].textView();
                    lastKnown = knownNames.count(withoutTrailingBlanks(lastLocality)) > 0;
                }
                orphan = orphan || !lastKnown;
            }
        });
        if (orphan)
            deleted += db.execute("DELETE FROM " + quoted(dataDir, file) + " WHERE SATUL<>\"\" AND ROL<>\"\"" + known);
    }
    return deleted;
}

const std::vector<std::pair<std::string, int>> &dailyPackingOrder()
{
    static const std::vector<std::pair<std::string, int>> order = {
        {"DefZone.dbf", 2}, {"Gospodar.dbf", 5}, {"Pag1.dbf", 5},     {"Pag2.dbf", 5},     {"Pag4.dbf", 5},
        {"Pag5.dbf", 5},    {"Pag6.dbf", 5},     {"Pag7.dbf", 5},     {"Pag8.dbf", 5},     {"Datorii.dbf", 0},
        {"SoldCalc.dbf", 5}, {"Chitante.dbf", 5}, {"UndelDat.dbf", 3}, {"UndelSold.dbf", 2}, {"CodCL.dbf", 3},
        {"ChitAnul.dbf", 2}, {"Confirm.dbf", 3},
    };
    return order;
}

std::vector<std::string> packDailyTables(const std::filesystem::path &dataDir, Interaction &ui)
{
    std::vector<std::string> packed;
    int position = 0;
    for (const auto &[file, steps] : dailyPackingOrder()) {
        if (file == "Datorii.dbf")
            continue; // packed earlier in the start-up
        engine::packTable(path(dataDir, file));
        packed.push_back(file);
        position += steps;
        ui.progressSetPosition(position);
    }
    // The tables read one household at a time keep an index by IDGOS, in memory and in a
    // file beside them, so that a process serving one household reads only its records;
    // the register one by locality (one locality's notices and lists) and one by name (the
    // search scans its names, not the register), and the receipts one by number (the next
    // free receipt number) and one by document (a stored receipt read back or reprinted).
    const std::pair<const char *, const char *> indexes[] = {
        {"Datorii.dbf", "IDGOS"},  {"SoldCalc.dbf", "IDGOS"}, {"Chitante.dbf", "IDGOS"}, {"Chitante.dbf", "NR"},
        {"Chitante.dbf", "IDCHIT"}, {"Debit.dbf", "IDGOS"},   {"Gospodar.dbf", "IDGOS"}, {"Gospodar.dbf", "SATUL"},
        {"Gospodar.dbf", "NUMEP"},  {"Pag1.dbf", "IDGOS"},    {"Pag2.dbf", "IDGOS"},     {"Pag4.dbf", "IDGOS"},
        {"Pag5.dbf", "IDGOS"},      {"Pag6.dbf", "IDGOS"},    {"Pag7.dbf", "IDGOS"},     {"Pag8.dbf", "IDGOS"}};
    for (const auto &[file, field] : indexes) {
        if (!tableExists(dataDir, file))
            continue;
        try {
            engine::addIndex(path(dataDir, file), field);
        } catch (const std::exception &) {
            // Without the index the queries only run slower.
        }
    }
    return packed;
}

std::vector<std::pair<std::string, int64_t>> resynchroniseCounters(const std::filesystem::path &dataDir)
{
    struct Source {
        const char *key;
        std::vector<std::pair<const char *, const char *>> tables; // (table, field)
    };
    // IDANUL marks the snapshots of one document in all three undo tables and its receipt
    // lines; a document that changed no amount owed has no UndelDat row, so the counter
    // must clear the largest value of all of them or a later document would share the
    // snapshots of a live one. Likewise IDCHIT clears the cancelled lines of ChitAnul.dbf.
    const Source sources[] = {
        {"IDGOS", {{"Gospodar.dbf", "IDGOS"}}},
        {"IDDAT", {{"Datorii.dbf", "IDDAT"}}},
        {"IDRES", {{"SoldCalc.dbf", "IDRES"}}},
        {"IDDEB", {{"Debit.dbf", "IDDEB"}}},
        {"IDCHIT", {{"Chitante.dbf", "IDCHIT"}, {"ChitAnul.dbf", "IDCHIT"}}},
        {"IDRC", {{"RegCasa.dbf", "IDRC"}}},
        {"IDANUL",
         {{"UndelDat.dbf", "IDANUL"}, {"UndelSold.dbf", "IDANUL"}, {"UndelDebit.dbf", "IDANUL"}, {"Chitante.dbf", "IDANUL"}}},
        {"IDCOD", {{"CodCL.dbf", "IDCOD"}}},
        {"IDCONF", {{"Confirm.dbf", "IDCONF"}}},
        {"IDDETA", {{"AutoDet.dbf", "IDDETA"}}},
    };
    engine::Database db;
    base::IdentifierAllocator counters(settingsIniPath(dataDir));
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto &s : sources) {
        int64_t largest = 0;
        for (const auto &[table, field] : s.tables)
            largest = std::max(largest, maxOf(db, dataDir, table, field));
        const int64_t next = largest + 1;
        counters.set("SERVER", s.key, std::to_string(next));
        out.emplace_back(s.key, next);
    }
    return out;
}

StartupReport runStartup(const std::filesystem::path &applicationFolder, base::Registry &registry,
                         Interaction &ui, SettingsStore &settings)
{
    StartupReport report;
    try {
        ProgressScope progress(ui, std::string(StatusLoadingData));
        ui.progressSetMaximum(100);
        // Folders; the data folder starts as the local one.
        report.folders = prepareFolders(applicationFolder);
        Folders &folders = report.folders;

        // A restore cut short is completed or undone before anything reads the data
        // folder: a half-swapped folder must never get its missing tables created empty.
        report.interruptedRestore = finishInterruptedRestore(folders.application);
        if (report.interruptedRestore == InterruptedRestore::Undone)
            ui.message(std::string(ApplicationTitle),
                       "Restaurarea bazei de date a fost intrerupta.\rDatele de dinaintea restaurarii au fost puse la loc.",
                       ButtonOk, KindInformation);
        removeInterruptedImportFolders(folders);

        // A shared database is used only when every table of the check is there.
        report.serverPath = registry.read("SERVER");
        if (!report.serverPath.empty() && isServerConnection(report.serverPath)) {
            // The tables are a server schema's; the server folder holds the rest.
            try {
                attachServerDatabase(serverModeFolder(folders.application), report.serverPath);
                folders.data = serverModeFolder(folders.application);
            } catch (const std::exception &e) {
                report.serverRejected = true;
                ui.message("Conectare server",
                           std::string("Baza de date de pe server NU este accesibila:\r") + e.what()
                               + "\rVerificati conexiunea si baza si reporniti programul!",
                           ButtonOk, KindError);
            }
        } else if (!report.serverPath.empty()) {
            if (const auto shared = sharedDataFolder(report.serverPath)) {
                folders.data = *shared;
            } else {
                report.serverRejected = true;
                ui.message("Conectare server",
                           "Baza de date " + report.serverPath +
                               "\rNU este accesibila sau este incompleta!\rVerificati conexiunea si baza si reporniti "
                               "programul!",
                           ButtonOk, KindError);
            }
        }
        const std::filesystem::path &data = folders.data;
        const bool local = !folders.isShared();
        // A commit that a killed process left half-done is undone before anything reads.
        std::vector<engine::KeptJournal> kept;
        report.transactionsRecovered = engine::recoverInterruptedTransactions(data, kept);
        for (const engine::KeptJournal &k : kept) {
            report.journalsKept.push_back(k.reason);
            ui.message(std::string(ApplicationTitle), "Jurnal de tranzactie lasat neatins:\r" + k.reason, ButtonOk,
                       KindWarning);
        }

        // A settings write cut short leaves its new copy beside the file: the file itself
        // is whole (the copy replaces it only by a rename). Not worth failing a start for.
        try {
            base::IniFile(settingsIniPath(data)).removeInterruptedWrite();
        } catch (const std::exception &) {
        }

        // The first start of the day, by the day number kept in LASTPACK.
        base::IdentifierAllocator ini(settingsIniPath(data));
        const std::string today = std::to_string(base::Date::today().dayNumber());
        report.firstStartOfDay = ini.read("SERVER", "LASTPACK") != today;

        if (local) {
            report.tablesCreated = createMissingTables(data, settings, &report.templatesWritten);
            for (auto &file : writeStartUpRtfTemplates(data))
                report.templatesWritten.push_back(std::move(file));
            if (report.firstStartOfDay) {
                engine::packTable(tablePath(data, "Datorii.dbf"));
                report.datoriiPacked = true;
                ini.set("SERVER", "LASTPACK", today);
            }
            const SchemaState state = readSchemaState(data);
            report.householdsEmpty = state.householdsEmpty;
            report.upgradeSteps = upgradeSchema(data, state);
        }

        if (registry.read("VER") != VersionText) {
            registry.write("CALE", folders.application.string());
            registry.write("VER", VersionText);
            report.versionRecorded = true;
        }

        settings.load(data);

        report.localities = buildLocalityList(data);

        const bool maintenance = local && report.firstStartOfDay && !settings.adminLocked();
        if (maintenance) {
            report.localityFileWritten = writeLocalityFile(data, report.localities);
            report.orphanRowsDeleted = deleteOrphanRows(data, report.localities);
        }

        report.currentLocality = report.localities.empty() ? std::string() : report.localities.front();
        ui.progressDescribe(std::string(StatusLoading));

        if (maintenance) {
            report.tablesPacked = packDailyTables(data, ui);
            report.counters = resynchroniseCounters(data);
        }
        report.completed = true;
    } catch (const std::exception &e) {
        report.error = e.what();
        showError(ui, report.error);
    }
    return report;
}

} // namespace kadrela::storage
