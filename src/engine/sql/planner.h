#pragma once
// Planning: decides, for each table of a bound query in FROM order, whether it is
// scanned or reached through a hash lookup on an equality with something already known
// (a constant, an enclosing query's row or an earlier table's row), and attaches every
// condition to the first table at which it can be decided.

#include "engine/sql/binder.h"

namespace kadrela::engine::sql {

void planSelect(BoundSelect &select);

} // namespace kadrela::engine::sql
