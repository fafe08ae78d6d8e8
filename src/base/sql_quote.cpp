/*
 * Wraps a value in double quotes and doubles each quote inside it.
 */
#include "base/sql_quote.h"

namespace kadrela::base {

std::string quoteSql(std::string_view value)
{
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    for (const char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

} // namespace kadrela::base
