/*
 * Reads and writes dBase table files: the fixed 32-byte header, the 32-byte field descriptors and
 * the fixed-width text of each field. A reader first calls parseFileHeader on the opening bytes to
 * learn the header's length, then parseDescriptors on the whole header, which fills the field list
 * and offsets and checks them against the record length. A new table passes validateFields before
 * buildHeader writes its header. Each record's field bytes become Values through the decode
 * functions, and Values go back into field bytes through encodeField or encodeFieldReadBack, which
 * also reports what a later read would give. Damage and refused input surface as Error messages
 * that name the table.
 */
#include "engine/dbf/dbf_format.h"

#include "base/ascii_case.h"
#include "base/cp1250.h"
#include "base/date.h"
#include "engine/dbf/byte_order.h"
#include "engine/dbf/memo_file.h"
#include "engine/error.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace kadrela::engine::dbf {

namespace {

// Every structural check of a header or descriptor ends here, so each such message reads "Table
// file is damaged: <table> (<what>)".
[[noreturn]] void damaged(const std::string &table, const std::string &what)
{
    throw Error("Table file is damaged: " + table + " (" + what + ")");
}

bool allOf(std::string_view s, char c)
{
    return std::all_of(s.begin(), s.end(), [c](char x) { return x == c; });
}

// Eight blanks in a row: fields are mostly padding, skipped a word at a time.
constexpr uint64_t kEightBlanks = 0x2020202020202020ULL;

// The memcpy reads eight bytes without needing alignment; the caller must make sure eight bytes
// exist at p.
bool eightBlanksAt(const char *p)
{
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word == kEightBlanks;
}

// Whole blank words go first, then single blanks or NULs. "AB" followed by ten blanks loses one
// word and then two bytes. A run of NULs is removed only by the byte loop.
std::string_view trimTrailingBlanks(std::string_view s)
{
    while (s.size() >= 8 && eightBlanksAt(s.data() + s.size() - 8))
        s.remove_suffix(8);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0'))
        s.remove_suffix(1);
    return s;
}

// Trims the front the same way, then hands the rest to trimTrailingBlanks.
std::string_view trimBlanks(std::string_view s)
{
    while (s.size() >= 8 && eightBlanksAt(s.data()))
        s.remove_prefix(8);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\0'))
        s.remove_prefix(1);
    return trimTrailingBlanks(s);
}

// Builds the type as it appears in messages: N(10,2), or C(20) for types without decimals.
std::string typeText(const FieldInfo &f)
{
    std::string t(1, f.type);
    t += "(" + std::to_string(f.length);
    if (f.type == 'N' || f.type == 'F')
        t += "," + std::to_string(f.decimals);
    return t + ")";
}

} // namespace

