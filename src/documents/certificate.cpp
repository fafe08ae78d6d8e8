/*
 * Builds the fiscal certificate of a household: property lines from the Pag1, Pag2 and Pag4 pages
 * and from AutoDet, parcels from an optional agricultural register folder, and a table of claims
 * from the balance. issueCertificate checks the holder, the stamp duty, the register and the
 * template, then gathers every text and picks an output name. Only after that does it take the
 * next number through storeWithNextNumber, whose callback fills the RTF template. Afterwards it
 * saves the remembered choices to the SERVER section of the settings file and adds the purpose to
 * the purposes file. certificateDefaults reads those same keys and that file back.
 */
#include "documents/certificate.h"

#include "base/decimal.h"
#include "base/folder_files.h"
#include "base/ini_file.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "documents/confirmations.h"
#include "documents/document_messages.h"
#include "documents/rtf_replace.h"
#include "documents/template_retouch.h"
#include "engine/database.h"
#include "engine/foreign_folder.h"
#include "register/page_definitions.h"
#include "storage/document_numbers.h"
#include "storage/interaction.h"
#include "storage/journal.h"
#include "storage/quoted_table.h"
#include "storage/schema.h"
#include "storage/settings_store.h"
#include "storage/templates/rtf_templates.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <stdexcept>

namespace kadrela::documents {

namespace {

constexpr const char *TemplateFile = "CFiscal2.rtf";

// Rounds to the nearest whole number, so 1599.6 gives 1600.
int64_t whole(const engine::ResultSet &rs, const std::string &field)
{
    return static_cast<int64_t>(std::llround(rs.number(field)));
}

// An area or amount as the program writes numbers: up to its decimals, no trailing zeros.
std::string numberText(double v) { return base::Decimal::fromDouble(v).toString(); }

// The result is positioned on its first row; only that row is used when several match.
std::optional<engine::ResultSet> pageRow(const std::filesystem::path &dataDir, const char *file, int64_t idgos)
{
    auto rs = engine::Database().query("SELECT * FROM " + storage::quotedTable(dataDir, file) + " WHERE IDGOS=" + std::to_string(idgos));
    if (rs.isEmpty())
        return std::nullopt;
    rs.first();
    return rs;
}

// Returns the rank's index in reg::ranks() as text, comparing after trimming; a rank that matches
// nothing gives "0".
std::string rankPosition(const std::string &rank)
{
    const auto list = reg::ranks();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == base::trim(rank))
            return std::to_string(i);
    return "0";
}

// Material code 0 gives the first text and any other code the second.
std::string materialText(int64_t code) { return code == 0 ? "1 sau 2" : "3, 4 sau 5"; }

std::vector<std::string> vehicleLines(const std::filesystem::path &dataDir, int64_t idgos)
{
    auto rs = engine::Database().query("SELECT * FROM " + storage::quotedTable(dataDir, "AutoDet.dbf")
                                       + " WHERE IDGOS=" + std::to_string(idgos));
    std::vector<std::string> out;
    // Records without a vehicle type are skipped, and "Autoturisme" is written in the singular.
    for (rs.first(); !rs.eof(); rs.next()) {
        std::string type = rs.text("TIPAUTO");
        if (type.empty())
            continue;
        if (type == "Autoturisme")
            type = "Autoturism";
        std::string line = type;
        if (!rs.text("MARCA").empty())
            line += " marca " + rs.text("MARCA");
        // The capacity is written only when it rounds to a non-zero value.
        if (whole(rs, "CAPACIT") != 0)
            line += " capacitate " + std::to_string(whole(rs, "CAPACIT")) + " cmc";
        if (!rs.text("SERIE").empty())
            line += " serie sasiu " + rs.text("SERIE");
        if (!rs.text("SERIEM").empty())
            line += " serie motor " + rs.text("SERIEM");
        out.push_back(line);
    }
    return out;
}

// One building of page 2: number is its slot, 1 to 4 for main buildings and 1 or 2 for annexes.
struct Building {
    double area = 0;
    int64_t year = 0, material = 0;
    std::string zone, rank;
    bool annex = false;
    int number = 0;
};

std::vector<Building> buildings(const std::filesystem::path &dataDir, int64_t idgos)
{
    std::vector<Building> out;
    const auto rs = pageRow(dataDir, "Pag2.dbf", idgos);
    if (!rs)
        return out;
    // Main buildings come from the field groups C1 to C4, with S for area, A for year, C for
    // material, Z for zone and R for rank; a slot counts only when its area is above zero.
    for (int n = 1; n <= 4; ++n) {
        const std::string p = "C" + std::to_string(n);
        if (rs->number(p + "S") > 0)
            out.push_back({rs->number(p + "S"), whole(*rs, p + "A"), whole(*rs, p + "C"), rs->text(p + "Z"),
                           rs->text(p + "R"), false, n});
    }
    // The annexes use the CA fields, with no suffix for the first and "2" for the second; the
    // empty suffix gives annex number 1.
    for (const std::string s : {"", "2"})
        if (rs->number("CAS" + s) > 0)
            out.push_back({rs->number("CAS" + s), whole(*rs, "CAA" + s), whole(*rs, "CAC" + s), rs->text("CAZ" + s),
                           rs->text("CAR" + s), true, s.empty() ? 1 : 2});
    return out;
}

} // namespace

