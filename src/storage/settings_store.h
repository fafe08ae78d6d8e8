#pragma once
// The settings store: the current values of the constants of Ini.dbf and the switches of
// the settings INI file. Loaded at start-up and whenever the administrator window closes;
// saved by that window; read by the assessment and the documents by the constant's name.

#include "storage/constants_catalogue.h"
#include "storage/switches.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::storage {

class Interaction;

// The settings INI file of a data folder.
std::filesystem::path settingsIniPath(const std::filesystem::path &dataDir);

class SettingsStore {
public:
    // Every constant at its default, every switch at its default.
    SettingsStore();

    // The constant's current text: a text field's text, a number field's text (trimmed), a
    // choice field's chosen item ("" when none is chosen). Throws std::out_of_range for a
    // name that is not in the catalogue.
    const std::string &text(std::string_view name) const;
    const std::string &text(std::string_view group, std::string_view name) const;
    // The constant as a number; 0 when its text is not a number.
    double number(std::string_view name) const;
    // Sets the constant's text as the administrator window's field holds it. A choice field
    // takes only one of its items (anything else leaves it with none chosen).
    void setText(std::string_view group, std::string_view name, std::string value);

    Switches switches;
    bool adminLocked() const { return switches.adminLocked; }

    // Load: every row of Ini.dbf ordered by FORMA, NUME whose group and name are a constant
    // sets that constant; other rows are skipped, constants without a row keep the value
    // they had. A missing Ini.dbf leaves the constants as they are. Then the switches are
    // read from the settings INI, FARAMAJORARI and ADMINBLOCAT written back as "NU" when
    // missing. Engine errors propagate.
    void load(const std::filesystem::path &dataDir);

    // Save: the switches to the settings INI, then one UPDATE of Ini.dbf per constant
    // (rows that do not exist are not created); Ini.dbf is created first when missing.
    // Every value is checked against VALOARE's width before anything is written.
    void save(const std::filesystem::path &dataDir) const;

    // Deletes Ini.dbf and creates it anew with one row per constant holding its current
    // value: FORM4 in the window's order, then FR12, then FRCOMB.
    void createIniTable(const std::filesystem::path &dataDir) const;

private:
    size_t indexOf(std::string_view group, std::string_view name) const;
    std::vector<std::string> m_values; // parallel to constantCatalogue()
};

// Widest value Ini.dbf's VALOARE holds.
inline constexpr size_t IniValueWidth = 40;

// The administrator window's "Salveaza si inchide": refused under the administration lock
// (error "Salvare constante" / "Nu mai puteti modifica nimic!"), otherwise saved with the
// progress window "Salvare Constante". Returns whether the settings were saved.
bool saveConstants(Interaction &ui, const SettingsStore &settings, const std::filesystem::path &dataDir);

// "Modele de listare" of the general page: the templates the town hall may retouch.
struct ListingModel {
    std::string caption; // "Model Registru de casa"
    std::string file;    // in the data folder: "RegCasa.xls"
};
const std::vector<ListingModel> &listingModels();

// Opens the model's file from the data folder with its associated program. A spreadsheet
// template that is missing is written first; a missing document template is reported.
// Returns whether a file was opened.
bool openListingModel(Interaction &ui, const std::filesystem::path &dataDir, const ListingModel &model);

// A data folder whose files are on a server: the template `file`, fetched to the local
// folder and opened for editing, is stored back on the server when the clerk says so
// (DA to "... il memorati pe server?"). Returns whether it was stored; false at once for a
// folder on disk, whose own file was edited.
bool storeEditedTemplate(Interaction &ui, const std::filesystem::path &dataDir, const std::string &file);

// The "Explicatii" buttons of the tax pages: how the levels are computed.
void explainTaxLevels(Interaction &ui);

} // namespace kadrela::storage
