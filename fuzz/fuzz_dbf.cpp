// The dBase reader on arbitrary file bytes: the table is opened, every cell decoded, and
// a SELECT with a condition and an order run over it. Every input must end in its
// contents or the engine's Error.

#include "engine/database.h"
#include "engine/error.h"
#include "engine/table_files.h"
#include "fuzz_common.h"

#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    (void)kadrela::fuzz::workFolder();
    {
        std::ofstream out("F.dbf", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    kadrela::engine::forgetCachedTables();
    try {
        const kadrela::engine::Database db;
        auto all = db.query("SELECT * FROM \"F.dbf\"");
        for (all.first(); !all.eof(); all.next())
            for (int c = 0; c < all.columnCount(); ++c)
                (void)all.value(c);
        if (all.columnCount() > 0) {
            const std::string first = all.columnName(0);
            auto rs = db.query("SELECT * FROM \"F.dbf\" WHERE " + first + " IS NOT NULL ORDER BY " + first);
            (void)rs.recordCount();
        }
    } catch (const kadrela::engine::Error &) {
    }
    return 0;
}
