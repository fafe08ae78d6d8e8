#pragma once
// Start-up of a data folder, without windows: the folders, the choice between the local
// database and a shared one, the missing tables, the upgrade of tables of older layouts,
// the daily maintenance of a local database (packing, orphan clean-up, re-synchronised
// identifier counters, Sate.lst), the settings and the list of localities. The start-up
// window runs it with its own Interaction and then shows the main window; kadrela-cli init
// runs it on the console.

#include "engine/field_info.h"
#include "storage/backup.h"
#include "storage/data_folder.h"
#include "storage/settings_store.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kadrela::base {
class Registry;
}

namespace kadrela::storage {

class Interaction;

inline constexpr std::string_view VersionText = "Kadrela ver.2.45";
inline constexpr std::string_view ApplicationTitle = "Kadrela";
// The fiscal year this program keeps.
inline constexpr int FiscalYear = 2013;
// The start-up window's texts: its line under the version, then its status line while the
// data loads and once the localities are known.
inline constexpr std::string_view StartupWindowLine = "Evidenta taxelor si impozitelor locale.";
inline constexpr std::string_view StatusLoadingData = "Incarcare date";
inline constexpr std::string_view StatusLoading = "Incarcare ...";
// The line break used inside messages and the mask of money amounts on screen.
inline constexpr std::string_view MessageLineBreak = "\r\n";
inline constexpr std::string_view MoneyMask = "0.00";

// What the start-up did, for the windows that follow it and for the command line.
struct StartupReport {
    Folders folders;
    std::string serverPath;        // the registry value SERVER as read ("" for local work)
    bool serverRejected = false;   // SERVER was set but incomplete or unreachable
    int transactionsRecovered = 0; // interrupted commits rolled back
    std::vector<std::string> journalsKept; // journals left alone, each with its reason
    bool firstStartOfDay = false;  // LASTPACK differed from today's day number
    bool householdsEmpty = false;  // Gospodar.dbf was found empty (read by the login)
    std::vector<std::string> tablesCreated;
    std::vector<std::string> templatesWritten; // RegCasa.xls, ListPlat.xls when they were missing
    bool datoriiPacked = false;
    std::vector<std::string> upgradeSteps; // what the schema upgrade changed, in order
    bool versionRecorded = false;          // CALE and VER were written
    std::vector<std::string> localities;   // the register's list of localities
    std::string currentLocality;           // the first of them, "" when none
    bool localityFileWritten = false;      // Sate.lst was rewritten
    int64_t orphanRowsDeleted = 0;
    std::vector<std::string> tablesPacked; // by the daily maintenance, in order
    std::vector<std::pair<std::string, int64_t>> counters; // re-synchronised keys and their new values
    InterruptedRestore interruptedRestore = InterruptedRestore::None; // a restore cut short, mended first
    bool completed = false;                // false when an error ended the start-up early
    std::string error;                     // the error's text when it did
};

// The whole start-up of the application folder. `settings` receives the loaded settings.
// An engine or file error ends it early: the error is shown (kind "Eroare") and returned in
// the report; what was done before stays done.
StartupReport runStartup(const std::filesystem::path &applicationFolder, base::Registry &registry,
                         Interaction &ui, SettingsStore &settings);

// --- The steps, each usable on its own ---

// Creates, in the creation order, every permanent table missing from the data folder: Ini.dbf
// with the current settings, CODCL.dbf with its default rows, the spreadsheet templates
// RegCasa.xls and ListPlat.xls, then the other tables empty. Returns the file names of the
// tables created; the templates written are added to `templatesWritten` when it is given.
std::vector<std::string> createMissingTables(const std::filesystem::path &dataDir, const SettingsStore &settings,
                                             std::vector<std::string> *templatesWritten = nullptr);

// What the schema upgrade looks at.
struct SchemaState {
    bool iniHasEc11ze = false;
    bool somDetHasDocjus = false;
    bool householdsEmpty = false;
    bool addressIs80Wide = false;
    bool codesHaveDrinkingWater = false; // a row "Apa potabila" with IDCOD below 12
    bool pag6HasVn1 = false;
    bool pag2HasDinv1 = false;
    // Per table file, its number fields narrower than the schema declares (an older
    // layout: DECIMAL(p,s) written p wide with the point, amounts in six digits), each
    // with the width it gets.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, int>>>> narrowNumberFields;
};
SchemaState readSchemaState(const std::filesystem::path &dataDir);

// Widens the number fields of the folder's tables that are narrower than the schema
// declares (tables of an older layout or another year), keeping their values; returns the
// tables widened. Error when a table cannot be rewritten (another program has it open).
std::vector<std::string> widenNumberFields(const std::filesystem::path &dataDir);

// The number fields of a table of that file name narrower than the schema declares, each
// with the width it gets (as SchemaState::narrowNumberFields); none for a table the schema
// does not know.
std::vector<std::pair<std::string, int>> narrowNumberFields(std::string_view fileName,
                                                            const std::vector<engine::FieldInfo> &fields);

// Brings the tables of older layouts to the current one; returns what it changed.
std::vector<std::string> upgradeSchema(const std::filesystem::path &dataDir, const SchemaState &state);

// Deletes the rows of Chitante.dbf, Datorii.dbf and SoldCalc.dbf whose SATUL and ROL are not
// empty and whose SATUL is none of the localities. Returns the number of rows deleted.
int64_t deleteOrphanRows(const std::filesystem::path &dataDir, const std::vector<std::string> &localities);

// The tables the daily maintenance packs, with the progress steps after each (Datorii.dbf
// gets its IDGOS index at its place in the order instead).
const std::vector<std::pair<std::string, int>> &dailyPackingOrder();

// Packs the tables of dailyPackingOrder(), advancing the progress, and adds the IDGOS index
// of Datorii.dbf (a failure there is ignored). Returns the tables packed.
std::vector<std::string> packDailyTables(const std::filesystem::path &dataDir, Interaction &ui);

// Sets each identifier counter of section SERVER to one more than the largest identifier
// stored (1 for empty tables). Returns the keys with their new values.
std::vector<std::pair<std::string, int64_t>> resynchroniseCounters(const std::filesystem::path &dataDir);

} // namespace kadrela::storage
