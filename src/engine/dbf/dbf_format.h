#pragma once
// The dBase file format as this engine reads and writes it: the table header, field
// descriptors and the text of each field type. Everything read from a file is untrusted and
// checked before use; see src/engine/README.md for what each header byte holds.

#include "engine/storage/table_store.h"
#include "engine/value.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kadrela::engine::dbf {

constexpr size_t kFileHeaderSize = 32;
constexpr size_t kDescriptorSize = 32;
constexpr unsigned char kHeaderTerminator = 0x0D;
constexpr unsigned char kEndOfFile = 0x1A;
constexpr unsigned char kLiveMark = ' ';
constexpr unsigned char kDeletedMark = '*';
constexpr unsigned char kVersionDbase3 = 0x03;
constexpr unsigned char kLanguageDriverCp1250 = 0xC8;

// Header byte offsets.
constexpr size_t kOffVersion = 0;
constexpr size_t kOffUpdateDate = 1;
constexpr size_t kOffRecordCount = 4;
constexpr size_t kOffHeaderLength = 8;
constexpr size_t kOffRecordLength = 10;
constexpr size_t kOffLastWriteFirst = 16; // ours: first record the last write touched
constexpr size_t kOffLastWriteSpan = 20;  // ours: records from there the last write touched
constexpr size_t kOffChangeCounter = 24;  // ours: bumped by every write (README)
constexpr size_t kOffIndexFlag = 28;
constexpr size_t kOffLanguageDriver = 29;
// Field descriptor byte offsets.
constexpr size_t kDescType = 11;
constexpr size_t kDescLength = 16;
constexpr size_t kDescDecimals = 17;
constexpr size_t kDescIndexFlag = 31;

// The parsed layout of a table file.
struct Layout {
    unsigned char version = kVersionDbase3;
    uint32_t recordCount = 0;
    uint32_t headerLength = 0;
    uint32_t recordLength = 0;
    unsigned char indexFlag = 0;
    unsigned char languageDriver = 0;
    uint32_t changeCounter = 0;
    std::vector<FieldInfo> fields;
    std::vector<uint32_t> offsets; // of each field inside a record (the deletion mark is 0)

    uint64_t recordOffset(uint32_t record) const
    {
        return headerLength + static_cast<uint64_t>(record) * recordLength;
    }
};

// The first 32 bytes: enough to know the header's length. Error names the table when the
// file is too short or not a dBase table we can read.
Layout parseFileHeader(const unsigned char *bytes, size_t size, uint64_t fileSize,
                       const std::string &table);
// The field descriptors of a full header (headerLength bytes) and the checks of record
// length, field types and file size.
void parseDescriptors(Layout &layout, const unsigned char *header, size_t size,
                      uint64_t fileSize, const std::string &table);

// Every record starts with its deletion mark; any other byte there means the records are
// read from the wrong place (a bent header or record length). The message of that damage,
// record counted from 1.
inline bool isDeletionMark(unsigned char c) { return c == kLiveMark || c == kDeletedMark; }
std::string missingDeletionMark(const std::string &table, uint64_t record);

// The name of the first memo field ('M', 'B', 'G', 'P'), or "" for a table without one.
// Such tables come from other programs and are read only: the memo texts live in a
// companion file (memo_file.h) that this engine does not maintain.
std::string firstMemoField(const Layout &layout);
// Error, naming the table and its memo field, when the table has one.
void refuseMemoTable(const Layout &layout, const std::string &table);

// Checks a table definition for creation (names, types, widths); Error names the field.
void validateFields(const std::vector<FieldInfo> &fields, const std::string &table);
// A complete header (32 x fields + 33 bytes) for a new file in our own format.
std::vector<unsigned char> buildHeader(const std::vector<FieldInfo> &fields, uint32_t recordCount,
                                       uint32_t changeCounter);
// Puts today's date in header bytes 1-3.
void stampUpdateDate(unsigned char *header);

// Decoding of one field's bytes. Blank numbers, dates and logicals are NULL, and so is a
// number or date that is not readable (an overflow filled with '*', a foreign writer's
// "00000000"). Texts lose their trailing blanks and become UTF-8.
Value decodeNumber(std::string_view bytes);
Value decodeDate(std::string_view bytes);
Value decodeLogical(std::string_view bytes);
// The value of a field of any type but C ('N', 'F', 'D', 'L'); NULL for a type we do not read.
Value decodeNonText(char type, std::string_view bytes);
std::string decodeTextUtf8(std::string_view bytes);
std::string_view trimTextBytes(std::string_view bytes);

// The field text of a number rounded half away from zero to `decimals` places, computed
// on the shortest decimal form of the double (1.005 -> "1.01"); no padding.
std::string formatFixed(double value, int decimals);

// Encodes value into out (field.length bytes). Error, naming the table and field, when
// the value does not fit the field or cannot be converted to its type.
void encodeField(const Value &value, const FieldInfo &field, unsigned char *out,
                 const std::string &table);
// The same, returning the value a read of the written bytes gives (what decoding them
// would give), without decoding them when the value is plain: an ASCII text without
// trailing blanks, a whole number. A text that reads back unchanged shares value's
// characters.
Value encodeFieldReadBack(const Value &value, const FieldInfo &field, unsigned char *out,
                          const std::string &table);

// The display name of a table for messages: its file name.
std::string displayName(std::string_view path);

} // namespace kadrela::engine::dbf
