/*
 * Gives each test an empty data folder in a temporary directory, with every permanent table
 * created by the schema's CREATE TABLE statements and run through a Database the test shares.
 * Tests write rows either through the code under test or directly in SQL, naming a table by its
 * quoted file path through table(). insertHousehold stores a Gospodar row, and count reads a row
 * count back. The ScriptedInteraction records the messages shown and supplies the answers a test
 * scripts. Derived SetUp overrides must call this one first, so that the tables exist.
 */
#pragma once
// A data folder holding every permanent table, empty, created by the schema's own CREATE
// TABLE statements, with helpers to store households and rows directly.

#include "scripted_interaction.h"
#include "temp_dir.h"

#include "base/sql_quote.h"
#include "engine/database.h"
#include "storage/schema.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kadrela::testing {

class RegisterFixture : public ::testing::Test {
protected:
    TempDir dir;
    // Declared after dir, so the directory exists when its path is taken.
    std::filesystem::path data = dir.path();
    engine::Database db;
    ScriptedInteraction ui;

    void SetUp() override
    {
        for (const auto &table : storage::permanentTables())
            db.execute(storage::createTableStatement(data, table));
    }

    std::string table(const std::string &file) const { return base::quoteSql(storage::tablePath(data, file)); }

    void insertHousehold(int64_t idgos, const std::string &satul, const std::string &rol, const std::string &numep,
                         const std::string &cnp = "", const std::string &tip = "FIZICA")
    {
        db.execute("INSERT INTO " + table("Gospodar.dbf")
                   + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, SCCLAD, SCCC, SCTI, SCAUTO, SCTE, OBS, NOTAX) VALUES ("
                   + std::to_string(idgos) + ", " + base::quoteSql(satul) + ", " + base::quoteSql(rol) + ", "
                   + base::quoteSql(numep) + ", " + base::quoteSql(cnp) + ", \"\", " + base::quoteSql(tip)
                   + ", \"NU\", \"NU\", \"NU\", \"NU\", 0, \"\", \"NU\")");
    }

    int count(const std::string &file, const std::string &where = "") const
    {
        auto rs = db.query("SELECT Count(*) AS TOT FROM " + table(file) + (where.empty() ? "" : " WHERE " + where));
        rs.first();
        // Count(*) is read as a double, so it is rounded before the cast.
        return static_cast<int>(std::lround(rs.number("TOT")));
    }
};

} // namespace kadrela::testing
