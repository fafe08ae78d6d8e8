/*
 * Confirmations of received debits and garnishment letters for the taxpayers of Gospodar. The
 * window first narrows to a locality and a taxpayer, using taxpayerLocalities, taxpayersOf and
 * checkChosenTaxpayer, and offers classification items built from CODCL. addConfirmation checks
 * every typed particular before it stores a Confirm row. The IDCONF key is allocated first, and
 * the NRCONF number from SERVER/CONFNR is taken with the journal entry by storeWithNextNumber.
 * Only the last confirmation in date and number order can be deleted, with a journalled deletion.
 * printConfirmation and printGarnishment fill RTF templates from the data folder with the
 * settings' labels and the row's or taxpayer's fields, then open the result.
 */
#include "documents/confirmations.h"

#include "base/cp1250.h"
#include "base/identifiers.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "base/words.h"
#include "documents/document_messages.h"
#include "documents/rtf_replace.h"
#include "documents/template_retouch.h"
#include "engine/database.h"
#include "storage/document_numbers.h"
#include "storage/interaction.h"
#include "storage/journal.h"
#include "storage/quoted_table.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <charconv>
#include <cmath>

namespace kadrela::documents {

namespace {

constexpr const char *DeleteTitle = "Stergere Confirmare";
constexpr const char *PrintTitle = "Listare Confirmare de primire a debitelor";
// Matches both separators that classificationItems writes, "  >> PF >>  " and "  >> PJ >>  ". Both
// are 12 characters, so skipping ClassificationMarkerLength from the marker's start lands on the
// code in either case.
constexpr std::string_view ClassificationMarker = "  >> P";
constexpr size_t ClassificationMarkerLength = 12; // "  >> PF >>  "

std::string confirmTable(const std::filesystem::path &dataDir) { return storage::quotedTable(dataDir, "Confirm.dbf"); }

// Rounds the numeric column to the nearest whole value with llround, which rounds halves away from
// zero: 12.5 gives 13, -12.5 gives -13.
int64_t whole(const engine::ResultSet &rs, const char *field) { return static_cast<int64_t>(std::llround(rs.number(field))); }

// Characters as the code-page column counts them.
size_t columnLength(const std::string &utf8) { return base::utf8ToCp1250(utf8).size(); }

// A missing date becomes empty text, so the balloon or the document shows nothing rather than a
// placeholder.
std::string dateText(const std::optional<base::Date> &d) { return d ? d->toString() : std::string(); }

// Expects IDGOS, SATUL, ROL, NUMEP, CNP and ADRESA in the row. The entry reads like the NUMER
// column taxpayersOf sorts by, e.g. "POPESCU ION rol.12".
Taxpayer taxpayerFrom(const engine::ResultSet &rs)
{
    Taxpayer t;
    t.IDGOS = whole(rs, "IDGOS");
    t.SATUL = rs.text("SATUL");
    t.ROL = rs.text("ROL");
    t.NUMEP = rs.text("NUMEP");
    t.CNP = rs.text("CNP");
    t.ADRESA = rs.text("ADRESA");
    t.entry = t.NUMEP + " rol." + t.ROL;
    return t;
}

} // namespace

// Each locality once, alphabetically, as the window's first choice.
std::vector<std::string> taxpayerLocalities(const std::filesystem::path &dataDir)
{
    std::vector<std::string> out;
    engine::ResultSet rs =
        engine::Database().query("SELECT DISTINCT SATUL FROM " + storage::quotedTable(dataDir, "Gospodar.dbf") + " ORDER BY SATUL");
    for (rs.first(); !rs.eof(); rs.next())
        out.push_back(rs.text("SATUL"));
    return out;
}

// NUMER is computed in the query only to order by name and then roll, the same text taxpayerFrom
// builds as the entry; the locality is quoted with quoteSql.
std::vector<Taxpayer> taxpayersOf(const std::filesystem::path &dataDir, const std::string &locality)
{
    std::vector<Taxpayer> out;
    engine::ResultSet rs = engine::Database().query(
        "SELECT IDGOS, SATUL, ROL, NUMEP, (NUMEP+\" rol.\"+ROL) AS NUMER, CNP, ADRESA FROM "
        + storage::quotedTable(dataDir, "Gospodar.dbf") + " WHERE SATUL=" + base::quoteSql(locality) + " ORDER BY SATUL, NUMER");
    for (rs.first(); !rs.eof(); rs.next())
        out.push_back(taxpayerFrom(rs));
    return out;
}

// No row gives nullopt; when several rows share the IDGOS, the first one read is used.
std::optional<Taxpayer> findTaxpayer(const std::filesystem::path &dataDir, int64_t idgos)
{
    engine::ResultSet rs = engine::Database().query("SELECT IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA FROM "
                                                    + storage::quotedTable(dataDir, "Gospodar.dbf") + " WHERE IDGOS="
                                                    + std::to_string(idgos));
    if (rs.isEmpty())
        return std::nullopt;
    rs.first();
    return taxpayerFrom(rs);
}

// The checks run in this order and stop at the first refusal. The last one refuses a taxpayer
// whose stored SATUL differs from the chosen locality without its trailing blanks, e.g. a taxpayer
// picked before the locality was changed.
std::optional<Taxpayer> checkChosenTaxpayer(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                            const std::string &locality, std::optional<int64_t> idgos)
{
    if (base::trim(locality).empty()) {
        ui.fieldProblem(LocalityField, "Nu ati ales Localitatea!");
        return std::nullopt;
    }
    if (!idgos) {
        ui.fieldProblem(TaxpayerField, "Nu ati ales Titularul!");
        return std::nullopt;
    }
    auto taxpayer = findTaxpayer(dataDir, *idgos);
    if (!taxpayer || taxpayer->SATUL != base::trimRight(locality)) {
        ui.fieldProblem(TaxpayerField, "Nu exista Titularul in satul ales!");
        return std::nullopt;
    }
    return taxpayer;
}

// GROUP BY drops repeated rows. Each group yields a PF line, plus a PJ line only when its
// legal-person code differs: group "IMPOZIT" with CODCLF "A" and CODCLJ "B" gives two lines, with
// both "A" one line.
std::vector<std::string> classificationItems(const std::filesystem::path &dataDir)
{
    std::vector<std::string> out;
    engine::ResultSet rs = engine::Database().query("SELECT GRUPA, CODCLF, CODCLJ FROM " + storage::quotedTable(dataDir, "CODCL.dbf")
                                                    + " GROUP BY GRUPA, CODCLF, CODCLJ ORDER BY GRUPA");
    for (rs.first(); !rs.eof(); rs.next()) {
        const std::string group = rs.text("GRUPA");
        const std::string f = rs.text("CODCLF");
        const std::string j = rs.text("CODCLJ");
        out.push_back(group + "  >> PF >>  " + f);
        if (j != f)
            out.push_back(group + "  >> PJ >>  " + j);
    }
    return out;
}

int64_t nextConfirmationNumber(const std::filesystem::path &dataDir)
{
    // peek only reads the counter; the number is taken in addConfirmation, so two windows may
    // propose the same value.
    return base::IdentifierAllocator(storage::settingsIniPath(dataDir)).peek("SERVER", "CONFNR");
}

// Accepts 1 to 10 digits with a positive value, blanks around them trimmed: "  42 " stores 42.
// "0", "-5", "+5", "12a" and 11 digits are refused, since from_chars must consume the whole text
// and takes no plus sign.
bool setConfirmationNumber(storage::Interaction &ui, const std::filesystem::path &dataDir, const std::string &text)
{
    const std::string t = base::trim(text);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || t.size() > 10 || ec != std::errc() || end != t.data() + t.size() || value <= 0) {
        ui.fieldProblem(ConfirmationNumberField, "Numar de Confirmare Debit incorect!");
        return false;
    }
    base::IdentifierAllocator(storage::settingsIniPath(dataDir)).set("SERVER", "CONFNR", std::to_string(value));
    return true;
}