// The lines come in a fixed order: Pag4 built-on land by zone A to E in square metres, then its
// eight intravilan categories by zone in hectares, then Pag1's eleven extravilan categories by
// zones A to D, then buildings, then vehicles. Areas of zero produce no line.
std::vector<std::string> propertyLines(const std::filesystem::path &dataDir, const storage::SettingsStore &settings,
                                       int64_t idgos)
{
    std::vector<std::string> out;
    if (const auto p4 = pageRow(dataDir, "Pag4.dbf", idgos)) {
        for (char zone = 'A'; zone <= 'E'; ++zone)
            if (p4->number(std::string("CC") + zone) > 0)
                out.push_back("teren curti-constructii cu suprafata de " + numberText(p4->number(std::string("CC") + zone))
                              + " mp");
        static const char *categories[] = {"teren arabil", "pasune", "faneata",     "vie",
                                           "livada",       "neproductiv", "padure", "teren cu ape"};
        for (int c = 1; c <= 8; ++c)
            for (char zone = 'A'; zone <= 'E'; ++zone) {
                const double area = p4->number("AL" + std::to_string(c) + zone);
                if (area > 0)
                    out.push_back(std::string(categories[c - 1]) + " intravilan, cu suprafata de " + numberText(area)
                                  + " ha");
            }
    }
    if (const auto p1 = pageRow(dataDir, "Pag1.dbf", idgos)) {
        static const char *categories[] = {"teren arabil",
                                           "pasuni-fanete",
                                           "vie pe rod",
                                           "vie pana la intrare pe rod",
                                           "livada pe rod",
                                           "livada pana la intrare pe rod",
                                           "padure",
                                           "teren de constructii",
                                           "teren neproductiv",
                                           "teren cu apa fara amenajari",
                                           "teren cu amenajari piscicole"};
        for (int c = 1; c <= 11; ++c)
            for (char zone = 'A'; zone <= 'D'; ++zone) {
                const double area = p1->number("L" + std::to_string(c) + zone);
                if (area > 0)
                    out.push_back(std::string(categories[c - 1]) + " extravilan, cu suprafata de " + numberText(area)
                                  + " ha");
            }
    }
    for (const auto &b : buildings(dataDir, idgos)) {
        // Builds the name of the setting that holds the value per square metre. A main building
        // with material 0, zone "A" and rank index 2 gives "ICZAR2", with another material
        // "IC2ZAR2", and annex 2 gives "IA2ZAR2".
        const std::string constant = (b.annex ? "IA" + std::to_string(b.number) : std::string(b.material ? "IC2" : "IC"))
                                     + "Z" + base::trim(b.zone) + "R" + rankPosition(b.rank);
        // For example, 120 mp at a setting of 35.5 gives 4260. The value is rounded to two
        // decimals when it is written.
        const double value = b.area * settings.number(constant);
        out.push_back(std::string(b.annex ? "cladire-anexa" : "cladire") + " cu suprafata de " + numberText(b.area)
                      + " mp si valoare impozabila de " + numberText(std::round(value * 100) / 100) + " lei");
    }
    for (auto &v : vehicleLines(dataDir, idgos))
        out.push_back(std::move(v));
    return out;
}

