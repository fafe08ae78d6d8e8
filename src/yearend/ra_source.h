#pragma once
// The agricultural register's database as the import reads it. The register's tables are
// another program's (often with memo fields, which the engine never writes), so its copy is
// only read: the preparation of the copy (cancelled households and rows of other years left
// out) is a filter of what is read, not a change of the copy.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace kadrela::yearend {

// A household of Identificare.dbf with its volume's locality and kind.
struct RaHousehold {
    int64_t idid = 0;
    int64_t idvol = 0;
    std::string rol;      // trailing blanks removed
    bool hasVolume = false;
    std::string locality; // LOCALIT of its volume
    int tipra = 0;        // TIPRA of its volume: 1 to 4
    std::string nume1, cnp1, nume3, nuir, nume4;
    std::array<std::string, 4> strada; // STRADA1 .. STRADA4
    std::array<std::string, 4> nr;     // NR1 .. NR4
};

// A row of Cap2A.dbf of the fiscal year; index 1 to 16 (0 unused), square metres.
struct RaLand {
    int64_t idid = 0;
    std::array<double, 17> extra{};
    std::array<double, 17> intra{};
};

// A row of Cap11.dbf of the fiscal year; S1 .. S19 at index 1 to 19.
struct RaBuildings {
    int64_t idid = 0;
    std::array<double, 20> s{};
};

// A household the preparation leaves out because of its roll ("" or below "1" as text).
struct RaInvalidRoll {
    int64_t idid = 0;
    std::string rol;
    std::string locality;
};

struct RaDatabase {
    std::filesystem::path folder;
    std::vector<RaHousehold> households; // in the order of Identificare.dbf
    std::vector<RaInvalidRoll> invalidRolls;
    int cancelled = 0;                   // ANULAT = "DA"
    std::vector<RaLand> land;            // in file order
    std::vector<RaBuildings> buildings;  // in file order
    // What the import counts ("Numar de pozitii de preluat"): the households left after the
    // preparation.
    int count() const { return static_cast<int>(households.size()); }
};

// Reads the register's copy in folder: Identificare.dbf without the cancelled rows and the
// rows whose ROL is "" or below "1" (compared as text), Volume.dbf, and the rows of Cap2A.dbf
// and Cap11.dbf of the fiscal year. Field names are matched without regard to case; a field
// the register's version lacks reads as empty. Throws engine::Error.
RaDatabase readRegister(const std::filesystem::path &folder, int fiscalYear);

// The folder of an unpacked archive that holds Identificare.dbf: the folder itself or the
// first of its subfolders (two levels deep) that does; nullopt when none does.
std::optional<std::filesystem::path> findRegisterTables(const std::filesystem::path &unpacked);

// A locality and roll that more than one household of the register carries.
struct DuplicateGroup {
    std::string locality;
    std::string rol;
    int count = 0;
};

// Every such group among the households that have a volume and a locality that is not blank,
// ordered by locality and roll.
std::vector<DuplicateGroup> findDuplicates(const RaDatabase &database);

// "Exista in baza RA " + number of groups + " de ROL-uri dublate!!" + "\r" + "De exemplu,
// localitatea " + locality + " ROL " + roll + "!" + "\r" + "Corectati in RA si mai reveniti!"
// naming the first group.
std::string duplicateMessage(const std::vector<DuplicateGroup> &groups);

} // namespace kadrela::yearend