// Keeps what follows the last '/' or '\', so "data/x/T.DBF" gives "T.DBF"; a path with neither
// separator is returned whole.
std::string displayName(std::string_view path)
{
    size_t cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

Layout parseFileHeader(const unsigned char *bytes, size_t size, uint64_t fileSize,
                       const std::string &table)
{
    // Both the bytes at hand and the file itself must hold the full 32-byte header.
    if (size < kFileHeaderSize || fileSize < kFileHeaderSize)
        damaged(table, "shorter than a table header");
    Layout l;
    l.version = bytes[kOffVersion];
    // dBase 7 (level 7, low bits 4) has another header layout.
    if ((l.version & 0x07) == 0x04 || l.version == 0x00)
        throw Error("Unsupported dBase table version " + std::to_string(l.version) + ": " + table);
    l.recordCount = getLe32(bytes + kOffRecordCount);
    l.headerLength = getLe16(bytes + kOffHeaderLength);
    l.recordLength = getLe16(bytes + kOffRecordLength);
    l.indexFlag = bytes[kOffIndexFlag];
    l.languageDriver = bytes[kOffLanguageDriver];
    l.changeCounter = getLe32(bytes + kOffChangeCounter);
    // The smallest usable header is 32 bytes, one 32-byte descriptor and the end mark: 65 bytes.
    if (l.headerLength < kFileHeaderSize + kDescriptorSize + 1)
        damaged(table, "header length " + std::to_string(l.headerLength) + " leaves no room for fields");
    if (l.headerLength > fileSize)
        damaged(table, "header longer than the file");
    if (l.recordLength < 2)
        damaged(table, "record length " + std::to_string(l.recordLength));
    // The product is taken in 64 bits because a 32-bit count times a 16-bit length can overflow 32
    // bits. A 97-byte header with 10 records of 20 bytes needs 297 bytes; bytes beyond that, such
    // as an end-of-file mark, are allowed. The division in the message is safe because the header
    // was already checked to fit in the file and recordLength is at least 2.
    uint64_t needed = l.headerLength + static_cast<uint64_t>(l.recordCount) * l.recordLength;
    if (needed > fileSize)
        damaged(table, "the header counts " + std::to_string(l.recordCount)
                           + " records but the file holds only "
                           + std::to_string((fileSize - l.headerLength) / l.recordLength));
    return l;
}

// Expects the Layout from parseFileHeader and at least headerLength bytes of header. Offsets start
// at 1 because byte 0 of every record is its deletion mark.
void parseDescriptors(Layout &l, const unsigned char *header, size_t size, uint64_t fileSize,
                      const std::string &table)
{
    (void)fileSize;
    if (size < l.headerLength)
        damaged(table, "header cut short");
    uint32_t offset = 1;
    std::set<std::string> names;
    size_t pos = kFileHeaderSize;
    // One 32-byte descriptor per pass, until a 0x0D or 0x0A byte is found where the next
    // descriptor would start.
    for (;;) {
        if (pos >= l.headerLength)
            damaged(table, "no end mark after the field descriptors");
        if (header[pos] == kHeaderTerminator || header[pos] == 0x0A)
            break;
        if (pos + kDescriptorSize > l.headerLength)
            damaged(table, "field descriptor cut short");
        const unsigned char *d = header + pos;
        // A name is at most 11 bytes ended by a NUL. If no NUL appears within those 11 bytes,
        // nameLen reaches 11 and the field is rejected.
        size_t nameLen = 0;
        while (nameLen < 11 && d[nameLen] != 0)
            ++nameLen;
        std::string name(reinterpret_cast<const char *>(d), nameLen);
        if (name.empty() || nameLen == 11)
            damaged(table, "field " + std::to_string(l.fields.size() + 1) + " has no valid name");
        // Only printable ASCII without a space is taken as a name byte.
        for (char c : name)
            if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= 0x7F)
                damaged(table, "field " + std::to_string(l.fields.size() + 1) + " has no valid name");
        FieldInfo f;
        f.name = name;
        f.type = static_cast<char>(d[kDescType]);
        f.length = d[kDescLength];
        f.decimals = d[kDescDecimals];
        // A lowercase 'c' is read as a text field.
        if (f.type == 'c')
            f.type = 'C';
        switch (f.type) {
        case 'C':
            // Clipper's long texts keep the length's high byte in the decimals byte.
            f.length += f.decimals * 256;
            f.decimals = 0;
            break;
        case 'N':
        case 'F':
            // A number is 1 to 32 characters wide and must have fewer decimals than its width.
            if (f.length < 1 || f.length > 32 || f.decimals >= f.length)
                damaged(table, "field " + name + " has width " + std::to_string(f.length)
                                   + " and " + std::to_string(f.decimals) + " decimals");
            break;
        case 'D':
            if (f.length != 8)
                damaged(table, "date field " + name + " is not 8 characters wide");
            f.decimals = 0;
            break;
        case 'L':
            if (f.length != 1)
                damaged(table, "logical field " + name + " is not 1 character wide");
            f.decimals = 0;
            break;
        case 'M':
        case 'B':
        case 'G':
        case 'P':
            // Only what isMemoField accepts is kept. The other memo-letter fields fall through
            // into the unsupported-type error.
            if (isMemoField(f.type, f.length)) {
                // A block pointer into the memo file: read, never written (memo_file.h).
                f.decimals = 0;
                break;
            }
            [[fallthrough]];
        default: {
            // A letter is shown as such; any other byte (0x00 would cut the message, 0xFF
            // is no character at all) as its number.
            const auto byte = static_cast<unsigned char>(f.type);
            const std::string shown = byte > ' ' && byte < 0x7F ? "'" + std::string(1, f.type) + "'"
                                                               : "byte " + std::to_string(byte);
            throw Error("Unsupported field type " + shown + " of field " + name + " in table " + table);
        }
        }
        // This catches a width of zero in any accepted type, for instance a text field whose
        // length and decimals bytes are both 0.
        if (f.length < 1)
            damaged(table, "field " + name + " has width 0");
        // Names are compared in upper case, so "Name" and "NAME" count as the same field.
        if (!names.insert(base::upperAscii(name)).second)
            damaged(table, "field name " + name + " appears twice");
        l.fields.push_back(f);
        // With fields C(10) and N(5,0), the offsets are 1 and 11, and offset ends at 16, which
        // must equal recordLength.
        l.offsets.push_back(offset);
        offset += static_cast<uint32_t>(f.length);
        pos += kDescriptorSize;
    }
    if (l.fields.empty())
        damaged(table, "no fields");
    // The header length must end right after the end mark. Only Visual FoxPro keeps more:
    // its 263-byte backlink; other writers at most pad with zeros. A length that reaches
    // into the records (a deletion mark, the end-of-file byte) would read every record
    // shifted, and a later rewrite would keep them so.
    const size_t extra = l.headerLength - (pos + 1);
    const bool foxPro = l.version == 0x30 || l.version == 0x31 || l.version == 0x32;
    // When nothing follows the end mark, the range is empty and zeros is true.
    const bool zeros = std::all_of(header + pos + 1, header + l.headerLength, [](unsigned char c) { return c == 0; });
    if (extra != 0 && !(foxPro && extra == 263) && !zeros)
        damaged(table, "header length " + std::to_string(l.headerLength) + " does not end at the header's end mark");
    // The record length must be exactly the deletion mark plus the sum of the field widths.
    if (offset != l.recordLength)
        damaged(table, "record length " + std::to_string(l.recordLength)
                           + " differs from the fields' total " + std::to_string(offset));
}

