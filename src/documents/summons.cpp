/*
 * Issues, prints, lists, confirms and cancels summonses, whose headers live in Somatii.dbf, their
 * lines in SomDet.dbf and their households in Gospodar.dbf. Issuing computes the household's
 * balance, turns it into lines with summonsLines, refuses when an unresolved summons exists or the
 * template is unfit, then stores header and lines under the next document number through
 * storeWithNextNumber and may print. Printing fills Titlu.rtf in whole mode with settings,
 * household and line values, padding unused rows with "  -". Confirmation and cancellation check
 * their input, then update the header inside recordChange so the journal records them. Dates are
 * stored as day numbers, amounts as whole numbers.
 */
#include "documents/summons.h"

#include "base/cp1250.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "collections/increase.h"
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
#include "storage/templates/rtf_templates.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

namespace kadrela::documents {

namespace {

constexpr const char *IssueTitle = "Adaugare Somatie si Titlu";
constexpr const char *NothingTitle = "Somatie - Titlu";
constexpr const char *ConfirmTitle = "Confirmare Somatie";
constexpr const char *CancelTitle = "Anulare Somatie";
constexpr const char *TemplateFile = "Titlu.rtf";

// Numeric fields come back as floating values; llround takes the nearest whole number, so a stored
// 12.9999 reads as 13 rather than being cut to 12.
int64_t whole(const engine::ResultSet &rs, const char *field)
{
    return static_cast<int64_t>(std::llround(rs.number(field)));
}

// Date fields hold day numbers, read through whole() and narrowed to 32 bits.
base::Date dayOf(const engine::ResultSet &rs, const char *field)
{
    return base::Date::fromDayNumber(static_cast<int32_t>(whole(rs, field)));
}

struct SummonsRow {
    int64_t idsom = 0, idgos = 0, nr = 0, suma = 0;
    base::Date dindata;
    std::string anulat;
};

// nullopt when no row has this IDSOM; with several rows the first one is used.
std::optional<SummonsRow> readSummons(const std::filesystem::path &dataDir, int64_t idsom)
{
    auto rs = engine::Database().query("SELECT * FROM " + storage::quotedTable(dataDir, "Somatii.dbf")
                                       + " WHERE IDSOM=" + std::to_string(idsom));
    if (rs.isEmpty())
        return std::nullopt;
    rs.first();
    SummonsRow r;
    r.idsom = idsom;
    r.idgos = whole(rs, "IDGOS");
    r.nr = whole(rs, "NR");
    r.suma = whole(rs, "SUMA");
    r.dindata = dayOf(rs, "DINDATA");
    r.anulat = rs.text("ANULAT");
    return r;
}

struct HouseholdRow {
    std::string satul, rol, numep, cnp, adresa, tip, notax;
};

// nullopt when no household has this IDGOS; with several rows the first one is used.
std::optional<HouseholdRow> readHousehold(const std::filesystem::path &dataDir, int64_t idgos)
{
    auto rs = engine::Database().query("SELECT * FROM " + storage::quotedTable(dataDir, "Gospodar.dbf")
                                       + " WHERE IDGOS=" + std::to_string(idgos));
    if (rs.isEmpty())
        return std::nullopt;
    rs.first();
    return HouseholdRow{rs.text("SATUL"), rs.text("ROL"),  rs.text("NUMEP"), rs.text("CNP"),
                        rs.text("ADRESA"), rs.text("TIP"), rs.text("NOTAX")};
}

// A change of one summons (Somatii.dbf) as the journal tells it: the household named, not held.
storage::AuditedChange summonsChange(const std::filesystem::path &dataDir, const char *operation, int64_t idgos,
                                     int64_t nr, std::optional<base::Decimal> amount, const std::string &details)
{
    // A missing household leaves the village and ROL of the journal entry empty instead of failing
    // the change.
    const auto h = readHousehold(dataDir, idgos);
    return {{operation, idgos, h ? h->satul : "", h ? h->rol : "", "SOMATIE", nr, amount, details},
            false,
            {storage::tablePath(dataDir, "Somatii.dbf")}};
}

// Counts code page 1250 bytes, one per letter, so "ş" (two bytes in UTF-8) counts once.
size_t characters(const std::string &utf8) { return base::utf8ToCp1250(utf8).size(); }

} // namespace

// Each tax group gives up to three lines: arrears and leftover accessories dated the last day of
// the previous year, then each overdue instalment at its due date. Each claim gives one line,
// dropped when its total is zero.
std::vector<SummonsLine> summonsLines(const collections::Balance &balance, base::Date today, int fiscalYear,
                                      bool suppressed)
{
    using namespace collections;
    std::vector<SummonsLine> out;
    const base::Date endOfLastYear = *base::Date::fromYmd(fiscalYear - 1, 12, 31);
    // Overdue only strictly after the due day; on the due day itself no increase is reckoned and
    // no instalment line is written.
    const bool firstOverdue = today > firstDue(fiscalYear);
    const bool secondOverdue = today > secondDue(fiscalYear);
    for (const TaxGroupRow &row : balance.taxes) {
        // The unpaid parts of the two instalments as the cashier's desk reckons them; a
        // credit left over after the arrears lessens the first, then the second.
        const Instalments split = splitInstalments(row.suma, row.cur1);
        int64_t first = split.unpaidFirst;
        // A negative unpaid second part is clamped to 0.
        int64_t second = std::max<int64_t>(split.unpaidSecond, 0);
        // Example: first 100, second 80, RAM1 -150 gives credit 150; the first drops to 0, leaving
        // credit 50, and the second drops to 30.
        int64_t credit = row.ram1 < 0 ? -row.ram1 : 0;
        const int64_t fromFirst = std::min(credit, first);
        first -= fromFirst;
        credit -= fromFirst;
        second -= std::min(credit, second);

        int64_t inc1 = 0, inc2 = 0;
        // Increases are reckoned on the parts left after the credit, from each due date to today.
        if (firstOverdue)
            inc1 = CalcMajorare(first, firstDue(fiscalYear), today, suppressed);
        if (secondOverdue)
            inc2 = CalcMajorare(second, secondDue(fiscalYear), today, suppressed);
        const int64_t arrears = std::max<int64_t>(row.ram1, 0);
        // The accessories not explained by this year's increases stay on the arrears line: MAJOR1
        // 50, inc1 10, inc2 5 gives 35 there.
        const int64_t acc = row.major1 - inc1 - inc2;
        // A negative RAM1 counts as no arrears here, its credit having been spent above.
        if (arrears + acc > 0)
            out.push_back({row.grupa, endOfLastYear, arrears, 0, acc, ""});
        if (firstOverdue && first > 0)
            out.push_back({row.grupa, firstDue(fiscalYear), 0, first, inc1, ""});
        if (secondOverdue && second > 0)
            out.push_back({row.grupa, secondDue(fiscalYear), 0, second, inc2, ""});
    }
    for (const ClaimRow &c : balance.claims) {
        // A claim without a date takes today; its current part is the amount less the reduction,
        // and REST goes in as arrears.
        SummonsLine line{c.grupa, c.dindata.value_or(today), c.rest, c.suma - c.reduc, 0, c.docjus};
        if (line.total() != 0)
            out.push_back(std::move(line));
    }
    return out;
}

// Throws when the household is missing; the rules come from its TIP ("FIZICA") and NOTAX ("DA")
// and from the settings switches.
collections::Balance householdBalance(const std::filesystem::path &dataDir, const storage::SettingsStore &settings,
                                      int64_t idgos, base::Date day, int fiscalYear)
{
    const auto h = readHousehold(dataDir, idgos);
    if (!h)
        throw std::runtime_error("Nu exista gospodaria cu IDGOS " + std::to_string(idgos) + "!");
    collections::BalanceRules rules;
    rules.naturalPerson = h->tip == "FIZICA";
    rules.suppressed = h->notax == "DA";
    rules.bonus50 = settings.switches.bonus50;
    rules.reductionLegal = settings.switches.reductionLegal;
    return collections::computeBalance(dataDir, idgos, day, fiscalYear, rules,
                                       collections::grantedReductions(dataDir, idgos, fiscalYear));
}

// A summons is open when not cancelled and its confirmation day number is above 1000; issueSummons
// stores DATACONF 0, so a new summons does not count until confirmed.
std::optional<OpenSummons> openSummons(const std::filesystem::path &dataDir, int64_t idgos)
{
    auto rs = engine::Database().query("SELECT * FROM " + storage::quotedTable(dataDir, "Somatii.dbf") + " WHERE IDGOS="
                                       + std::to_string(idgos) + " AND ANULAT<>\"DA\" AND DATACONF > 1000");
    if (rs.isEmpty())
        return std::nullopt;
    rs.first();
    return OpenSummons{whole(rs, "NR"), dayOf(rs, "DINDATA")};
}

// Up to SummonsFormRows lines pass without asking; more asks the user, with No as the default
// answer.
bool approveSummonsLines(storage::Interaction &ui, const std::vector<SummonsLine> &lines)
{
    if (lines.size() <= SummonsFormRows)
        return true;
    return ui.message("Somatie - Titlu",
                      "Pe formular incap maxim 20 linii!\rDvs. aveti " + std::to_string(lines.size())
                          + " linii!\rContinuati?",
                      storage::ButtonsDaNu | storage::DefaultNu, storage::KindWarning)
           == storage::ResultDa;
}

namespace {

// Titlu.rtf, its default written first when missing; a template missing or unfit is a
// message naming it.
bool templateFit(storage::Interaction &ui, const std::filesystem::path &dataDir)
{
    // A default template is written first when the file is missing; when it still does not exist
    // afterwards the message adds a hint to update the program.
    const std::filesystem::path file = templateInDataFolder(dataDir, TemplateFile);
    const auto problem = RtfReplace::templateProblem(file);
    if (problem)
        ui.error(NothingTitle, *problem + (std::filesystem::exists(file) ? "" : "\rActualizati programul!"));
    return !problem;
}

} // namespace

std::optional<int64_t> issueSummons(storage::Interaction &ui, const SummonsRequest &request)
{
    const auto &dataDir = request.dataDir;
    const auto h = readHousehold(dataDir, request.idgos);
    if (!h)
        throw std::runtime_error("Nu exista gospodaria cu IDGOS " + std::to_string(request.idgos) + "!");
    // Only one unresolved summons per household: another one is refused with its number and date.
    if (const auto open = openSummons(dataDir, request.idgos)) {
        ui.error(IssueTitle, "La acest ROL mai este Somatia " + std::to_string(open->nr) + " / "
                                 + open->dindata.toString() + " nesolutionata!");
        return std::nullopt;
    }
    const auto balance = householdBalance(dataDir, request.settings, request.idgos, request.today, request.fiscalYear);
    const auto lines = summonsLines(balance, request.today, request.fiscalYear, h->notax == "DA");
    if (lines.empty()) {
        ui.error(NothingTitle, "Nu exista restante la acest ROL!");
        return std::nullopt;
    }
    // A caller may supply its own approval instead of the question shown to the user.
    const bool approved = request.approve ? request.approve(lines) : approveSummonsLines(ui, lines);
    if (!approved)
        return std::nullopt;
    // The total stored in SUMA is the sum of all line totals.
    int64_t total = 0;
    for (const auto &l : lines)
        total += l.total();

    // The template first, so that a summons is never stored without a document to print.
    if (!templateFit(ui, dataDir))
        return std::nullopt;

    const engine::Database db;
    // Document numbers come from the counter kept under SERVER/IDSOM in the settings ini; the
    // series also names NR of Somatii.dbf and IDSOM of SomDet.dbf.
    storage::IniNumberCounter counter(storage::settingsIniPath(dataDir), "SERVER", "IDSOM");
    storage::DocumentSeries series{dataDir,
                                   "somatii",
                                   "",
                                   counter,
                                   {{storage::tablePath(dataDir, "Somatii.dbf"), "NR", ""},
                                    {storage::tablePath(dataDir, "SomDet.dbf"), "IDSOM", ""}}};
    const std::string id = std::to_string(request.idgos);
    const storage::AuditedChange change{{storage::journal_op::DocumentStored, request.idgos, h->satul, h->rol, "SOMATIE",
                                         0, base::Decimal::fromInt(total),
                                         "somatie " + std::to_string(lines.size()) + " linii"},
                                        false};
    // The number handed to the callback serves as both IDSOM and NR, so a summons's number equals
    // its id.
    const int64_t idsom = storage::storeWithNextNumber(series, ui, change, [&](int64_t number, storage::JournalEntry &) {
        const std::string n = std::to_string(number);
        db.execute("INSERT INTO " + storage::quotedTable(dataDir, "Somatii.dbf")
                   + " (IDSOM, IDGOS, NR, DINDATA, SUMA, DATACONF, ANULAT, OBS, TIPCONF) VALUES (" + n + ", " + id
                   + ", " + n + ", " + std::to_string(request.today.dayNumber()) + ", " + std::to_string(total)
                   + ", 0, \"NU\", \"\", \"\")");
        for (const auto &l : lines)
            db.execute("INSERT INTO " + storage::quotedTable(dataDir, "SomDet.dbf")
                       + " (IDSOM, IDGOS, GRUPA, TERMEN, RAMASITA, CURENT, ACCESORII, DOCJUS) VALUES (" + n + ", " + id
                       + ", " + base::quoteSql(l.grupa) + ", " + std::to_string(l.termen.dayNumber()) + ", "
                       + std::to_string(l.ramasita) + ", " + std::to_string(l.curent) + ", "
                       + std::to_string(l.accesorii) + ", " + base::quoteSql(l.docjus) + ")");
    });
    // The id is returned whether or not printing produced a file.
    if (request.print)
        printSummons(ui, dataDir, request.applicationFolder, request.settings, request.user, idsom);
    return idsom;
}

// Lines come back in the order the query yields them.
std::vector<SummonsLine> storedSummonsLines(const std::filesystem::path &dataDir, int64_t idsom)
{
    auto rs = engine::Database().query("SELECT * FROM " + storage::quotedTable(dataDir, "SomDet.dbf")
                                       + " WHERE IDSOM=" + std::to_string(idsom));
    std::vector<SummonsLine> out;
    for (rs.first(); !rs.eof(); rs.next())
        out.push_back({rs.text("GRUPA"), dayOf(rs, "TERMEN"), whole(rs, "RAMASITA"), whole(rs, "CURENT"),
                       whole(rs, "ACCESORII"), rs.text("DOCJUS")});
    return out;
}

std::optional<std::filesystem::path> printSummons(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                                  const std::filesystem::path &applicationFolder,
                                                  const storage::SettingsStore &settings, const std::string &user,
                                                  int64_t idsom)
{
    // nullopt, with no message, when the summons does not exist.
    const auto summons = readSummons(dataDir, idsom);
    if (!summons)
        return std::nullopt;
    if (!templateFit(ui, dataDir))
        return std::nullopt;
    RtfReplace rtf;
    rtf.source = dataDir / TemplateFile;
    const auto prefix = applicationFolder / "SomTit";
    // The output is SomTit0.rtf .. SomTit999.rtf in the application folder; when every name is in
    // use the user is told and nothing is written.
    if (!rtf.pickOutputName(prefix)) {
        ui.error(NothingTitle, noFreeOutputName(prefix));
        return std::nullopt;
    }
    rtf.addPair("[JUDET]", settings.text("JudetulLab"));
    rtf.addPair("[COMUNA]", settings.text("LocalitateaLab"));
    rtf.addPair("[CUI]", settings.text("CUILab"));
    rtf.addPair("[PRIMAR]", settings.text("PrimarLab"));
    rtf.addPair("[INTOCMIT]", user);
    rtf.addPair("[NR]", std::to_string(summons->nr));
    rtf.addPair("[DATA]", summons->dindata.toString());
    const auto h = readHousehold(dataDir, summons->idgos).value_or(HouseholdRow{});
    rtf.addPair("[NUMEP]", h.numep);
    rtf.addPair("[CNP]", h.cnp);
    rtf.addPair("[ROL]", h.rol);
    rtf.addPair("[SAT]", h.satul);
    rtf.addPair("[ADRESA]", h.adresa);

    const auto lines = storedSummonsLines(dataDir, idsom);
    int64_t tr = 0, td = 0, ta = 0;
    // The template offers 30 detail rows and 20 group rows; slots beyond the lines get "  -" so no
    // placeholder is left in the output.
    constexpr int DetailRows = 30, GroupRows = 20;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto &l = lines[i];
        const std::string k = std::to_string(i + 1);
        // The row's label is the trimmed group followed by its supporting document.
        rtf.addPair("[NA" + k + "]", base::trim(l.grupa) + " " + l.docjus);
        rtf.addPair("[DS" + k + "]", l.termen.toString());
        rtf.addPair("[R" + k + "]", std::to_string(l.ramasita));
        rtf.addPair("[D" + k + "]", std::to_string(l.curent));
        rtf.addPair("[A" + k + "]", std::to_string(l.accesorii));
        rtf.addPair("[T" + k + "]", std::to_string(l.total()));
        tr += l.ramasita;
        td += l.curent;
        ta += l.accesorii;
    }
    // Example: with 3 lines, rows 4..30 get "  -" for all six columns; with more than 30 lines
    // this loop adds nothing.
    for (int k = static_cast<int>(lines.size()) + 1; k <= DetailRows; ++k)
        for (const char *p : {"[NA", "[DS", "[R", "[D", "[A", "[T"})
            rtf.addPair(p + std::to_string(k) + "]", "  -");
    rtf.addPair("[TR]", std::to_string(tr));
    rtf.addPair("[TD]", std::to_string(td));
    rtf.addPair("[TA]", std::to_string(ta));
    rtf.addPair("[TT]", std::to_string(tr + td + ta));

