#include "yearend/new_year.h"

#include "base/folder_files.h"
#include "base/registry.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "engine/maintenance.h"
#include "engine/server/server_backend.h"
#include "engine/table_files.h"
#include "engine/transaction.h"
#include "storage/backup.h"
#include "storage/backup_archive.h"
#include "storage/backup_swap.h"
#include "storage/data_folder.h"
#include "storage/journal.h"
#include "storage/progress_scope.h"
#include "storage/audited_change.h"
#include "storage/schema.h"
#include "storage/startup.h"
#include "storage/xls_templates.h"
#include "yearend/new_year_steps.h"

#include <unistd.h>

#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>

namespace kadrela::yearend {

namespace fs = std::filesystem;
using namespace new_year_steps;

namespace {

constexpr const char *kUnchanged = "; nicio modificare nu a fost facuta in datele programului";

// What the new installation takes over, in the order of the copy: (name in last year's
// folder, name in the new folder). Names are found without regard to case.
struct CopyItem {
    const char *from;
    const char *to;
};

const std::vector<CopyItem> &settingsFiles()
{
    static const std::vector<CopyItem> items{{"DEFZONE.dbf", "DefZone.dbf"}, {"Ini.dbf", "Ini.dbf"},
                                             {"CODCL.dbf", "CODCL.dbf"},     {"s.mpg", "s.mpg"},
                                             {"GOSPODAR.dbf", "Gospodar.dbf"}};
    return items;
}

const std::vector<CopyItem> &pageFiles()
{
    static const std::vector<CopyItem> items{{"PAG1.dbf", "Pag1.dbf"}, {"PAG2.dbf", "Pag2.dbf"}, {"PAG4.dbf", "Pag4.dbf"},
                                             {"PAG5.dbf", "Pag5.dbf"}, {"PAG6.dbf", "Pag6.dbf"}, {"PAG7.dbf", "Pag7.dbf"},
                                             {"PAG8.dbf", "Pag8.dbf"}, {"AutoDet.dbf", "AutoDet.dbf"}};
    return items;
}

// The documents' templates, the spreadsheet templates the town hall may have retouched, and
// the small settings files of the data folder.
std::vector<std::string> templateFiles()
{
    std::vector<std::string> names{"Instiintare.rtf", "Titlu.rtf", "CFiscal2.rtf", "AIP.rtf",  "Aferent.rtf",
                                   "ConfirmareD.rtf", "Executoriu.rtf", "Somatie.rtf", "Sate.lst", "CFServeste.txt",
                                   "Stema.png",       "Stema.bmp"};
    for (const auto &t : storage::templateCatalogue())
        if (!t.persistentFile.empty() && std::find(names.begin(), names.end(), t.persistentFile) == names.end())
            names.push_back(t.persistentFile);
    return names;
}

bool isTableFile(const std::string &name)
{
    return base::equalsIgnoreCase(fs::path(name).extension().string(), ".dbf");
}

// Where the new year is built: its tables (the staging copy, or the data folder itself
// when its tables are on a server, written inside one transaction there) and its other
// files (always a staging copy on disk: swapped in with the tables, or stored into the
// server's schema in the tables' transaction).
struct Target {
    fs::path tables;
    fs::path files;
    bool tablesOnServer = false;
};

// Copies one of last year's tables into the new year's tables by its rows, replacing the
// one there: with the fields it had, number fields as wide as ours. For a table on either
// side on a server.
void copyTableRows(const std::string &source, const std::string &target, const std::string &fileName, bool onServer)
{
    std::vector<engine::FieldInfo> fields = engine::tableFields(source);
    for (const auto &[name, width] : storage::narrowNumberFields(fileName, fields))
        for (auto &f : fields)
            if (f.name == name)
                f.length = width;
    if (onServer) {
        engine::server::replaceServerTable(target, fields);
    } else {
        if (engine::tableExists(target))
            engine::dropTable(target);
        engine::createTable(target, fields);
    }
    std::string names, marks;
    for (const auto &f : fields) {
        names += (names.empty() ? "" : ", ") + f.name;
        marks += marks.empty() ? "?" : ", ?";
    }
    const engine::Database db;
    engine::ResultSet rs = db.query("SELECT " + names + " FROM " + base::quoteSql(source));
    std::vector<std::vector<engine::Value>> rows;
    rows.reserve(static_cast<size_t>(rs.recordCount()));
    for (rs.first(); !rs.eof(); rs.next()) {
        std::vector<engine::Value> row;
        row.reserve(fields.size());
        for (int c = 0; c < rs.columnCount(); ++c)
            row.push_back(rs.value(c));
        rows.push_back(std::move(row));
    }
    if (!rows.empty())
        db.insertRows("INSERT INTO " + base::quoteSql(target) + " (" + names + ") VALUES (" + marks + ")", rows);
}

// One of last year's files kept in the store attached to its data folder (a server
// schema's, when last year's tables were on a server); nothing for a folder whose files
// are on disk, or when the store lacks it.
std::optional<std::string> lastYearStoredFile(const fs::path &old, const std::string &name)
{
    const auto store = base::attachedFolderFiles(old);
    return store ? store->read(name) : std::nullopt;
}

// The files of this year's data folder whose tables are on a server, as its store keeps
// them (counters written in), staged on disk for the new year to build on.
std::map<std::string, std::string> stageServerFiles(const fs::path &data, const fs::path &staged)
{
    const std::shared_ptr<base::FolderFiles> store = base::folderFiles(data);
    std::map<std::string, std::string> kept;
    for (const std::string &name : store->names())
        if (auto bytes = store->read(name)) {
            base::replaceFileBytes(staged / name, *bytes);
            kept.emplace(name, std::move(*bytes));
        }
    return kept;
}

// The staged files that are new or changed against what the server's store kept.
std::vector<std::pair<std::string, std::string>> changedFiles(const fs::path &staged,
                                                              const std::map<std::string, std::string> &kept)
{
    const base::DiskFolderFiles folder(staged);
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string &name : folder.names()) {
        std::optional<std::string> bytes = folder.read(name);
        const auto before = kept.find(name);
        if (bytes && (before == kept.end() || before->second != *bytes))
            out.emplace_back(name, std::move(*bytes));
    }
    return out;
}

// Copies one of last year's tables or files into the new year under the new folder's name
// for it (the name a file of the same name in another case already has there, or the
// program's name for the table, which is replaced).
bool copyInto(const fs::path &old, const Target &into, const std::string &from, const std::string &to,
              std::vector<CopiedFile> &files)
{
    if (isTableFile(to) && (into.tablesOnServer || engine::server::isAttached(old))) {
        const storage::TableDef *known = storage::findTable(to);
        std::string name = known ? known->fileName : to;
        if (const fs::path onDisk = findFile(into.tables, to); !into.tablesOnServer && !onDisk.empty())
            name = onDisk.filename().string();
        const bool found = storage::tableExists(old, from);
        files.push_back({name, found});
        if (found)
            copyTableRows(tablePathOf(old, from), storage::tablePath(into.tables, name), name, into.tablesOnServer);
        return found;
    }
    const fs::path &staged = into.files;
    fs::path target = findFile(staged, to);
    if (target.empty())
        target = staged / to;
    // From last year's schema when it keeps the file; else from its folder on disk, where
    // an installation whose schema predates the files kept in it still has them.
    if (const std::optional<std::string> stored = lastYearStoredFile(old, from)) {
        files.push_back({target.filename().string(), true});
        try {
            base::replaceFileBytes(target, *stored);
        } catch (const base::FolderFileError &e) {
            throw NewYearError("Fisierul " + from + " nu poate fi copiat: " + e.what() + kUnchanged);
        }
        return true;
    }
    const fs::path source = findFile(old, from);
    files.push_back({target.filename().string(), !source.empty()});
    if (source.empty())
        return false;
    std::error_code ec;
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    if (ec)
        throw NewYearError("Fisierul " + source.string() + " nu poate fi copiat: " + ec.message() + kUnchanged);
    return true;
}

fs::path temporaryStagingFolder()
{
    std::random_device rd;
    for (;;) {
        const fs::path p = fs::temp_directory_path() / ("kadrela-anul-nou-" + std::to_string(rd()) + std::to_string(rd()));
        if (fs::create_directory(p))
            return p;
    }
}

} // namespace