// A register folder counts as available when its Cap2B table exists.
bool registerAvailable(const std::filesystem::path &registerDir)
{
    return std::filesystem::exists(storage::tablePath(registerDir, "Cap2B.dbf"));
}

bool acceptCertificateHolder(storage::Interaction &ui, std::string_view personType)
{
    if (personType == "FIZICA")
        return true;
    ui.fieldProblem(PersonTypeField, "Contribuabilul trebuie sa fie Persoana Fizica!");
    return false;
}

bool acceptCertificateRegister(storage::Interaction &ui, const std::optional<std::filesystem::path> &registerDir)
{
    if (registerDir && registerAvailable(*registerDir))
        return true;
    ui.fieldProblem(RegisterField, "Baza de date Registru Agricol nedisponibila!");
    return false;
}

bool acceptStampDuty(storage::Interaction &ui, base::Decimal stampDuty)
{
    // Accepted when 0 <= duty < LargestStampDuty.
    if (!stampDuty.isNegative() && stampDuty < LargestStampDuty)
        return true;
    ui.fieldProblem(StampDutyField, "Taxa de timbru incorecta! Cel mult 999999,99 lei.");
    return false;
}

std::vector<std::string> registerParcelLines(const std::filesystem::path &registerDir, const std::string &locality,
                                             const std::string &rol, int fiscalYear)
{
    std::vector<std::string> out;
    if (!registerAvailable(registerDir))
        return out;
    const engine::ForeignFolder registersOwn(registerDir); // the register's files are only read
    const engine::Database db;
    // Finds the identification with this ROL in a volume of this locality, excluding records whose
    // ANULAT is "DA"; only the first match is used.
    auto ids = db.query("SELECT I.IDID FROM " + base::quoteSql(storage::tablePath(registerDir, "Identificare.dbf"))
                        + " I, " + base::quoteSql(storage::tablePath(registerDir, "Volume.dbf"))
                        + " V WHERE I.IDVOL=V.IDVOL AND I.ROL=" + base::quoteSql(rol) + " AND V.LOCALIT="
                        + base::quoteSql(locality) + " AND I.ANULAT<>\"DA\"");
    if (ids.isEmpty())
        return out;
    ids.first();
    // The parcels of that identification for the fiscal year, in RAND order.
    auto rs = db.query("SELECT TARLA, NRTARLA, NRPARC, SUPIN, SUPEX, RAND FROM "
                       + base::quoteSql(storage::tablePath(registerDir, "Cap2B.dbf"))
                       + " WHERE IDID=" + std::to_string(whole(ids, "IDID")) + " AND ANUL=" + std::to_string(fiscalYear)
                       + " ORDER BY RAND");
    for (rs.first(); !rs.eof(); rs.next())
        out.push_back("Tarla " + rs.text("TARLA") + " nr." + rs.text("NRTARLA") + ", Parcela " + rs.text("NRPARC")
                      + ", Suprafata: " + numberText(rs.number("SUPIN") + rs.number("SUPEX")) + " HA, "
                      + (rs.number("SUPIN") > 0 ? "intravilan;" : "extravilan;"));
    return out;
}

std::vector<CertificateClaim> certificateClaims(const std::filesystem::path &dataDir,
                                                const collections::Balance &balance)
{
    // Maps the trimmed GRUPA to its CODCLF; rows with an empty code are skipped, and emplace keeps
    // the first code when a group appears twice.
    std::map<std::string, std::string> codes;
    auto rs = engine::Database().query("SELECT GRUPA, CODCLF FROM " + storage::quotedTable(dataDir, "CODCL.dbf"));
    for (rs.first(); !rs.eof(); rs.next())
        if (!rs.text("CODCLF").empty())
            codes.emplace(base::trim(rs.text("GRUPA")), rs.text("CODCLF"));
    auto code = [&](const std::string &grupa) {
        const auto it = codes.find(base::trim(grupa));
        // A group with no code shows "-".
        return it == codes.end() ? std::string("-") : it->second;
    };
    std::vector<CertificateClaim> out;
    // Taxes come first, then debits, which have no arrears, then other claims, which have no
    // increases.
    for (const auto &t : balance.taxes)
        out.push_back({t.grupa, t.cur1, t.ram1, t.major1, code(t.grupa)});
    for (const auto &d : balance.debits)
        out.push_back({d.grupa, d.sumac, 0, d.major, code(d.grupa)});
    for (const auto &c : balance.claims)
        out.push_back({c.grupa, c.cur1, c.rest1, 0, code(c.grupa)});
    return out;
}

