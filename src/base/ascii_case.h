#pragma once
// Letter case of ASCII letters only: file and field names, keywords, option words. Every
// other byte (the UTF-8 of a Romanian letter) stays as it is, whatever the locale.

#include <string>
#include <string_view>

namespace kadrela::base {

inline std::string upperAscii(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

inline std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace kadrela::base