// Returns the new row's IDCONF. Every refusal happens before any identifier or number is taken and
// shows its balloon at the offending field.
std::optional<int64_t> addConfirmation(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                       const ConfirmationInput &input)
{
    if (base::trim(input.locality).empty()) {
        ui.fieldProblem(LocalityField, "Nu ati ales Localitatea!");
        return std::nullopt;
    }
    if (!input.idgos) {
        ui.fieldProblem(TaxpayerField, "Nu ati ales Titularul!");
        return std::nullopt;
    }
    // The amount is cut to whole lei before the checks, so 0.9 is refused as zero and 150.75 is
    // stored as 150.
    const base::Decimal amount = input.amount.truncated();
    if (amount <= base::Decimal()) {
        ui.fieldProblem(AmountField, "Mai trebuie si-o suma pe aici...");
        return std::nullopt;
    }
    if (amount > base::Decimal::fromInt(LargestAmount)) {
        ui.fieldProblem(AmountField, "Suma prea mare! Cel mult " + std::to_string(LargestAmount) + " lei.");
        return std::nullopt;
    }
    // Truncation before the comparison refuses values below 1 such as 0.5, and a NaN fails the >
    // test too. The upper bound keeps the number to at most ten digits.
    if (!(std::trunc(input.borderouNumber) > 0) || input.borderouNumber >= 1e10) {
        ui.fieldProblem(BorderouNumberField, "Numar borderou incorect!");
        return std::nullopt;
    }
    if (!(std::trunc(input.addressNumber) > 0) || input.addressNumber >= 1e10) {
        ui.fieldProblem(AddressNumberField, "Numar adresa inaintata incorect!");
        return std::nullopt;
    }
    const std::string recipient = base::Squeeze(input.recipientName);
    // Tested after Squeeze, so a name of blanks only counts as missing.
    if (recipient.empty()) {
        ui.fieldProblem(RecipientNameField, "Lipseste Nume destinatar!");
        return std::nullopt;
    }
    const std::string recipientLocality = base::Squeeze(input.recipientLocality);
    const std::string recipientAddress = base::Squeeze(input.recipientAddress);
    // The typed texts must fit their columns: checked before any number is taken.
    const struct {
        const std::string &value;
        size_t width;
        const char *field;
        const char *label;
    } widths[] = {
        {recipient, RecipientNameWidth, RecipientNameField, "Nume destinatar"},
        {recipientLocality, RecipientLocalityWidth, RecipientLocalityField, "Localitate destinatar"},
        {recipientAddress, RecipientAddressWidth, RecipientAddressField, "Adresa destinatar"},
    };
    for (const auto &w : widths) {
        // Length is counted in the code-page bytes the column stores, so a two-byte UTF-8 letter
        // such as "ș" counts as one character.
        if (columnLength(w.value) > w.width) {
            ui.fieldProblem(w.field, std::string(w.label) + " prea lung! Cel mult " + std::to_string(w.width)
                                         + " caractere.");
            return std::nullopt;
        }
    }
    // Splits a chosen item back into nature and code: "IMPOZIT  >> PF >>  07.01" gives nature
    // "IMPOZIT" and code "07.01". Text without the marker is kept whole as nature with an empty
    // code. std::min keeps substr in range when the text ends early after the marker.
    std::string nature = input.classification;
    std::string code;
    if (const size_t at = input.classification.find(ClassificationMarker); at != std::string::npos) {
        nature = input.classification.substr(0, at);
        code = base::trim(input.classification.substr(std::min(input.classification.size(), at + ClassificationMarkerLength)));
    }
    nature = base::trimRight(nature);
    // Re-read just before storing, so the stored name, address and locality are the current ones
    // and the locality check holds at this moment.
    const auto taxpayer = findTaxpayer(dataDir, *input.idgos);
    if (!taxpayer || taxpayer->SATUL != base::trimRight(input.locality)) {
        ui.fieldProblem(TaxpayerField, "Nu exista Titularul in satul ales!");
        return std::nullopt;
    }

    base::IdentifierAllocator ids(storage::settingsIniPath(dataDir));
    // Taken outside the numbered store below.
    const int64_t idconf = ids.allocate("SERVER", "IDCONF");
    // Drops the fraction and writes the integer as text, e.g. 17.9 becomes "17".
    auto num = [](double v) { return std::to_string(static_cast<int64_t>(std::trunc(v))); };
    // The number from CONFNR, checked against the stored confirmations, and the row with its
    // journal entry: stored together under the series' lock, or not at all.
    storage::IniNumberCounter counter(storage::settingsIniPath(dataDir), "SERVER", "CONFNR");
    const std::string confirmFile = storage::tablePath(dataDir, storage::findTable("Confirm.dbf")->fileName);
    // The series checks numbers taken from CONFNR against NRCONF in the Confirm file before one is
    // used.
    const storage::DocumentSeries series{dataDir, "confirmari", "", counter, {{confirmFile, "NRCONF", ""}}};
    // The journal entry carries the taxpayer, the roll, the kind "CONF" and the truncated amount;
    // false is passed through unchanged to the store.
    const storage::AuditedChange change{{storage::journal_op::DocumentStored, taxpayer->IDGOS, taxpayer->SATUL,
                                         taxpayer->ROL, "CONF", 0, amount,
                                         "Confirmare de primire debit pentru " + recipient},
                                        false};
    // Runs with the number taken for this confirmation, written as NRCONF. SUMA is written with no
    // decimals because the amount is already whole.
    storage::storeWithNextNumber(series, ui, change, [&](int64_t number, storage::JournalEntry &) {
        engine::Database().execute(
            "INSERT INTO " + confirmTable(dataDir)
            + " ( IDCONF, IDGOS,    NRCONF,  DATACONF, BORDNR, BORDATA, ROL,   CODCL,  NUMEDEST, ADRDEST, LOCDEST,  ADRNR,"
              "  ADRDATA, SUMA,   NATCL,  NUMEP,    ADRESA,  SATUL ) VALUES ("
            + std::to_string(idconf) + ", " + std::to_string(taxpayer->IDGOS) + ", " + std::to_string(number) + ", "
            + base::quoteSql(input.date.toString()) + ", " + num(input.borderouNumber) + ", "
            + base::quoteSql(input.borderouDate.toString()) + ", " + base::quoteSql(taxpayer->ROL) + ", "
            + base::quoteSql(code) + ", " + base::quoteSql(recipient) + ", " + base::quoteSql(recipientAddress) + ", "
            + base::quoteSql(recipientLocality) + ", " + num(input.addressNumber) + ", "
            + base::quoteSql(input.addressDate.toString()) + ", " + amount.toString(0) + ", " + base::quoteSql(nature) + ", "
            + base::quoteSql(taxpayer->NUMEP) + ", " + base::quoteSql(taxpayer->ADRESA) + ", "
            + base::quoteSql(taxpayer->SATUL) + ")");
    });
    return idconf;
}

