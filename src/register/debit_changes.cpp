/*
 * Turns the debit window's form into rows of Debit.dbf and back. acceptDebitForm checks and
 * normalises a DebitForm; buildDebitChange maps it to a DebitChange (group, category, dates, item
 * name, target table and up to eight field/value pairs); addDebit, modifyDebit and deleteDebit
 * write that change through logged statements. readDebit and debitFormFrom reverse the mapping for
 * editing. SUMAINI holds the signed amount, and SUMAINI-SUMAC is treated as what was collected:
 * modify keeps it unchanged, and delete needs it to be zero.
 */
#include "register/debit_changes.h"

#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "register/identifiers.h"
#include "register/operation_log.h"
#include "register/page_definitions.h"
#include "register/vehicle_categories.h"
#include "storage/schema.h"
#include "storage/startup.h"

#include <algorithm>
#include <cmath>

namespace kadrela::reg {

namespace {

using base::Decimal;
using namespace std::string_view_literals;

// The order matters: changesPatrimony treats the first two entries as patrimony changes, and
// negative() picks the second and third by name.
constexpr std::array kCategories{"Cumparare"sv, "Vanzare"sv, "Reducere"sv, "Majorare"sv, "Taxa"sv};
// A group's position picks the detail page in detailPageFor, so the order must match its cases 0
// to 3.
constexpr std::array kGroups{"Impozit pe cladiri"sv, "Impozit pe teren intravilan"sv, "Impozit pe teren extravilan"sv,
                             "Impozit pe mijloace de transport"sv};
// A category's position becomes its field code in pairsOf: position 0 writes CC plus the zone, any
// other AL plus the position, e.g. Vie in zone B gives AL4B.
constexpr std::array kIntravilan{"Curti-constructii"sv, "Teren arabil"sv, "Pasune"sv, "Faneata"sv, "Vie"sv,
                                 "Livada"sv,            "Neproductiv"sv,  "Padure"sv, "Teren cu ape"sv};
constexpr std::array kIntravilanZones{"A"sv, "B"sv, "C"sv, "D"sv, "E"sv};

// Returns -1 when the item is absent, which callers use as the not-in-the-list signal.
template <typename List> int indexOf(const List &list, std::string_view item)
{
    const auto it = std::find(list.begin(), list.end(), item);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

// A purchase or a sale describes a patrimony change; the other categories only an amount.
bool changesPatrimony(std::string_view category) { return indexOf(kCategories, category) <= 1; }
// Sales and reductions are stored negated by buildDebitChange and get the lower ceiling in
// acceptDebitForm.
bool negative(std::string_view category) { return category == "Vanzare" || category == "Reducere"; }

std::string debitTable(const std::filesystem::path &dataDir)
{
    return base::quoteSql(storage::tablePath(dataDir, "Debit.dbf"));
}

// Rounds the engine's number to the nearest integer, halves away from zero: 2.5 gives 3.
int64_t whole(double v) { return static_cast<int64_t>(std::llround(v)); }
// Reads a stored VAL text, accepting a decimal comma; text that does not parse reads as zero.
Decimal number(const std::string &text) { return debitValueNumber(text).value_or(Decimal()); }
std::string flag(bool on) { return on ? "DA" : "NU"; }

// Shows the text in the field's balloon when ok is false and passes ok on, so checks chain with
// ||.
bool choose(bool ok, const char *field, storage::Interaction &ui, const char *text = "Alegeti din lista!")
{
    if (!ok)
        ui.fieldProblem(field, text);
    return ok;
}

// The fields the change names and their values, in the order written.
std::vector<std::pair<std::string, std::string>> pairsOf(const DebitForm &f, DetailPage page)
{
    // For ConF the codes are C1S, C1A, C1C, C1Z and C1R for a main building and CAS, CAA and so on
    // for an annex; the material is written as its position in materials(), which debitFormFrom
    // reads back.
    switch (page) {
    case DetailPage::ConF: {
        const std::string p = f.annex ? "CA" : "C1";
        return {{p + "S", f.area.toString()},
                {p + "A", std::to_string(f.year)},
                {p + "C", std::to_string(indexOf(materials(), f.material))},
                {p + "Z", f.zone},
                {p + "R", f.rank}};
    }
    case DetailPage::ConJ: {
        const std::string a = f.annex ? "A" : "";
        return {{"V" + a + "1", f.inventoryValue.toString()},
                {"AM" + a + "1", flag(f.depreciated)},
                {"INV" + a + "1", flag(f.notRevalued)}};
    }
    case DetailPage::TI: {
        const int position = indexOf(kIntravilan, f.landCategory);
        return {{position == 0 ? "CC" + f.landZone : "AL" + std::to_string(position) + f.landZone, f.landArea.toString()}};
    }
    // Extravilan codes are L, the category's one-based position and the zone, e.g. the first
    // category in zone A gives L1A.
    case DetailPage::TE:
        return {{"L" + std::to_string(indexOf(extravilanCategories(), f.landCategory) + 1) + f.landZone,
                 f.landArea.toString()}};
    // A vehicle category writes only the fields it names, capacity before count; an unknown
    // category writes none. debitFormFrom relies on this order.
    case DetailPage::ITM: {
        const VehicleCategory *c = findVehicleCategory(f.vehicleCategory);
        std::vector<std::pair<std::string, std::string>> pairs;
        if (c && !c->capacityField.empty())
            pairs.emplace_back(std::string(c->capacityField), f.capacity.toString());
        if (c && !c->countField.empty())
            pairs.emplace_back(std::string(c->countField), f.count.toString());
        return pairs;
    }
    }
    return {};
}

std::string itemOf(const DebitForm &f, DetailPage page)
{
    switch (page) {
    case DetailPage::ConF:
    case DetailPage::ConJ:
        return f.annex ? "Cladiri-Anexe" : "Cladiri";
    case DetailPage::TI:
    case DetailPage::TE:
        return f.landCategory;
    case DetailPage::ITM:
        return f.vehicleCategory;
    }
    return {};
}

// The FISIER column; debitFormFrom reads back only PAG2, PAG4, PAG1, PAG5 and PAG6.
std::string tableOf(const DebitForm &f, DetailPage page)
{
    switch (page) {
    case DetailPage::ConF:
    case DetailPage::ConJ:
        return "PAG2";
    case DetailPage::TI:
        return "PAG4";
    case DetailPage::TE:
        return "PAG1";
    case DetailPage::ITM:
        if (const VehicleCategory *c = findVehicleCategory(f.vehicleCategory))
            return std::string(c->table);
        return "PAG5";
    }
    return {};
}

// The statement's list "GRUPA=..., ..., VAL8=..." of a change.
std::string assignments(const DebitChange &c, int64_t nr)
{
    // NR comes as a parameter because DebitChange carries no number; all eight CAMP/VAL pairs are
    // set, so slots the change leaves empty overwrite the stored values with empty text.
    std::string s = "GRUPA=" + base::quoteSql(c.grupa) + ",\nDOCJUS=" + base::quoteSql(c.docjus) + ",\nNR="
                  + std::to_string(nr) + ",\nCATEG=" + base::quoteSql(c.categ) + ",\nDINDATA="
                  + base::quoteSql(c.dindata.toString()) + ",\nPENDATA=" + base::quoteSql(c.pendata.toString())
                  + ",\nDENUM=" + base::quoteSql(c.denum) + ",\nFISIER=" + base::quoteSql(c.fisier);
    for (size_t i = 0; i < 8; ++i)
        s += ",\nCAMP" + std::to_string(i + 1) + "=" + base::quoteSql(c.camp[i]) + ", VAL" + std::to_string(i + 1) + "="
           + base::quoteSql(c.val[i]);
    return s;
}

std::string describe(const DebitChange &c) { return c.categ + " " + c.denum + " " + c.amount.toString(); }

} // namespace

std::span<const std::string_view> debitCategories() { return kCategories; }
std::span<const std::string_view> debitGroups() { return kGroups; }
std::span<const std::string_view> intravilanDebitCategories() { return kIntravilan; }
std::span<const std::string_view> intravilanZones() { return kIntravilanZones; }

// Purchases and increases take BD; every other category, an unknown one included, takes BS.
std::string_view documentPrefix(std::string_view category)
{
    return category == "Cumparare" || category == "Majorare" ? "BD" : "BS";
}

// Buildings split by owner type; an unknown group yields nullopt.
std::optional<DetailPage> detailPageFor(std::string_view group, bool legalPerson)
{
    switch (indexOf(kGroups, group)) {
    case 0:
        return legalPerson ? DetailPage::ConJ : DetailPage::ConF;
    case 1:
        return DetailPage::TI;
    case 2:
        return DetailPage::TE;
    case 3:
        return DetailPage::ITM;
    default:
        return std::nullopt;
    }
}

std::string_view detailPageName(DetailPage page)
{
    // Indexed by the enum's value, so the names must follow DetailPage's declaration order.
    constexpr std::array names{"ConF"sv, "ConJ"sv, "TI"sv, "TE"sv, "ITM"sv};
    return names[static_cast<size_t>(page)];
}

// Starts the form on today, with the fiscal year as construction year, the page defaults for both
// the building and land zones, and the first intravilan and vehicle categories selected.
DebitForm prepareDebitForm(const PageDefaults &defaults, std::string group, std::string category)
{
    DebitForm f;
    f.date = base::Date::today();
    f.group = std::move(group);
    f.category = std::move(category);
    f.year = storage::FiscalYear;
    f.zone = defaults.zone;
    f.rank = defaults.rank;
    f.landZone = defaults.zone;
    f.landCategory = std::string(kIntravilan[0]);
    f.vehicleCategory = vehicleCategories().front().description;
    return f;
}

bool showsCapacity(std::string_view vehicleCategory)
{
    const VehicleCategory *c = findVehicleCategory(vehicleCategory);
    return c && !c->capacityField.empty();
}

bool showsCount(std::string_view vehicleCategory)
{
    const VehicleCategory *c = findVehicleCategory(vehicleCategory);
    return c && !c->countField.empty();
}

// Checks run in window order and stop at the first failure, whose balloon names the field. On
// success the form is normalised in place: the explanation is squeezed and cut to 50 characters,
// detail values are zeroed for non-patrimony categories and the amount is truncated. Callers build
// the change from this modified form.
bool acceptDebitForm(DebitForm &f, bool legalPerson, storage::Interaction &ui)
{
    if (!choose(indexOf(kGroups, f.group) >= 0, "ImpozitBox", ui, "Alegeti impozitul din lista!")
        || !choose(indexOf(kCategories, f.category) >= 0, "CategBox", ui, "Alegeti categoria din lista!"))
        return false;
    f.explanation = base::Squeeze(f.explanation);
    if (f.explanation.size() > 50)
        f.explanation.resize(50);
    // Ten digits at most: 9999999999 passes, 10000000000 does not.
    if (f.number < 0 || f.number > 9999999999LL) {
        ui.fieldProblem("Nr", "Numarul documentului este incorect!");
        return false;
    }
    // The group passed the list check above, so detailPageFor returns a page here.
    const DetailPage page = *detailPageFor(f.group, legalPerson);
    // Only purchases and sales carry detail quantities; for the other categories the quantities
    // are cleared instead of checked.
    const bool check = changesPatrimony(f.category);
    switch (page) {
    case DetailPage::ConF:
        if (!choose(indexOf(materials(), f.material) >= 0, "Material", ui)
            || !choose(indexOf(buildingZones(), f.zone) >= 0, "Zona", ui)
            || !choose(indexOf(ranks(), f.rank) >= 0, "Rangul", ui))
            return false;
        if (!check) {
            f.area = Decimal();
            f.year = 0;
        } else if (f.area <= Decimal()) {
            ui.fieldProblem("SupCon1", "Lipseste Suprafata construita!");
            return false;
        } else if (f.year < 1000 || f.year > storage::FiscalYear) {
            ui.fieldProblem("AnCon1", "Anul construirii este incorect!");
            return false;
        }
        break;
    case DetailPage::ConJ:
        if (!check) {
            f.inventoryValue = Decimal();
        } else if (f.inventoryValue <= Decimal()) {
            ui.fieldProblem("ValInvCon2", "Lipseste Valoarea de inventar!");
            return false;
        }
        break;
    case DetailPage::TI:
        if (!choose(indexOf(kIntravilan, f.landCategory) >= 0, "CategTI", ui, "Alegeti categoria din lista!")
            || !choose(indexOf(kIntravilanZones, f.landZone) >= 0, "ZonaTI", ui))
            return false;
        if (!check) {
            f.landArea = Decimal();
        } else if (f.landArea <= Decimal()) {
            ui.fieldProblem("SupTI", "Lipseste Suprafata!");
            return false;
        }
        break;
    case DetailPage::TE:
        if (!choose(indexOf(extravilanCategories(), f.landCategory) >= 0, "CategTE", ui, "Alegeti categoria din lista!")
            || !choose(indexOf(buildingZones(), f.landZone) >= 0, "ZonaTE", ui))
            return false;
        // Extravilan land has no area check for purchases and sales; only the list choices are
        // required.
        if (!check)
            f.landArea = Decimal();
        break;
    case DetailPage::ITM:
        if (!choose(findVehicleCategory(f.vehicleCategory) != nullptr, "CategITM", ui, "Alegeti categoria din lista!"))
            return false;
        if (!check) {
            f.capacity = Decimal();
            f.count = Decimal();
        } else if (showsCapacity(f.vehicleCategory) && f.capacity <= Decimal()) {
            ui.fieldProblem("Capacitatea", "Lipseste Capacitatea!");
            return false;
        } else if (showsCount(f.vehicleCategory) && f.count <= Decimal()) {
            ui.fieldProblem("Bucati", "Lipseste Cantitatea (buc.)!");
            return false;
        }
        break;
    }
    if (f.amount < Decimal()) {
        ui.fieldProblem(kDebitAmountField, "Valoarea Impozitului (Debitului) nu poate fi negativa!");
        return false;
    }
    // The fraction is dropped before the limit check, so 999999.9 becomes 999999 and passes.
    f.amount = f.amount.truncated();
    // SUMAINI is DECIMAL(6,0): a credit keeps one of the six places for its sign.
    if (f.amount > Decimal::fromInt(negative(f.category) ? 99999 : 999999)) {
        ui.fieldProblem(kDebitAmountField, "Valoarea Impozitului (Debitului) este prea mare!");
        return false;
    }
    // Each value written to a VAL column is limited to 10 characters, e.g. an area that prints as
    // 11 characters is refused at the details page.
    for (const auto &[field, value] : pairsOf(f, page))
        if (value.size() > 10) {
            ui.fieldProblem("Detalii", "Valoarea " + value + " este prea mare!");
            return false;
        }
    return true;
}

// The due date is the first day of the month two months on: any day of March gives 1 May.
base::Date dueDate(base::Date from)
{
    const base::Date later = from.addMonths(2);
    return *base::Date::fromYmd(later.year(), later.month(), 1);
}

// Does not check the form, so acceptDebitForm comes first. An unknown group leaves the item, table
// and pairs empty; pairs past the eighth are dropped.
DebitChange buildDebitChange(const DebitForm &f, bool legalPerson)
{
    DebitChange c;
    c.grupa = f.group;
    c.docjus = f.explanation;
    c.categ = f.category;
    c.dindata = f.date;
    c.pendata = dueDate(f.date);
    if (const auto page = detailPageFor(f.group, legalPerson)) {
        c.denum = itemOf(f, *page);
        c.fisier = tableOf(f, *page);
        const auto pairs = pairsOf(f, *page);
        for (size_t i = 0; i < pairs.size() && i < 8; ++i) {
            c.camp[i] = pairs[i].first;
            c.val[i] = pairs[i].second;
        }
    }
    // Sales and reductions store their amount negated, e.g. a reduction of 200 is written as -200.
    c.amount = negative(f.category) ? -f.amount : f.amount;
    return c;
}

// Flattens the change in a fixed order: the seven texts, then CAMP1, VAL1 through CAMP8, VAL8,
// then the amount, 24 strings in all.
std::vector<std::string> DebitChange::values() const
{
    std::vector<std::string> v{grupa, docjus, categ, dindata.toString(), pendata.toString(), denum, fisier};
    for (size_t i = 0; i < 8; ++i) {
        v.push_back(camp[i]);
        v.push_back(val[i]);
    }
    v.push_back(amount.toString());
    return v;
}

// A single comma with no point is read as the decimal mark, so 12,5 becomes 12.5; 1,250.5 or 1,2,3
// go to the parser unchanged.
std::optional<Decimal> debitValueNumber(std::string_view text)
{
    const size_t comma = text.find(',');
    if (comma != std::string_view::npos && text.find('.') == std::string_view::npos
        && text.find(',', comma + 1) == std::string_view::npos) {
        std::string point(text);
        point[comma] = '.';
        return Decimal::fromString(point);
    }
    return Decimal::fromString(text);
}

// Missing dates become a default Date, and the change's amount is the signed SUMAINI.
std::optional<StoredDebit> readDebit(const std::filesystem::path &dataDir, int64_t iddeb)
{
    auto rs = engine::Database().query("SELECT * FROM " + debitTable(dataDir) + "\nWHERE IDDEB=" + std::to_string(iddeb));
    if (rs.isEmpty())
        return std::nullopt;
    rs.first();
    StoredDebit d;
    d.iddeb = iddeb;
    d.idgos = whole(rs.number("IDGOS"));
    d.nr = whole(rs.number("NR"));
    DebitChange &c = d.change;
    c.grupa = rs.text("GRUPA");
    c.docjus = rs.text("DOCJUS");
    c.categ = rs.text("CATEG");
    c.dindata = rs.date("DINDATA").value_or(base::Date());
    c.pendata = rs.date("PENDATA").value_or(base::Date());
    c.denum = rs.text("DENUM");
    c.fisier = rs.text("FISIER");
    for (size_t i = 0; i < 8; ++i) {
        c.camp[i] = rs.text("CAMP" + std::to_string(i + 1));
        c.val[i] = rs.text("VAL" + std::to_string(i + 1));
    }
    d.sumaini = rs.money("SUMAINI");
    d.sumac = rs.money("SUMAC");
    c.amount = d.sumaini;
    return d;
}

// Reverses buildDebitChange for the window: the layout is recognised from FISIER and the first
// field code, blank or unknown values keep prepareDebitForm's defaults, and the amount is shown
// unsigned.
DebitForm debitFormFrom(const StoredDebit &d, const PageDefaults &defaults)
{
    const DebitChange &c = d.change;
    DebitForm f = prepareDebitForm(defaults, c.grupa, c.categ);
    f.date = c.dindata;
    f.explanation = c.docjus;
    f.amount = d.sumaini.abs();
    f.number = d.nr;
    const auto &camp = c.camp;
    const auto &val = c.val;
    if (c.fisier == "PAG2") {
        f.annex = c.denum == "Cladiri-Anexe";
        // Both legal-person codes, V1 and VA1, start with V; the natural-person codes start with
        // C.
        if (camp[0].starts_with("V")) {
            f.inventoryValue = number(val[0]);
            f.depreciated = val[1] == "DA";
            f.notRevalued = val[2] == "DA";
        } else {
            f.area = number(val[0]);
            f.year = static_cast<int>(whole(number(val[1]).toDouble()));
            const auto m = materials();
            // val[2] holds the material's position in materials(); a position out of range keeps
            // the default material.
            const int64_t position = whole(number(val[2]).toDouble());
            if (position >= 0 && position < static_cast<int64_t>(m.size()))
                f.material = std::string(m[size_t(position)]);
            if (!val[3].empty())
                f.zone = val[3];
            if (!val[4].empty())
                f.rank = val[4];
        }
    } else if (c.fisier == "PAG4" || c.fisier == "PAG1") {
        f.landCategory = c.denum;
        // The zone is the code's last character, e.g. AL4B gives B and L1A gives A.
        if (!camp[0].empty())
            f.landZone = camp[0].substr(camp[0].size() - 1);
        f.landArea = number(val[0]);
    } else if (c.fisier == "PAG5" || c.fisier == "PAG6") {
        f.vehicleCategory = c.denum;
        // Values follow pairsOf's order with capacity first, so count sits at val[0] when the
        // category names no capacity.
        size_t next = 0;
        if (showsCapacity(c.denum))
            f.capacity = number(val[next++]);
        if (showsCount(c.denum))
            f.count = number(val[next]);
    }
    return f;
}

std::optional<int64_t> addDebit(const std::filesystem::path &dataDir, storage::Interaction &ui, int64_t idgos,
                                bool legalPerson, DebitForm &form)
{
    if (!acceptDebitForm(form, legalPerson, ui))
        return std::nullopt;
    const DebitChange c = buildDebitChange(form, legalPerson);
    const int64_t iddeb = allocateIdentifier(dataDir, "IDDEB");
    std::string columns = "(IDDEB, IDGOS, GRUPA, DOCJUS, NR, CATEG,\nDINDATA, PENDATA, DENUM, FISIER,\n";
    std::string values = std::to_string(iddeb) + ", " + std::to_string(idgos) + ", " + base::quoteSql(c.grupa) + ", "
                       + base::quoteSql(c.docjus) + ", " + std::to_string(form.number) + ", " + base::quoteSql(c.categ)
                       + ",\n" + base::quoteSql(c.dindata.toString()) + ", " + base::quoteSql(c.pendata.toString())
                       + ", " + base::quoteSql(c.denum) + ", " + base::quoteSql(c.fisier) + ",\n";
    for (size_t i = 0; i < 8; ++i) {
        columns += "CAMP" + std::to_string(i + 1) + ", VAL" + std::to_string(i + 1) + ",\n";
        values += base::quoteSql(c.camp[i]) + ", " + base::quoteSql(c.val[i]) + ",\n";
    }
    columns += "SUMAINI, SUMAC )";
    // SUMAC starts equal to SUMAINI, so nothing counts as collected on a new debit.
    values += c.amount.toString() + ", " + c.amount.toString() + ")";
    const std::string sql = "INSERT INTO " + debitTable(dataDir) + "\n" + columns + "\nVALUES (" + values;
    // A false from runLogged yields nullopt, so the caller treats the add as refused.
    if (!runLogged(dataDir, ui, kDebitAddTitle, {"Adaugare debit", idgos, "", "", c.amount, "", describe(c)},
                   [&] { return engine::Database().execute(sql); }))
        return std::nullopt;
    return iddeb;
}

bool modifyDebit(const std::filesystem::path &dataDir, storage::Interaction &ui, int64_t iddeb, bool legalPerson,
                 DebitForm &form)
{
    // Checking that the row exists before checking the form reports a vanished row at the grid
    // rather than as a field problem.
    if (!readDebit(dataDir, iddeb)) {
        ui.fieldProblem(kDebitGrid, "Nu aveti ce modifica!");
        return false;
    }
    if (!acceptDebitForm(form, legalPerson, ui))
        return false;
    const DebitChange c = buildDebitChange(form, legalPerson);
    // The question is asked on the row as stored now; the statement runs only while what
    // was collected is still what the person was asked about, else the row is read again.
    // A row whose amounts cannot be compared (blank in a file another program wrote) never
    // matches; the attempts are bounded so the person is told instead of waiting forever.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const auto stored = readDebit(dataDir, iddeb);
        if (!stored) {
            ui.fieldProblem(kDebitGrid, "Nu aveti ce modifica!");
            return false;
        }
        // The amount already collected, e.g. SUMAINI 500 and SUMAC 300 give 200; zero means no
        // receipt was cut.
        const Decimal collected = stored->sumaini - stored->sumac;
        if (!collected.isZero()
            && !ui.confirmDestructive("Modifica debit", "La acest debit s-a taiat chitanta/OP/N.C.!\rSunteti sigur ca doriti modificarea?"))
            return false;
        // SUMAC moves by the change of the stored SUMAINI: with SUMAINI 500, SUMAC 300 and a new
        // amount of 600, SUMAC becomes 300-500+600=400, so 200 stays collected; the WHERE matches
        // only while 200 is still the collected amount.
        const std::string sql = "UPDATE " + debitTable(dataDir) + "\nSET " + assignments(c, form.number)
                              + ",\nSUMAINI=" + c.amount.toString() + ",\nSUMAC=SUMAC-SUMAINI+(" + c.amount.toString()
                              + ")\nWHERE IDDEB=" + std::to_string(iddeb) + " AND SUMAINI-SUMAC=(" + collected.toString()
                              + ")";
        // Set inside the lambda, so a run that touched no row can be told apart from a failed one.
        int64_t changed = 0;
        if (!runLogged(dataDir, ui, kDebitModifyTitle,
                       {"Modificare debit", stored->idgos, "", "", c.amount, describe(stored->change), describe(c)},
                       [&] { return changed = engine::Database().execute(sql); }))
            return false;
        // Zero rows means the collected amount moved or the row went; the next pass reads again
        // and either asks again or reports the missing row.
        if (changed > 0)
            return true;
    }
    ui.error("Modifica debit", "Debitul se modifica la alt post de lucru!\rIncercati din nou.");
    return false;
}

bool deleteDebit(const std::filesystem::path &dataDir, storage::Interaction &ui, int64_t iddeb)
{
    const auto refuse = [&] {
        ui.error("Stergere Debit", "La debitul selectat s-a operat o incasare!\rAnulati mai intai chitanta sau N.C.!");
        return false;
    };
    const auto stored = readDebit(dataDir, iddeb);
    if (!stored) {
        ui.fieldProblem(kDebitGrid, "Nu aveti ce sterge!");
        return false;
    }
    if (stored->collectedOn())
        return refuse();
    if (!ui.confirmDestructive("Stergere Debit", "Doriti sa stergem debitul selectat?"))
        return false;
    // The SUMAINI=SUMAC guard keeps the row if a collection was recorded between the check above
    // and this statement.
    const std::string sql = "DELETE FROM " + debitTable(dataDir) + "\nWHERE IDDEB=" + std::to_string(iddeb)
                          + " AND SUMAINI=SUMAC";
    int64_t deleted = 0;
    if (!runLogged(dataDir, ui, "Stergere Debit",
                   {"Stergere debit", stored->idgos, "", "", stored->sumaini, describe(stored->change), ""},
                   [&] { return deleted = engine::Database().execute(sql); }))
        return false;
    if (deleted > 0)
        return true;
    // Nothing was deleted: a row still present is refused as collected on, and an absent one is
    // reported as nothing to delete.
    if (readDebit(dataDir, iddeb))
        return refuse();
    ui.fieldProblem(kDebitGrid, "Nu aveti ce sterge!");
    return false;
}

engine::ResultSet householdDebits(const std::filesystem::path &dataDir, int64_t idgos)
{
    // Ordered by group, then start date; the cursor is placed on the first row before the set is
    // returned.
    auto rs = engine::Database().query("SELECT *\nFROM " + debitTable(dataDir) + "\nWHERE IDGOS= " + std::to_string(idgos)
                                       + "\nORDER BY IDGOS, GRUPA, DINDATA");
    rs.first();
    return rs;
}

} // namespace kadrela::reg