// Only builds the message; the caller decides when to throw it.
std::string missingDeletionMark(const std::string &table, uint64_t record)
{
    return "Table file is damaged: " + table + " (record " + std::to_string(record) + " has no deletion mark)";
}

// Looks only at the type letters, in field order, so the first such field wins.
std::string firstMemoField(const Layout &layout)
{
    for (const FieldInfo &f : layout.fields)
        if (f.type == 'M' || f.type == 'B' || f.type == 'G' || f.type == 'P')
            return f.name;
    return {};
}

void refuseMemoTable(const Layout &layout, const std::string &table)
{
    const std::string memo = firstMemoField(layout);
    if (!memo.empty())
        throw Error("Table has memo fields and is read-only: " + table + " (field " + memo
                    + "); copy the fields you need into a table of your own");
}

// These rules are stricter than what parseDescriptors accepts from a file. A name has 1 to 10
// letters, digits or underscores and starts with a letter. Texts are at most 254 wide. A number is
// at most 20 wide with at most 18 decimals, and keeps room for the point and a whole digit: N(5,3)
// passes, N(5,4) does not. Any type other than C, N, F, D or L leaves ok false.
void validateFields(const std::vector<FieldInfo> &fields, const std::string &table)
{
    if (fields.empty())
        throw Error("A table needs at least one field: " + table);
    std::set<std::string> names;
    size_t recordLength = 1;
    for (const FieldInfo &f : fields) {
        bool nameOk = !f.name.empty() && f.name.size() <= 10
            && ((f.name[0] >= 'A' && f.name[0] <= 'Z') || (f.name[0] >= 'a' && f.name[0] <= 'z'));
        for (char c : f.name)
            nameOk = nameOk
                && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_');
        if (!nameOk)
            throw Error("Invalid field name: " + f.name + " (table " + table + ")");
        if (!names.insert(base::upperAscii(f.name)).second)
            throw Error("Duplicate field name: " + f.name + " (table " + table + ")");
        bool ok = false;
        switch (f.type) {
        case 'C':
            ok = f.length >= 1 && f.length <= 254 && f.decimals == 0;
            break;
        case 'N':
        case 'F':
            ok = f.length >= 1 && f.length <= 20 && f.decimals >= 0
                && (f.decimals == 0 || f.decimals <= f.length - 2) && f.decimals <= 18;
            break;
        case 'D':
            ok = f.length == 8 && f.decimals == 0;
            break;
        case 'L':
            ok = f.length == 1 && f.decimals == 0;
            break;
        default:
            break;
        }
        if (!ok)
            throw Error("Invalid field definition: " + f.name + " " + typeText(f) + " (table "
                        + table + ")");
        // recordLength starts at 1 for the deletion mark. The limits below keep the field count
        // and the record length within what buildHeader stores in 16 bits.
        recordLength += static_cast<size_t>(f.length);
    }
    if (fields.size() > 255 || recordLength > 65535)
        throw Error("Too many fields or record too long: " + table);
}

