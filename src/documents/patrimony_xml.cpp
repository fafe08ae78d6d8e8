/*
 * Exports the roll's vehicles as one XML text for the tax agency. exportPatrimonyXml checks the
 * town hall's fiscal code and the declarant, stores the declarant in the settings file, builds the
 * text, and writes it to the file passed in or to one chosen in a dialog. buildPatrimonyXml runs
 * one query that joins each household with its vehicles page. Each vehicle counted in AUTO1 ..
 * AUTO16 becomes an <Auto> element that repeats the household's Registru and Proprietar elements.
 * The root element's header is put together after the body, because totalPlata_A needs the number
 * of elements written.
 */
#include "documents/patrimony_xml.h"

#include "storage/output_file.h"

#include "base/cp1250.h"
#include "base/identifiers.h"
#include "base/ini_file.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "storage/interaction.h"
#include "storage/progress_scope.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <cmath>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace kadrela::documents {

namespace {

// The title of every message box in this export, and of the check that refuses files inside the
// program folders.
constexpr const char *XmlTitle = "XML ANAF";
// Every line of the file ends in CR LF, the header lines as well as the body.
constexpr std::string_view Eol = "\r\n";

// Both fields are written into the file as attribute text. The array below is indexed by column
// number minus 1, so its order follows AUTO1 .. AUTO16, not capacity: the last six entries run
// down from 1200 to 200.
struct Category {
    const char *type;
    const char *capacity;
};
// AUTO1 .. AUTO16: the vehicle type and the upper bound of the cylinder capacity band.
constexpr Category categories[16] = {
    {"1", "1400"}, {"1", "1600"}, {"2", "1800"}, {"2", "2000"}, {"3", "2200"}, {"3", "2400"},
    {"3", "2600"}, {"4", "2800"}, {"4", "3000"}, {"5", "3200"}, {"1", "1200"}, {"1", "1000"},
    {"1", "800"},  {"1", "600"},  {"1", "400"},  {"1", "200"},
};

// Gives name="value" with the value escaped and no leading space, so callers add the separating
// spaces. The name is written as given.
std::string attribute(std::string_view name, std::string_view value)
{
    return std::string(name) + "=\"" + xmlAttributeValue(value) + "\"";
}

} // namespace

// Only the trimmed value is tested, so a code made only of spaces counts as missing.
// buildPatrimonyXml writes the same trimmed value as Cui_primarie.
bool checkPatrimonyFiscalCode(storage::Interaction &ui, const storage::SettingsStore &settings)
{
    if (base::trim(settings.text("CUILab")).empty()) {
        ui.error(XmlTitle, "Nu ati trecut CUI-ul la Administrare!");
        return false;
    }
    return true;
}

// exportPatrimonyXml writes these same three keys after a successful check, so the next export
// starts from the last declarant that was accepted.
Declarant storedDeclarant(const std::filesystem::path &dataDir)
{
    const base::IniFile ini(storage::settingsIniPath(dataDir));
    return Declarant{ini.read("VAR", "NUMED"), ini.read("VAR", "PRENUMED"), ini.read("VAR", "FUNCTIED")};
}

// The fields are squeezed in place, so the caller keeps the squeezed text. Checking stops at the
// first problem, taking name, first name and function in that order, and each field first for
// being empty, then for width.
bool checkDeclarant(storage::Interaction &ui, Declarant &declarant)
{
    declarant.name = base::Squeeze(declarant.name);
    declarant.firstName = base::Squeeze(declarant.firstName);
    declarant.function = base::Squeeze(declarant.function);
    const struct {
        const std::string &value;
        const char *field;
        const char *missing;
    } checks[] = {
        {declarant.name, DeclarantNameField, "Lipseste Numele declarantului!"},
        {declarant.firstName, DeclarantFirstNameField, "Lipseste Prenumele declarantului!"},
        {declarant.function, DeclarantFunctionField, "Lipseste Functia declarantului!"},
    };
    for (const auto &c : checks) {
        if (c.value.empty()) {
            ui.fieldProblem(c.field, c.missing);
            return false;
        }
        // Width is counted in Windows-1250 bytes, not UTF-8 bytes. A name with one "ă" is one byte
        // shorter here than in UTF-8, so a name that is 101 bytes in UTF-8 may still pass.
        if (base::utf8ToCp1250(c.value).size() > static_cast<size_t>(DeclarantFieldWidth)) {
            ui.fieldProblem(c.field, "Cel mult " + std::to_string(DeclarantFieldWidth) + " caractere!");
            return false;
        }
    }
    return true;
}