    // The groups, ascending as GROUP BY gives them.
    struct Sums {
        int64_t r = 0, d = 0, a = 0;
    };
    // std::map keeps the groups in ascending byte order of their names.
    std::map<std::string, Sums> groups;
    for (const auto &l : lines) {
        auto &s = groups[l.grupa];
        s.r += l.ramasita;
        s.d += l.curent;
        s.a += l.accesorii;
    }
    int k = 0;
    for (const auto &[grupa, s] : groups) {
        const std::string n = std::to_string(++k);
        rtf.addPair("[NO" + n + "]", grupa);
        rtf.addPair("[RM" + n + "]", std::to_string(s.r));
        rtf.addPair("[DC" + n + "]", std::to_string(s.d));
        rtf.addPair("[AC" + n + "]", std::to_string(s.a));
        rtf.addPair("[TO" + n + "]", std::to_string(s.r + s.d + s.a));
    }
    // After the loop k holds the number of groups, so padding starts at the next row: with 2
    // groups, rows 3..20.
    for (++k; k <= GroupRows; ++k)
        for (const char *p : {"[NO", "[RM", "[DC", "[AC", "[TO"})
            rtf.addPair(p + std::to_string(k) + "]", "  -");
    // Lines before the first one holding "JUDE" are copied unchanged, so the template's header is
    // never searched.
    rtf.fillWholeTemplate("JUDE");
    rtf.openOutput(ui);
    // The path of the written file, also opened for the user above.
    return rtf.destination;
}

