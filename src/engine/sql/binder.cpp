/*
 * Binds a parsed SELECT, or a lone row expression, against the tables a provider opens, filling
 * the tree's bound fields and building a BoundSelect. bindSelect makes one Source per FROM entry,
 * then binds ON and WHERE per row, the outputs (expanding * into owned column expressions), GROUP
 * BY, HAVING and ORDER BY, and finally plans the query. The Binder resolves each column to a
 * depth, source and field by walking the scope's parent chain, gives each aggregate a slot, and
 * binds each sub-select as a child BoundSelect whose parent is this scope. Outputs are bound
 * before ORDER BY so that it can refer to their names.
 */
#include "engine/sql/binder.h"

#include "base/text.h"
#include "engine/error.h"
#include "engine/sql/planner.h"

#include <filesystem>

namespace kadrela::engine::sql {

namespace {

// Suffix for error messages: pos(17) gives " (position 17)".
std::string pos(size_t position) { return " (position " + std::to_string(position) + ")"; }

// Backslashes become slashes first so a Windows-style path splits the same way on every platform;
// "data\\Persons.dbf" gives "Persons".
std::string stemOf(const std::string &path)
{
    std::string p = path;
    for (char &c : p)
        if (c == '\\')
            c = '/';
    return std::filesystem::path(p).stem().string();
}

// Row is for expressions evaluated per source row (ON, WHERE, GROUP BY), where aggregates are
// refused; Output is for select items, HAVING and ORDER BY expressions.
enum class Context { Row, Output };

// Holds references to the scope and the provider, so both must outlive it.
class Binder {
public:
    Binder(BoundSelect &scope, const TableProvider &provider) : m_scope(scope), m_provider(provider) {}

    // insideAggregate refuses nesting such as SUM(MAX(x)). An aggregate's slot is its index in
    // scope.aggregates, in the order the aggregates are bound.
    void bind(Expr &e, Context context, bool insideAggregate = false)
    {
        switch (e.kind) {
        case ExprKind::Column:
            resolve(e);
            return;
        case ExprKind::Aggregate:
            if (context != Context::Output)
                throw Error("Aggregate " + e.name + " is not allowed here" + pos(e.position));
            if (insideAggregate)
                throw Error("Aggregate " + e.name + " inside another aggregate" + pos(e.position));
            for (auto &a : e.args)
                bind(*a, context, true);
            e.slot = static_cast<int>(m_scope.aggregates.size());
            m_scope.aggregates.push_back(&e);
            return;
        case ExprKind::Subquery:
        case ExprKind::InSelect: {
            for (auto &a : e.args)
                bind(*a, context, insideAggregate);
            // This scope is passed as the sub-select's parent, so the sub-select's columns can
            // resolve to this query's sources at depth 1.
            auto sub = bindSelect(*e.subquery, &m_scope, m_provider);
            if (sub->outputs.size() != 1)
                throw Error("A sub-select used as a value must give one column" + pos(e.position));
            // This runs after the sub-select is bound, because refersOutside reads the depths that
            // binding fills in.
            e.correlated = refersOutside(*e.subquery, 0);
            m_scope.subqueries[&e] = std::move(sub);
            return;
        }
        default:
            for (auto &a : e.args)
                bind(*a, context, insideAggregate);
        }
    }

    // Whether a sub-select (at nesting depth `depth` below the query being bound) uses a
    // row of a query outside itself.
    static bool refersOutside(const SelectStmt &s, int depth)
    {
        // At nesting depth d, a column counts as outside only when its depth exceeds d. For
        // example, a column with depth 1 in a sub-select nested inside another (d = 1) refers to
        // the middle query, not to anything outside.
        bool found = false;
        auto visit = [&](const Expr *e, auto &self) -> void {
            if (!e || found)
                return;
            if (e->kind == ExprKind::Column && e->depth > depth)
                found = true;
            for (const auto &a : e->args)
                self(a.get(), self);
            if (e->subquery && refersOutside(*e->subquery, depth + 1))
                found = true;
        };
        for (const auto &i : s.items)
            visit(i.expr.get(), visit);
        for (const auto &t : s.from)
            visit(t.on.get(), visit);
        visit(s.where.get(), visit);
        for (const auto &g : s.groupBy)
            visit(g.get(), visit);
        visit(s.having.get(), visit);
        for (const auto &o : s.orderBy)
            visit(o.expr.get(), visit);
        return found;
    }