namespace new_year_steps {

fs::path findFile(const fs::path &folder, const std::string &name)
{
    std::error_code ec;
    if (fs::is_regular_file(folder / name, ec))
        return folder / name;
    for (const auto &entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && base::equalsIgnoreCase(entry.path().filename().string(), name))
            return entry.path();
    return {};
}

std::string tablePathOf(const fs::path &folder, const std::string &name)
{
    const fs::path onDisk = findFile(folder, name);
    return storage::tablePath(folder, onDisk.empty() ? name : onDisk.filename().string());
}

std::vector<OldHousehold> oldHouseholds(const fs::path &old)
{
    engine::ResultSet rs = engine::Database().query(
        "SELECT IDGOS, ROL, CNP, NUMEP, TIP, CAST(ROL AS FLOAT) AS ROLN, SATUL, NOTAX FROM "
        + base::quoteSql(tablePathOf(old, "Gospodar.dbf")) + " ORDER BY SATUL, ROLN");
    std::vector<OldHousehold> out;
    for (rs.first(); !rs.eof(); rs.next())
        out.push_back({std::llround(rs.number("IDGOS")), rs.text("SATUL"), rs.text("ROL"), rs.text("NUMEP"),
                       base::trim(rs.text("TIP")), base::trim(rs.text("NOTAX"))});
    return out;
}

} // namespace new_year_steps

