#pragma once
// An application folder with a data folder holding every permanent table, empty, and
// helpers that store households and the rows the documents read.

#include "file_bytes.h"
#include "scripted_interaction.h"
#include "temp_dir.h"

#include "base/cp1250.h"
#include "base/sql_quote.h"
#include "engine/database.h"
#include "engine/maintenance.h"
#include "engine/table_files.h"
#include "record_mark.h"
#include "run_process.h"
#include "storage/schema.h"
#include "storage/settings_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace kadrela::testing {

class DocumentsFixture : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path app = dir.path();
    std::filesystem::path data = dir.path() / "Data";
    engine::Database db;
    ScriptedInteraction ui;
    storage::SettingsStore settings;

    void SetUp() override
    {
        std::filesystem::create_directories(data);
        for (const auto &table : storage::permanentTables())
            db.execute(storage::createTableStatement(data, table));
        settings.setText("", "JudetulLab", "Brasov");
        settings.setText("", "PrimariaLab", "Primaria Bran");
        settings.setText("", "LocalitateaLab", "Bran");
        settings.setText("", "CUILab", "4384120");
        settings.setText("", "PrimarLab", "Ion Mare");
    }

    std::string table(const std::string &file) const
    {
        const storage::TableDef *def = storage::findTable(file);
        return base::quoteSql(storage::tablePath(data, def ? def->fileName : file));
    }

    void household(int64_t idgos, const std::string &satul, const std::string &rol, const std::string &numep,
                   const std::string &cnp = "", const std::string &tip = "FIZICA", const std::string &notax = "NU",
                   const std::string &adresa = "", const std::string &scauto = "NU")
    {
        db.execute("INSERT INTO " + table("Gospodar.dbf")
                   + " (IDGOS, SATUL, ROL, NUMEP, CNP, ADRESA, TIP, SCCLAD, SCCC, SCTI, SCAUTO, SCTE, OBS, NOTAX) VALUES ("
                   + std::to_string(idgos) + ", " + base::quoteSql(satul) + ", " + base::quoteSql(rol) + ", "
                   + base::quoteSql(numep) + ", " + base::quoteSql(cnp) + ", " + base::quoteSql(adresa) + ", "
                   + base::quoteSql(tip) + ", \"NU\", \"NU\", \"NU\", " + base::quoteSql(scauto) + ", 0, \"\", "
                   + base::quoteSql(notax) + ")");
    }

    void taxGroup(int64_t idres, int64_t idgos, const std::string &satul, const std::string &grupa, int suma, int rest,
                  int reduc, int datorie = 0, int depoz = 0, int major = 0, int scutire = 0)
    {
        db.execute("INSERT INTO " + table("SoldCalc.dbf")
                   + " (IDRES, IDGOS, SATUL, GRUPA, SUMA, REST, REDUC, SCUTIRE, DATOR, DEPOZ, MAJOR, TIP) VALUES ("
                   + std::to_string(idres) + ", " + std::to_string(idgos) + ", " + base::quoteSql(satul) + ", "
                   + base::quoteSql(grupa) + ", " + std::to_string(suma) + ", " + std::to_string(rest) + ", "
                   + std::to_string(reduc) + ", " + std::to_string(scutire) + ", " + std::to_string(datorie) + ", "
                   + std::to_string(depoz) + ", " + std::to_string(major) + ", \"I\")");
    }

    void owed(int64_t iddat, int64_t idgos, const std::string &satul, const std::string &grupa, const std::string &denum,
              int suma, int rest = 0, int reduc = 0, double cant = 0, const std::string &um = "",
              const std::string &docjus = "", const std::string &dindata = "01.01.2013")
    {
        db.execute("INSERT INTO " + table("Datorii.dbf")
                   + " (IDDAT, IDGOS, DINDATA, SATUL, GRUPA, DENUM, DOCJUS, SUMA, REST, REDUC, UM, CANT, TIP) VALUES ("
                   + std::to_string(iddat) + ", " + std::to_string(idgos) + ", " + base::quoteSql(dindata) + ", "
                   + base::quoteSql(satul) + ", " + base::quoteSql(grupa) + ", " + base::quoteSql(denum) + ", "
                   + base::quoteSql(docjus) + ", " + std::to_string(suma) + ", " + std::to_string(rest) + ", "
                   + std::to_string(reduc) + ", " + base::quoteSql(um) + ", " + std::to_string(cant) + ", \"T\")");
    }

    void debit(int64_t iddeb, int64_t idgos, const std::string &categ, int sumac, const std::string &pendata,
               const std::string &denum = "Autoturism")
    {
        db.execute("INSERT INTO " + table("Debit.dbf")
                   + " (IDDEB, IDGOS, GRUPA, DOCJUS, CATEG, DENUM, DINDATA, PENDATA, SUMAINI, SUMAC) VALUES ("
                   + std::to_string(iddeb) + ", " + std::to_string(idgos)
                   + ", \"Impozit pe mijloace de transport\", \"Contract 5\", " + base::quoteSql(categ) + ", "
                   + base::quoteSql(denum) + ", \"10.01.2013\", " + base::quoteSql(pendata) + ", " + std::to_string(sumac)
                   + ", " + std::to_string(sumac) + ")");
    }

    // A town of TownHouseholds households, the first 80 in Bran and the rest in Moieciu, each
    // with a tax group and a Datorii row: household N's rows are record N-1 of each table.
    static constexpr int TownHouseholds = 100;
    void townWithALargeLocality()
    {
        for (int id = 1; id <= TownHouseholds; ++id) {
            const std::string satul = id <= 80 ? "Bran" : "Moieciu";
            household(id, satul, std::to_string(id), "TITULAR" + std::to_string(id));
            taxGroup(id, id, satul, "Impozit pe cladiri", 100 + id, 50, 0, id % 3 * 10);
            owed(id, id, satul, "Impozit pe cladiri", "Casa", 0, 0, 0, id, "mp");
        }
    }

    // The index files the start-up keeps for the tables the documents read household by
    // household, and nothing of the tables held: the next statements read as a process
    // that has not read them.
    void keepIndexFilesAsStartUp()
    {
        for (const auto &[file, field] : {std::pair{"Datorii.dbf", "IDGOS"}, std::pair{"SoldCalc.dbf", "IDGOS"},
                                          std::pair{"Debit.dbf", "IDGOS"}, std::pair{"Gospodar.dbf", "SATUL"}})
            engine::addIndex(storage::tablePath(data, file), field);
        engine::forgetCachedTables();
    }

    // Sets the deletion mark of household idgos's Datorii and SoldCalc records in
    // townWithALargeLocality: a mark that makes a full read of either table fail.
    void markHouseholdRecords(int idgos, char mark)
    {
        for (const char *file : {"Datorii.dbf", "SoldCalc.dbf"})
            ASSERT_TRUE(setRecordMark(storage::tablePath(data, file), static_cast<uint32_t>(idgos - 1), mark));
    }
};

