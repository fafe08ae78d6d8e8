#pragma once
// A town hall's data folder with every permanent table, two localities with zones and an
// existing household, and an agricultural register describing the same town: the fixture
// of the register import's tests.

#include "file_bytes.h"
#include "ra_fixture.h"
#include "scripted_interaction.h"
#include "temp_dir.h"

#include "base/ini_file.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "engine/table_files.h"
#include "storage/data_folder.h"
#include "storage/schema.h"
#include "storage/settings_store.h"
#include "storage/startup.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kadrela::testing {

constexpr int RaYear = storage::FiscalYear;

class RaImportFixture : public ::testing::Test {
protected:
    TempDir dir;
    storage::Folders folders;
    engine::Database db;
    ScriptedInteraction ui;

    void SetUp() override
    {
        folders = storage::prepareFolders(dir.path() / "app");
        for (const auto &table : storage::permanentTables())
            db.execute(storage::createTableStatement(folders.data, table));
        db.execute("INSERT INTO " + table("DefZone.DBF") + " (ID, LOCALIT, ZONA, RANG) VALUES (1, \"BRAN\", \"B\", \"III\")");
        db.execute("INSERT INTO " + table("DefZone.DBF") + " (ID, LOCALIT, ZONA, RANG) VALUES (2, \"SIMON\", \"C\", \"II\")");
        // An existing household of the register: its exemptions, remarks and "no increases" are
        // the town hall's own; its land of zone E and its valued building line stay.
        db.execute("INSERT INTO " + table("Gospodar.dbf")
                   + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, SCCLAD, SCCC, SCTI, SCAUTO, SCTE, OBS, NOTAX)"
                     " VALUES (7, \"BRAN\", \"12\", \"Popescu I.\", \"\", \"\", \"FIZICA\", \"DA\", \"NU\", \"NU\", \"NU\", 0,"
                     " \"veteran de razboi\", \"DA\")");
        db.execute("INSERT INTO " + table("Pag1.dbf") + " (IDGOS, L1A, L1E) VALUES (7, 3, 2)");
        db.execute("INSERT INTO " + table("Pag2.dbf") + " (IDGOS, V1, AM1, NR1) VALUES (7, 50000, \"DA\", 1)");
        // An unrelated household that has no page rows yet: the completion gives it them.
        db.execute("INSERT INTO " + table("Gospodar.dbf")
                   + " (IDGOS, SATUL, ROL, NUMEP, TIP, NOTAX) VALUES (8, \"SIMON\", \"40\", \"Vasile Ana\", \"FIZICA\", \"NU\")");
        for (const char *page : {"Pag4.dbf", "Pag5.dbf", "Pag6.dbf", "Pag7.dbf", "Pag8.dbf"})
            db.execute("INSERT INTO " + table(page) + " (IDGOS) VALUES (7)");
        base::IniFile(storage::settingsIniPath(folders.data)).write("SERVER", "IDGOS", "9");
    }

    void TearDown() override { engine::forgetCachedTables(); }

    std::string table(const std::string &file) const
    {
        return base::quoteSql(storage::tablePath(folders.data, file));
    }

    // The town of the register: BRAN (zone B), SIMON (zone C, legal persons), PREDELUT (no
    // zone: the defaults), and the households the cases need.
    static RaFixture town()
    {
        RaFixture ra;
        ra.volume(1, "BRAN", 1);
        ra.volume(2, "SIMON", 3);
        ra.volume(3, "PREDELUT", 2);
        ra.household(10, 1, "12", "Popescu Ion", "1800101080011", "Principala", "5");
        ra.household(11, 2, "3", "SC Agro SRL", "RO123", "Fabricii", "");
        ra.household(12, 1, "0", "Rol Zero");
        ra.household(13, 1, "14", "Anulat Ion", "", "", "", "DA");
        ra.household(14, 3, "1", "Ionescu Maria", "2900101080011", "", "7A");
        ra.household(15, 9, "20", "Fara Volum");
        ra.household(16, 1, "15", std::string(45, 'N'));
        // Land of household 10: EXTRA 1 = 10000.5 m2 rounds to the even 10000 (1 ha).
        ra.land(10, RaYear, {{1, 10000.5}, {9, 2500}, {2, 3000}, {3, 1000}, {4, 5000}, {5, 1000}, {6, 500}, {14, 200}},
                {{1, 1500}, {14, 800}});
        ra.land(10, RaYear - 1, {{1, 99999}}, {});
        // Buildings: a house of 80 m2 (material 3: code 1), a second of 25 m2 in slot 3
        // (material 1: code 0), 15 m2 of annexes.
        ra.buildings(10, RaYear, {{1, 8000}, {2, 3}, {3, 1975}, {7, 2500}, {8, 1}, {9, 1990}, {13, 1500}});
        // Household 14: land without buildings, in a locality without a zone.
        ra.land(14, RaYear, {{1, 20000}}, {{14, 600}, {2, 1000}});
        return ra;
    }

    // Every file of the data folder with its bytes.
    std::map<std::string, std::string> dataFiles() const
    {
        std::map<std::string, std::string> out;
        for (const auto &entry : std::filesystem::directory_iterator(folders.data))
            if (entry.is_regular_file())
                out[entry.path().filename().string()] = readFile(entry.path());
        return out;
    }

    engine::ResultSet household(int64_t idgos)
    {
        auto rs = db.query("SELECT * FROM " + table("Gospodar.dbf") + " WHERE IDGOS=" + std::to_string(idgos));
        rs.first();
        return rs;
    }

    engine::ResultSet page(const std::string &file, int64_t idgos)
    {
        auto rs = db.query("SELECT * FROM " + table(file) + " WHERE IDGOS=" + std::to_string(idgos));
        rs.first();
        return rs;
    }
};

} // namespace kadrela::testing