// Where this year's tables are: the server-mode folder when the program attached one, else
// the application's Data folder.
static fs::path newYearTables(const fs::path &applicationFolder)
{
    const fs::path server = storage::serverModeFolder(applicationFolder);
    return engine::server::isAttached(server) ? server : applicationFolder / "Data";
}

std::string lastYearServer(const base::Registry &registry)
{
    const std::string previous = registry.previousYear().read("SERVER");
    return storage::isServerConnection(previous) ? previous : std::string();
}

void checkNewYearFolders(const fs::path &oldDataFolder, const fs::path &applicationFolder)
{
    const fs::path data = newYearTables(applicationFolder);
    std::error_code ec;
    if (!fs::is_directory(oldDataFolder, ec) || !storage::tableExists(oldDataFolder, "Gospodar.dbf"))
        throw NewYearError("Folderul " + oldDataFolder.string() + " nu contine datele anului trecut (Gospodar.dbf)");
    if (!fs::is_directory(data, ec) || !storage::tableExists(data, "Gospodar.dbf"))
        throw NewYearError("Folderul de date " + data.string() + " nu este initializat; porniti programul o data inainte");
    if (fs::equivalent(oldDataFolder, data, ec))
        throw NewYearError("Datele anului trecut nu pot fi preluate din chiar folderul de date al programului");
    engine::ResultSet rs = engine::Database().query(
        "SELECT Count(*) AS N FROM " + base::quoteSql(tablePathOf(data, "Gospodar.dbf")));
    rs.first();
    if (rs.number("N") != 0)
        throw NewYearError("Baza de date a anului nou contine deja gospodarii; preluarea se face doar pe o baza goala");
}

