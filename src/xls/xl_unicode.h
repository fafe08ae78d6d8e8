#pragma once
// UTF-8 (our texts) to and from UTF-16 (the workbook's strings). BIFF8 stores a string
// either as UTF-16LE or "compressed" as the low bytes of characters below U+0100, which
// is Latin-1, not a code page.

#include <string>
#include <string_view>

namespace kadrela::xls {

// Invalid UTF-8 sequences become U+FFFD; characters beyond the BMP become surrogate pairs.
std::u16string utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string utf16ToUtf8(std::u16string_view utf16);

} // namespace kadrela::xls
