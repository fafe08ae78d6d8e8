#pragma once
// An agricultural register's data folder for the tests, written by python3-dbf (an
// independent dBase writer; memo fields included) from rows given here, and packed as the
// register's ".rg1" archive in the backup archive format.

#include "run_process.h"
#include "storage/backup_archive.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace kadrela::testing {

struct RaFixture {
    using Row = std::map<std::string, std::string>; // field -> Python literal ("12", "'Bran'")
    std::map<std::string, std::vector<Row>> tables;

    static std::string quoted(const std::string &text)
    {
        std::string out = "'";
        for (char c : text) {
            if (c == '\n') {
                out += "\\n";
                continue;
            }
            if (c == '\'' || c == '\\')
                out += '\\';
            out += c;
        }
        return out + "'";
    }

    void volume(int idvol, const std::string &locality, int tipra)
    {
        tables["Volume.dbf"].push_back({{"IDVOL", std::to_string(idvol)}, {"LOCALIT", quoted(locality)},
                                        {"TIPRA", std::to_string(tipra)}, {"NOTE", quoted("volum " + locality)}});
    }

    // A household of a volume of kind 1 or 2 (NUME1, CNP1); street and number go to the
    // fields of every kind, so that the kind picks them.
    void household(int idid, int idvol, const std::string &rol, const std::string &name, const std::string &code = "",
                   const std::string &street = "", const std::string &number = "", const std::string &anulat = "NU")
    {
        Row r{{"IDID", std::to_string(idid)}, {"IDVOL", std::to_string(idvol)}, {"ROL", quoted(rol)},
              {"ANULAT", quoted(anulat)},     {"NUME1", quoted(name)},          {"CNP1", quoted(code)},
              {"NUME3", quoted(name)},        {"NUIR", quoted(code)},           {"NUME4", quoted(name)},
              {"OBS", quoted("observatii lungi despre gospodaria " + rol + "\nrandul doi")}};
        for (int i = 1; i <= 4; ++i) {
            r["STRADA" + std::to_string(i)] = quoted(street);
            r["NR" + std::to_string(i)] = quoted(number);
        }
        tables["Identificare.dbf"].push_back(r);
    }

    // A Cap2A row: EXTRA i and INTRA i in square metres (index 1 to 16; unnamed ones 0).
    void land(int idid, int year, const std::map<int, double> &extra, const std::map<int, double> &intra)
    {
        Row r{{"IDID", std::to_string(idid)}, {"ANUL", std::to_string(year)}, {"MENTIUNI", quoted("teren")}};
        for (const auto &[i, v] : extra)
            r["EXTRA" + std::to_string(i)] = number(v);
        for (const auto &[i, v] : intra)
            r["INTRA" + std::to_string(i)] = number(v);
        tables["Cap2A.dbf"].push_back(r);
    }

    // A Cap11 row: S1 .. S19 (unnamed ones 0).
    void buildings(int idid, int year, const std::map<int, double> &s)
    {
        Row r{{"IDID", std::to_string(idid)}, {"ANUL", std::to_string(year)}, {"OBS", quoted("cladiri")}};
        for (const auto &[i, v] : s)
            r["S" + std::to_string(i)] = number(v);
        tables["Cap11.dbf"].push_back(r);
    }

    // A Cap2B parcel (with a memo of details, as the register keeps them).
    void parcel(int idid, int year, int rand, const std::string &tarla, double in, double ex)
    {
        tables["Cap2B.dbf"].push_back({{"IDID", std::to_string(idid)}, {"ANUL", std::to_string(year)},
                                       {"RAND", std::to_string(rand)}, {"TARLA", quoted(tarla)},
                                       {"NRTARLA", quoted("4")}, {"NRPARC", quoted("17")}, {"SUPIN", number(in)},
                                       {"SUPEX", number(ex)}, {"DETALII", quoted("vecini: drum\nparau")}});
    }

    static std::string number(double v)
    {
        std::ostringstream out;
        out.precision(17);
        out << v;
        return out.str();
    }

    // Writes every table of the register into folder (created when missing).
    void write(const std::filesystem::path &folder) const
    {
        std::ostringstream program;
        program << "import sys\nsys.path.insert(0, " << quoted(KADRELA_TEST_SUPPORT_DIR)
                << ")\nimport ra_fixture\nra_fixture.write(" << quoted(folder.string()) << ", {\n";
        for (const auto &[table, rows] : tables) {
            program << "  " << quoted(table) << ": [\n";
            for (const auto &row : rows) {
                program << "    {";
                for (const auto &[field, value] : row)
                    program << quoted(field) << ": " << value << ", ";
                program << "},\n";
            }
            program << "  ],\n";
        }
        program << "})\nprint('ok')\n";
        std::filesystem::create_directories(folder);
        const auto script = folder.parent_path() / ("ra_fixture_" + folder.filename().string() + ".py");
        {
            std::ofstream out(script);
            out << program.str();
        }
        const std::string command = "/usr/bin/python3 '" + script.string() + "' 2>&1";
        const std::string output = processOutput(command);
        std::filesystem::remove(script);
        if (output != "ok\n")
            throw std::runtime_error("ra_fixture.py: " + output);
    }

    // Writes the tables into a folder beside the archive and packs them as "DATA\<file>"
    // entries (with the .dbt memo files) into archive.
    void pack(const std::filesystem::path &archive) const
    {
        const auto folder = archive.parent_path() / (archive.stem().string() + "_tables");
        write(folder);
        std::vector<storage::ArchiveSource> sources;
        for (const auto &entry : std::filesystem::directory_iterator(folder))
            sources.push_back({entry.path(), "DATA\\" + entry.path().filename().string()});
        storage::writeArchive(archive, sources);
    }
};

} // namespace kadrela::testing
