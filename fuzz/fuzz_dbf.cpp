// The dBase reader on arbitrary file bytes: the table is opened, every cell decoded, and
// a SELECT with a condition and an order run over it. Every input must end in its
// contents or the engine's Error.

#include "engine/database.h"
#include "engine/error.h"
#include "engine/storage/table_store.h"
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
    auto &store = kadrela::engine::TableStore::instance();
    store.clear();
    try {
        const auto table = store.read("F.dbf");
        for (size_t r = 0; r < table->rowCount(); ++r)
            for (size_t f = 0; f < table->fields().size(); ++f)
                (void)table->at(r, static_cast<int>(f));
        if (!table->fields().empty()) {
            const std::string first = table->fields()[0].name;
            const kadrela::engine::Database db;
            auto rs = db.query("SELECT * FROM \"F.dbf\" WHERE " + first + " IS NOT NULL ORDER BY " + first);
            (void)rs.recordCount();
        }
    } catch (const kadrela::engine::Error &) {
    }
    return 0;
}