// The sort key is upper-cased and looked up in a fixed map, so only the listed columns reach ORDER
// BY; an empty key sorts by name then number, an unknown key throws std::invalid_argument.
engine::ResultSet listSummonses(const std::filesystem::path &dataDir, const std::string &orderBy)
{
    static const std::map<std::string, std::string> fields{
        {"", "B.NUMEP, A.NR"},  {"NUMEP", "B.NUMEP"},     {"ROL", "B.ROL"},         {"CNP", "B.CNP"},
        {"SATUL", "B.SATUL"},   {"NR", "A.NR"},           {"DINDATA", "A.DINDATA"}, {"ANULAT", "A.ANULAT"},
        {"OBS", "A.OBS"},       {"SUMA", "A.SUMA"},       {"DATACONF", "A.DATACONF"}, {"TIPCONF", "A.TIPCONF"},
        {"ADRESA", "B.ADRESA"}, {"TIP", "B.TIP"},         {"IDSOM", "A.IDSOM"}};
    const auto field = fields.find(base::upperRomanian(orderBy));
    if (field == fields.end())
        throw std::invalid_argument("Nu se poate ordona dupa " + orderBy);
    return engine::Database().query(
        "SELECT A.IDSOM, A.IDGOS, A.NR, A.DINDATA, A.SUMA, A.DATACONF, A.ANULAT, A.OBS, A.TIPCONF, "
        "B.NUMEP, B.CNP, B.SATUL, B.ADRESA, B.TIP, B.ROL FROM "
        + storage::quotedTable(dataDir, "Somatii.dbf") + " A, " + storage::quotedTable(dataDir, "Gospodar.dbf")
        + " B WHERE A.IDGOS=B.IDGOS ORDER BY " + field->second);
}

