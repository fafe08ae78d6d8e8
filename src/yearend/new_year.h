#pragma once
// The new fiscal year taken over from last year's installation: the settings, localities,
// codes, users, households and pages copied, last year's sales and purchases applied to
// the pages, every document and spreadsheet template and settings file copied, and the
// balances left unpaid at 31 December carried into page 11 (Pag8) or into new amounts
// owed of kind "M".
//
// Everything is built in a staging copy of the data folder first. A dry run stops there
// and throws the copy away; a real run swaps the copy in with the restore's swap (see
// storage/backup_swap.h), so the data folder is either wholly as it was or wholly the new
// year's, whatever fails and even when the process is killed. Both return the same
// report, read back from the staging copy's tables. A data folder whose tables are on a
// database server gets the new year there whole: the tables built inside one server
// transaction, and in the same transaction the settings, users, localities and templates
// stored into the schema's files (its counters starting again from the settings taken
// over), so a failure or a kill leaves the schema as it was; a dry run rolls it back.
// Nothing is written to disk then but a temporary staging copy of the files. Last year's
// tables may be on a server too (NewYearOptions::oldServer); its files are then read from
// its schema, or from its folder on disk where the schema has none.

#include "storage/interaction.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kadrela::base {
class Registry;
}

namespace kadrela::yearend {

inline constexpr const char *kNewYearTitle = "Import date 2012";

struct NewYearOptions {
    bool arrears = true; // "Preia lista de ramasite calculata la 1.ian.a.c.": the four taxes
    bool fees = true;    // "Preia taxele restante din anul trecut": the other fees
    bool dryRun = false; // build and report, change nothing
    // The report of the dry run the person saw before choosing the real run ("" when none):
    // the real run swaps its copy in only when it reports exactly that.
    std::string shownReport;
    // Last year's tables on a database server: the connection string of its schema ("" when
    // they are the files of last year's data folder, which holds its other files either way).
    std::string oldServer;
    // Called after each step of the computation with a step name ("copy", "pages",
    // "household", and on a server "files": everything written, not yet committed); tests
    // throw from it, or are killed in it, to cut the import short.
    std::function<void(const std::string &step)> checkpoint;
};

// A file of the previous installation and whether it was found there.
struct CopiedFile {
    std::string name; // as written in the new folder
    bool found = false;
};

// One sale or purchase of last year applied to the pages, or the parts refused.
struct PageChange {
    int64_t iddeb = 0;
    int64_t idgos = 0;
    std::string satul, rol, categ, fisier;
    std::string applied;  // "C1S=C1S+25.5, C1Z=\"A\"", empty when nothing applied
    std::string rejected; // the reasons, "; " between them, empty when all applied
    int refused = 0;      // the pairs refused (the reasons in rejected)
};

// One household of the old year (a roll of the new year).
struct RollLine {
    int64_t idgos = 0;
    std::string satul, rol, numep;
    int pageChanges = 0;  // sales and purchases applied to its pages
    int64_t carried = 0;  // arrears + increases - credit carried, whole lei
};

// The balance carried for one household and claim group.
struct CarriedLine {
    int64_t idgos = 0;
    std::string satul, rol, grupa;
    int64_t arrears = 0;   // LINk, the fee's field, or the new Datorii REST
    int64_t increases = 0; // PENk
    int64_t credit = 0;    // SOLDk
    std::string target;    // "Pag8.LIN2", "Pag8.LIN8", "Datorii"
};

// Per claim group: what last year's balance (the cashier's, at 31 December) says is owed,
// and what the new year's tables hold after the import.
struct GroupTotal {
    std::string grupa;
    int64_t closing = 0, closingIncreases = 0; // last year's, principal net of credits
    int64_t carried = 0, carriedIncreases = 0; // new year's Pag8 and Datorii
};

struct NewYearReport {
    bool dryRun = false;
    std::filesystem::path oldDataFolder;
    std::vector<CopiedFile> files;
    std::vector<PageChange> pageChanges;
    std::vector<RollLine> rolls;
    std::vector<CarriedLine> carried; // in roll order, then by group
    std::vector<GroupTotal> totals;   // the four taxes first, then the other groups by name

    int refused() const; // the pairs and values that could not be applied
};

// A refusal or failure of the import; the data folder is unchanged when it is thrown.
class NewYearError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where last year's tables are when the previous year's installation worked on a database
// server: its SERVER value (the per-machine values of that year) when that is a connection
// string; "" when they are in its data folder.
std::string lastYearServer(const base::Registry &registry);

// The previous year's data folder must hold the households; the new one (the local data
// folder applicationFolder/Data) must hold none. Throws NewYearError with the reason.
void checkNewYearFolders(const std::filesystem::path &oldDataFolder, const std::filesystem::path &applicationFolder);

// The import. Progress ("Preiau setarile...", "Preiau matricola recalculata...",
// "Operez debite 2012...", "Calculez ramasitele...") goes to ui. Throws NewYearError
// (with "nicio modificare" in its text) when anything fails: the staging copy is then
// removed and the data folder is as it was.
NewYearReport runNewYear(const std::filesystem::path &oldDataFolder, const std::filesystem::path &applicationFolder,
                         const NewYearOptions &options, storage::Interaction &ui);

// The report as tab-separated tables, each headed by its column names, with a blank line
// between them: the files, the rolls, the sales and purchases, the balances carried, the
// totals per group; the last line "Valori respinse: N" counts what was not applied.
std::string reportText(const NewYearReport &report);

} // namespace kadrela::yearend