// Decodes one code point at a time and re-encodes the ones it keeps, so the result is UTF-8 as
// well. Reserving the input size covers the case with no entities.
std::string xmlAttributeValue(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = base::decodeUtf8(utf8, pos);
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // Control characters (tab and line breaks too: an attribute value would turn them
            // into spaces anyway) and the code points XML forbids are dropped.
            if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0xFFFE || c == 0xFFFF || c == 0xFFFD
                || (c >= 0xD800 && c < 0xE000))
                break;
            base::appendUtf8(out, c);
        }
    }
    return out;
}

// The comma join keeps only households that have a Pag5 row, so a household without one gives no
// element. The rows come in SATUL, then ROL order, and the elements follow that order.
PatrimonyExport buildPatrimonyXml(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                  const storage::SettingsStore &settings, const Declarant &declarant, base::Date today,
                                  int fiscalYear)
{
    // Adds ", B.AUTO1" through ", B.AUTO16" to the select list; the loop below reads the same
    // sixteen columns by name.
    std::string autos;
    for (int i = 1; i <= 16; ++i)
        autos += ", B.AUTO" + std::to_string(i);
    engine::ResultSet rs = engine::Database().query(
        "SELECT A.SATUL, A.ROL, A.NUMEP, A.CNP, A.ADRESA, A.TIP, A.SCAUTO" + autos + " FROM "
        + base::quoteSql(storage::tablePath(dataDir, "Gospodar.dbf")) + " A, "
        + base::quoteSql(storage::tablePath(dataDir, "Pag5.dbf")) + " B WHERE A.IDGOS=B.IDGOS ORDER BY A.SATUL, A.ROL");

    const std::string townHallLocality = settings.text("LocalitateaLab");
    const std::string county = settings.text("JudetulLab");
    // The same acquisition date goes to every owner: the last day of the year before the fiscal
    // year.
    const std::string acquired = "31.12." + std::to_string(fiscalYear - 1);
    PatrimonyExport result;
    // The body is collected apart from the header, because the header's totalPlata_A can only be
    // written once every vehicle has been counted.
    std::string body;

    {
        // The progress scope ends with this block, before the header is put together.
        const storage::ProgressScope progress(ui, "Export Auto...");
        ui.progressSetMaximum(rs.recordCount());
        for (rs.first(); !rs.eof(); rs.next()) {
            ui.progressStep();
            const std::string rol = rs.text("ROL");
            const std::string address = base::trim(rs.text("ADRESA"));
            const std::string cnp = base::trim(rs.text("CNP"));
            const std::string name = rs.text("NUMEP");
            // Only an exact "FIZICA" is a natural person; any other TIP writes the name as
            // denumire_firma.
            const bool natural = rs.text("TIP") == "FIZICA";
            const bool exempt = rs.text("SCAUTO") == "DA";

            // Registru and Proprietar are built once per household and repeated for each of its
            // vehicles. Id_Registru and Id_proprietar both take the roll, while the street and the
            // codes are fixed for every household.
            std::string registry = "<Registru " + attribute("Id_Registru", rol)
                                   + " Rec=\"0\" " + attribute("Den_loc_prop", townHallLocality)
                                   + " Tip_loc=\"Com\" Cod_loc_prop=\"0\" Tip_artera=\"Str\" Den_art_prop=\"PRINCIPALA\"";
            // An empty trimmed address leaves the number attribute out rather than writing it
            // empty.
            if (!address.empty())
                registry += " " + attribute("Nr_postal_prop", address);
            registry += "/>";
            std::string owner = "<Proprietar " + attribute("Id_proprietar", rol) + " Tip_prop=\"1\" "
                                + attribute("Denumire_judet", county) + " " + attribute("Denumire_localitate", townHallLocality)
                                + " Tip_loc=\"Com\" Cod_localitate=\"0\" Cod_artera=\"0\" Tip_artera=\"Str\""
                                  " Denumire_artera=\"PRINCIPALA\"";
            if (!address.empty())
                owner += " " + attribute("Nr_postal", address);
            owner += " Cota=\"100\"";
            // Without a CNP, neither the identifier nor any name is written. A natural person's
            // name is split after its first word: that word becomes nume and the rest becomes
            // prenume.
            if (!cnp.empty()) {
                owner += " " + attribute("Cnp_cui", cnp);
                if (!natural)
                    owner += " " + attribute("denumire_firma", name);
                else
                    owner += " " + attribute("nume", base::firstWord(name)) + " "
                             + attribute("prenume", base::restAfterFirstWord(name));
            }
            // Proc_scu_transport is 100 only when SCAUTO is exactly "DA", otherwise 0.
            owner += " " + attribute("Data_dobandire", acquired) + " Proc_scu_transport=\"" + (exempt ? "100" : "0") + "\"/>";

            for (int i = 1; i <= 16; ++i) {
                // AUTO10 gives at most one element, since any positive value counts as 1. Every
                // other column gives its value truncated toward zero: 2.7 gives two elements, and
                // 0 or a negative value gives none.
                const double value = rs.number("AUTO" + std::to_string(i));
                long long count = 0;
                if (i == 10)
                    count = value > 0 ? 1 : 0;
                else if (value > 0)
                    count = static_cast<long long>(std::trunc(value));
                const Category &cat = categories[i - 1];
                // Only Date_auto differs between columns; the two other elements are the
                // household's, copied into each vehicle.
                for (long long k = 0; k < count; ++k) {
                    body += "<Auto>";
                    body += Eol;
                    body += registry;
                    body += Eol;
                    body += "<Date_auto Tip_mijloc_auto=\"" + std::string(cat.type) + "\" Capacitate_cilindrica=\""
                            + cat.capacity + "\"/>";
                    body += Eol;
                    body += owner;
                    body += Eol;
                    body += "</Auto>";
                    body += Eol;
                    ++result.vehicles;
                }
            }
        }
    }

    // The root start tag is spread over several lines with one attribute per line, and the last
    // line closes it with ">". Day and month in Data_raportarii have no padding: day 5 of month 3
    // is written as "5.3." followed by the year.
    const std::string lines[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<Patrimoniu xmlns=\"mfp:anaf:patrimoniu:v1\"",
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"",
        attribute("Cui_primarie", base::trim(settings.text("CUILab"))),
        "Data_raportarii=\"" + std::to_string(today.day()) + "." + std::to_string(today.month()) + "."
            + std::to_string(today.year()) + "\"",
        attribute("nume_declar", declarant.name),
        attribute("prenume_declar", declarant.firstName),
        attribute("functie_declar", declarant.function),
        "totalPlata_A=\"" + std::to_string(result.vehicles) + "\">",
    };
    for (const auto &line : lines) {
        result.text += line;
        result.text += Eol;
    }
    result.text += body;
    // The root is closed after the body, so a roll without vehicles still gives a valid document
    // with totalPlata_A="0".
    result.text += "</Patrimoniu>";
    result.text += Eol;
    return result;
}

