#pragma once
// How kadrela-cli prints the rows of a query: a line of column names, then one line per
// row, values separated by tabs (numbers in plain decimal, dates "dd.MM.yyyy", NULL as
// nothing).

#include "engine/result_set.h"

#include <functional>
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

// A change's outcome as the commands that change rows report it: the rows of `select` as the
// change left them and exit code 0, or exit code 1 when it was refused (it has said why).
int printChangedRows(bool done, const std::string &select);
// A deletion's: the rows of `select` as they stood before `remove`, printed once it has
// deleted them (exit code 0), or exit code 1 when it refused.
int printDeletedRows(const std::string &select, const std::function<bool()> &remove);

} // namespace kadrela::cli