std::string confirmationFilter(const std::string &rol, const std::string &namePrefix)
{
    // A single quote would end the filter's text early; the search fields cannot hold one.
    auto clean = [](const std::string &s) {
        std::string out;
        for (char c : s)
            if (c != '\'')
                out += c;
        return out;
    };
    std::string filter;
    // The roll must match exactly, while the name matches as a prefix through the trailing '*'.
    // Roll "12" and name "POP" give "(ROL='12') AND (NUMEP='POP*')", and both empty give no
    // filter.
    if (!rol.empty())
        filter = "(ROL='" + clean(rol) + "')";
    if (!namePrefix.empty())
        filter += (filter.empty() ? "" : " AND ") + std::string("(NUMEP='") + clean(namePrefix) + "*')";
    return filter;
}

engine::ResultSet listConfirmations(const std::filesystem::path &dataDir, const std::string &rol,
                                    const std::string &namePrefix)
{
    // Sorted by date, then number, the same order deleteConfirmation relies on.
    engine::ResultSet rs =
        engine::Database().query("SELECT * FROM " + confirmTable(dataDir) + " ORDER BY DATACONF, NRCONF");
    const std::string filter = confirmationFilter(rol, namePrefix);
    if (!filter.empty())
        rs.setFilter(filter);
    // Leaves the newest shown confirmation as the current row.
    rs.last();
    return rs;
}

