// The other lists of the registers and for other authorities, on a small town whose
// expected cells are worked out by hand below and read back by xlrd: PSI / Paza, the
// vehicle list, the vehicles over 12 t for the county council and the table of taxable
// buildings with its tax estimate.

#include "reports/building_table.h"
#include "reports/psi_paza.h"
#include "reports/vehicle_lists.h"
#include "scripted_interaction.h"
#include "temp_dir.h"
#include "xlrd_check.h"

#include "base/sql_quote.h"
#include "engine/database.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <gtest/gtest.h>

#include <map>

using namespace kadrela;
using namespace kadrela::reports;
using base::Decimal;
using kadrela::testing::ScriptedInteraction;
using kadrela::testing::TempDir;
using kadrela::testing::xlrdCheck;

namespace {

constexpr int kYear = 2013;

Decimal dec(const char *text) { return *Decimal::fromString(text); }

// POP ION (roll 2) and ANA MARIA (roll 10) of DEALU, BARBU DAN (roll 9) of ALBA; the
// values per m² ICZAR1 1000, IC2ZAR1 400 and ICZBR2 800 lei.
class OtherLists : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path data = dir.path() / "Data";
    std::filesystem::path app = dir.path();
    engine::Database db;
    ScriptedInteraction ui;
    ListContext context{data, app, &ui};
    std::map<int, std::string> rolls, villages;

    void SetUp() override
    {
        std::filesystem::create_directories(data);
        for (const auto &table : storage::permanentTables())
            db.execute(storage::createTableStatement(data, table));
        storage::SettingsStore settings;
        settings.setText(storage::GroupForm4, "PrimariaLab", "PODENI");
        settings.setText(storage::GroupForm4, "ICZAR1", "1000");
        settings.setText(storage::GroupForm4, "IC2ZAR1", "400");
        settings.setText(storage::GroupForm4, "ICZBR2", "800");
        settings.createIniTable(data);
        household(1, "DEALU", "2", "POP ION");
        household(2, "DEALU", "10", "ANA MARIA");
        household(3, "ALBA", "9", "BARBU DAN");
    }

    std::string table(const char *file) const { return base::quoteSql(storage::tablePath(data, file)); }

    void household(int idgos, const char *satul, const std::string &rol, const char *numep, const char *tip = "FIZICA")
    {
        rolls[idgos] = rol;
        villages[idgos] = satul;
        db.execute("INSERT INTO " + table("Gospodar.dbf")
                   + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, SCCLAD, SCCC, SCTI, SCAUTO, SCTE, OBS, NOTAX) VALUES ("
                   + std::to_string(idgos) + ", " + base::quoteSql(satul) + ", " + base::quoteSql(rol) + ", "
                   + base::quoteSql(numep) + ", \"1700101123456\", \"Str. Mare " + std::to_string(idgos) + "\", "
                   + base::quoteSql(tip) + ", \"NU\", \"NU\", \"NU\", \"NU\", 0, \"\", \"NU\")");
    }

    void claim(int iddat, int idgos, const char *grupa, const char *date, int suma2, int restini, const char *denum = "",
               const char *cant = "0")
    {
        db.execute("INSERT INTO " + table("Datorii.dbf")
                   + " (IDDAT, IDGOS, DINDATA, SATUL, ROL, GRUPA, DENUM, SUMA2, RESTINI, CANT, TIP) VALUES ("
                   + std::to_string(iddat) + ", " + std::to_string(idgos) + ", " + base::quoteSql(date) + ", "
                   + base::quoteSql(villages[idgos]) + ", " + base::quoteSql(rolls[idgos]) + ", " + base::quoteSql(grupa)
                   + ", " + base::quoteSql(denum) + ", " + std::to_string(suma2) + ", " + std::to_string(restini) + ", "
                   + cant + ", \"A\")");
    }

    struct House {
        int n;
        const char *area;
        int year, material;
        const char *zone, *rank;
    };
    void houses(int idgos, std::initializer_list<House> list)
    {
        std::string fields = "IDGOS", values = std::to_string(idgos);
        for (const House &h : list) {
            const std::string p = ", C" + std::to_string(h.n);
            fields += p + "S" + p + "A" + p + "C" + p + "Z" + p + "R";
            values += std::string(", ") + h.area + ", " + std::to_string(h.year) + ", " + std::to_string(h.material) + ", "
                      + base::quoteSql(h.zone) + ", " + base::quoteSql(h.rank);
        }
        db.execute("INSERT INTO " + table("Pag2.dbf") + " (" + fields + ") VALUES (" + values + ")");
    }