NewYearReport runNewYear(const fs::path &oldDataFolder, const fs::path &applicationFolder, const NewYearOptions &options,
                         storage::Interaction &ui)
{
    // Last year's tables on a server: its data folder names the schema's tables for the run.
    struct OldYearAttached {
        fs::path folder;
        ~OldYearAttached()
        {
            if (!folder.empty())
                engine::server::detachFolder(folder);
        }
    } oldOnServer;
    if (!options.oldServer.empty()) {
        try {
            storage::attachServerDatabase(oldDataFolder, options.oldServer);
        } catch (const std::exception &e) {
            throw NewYearError("Datele anului trecut nu pot fi citite de pe server: " + std::string(e.what()));
        }
        oldOnServer.folder = oldDataFolder;
    }
    checkNewYearFolders(oldDataFolder, applicationFolder);
    const fs::path data = newYearTables(applicationFolder);
    NewYearReport report;
    report.dryRun = options.dryRun;
    report.oldDataFolder = oldDataFolder;

    // A data folder whose tables are on a server gets the new year there, tables and files,
    // inside one transaction of the server committed last; nothing of it goes to disk but a
    // temporary staging copy of its files.
    const bool onServer = engine::server::isAttached(data);
    // The staging copy: for a real run on a folder inside the data folder, where the
    // restore's swap moves it into place; otherwise in a temporary folder of its own.
    const fs::path root = options.dryRun || onServer ? temporaryStagingFolder()
                                                     : storage::restoreStagingFolder(applicationFolder);
    const fs::path staged = root / "Data";
    const Target into{onServer ? data : staged, staged, onServer};
    std::error_code ec;
    auto discard = [&] {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    };
    if (!options.dryRun && !onServer) {
        // What an earlier failure may have left (start-up removes it as well).
        storage::finishInterruptedRestore(applicationFolder);
        fs::remove_all(root, ec);
    }
    try {
        storage::ProgressScope progress(ui);
        std::optional<engine::Transaction> serverWork;
        if (into.tablesOnServer)
            serverWork.emplace();
        fs::create_directories(staged);
        std::map<std::string, std::string> serverFiles;
        if (onServer) {
            serverFiles = stageServerFiles(data, staged);
        } else {
            for (const auto &entry : fs::directory_iterator(data)) {
                const std::string name = entry.path().filename().string();
                if (entry.is_regular_file() && name.rfind(".kdr-restore", 0) != 0 && name.rfind(".kadrela-", 0) != 0)
                    fs::copy_file(entry.path(), staged / name);
            }
        }

        ui.progressDescribe("Preiau setarile...");
        ui.progressSetMaximum(6);
        for (const auto &item : settingsFiles()) {
            copyInto(oldDataFolder, into, item.from, item.to, report.files);
            ui.progressStep();
        }
        // The settings file (the identifier counters continue): Kadrela.ini of the old
        // installations, Kadrela.set of ours.
        if (!findFile(oldDataFolder, "Kadrela.ini").empty())
            copyInto(oldDataFolder, into, "Kadrela.ini", "Kadrela.set", report.files);
        else
            copyInto(oldDataFolder, into, "Kadrela.set", "Kadrela.set", report.files);
        ui.progressStep();

        ui.progressDescribe("Preiau matricola recalculata...");
        ui.progressSetMaximum(7);
        for (const auto &item : pageFiles()) {
            copyInto(oldDataFolder, into, item.from, item.to, report.files);
            ui.progressStep();
        }
        for (const std::string &name : templateFiles())
            copyInto(oldDataFolder, into, name, name, report.files);
        // Last year's tables may be of an older layout: their number fields get the widths
        // of ours before anything is written to them.
        storage::widenNumberFields(staged);
        if (options.checkpoint)
            options.checkpoint("copy");

        const std::vector<OldHousehold> households = oldHouseholds(oldDataFolder);
        std::map<int64_t, OldHousehold> byId;
        for (const auto &h : households)
            byId.emplace(h.idgos, h);

        report.pageChanges = applySalesAndPurchases(oldDataFolder, into.tables, byId, options, ui);
        report.carried = carryBalances(oldDataFolder, into.tables, into.files, households, options, ui);
        report.totals = groupTotals(oldDataFolder, into.tables, households);

        for (const auto &h : households) {
            RollLine roll{h.idgos, h.satul, h.rol, h.numep, 0, 0};
            for (const auto &c : report.pageChanges)
                roll.pageChanges += c.idgos == h.idgos && !c.applied.empty();
            report.rolls.push_back(std::move(roll));
        }
        std::map<int64_t, int64_t> carriedById;
        for (const auto &c : report.carried)
            carriedById[c.idgos] += c.arrears + c.increases - c.credit;
        for (auto &roll : report.rolls)
            roll.carried = carriedById[roll.idgos];

        if (!options.dryRun && !options.shownReport.empty() && reportText(report) != options.shownReport)
            throw NewYearError(std::string("Datele anului trecut s-au schimbat dupa simulare; faceti simularea din nou")
                               + kUnchanged);
        if (!options.dryRun) {
            storage::recordChange(into.tables,
                                  {{storage::journal_op::Import, 0, "", "", "", 0, std::nullopt,
                                    "An nou din " + oldDataFolder.string() + ": " + std::to_string(households.size())
                                        + " gospodarii"}},
                                  [](storage::JournalEntry &) { return true; });
            if (onServer) {
                // The settings, users, localities and templates go into the schema with the
                // tables; its numbers start again from the settings taken over.
                engine::server::replaceServerFiles(data, changedFiles(staged, serverFiles));
                if (options.checkpoint)
                    options.checkpoint("files");
                serverWork->commit();
            } else {
                std::vector<fs::path> entries;
                for (const auto &entry : fs::directory_iterator(staged))
                    if (entry.is_regular_file())
                        entries.push_back(fs::path("Data") / entry.path().filename());
                try {
                    storage::swapInRestore(applicationFolder, entries);
                } catch (const storage::ArchiveError &e) {
                    throw NewYearError(std::string("Preluarea nu s-a putut incheia: ") + e.what());
                }
            }
        }
    } catch (const NewYearError &) {
        discard();
        throw;
    } catch (const std::exception &e) {
        discard();
        // The engine names the staging copy's files: the person knows them by their names.
        std::string why = e.what();
        const std::string copy = (staged / "").string();
        for (size_t at; (at = why.find(copy)) != std::string::npos;)
            why.erase(at, copy.size());
        throw NewYearError(std::string("Preluarea datelor din 2012 a esuat: ") + why + kUnchanged);
    }
    discard();
    return report;
}

