#pragma once
// Binding: opens the tables a query names, resolves every field reference to a table
// and field (or to an enclosing query's row), numbers the aggregates, expands * and
// alias.*, and works out the output columns and the sort keys. The planner then decides
// how the tables are visited (planner.h). Binding fills the "bound" fields of the tree,
// so it runs on a private copy of the parsed statement.

#include "engine/sql/ast.h"
#include "engine/storage/table_store.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace kadrela::engine::sql {

// A table as a query sees it: its contents at the start of the statement.
struct OpenTable {
    std::shared_ptr<const TableSnapshot> keep; // null when the table belongs to a running writer
    const TableSnapshot *table = nullptr;
};

// Opens a table by the path a statement names; throws Error when it does not exist.
using TableProvider = std::function<OpenTable(const std::string &path, size_t position)>;

// The default provider: the process-wide table cache.
OpenTable openFromStore(const std::string &path, size_t position);

struct Source {
    std::string path;
    std::string alias;      // as written, or empty
    std::string tableName;  // the file name without extension, a qualifier when there is no alias
    OpenTable open;
    JoinKind join = JoinKind::From;
    Expr *on = nullptr;

    const TableSnapshot &table() const { return *open.table; }
};

struct OrderKey {
    int output = -1;        // an output column, or
    const Expr *expr = nullptr; // an expression over the query's tables
    bool descending = false;
};

// How one table of a query is visited: every row, or only the rows whose keyField equals
// the key (a hash lookup), then the conditions that become decidable once this table's
// row is known.
struct Level {
    int source = 0;                    // the table visited at this level
    int keyField = -1;
    const Expr *key = nullptr;
    std::vector<const Expr *> match;   // LEFT JOIN: the ON conditions a row must meet
    std::vector<const Expr *> filter;  // conditions on the joined row (WHERE, inner ON)
};

struct BoundSelect {
    SelectStmt *stmt = nullptr;
    const BoundSelect *parent = nullptr;
    std::vector<Source> sources;

    std::vector<const Expr *> outputs;
    std::vector<std::string> names;
    std::vector<ExprPtr> owned;              // column references made by * expansion

    bool aggregate = false;
    bool distinct = false;
    std::vector<const Expr *> aggregates;    // by slot
    std::vector<const Expr *> groupBy;
    const Expr *having = nullptr;
    std::vector<OrderKey> order;

    // planner
    std::vector<const Expr *> constantFilters; // conditions that name no table of this query
    std::vector<Level> levels;                 // in visiting order

    std::unordered_map<const Expr *, std::unique_ptr<BoundSelect>> subqueries;
};

std::unique_ptr<BoundSelect> bindSelect(SelectStmt &stmt, const BoundSelect *parent, const TableProvider &provider);

// Binds an expression evaluated against a row of scope (UPDATE's SET values). No aggregates.
void bindRowExpression(Expr &e, BoundSelect &scope, const TableProvider &provider);

// Splits a condition into the terms joined by AND.
void conjuncts(Expr *e, std::vector<Expr *> &out);

} // namespace kadrela::engine::sql