// The year is stored as its distance from 1900, clamped to one byte, so any year after 2155 is
// stored as 255.
void stampUpdateDate(unsigned char *header)
{
    base::Date today = base::Date::today();
    header[kOffUpdateDate] = static_cast<unsigned char>(std::clamp(today.year() - 1900, 0, 255));
    header[kOffUpdateDate + 1] = static_cast<unsigned char>(today.month());
    header[kOffUpdateDate + 2] = static_cast<unsigned char>(today.day());
}

// Expects fields that passed validateFields. The header is 32 bytes per field plus 33, so two
// fields give 97 bytes. Bytes not set below stay zero, including the record-range bytes 16 to 23.
std::vector<unsigned char> buildHeader(const std::vector<FieldInfo> &fields, uint32_t recordCount,
                                       uint32_t changeCounter)
{
    size_t headerLength = kFileHeaderSize + kDescriptorSize * fields.size() + 1;
    uint32_t recordLength = 1;
    for (const FieldInfo &f : fields)
        recordLength += static_cast<uint32_t>(f.length);
    std::vector<unsigned char> h(headerLength, 0);
    h[kOffVersion] = kVersionDbase3;
    stampUpdateDate(h.data());
    putLe32(h.data() + kOffRecordCount, recordCount);
    putLe16(h.data() + kOffHeaderLength, static_cast<uint16_t>(headerLength));
    putLe16(h.data() + kOffRecordLength, static_cast<uint16_t>(recordLength));
    putLe32(h.data() + kOffChangeCounter, changeCounter);
    h[kOffLanguageDriver] = kLanguageDriverCp1250;
    size_t pos = kFileHeaderSize;
    for (const FieldInfo &f : fields) {
        unsigned char *d = h.data() + pos;
        // At most 10 name bytes are copied. The zero-filled vector supplies the NUL that
        // parseDescriptors looks for within 11 bytes.
        std::memcpy(d, f.name.data(), std::min<size_t>(f.name.size(), 10));
        d[kDescType] = static_cast<unsigned char>(f.type);
        d[kDescLength] = static_cast<unsigned char>(f.length & 0xFF);
        // A text width's high byte goes in the decimals byte, mirroring parseDescriptors; for
        // widths up to 255 it is 0.
        d[kDescDecimals] = static_cast<unsigned char>(f.type == 'C' ? (f.length >> 8) : f.decimals);
        pos += kDescriptorSize;
    }
    h[pos] = kHeaderTerminator;
    return h;
}

// Only trailing blanks and NULs go; leading blanks are part of the text.
std::string_view trimTextBytes(std::string_view bytes)
{
    return trimTrailingBlanks(bytes);
}

// Pure ASCII is copied as it is; any byte of 0x80 or above sends the whole text through the code
// page 1250 conversion.
std::string decodeTextUtf8(std::string_view bytes)
{
    std::string_view t = trimTextBytes(bytes);
    bool ascii = std::all_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? std::string(t) : base::cp1250ToUtf8(t);
}

// Returns NULL for a blank field, for text of 64 or more characters, and for anything from_chars
// cannot read fully or that is not finite.
Value decodeNumber(std::string_view bytes)
{
    std::string_view s = trimBlanks(bytes);
    if (s.empty())
        return {};
    {
        // The usual field text: an optional minus, digits, an optional point and digits.
        // With at most 15 digits the integer and the power of ten are exact doubles and
        // one division rounds correctly, as from_chars would.
        static constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                             1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        // Fast path: " -12.50" trims to "-12.50", giving mantissa 1250, 4 digits and 2 decimals,
        // so 1250/100 = 12.5, negated to -12.5. Because at most 15 digits are accepted, decimals
        // never exceeds 15 and kPowers, with 16 entries, is never overrun.
        size_t i = 0;
        bool negative = s[0] == '-';
        if (negative)
            i = 1;
        int64_t mantissa = 0;
        int digits = 0;
        int decimals = -1;
        // A lone "-" leaves no characters, so it skips the loop and goes to from_chars, which
        // rejects it.
        bool plain = i < s.size();
        for (; i < s.size() && plain; ++i) {
            char c = s[i];
            if (c >= '0' && c <= '9') {
                // Only up to 15 digits take this path; longer ones are merely counted
                // (an int64 overflows at 19).
                if (++digits <= 15)
                    mantissa = mantissa * 10 + (c - '0');
                if (decimals >= 0)
                    ++decimals;
            } else if (c == '.' && decimals < 0) {
                decimals = 0;
            } else {
                plain = false;
            }
        }
        if (plain && digits > 0 && digits <= 15) {
            double d = static_cast<double>(mantissa);
            if (decimals > 0)
                d /= kPowers[decimals];
            return Value::number(negative ? -d : d);
        }
    }
    // Slow path: a comma counts as the decimal point and a leading '+' is skipped. from_chars in
    // general format also accepts exponents, so "1,5" gives 1.5 and "1e3" gives 1000.
    char buf[64];
    if (s.size() >= sizeof buf)
        return {};
    size_t n = 0;
    for (char c : s) {
        if (c == ',')
            c = '.';
        buf[n++] = c;
    }
    const char *first = buf;
    if (*first == '+')
        ++first;
    double d = 0;
    auto res = std::from_chars(first, buf + n, d, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != buf + n || !std::isfinite(d))
        return {};
    return Value::number(d);
}

