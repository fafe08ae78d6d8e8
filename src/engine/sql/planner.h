#pragma once
// Planning: decides the order in which the tables of a bound query are visited and, for
// each, whether it is scanned or reached through a hash lookup on an equality with
// something already known (a constant, an enclosing query's row or an earlier table's
// row); every condition is attached to the first level at which it can be decided. Of
// several such equalities on one table the cheapest to look up is taken where their costs
// are known (TableSnapshot::lookupCost: one through the table's index file before one that
// would read the table whole, a field whose built hash index has fewer rows a key), else
// the first with a constant key; the others are checked on the rows it gives.
//
// Tables are visited in FROM order, except that when every join is an inner one a table
// with an equality on a constant goes first and a table joined by an equality to the
// tables already placed comes before one that is not (so "FROM Datorii D, Gospodar G
// WHERE D.IDGOS=G.IDGOS AND G.IDGOS=5" looks up one household, then its rows).

#include "engine/sql/binder.h"

namespace kadrela::engine::sql {

void planSelect(BoundSelect &select);

} // namespace kadrela::engine::sql
