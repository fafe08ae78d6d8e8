#pragma once
// The localities of the town hall: the table DefZone.dbf with each locality's zone and rank
// (edited on the administrator window's page "   - definirea zonelor"), the list of
// localities the windows offer (household localities first, then those of DefZone.dbf),
// and its copy Sate.lst in the data folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::storage {

class Interaction;
class SettingsStore;

struct Locality {
    int64_t id = 0;   // ID, allocator key DEFZONE; 0 for a locality not stored yet
    std::string name; // LOCALIT
    std::string zone; // ZONA, "A" to "D"
    std::string rank; // RANG, "0", "I" ... "V"

    friend bool operator==(const Locality &, const Locality &) = default;
};

// The zones and ranks the dialog offers.
const std::vector<std::string> &localityZones();
const std::vector<std::string> &localityRanks();

// The rows of DefZone.dbf ordered by LOCALIT, as the grid shows them.
std::vector<Locality> listLocalities(const std::filesystem::path &dataDir);

// A new locality with the zone and rank preset from the settings (ComboBox2, ComboBox3).
Locality newLocality(const SettingsStore &settings);

// The field names the dialog's problems point at.
inline constexpr const char *LocalityNameField = "Localitatea";
inline constexpr const char *LocalityZoneField = "Zona";
inline constexpr const char *LocalityRankField = "Rangul";

// The dialog's "&Memoreaza": the name upper-cased and squeezed (trimmed, runs of spaces
// reduced to one), then checked: an empty name, a name another row already has (the row
// being modified, typed.id, excluded), a zone or rank outside the lists. A problem is
// shown at its field and gives nullopt; otherwise the locality as it is to be stored.
std::optional<Locality> checkLocality(Interaction &ui, const std::filesystem::path &dataDir, const Locality &typed);

// "Adauga": checks the typed locality and inserts it with a new ID. The stored row, or
// nullopt when a check failed (nothing stored).
std::optional<Locality> addLocality(Interaction &ui, const std::filesystem::path &dataDir, const Locality &typed);

// "Modifica": with no current row (`typed` empty), "Nu aveti ce modifica!"; otherwise checks
// and updates LOCALIT, ZONA and RANG of the row typed.id. The stored row or nullopt.
std::optional<Locality> modifyLocality(Interaction &ui, const std::filesystem::path &dataDir,
                                       const std::optional<Locality> &typed);

// "Sterge": with no current row, "Nu aveti ce sterge!"; otherwise asks "Stergere localitate"
// (DA, NU, RENUNT) and on DA deletes the row by ID. Returns whether it was deleted.
bool deleteLocality(Interaction &ui, const std::filesystem::path &dataDir, const std::optional<Locality> &current);

// The list of localities the windows offer: every distinct non-blank SATUL of Gospodar.dbf in
// alphabetical order, then every LOCALIT of DefZone.dbf in alphabetical order not in the
// list yet. A missing table adds nothing.
std::vector<std::string> buildLocalityList(const std::filesystem::path &dataDir);

// Sate.lst of a data folder, kept with the folder's other files (base/folder_files.h).
inline constexpr const char *kLocalityFileName = "Sate.lst";
std::filesystem::path localityFilePath(const std::filesystem::path &dataDir);
// The names of Sate.lst, one per line (blank lines skipped); empty when the file is missing.
std::vector<std::string> readLocalityFile(const std::filesystem::path &dataDir);
// Deletes Sate.lst and, when the list is not empty, writes it anew: one name per line, in
// code page 1250 with "\r\n" line ends, as the other programs of the town hall read it.
// Returns whether a file was written.
bool writeLocalityFile(const std::filesystem::path &dataDir, const std::vector<std::string> &names);

} // namespace kadrela::storage
