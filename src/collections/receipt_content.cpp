// The receipt's content read from the stored document's lines.

#include "collections/receipt_content.h"

#include "base/sql_quote.h"
#include "base/text.h"
#include "collections/lei.h"
#include "engine/database.h"
#include "storage/interaction.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <cstdlib>
#include <map>
#include <tuple>

namespace kadrela::collections {

TownHall TownHall::load(const std::filesystem::path &dataDir)
{
    // Each field is one named text of the data folder's settings.
    storage::SettingsStore settings;
    settings.load(dataDir);
    return TownHall{settings.text("JudetulLab"), settings.text("PrimariaLab"), settings.text("CUILab"),
                    settings.text("LocalitateaLab")};
}

// The totals are a ReceiptLine of the column sums, so total() gives the grand total by the same
// rule as for one line; claim and code stay empty.
ReceiptLine ReceiptContent::totals() const
{
    ReceiptLine t;
    for (const auto &l : lines) {
        t.current += l.current;
        t.arrears += l.arrears;
        t.increases += l.increases;
        t.reduction += l.reduction;
    }
    return t;
}

bool ReceiptContent::sealNote() const
{
    // The locality is upper-cased with Romanian rules before the search, so the match does not
    // depend on letter case.
    return base::upperRomanian(townHall.locality).find("DUZEVUD") != std::string::npos;
}

size_t ReceiptContent::pageCount() const
{
    // Rounds up: 8 lines give 1 page, 9 give 2, 17 give 3. No lines still give one page, so an
    // empty receipt still prints its header and total.
    return lines.empty() ? 1 : (lines.size() + SlotsPerPage - 1) / SlotsPerPage;
}

std::vector<ReceiptLine> ReceiptContent::pageLines(size_t page) const
{
    const size_t from = page * SlotsPerPage;
    // A page past the last line yields no lines, as page 0 of an empty receipt does.
    if (from >= lines.size())
        return {};
    const size_t to = std::min(lines.size(), from + SlotsPerPage);
    return {lines.begin() + static_cast<std::ptrdiff_t>(from), lines.begin() + static_cast<std::ptrdiff_t>(to)};
}

std::optional<ReceiptContent> readReceipt(const std::filesystem::path &dataDir, int64_t idchit,
                                          const TownHall &townHall, const std::filesystem::path &table)
{
    // An empty table means the data folder's Chitante.dbf; any other path is used as given and
    // quoted into the query.
    const std::string source = table.empty() ? storage::tablePath(dataDir, "Chitante.dbf") : table.string();
    const engine::Database db;
    auto rs = db.query("SELECT SERIA, NR, DATAI, ROL, GRUPA, DENUM, CODCLAS, NUMEP, CNP, ADRESA, TIPF, PLATNUME,"
                       " INCANUME, LEGITIMA, RESTANTA, CURENT, DEPOZIT, MAJOREST, MAJOR, REDUCERE FROM "
                       + base::quoteSql(source) + " WHERE IDCHIT=" + std::to_string(idchit)
                       + " AND TIP=\"C\"");
    // A document with no row of kind C gives nothing, which receiptToPrint reports as an error.
    if (rs.isEmpty())
        return std::nullopt;

    ReceiptContent out;
    out.townHall = townHall;
    out.idchit = idchit;
    // Only the first row's header fields are read; the loop below takes just the amounts of every
    // row.
    rs.first();
    out.series = rs.text("SERIA");
    out.number = lei(rs.money("NR"));
    // A missing date becomes a default Date.
    out.date = rs.date("DATAI").value_or(base::Date{});
    out.rol = rs.text("ROL");
    out.taxpayer = rs.text("NUMEP");
    out.address = rs.text("ADRESA");
    out.payer = rs.text("PLATNUME");
    out.naturalPerson = rs.text("TIPF") == "F";
    out.code = rs.text("CNP");
    out.collector = rs.text("INCANUME");
    out.badge = rs.text("LEGITIMA");

    // Signed sums per claim first, absolute values after, as a cancelled or partly credited
    // line may hold parts of either sign.
    struct Sums {
        int64_t current = 0, arrears = 0, increases = 0, reduction = 0;
    };
    // The tuple key merges rows of the same claim and orders the lines by group, then explanation,
    // then code. Example: rows of 150 and -50 for one claim sum to 100 here, where taking absolute
    // values first would give 200.
    std::map<std::tuple<std::string, std::string, std::string>, Sums> byClaim;
    for (; !rs.eof(); rs.next()) {
        auto &s = byClaim[{rs.text("GRUPA"), rs.text("DENUM"), rs.text("CODCLAS")}];
        s.current += lei(rs.money("CURENT")) + lei(rs.money("DEPOZIT"));
        s.arrears += lei(rs.money("RESTANTA"));
        s.increases += lei(rs.money("MAJOREST")) + lei(rs.money("MAJOR"));
        s.reduction += lei(rs.money("REDUCERE"));
    }
    for (const auto &[key, s] : byClaim) {
        const auto &[grupa, denum, codclas] = key;
        ReceiptLine line;
        line.claim = grupa + " - " + denum; // the dash also before an empty explanation
        line.code = codclas;
        line.current = std::llabs(s.current);
        line.arrears = std::llabs(s.arrears);
        line.increases = std::llabs(s.increases);
        line.reduction = std::llabs(s.reduction);
        out.lines.push_back(std::move(line));
    }
    return out;
}

std::optional<ReceiptContent> receiptToPrint(storage::Interaction &ui, const std::filesystem::path &dataDir,
                                             int64_t idchit, const TownHall &townHall)
{
    auto receipt = readReceipt(dataDir, idchit, townHall);
    // The error is shown here once, so callers only need to check for nothing.
    if (!receipt)
        ui.error("Listare chitanta", "Chitanta nu contine nimic!");
    return receipt;
}

std::string receiptText(const ReceiptContent &r)
{
    // Amounts are written as plain whole numbers, with no grouping or decimal point.
    const auto n = [](int64_t v) { return std::to_string(v); };
    std::string out;
    out += "CHITANTA\tSeria " + r.series + "\tnr. " + n(r.number) + "\t" + r.date.toString() + "\n";
    out += "CONTRIBUABIL:\t" + r.taxpayer + "\t" + r.address + "\n";
    out += "PLATITOR:\t" + r.payer + "\n";
    out += "NR.DE ROL NOMINAL UNIC\t" + r.rol + "\t" + r.personKind() + "\n";
    out += "Cod numeric personal\t" + r.personalCode() + "\n";
    out += "Cod unic de inregistrare\t" + r.fiscalCodeOfPayer() + "\n";
    out += "DENUMIREA CREANTEI\tCOD\tCurente\tRestante\tMajorari\tBonificatie\tTOTAL\n";
    for (const auto &l : r.lines)
        out += l.claim + "\t" + l.code + "\t" + n(l.current) + "\t" + n(l.arrears) + "\t" + n(l.increases) + "\t"
               + n(l.reduction) + "\t" + n(l.total()) + "\n";
    // The totals row leaves the code column empty, hence the two tabs after its label.
    const auto t = r.totals();
    out += "T O T A L\t\t" + n(t.current) + "\t" + n(t.arrears) + "\t" + n(t.increases) + "\t" + n(t.reduction) + "\t"
           + n(t.total()) + "\n";
    out += "INCASATOR:\t" + r.collector + "\tLEGITIMATIA NR.: " + r.badge + "\n";
    return out;
}

} // namespace kadrela::collections
