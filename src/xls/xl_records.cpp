/*
 * Reads and writes BIFF8 text as a character count (8- or 16-bit), a flags byte, then one byte per
 * character, or two when any character is above U+00FF.
 */
#include "xls/xl_records.h"

namespace kadrela::xls::rec {

void putUnicodeString(Bytes &out, const std::u16string &s, bool shortCount)
{
    ByteWriter w(out);
    bool wide = false;
    for (const char16_t c : s)
        if (c > 0xFF)
            wide = true;
    if (shortCount)
        w.u8(static_cast<uint8_t>(std::min<size_t>(s.size(), 255)));
    else
        w.u16(static_cast<uint16_t>(std::min<size_t>(s.size(), 65535)));
    w.u8(wide ? 1 : 0);
    // Count and characters are clamped to the same limit, so a string of 300 characters with an
    // 8-bit count writes 255 and stops there.
    const size_t n = std::min<size_t>(s.size(), shortCount ? 255 : 65535);
    for (size_t i = 0; i < n; ++i) {
        if (wide)
            w.u16(s[i]);
        else
            w.u8(static_cast<uint8_t>(s[i]));
    }
}

std::u16string getUnicodeString(const Bytes &data, size_t &pos, bool shortCount)
{
    ByteReader r(data.data() + pos, data.size() - pos, "text");
    const size_t cch = shortCount ? r.u8() : r.u16();
    const uint8_t flags = r.u8();
    size_t runs = 0, ext = 0;
    // Rich-text run counts (4 bytes per run) and extension sizes are read only so the bytes after
    // the characters can be skipped.
    if (flags & 0x08)
        runs = r.u16();
    if (flags & 0x04)
        ext = r.u32();
    std::u16string s;
    s.reserve(cch);
    for (size_t i = 0; i < cch; ++i)
        s.push_back((flags & 1) ? static_cast<char16_t>(r.u16()) : static_cast<char16_t>(r.u8()));
    r.skip(runs * 4);
    r.skip(ext);
    // The reader starts at pos, so its position is the number of bytes consumed.
    pos += r.pos();
    return s;
}

} // namespace kadrela::xls::rec