// With more claims than rows, the first rows-1 claims are kept and the rest are added up into one
// last row. For example, 12 claims with 10 rows keep 9, and the tenth sums claims 10 to 12 as
// "Alte creante (3)". A rows value of 0 means no limit.
std::vector<CertificateClaim> claimTableRows(std::vector<CertificateClaim> claims, size_t rows)
{
    if (rows == 0 || claims.size() <= rows)
        return claims;
    CertificateClaim rest{"Alte creante (" + std::to_string(claims.size() - rows + 1) + ")", 0, 0, 0, "-"};
    for (size_t i = rows - 1; i < claims.size(); ++i) {
        rest.current += claims[i].current;
        rest.arrears += claims[i].arrears;
        rest.increases += claims[i].increases;
    }
    claims.resize(rows - 1);
    claims.push_back(std::move(rest));
    return claims;
}

namespace {

constexpr const char *PurposesFile = "CFServeste.txt";

std::vector<std::string> purposesOf(const std::string &text)
{
    std::vector<std::string> purposes;
    std::istringstream in(text);
    // getline splits on '\n' and a trailing '\r' is dropped, so files with CRLF line ends read the
    // same; blank lines are skipped.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            purposes.push_back(line);
    }
    return purposes;
}

std::vector<std::string> readPurposes(const std::filesystem::path &dataDir)
{
    // A missing file reads as empty text, which gives no purposes.
    return purposesOf(base::folderFiles(dataDir)->read(PurposesFile).value_or(std::string()));
}

} // namespace

CertificateDefaults certificateDefaults(const std::filesystem::path &dataDir)
{
    const base::IniFile ini(storage::settingsIniPath(dataDir));
    CertificateDefaults d;
    // The whole text must be a positive integer: "12a", "0", "-3" or a value too large for stoll
    // all give the fallback.
    const auto wholeIn = [](const std::string &text, int64_t fallback) {
        try {
            size_t used = 0;
            const int64_t v = std::stoll(text, &used);
            return used == text.size() && v > 0 ? v : fallback;
        } catch (const std::exception &) {
            return fallback;
        }
    };
    // Without a usable CFNR the next number is 1.
    d.nextNumber = wholeIn(base::trim(ini.find("SERVER", "CFNR").value_or("1")), 1);
    // A stamp duty that does not parse becomes a default Decimal.
    d.stampDuty = base::Decimal::fromString(ini.find("SERVER", "CFTAXAT").value_or("0")).value_or(base::Decimal());
    // Only the exact text "DA" turns on the register choice.
    d.fromRegister = ini.find("SERVER", "CFDINRA").value_or("NU") == "DA";
    // The saved register folder is offered only if it still holds the Cap2B table.
    if (const auto folder = ini.find("SERVER", "CALEVO2010"); folder && !folder->empty() && registerAvailable(*folder))
        d.registerDir = std::filesystem::path(*folder);
    d.purposes = readPurposes(dataDir);
    return d;
}

void rememberRegisterChoice(const std::filesystem::path &dataDir, bool fromRegister)
{
    base::IniFile(storage::settingsIniPath(dataDir)).write("SERVER", "CFDINRA", fromRegister ? "DA" : "NU");
}

