#pragma once
// How kadrela-cli prints the rows of a query: a line of column names, then one line per
// row, values separated by tabs (numbers in plain decimal, dates "dd.MM.yyyy", NULL as
// nothing).

#include "engine/result_set.h"

#include <string>
#include <vector>

namespace kadrela::cli {

// Every column of the result.
void printRows(engine::ResultSet &rs);
// The named columns only, in that order.
void printRows(engine::ResultSet &rs, const std::vector<std::string> &columns);
void printRows(engine::ResultSet &&rs);
// The rows of a SELECT.
void printRows(const std::string &select);

} // namespace kadrela::cli