int NewYearReport::refused() const
{
    int n = 0;
    for (const auto &c : pageChanges)
        n += c.refused;
    return n;
}

std::string reportText(const NewYearReport &r)
{
    std::ostringstream out;
    out << "FISIER\tGASIT\n";
    for (const auto &f : r.files)
        out << f.name << "\t" << (f.found ? "DA" : "NU") << "\n";
    out << "\nSATUL\tROL\tIDGOS\tNUMEP\tSTARE\tMODIFICARI\tSOLD\n";
    for (const auto &roll : r.rolls)
        out << roll.satul << "\t" << roll.rol << "\t" << roll.idgos << "\t" << roll.numep << "\tpreluata\t"
            << roll.pageChanges << "\t" << roll.carried << "\n";
    out << "\nIDDEB\tIDGOS\tSATUL\tROL\tCATEG\tFISIER\tAPLICAT\tRESPINS\n";
    for (const auto &c : r.pageChanges)
        out << c.iddeb << "\t" << c.idgos << "\t" << c.satul << "\t" << c.rol << "\t" << c.categ << "\t" << c.fisier << "\t"
            << c.applied << "\t" << c.rejected << "\n";
    out << "\nSATUL\tROL\tIDGOS\tGRUPA\tRAMASITA\tMAJORARI\tCREDIT\tUNDE\n";
    for (const auto &c : r.carried)
        out << c.satul << "\t" << c.rol << "\t" << c.idgos << "\t" << c.grupa << "\t" << c.arrears << "\t" << c.increases
            << "\t" << c.credit << "\t" << c.target << "\n";
    out << "\nGRUPA\tSOLD2012\tMAJORARI2012\tPRELUAT\tMAJORARIPRELUATE\tDIFERENTA\n";
    for (const auto &t : r.totals)
        out << t.grupa << "\t" << t.closing << "\t" << t.closingIncreases << "\t" << t.carried << "\t" << t.carriedIncreases
            << "\t" << (t.carried + t.carriedIncreases) - (t.closing + t.closingIncreases) << "\n";
    out << "\nValori respinse: " << r.refused() << "\n";
    return out.str();
}

} // namespace kadrela::yearend
