// SELECTs given their values apart ("?"), kept bound between runs of the same text.

#include "engine/sql/executor_parts.h"

#include "engine/error.h"
#include "engine/sql/expression.h"
#include "engine/sql/statement_cache.h"
#include "engine/storage/table_store.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kadrela::engine::sql {

namespace {

// A SELECT with "?" marks kept bound between runs. The program sends the same text with
// other values (the same SELECT for every household), and binding (tables opened, names
// resolved, * expanded, the plan made) costs more than running it on a household's rows.
// A run puts the new values in the marks' literals and opens the tables again; the binding
// holds while every table has the fields it was bound against, which is all it depends on
// besides the text. The tables' contents are not kept between runs, so that a write never
// has to copy them.
struct BoundQuery {
    Statement statement;
    std::unique_ptr<BoundSelect> bound;
    std::vector<Expr *> marks;             // the literal of each "?", by its index
    std::vector<Value::Type> markTypes;    // the type of each value bound
    std::vector<std::vector<FieldInfo>> fields; // of each source, as bound
    bool running = false;
};

class BoundQueries {
public:
    // The statement bound for these values, or null when it must be bound afresh.
    BoundQuery *find(std::string_view sql, const std::vector<Value> &parameters)
    {
        const auto it = m_queries.find(sql);
        if (it == m_queries.end())
            return nullptr;
        BoundQuery &q = *it->second;
        if (q.running || parameters.size() != q.marks.size())
            return nullptr;
        for (size_t i = 0; i < parameters.size(); ++i)
            if (parameters[i].type() != q.markTypes[i])
                return nullptr;
        return &q;
    }

    // A query still running further up this thread's stack (a busy table's question can run
    // the window's events, and with them other statements) is never replaced or dropped.
    void keep(std::string_view sql, std::unique_ptr<BoundQuery> query)
    {
        if (m_queries.size() >= kLimit) // the program uses a few dozen such statements
            std::erase_if(m_queries, [](const auto &entry) { return !entry.second->running; });
        const auto it = m_queries.find(sql);
        if (it == m_queries.end())
            m_queries.emplace(std::string(sql), std::move(query));
        else if (!it->second->running)
            it->second = std::move(query);
    }

    void forget(std::string_view sql)
    {
        const auto it = m_queries.find(sql);
        if (it != m_queries.end() && !it->second->running)
            m_queries.erase(it);
    }

private:
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    static constexpr size_t kLimit = 256;
    std::unordered_map<std::string, std::unique_ptr<BoundQuery>, TextHash, std::equal_to<>> m_queries;
};

thread_local BoundQueries tBoundQueries;

// Collects the literals written as "?" of a SELECT; false when the binding would depend on
// a mark's value beyond its type (an ORDER BY position) or the SELECT has sub-selects, whose
// tables would have to be opened again too.
bool collectMarks(SelectStmt &s, std::vector<Expr *> &marks)
{
    bool reusable = true;
    auto visit = [&](Expr *e, auto &self) -> void {
        if (!e)
            return;
        if (e->subquery)
            reusable = false;
        if (e->kind == ExprKind::Literal && e->parameter >= 0) {
            if (marks.size() <= static_cast<size_t>(e->parameter))
                marks.resize(static_cast<size_t>(e->parameter) + 1, nullptr);
            marks[static_cast<size_t>(e->parameter)] = e;
        }
        for (auto &a : e->args)
            self(a.get(), self);
    };
    for (auto &i : s.items)
        visit(i.expr.get(), visit);
    for (auto &t : s.from)
        visit(t.on.get(), visit);
    visit(s.where.get(), visit);
    for (auto &g : s.groupBy)
        visit(g.get(), visit);
    visit(s.having.get(), visit);
    for (auto &o : s.orderBy) {
        if (o.expr && o.expr->kind == ExprKind::Literal && o.expr->parameter >= 0)
            reusable = false;
        visit(o.expr.get(), visit);
    }
    for (const Expr *m : marks)
        reusable = reusable && m != nullptr;
    return reusable;
}

// Lets go of the tables a bound query opened, however its run ends.
class OpenedTables {
public:
    explicit OpenedTables(BoundSelect &bound) : m_bound(bound) {}
    ~OpenedTables()
    {
        for (Source &s : m_bound.sources)
            s.open = OpenTable();
    }
    OpenedTables(const OpenedTables &) = delete;
    OpenedTables &operator=(const OpenedTables &) = delete;

private:
    BoundSelect &m_bound;
};

// Runs a bound query again with new values; nullopt when a table's fields changed since it
// was bound (the caller binds afresh).
std::optional<QueryResult> rerun(BoundQuery &q, const std::vector<Value> &parameters)
{
    q.running = true; // from the first table opened: opening may wait and run other statements
    struct Done {
        bool &running;
        ~Done() { running = false; }
    } done{q.running};
    BoundSelect &bound = *q.bound;
    OpenedTables opened(bound);
    for (size_t i = 0; i < bound.sources.size(); ++i) {
        Source &s = bound.sources[i];
        const TableRef &ref = bound.stmt->from[i];
        s.open = openFromStore(ref.path, ref.position);
        if (s.open.table->fields() != q.fields[i])
            return std::nullopt;
    }
    for (size_t i = 0; i < parameters.size(); ++i)
        q.marks[i]->value = storedValue(parameters[i]); // as parsing the values in would give
    return resultOf(bound);
}

} // namespace

QueryResult runQueryKeepingBinding(std::string_view sql, const std::vector<Value> &parameters)
{
    if (BoundQuery *q = tBoundQueries.find(sql, parameters)) {
        if (auto result = rerun(*q, parameters))
            return std::move(*result);
        tBoundQueries.forget(sql);
    }
    auto q = std::make_unique<BoundQuery>();
    q->statement = parseReused(sql, &parameters);
    auto *select = std::get_if<SelectStmt>(&q->statement);
    if (!select)
        throw Error("Not a SELECT statement: a query must begin with SELECT");
    const bool reusable = collectMarks(*select, q->marks) && q->marks.size() == parameters.size();
    q->bound = bindSelect(*select, nullptr, openFromStore);
    QueryResult result;
    {
        OpenedTables opened(*q->bound);
        for (const Source &s : q->bound->sources)
            q->fields.push_back(s.table().fields());
        result = resultOf(*q->bound);
    }
    if (reusable) {
        for (const Value &v : parameters)
            q->markTypes.push_back(v.type());
        tBoundQueries.keep(sql, std::move(q));
    }
    return result;
}

} // namespace kadrela::engine::sql
