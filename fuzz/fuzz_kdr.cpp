// The backup archive reader on arbitrary file bytes: listed (every stream inflated and
// checked) and unpacked into a staging folder. Every input must end in its entries or
// ArchiveError, and nothing may be written outside the staging folder.

#include "fuzz_common.h"
#include "storage/backup_archive.h"

#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    namespace fs = std::filesystem;
    const fs::path &folder = kadrela::fuzz::workFolder();
    {
        std::ofstream out(folder / "in.kdr", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    }
    try {
        (void)kadrela::storage::listArchive(folder / "in.kdr");
    } catch (const kadrela::storage::ArchiveError &) {
    }
    const fs::path target = folder / "target";
    try {
        (void)kadrela::storage::unpackToStaging(folder / "in.kdr", target / "stage");
    } catch (const kadrela::storage::ArchiveError &) {
    }
    std::error_code ec;
    fs::remove_all(target, ec);
    return 0;
}