    // Field of this query or of an enclosing one; throws Error when unknown or ambiguous.
    void resolve(Expr &e)
    {
        // The first scope with a match wins, so a field of this query hides a field of the same
        // name in an enclosing query.
        int depth = 0;
        for (const BoundSelect *scope = &m_scope; scope; scope = scope->parent, ++depth) {
            if (lookup(e, *scope)) {
                e.depth = depth;
                return;
            }
        }
        // The alias is reported only when no source in any scope answers to it; otherwise the
        // field is reported.
        if (!e.qualifier.empty() && !knownQualifier(e.qualifier))
            throw Error("Unknown table alias: " + e.qualifier + pos(e.position));
        throw Error("Invalid field name: " + (e.qualifier.empty() ? e.name : e.qualifier + "." + e.name) + pos(e.position));
    }

    bool knownQualifier(const std::string &q) const
    {
        for (const BoundSelect *scope = &m_scope; scope; scope = scope->parent)
            for (const auto &s : scope->sources)
                if (matchesQualifier(s, q))
                    return true;
        return false;
    }

    // Once a source has an alias, only the alias matches, not the table's name. Matching ignores
    // case.
    static bool matchesQualifier(const Source &s, const std::string &q)
    {
        if (!s.alias.empty())
            return base::equalsIgnoreCase(s.alias, q);
        return base::equalsIgnoreCase(s.tableName, q);
    }

