/*
 * Keeps the vehicle rows of AutoDet.dbf for one household at a time, along with the fixed choice
 * lists and grid columns that the dialog and lists show. VehicleDetails queries the whole table
 * and narrows it on the client with setFilter, so the household must be chosen through
 * showHousehold before add will insert anything. Each add, modify or remove runs SQL built as
 * text. It then calls reopen, which queries again and reapplies the household filter, and then
 * places the cursor. prepareModify, modify and remove all work on the row under the cursor.
 */
#include "register/vehicle_details.h"

#include "base/decimal.h"
#include "base/sql_quote.h"
#include "base/text.h"
#include "engine/database.h"
#include "register/identifiers.h"
#include "storage/schema.h"

#include <array>
#include <cmath>

namespace kadrela::reg {

namespace {

using namespace std::string_view_literals;

// vehicleTypes returns these in this order. The form's default tipAuto is the first entry.
constexpr std::array kTypes{"Autoturisme"sv, "Alte autovehicule"sv, "Remorci"sv, "Tractoare"sv, "Autobuze"sv};

// The first entry matches the default marca of VehicleDetailForm. The other makes keep the order
// in which they are offered.
constexpr std::array kMakes{
    "* nespecificata *"sv, "ACURA"sv, "AIXAM"sv, "ALFA ROMEO"sv, "ARO"sv, "ASIA"sv, "ASTON MARTIN"sv, "AUDI"sv,
    "AUSTIN"sv, "BENTLEY"sv, "BMW"sv, "BUGATTI"sv, "BUICK"sv, "CADILLAC"sv, "CATERHAM"sv, "CHEVROLET"sv,
    "CHRYSLER"sv, "CITROEN"sv, "COMARTH"sv, "DACIA"sv, "DAEWOO"sv, "DAIHATSU"sv, "DATSUN"sv, "DODGE"sv,
    "EAGLE"sv, "EXCALIBUR"sv, "FERRARI"sv, "FIAT"sv, "FORD"sv, "GAZ"sv, "GEELY"sv, "GMC"sv, "GWM"sv, "HONDA"sv,
    "HUMMER"sv, "HYUNDAI"sv, "INFINITI"sv, "INNOCENTI"sv, "ISUZU"sv, "IVECO"sv, "JAGUAR"sv, "JDM"sv, "JEEP"sv,
    "KAWASAKI"sv, "KIA"sv, "LADA"sv, "LAMBORGHINI"sv, "LANCIA"sv, "LAND ROVER"sv, "LANDWIND"sv, "LEXUS"sv,
    "LIGIER"sv, "LINCOLN"sv, "LOTUS"sv, "LTI"sv, "LUAZ"sv, "MAHINDRA"sv, "MARTIN MOTORS"sv, "MARUTI"sv,
    "MASERATI"sv, "MAYBACH"sv, "MAZDA"sv, "MERCEDES"sv, "MERCURY"sv, "MG"sv, "MICROCAR"sv, "MINI"sv,
    "MITSUBISHI"sv, "MORGAN"sv, "MORRIS"sv, "MOSKVITCH"sv, "NISSAN"sv, "OLDSMOBILE"sv, "OLTCIT"sv, "OPEL"sv,
    "PEUGEOT"sv, "PLYMOUTH"sv, "PONTIAC"sv, "PORSCHE"sv, "PROTON"sv, "RAYTON FISSORE"sv, "RENAULT"sv, "REVA"sv,
    "ROLLS ROYCE"sv, "ROVER"sv, "SAAB"sv, "SANTANA"sv, "SATURN"sv, "SCION"sv, "SEAT"sv, "SHUANGHUAN"sv,
    "SKODA"sv, "SMART"sv, "SSANG YONG"sv, "SUBARU"sv, "SUZUKI"sv, "TALBOT"sv, "TATA"sv, "TESLA"sv, "TOFAS"sv,
    "TOYOTA"sv, "TRABANT"sv, "TRIUMPH"sv, "TVR"sv, "UAZ"sv, "VAUXHALL"sv, "VOLGA"sv, "VOLKSWAGEN"sv,
    "VOLVO"sv, "WARSZAWA"sv, "WARTBURG"sv, "WIESMANN"sv, "WOLSELEY"sv, "ZAZ"sv};

// The field name given to fieldProblem when there is no row to modify or delete.
const std::string kGrid = "DetGrid";

// The page grid and the read-only list below show the same fields in the same order. Only the
// headings differ.
constexpr std::array kPageGrid{
    VehicleDetailColumn{"NrDos", "Nr. Dosar"},         VehicleDetailColumn{"TipAuto", "Tip Auto"},
    VehicleDetailColumn{"Marca", "Marca"},             VehicleDetailColumn{"Capacit", "Capacit"},
    VehicleDetailColumn{"Serie", "Serie caroserie"},   VehicleDetailColumn{"SerieM", "Serie Motor"},
    VehicleDetailColumn{"Obs", "Obs"}};
constexpr std::array kReadOnlyList{
    VehicleDetailColumn{"NrDos", "Numar Dosar"},       VehicleDetailColumn{"TipAuto", "Tip Auto"},
    VehicleDetailColumn{"Marca", "Marca"},             VehicleDetailColumn{"Capacit", "Capacit. -cmc-"},
    VehicleDetailColumn{"Serie", "Serie Caroserie"},   VehicleDetailColumn{"SerieM", "Serie Motor"},
    VehicleDetailColumn{"Obs", "Observatii"}};

// Reads every household's rows. Narrowing to one household is left to setFilter. Hintus joins the
// make and the two serial numbers: Marca "DACIA", Serie "A1", SerieM "B2" give "Marca: DACIA
// caros.:A1, motor:B2".
std::string listStatement(const std::filesystem::path &dataDir)
{
    return "SELECT IDGOS, IDDETA, NrDos, TipAuto, Marca, Capacit, Serie, SerieM, Obs,\n"
           "\"Marca: \" + Marca + \" caros.:\" + Serie + \", motor:\" + SerieM AS Hintus\n"
           "FROM "
         + base::quoteSql(storage::tablePath(dataDir, "AutoDet.dbf")) + "\nORDER BY IDGOS";
}

// Rounds to the nearest whole number, with halves going away from zero: 1598.5 becomes 1599 and
// 1598.4 becomes 1598.
int64_t whole(double v) { return static_cast<int64_t>(std::llround(v)); }

} // namespace

std::span<const std::string_view> vehicleTypes() { return kTypes; }
std::span<const VehicleDetailColumn> pageGridColumns() { return kPageGrid; }
std::span<const VehicleDetailColumn> readOnlyListColumns() { return kReadOnlyList; }
std::span<const std::string_view> vehicleMakes() { return kMakes; }

// The capacity is parsed and written back before the check, so even a refused form holds the
// normalised text. capacit goes into the SQL unquoted, so the database receives this toString
// form. Squeezing only runs once the capacity passes, so a refused form keeps its other fields as
// typed.
bool acceptVehicleDetailForm(VehicleDetailForm &form, storage::Interaction &ui)
{
    const auto capacity = base::Decimal::fromString(form.capacit).value_or(base::Decimal());
    form.capacit = capacity.toString();
    if (capacity < base::Decimal::fromInt(10)) {
        ui.fieldProblem("Capacitate", "Capacitate incorecta!");
        return false;
    }
    form.nrDos = base::Squeeze(form.nrDos);
    form.serie = base::Squeeze(form.serie);
    form.serieM = base::Squeeze(form.serieM);
    form.obs = base::Squeeze(form.obs);
    return true;
}

// m_list is built from m_dataDir, so m_dataDir must stay declared before m_list.
VehicleDetails::VehicleDetails(std::filesystem::path dataDir, storage::Interaction &ui)
    : m_dataDir(std::move(dataDir)), m_ui(ui), m_list(engine::Database().query(listStatement(m_dataDir)))
{
    // Until showHousehold is called, the list keeps the IDGOS=-500 filter.
    m_list.setFilter("IDGOS=-500");
    m_list.first();
}

void VehicleDetails::reopen()
{
    // A fresh query brings in rows changed since the last one. The filter does not carry over to
    // the new result set, so it is set again from m_household.
    m_list = engine::Database().query(listStatement(m_dataDir));
    m_list.setFilter(m_household ? "IDGOS=" + std::to_string(*m_household) : "IDGOS=-500");
    m_list.first();
}

// The identifier is remembered so that reopen and add can use it. It is not checked against
// Gospodar or anything else.
void VehicleDetails::showHousehold(int64_t idgos)
{
    m_household = idgos;
    m_list.setFilter("IDGOS=" + std::to_string(idgos));
    m_list.first();
}

// Looks IDDETA up as a number within the filtered list. The result is false when the row is not
// among the visible rows.
bool VehicleDetails::moveTo(int64_t iddeta)
{
    return m_list.locate("IDDETA", {engine::Value::number(double(iddeta))});
}

std::optional<int64_t> VehicleDetails::add(VehicleDetailForm &form)
{
    // With no household chosen, the call returns nullopt without any message. Because of
    // short-circuiting, the form is not validated in that case.
    if (!m_household || !acceptVehicleDetailForm(form, m_ui))
        return std::nullopt;
    // The identifier is allocated only after the form is accepted, so a refused dialog uses none
    // up.
    const int64_t iddeta = allocateIdentifier(m_dataDir, "IDDETA");
    engine::Database().execute(
        "INSERT INTO " + base::quoteSql(storage::tablePath(m_dataDir, "AutoDet.dbf"))
        + "\n(IDGOS, IDDETA, NrDos, TipAuto, Marca, Capacit, Serie, SerieM, Obs)\nVALUES ("
        + std::to_string(*m_household) + ", " + std::to_string(iddeta) + ", " + base::quoteSql(form.nrDos) + ", "
        + base::quoteSql(form.tipAuto) + ", " + base::quoteSql(form.marca) + ", " + form.capacit + ", "
        + base::quoteSql(form.serie) + ", " + base::quoteSql(form.serieM) + ", " + base::quoteSql(form.obs) + ")");
    // reopen must run before moveTo, or the new row would not yet be in m_list.
    reopen();
    moveTo(iddeta);
    return iddeta;
}

std::optional<VehicleDetailForm> VehicleDetails::prepareModify()
{
    if (m_list.isEmpty()) {
        m_ui.fieldProblem(kGrid, "Nu aveti ce modifica!");
        return std::nullopt;
    }
    VehicleDetailForm form;
    form.heading = "Modificare date";
    form.nrDos = m_list.text("NrDos");
    form.tipAuto = m_list.text("TipAuto");
    form.marca = m_list.text("Marca");
    // The stored capacity is shown as a whole number: 1598.6 appears as "1599".
    form.capacit = std::to_string(whole(m_list.number("Capacit")));
    form.serie = m_list.text("Serie");
    form.serieM = m_list.text("SerieM");
    form.obs = m_list.text("Obs");
    return form;
}

bool VehicleDetails::modify(VehicleDetailForm &form)
{
    // The empty-list check comes before validation, so an empty grid reports only "Nu aveti ce
    // modifica!".
    if (m_list.isEmpty()) {
        m_ui.fieldProblem(kGrid, "Nu aveti ce modifica!");
        return false;
    }
    if (!acceptVehicleDetailForm(form, m_ui))
        return false;
    // IDDETA is read from the current row before the UPDATE, because reopen replaces the result
    // set and moves the cursor.
    const int64_t iddeta = whole(m_list.number("IDDETA"));
    engine::Database().execute("UPDATE " + base::quoteSql(storage::tablePath(m_dataDir, "AutoDet.dbf")) + "\nSET TIPAUTO="
                               + base::quoteSql(form.tipAuto) + ",\nNRDOS=" + base::quoteSql(form.nrDos)
                               + ",\nMARCA=" + base::quoteSql(form.marca) + ",\nCapacit=" + form.capacit
                               + ",\nSERIE=" + base::quoteSql(form.serie) + ",\nSERIEM=" + base::quoteSql(form.serieM)
                               + ",\nOBS=" + base::quoteSql(form.obs) + "\nWHERE IDDETA=" + std::to_string(iddeta));
    reopen();
    moveTo(iddeta);
    return true;
}

bool VehicleDetails::remove()
{
    if (m_list.isEmpty()) {
        m_ui.fieldProblem(kGrid, "Nu aveti ce sterge!");
        return false;
    }
    // If the user declines, nothing is deleted and false comes back with no message.
    if (!m_ui.confirmDestructive("Stergere detaliu", "Doriti sa stergeti detaliul din tabel?"))
        return false;
    engine::Database().execute("DELETE FROM " + base::quoteSql(storage::tablePath(m_dataDir, "AutoDet.dbf"))
                               + "\nWHERE IDDETA=" + std::to_string(whole(m_list.number("IDDETA"))));
    reopen();
    // After the delete, the cursor goes to the last row of the household, not next to the deleted
    // one.
    m_list.last();
    return true;
}

// Independent of any VehicleDetails object. It narrows by IDGOS in SQL instead of with setFilter
// and returns with the cursor on the first row.
engine::ResultSet householdVehicleDetails(const std::filesystem::path &dataDir, int64_t idgos)
{
    auto rs = engine::Database().query("SELECT * FROM " + base::quoteSql(storage::tablePath(dataDir, "AutoDet.dbf"))
                                       + "\nWHERE IDGOS=" + std::to_string(idgos));
    rs.first();
    return rs;
}

} // namespace kadrela::reg
