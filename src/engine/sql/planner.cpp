#include "engine/sql/planner.h"

#include "engine/error.h"

#include <algorithm>

namespace kadrela::engine::sql {

namespace {

// The last table of this query (depth 0) an expression needs, -1 for none. Sub-selects
// count through their references to this query.
int lastSourceUsed(const Expr &e, int depth = 0)
{
    int last = -1;
    if (e.kind == ExprKind::Column && e.depth == depth)
        last = e.source;
    for (const auto &a : e.args)
        last = std::max(last, lastSourceUsed(*a, depth));
    if (e.subquery) {
        const SelectStmt &s = *e.subquery;
        auto visit = [&](const Expr *x) {
            if (x)
                last = std::max(last, lastSourceUsed(*x, depth + 1));
        };
        for (const auto &i : s.items)
            visit(i.expr.get());
        for (const auto &t : s.from)
            visit(t.on.get());
        visit(s.where.get());
        for (const auto &g : s.groupBy)
            visit(g.get());
        visit(s.having.get());
        for (const auto &o : s.orderBy)
            visit(o.expr.get());
    }
    return last;
}

// Cheap to compute once per lookup: no sub-selects and no aggregates.
bool simpleKey(const Expr &e)
{
    if (e.kind == ExprKind::Subquery || e.kind == ExprKind::InSelect || e.kind == ExprKind::Aggregate)
        return false;
    return std::all_of(e.args.begin(), e.args.end(), [](const auto &a) { return simpleKey(*a); });
}

// FIELD = expression over earlier tables (either way round): the lookup it allows at level.
bool lookupFor(const Expr &c, int level, int &field, const Expr *&key)
{
    if (c.kind != ExprKind::Binary || c.name != "=")
        return false;
    for (int side = 0; side < 2; ++side) {
        const Expr &col = *c.args[static_cast<size_t>(side)];
        const Expr &other = *c.args[static_cast<size_t>(1 - side)];
        if (col.kind == ExprKind::Column && col.depth == 0 && col.source == level && lastSourceUsed(other) < level &&
            simpleKey(other)) {
            field = col.field;
            key = &other;
            return true;
        }
    }
    return false;
}

} // namespace

void planSelect(BoundSelect &select)
{
    const int n = static_cast<int>(select.sources.size());
    select.levels.assign(static_cast<size_t>(n), Level{});

    std::vector<Expr *> where;
    conjuncts(select.stmt->where.get(), where);
    // Inner joins' ON conditions are WHERE conditions; a LEFT JOIN's decide which rows match.
    for (int i = 0; i < n; ++i) {
        Source &s = select.sources[static_cast<size_t>(i)];
        if (!s.on)
            continue;
        std::vector<Expr *> on;
        conjuncts(s.on, on);
        if (s.join == JoinKind::Left) {
            for (Expr *c : on) {
                if (lastSourceUsed(*c) > i)
                    throw Error("ON names a table joined later (position " + std::to_string(c->position) + ")");
                select.levels[static_cast<size_t>(i)].match.push_back(c);
            }
        } else {
            where.insert(where.end(), on.begin(), on.end());
        }
    }
    for (Expr *c : where) {
        const int last = lastSourceUsed(*c);
        if (last < 0)
            select.constantFilters.push_back(c);
        else
            select.levels[static_cast<size_t>(last)].filter.push_back(c);
    }

    for (int i = 0; i < n; ++i) {
        Level &level = select.levels[static_cast<size_t>(i)];
        const bool left = select.sources[static_cast<size_t>(i)].join == JoinKind::Left;
        // A LEFT JOIN table may only be narrowed by its ON conditions; an inner one by
        // any condition decidable here.
        std::vector<const Expr *> candidates = level.match;
        if (!left)
            candidates.insert(candidates.end(), level.filter.begin(), level.filter.end());
        for (const Expr *c : candidates) {
            int field = -1;
            const Expr *key = nullptr;
            if (lookupFor(*c, i, field, key)) {
                level.keyField = field;
                level.key = key;
                if (key->kind == ExprKind::Literal)
                    break; // a constant key is the best there is
            }
        }
    }
}

} // namespace kadrela::engine::sql