    // Searches every source, or only those matching the qualifier. A second match throws at once
    // instead of picking one. Returning false lets resolve try the enclosing scope.
    static bool lookup(Expr &e, const BoundSelect &scope)
    {
        int foundSource = -1;
        int foundField = -1;
        for (size_t i = 0; i < scope.sources.size(); ++i) {
            const Source &s = scope.sources[i];
            if (!e.qualifier.empty() && !matchesQualifier(s, e.qualifier))
                continue;
            const int f = s.table().fieldIndex(e.name);
            if (f < 0)
                continue;
            if (foundSource >= 0)
                throw Error("Ambiguous field name: " + e.name + pos(e.position));
            foundSource = static_cast<int>(i);
            foundField = f;
        }
        if (foundSource < 0)
            return false;
        e.source = foundSource;
        e.field = foundField;
        return true;
    }

private:
    BoundSelect &m_scope;
    const TableProvider &m_provider;
};

// Used for * expansion; depth is 0 because * takes only this query's own sources.
ExprPtr columnRef(int source, int field, const std::string &name)
{
    auto e = std::make_unique<Expr>();
    e->kind = ExprKind::Column;
    e->name = name;
    e->source = source;
    e->field = field;
    e->depth = 0;
    return e;
}

bool containsAggregate(const Expr &e)
{
    if (e.kind == ExprKind::Aggregate)
        return true;
    for (const auto &a : e.args)
        if (containsAggregate(*a))
            return true;
    return false;
}

// Whether an expression can give true or false. Arithmetic, texts and the like cannot,
// and would otherwise quietly select nothing.
void requireCondition(const Expr &e, const char *clause)
{
    bool ok = true;
    switch (e.kind) {
    case ExprKind::Binary:
        // Only the top node is checked. Comparisons, AND and OR pass, and so do the kinds under
        // default (Column, IsNull, Like, InList and the rest). WHERE a + 1 throws "WHERE needs a
        // condition (position n)".
        ok = e.name != "+" && e.name != "-" && e.name != "*" && e.name != "/";
        break;
    case ExprKind::Unary:
        ok = e.name == "NOT";
        break;
    case ExprKind::Literal:
        // WHERE 1 is refused; a null or boolean literal passes.
        ok = e.value.isNull() || e.value.isBoolean();
        break;
    case ExprKind::Function:
    case ExprKind::Cast:
    case ExprKind::Aggregate:
        ok = false;
        break;
    default:
        break;
    }
    if (!ok)
        throw Error(std::string(clause) + " needs a condition" + pos(e.position));
}

} // namespace

// t.keep holds the table returned by the store, and t.table points into it. A position of 0 leaves
// the suffix out of the message. When the table does exist, the original error is rethrown.
OpenTable openFromStore(const std::string &path, size_t position)
{
    auto &store = TableStore::instance();
    OpenTable t;
    try {
        t.keep = store.readForLookups(path);
    } catch (const Error &) {
        // Asked only when reading failed: a statement's tables are read hundreds of times
        // a second, and the question costs a look at the folder each time.
        if (!store.exists(path))
            throw Error("Table does not exist: " + path + (position ? pos(position) : std::string()));
        throw;
    }
    t.table = t.keep.get();
    return t;
}

// Flattens nested ANDs: a AND (b AND c) gives a, b, c, while null adds nothing. The pointers refer
// into the tree; out does not own them.
void conjuncts(Expr *e, std::vector<Expr *> &out)
{
    if (!e)
        return;
    if (e->kind == ExprKind::Binary && e->name == "AND") {
        for (auto &a : e->args)
            conjuncts(a.get(), out);
        return;
    }
    out.push_back(e);
}

std::unique_ptr<BoundSelect> bindSelect(SelectStmt &stmt, const BoundSelect *parent, const TableProvider &provider)
{
    auto b = std::make_unique<BoundSelect>();
    b->stmt = &stmt;
    b->parent = parent;
    // Each source is compared with the earlier ones by alias, or by table stem when it has none,
    // ignoring case. FROM a.dbf, b\\a.dbf throws "Table alias used twice: a".
    for (auto &ref : stmt.from) {
        Source s;
        s.path = ref.path;
        s.alias = ref.alias;
        s.tableName = stemOf(ref.path);
        s.join = ref.join;
        s.on = ref.on.get();
        s.open = provider(ref.path, ref.position);
        for (const auto &other : b->sources) {
            const std::string &a = s.alias.empty() ? s.tableName : s.alias;
            const std::string &o = other.alias.empty() ? other.tableName : other.alias;
            if (base::equalsIgnoreCase(a, o))
                throw Error("Table alias used twice: " + a + pos(ref.position));
        }
        b->sources.push_back(std::move(s));
    }

    // Every FROM source is already in the scope, so an ON clause can name tables joined after its
    // own.
    Binder binder(*b, provider);
    for (auto &ref : stmt.from)
        if (ref.on) {
            if (containsAggregate(*ref.on))
                throw Error("Aggregate is not allowed in ON" + pos(ref.on->position));
            requireCondition(*ref.on, "ON");
            binder.bind(*ref.on, Context::Row);
        }
    if (stmt.where) {
        requireCondition(*stmt.where, "WHERE");
        binder.bind(*stmt.where, Context::Row);
    }

    // Output columns, with * and alias.* expanded.
    for (auto &item : stmt.items) {
        if (item.expr) {
            binder.bind(*item.expr, Context::Output);
            b->outputs.push_back(item.expr.get());
            std::string name = item.alias;
            if (name.empty()) {
                // An unaliased column of this query keeps its field's name; any other expression
                // is named after its 1-based output position, so the third output becomes
                // "COLUMN3".
                if (item.expr->kind == ExprKind::Column && item.expr->depth == 0)
                    name = b->sources[static_cast<size_t>(item.expr->source)].table().fields()[static_cast<size_t>(item.expr->field)].name;
                else
                    name = "COLUMN" + std::to_string(b->outputs.size());
            }
            b->names.push_back(name);
            continue;
        }
        // A bare * matches every source, and alias.* matches only the sources that answer to the
        // alias. The expansions live in b->owned, which keeps the output pointers valid.
        bool matched = false;
        for (size_t i = 0; i < b->sources.size(); ++i) {
            const Source &s = b->sources[i];
            if (!item.starQualifier.empty() && !Binder::matchesQualifier(s, item.starQualifier))
                continue;
            matched = true;
            const auto &fields = s.table().fields();
            for (size_t f = 0; f < fields.size(); ++f) {
                b->owned.push_back(columnRef(static_cast<int>(i), static_cast<int>(f), fields[f].name));
                b->outputs.push_back(b->owned.back().get());
                b->names.push_back(fields[f].name);
            }
        }
        if (!matched)
            throw Error("Unknown table alias: " + item.starQualifier);
    }

    // GROUP BY names a field of the tables, or else an output column by its alias.
    for (auto &g : stmt.groupBy) {
        // A name that is a field of any source keeps that meaning, even when an output alias
        // shares it. Otherwise a matching alias is replaced by a clone of that item's expression,
        // which is then bound as a row expression.
        if (g->kind == ExprKind::Column && g->qualifier.empty()) {
            bool isField = false;
            for (const auto &s : b->sources)
                if (s.table().fieldIndex(g->name) >= 0)
                    isField = true;
            if (!isField)
                for (size_t i = 0; i < stmt.items.size(); ++i)
                    if (stmt.items[i].expr && base::equalsIgnoreCase(stmt.items[i].alias, g->name)) {
                        g = clone(*stmt.items[i].expr);
                        break;
                    }
        }
        if (containsAggregate(*g))
            throw Error("Aggregate is not allowed in GROUP BY" + pos(g->position));
        binder.bind(*g, Context::Row);
        b->groupBy.push_back(g.get());
    }
    if (stmt.having) {
        requireCondition(*stmt.having, "HAVING");
        binder.bind(*stmt.having, Context::Output);
        b->having = stmt.having.get();
    }

    // ORDER BY: a position, an output column's name or alias, or an expression.
    for (auto &o : stmt.orderBy) {
        OrderKey key;
        key.descending = o.descending;
        const Expr &e = *o.expr;
        // A number is a 1-based output position: with three outputs, ORDER BY 2 gives output 1,
        // while 0, 4 or 1.5 throw.
        if (e.kind == ExprKind::Literal && e.value.isNumber()) {
            const double n = e.value.asNumber();
            if (n < 1 || n > static_cast<double>(b->outputs.size()) || n != static_cast<int>(n))
                throw Error("ORDER BY position out of range: " + Value::formatNumber(n) + pos(e.position));
            key.output = static_cast<int>(n) - 1;
        } else if (e.kind == ExprKind::Column && e.qualifier.empty()) {
            for (size_t i = 0; i < b->names.size(); ++i)
                if (base::equalsIgnoreCase(b->names[i], e.name)) {
                    key.output = static_cast<int>(i);
                    break;
                }
        }
        if (key.output < 0) {
            binder.bind(*o.expr, Context::Output);
            key.expr = o.expr.get();
        }
        b->order.push_back(key);
    }

    b->distinct = stmt.distinct;
    // Aggregates found in the outputs, HAVING and ORDER BY all count toward making the query
    // aggregating.
    b->aggregate = !b->groupBy.empty() || !b->aggregates.empty();
    if (b->having && !b->aggregate)
        throw Error("HAVING needs GROUP BY or an aggregate");
    // Planning comes last, once every expression has been bound.
    planSelect(*b);
    return b;
}

// Binds one expression against an existing scope in Row context. An aggregate anywhere in it, even
// in a sub-select, is refused before binding starts.
void bindRowExpression(Expr &e, BoundSelect &scope, const TableProvider &provider)
{
    if (containsAggregate(e))
        throw Error("Aggregate is not allowed here" + pos(e.position));
    Binder(scope, provider).bind(e, Context::Row);
}

} // namespace kadrela::engine::sql
