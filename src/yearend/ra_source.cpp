/*
 * Reads the agricultural register's .dbf tables through the database engine into plain structs,
 * then answers two questions about them: where in an unpacked archive the tables sit, and which
 * locality and roll pairs repeat. readRegister joins each Identificare row to its Volume row by
 * IDVOL in memory and filters cancelled and invalid rows while reading, so the files themselves
 * are not written. findDuplicates and duplicateMessage work only on the households readRegister
 * kept, so cancelled and invalid-roll rows never count as duplicates.
 */
#include "yearend/ra_source.h"

#include "base/text.h"
#include "engine/database.h"
#include "engine/foreign_folder.h"
#include "storage/data_folder.h"
#include "storage/quoted_table.h"

#include <algorithm>
#include <map>

namespace kadrela::yearend {

namespace fs = std::filesystem;

namespace {

// Text of a column that may be missing from the register's version: "" then.
std::string textOf(const engine::ResultSet &rs, const std::string &name)
{
    return rs.columnIndex(name) < 0 ? std::string() : rs.text(name);
}

double numberOf(const engine::ResultSet &rs, const std::string &name)
{
    return rs.columnIndex(name) < 0 ? 0.0 : rs.number(name);
}

// The cast truncates toward zero, so 12.9 reads as 12 and -3.7 as -3; an absent column gives 0.
int64_t wholeOf(const engine::ResultSet &rs, const std::string &name)
{
    return static_cast<int64_t>(numberOf(rs, name));
}

} // namespace

RaDatabase readRegister(const fs::path &folder, int fiscalYear)
{
    const engine::ForeignFolder registersOwn(folder); // the register's files are only read
    const engine::Database db;
    RaDatabase out;
    out.folder = folder;

    struct Volume {
        std::string locality;
        int tipra = 0;
    };
    // Volumes are loaded first so each household can take its locality and kind by IDVOL; emplace
    // keeps the first row when an IDVOL repeats.
    std::map<int64_t, Volume> volumes;
    auto vol = db.query("SELECT * FROM " + storage::quotedTable(folder, "Volume.dbf"));
    for (vol.first(); !vol.eof(); vol.next())
        volumes.emplace(wholeOf(vol, "IDVOL"), Volume{base::trimRight(textOf(vol, "LOCALIT")),
                                                      static_cast<int>(wholeOf(vol, "TIPRA"))});

    auto id = db.query("SELECT * FROM " + storage::quotedTable(folder, "Identificare.dbf"));
    for (id.first(); !id.eof(); id.next()) {
        RaHousehold h;
        h.idid = wholeOf(id, "IDID");
        h.idvol = wholeOf(id, "IDVOL");
        h.rol = base::trimRight(textOf(id, "ROL"));
        // A household whose IDVOL has no Volume row keeps hasVolume false and an empty locality,
        // which keeps it out of findDuplicates.
        if (const auto v = volumes.find(h.idvol); v != volumes.end()) {
            h.hasVolume = true;
            h.locality = v->second.locality;
            h.tipra = v->second.tipra;
        }
        // The volume lookup comes before this check so rows dropped for their roll still carry
        // their locality into invalidRolls; cancelled rows are only counted.
        if (base::trimRight(textOf(id, "ANULAT")) == "DA") {
            ++out.cancelled;
            continue;
        }
        // Rolls compare as text, not as numbers: "0" and " 5" sort below "1" and are refused,
        // while "10" and "9" pass.
        if (h.rol.empty() || h.rol < "1") {
            out.invalidRolls.push_back({h.idid, h.rol, h.locality});
            continue;
        }
        h.nume1 = textOf(id, "NUME1");
        h.cnp1 = textOf(id, "CNP1");
        h.nume3 = textOf(id, "NUME3");
        h.nuir = textOf(id, "NUIR");
        h.nume4 = textOf(id, "NUME4");
        for (int i = 0; i < 4; ++i) {
            h.strada[static_cast<size_t>(i)] = textOf(id, "STRADA" + std::to_string(i + 1));
            h.nr[static_cast<size_t>(i)] = textOf(id, "NR" + std::to_string(i + 1));
        }
        out.households.push_back(std::move(h));
    }

    // The year goes into the query as a number, so 2012 gives WHERE ANUL=2012 for both Cap2A and
    // Cap11.
    const std::string year = std::to_string(fiscalYear);
    auto land = db.query("SELECT * FROM " + storage::quotedTable(folder, "Cap2A.dbf") + " WHERE ANUL=" + year);
    for (land.first(); !land.eof(); land.next()) {
        RaLand l;
        l.idid = wholeOf(land, "IDID");
        for (size_t i = 1; i <= 16; ++i) {
            l.extra[i] = numberOf(land, "EXTRA" + std::to_string(i));
            l.intra[i] = numberOf(land, "INTRA" + std::to_string(i));
        }
        out.land.push_back(l);
    }
    auto buildings = db.query("SELECT * FROM " + storage::quotedTable(folder, "Cap11.dbf") + " WHERE ANUL=" + year);
    for (buildings.first(); !buildings.eof(); buildings.next()) {
        RaBuildings b;
        b.idid = wholeOf(buildings, "IDID");
        for (size_t i = 1; i <= 19; ++i)
            b.s[i] = numberOf(buildings, "S" + std::to_string(i));
        out.buildings.push_back(b);
    }
    return out;
}

std::optional<fs::path> findRegisterTables(const fs::path &unpacked)
{
    std::error_code ec;
    // The unpacked folder itself wins when it holds Identificare.dbf; the walk below runs only
    // otherwise.
    if (storage::firstMissingTable(unpacked, {"Identificare.dbf"}).empty())
        return unpacked;
    std::vector<fs::path> folders;
    // An error from the iterator ends the walk quietly, and the folders collected so far are still
    // searched.
    for (auto it = fs::recursive_directory_iterator(unpacked, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Entries at depth 2 are still listed but not entered, which bounds how far below the
        // unpacked folder the search goes.
        if (it.depth() >= 2)
            it.disable_recursion_pending();
        if (it->is_directory(ec))
            folders.push_back(it->path());
    }
    // Sorting makes the answer independent of the order the file system lists entries; as paths,
    // "a" comes before "a/b", which comes before "b".
    std::sort(folders.begin(), folders.end());
    for (const auto &f : folders)
        if (storage::firstMissingTable(f, {"Identificare.dbf"}).empty())
            return f;
    return std::nullopt;
}

std::vector<DuplicateGroup> findDuplicates(const RaDatabase &database)
{
    std::map<std::pair<std::string, std::string>, int> counts;
    // Households without a volume or with a blank locality are never counted, so they can never
    // form a duplicate group.
    for (const auto &h : database.households)
        if (h.hasVolume && !base::trim(h.locality).empty())
            ++counts[{h.locality, h.rol}];
    std::vector<DuplicateGroup> out;
    // The map is ordered by locality, then roll, so the groups come out in that order and the
    // first is the smallest pair.
    for (const auto &[key, n] : counts)
        if (n > 1)
            out.push_back({key.first, key.second, n});
    return out;
}

std::string duplicateMessage(const std::vector<DuplicateGroup> &groups)
{
    if (groups.empty())
        return {};
    // The number counts groups, not households: two rolls each held twice give "2 de ROL-uri
    // dublate"; lines are separated by "\r".
    return "Exista in baza RA " + std::to_string(groups.size()) + " de ROL-uri dublate!!\rDe exemplu, localitatea "
        + groups.front().locality + " ROL " + groups.front().rol + "!\rCorectati in RA si mai reveniti!";
}

} // namespace kadrela::yearend
