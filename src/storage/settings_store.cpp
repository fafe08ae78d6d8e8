/*
 * Holds the current text of every catalogue constant in a vector that runs parallel to the
 * catalogue. load fills it from Ini.dbf and reads the switches from the settings INI, and save
 * writes both back. The catalogue index found by group and name ties each table row to its slot.
 * The free functions serve the administrator window: saving under the lock check, the listing
 * models, and storing an edited template back on the server.
 */
#include "storage/settings_store.h"

#include "base/folder_files.h"
#include "base/ini_file.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "engine/result_set.h"
#include "engine/table_files.h"
#include "storage/xls_templates.h"
#include "storage/templates/rtf_templates.h"
#include "storage/interaction.h"
#include "storage/progress_scope.h"
#include "storage/schema.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace kadrela::storage {

namespace {

constexpr const char *IniTable = "Ini.dbf";

// fieldText normalises any value before it is kept, whether it comes from the table or from the
// window.
bool isChoice(const ConstantDef &c) { return c.form.kind == NumberForm::Kind::Choice; }

// The text a field shows for a stored value.
std::string fieldText(const ConstantDef &c, std::string value)
{
    if (c.form.kind == NumberForm::Kind::Number)
        return base::trim(value);
    // A choice keeps only an exact, case-sensitive match of one of its items; any other value
    // becomes empty.
    if (isChoice(c)) {
        for (const auto &item : c.choices)
            if (item == value)
                return value;
        return {};
    }
    return value;
}

} // namespace

std::filesystem::path settingsIniPath(const std::filesystem::path &dataDir) { return dataDir / "Kadrela.set"; }

SettingsStore::SettingsStore()
{
    for (const auto &c : constantCatalogue())
        m_values.push_back(c.defaultValue);
}

// An empty group matches every group. The first constant in catalogue order whose names match,
// without regard to case, wins.
size_t SettingsStore::indexOf(std::string_view group, std::string_view name) const
{
    const auto &all = constantCatalogue();
    for (size_t i = 0; i < all.size(); ++i)
        if ((group.empty() || base::equalsIgnoreCase(all[i].group, group)) && base::equalsIgnoreCase(all[i].name, name))
            return i;
    throw std::out_of_range("Unknown constant: " + std::string(name));
}

// Without a group, the first constant of that name in any group is read.
const std::string &SettingsStore::text(std::string_view name) const { return m_values[indexOf({}, name)]; }

const std::string &SettingsStore::text(std::string_view group, std::string_view name) const
{
    return m_values[indexOf(group, name)];
}

double SettingsStore::number(std::string_view name) const
{
    const std::string t = base::trim(text(name));
    if (t.empty())
        return 0;
    // Not strtod: a window program runs with the user's locale, whose decimal separator
    // may be a comma, and the settings file writes a point.
    const size_t from = t[0] == '+' ? 1 : 0;
    double v = 0;
    const auto [end, error] = std::from_chars(t.data() + from, t.data() + t.size(), v);
    return error == std::errc() && end == t.data() + t.size() ? v : 0;
}

void SettingsStore::setText(std::string_view group, std::string_view name, std::string value)
{
    const size_t i = indexOf(group, name);
    // The stored text is what fieldText makes of it, so an unknown choice is stored as "".
    m_values[i] = fieldText(constantCatalogue()[i], std::move(value));
}

void SettingsStore::load(const std::filesystem::path &dataDir)
{
    const std::string table = tablePath(dataDir, IniTable);
    // Without Ini.dbf the constants keep their current values, but the switches below are still
    // read.
    if (engine::tableExists(table)) {
        engine::Database db;
        auto rs = db.query("SELECT FORMA, NUME, VALOARE FROM " + base::quoteSql(table));
        struct Row {
            std::string group, name, value;
        };
        std::vector<Row> rows;
        rows.reserve(static_cast<size_t>(rs.recordCount()));
        for (rs.first(); !rs.eof(); rs.next())
            rows.push_back({rs.text(0), rs.text(1), rs.text(2)});
        // In the order of FORMA, NUME, rows of equal keys in the table's order, so that of
        // a constant's rows the last in that order wins. Sorted here: a server sorts by
        // the alphabet's keys at about 0.1 ms a row, which every start would pay.
        const auto compare = [](const std::string &a, const std::string &b) {
            // compareRomanian decides first, and a byte comparison breaks its ties, so only
            // identical keys stay in the table's order. Each later row then overwrites the earlier
            // one.
            const int c = base::compareRomanian(a, b);
            return c != 0 ? c : a.compare(b);
        };
        std::stable_sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) {
            const int c = compare(a.group, b.group);
            return c != 0 ? c < 0 : compare(a.name, b.name) < 0;
        });
        for (const Row &row : rows) {
            // Rows of any other group are ignored.
            if (row.group != GroupForm4 && row.group != GroupFr12 && row.group != GroupFrComb)
                continue;
            const auto &all = constantCatalogue();
            for (size_t i = 0; i < all.size(); ++i) {
                // The group must match exactly, while the name may differ in case. Only the first
                // constant that matches takes the row.
                if (all[i].group == row.group && base::equalsIgnoreCase(all[i].name, row.name)) {
                    m_values[i] = fieldText(all[i], row.value);
                    break;
                }
            }
        }
    }

    base::IniFile ini(settingsIniPath(dataDir));
    std::vector<std::pair<std::string, std::string>> writeBack;
    // Switches::read collects the keys it had to default into writeBack, so the INI gains them on
    // the first load.
    switches = Switches::read([&](std::string_view key) { return ini.find(SwitchesSection, key); }, &writeBack);
    for (const auto &[key, value] : writeBack)
        ini.write(SwitchesSection, key, value);
}