// Needs exactly 8 bytes. Blanks, "00000000" and NULs all mean no date; text that parseYmd rejects
// is NULL as well.
Value decodeDate(std::string_view bytes)
{
    if (bytes.size() != 8 || allOf(bytes, ' ') || allOf(bytes, '0') || allOf(bytes, '\0'))
        return {};
    if (auto d = base::Date::parseYmd(bytes))
        return Value::date(*d);
    return {};
}

// C and every other type yield NULL here; texts go through decodeTextUtf8 instead.
Value decodeNonText(char type, std::string_view bytes)
{
    switch (type) {
    case 'N':
    case 'F':
        return decodeNumber(bytes);
    case 'D':
        return decodeDate(bytes);
    case 'L':
        return decodeLogical(bytes);
    default:
        return {};
    }
}

// Only the first byte counts; any byte but the eight letters below, a blank for instance, reads as
// NULL.
Value decodeLogical(std::string_view bytes)
{
    if (bytes.empty())
        return {};
    switch (bytes[0]) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        return Value::boolean(true);
    case 'F':
    case 'f':
    case 'N':
    case 'n':
        return Value::boolean(false);
    default:
        return {};
    }
}

// Whole path: 42 with 2 decimals gives "42.00". A negative zero also takes this path and comes out
// as "0.00" without a sign.
std::string formatFixed(double value, int decimals)
{
    // A whole number (ids, amounts in whole lei) is its digits and the zeros of the decimals.
    if (std::trunc(value) == value && std::fabs(value) < 1e15) {
        const auto whole = static_cast<int64_t>(value);
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, whole).ptr;
        std::string out(digits, end);
        if (decimals > 0) {
            out += '.';
            out.append(static_cast<size_t>(decimals), '0');
        }
        return out;
    }
    // Shortest digits that read back as this double, then decimal rounding on them, so
    // that 1.005 (stored as 1.00499999999999989...) is rounded as the 1.005 the user wrote.
    char buf[400];
    // The buffer holds the fixed form of the largest double, which has about 309 integer digits.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string s(buf, res.ptr);
    bool negative = !s.empty() && s[0] == '-';
    if (negative)
        s.erase(0, 1);
    size_t point = s.find('.');
    std::string intPart = point == std::string::npos ? s : s.substr(0, point);
    std::string frac = point == std::string::npos ? std::string() : s.substr(point + 1);
    bool roundUp = false;
    // For 1.005 with 2 decimals: s is "1.005" and frac is "005". frac[2] is '5', so roundUp is set
    // and frac becomes "00". The digits "100" become "101", giving "1.01".
    if (static_cast<int>(frac.size()) > decimals) {
        roundUp = frac[static_cast<size_t>(decimals)] >= '5';
        frac.resize(static_cast<size_t>(decimals));
    } else {
        frac.append(static_cast<size_t>(decimals) - frac.size(), '0');
    }
    std::string digits = intPart + frac;
    // The carry runs leftward through nines: 9.995 with 2 decimals gives digits "999", which
    // become "1000", so the result is "10.00". A carry past the first digit puts a '1' in front.
    if (roundUp) {
        size_t i = digits.size();
        for (;;) {
            if (i == 0) {
                digits.insert(digits.begin(), '1');
                break;
            }
            --i;
            if (digits[i] == '9') {
                digits[i] = '0';
            } else {
                ++digits[i];
                break;
            }
        }
    }
    std::string whole = digits.substr(0, digits.size() - static_cast<size_t>(decimals));
    std::string part = digits.substr(digits.size() - static_cast<size_t>(decimals));
    size_t nz = whole.find_first_not_of('0');
    whole = nz == std::string::npos ? "0" : whole.substr(nz);
    // A negative that rounds to zero, -0.001 with 2 decimals, loses its sign and gives "0.00".
    bool zero = whole == "0" && part.find_first_not_of('0') == std::string::npos;
    std::string out = (negative && !zero) ? "-" : "";
    out += whole;
    if (decimals > 0)
        out += "." + part;
    return out;
}