    std::string check(const std::filesystem::path &file, const std::string &checks) { return xlrdCheck(file, checks); }
};

// The fees on 1 January: the current year's line gives the current fee and its arrears, an
// earlier year's line is arrears as a whole; a line of March, a line with nothing in it and
// another group are not counted. A roll's arrears may pass what one six-digit field holds.
TEST_F(OtherLists, PsiPazaSplitsCurrentAndEarlierYearsByTheDateOfTheLine)
{
    claim(1, 1, "PSI", "01.01.2013", 30, 10);
    claim(2, 1, "PSI", "01.01.2012", 25, 5);
    claim(3, 1, "Paza", "01.01.2013", 50, 0);
    claim(4, 1, "PSI", "15.03.2013", 99, 0);
    claim(5, 2, "Paza", "01.01.2011", 600000, 500000);
    claim(6, 2, "PSI", "01.01.2013", 0, 0);
    claim(7, 3, "PSI", "01.01.2013", 15, 0);
    claim(8, 3, "Iluminat", "01.01.2013", 70, 0);

    const auto rows = psiPazaRows(data, kYear);
    const std::vector<PsiPazaRow> expected{{"ALBA", "9", 15, 0, 0, 0},
                                           {"DEALU", "2", 30, 40, 50, 0},
                                           {"DEALU", "10", 0, 0, 0, 1100000}};
    EXPECT_EQ(rows, expected);
    const auto totals = writePsiPaza(context, rows, dir / "psi.xls");
    EXPECT_EQ(totals.totals, (std::vector<std::pair<std::string, int64_t>>{
                                 {"Roluri", 3}, {"PSI curent", 45}, {"PSI ramasita", 40}, {"Paza curent", 50}, {"Paza ramasita", 1100000}}));
    // Columns: Nr, Localitatea, ROL, Paza curent, Paza ramasita, PSI curent, PSI ramasita.
    EXPECT_EQ(check(dir / "psi.xls", R"(
check([v(3, 3), v(3, 5), v(4, 3), v(4, 4)] == ['Paza', 'PSI', 'Curent', 'Ramasita'], [v(r, c) for r in (3, 4) for c in range(7)])
rows = [[v(r, c) for c in range(7)] for r in range(5, 9)]
check(rows == [[1, 'ALBA', '9', 0, 0, 15, 0],
               [2, 'DEALU', '2', 50, 0, 30, 40],
               [3, 'DEALU', '10', 0, 1100000, 0, 0],
               ['', 'TOTAL', '', 50, 1100000, 45, 40]], rows)
)"),
              "");

    int steps = 0;
    const ListProgress stop{&ui, [&] { return ++steps == 2; }};
    EXPECT_THROW(writePsiPaza(context, rows, dir / "stopped.xls", stop), ListCancelled);
    EXPECT_FALSE(std::filesystem::exists(dir / "stopped.xls"));
}

TEST_F(OtherLists, VehicleListHasEveryVehicleWithItsOwnerByRoll)
{
    const char *insert = " (IDGOS, IDDETA, NRDOS, TIPAUTO, MARCA, CAPACIT, SERIE, SERIEM, OBS) VALUES ";
    db.execute("INSERT INTO " + table("AutoDet.dbf") + insert + "(2, 1, \"D7\", \"Autoturism\", \"DACIA\", 1400, \"\", \"\", \"\")");
    db.execute("INSERT INTO " + table("AutoDet.dbf") + insert + "(1, 2, \"D3\", \"Autoturism\", \"FORD\", 1600, \"\", \"\", \"\")");
    db.execute("INSERT INTO " + table("AutoDet.dbf") + insert + "(1, 3, \"D4\", \"Autoutilitara\", \"IVECO\", 2800, \"\", \"\", \"\")");
    db.execute("INSERT INTO " + table("AutoDet.dbf") + insert + "(77, 4, \"D9\", \"Autoturism\", \"OPEL\", 1200, \"\", \"\", \"\")");
    const auto rows = vehicleList(data);
    const auto totals = writeVehicleList(context, rows, dir / "auto.xls");
    EXPECT_EQ(totals.totals, (std::vector<std::pair<std::string, int64_t>>{{"Autovehicule", 3}, {"Proprietari", 2}}));
    // Columns: Nr, dosar, ROL, Titular, CNP, Localitatea, Adresa, masina, cmc.
    EXPECT_EQ(check(dir / "auto.xls", R"(
rows = [[v(r, c) for c in range(9)] for r in range(4, 7)]
check(rows == [[1, 'D3', '2', 'POP ION', '1700101123456', 'DEALU', 'Str. Mare 1', 'FORD', 1600],
               [2, 'D4', '2', 'POP ION', '1700101123456', 'DEALU', 'Str. Mare 1', 'IVECO', 2800],
               [3, 'D7', '10', 'ANA MARIA', '1700101123456', 'DEALU', 'Str. Mare 2', 'DACIA', 1400]], rows)
check(sh.nrows == 7, sh.nrows)
)"),
              "");
}

