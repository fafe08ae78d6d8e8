#pragma once
// How kadrela-cli prints the rows of a query: a line of column names, then one line per
// row, values separated by tabs (numbers in plain decimal, dates "dd.MM.yyyy", NULL as
// nothing).

#include "engine/result_set.h"

namespace kadrela::cli {

void printRows(engine::ResultSet &rs);

} // namespace kadrela::cli