// Text values for numbers, dates and logicals are parsed, while values of a different kind are
// refused. A NULL, or a text that is blank once trimmed, leaves the field all blanks, which reads
// back as NULL or as an empty text.
void encodeField(const Value &value, const FieldInfo &field, unsigned char *out,
                 const std::string &table)
{
    const size_t width = static_cast<size_t>(field.length);
    auto fail = [&](const std::string &why) -> void {
        throw Error(why + ": field " + field.name + " " + typeText(field) + " of table " + table);
    };
    auto shown = [](const Value &v) {
        std::string t = v.asText();
        if (t.size() > 60)
            t = t.substr(0, 57) + "...";
        return "'" + t + "'";
    };
    // Blanking the whole width first is what makes every early return write a blank field.
    std::memset(out, ' ', width);
    switch (field.type) {
    case 'C': {
        if (value.isNull())
            return;
        // A character the code page lacks would be stored as '?' and lost without a word:
        // refused here, naming the character, so that the person can write it otherwise.
        const std::string text = value.asText();
        if (const auto bad = base::firstUnencodable(text)) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(bad->codePoint));
            fail("Character '" + bad->character + "' (" + code + ", character " + std::to_string(bad->position + 1)
                 + ") cannot be stored in code page 1250 " + shown(value));
        }
        std::string bytes = base::utf8ToCp1250(text);
        // The width is checked after trailing blanks are dropped, so "AB   " fits a field 2 wide.
        std::string_view t = trimTextBytes(bytes);
        if (t.size() > width)
            fail("Value too long (" + std::to_string(t.size()) + " characters) " + shown(value));
        std::memcpy(out, t.data(), t.size());
        return;
    }
    case 'N':
    case 'F': {
        double number = 0;
        if (value.isNull())
            return;
        if (value.isNumber()) {
            number = value.asNumber();
        } else if (value.isText()) {
            std::string_view t = value.textView();
            while (!t.empty() && t.front() == ' ')
                t.remove_prefix(1);
            while (!t.empty() && t.back() == ' ')
                t.remove_suffix(1);
            if (t.empty())
                return;
            // decodeNumber accepts a comma as the decimal point and exponent forms, so "1,5" is
            // stored as 1.5.
            Value parsed = decodeNumber(t);
            if (parsed.isNull())
                fail("Invalid number " + shown(value));
            number = parsed.asNumber();
        } else {
            fail("Type mismatch, a number was expected, not " + shown(value));
        }
        if (!std::isfinite(number))
            fail("Invalid number " + shown(value));
        std::string text = formatFixed(number, field.decimals);
        if (text.size() > width)
            fail("Value does not fit " + shown(value));
        // Numbers are right-aligned. 3.14159 in N(6,2) is formatted as "3.14" and written as "
        // 3.14"; 123456 in N(5,0) is refused.
        std::memcpy(out + (width - text.size()), text.data(), text.size());
        return;
    }
    case 'D': {
        if (value.isNull())
            return;
        base::Date date;
        if (value.isDate()) {
            date = value.asDate();
        } else if (value.isText()) {
            std::string_view t = value.textView();
            if (t.find_first_not_of(' ') == std::string_view::npos)
                return;
            std::string trimmedText(trimBlanks(t));
            // The parse forms are tried first, then the eight-digit YYYYMMDD form.
            auto d = base::Date::parse(trimmedText);
            if (!d)
                d = base::Date::parseYmd(trimmedText);
            if (!d)
                fail("Invalid date " + shown(value));
            date = *d;
        } else {
            fail("Type mismatch, a date was expected, not " + shown(value));
        }
        // Only years 1 to 9999 give the eight characters of toYmd.
        if (date.year() < 1 || date.year() > 9999)
            fail("Date out of range " + shown(value));
        std::string ymd = date.toYmd();
        std::memcpy(out, ymd.data(), 8);
        return;
    }
    case 'L': {
        if (value.isNull())
            return;
        bool b = false;
        if (value.isBoolean()) {
            b = value.asBoolean();
        } else if (value.isText()) {
            std::string t = base::upperAscii(trimBlanks(value.textView()));
            if (t.empty())
                return;
            // The comparison is on trimmed, upper-cased text, so "da", " True " and "n" are all
            // accepted.
            if (t == "T" || t == "Y" || t == "TRUE" || t == "DA")
                b = true;
            else if (t == "F" || t == "N" || t == "FALSE" || t == "NU")
                b = false;
            else
                fail("Invalid logical value " + shown(value));
        } else {
            fail("Type mismatch, a logical value was expected, not " + shown(value));
        }
        out[0] = b ? 'T' : 'F';
        return;
    }
    default:
        // Reached for any type other than C, N, F, D or L.
        fail("Unsupported field type");
    }
}