// Only the transport tax lines named "Vehicule ..." with a current tax count; each owner
// is one row with its vehicles and tax added up.
TEST_F(OtherLists, HeavyVehiclesGroupTheLinesOfEachOwner)
{
    household(4, "DEALU", "1", "AGRO SRL", "JURIDICA");
    const char *group = "Impozit pe mijloace de transport";
    claim(1, 1, group, "01.01.2013", 300, 0, "Vehicule 2 axe,12-13t,", "2");
    claim(2, 1, group, "01.01.2013", 500, 0, "Vehicule 3 axe,15-17t,", "1");
    claim(3, 1, group, "01.01.2013", 100, 0, "Autoturisme pana la 1600 cmc", "1");
    claim(4, 4, group, "01.01.2013", 0, 40, "Vehicule 2+1 axe,12-14t,", "1");
    claim(5, 4, group, "01.01.2013", 1200, 0, "Vehicule 4 axe,23-25t,", "3");
    claim(6, 2, "Vehicule lente", "01.01.2013", 60, 0, "Vehicule lente", "1");

    const auto rows = heavyVehicleOwners(data);
    const std::vector<HeavyVehicleOwner> expected{{"1", "AGRO SRL", "JURIDICA", 3, 1200}, {"2", "POP ION", "FIZICA", 3, 800}};
    EXPECT_EQ(rows, expected);
    const auto totals = writeHeavyVehicles(context, rows, dir / "p12.xls");
    EXPECT_EQ(totals.totals, (std::vector<std::pair<std::string, int64_t>>{{"Proprietari", 2}, {"Autovehicule", 6}, {"Impozit", 2000}}));
    EXPECT_EQ(check(dir / "p12.xls", R"(
check(v(0, 0) == 'U.A.T. PODENI', v(0, 0))
rows = [[v(r, c) for c in range(6)] for r in range(5, 8)]
check(rows == [[1, '1', 'AGRO SRL', 'JURIDICA', 3, 1200],
               [2, '2', 'POP ION', 'FIZICA', 3, 800],
               ['', 'TOTAL', '', '', 6, 2000]], rows)
)"),
              "");
}