bool deleteConfirmation(storage::Interaction &ui, const std::filesystem::path &dataDir, std::optional<int64_t> selected)
{
    // Reads the whole table without the list's filter, so its last row is the last confirmation
    // overall.
    engine::ResultSet all = engine::Database().query("SELECT IDCONF, IDGOS, NRCONF, DATACONF, SATUL, ROL, SUMA FROM " + confirmTable(dataDir)
                                                     + " ORDER BY DATACONF, NRCONF");
    if (all.isEmpty() || !selected) {
        ui.fieldProblem(ConfirmationGridField, "Nu aveti ce sterge!");
        return false;
    }
    all.last();
    // Only that last row may be deleted; any other selection is refused without asking.
    if (whole(all, "IDCONF") != *selected) {
        ui.error(DeleteTitle, "Nu puteti sterge decat ultima Confirmare !");
        return false;
    }
    if (!ui.confirmDestructive(DeleteTitle, "Doriti sa stergeti Confirmarea nr." + std::to_string(whole(all, "NRCONF")) + " / "
                                     + dateText(all.date("DATACONF")) + " ?"))
        return false;
    // The deletion journals the row's taxpayer, roll, number and amount, and the DELETE runs
    // inside the callback.
    storage::recordChange(dataDir,
                          {{storage::journal_op::DocumentDeleted, whole(all, "IDGOS"), all.text("SATUL"), all.text("ROL"),
                            "CONF", whole(all, "NRCONF"), base::Decimal::fromInt(whole(all, "SUMA")),
                            "Confirmare de primire debit"},
                           false},
                          [&](storage::JournalEntry &) {
                              engine::Database().execute("DELETE FROM " + confirmTable(dataDir)
                                                         + " WHERE IDCONF=" + std::to_string(*selected));
                              return true;
                          });
    return true;
}