namespace {

// No byte of the text has its high bit set (eight at a time).
bool asciiOnly(std::string_view t)
{
    // ORing every byte together and testing each byte's high bit answers for the whole text at
    // once.
    uint64_t bits = 0;
    size_t i = 0;
    for (; i + 8 <= t.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, t.data() + i, sizeof word);
        bits |= word;
    }
    for (; i < t.size(); ++i)
        bits |= static_cast<unsigned char>(t[i]);
    return (bits & 0x8080808080808080ULL) == 0;
}

} // namespace

// Fast paths write the bytes directly and return without decoding them; everything else goes
// through encodeField and a decode of what it wrote.
Value encodeFieldReadBack(const Value &value, const FieldInfo &field, unsigned char *out,
                          const std::string &table)
{
    const size_t width = static_cast<size_t>(field.length);
    if (field.type == 'C' && value.isText()) {
        const std::string_view t = value.textView();
        // A trailing blank or NUL would be trimmed when read, and a non-ASCII byte would be
        // converted, so either one sends the text to the slow path.
        const bool plain = t.size() <= width && (t.empty() || (t.back() != ' ' && t.back() != '\0')) && asciiOnly(t);
        if (plain) {
            if (!t.empty()) // an empty text may have no characters at all to point to
                std::memcpy(out, t.data(), t.size());
            std::memset(out + t.size(), ' ', width - t.size());
            return value;
        }
    } else if ((field.type == 'N' || field.type == 'F') && value.isNumber()) {
        const double number = value.asNumber();
        // 7 into N(6,2) gives the digits "7" and size 1+1+2 = 4, written as "  7.00", and 7 is
        // returned. A number too wide for the field falls to encodeField, which raises the error.
        if (std::trunc(number) == number && std::fabs(number) < 1e15 && field.decimals >= 0) {
            char digits[24];
            char *end = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(number)).ptr;
            const size_t size = static_cast<size_t>(end - digits) + (field.decimals > 0 ? 1 + static_cast<size_t>(field.decimals) : 0);
            if (size <= width) {
                unsigned char *p = out;
                std::memset(p, ' ', width - size);
                p += width - size;
                std::memcpy(p, digits, static_cast<size_t>(end - digits));
                p += end - digits;
                if (field.decimals > 0) {
                    *p++ = '.';
                    std::memset(p, '0', static_cast<size_t>(field.decimals));
                }
                return Value::number(number + 0.0); // -0 is written, and read, as 0
            }
        }
    } else if (field.type == 'D' && value.isDate() && width == 8) {
        const base::Date date = value.asDate();
        if (const int year = date.year(); year >= 1 && year <= 9999) { // else encodeField says why not
            const std::string ymd = date.toYmd();      // eight characters: no allocation
            std::memcpy(out, ymd.data(), 8);
            return value; // a date in its range reads back as itself
        }
    }
    // Slow path: after encoding, the written bytes are decoded, so the returned value is exactly
    // what a read would give.
    encodeField(value, field, out, table);
    const std::string_view bytes(reinterpret_cast<const char *>(out), width);
    if (field.type != 'C')
        return decodeNonText(field.type, bytes);
    Value read = Value::text(decodeTextUtf8(bytes));
    // When the decoded text equals the original, the original Value is returned so its characters
    // are shared.
    if (value.isText() && read.textView() == value.textView())
        return value;
    return read;
}

} // namespace kadrela::engine::dbf