TEST(BuildingTax, ValueOfOneHouse)
{
    struct Case {
        const char *area;
        int age, number;
        const char *value; // with 1000 lei per m²
    } cases[] = {
        {"150", 0, 1, "150000"},
        {"151", 0, 1, "151050"},   // 1 m² above: 1 x 5 % x 1000
        {"200", 0, 1, "202500"},   // excess 50 then 0: 200 x c + 50 x 0.05 x c
        {"250", 0, 1, "257500"},   // 100 and 50 above the steps
        {"100", 30, 1, "100000"},  // 30 years: not older than 30
        {"100", 31, 1, "90000"},
        {"100", 50, 1, "90000"},
        {"100", 51, 1, "80000"},
        {"100", 0, 2, "165000"},
        {"100", 0, 3, "250000"},
        {"100", 0, 4, "400000"},
        {"200", 40, 2, "300712.5"}, // 202500 x 0.9 x 1.65
        {"0", 0, 4, "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(buildingValue(dec(c.area), Decimal::fromInt(1000), c.age, c.number), dec(c.value))
            << c.area << " m2, " << c.age << " years, house " << c.number;

    EXPECT_EQ(buildingValueConstant(0, "A", "I"), "ICZAR1");
    EXPECT_EQ(buildingValueConstant(1, "B", "IV"), "IC2ZBR4");
    EXPECT_EQ(buildingValueConstant(2, "C", "VI"), "IC2ZCR6");
    EXPECT_EQ(buildingValueConstant(0, "A", "0"), "ICZAR0");
    EXPECT_EQ(buildingValueConstant(0, "", "I"), "");
    EXPECT_EQ(buildingValueConstant(0, "A", "X"), "");

    // The thousandth rounded by the money rule: 202.5 -> 203; exempt pays nothing.
    auto constant = [](const std::string &name) { return name == "ICZAR1" ? Decimal::fromInt(1000) : Decimal(); };
    TaxableBuilding b;
    b.area = dec("200");
    b.year = 2000;
    b.zone = "A";
    b.rank = "I";
    EXPECT_EQ(buildingTax(b, kYear, constant), 203);
    b.exempt = true;
    EXPECT_EQ(buildingTax(b, kYear, constant), 0);
}

// POP ION: house 1 200 m² of 2000 (ICZAR1): 202500 -> 203 lei; house 2 100 m² of 1970,
// other materials (IC2ZAR1): 40000 x 0.9 x 1.65 = 59400 -> 59 lei.
// ANA MARIA, exempted from the buildings tax: houses 1 (120 m²) and 3 (130 m²) at 0.
// BARBU DAN: house 1 50 m² of 2013 (ICZBR2): 40 lei; house 4 300 m² of 1990 (ICZAR1):
// 300000 + 7500 + 5000 + 2500 = 315000 x 4 -> 1260 lei.
// AGRO SRL, a legal person, is not in the table.
TEST_F(OtherLists, BuildingTableCountsTheHousesAndEstimatesTheirTax)
{
    household(4, "DEALU", "1", "AGRO SRL", "JURIDICA");
    db.execute("UPDATE " + table("Gospodar.dbf") + " SET SCCLAD=\"DA\" WHERE IDGOS=2");
    houses(1, {{1, "200", 2000, 0, "A", "I"}, {2, "100", 1970, 1, "A", "I"}});
    houses(2, {{1, "120", 2010, 0, "A", "I"}, {3, "130", 1950, 0, "B", "II"}});
    houses(3, {{1, "50", 2013, 0, "B", "II"}, {4, "300", 1990, 0, "A", "I"}});
    houses(4, {{1, "500", 2000, 0, "A", "I"}});

    const auto buildings = taxableBuildings(data, kYear);
    std::map<std::pair<std::string, int>, int64_t> taxes;
    for (const auto &b : buildings)
        taxes[{b.rol, b.number}] = b.tax;
    const std::map<std::pair<std::string, int>, int64_t> expected{
        {{"2", 1}, 203}, {{"2", 2}, 59}, {{"10", 1}, 0}, {{"10", 3}, 0}, {{"9", 1}, 40}, {{"9", 4}, 1260}};
    EXPECT_EQ(taxes, expected);

    const auto table = summarizeBuildings(buildings);
    EXPECT_EQ(table.all, (BuildingTableCell{6, dec("900"), 1562}));
    EXPECT_EQ(table.over100, (BuildingTableCell{2, dec("250"), 0}));
    EXPECT_EQ(table.over150, (BuildingTableCell{2, dec("500"), 1463}));
    writeBuildingTable(context, table, dir / "cladiri.xls");
    // Columns: the row's name, all, the second, third and fourth house, above 100 and above 150 m².
    EXPECT_EQ(check(dir / "cladiri.xls", R"(
check(v(0, 1) == 'PODENI', v(0, 1))
grid = [[v(r, c) for c in range(7)] for r in range(7, 10)]
check(grid == [['Numar', 6, 1, 1, 1, 2, 2],
               ['Suprafata', 900, 100, 130, 300, 'X', 'X'],
               ['Impozit', 1562, 59, 0, 1260, 0, 1463]], grid)
)"),
              "");

    int steps = 0;
    const ListProgress stop{&ui, [&] { return ++steps == 2; }};
    EXPECT_THROW(taxableBuildings(data, kYear, stop), ListCancelled);
}

} // namespace