void SettingsStore::save(const std::filesystem::path &dataDir) const
{
    const auto &all = constantCatalogue();
    // Every width is checked before anything is written, so a value that is too long leaves both
    // the INI and Ini.dbf untouched.
    for (size_t i = 0; i < all.size(); ++i)
        if (m_values[i].size() > IniValueWidth)
            throw std::invalid_argument("Valoarea constantei " + all[i].name + " este prea lunga (cel mult " +
                                        std::to_string(IniValueWidth) + " caractere)!");

    base::IniFile ini(settingsIniPath(dataDir));
    // The switches reach the INI before Ini.dbf is opened, so an engine error below leaves them
    // saved anyway.
    for (const auto &[key, value] : switches.values())
        ini.write(SwitchesSection, key, value);

    const std::string table = tablePath(dataDir, IniTable);
    if (!engine::tableExists(table)) {
        createIniTable(dataDir);
        return; // the new table already holds every current value
    }
    engine::Database db;
    // An UPDATE that matches no row changes nothing, so constants added to the catalogue after the
    // table was made are not saved here.
    for (size_t i = 0; i < all.size(); ++i)
        db.execute("UPDATE " + base::quoteSql(table) + " SET VALOARE=" + base::quoteSql(m_values[i]) +
                   " WHERE FORMA=" + base::quoteSql(all[i].group) + " AND NUME=" + base::quoteSql(all[i].name));
}

void SettingsStore::createIniTable(const std::filesystem::path &dataDir) const
{
    const std::string table = tablePath(dataDir, IniTable);
    // An existing table is dropped, so its rows, including those of other groups, are lost.
    if (engine::tableExists(table))
        engine::dropTable(table);
    engine::Database db;
    // Relies on Ini.dbf being one of permanentTables().
    db.execute(createTableStatement(dataDir, *findTable(IniTable)));
    const auto &all = constantCatalogue();
    for (const ConstantDef *c : constantsInCreationOrder()) {
        // The index comes from pointer arithmetic, so constantsInCreationOrder must point into the
        // catalogue's own vector.
        const size_t i = static_cast<size_t>(c - all.data());
        db.execute("INSERT INTO " + base::quoteSql(table) + " (FORMA, NUME, VALOARE) VALUES (" + base::quoteSql(c->group) +
                   ", " + base::quoteSql(c->name) + ", " + base::quoteSql(m_values[i]) + ")");
    }
}

const std::vector<ListingModel> &listingModels()
{
    static const std::vector<ListingModel> models = {
        {"Model Lista Plati - Registru de casa", "ListPlat.xls"},
        {"Model Registru de casa", "RegCasa.xls"},
        {"Model Certificat Fiscal", "CFiscal2.rtf"},
    };
    return models;
}

bool openListingModel(Interaction &ui, const std::filesystem::path &dataDir, const ListingModel &model)
{
    std::filesystem::path file;
    try {
        file = base::fetchFile(dataDir, model.file);
        // fetchFile may throw std::runtime_error, which the catch below reports. A missing .xls is
        // then written by ensureStartupTemplates, and a missing document only when
        // rtfTemplateForFile knows its name.
        if (!std::filesystem::exists(file) && file.extension() == ".xls")
            ensureStartupTemplates(dataDir);
        if (!std::filesystem::exists(file) && rtfTemplateForFile(model.file))
            writeRtfTemplateIfMissing(dataDir, model.file);
    } catch (const std::runtime_error &e) {
        ui.error(model.caption, e.what());
        return false;
    }
    if (!std::filesystem::exists(file)) {
        ui.error(model.caption, "Modelul " + model.file + " nu exista in " + dataDir.string() + " !");
        return false;
    }
    ui.openWithAssociatedProgram(file);
    // Whether the template was stored on the server does not change the result: true means the
    // file was opened.
    storeEditedTemplate(ui, dataDir, model.file);
    return true;
}

bool storeEditedTemplate(Interaction &ui, const std::filesystem::path &dataDir, const std::string &file)
{
    const auto store = base::attachedFolderFiles(dataDir);
    // attachedFolderFiles gives nothing for a folder on disk, so there is nothing to store.
    if (!store)
        return false; // the program edits the data folder's own file
    const std::string title = "Modele listare";
    const std::filesystem::path copy = store->folder() / file;
    // Any answer but DA leaves the edited copy local only.
    if (ui.message(title, "Modelul " + file + " se modifica in " + copy.string()
                           + ".\rDupa ce l-ati salvat, il memorati pe server?", ButtonsDaNu, KindConfirmation)
        != ResultDa)
        return false;
    try {
        base::storeFile(dataDir, file);
    } catch (const std::runtime_error &e) {
        ui.error(title, std::string("Modelul nu a fost memorat pe server: ") + e.what());
        return false;
    }
    return true;
}

void explainTaxLevels(Interaction &ui)
{
    ui.information("Explicatii", "Nivelul impozitelor se calculeaza inmultind valoarea din lege\r"
                                 "cu coeficientul stabilit de consiliul local si cu\r"
                                 "coeficientii de zona si rang.");
}

bool saveConstants(Interaction &ui, const SettingsStore &settings, const std::filesystem::path &dataDir)
{
    // The lock is checked before any progress window or write.
    if (settings.adminLocked()) {
        ui.error("Salvare constante", "Nu mai puteti modifica nimic!");
        return false;
    }
    try {
        ProgressScope progress(ui, "Salvare Constante");
        ui.progressSetMaximum(10);
        // The progress is fixed at 6 of 10 before the save. Any std::exception, including the
        // width check's std::invalid_argument, is shown as an error and yields false.
        ui.progressSetPosition(6);
        settings.save(dataDir);
    } catch (const std::exception &e) {
        ui.error("Salvare constante", e.what());
        return false;
    }
    return true;
}

} // namespace kadrela::storage
