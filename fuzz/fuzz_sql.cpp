// The SQL parser and executor on arbitrary statement text, against two small tables. Every
// input must end in a result or the engine's Error. Table names may only be plain names
// (no folder): the harness never lets a statement reach a file outside its own folder.

#include "engine/database.h"
#include "engine/error.h"
#include "engine/table_files.h"
#include "fuzz_common.h"

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

using kadrela::engine::Database;

namespace {

void makeTables(const Database &db)
{
    std::error_code ec;
    std::filesystem::remove("T.dbf", ec);
    std::filesystem::remove("U.dbf", ec);
    kadrela::engine::forgetCachedTables();
    db.execute("CREATE TABLE \"T.dbf\" (ID DECIMAL(6,0), NUME CHAR(12), D DATE, V DECIMAL(10,2))");
    db.execute("CREATE TABLE \"U.dbf\" (ID DECIMAL(6,0), V DECIMAL(8,2), G CHAR(4))");
    db.execute("INSERT INTO \"T.dbf\" VALUES (1, \"Ana\", \"01.01.2013\", 10.5), (2, \"Ion\", NULL, -3), "
               "(3, NULL, \"29.02.2012\", NULL)");
    db.execute("INSERT INTO \"U.dbf\" VALUES (1, 1.25, \"a\"), (3, -2, \"b\"), (3, 7, NULL)");
}

// Size, inode and modification time of both tables: what a write changes.
std::vector<long long> identity()
{
    std::vector<long long> out;
    for (const char *name : {"T.dbf", "U.dbf"}) {
        struct stat st {};
        if (::stat(name, &st) != 0)
            return {};
        out.insert(out.end(), {static_cast<long long>(st.st_size), static_cast<long long>(st.st_ino),
                               static_cast<long long>(st.st_mtim.tv_sec), static_cast<long long>(st.st_mtim.tv_nsec)});
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)kadrela::fuzz::workFolder();
    static const Database db;
    static bool changed = true;
    const std::string sql(reinterpret_cast<const char *>(data), size);
    if (sql.find_first_of("/\\:") != std::string::npos || sql.find("..") != std::string::npos)
        return -1; // a path: not for this harness
    if (changed) {
        makeTables(db);
        changed = false;
    }
    size_t start = sql.find_first_not_of(" \t\r\n");
    const bool select = start != std::string::npos && sql.size() - start >= 6
                        && (sql.compare(start, 6, "SELECT") == 0 || sql.compare(start, 6, "select") == 0);
    try {
        if (select) {
            auto rs = db.query(sql);
            for (rs.first(); !rs.eof() && !rs.isEmpty(); rs.next())
                for (int c = 0; c < rs.columnCount(); ++c)
                    (void)rs.value(c);
        } else {
            const auto before = identity();
            try {
                db.execute(sql);
            } catch (const kadrela::engine::Error &) {
            }
            // Written, dropped or altered: the next input starts from the same tables.
            changed = before.empty() || identity() != before;
        }
    } catch (const kadrela::engine::Error &) {
    }
    return 0;
}
