#include "engine/sql/planner.h"

#include "engine/error.h"

#include <algorithm>
#include <cstdint>

namespace kadrela::engine::sql {

namespace {

// The tables of this query (depth 0) an expression needs, as a bit per table index (at
// most 64 tables; more are refused by planSelect). Sub-selects count through their
// references to this query.
uint64_t sourcesUsed(const Expr &e, int depth = 0)
{
    uint64_t used = 0;
    if (e.kind == ExprKind::Column && e.depth == depth && e.source >= 0)
        used |= uint64_t(1) << e.source;
    for (const auto &a : e.args)
        used |= sourcesUsed(*a, depth);
    if (e.subquery) {
        const SelectStmt &s = *e.subquery;
        auto visit = [&](const Expr *x) {
            if (x)
                used |= sourcesUsed(*x, depth + 1);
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
    return used;
}

// Cheap to compute once per lookup: no sub-selects and no aggregates.
bool simpleKey(const Expr &e)
{
    if (e.kind == ExprKind::Subquery || e.kind == ExprKind::InSelect || e.kind == ExprKind::Aggregate)
        return false;
    return std::all_of(e.args.begin(), e.args.end(), [](const auto &a) { return simpleKey(*a); });
}

// SOURCE.FIELD = expression over the tables in `known` (either way round): the lookup it
// allows on that source.
bool lookupFor(const Expr &c, int source, uint64_t known, int &field, const Expr *&key)
{
    if (c.kind != ExprKind::Binary || c.name != "=")
        return false;
    for (int side = 0; side < 2; ++side) {
        const Expr &col = *c.args[static_cast<size_t>(side)];
        const Expr &other = *c.args[static_cast<size_t>(1 - side)];
        if (col.kind == ExprKind::Column && col.depth == 0 && col.source == source && (sourcesUsed(other) & ~known) == 0 &&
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
    if (n > 64)
        throw Error("Too many tables in one query: " + std::to_string(n));

    std::vector<Expr *> where;
    conjuncts(select.stmt->where.get(), where);
    // Inner joins' ON conditions are WHERE conditions; a LEFT JOIN's decide which rows match.
    std::vector<std::vector<Expr *>> match(static_cast<size_t>(n));
    bool anyLeft = false;
    for (int i = 0; i < n; ++i) {
        Source &s = select.sources[static_cast<size_t>(i)];
        if (!s.on)
            continue;
        std::vector<Expr *> on;
        conjuncts(s.on, on);
        if (s.join == JoinKind::Left) {
            anyLeft = true;
            for (Expr *c : on) {
                if ((sourcesUsed(*c) >> (i + 1)) != 0)
                    throw Error("ON names a table joined later (position " + std::to_string(c->position) + ")");
                match[static_cast<size_t>(i)].push_back(c);
            }
        } else {
            where.insert(where.end(), on.begin(), on.end());
        }
    }

    // The visiting order.
    std::vector<int> order;
    if (anyLeft) {
        for (int i = 0; i < n; ++i)
            order.push_back(i);
    } else {
        uint64_t placed = 0;
        while (static_cast<int>(order.size()) < n) {
            int best = -1;
            int bestScore = -1;
            for (int i = 0; i < n; ++i) {
                if (placed & (uint64_t(1) << i))
                    continue;
                int score = 0;
                for (const Expr *c : where) {
                    int field = -1;
                    const Expr *key = nullptr;
                    if (lookupFor(*c, i, 0, field, key))
                        score = std::max(score, 2);
                    else if (lookupFor(*c, i, placed, field, key))
                        score = std::max(score, 1);
                }
                if (score > bestScore) {
                    best = i;
                    bestScore = score;
                }
            }
            order.push_back(best);
            placed |= uint64_t(1) << best;
        }
    }
    std::vector<int> rank(static_cast<size_t>(n));
    select.levels.assign(static_cast<size_t>(n), Level{});
    for (int k = 0; k < n; ++k) {
        rank[static_cast<size_t>(order[static_cast<size_t>(k)])] = k;
        select.levels[static_cast<size_t>(k)].source = order[static_cast<size_t>(k)];
        select.levels[static_cast<size_t>(k)].match.assign(match[static_cast<size_t>(order[static_cast<size_t>(k)])].begin(),
                                                          match[static_cast<size_t>(order[static_cast<size_t>(k)])].end());
    }
    auto lastLevel = [&](uint64_t used) {
        int last = -1;
        for (int i = 0; i < n; ++i)
            if (used & (uint64_t(1) << i))
                last = std::max(last, rank[static_cast<size_t>(i)]);
        return last;
    };
    for (Expr *c : where) {
        const int last = lastLevel(sourcesUsed(*c));
        if (last < 0)
            select.constantFilters.push_back(c);
        else
            select.levels[static_cast<size_t>(last)].filter.push_back(c);
    }

    uint64_t known = 0;
    for (int k = 0; k < n; ++k) {
        Level &level = select.levels[static_cast<size_t>(k)];
        const bool left = select.sources[static_cast<size_t>(level.source)].join == JoinKind::Left;
        // A LEFT JOIN table may only be narrowed by its ON conditions; an inner one by
        // any condition decidable here.
        std::vector<const Expr *> candidates = level.match;
        if (!left)
            candidates.insert(candidates.end(), level.filter.begin(), level.filter.end());
        // Of the equalities the cheapest to look up where their costs are known (one
        // through an index file rather than one that would read the table whole, a field
        // whose built hash index has fewer rows a key); else the first with a constant key
        // (the last one when none has). The other equalities are checked on its rows.
        const TableSnapshot &table = select.sources[static_cast<size_t>(level.source)].table();
        double bestCost = 0;
        bool bestConstant = false;
        for (const Expr *c : candidates) {
            int field = -1;
            const Expr *key = nullptr;
            if (!lookupFor(*c, level.source, known, field, key))
                continue;
            const double cost = table.lookupCost(field);
            const bool constant = key->kind == ExprKind::Literal;
            const bool costsKnown = cost > 0 && bestCost > 0 && cost != bestCost;
            const bool better = !level.key || (costsKnown ? cost < bestCost : !bestConstant);
            if (better) {
                level.keyField = field;
                level.key = key;
                bestCost = cost;
                bestConstant = constant;
            }
        }
        known |= uint64_t(1) << level.source;
    }
}

} // namespace kadrela::engine::sql