// The checks come first, so nothing is stored when a field is refused. The declarant is stored
// before the dialog, so it is kept even when the save dialog is given up. The declarant is passed
// by value, so the squeezing does not reach the caller's copy.
std::optional<std::filesystem::path> exportPatrimonyXml(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                                        const storage::SettingsStore &settings, Declarant declarant,
                                                        base::Date today, int fiscalYear,
                                                        std::optional<std::filesystem::path> file, int *vehicles)
{
    if (!checkPatrimonyFiscalCode(ui, settings) || !checkDeclarant(ui, declarant))
        return std::nullopt;
    base::IniFile ini(storage::settingsIniPath(dataDir));
    ini.write("VAR", "NUMED", declarant.name);
    ini.write("VAR", "PRENUMED", declarant.firstName);
    ini.write("VAR", "FUNCTIED", declarant.function);

    const PatrimonyExport xml = buildPatrimonyXml(ui, dataDir, settings, declarant, today, fiscalYear);
    // Only a file chosen in the dialog gets the default extension, the program-folder check and
    // the overwrite question. A file passed in is used as it is, and replaced if it exists.
    if (!file) {
        file = ui.chooseSaveFile("Salvare fisier XML", "Fisiere XML|*.xml", std::filesystem::path());
        if (!file)
            return std::nullopt;
        // A name without an extension gets ".xml"; a name with any other extension keeps it.
        if (file->extension().empty())
            file->replace_extension(".xml");
        // For the folder check, both the data folder and the local data folder are set to the data
        // folder.
        storage::Folders data;
        data.data = data.localData = dataDir;
        if (storage::refusedInsideProgramFolders(ui, *file, data, XmlTitle))
            return std::nullopt;
        if (std::filesystem::exists(*file)
            && !ui.confirmDestructive(XmlTitle, "Fisierul " + file->string() + " exista deja.\rIl inlocuiti?"))
            return std::nullopt;
    }
    // The temporary file is the full name plus ".tmp", so "a.xml" is written first as "a.xml.tmp"
    // in the same folder.
    std::filesystem::path temporary = *file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << xml.text;
        out.close();
        // The stream is tested after close, so a failure while flushing also counts. The temporary
        // file is removed, and the error names the target file.
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw std::runtime_error("Cannot write " + file->string());
        }
    }
    std::error_code ec;
    // If the target already exists, the rename replaces it. It can only be reached once the whole
    // text is on disk.
    std::filesystem::rename(temporary, *file, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        throw std::runtime_error("Cannot write " + file->string());
    }
    // The count is filled only after a successful write.
    if (vehicles)
        *vehicles = xml.vehicles;
    return file;
}

} // namespace kadrela::documents