std::optional<std::filesystem::path> printConfirmation(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                                       const std::filesystem::path &applicationFolder,
                                                       const storage::SettingsStore &settings, int64_t idconf)
{
    // The template is checked for presence and soundness before an output name is chosen, so a bad
    // template leaves no file.
    const std::filesystem::path templateFile = templateInDataFolder(dataDir, "ConfirmareD.rtf");
    if (!std::filesystem::exists(templateFile)) {
        ui.error(PrintTitle, "Fisierul \\DATA\\ConfirmareD.rtf nu exista!\rActualizati programul!");
        return std::nullopt;
    }
    if (const auto problem = RtfReplace::templateProblem(templateFile)) {
        ui.error(PrintTitle, *problem);
        return std::nullopt;
    }
    RtfReplace rtf;
    rtf.source = templateFile;
    if (!rtf.pickOutputName(applicationFolder / "Confirm")) {
        ui.error(PrintTitle, noFreeOutputName(applicationFolder / "Confirm"));
        return std::nullopt;
    }
    engine::ResultSet rs =
        engine::Database().query("SELECT * FROM " + confirmTable(dataDir) + " WHERE IDCONF=" + std::to_string(idconf));
    // An IDCONF with no row returns nothing, without a message.
    if (rs.isEmpty())
        return std::nullopt;
    rs.first();
    if (!rtf.beginDocument())
        return std::nullopt;
    rtf.addPair("[JUDET]", settings.text("JudetulLab"));
    rtf.addPair("[LOCALITATEA]", settings.text("LocalitateaLab"));
    rtf.addPair("[CF]", settings.text("CUILab"));
    const int64_t amount = whole(rs, "SUMA");
    rtf.addPair("[NRCONF]", std::to_string(whole(rs, "NRCONF")));
    rtf.addPair("[DATACONF]", dateText(rs.date("DATACONF")));
    rtf.addPair("[BORDNR]", std::to_string(whole(rs, "BORDNR")));
    rtf.addPair("[BORDATA]", dateText(rs.date("BORDATA")));
    rtf.addPair("[CODCL]", rs.text("CODCL"));
    rtf.addPair("[NUMEDEST]", rs.text("NUMEDEST"));
    rtf.addPair("[ADRDEST]", rs.text("ADRDEST"));
    rtf.addPair("[ROL]", rs.text("ROL"));
    rtf.addPair("[NUMEP]", rs.text("NUMEP"));
    rtf.addPair("[ADRESA]", rs.text("ADRESA"));
    rtf.addPair("[LOCDEST]", rs.text("LOCDEST"));
    rtf.addPair("[SUMA]", std::to_string(amount));
    // Only a non-negative amount is written out in words; a negative one repeats the digits.
    rtf.addPair("[SUMATEXT]", amount >= 0 ? base::inWords(std::to_string(amount)) : std::to_string(amount));
    rtf.addPair("[ADRNR]", std::to_string(whole(rs, "ADRNR")));
    rtf.addPair("[ADRDATA]", dateText(rs.date("ADRDATA")));
    rtf.addPair("[NATCL]", rs.text("NATCL"));
    rtf.addPair("[SATUL]", rs.text("SATUL"));
    rtf.appendBody(1);
    rtf.endDocument();
    rtf.openOutput(ui);
    return rtf.destination;
}