// No id, or an id with no row, gives the same message asking to choose a summons.
bool confirmSummons(storage::Interaction &ui, const std::filesystem::path &dataDir, std::optional<int64_t> idsom,
                    base::Date date, const std::string &kind)
{
    const auto summons = idsom ? readSummons(dataDir, *idsom) : std::nullopt;
    if (!summons) {
        ui.error(ConfirmTitle, "Alegeti mai intai o somatie!");
        return false;
    }
    // The confirmation must come at least two days after issue: issued on day D, D+1 is refused
    // and D+2 accepted.
    if (date < summons->dindata.addDays(2)) {
        ui.fieldProblem(ConfirmationDateField, "Data Confirmarii ese incorecta!");
        return false;
    }
    // The kind is compared exactly, so "posta" in small letters is refused.
    if (kind != "POSTA" && kind != "INTERNET") {
        ui.fieldProblem(ConfirmationKindField, "Modul de confirmare este POSTA sau INTERNET!");
        return false;
    }
    // The journal entry names the household and number, with no amount, and the date and kind in
    // its details.
    storage::recordChange(dataDir,
                          summonsChange(dataDir, "Confirmare somatie", summons->idgos, summons->nr, std::nullopt,
                                        "confirmata " + date.toString() + " " + kind),
                          [&](storage::JournalEntry &) {
                              engine::Database().execute("UPDATE " + storage::quotedTable(dataDir, "Somatii.dbf") + " SET DATACONF="
                                                         + std::to_string(date.dayNumber()) + ", TIPCONF="
                                                         + base::quoteSql(kind)
                                                         + " WHERE IDSOM=" + std::to_string(summons->idsom));
                              return true;
                          });
    return true;
}

