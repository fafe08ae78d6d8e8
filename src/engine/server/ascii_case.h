#pragma once
// Letter case of the names the server is given (schemas, tables, fields): ASCII letters only,
// as PostgreSQL folds unquoted names and as our tables' names are written.

#include <cctype>
#include <string>
#include <string_view>

namespace kadrela::engine::server {

inline std::string lowerAscii(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

inline std::string upperAscii(std::string_view text)
{
    std::string out(text);
    for (char &c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace kadrela::engine::server
