#include "cli/result_output.h"


#include <iostream>
#include <string>

namespace kadrela::cli {

void printRows(engine::ResultSet &rs)
{
    std::string out;
    for (int c = 0; c < rs.columnCount(); ++c)
        out += (c ? "\t" : "") + rs.columnName(c);
    out += '\n';
    for (rs.first(); !rs.eof(); rs.next()) {
        for (int c = 0; c < rs.columnCount(); ++c) {
            if (c)
                out += '\t';
            out += rs.value(c).asText();
        }
        out += '\n';
    }
    std::cout << out << std::flush;
}

} // namespace kadrela::cli