// Trims the text and collapses each run of spaces to one: "nu   mai" becomes "nu mai"; other
// whitespace is kept.
std::string normalizedReason(const std::string &text)
{
    std::string out;
    for (char c : base::trim(text)) {
        if (c == ' ' && !out.empty() && out.back() == ' ')
            continue;
        out += c;
    }
    return out;
}

bool cancelSummons(storage::Interaction &ui, const std::filesystem::path &dataDir, std::optional<int64_t> idsom,
                   const std::string &reason)
{
    // No id, or an id with no row, gives the same message; an already cancelled summons may be
    // cancelled again.
    const auto summons = idsom ? readSummons(dataDir, *idsom) : std::nullopt;
    if (!summons) {
        ui.error(CancelTitle, "Nu aveti ce anula!");
        return false;
    }
    const std::string motiv = normalizedReason(reason);
    // After normalizing, the reason needs at least three characters and at most ReasonWidth.
    if (characters(motiv) <= 2) {
        ui.fieldProblem(ReasonField, "Lipseste motivul!");
        return false;
    }
    if (characters(motiv) > ReasonWidth) {
        ui.fieldProblem(ReasonField, "Motivul anularii are cel mult " + std::to_string(ReasonWidth) + " de caractere!");
        return false;
    }
    storage::recordChange(dataDir,
                          summonsChange(dataDir, storage::journal_op::DocumentCancelled, summons->idgos, summons->nr,
                                        base::Decimal::fromInt(summons->suma), summons->anulat + " -> DA: " + motiv),
                          [&](storage::JournalEntry &) {
                              // The normalized reason is stored in OBS, where summonsReasons reads
                              // it back.
                              engine::Database().execute("UPDATE " + storage::quotedTable(dataDir, "Somatii.dbf")
                                                         + " SET ANULAT=\"DA\", OBS=" + base::quoteSql(motiv)
                                                         + " WHERE IDSOM=" + std::to_string(summons->idsom));
                              return true;
                          });
    return true;
}

// The distinct non-empty reasons stored so far, sorted by the query.
std::vector<std::string> summonsReasons(const std::filesystem::path &dataDir)
{
    auto rs = engine::Database().query("SELECT DISTINCT OBS FROM " + storage::quotedTable(dataDir, "Somatii.dbf") + " ORDER BY OBS");
    std::vector<std::string> out;
    for (rs.first(); !rs.eof(); rs.next())
        if (!rs.text("OBS").empty())
            out.push_back(rs.text("OBS"));
    return out;
}

} // namespace kadrela::documents
