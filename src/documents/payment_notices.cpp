/*
 * Produces the payment notices of one locality as one RTF document, with one copy of the template
 * per household whose balance total is positive. The selection is checked first. The locality's
 * households are read in roll order, filtered by a numeric roll interval when one is given, and
 * kept as bookmarks. The second pass reads each chosen household's Datorii, Debit and SoldCalc
 * rows, computes its balance, and fills the template's placeholders: single values, numbered
 * tax-group fields, and repeated fee, debit and detail lines. Registration numbers rise by one
 * only for each notice actually written.
 */
#include "documents/payment_notices.h"

#include "base/decimal.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "documents/doc_balance.h"
#include "documents/document_messages.h"
#include "documents/rtf_replace.h"
#include "documents/template_retouch.h"
#include "engine/database.h"
#include "engine/maintenance.h"
#include "storage/interaction.h"
#include "storage/localities.h"
#include "storage/progress_scope.h"
#include "storage/quoted_table.h"
#include "storage/settings_store.h"

#include <charconv>
#include <cmath>
#include <map>
#include <utility>

namespace kadrela::documents {

namespace {

// The title of the notices' error messages.
constexpr const char *NoticesTitle = "Instiintari de plata";

// A roll read as a number, as CAST(ROL AS FLOAT) reads it; empty for "12A", "" and the like.
std::optional<double> rollNumber(const std::string &rol)
{
    // The roll is trimmed first: " 17 " reads as 17, while "12A" and a roll of spaces are not
    // numbers.
    const std::string t = base::trim(rol);
    if (t.empty())
        return std::nullopt;
    // Text containing a comma is rejected even when Decimal parses it.
    const auto d = base::Decimal::fromString(t);
    if (!d || t.find(',') != std::string::npos)
        return std::nullopt;
    return d->toDouble();
}

// A missing date becomes empty text in the fee and debit lines.
std::string dateText(const std::optional<base::Date> &d) { return d ? d->toString() : std::string(); }

} // namespace

// The locality file comes first. Only when it lists no names are the distinct SATUL values of
// SoldCalc used, in sorted order.
std::vector<std::string> noticeLocalities(const std::filesystem::path &dataDir)
{
    std::vector<std::string> names = storage::readLocalityFile(dataDir);
    if (!names.empty())
        return names;
    engine::ResultSet rs = engine::Database().query("SELECT DISTINCT SATUL FROM " + storage::quotedTable(dataDir, "SoldCalc.dbf")
                                                    + " ORDER BY SATUL");
    for (rs.first(); !rs.eof(); rs.next())
        names.push_back(rs.text("SATUL"));
    return names;
}

// The roll bounds are truncated in place, so the caller and the later comparisons see whole
// numbers, for example 12.9 becomes 12. The checks stop at the first field found wrong.
bool validateNoticeSelection(storage::Interaction &ui, NoticeSelection &selection)
{
    selection.firstRoll = std::trunc(selection.firstRoll);
    selection.lastRoll = std::trunc(selection.lastRoll);
    if (base::trim(selection.locality).empty()) {
        ui.fieldProblem(NoticeLocalityField, "Nu aveti nici o localitate selectata!");
        return false;
    }
    // The window's fields: six digits for a roll, ten for the registration number.
    if (!(selection.firstRoll >= 0 && selection.firstRoll <= LargestRollNumber)) {
        ui.fieldProblem(NoticeFirstRollField, "Numar de ROL incorect!");
        return false;
    }
    // The negated range test also rejects a NaN bound, for which both comparisons are false.
    if (!(selection.lastRoll >= 0 && selection.lastRoll <= LargestRollNumber)) {
        ui.fieldProblem(NoticeLastRollField, "Numar de ROL incorect!");
        return false;
    }
    if (selection.firstNumber < 0 || selection.firstNumber > LargestRegistrationNumber) {
        ui.fieldProblem(NoticeNumberField, "Numar de inregistrare incorect!");
        return false;
    }
    // 0..0 passes the order check and is stopped next, while 0..1 passes both, meaning every roll.
    if (selection.lastRoll < selection.firstRoll) {
        ui.fieldProblem(NoticeFirstRollField, "Interval incorect!");
        return false;
    }
    // A last roll of 0 means no interval was chosen.
    if (selection.lastRoll == 0) {
        ui.fieldProblem(NoticeLastRollField, "Nu ati ales intervalul!");
        return false;
    }
    return true;
}

// The template and the output name are checked before any table is read, and each failure shows
// its message and gives no run.
std::optional<NoticeRun> generatePaymentNotices(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                                const std::filesystem::path &applicationFolder,
                                                const storage::SettingsStore &settings, int fiscalYear,
                                                const NoticeSelection &selection)
{
    const std::filesystem::path templateFile = templateInDataFolder(dataDir, "Instiintare.rtf");
    if (!std::filesystem::exists(templateFile)) {
        ui.error(NoticesTitle, "Va lipseste fisierul " + templateFile.string() + " !\r" + std::string(UpdateProgramHint));
        return std::nullopt;
    }
    if (const auto problem = RtfReplace::templateProblem(templateFile)) {
        ui.error(NoticesTitle, *problem);
        return std::nullopt;
    }
    RtfReplace rtf;
    rtf.source = templateFile;
    // The output name is picked from the Instiintare prefix in the application folder; the message
    // for a failure says that every numbered name is held by an open document.
    if (!rtf.pickOutputName(applicationFolder / "Instiintare")) {
        ui.error(NoticesTitle, noFreeOutputName(applicationFolder / "Instiintare"));
        return std::nullopt;
    }
    if (!rtf.beginDocument()) {
        ui.error(NoticesTitle, "Modelul " + templateFile.string() + " este gol!");
        return std::nullopt;
    }

    // Household by household through the index files, however large the locality: its
    // notices hold one household's rows at a time, never the town's tables.
    const engine::KeyedReads keyedReads;
    engine::Database db;
    // Households match the locality by exact SATUL, and the notices follow this ROL order.
    engine::ResultSet households = db.query("SELECT ROL, IDGOS, NUMEP, CNP, TIP, NOTAX FROM "
                                            + storage::quotedTable(dataDir, "Gospodar.dbf") + " WHERE SATUL="
                                            + base::quoteSql(selection.locality) + " ORDER BY ROL");
    // The interval applies when the first and the last roll number together exceed 1 (so
    // 0..1 is every roll and 1..1 is roll 1), to the roll read as a number, never as text.
    const bool interval = selection.firstRoll + selection.lastRoll > 1;
    std::vector<engine::Bookmark> chosen;
    NoticeRun run;
    // Bookmarks let the second pass return to the chosen rows without running the query again.
    for (households.first(); !households.eof(); households.next()) {
        if (interval) {
            const auto n = rollNumber(households.text("ROL"));
            // With interval 5..10, "7" is kept and "12" is skipped, while "12A" is kept and
            // counted in nonNumericRolls.
            if (n && (*n < selection.firstRoll || *n > selection.lastRoll))
                continue;
            if (!n)
                ++run.nonNumericRolls;
        }
        chosen.push_back(households.bookmark());
    }
    if (chosen.empty()) {
        ui.error("Listare Formular", "Nu exista nici un ROL in conditiile alese!");
        return std::nullopt;
    }
    // This counts households chosen, not notices written, which can be fewer.
    run.households = static_cast<int>(chosen.size());

    // One household's Datorii records, read once through the index of Datorii (a locality's
    // notices read only its households' records): the fee lines of its balance, and the
    // patrimony details of the locality's rows, GRUPA -> lines.
    struct HouseholdRows {
        DocBalanceRows balance;
        std::map<std::string, std::vector<std::string>> details;
    };
    // One statement text is run for each household with two parameters, the locality and the
    // IDGOS. TAXA evaluates the fee condition on each row, and DINSAT tells whether the row
    // belongs to the selected locality.
    const std::string datoriiRows = std::string("SELECT ") + FeeColumns + ", CANT, UM, " + feeCondition()
                                    + " AS TAXA, SATUL=? AS DINSAT FROM " + storage::quotedTable(dataDir, "Datorii.dbf")
                                    + " WHERE IDGOS=?";
    // Only a boolean true counts; a null or a non-boolean value counts as false.
    const auto isTrue = [](const engine::Value &v) { return v.isBoolean() && v.asBoolean(); };
    const auto rowsOf = [&](int64_t idgos) {
        HouseholdRows h;
        engine::ResultSet rows = db.query(datoriiRows, {engine::Value::text(selection.locality),
                                                        engine::Value::number(static_cast<double>(idgos))});
        for (rows.first(); !rows.eof(); rows.next()) {
            // Fee lines come from every row meeting the condition, whatever its locality. Detail
            // lines come only from the selected locality's rows with a positive CANT.
            if (isTrue(rows.value("TAXA")))
                h.balance.fees.push_back(feeLineOf(rows));
            const double cant = rows.number("CANT");
            if (!isTrue(rows.value("DINSAT")) || !(cant > 0))
                continue;
            // Each detail line is DENUM, three spaces, a colon, the quantity as decimal text, UM
            // with no space before it, and a semicolon.
            h.details[rows.text("GRUPA")].push_back(rows.text("DENUM") + "   : "
                                                    + base::Decimal::fromDouble(cant).toString() + rows.text("UM")
                                                    + ";");
        }
        // The Debit and SoldCalc rows are read for this household only, after its Datorii rows.
        readDebitAndTaxRows(dataDir, idgos, h.balance);
        return h;
    };

    const std::string county = settings.text("JudetulLab");
    const std::string townHall = settings.text("PrimariaLab");
    const std::string fiscalCode = settings.text("CUILab");
    const std::string registrationDate = selection.registrationDate.toString();
    // The number advances only when a notice is written, so skipped households use no number.
    int64_t number = selection.firstNumber;
    run.output = rtf.destination;
    run.firstNumber = selection.firstNumber;

    {
        const storage::ProgressScope progress(ui, "Generare Instiintari...");
        ui.progressSetMaximum(static_cast<int>(chosen.size()));
        for (const auto &mark : chosen) {
            ui.progressStep();
            households.gotoBookmark(mark);
            // IDGOS is read as a number and rounded to the nearest integer.
            const int64_t idgos = static_cast<int64_t>(std::llround(households.number("IDGOS")));
            const bool natural = households.text("TIP") == "FIZICA";
            const bool noTax = households.text("NOTAX") == "DA";
            DocBalanceOptions options;
            options.naturalPerson = natural;
            options.noReduction = selection.noReduction;
            // Increases are switched off by the household's NOTAX or by the selection. The
            // reduction is switched off only by the selection.
            options.noIncreases = noTax || selection.noIncreases;
            const HouseholdRows rows = rowsOf(idgos);
            const DocBalanceResult balance = DocBalanceOf(rows.balance, fiscalYear, options, selection.calculationDate);
            // A household with a zero or negative total gets no notice and no number.
            if (balance.total <= 0)
                continue;
            // A page break goes before every notice except the first.
            if (run.notices > 0)
                rtf.appendPageBreak();
            ++run.notices;

            rtf.addPair("[Judet]", county);
            rtf.addPair("[PRIMARIA]", townHall);
            rtf.addPair("[Nr]", std::to_string(number));
            rtf.addPair("[Data]", registrationDate);
            rtf.addPair("[CUI]", fiscalCode);
            rtf.addPair("[NumeP]", households.text("NUMEP"));
            rtf.addPair("[CNP]", households.text("CNP"));
            rtf.addPair("[TIPCNP]", natural ? "C.N.P." : "C.F.");
            rtf.addPair("[ROL]", households.text("ROL"));
            rtf.addPair("[Localitate]", selection.locality);
            rtf.addPair("[Total]", std::to_string(balance.total));
            // With first number 100 and three notices written, the notices carry 100, 101 and 102,
            // lastNumber is 102 and number ends at 103.
            run.lastNumber = number;
            ++number;

            const auto &details = rows.details;
            int p = 0;
            for (const TaxGroupLine &t : balance.taxes) {
                // The placeholders are numbered from 1 in the order of balance.taxes, so the
                // second group fills [GRUPA2], [SOLD2] and the rest.
                const std::string n = std::to_string(++p);
                // A credit is shown only as SOLD. For RAM1 -50 and CUR1 20 the sum is -30, so SOLD
                // is 30 and REST and CURENT are 0. Otherwise SOLD is 0 and REST and CURENT take
                // RAM1 and CUR1 as they are.
                const bool credit = t.RAM1 + t.CUR1 < 0;
                rtf.addPair("[GRUPA" + n + "]", t.GRUPA);
                rtf.addPair("[SOLD" + n + "]", credit ? std::to_string(-(t.RAM1 + t.CUR1)) : "0");
                rtf.addPair("[REST" + n + "]", credit ? "0" : std::to_string(t.RAM1));
                rtf.addPair("[CURENT" + n + "]", credit ? "0" : std::to_string(t.CUR1));
                // Only the household's NOTAX forces the penalty shown to 0 here; the selection's
                // switch acts only through the balance options.
                rtf.addPair("[PENAL" + n + "]", noTax ? "0" : std::to_string(t.MAJOR1));
                rtf.addPair("[TOTAL" + n + "]", std::to_string(t.DEPLATA));
                const auto it = details.find(t.GRUPA);
                // Each detail line adds the same placeholder again; a group without detail lines
                // gets "- - -".
                if (it == details.end() || it->second.empty()) {
                    rtf.addPair("[Detalii" + n + "]", "- - -");
                } else {
                    for (const auto &line : it->second)
                        rtf.addPair("[Detalii" + n + "]", line);
                }
            }

            bool anyFee = false;
            // Only fees with a nonzero amount to pay are listed. The text is escaped, but the tab
            // and the rest are added as raw RTF, so \tab stays a control word.
            for (const FeeLine &f : balance.fees) {
                if (f.DEPLATA == 0)
                    continue;
                anyFee = true;
                rtf.addRtfPair("[Taxe]", RtfReplace::escapeValue(f.DENUM + " " + f.DOCJUS + " din " + dateText(f.DINDATA))
                                             + "  : \\tab " + std::to_string(f.DEPLATA) + " lei.");
            }
            // With no fee to list, the placeholder still gets a single " - ".
            if (!anyFee)
                rtf.addPair("[Taxe]", " - ");

            bool anyDebit = false;
            // Debits follow the same rule as fees: only nonzero amounts to pay are listed, each
            // with its arrears, increase and total.
            for (const DebitLine &d : balance.debits) {
                if (d.DEPLATA == 0)
                    continue;
                anyDebit = true;
                rtf.addRtfPair("[DEBITE]", RtfReplace::escapeValue(d.DENUM + " " + d.DOCJUS + " / " + dateText(d.DINDATA))
                                               + "  : \\tab restanta : " + std::to_string(d.SUMAC)
                                               + "\\tab majorari : " + std::to_string(d.MAJOR) + "\\tab total :"
                                               + std::to_string(d.DEPLATA) + " lei.");
            }
            if (!anyDebit)
                rtf.addPair("[Debite]", " - ");

            rtf.appendBody(1);
        }
    }
    // The document is closed and opened once, after the loop. The run is returned even when no
    // household had a positive total and run.notices is 0.
    rtf.endDocument();
    rtf.openOutput(ui);
    return run;
}

} // namespace kadrela::documents