// An even first CNP digit gives "doamna" and an odd one "domnul": "2..." gives doamna, "1..."
// domnul. An empty CNP or one starting with a non-digit falls back to "domnul".
std::string salutation(const std::string &cnp)
{
    const std::string t = base::trim(cnp);
    if (t.empty() || t[0] < '0' || t[0] > '9')
        return "domnul";
    return ((t[0] - '0') % 2 == 0) ? "doamna" : "domnul";
}

// The template name is chosen by the caller and looked up in the data folder. The output is named
// from "Cert" in the application folder, and nothing is stored or journalled.
std::optional<std::filesystem::path> printGarnishment(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                                      const std::filesystem::path &applicationFolder,
                                                      const storage::SettingsStore &settings,
                                                      const std::string &templateFile, const Taxpayer &taxpayer)
{
    const std::filesystem::path path = templateInDataFolder(dataDir, templateFile);
    if (!std::filesystem::exists(path)) {
        ui.error("Fisier lipsa", "Modelul " + path.string() + " nu exista!\rActualizati programul!");
        return std::nullopt;
    }
    if (const auto problem = RtfReplace::templateProblem(path)) {
        ui.error("Model deteriorat", *problem);
        return std::nullopt;
    }
    RtfReplace rtf;
    rtf.source = path;
    if (!rtf.pickOutputName(applicationFolder / "Cert")) {
        ui.error("Fisier lipsa", noFreeOutputName(applicationFolder / "Cert"));
        return std::nullopt;
    }
    if (!rtf.beginDocument())
        return std::nullopt;
    rtf.addPair("[JUDET]", settings.text("JudetulLab"));
    rtf.addPair("[PRIMARIA]", settings.text("PrimariaLab"));
    rtf.addPair("[PRIMAR]", settings.text("PrimarLab"));
    rtf.addPair("[CUI]", settings.text("CUILab"));
    rtf.addPair("[ROL]", taxpayer.ROL);
    rtf.addPair("[DL]", salutation(taxpayer.CNP));
    rtf.addPair("[NUMEP]", taxpayer.NUMEP);
    rtf.addPair("[ADRESA]", taxpayer.ADRESA);
    rtf.addPair("[CNP]", taxpayer.CNP);
    rtf.appendBody(1);
    rtf.endDocument();
    rtf.openOutput(ui);
    return rtf.destination;
}

} // namespace kadrela::documents
