#pragma once
// Memo fields of tables other programs wrote. Their records hold only a block number; the
// text lives in a companion file (".dbt" of dBase III and IV, ".fpt" of FoxPro). The engine
// reads these tables and never writes them: texts of 'M' fields are read from the companion
// when it can be read, every other memo-like field (binary 'B', OLE 'G', picture 'P') and
// every memo that cannot be found reads as NULL. The memo file is untrusted like the table.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::engine::dbf {

// 'M', 'G', 'P' (10 digits, or Visual FoxPro's 4-byte binary number) and the 10-digit 'B'
// of dBase: a block pointer. Visual FoxPro's 8-byte 'B' is a double, which this engine does
// not read.
bool isMemoField(char type, int length);

class MemoFile {
public:
    // The companion of the table at tablePath (same folder, same stem, ".dbt" or ".fpt" in
    // any letter case); nullopt when there is none or it cannot be read.
    static std::optional<MemoFile> open(const std::filesystem::path &tablePath, unsigned char version);

    // The text the record's pointer bytes name, in the table's code page; nullopt for an
    // empty pointer or a block that is not in the file.
    std::optional<std::string> text(std::string_view pointer) const;

private:
    std::vector<unsigned char> m_bytes;
    bool m_foxPro = false;
    uint32_t m_blockSize = 512;
    bool m_binaryPointers = false; // Visual FoxPro: 4-byte little-endian block numbers
};

} // namespace kadrela::engine::dbf