inline base::Date day(const char *text) { return *base::Date::parse(text); }

// The text of an RTF document as unrtf (a reader we did not write) understands it, in
// UTF-8: its HTML output with the tags dropped and the character references decoded, so
// that letters written as code page bytes and as "\uN" both read as the letters they are.
// Empty when unrtf cannot read the file.
inline std::string textOfRtf(const std::filesystem::path &file)
{
    const std::string html = processOutput("unrtf --html " + shellQuoted(file.string()) + " 2>/dev/null");
    static const std::pair<const char *, char32_t> named[] = {
        {"Acirc", 0xC2}, {"acirc", 0xE2}, {"Icirc", 0xCE}, {"icirc", 0xEE}, {"amp", '&'},
        {"lt", '<'},     {"gt", '>'},     {"quot", '"'},   {"nbsp", ' '},   {"apos", '\''},
    };
    std::string text;
    bool inTag = false;
    for (size_t i = 0; i < html.size(); ++i) {
        const char c = html[i];
        if (inTag) {
            inTag = c != '>';
        } else if (c == '<') {
            inTag = true;
        } else if (c == '&') {
            const size_t end = html.find(';', i);
            const std::string entity = end == std::string::npos ? "" : html.substr(i + 1, end - i - 1);
            char32_t decoded = 0;
            if (entity.size() > 1 && entity[0] == '#')
                decoded = static_cast<char32_t>(std::stoul(entity.substr(1)));
            for (const auto &[name, code] : named)
                if (entity == name)
                    decoded = code;
            if (decoded == 0) {
                text += c;
                continue;
            }
            kadrela::base::appendUtf8(text, decoded);
            i = end;
        } else {
            text += c;
        }
    }
    return text;
}

// How many times `needle` occurs in `text`.
inline size_t occurrences(const std::string &text, const std::string &needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size()))
        ++count;
    return count;
}

} // namespace kadrela::testing
