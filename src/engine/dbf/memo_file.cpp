/*
 * Finds the companion memo file of a dBase or FoxPro table and turns a record's memo pointer into
 * its text. open looks for the companion by case-insensitive name. It tries the extension the
 * table's version byte suggests first, then the other one. It then reads the whole file into
 * memory and works out the block size from the header. text parses a pointer into a block number
 * and reads that block in the FoxPro, dBase IV or dBase III layout. Every malformed or
 * out-of-range case gives nullopt rather than an error, so a damaged memo reads as NULL.
 */
#include "engine/dbf/memo_file.h"

#include "engine/dbf/byte_order.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <system_error>

namespace kadrela::engine::dbf {

namespace fs = std::filesystem;

namespace {

// Memo files past this size are not read (their tables are registers of a town hall, a few
// megabytes at most): the fields read as NULL instead of filling the memory.
constexpr uintmax_t kMaxMemoFileSize = 256u * 1024 * 1024;

uint32_t getBe32(const unsigned char *p)
{
    // Most significant byte first, as FoxPro stores its header and block numbers: bytes 00 00 02
    // 00 give 512.
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16)
        | (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

std::optional<fs::path> companion(const fs::path &table, const char *extension)
{
    // A bare file name has an empty parent, and "." makes the scan look in the current directory.
    const fs::path folder = table.parent_path().empty() ? fs::path(".") : table.parent_path();
    std::string wanted = table.stem().string() + extension;
    // Both sides are compared in lower case, so TABLE.DBT matches the table table.dbf.
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return std::tolower(c); });
    std::error_code ec;
    // Given ec, an unreadable folder yields an empty range instead of throwing, and the result is
    // nullopt.
    for (const auto &entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        // Only a regular file counts, so a directory with the wanted name is skipped. When several
        // names differ only in case, the first in directory order wins.
        if (name == wanted && entry.is_regular_file(ec))
            return entry.path();
    }
    return std::nullopt;
}

} // namespace

bool isMemoField(char type, int length)
{
    if (type == 'M' || type == 'G' || type == 'P')
        return length == 10 || length == 4; // dBase and FoxPro digits, Visual FoxPro binary
    return type == 'B' && length == 10;
}

std::optional<MemoFile> MemoFile::open(const fs::path &tablePath, unsigned char version)
{
    // The versions listed look for .fpt first; any other version looks for .dbt first.
    const bool foxPro = version == 0x30 || version == 0x31 || version == 0x32 || version == 0xF5;
    std::optional<fs::path> path = companion(tablePath, foxPro ? ".fpt" : ".dbt");
    // fptFile follows the file actually found, not the version, so a .fpt beside a dBase table is
    // still read with FoxPro block headers.
    bool fptFile = foxPro;
    if (!path) {
        path = companion(tablePath, foxPro ? ".dbt" : ".fpt");
        fptFile = !foxPro;
    }
    if (!path)
        return std::nullopt;
    std::error_code ec;
    const uintmax_t size = fs::file_size(*path, ec);
    // A file under 512 bytes has no room for the header bytes read below (6-7 or 20-21).
    if (ec || size < 512 || size > kMaxMemoFileSize)
        return std::nullopt;
    MemoFile memo;
    // The whole file is held in memory, so each text() call is a bounds-checked slice with no
    // further I/O.
    memo.m_bytes.resize(static_cast<size_t>(size));
    std::ifstream in(*path, std::ios::binary);
    if (!in.read(reinterpret_cast<char *>(memo.m_bytes.data()), static_cast<std::streamsize>(size)))
        return std::nullopt;
    memo.m_foxPro = fptFile;
    // 0xF5 chooses .fpt above but keeps digit pointers; only these three versions use binary ones.
    memo.m_binaryPointers = version == 0x30 || version == 0x31 || version == 0x32;
    if (fptFile) {
        // A 16-bit big-endian number at bytes 6-7: bytes 00 40 give 64.
        memo.m_blockSize = (static_cast<uint32_t>(memo.m_bytes[6]) << 8) | memo.m_bytes[7];
    } else {
        // dBase IV keeps its block size in bytes 20-21; dBase III leaves them zero (512).
        const uint32_t declared = getLe16(memo.m_bytes.data() + 20);
        // A declared 512 or 1024 is kept, while 0 or 100 falls back to 512.
        memo.m_blockSize = declared >= 64 && declared % 64 == 0 ? declared : 512;
    }
    // Only the FoxPro branch can give zero, which would map every block to offset 0.
    if (memo.m_blockSize == 0)
        return std::nullopt;
    return memo;
}

std::optional<std::string> MemoFile::text(std::string_view pointer) const
{
    uint64_t block = 0;
    // A pointer is read as binary only when it is 4 bytes long in a binary-pointer table; a
    // 10-byte pointer in the same table is parsed as digits.
    if (m_binaryPointers && pointer.size() == 4) {
        block = getLe32(reinterpret_cast<const unsigned char *>(pointer.data()));
    } else {
        bool digits = false;
        // Blanks and NULs may pad the digits anywhere: "        12" gives 12. Any other character
        // rejects the pointer.
        for (char c : pointer) {
            if (c >= '0' && c <= '9') {
                block = block * 10 + static_cast<uint64_t>(c - '0');
                digits = true;
                // The check runs on every digit, so a long run of digits cannot overflow the
                // 64-bit sum.
                if (block > UINT32_MAX)
                    return std::nullopt;
            } else if (c != ' ' && c != '\0') {
                return std::nullopt;
            }
        }
        if (!digits)
            return std::nullopt;
    }
    // Block 0 is where the file header lies, so a pointer of zeros names no memo.
    if (block == 0)
        return std::nullopt;
    // block is below 2^32 and m_blockSize is 16 bits at most, so the product fits in 64 bits. For
    // example, block 3 of 64-byte blocks starts at 192.
    const uint64_t start = block * m_blockSize;
    const uint64_t size = m_bytes.size();
    if (start >= size)
        return std::nullopt;
    const unsigned char *p = m_bytes.data() + start;
    const uint64_t left = size - start;
    if (m_foxPro) {
        if (left < 8)
            return std::nullopt;
        // Each FoxPro block starts with a big-endian type and a big-endian length of the data
        // after these 8 bytes.
        const uint64_t length = getBe32(p + 4);
        // Comparing with left - 8 instead of adding 8 to length keeps a huge length from wrapping
        // around.
        if (getBe32(p) != 1 || length > left - 8) // 1: text; 0 picture, 2 object
            return std::nullopt;
        return std::string(reinterpret_cast<const char *>(p + 8), static_cast<size_t>(length));
    }
    // Without this mark the block is read as dBase III, even in a file whose header declared a
    // dBase IV block size.
    if (left >= 8 && p[0] == 0xFF && p[1] == 0xFF && p[2] == 0x08 && p[3] == 0x00) {
        // dBase IV: the length counts the 8 bytes of the block's own header.
        const uint64_t length = getLe32(p + 4);
        // A length of 20 gives 12 bytes of text. Lengths below 8, or ones that reach past the end
        // of the file, are refused.
        if (length < 8 || length - 8 > left - 8)
            return std::nullopt;
        return std::string(reinterpret_cast<const char *>(p + 8), static_cast<size_t>(length - 8));
    }
    // dBase III: the text runs to the first end-of-file mark.
    const unsigned char *end = std::find(p, p + left, static_cast<unsigned char>(0x1A));
    return std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(end - p));
}

} // namespace kadrela::engine::dbf
