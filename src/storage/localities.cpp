/*
 * Manages the localities of DefZone.dbf and the locality name file of the data folder.
 * checkLocality normalises a typed locality and reports the first failing check as a balloon at
 * its field: missing name, name over 32 CP1250 bytes, name taken by another ID, unknown zone,
 * unknown rank. addLocality and modifyLocality run it before writing, and deleteLocality asks
 * first with NU as the default. New IDs come from a settings counter, which is moved past the
 * table when it lags behind it. The locality file holds one name per CRLF line in CP1250.
 */
#include "storage/localities.h"

#include "base/cp1250.h"
#include "base/files.h"
#include "base/folder_files.h"
#include "base/identifiers.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "engine/result_set.h"
#include "engine/table_files.h"
#include "storage/interaction.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <algorithm>
#include <sstream>

namespace kadrela::storage {

namespace {

constexpr const char *ZoneTable = "DefZone.dbf";
constexpr size_t NameWidth = 32;

std::string zoneTable(const std::filesystem::path &dataDir) { return base::quoteSql(tablePath(dataDir, ZoneTable)); }

bool contains(const std::vector<std::string> &list, const std::string &item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Allocates from the SERVER/DEFZONE counter. If that ID is already in the table, the counter is
// set to MAX(ID)+1 and allocated again. For example, when the highest ID is 9, the counter is set
// to 10.
int64_t newLocalityId(const std::filesystem::path &dataDir)
{
    base::IdentifierAllocator allocator(settingsIniPath(dataDir));
    int64_t id = allocator.allocate("SERVER", "DEFZONE");
    // DEFZONE is not re-synchronised at start-up; a counter left behind the table (a settings
    // file replaced or restored) must not hand out an ID a locality already has, or
    // modifying or deleting one locality would touch two.
    engine::Database db;
    auto taken = db.query("SELECT ID FROM " + zoneTable(dataDir) + " WHERE ID=" + std::to_string(id));
    if (!taken.isEmpty()) {
        auto max = db.query("SELECT MAX(ID) AS XX FROM " + zoneTable(dataDir));
        max.first();
        allocator.set("SERVER", "DEFZONE", std::to_string(static_cast<int64_t>(max.number("XX")) + 1));
        id = allocator.allocate("SERVER", "DEFZONE");
    }
    return id;
}

} // namespace

const std::vector<std::string> &localityZones()
{
    // Function-local statics, so the returned references stay valid for the whole run.
    static const std::vector<std::string> zones = {"A", "B", "C", "D"};
    return zones;
}

const std::vector<std::string> &localityRanks()
{
    static const std::vector<std::string> ranks = {"0", "I", "II", "III", "IV", "V"};
    return ranks;
}

std::vector<Locality> listLocalities(const std::filesystem::path &dataDir)
{
    engine::Database db;
    auto rows = db.query("SELECT * FROM " + zoneTable(dataDir) + " ORDER BY LOCALIT");
    std::vector<Locality> out;
    for (rows.first(); !rows.eof(); rows.next())
        out.push_back({static_cast<int64_t>(rows.number("ID")), rows.text("LOCALIT"), rows.text("ZONA"), rows.text("RANG")});
    return out;
}

Locality newLocality(const SettingsStore &settings)
{
    // A new locality takes its default zone and rank from settings ComboBox2 and ComboBox3. ID 0
    // marks a locality not yet stored.
    return {0, "", settings.text("ComboBox2"), settings.text("ComboBox3")};
}

std::optional<Locality> checkLocality(Interaction &ui, const std::filesystem::path &dataDir, const Locality &typed)
{
    Locality l = typed;
    // The name is upper-cased (Romanian letters included) and passed through base::Squeeze. The
    // duplicate check therefore compares the normalised form, and that form is what gets stored.
    l.name = base::Squeeze(base::upperRomanian(typed.name));
    l.zone = base::trim(typed.zone);
    l.rank = base::trim(typed.rank);
    if (l.name.empty()) {
        ui.fieldProblem(LocalityNameField, "Nu ati specificat localitatea!");
        return std::nullopt;
    }
    // The width is counted in CP1250 bytes, as the table stores them, not in UTF-8 bytes.
    if (base::utf8ToCp1250(l.name).size() > NameWidth) {
        ui.fieldProblem(LocalityNameField, "Numele localitatii are cel mult 32 de caractere!");
        return std::nullopt;
    }
    engine::Database db;
    std::string sql = "SELECT Count(*) AS TOT FROM " + zoneTable(dataDir) + " WHERE LOCALIT=" + base::quoteSql(l.name);
    // When modifying, the locality's own row is excluded, so keeping its name is not a duplicate.
    // For ID 0, every row counts.
    if (l.id != 0)
        sql += " AND ID<>" + std::to_string(l.id);
    auto count = db.query(sql);
    count.first();
    if (count.number("TOT") > 0) {
        ui.fieldProblem(LocalityNameField, "Localitatea specificat exista deja!");
        return std::nullopt;
    }
    // The checks run in this order and stop at the first failure, so only one balloon is shown per
    // attempt.
    if (!contains(localityZones(), l.zone)) {
        ui.fieldProblem(LocalityZoneField, "Alegeti zona: A, B, C sau D!");
        return std::nullopt;
    }
    if (!contains(localityRanks(), l.rank)) {
        ui.fieldProblem(LocalityRankField, "Alegeti rangul: 0, I, II, III, IV sau V!");
        return std::nullopt;
    }
    return l;
}

std::optional<Locality> addLocality(Interaction &ui, const std::filesystem::path &dataDir, const Locality &typed)
{
    Locality fresh = typed;
    // The ID is forced to 0, so every stored row counts in the duplicate check.
    fresh.id = 0;
    auto checked = checkLocality(ui, dataDir, fresh);
    if (!checked)
        return std::nullopt;
    // An ID is taken only after every check passes, so a rejected entry consumes no counter value.
    checked->id = newLocalityId(dataDir);
    engine::Database db;
    db.execute("INSERT INTO " + zoneTable(dataDir) + " (ID, LOCALIT, ZONA, RANG) VALUES (" + std::to_string(checked->id) +
               ", " + base::quoteSql(checked->name) + ", " + base::quoteSql(checked->zone) + ", " +
               base::quoteSql(checked->rank) + ")");
    return checked;
}

std::optional<Locality> modifyLocality(Interaction &ui, const std::filesystem::path &dataDir,
                                       const std::optional<Locality> &typed)
{
    // Covers both an empty selection and a locality not yet stored.
    if (!typed || typed->id == 0) {
        ui.error("Modificare zona", "Nu aveti ce modifica!");
        return std::nullopt;
    }
    auto checked = checkLocality(ui, dataDir, *typed);
    if (!checked)
        return std::nullopt;
    engine::Database db;
    db.execute("UPDATE " + zoneTable(dataDir) + " SET LOCALIT=" + base::quoteSql(checked->name) +
               ", ZONA=" + base::quoteSql(checked->zone) + ", RANG=" + base::quoteSql(checked->rank) +
               " WHERE ID=" + std::to_string(checked->id));
    return checked;
}

bool deleteLocality(Interaction &ui, const std::filesystem::path &dataDir, const std::optional<Locality> &current)
{
    if (!current || current->id == 0) {
        ui.error("Stergere localitate", "Nu aveti ce sterge!");
        return false;
    }
    // DA/NU/RENUNT with NU as the default, so Enter declines. Anything but DA, including RENUNT or
    // closing the dialog, deletes nothing.
    if (ui.message("Stergere localitate", "Sunteti sigur ca vreti sa stergeti localitatea?", ButtonsDaNuRenunt | DefaultNu,
                   KindConfirmation) != ResultDa)
        return false;
    engine::Database db;
    db.execute("DELETE FROM " + zoneTable(dataDir) + " WHERE ID=" + std::to_string(current->id));
    return true;
}

std::vector<std::string> buildLocalityList(const std::filesystem::path &dataDir)
{
    std::vector<std::string> list;
    engine::Database db;
    const std::string households = tablePath(dataDir, "Gospodar.dbf");
    // Each source is skipped when its table is missing. Household names come first, in SATUL
    // order, then zone names not already present; blank names and exact repeats are dropped.
    // Households {B, D} and zones {A, B} give B, D, A.
    if (engine::tableExists(households)) {
        auto rows = db.query("SELECT DISTINCT SATUL FROM " + base::quoteSql(households) + " ORDER BY SATUL");
        for (rows.first(); !rows.eof(); rows.next()) {
            const std::string name = rows.text("SATUL");
            if (!base::trim(name).empty() && !contains(list, name))
                list.push_back(name);
        }
    }
    if (engine::tableExists(tablePath(dataDir, ZoneTable))) {
        auto rows = db.query("SELECT LOCALIT FROM " + zoneTable(dataDir) + " ORDER BY LOCALIT");
        for (rows.first(); !rows.eof(); rows.next()) {
            const std::string name = rows.text("LOCALIT");
            if (!base::trim(name).empty() && !contains(list, name))
                list.push_back(name);
        }
    }
    return list;
}

std::filesystem::path localityFilePath(const std::filesystem::path &dataDir) { return dataDir / kLocalityFileName; }

std::vector<std::string> readLocalityFile(const std::filesystem::path &dataDir)
{
    std::vector<std::string> out;
    std::optional<std::string> bytes;
    try {
        bytes = base::folderFiles(dataDir)->read(kLocalityFileName);
    } catch (const base::FolderFileError &) {
        // A file that cannot be read is treated like a missing one and yields an empty list.
        return out; // unreadable counts as missing: the list is rebuilt from the register
    }
    if (!bytes)
        return out;
    std::istringstream in(*bytes);
    std::string line;
    while (std::getline(in, line)) {
        // Lines end in CRLF, so the CR left by getline is dropped. Each line is converted from
        // CP1250 and right-trimmed, and blank lines are skipped.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string name = base::trimRight(base::cp1250ToUtf8(line));
        if (!base::trim(name).empty())
            out.push_back(name);
    }
    return out;
}

bool writeLocalityFile(const std::filesystem::path &dataDir, const std::vector<std::string> &names)
{
    const auto files = base::folderFiles(dataDir);
    if (names.empty()) {
        // An empty list removes the file and returns false; the function returns true only after a
        // write.
        files->remove(kLocalityFileName);
        return false;
    }
    std::string text;
    for (const auto &n : names)
        text += base::utf8ToCp1250(n) + "\r\n";
    try {
        files->write(kLocalityFileName, text);
    } catch (const base::FolderFileError &e) {
        // A write failure is rethrown with the file's full path in the message.
        throw std::runtime_error("Nu pot scrie " + localityFilePath(dataDir).string() + ": " + e.what());
    }
    return true;
}

} // namespace kadrela::storage