std::optional<std::filesystem::path> rememberRegisterFolder(const std::filesystem::path &dataDir, std::string folder)
{
    // Trailing separators are removed, but one character is always kept, so "D:\Reg\" becomes
    // "D:\Reg" while "/" stays as it is.
    while (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    // Nothing is written when the folder is empty or has no register in it.
    if (folder.empty() || !registerAvailable(folder))
        return std::nullopt;
    base::IniFile(storage::settingsIniPath(dataDir)).write("SERVER", "CALEVO2010", folder);
    return std::filesystem::path(folder);
}

std::optional<IssuedCertificate> issueCertificate(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                                  const std::filesystem::path &outputFolder,
                                                  const storage::SettingsStore &settings, int64_t idgos,
                                                  int fiscalYear, const CertificateInput &input)
{
    auto hh = engine::Database().query("SELECT * FROM " + storage::quotedTable(dataDir, "Gospodar.dbf")
                                       + " WHERE IDGOS=" + std::to_string(idgos));
    // A missing household throws instead of showing a field problem, since the caller passes an
    // existing idgos.
    if (hh.isEmpty())
        throw std::runtime_error("Nu exista gospodaria cu IDGOS " + std::to_string(idgos) + "!");
    hh.first();
    // Only a household whose TIP is "FIZICA" may receive a certificate.
    if (!acceptCertificateHolder(ui, hh.text("TIP")))
        return std::nullopt;
    const std::string satul = hh.text("SATUL"), rol = hh.text("ROL"), cnp = base::trim(hh.text("CNP"));

    if (!acceptStampDuty(ui, input.stampDuty))
        return std::nullopt;
    // The register is checked only when the caller chose one.
    if (input.registerDir && !acceptCertificateRegister(ui, input.registerDir))
        return std::nullopt;
    // The template first, so that a number is never taken for a document that cannot be made.
    const std::filesystem::path templateFile = templateInDataFolder(dataDir, TemplateFile);
    if (const auto problem = RtfReplace::templateProblem(templateFile)) {
        // When the template file is missing, the message also asks for the program to be updated.
        ui.error("Certificat Fiscal", *problem + (std::filesystem::exists(templateFile) ? "" : "\rActualizati programul!"));
        return std::nullopt;
    }

    collections::BalanceRules rules;
    rules.naturalPerson = true;
    // A household with NOTAX "DA" has its taxes suppressed in the balance.
    rules.suppressed = hh.text("NOTAX") == "DA";
    rules.bonus50 = settings.switches.bonus50;
    rules.reductionLegal = settings.switches.reductionLegal;
    // The balance is computed at the certificate's date for the fiscal year, with the household's
    // granted reductions.
    const auto balance = collections::computeBalance(dataDir, idgos, input.date, fiscalYear, rules,
                                                     collections::grantedReductions(dataDir, idgos, fiscalYear));

    // Everything the document shows is read before the number is taken: a register that
    // cannot be read ends the issue with nothing used.
    const std::string purpose = base::Squeeze(input.purpose);
    std::string property;
    // A property text typed by the user replaces the lines computed from the pages.
    if (input.property && !base::trim(*input.property).empty()) {
        property = base::Squeeze(*input.property);
    } else {
        for (const auto &line : propertyLines(dataDir, settings, idgos))
            property += (property.empty() ? "" : ", ") + line;
    }
    std::vector<std::string> details;
    // Parcels, buildings with their year and material, and vehicles are listed only when a
    // register was chosen.
    if (input.registerDir) {
        details = registerParcelLines(*input.registerDir, satul, rol, fiscalYear);
        for (const auto &b : buildings(dataDir, idgos))
            details.push_back(std::string(b.annex ? "Cladiri-anexe" : "Cladire") + " cu suprafata de "
                              + numberText(b.area) + " mp, an constructie " + std::to_string(b.year)
                              + " cod material " + materialText(b.material));
        for (auto &v : vehicleLines(dataDir, idgos))
            details.push_back(std::move(v));
    }
    // A single space keeps at least one [CAP2B] pair when there are no details.
    if (details.empty())
        details.push_back(" ");
    const auto claims = claimTableRows(certificateClaims(dataDir, balance));

    RtfReplace rtf;
    rtf.source = templateFile;
    const auto prefix = outputFolder / "Cert";
    // The output name is picked before the number, so a full folder ends the issue with no number
    // used.
    if (!rtf.pickOutputName(prefix)) {
        ui.error("Certificat Fiscal", noFreeOutputName(prefix));
        return std::nullopt;
    }

    // The document is written with its number inside the number's transaction: a document
    // that cannot be written stores nothing and uses no number. It takes its name after
    // the commit.
    storage::IniNumberCounter counter(storage::settingsIniPath(dataDir), "SERVER", "CFNR");
    storage::DocumentSeries series{dataDir, "certificate", "CF", counter,
                                   {{storage::tablePath(dataDir, "Jurnal.dbf"), "NR", "SERIA"}}};
    const storage::AuditedChange change{{storage::journal_op::DocumentStored, idgos, satul, rol, "CF", 0, input.stampDuty,
                                         "certificat fiscal: " + purpose},
                                        false};
    const int64_t number = storage::storeWithNextNumber(series, ui, change, [&](int64_t n, storage::JournalEntry &) {
        if (!rtf.beginDocument())
            throw std::runtime_error("Cannot read the template " + templateFile.string());
        rtf.addPair("[JUDET]", settings.text("JudetulLab"));
        rtf.addPair("[PRIMARIA]", settings.text("PrimariaLab"));
        rtf.addPair("[PRIMAR]", settings.text("PrimarLab"));
        rtf.addPair("[CUI]", settings.text("CUILab"));
        rtf.addPair("[CNP]", cnp);
        rtf.addPair("[DL]", salutation(cnp));
        rtf.addPair("[NUMEP]", hh.text("NUMEP"));
        rtf.addPair("[ADRESA]", hh.text("ADRESA"));
        rtf.addPair("[ROL]", rol);
        // n is the number the transaction is taking, written into the document before the commit.
        rtf.addPair("[CERTNR]", std::to_string(n));
        rtf.addPair("[CERTDATA]", input.date.toString());
        rtf.addPair("[CERENR]", input.requestNumber);
        rtf.addPair("[CEREDATA]", input.requestDate.toString());
        rtf.addPair("[CITIP]", input.idType);
        rtf.addPair("[CISERIA]", input.idSeries);
        rtf.addPair("[CINR]", input.idNumber);
        rtf.addPair("[SUP]", property);
        rtf.addPair("[SUPPOZ]", input.propertyLocality);
        rtf.addPair("[SERVESTE]", purpose);
        rtf.addPair("[TAXA]", input.stampDuty.toString());
        rtf.addPair("[CHITNR]", input.receiptNumber);
        rtf.addPair("[CHITDATA]", input.receiptDate.toString());
        for (const auto &d : details)
            rtf.addPair("[CAP2B]", d);
        // Claim rows are numbered from 1, so the first claim fills ".1.", ".DEN1.", ".C1.",
        // ".R1.", ".M1." and ".T1.".
        for (size_t i = 0; i < claims.size(); ++i) {
            const std::string k = std::to_string(i + 1);
            rtf.addPair("." + k + ".", k);
            rtf.addPair(".DEN" + k + ".", claims[i].grupa);
            rtf.addPair(".C" + k + ".", std::to_string(claims[i].current));
            rtf.addPair(".R" + k + ".", std::to_string(claims[i].arrears));
            rtf.addPair(".M" + k + ".", std::to_string(claims[i].increases));
            rtf.addPair(".T" + k + ".", claims[i].code);
        }
        // The rows after the last claim, up to CertificateClaimRows, are filled with "-"; with 3
        // claims, rows 4 and on get dashes.
        for (int k = static_cast<int>(claims.size()) + 1; k <= CertificateClaimRows; ++k) {
            const std::string t = std::to_string(k);
            for (const std::string p : {".", ".DEN", ".C", ".R", ".M", ".T"})
                rtf.addPair(p + t + ".", "-");
        }
        rtf.appendBody(1);
    });
    // The document is finished only after storeWithNextNumber returns.
    rtf.endDocument();

    // The settings the window remembers.
    base::IniFile ini(storage::settingsIniPath(dataDir));
    // The stamp duty, the register choice and the register folder are saved only after a
    // successful issue, for certificateDefaults to offer next time.
    ini.write("SERVER", "CFTAXAT", input.stampDuty.toString());
    ini.write("SERVER", "CFDINRA", input.registerDir ? "DA" : "NU");
    if (input.registerDir)
        ini.write("SERVER", "CALEVO2010", input.registerDir->string());
    if (!purpose.empty()) {
        // Returning nullopt leaves the file unchanged when the purpose is already listed;
        // otherwise it is added at the end followed by CRLF.
        base::folderFiles(dataDir)->update(PurposesFile, [&](const std::optional<std::string> &text) -> std::optional<std::string> {
            const std::vector<std::string> purposes = purposesOf(text.value_or(std::string()));
            if (std::find(purposes.begin(), purposes.end(), purpose) != purposes.end())
                return std::nullopt;
            return text.value_or(std::string()) + purpose + "\r\n";
        });
    }
    // The output is opened only after all the storing is done.
    rtf.openOutput(ui);
    return IssuedCertificate{number, rtf.destination};
}

} // namespace kadrela::documents
