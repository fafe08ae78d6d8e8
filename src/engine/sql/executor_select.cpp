// SELECT: the joined rows of a bound statement visited level by level (hash lookups where
// the plan has them), grouped and summed, made distinct and ordered.

#include "engine/sql/executor_parts.h"

#include "base/text.h"
#include "engine/error.h"
#include "engine/sql/expression.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace kadrela::engine::sql {

namespace {

using Type = Value::Type;
using Rows = std::vector<int64_t>;

// A value as a key for grouping, DISTINCT and IN: equal keys for values that compare
// equal (texts without trailing blanks, dates by day number).
void appendKey(std::string &key, const Value &v)
{
    // Each value appends a one-letter type tag and then its payload, so values of different types
    // never share a key. A text's length goes before its bytes, so the concatenated keys of
    // several values cannot run together: ("ab","c") and ("a","bc") get different length prefixes.
    switch (v.type()) {
    case Type::Null:
        key += 'z';
        break;
    case Type::Text: {
        // The length written is that of the trimmed text, so padded and unpadded spellings of one
        // text give identical bytes.
        const std::string_view t = trimmedText(v.textView());
        key += 't';
        const uint32_t n = static_cast<uint32_t>(t.size());
        // The length's four raw bytes go in machine byte order; these keys live only in this
        // file's in-memory sets and maps.
        key.append(reinterpret_cast<const char *>(&n), sizeof n);
        key.append(t);
        break;
    }
    case Type::Number:
    case Type::Date: {
        // A date becomes its day number as a double but keeps its own tag, so a date and the equal
        // number are distinct keys here. ValueSet adds the number form itself.
        double d = v.type() == Type::Number ? v.asNumber() : static_cast<double>(v.asDate().dayNumber());
        // The double's raw bytes are appended, so values that are equal under == but have
        // different bit patterns must be made alike first.
        if (d == 0)
            d = 0; // -0 and 0 are one key
        key += v.type() == Type::Number ? 'n' : 'd';
        key.append(reinterpret_cast<const char *>(&d), sizeof d);
        break;
    }
    case Type::Boolean:
        key += v.asBoolean() ? 'T' : 'F';
        break;
    }
}

// The key of one value alone, used where single values are tested: IN sets and DISTINCT inside
// aggregates.
std::string keyOf(const Value &v)
{
    std::string k;
    appendKey(k, v);
    return k;
}

// The values of an IN (SELECT ...), for membership tests.
struct ValueSet {
    // Keys of the non-NULL values; a date is stored twice, under its date key and under its day
    // number's key.
    std::unordered_set<std::string> keys;
    // Whether the sub-select gave a NULL. This turns a failed membership test into NULL instead of
    // false.
    bool hasNull = false;

    void add(const Value &v)
    {
        if (v.isNull()) {
            hasNull = true;
            return;
        }
        if (v.type() == Type::Date) // a date also equals its day number
            keys.insert(keyOf(Value::number(v.asDate().dayNumber())));
        keys.insert(keyOf(v));
    }

    // Three-valued result: true when found, NULL when v is NULL or when it is not found but the
    // set held a NULL, false otherwise. Lookups cross types, e.g. the text " 12" finds a number 12
    // by parsing, and a number 12 finds the text "12".
    Value contains(const Value &v) const
    {
        if (keys.empty() && !hasNull)
            return Value::boolean(false); // nothing is in an empty set, not even NULL
        if (v.isNull())
            return Value();
        bool found = keys.count(keyOf(v)) > 0;
        if (!found && v.type() == Type::Date)
            found = keys.count(keyOf(Value::number(v.asDate().dayNumber()))) > 0;
        // A text is tried as a number and then as a trimmed date, since the set usually holds
        // column values of those types rather than texts.
        if (!found && v.type() == Type::Text) {
            if (const auto d = parseNumber(v.textView()))
                found = keys.count(keyOf(Value::number(*d))) > 0;
            if (!found)
                if (const auto date = base::Date::parse(base::trim(v.textView())))
                    found = keys.count(keyOf(Value::date(*date))) > 0;
        }
        // Skips the tag byte and the four length bytes, then parses the remaining text. This scan
        // is linear in the set's size and runs only after the direct lookups missed.
        if (!found && v.type() == Type::Number)
            for (const auto &k : keys) // a number against texts that spell numbers
                if (!k.empty() && k[0] == 't')
                    if (const auto d = parseNumber(std::string_view(k).substr(1 + sizeof(uint32_t))); d && *d == v.asNumber()) {
                        found = true;
                        break;
                    }
        if (found)
            return Value::boolean(true);
        return hasNull ? Value() : Value::boolean(false);
    }
};

// Sums of amounts stay exact when every addend has at most four decimals.
struct Sum {
    // The ordinary floating sum, which value() returns once any addend breaks exactness.
    double plain = 0;
    // The sum in ten-thousandths: 0.1 + 0.2 gives 1000 + 2000 = 3000, read back as exactly 0.3,
    // where plain holds 0.30000000000000004.
    int64_t scaled = 0;
    bool exact = true;

    void add(double v)
    {
        plain += v;
        if (!exact)
            return;
        // An addend stays exact only if v·10000 is within a relative 1e-6 of an integer and below
        // 9e17, which keeps the conversion to int64 in range, and if the add does not overflow.
        // Once exact is false it stays false.
        const double s = v * 10000.0;
        const double r = std::nearbyint(s);
        if (std::fabs(s - r) > 1e-6 * std::max(1.0, std::fabs(s)) || std::fabs(r) > 9e17 ||
            __builtin_add_overflow(scaled, static_cast<int64_t>(r), &scaled))
            exact = false;
    }
    double value() const { return exact ? static_cast<double>(scaled) / 10000.0 : plain; }
};

// State of one aggregate in one group. count counts the values taken (non-NULL, and new ones only
// under DISTINCT). seen holds their keys for DISTINCT, and best holds the current MIN or MAX.
struct Accumulator {
    int64_t count = 0;
    Sum sum;
    Value best; // MIN / MAX
    std::unordered_set<std::string> seen;
};

class Run;

// Evaluation context for one joined row. rows holds one row index per source, with -1 for none,
// and is a reference, so the frame sees the indices as visitLevel changes them. parent is the
// enclosing query's frame for correlated columns. aggregates is set only for a group's outputs and
// HAVING.
class Frame final : public EvalContext {
public:
    Frame(Run &run, const BoundSelect &select, const Rows &rows, const std::vector<Value> *aggregates, const Frame *parent)
        : m_run(run), m_select(select), m_rows(rows), m_aggregates(aggregates), m_parent(parent)
    {
    }

    Value column(const Expr &e) const override { return columnValue(e); }
    // e.depth counts how many query levels out the column's source lives. With depth 1 in a
    // correlated sub-select, the parent's current row is read.
    Value columnValue(const Expr &e) const
    {
        const Frame *f = this;
        for (int d = 0; d < e.depth; ++d)
            f = f->m_parent;
        const int64_t r = f->m_rows[static_cast<size_t>(e.source)];
        if (r < 0)
            return Value(); // the missing row of a LEFT JOIN: NULL
        return f->m_select.sources[static_cast<size_t>(e.source)].table().at(static_cast<size_t>(r), e.field);
    }
    // Same lookup, but returns where the table's at overload puts the cell; the result may depend
    // on held, so the caller keeps held alive while using it.
    const Value *columnCell(const Expr &e, Value &held) const override
    {
        const Frame *f = this;
        for (int d = 0; d < e.depth; ++d)
            f = f->m_parent;
        const int64_t r = f->m_rows[static_cast<size_t>(e.source)];
        if (r < 0)
            return nullptr; // the missing row of a LEFT JOIN: NULL
        return &f->m_select.sources[static_cast<size_t>(e.source)].table().at(static_cast<size_t>(r), e.field, held);
    }
    // Aggregates are computed per group before this frame is made, and read here by slot. A frame
    // for a single row has none, so an aggregate there raises this error.
    Value aggregate(const Expr &e) const override
    {
        if (!m_aggregates)
            throw Error("Aggregate " + e.name + " is not allowed here (position " + std::to_string(e.position) + ")");
        return (*m_aggregates)[static_cast<size_t>(e.slot)];
    }
    Value scalarSubquery(const Expr &e) const override;
    Value inSubquery(const Expr &e, const Value &v) const override;

private:
    Run &m_run;
    const BoundSelect &m_select;
    const Rows &m_rows;
    const std::vector<Value> *m_aggregates;
    const Frame *m_parent;
};

// One execution. subqueries caches uncorrelated sub-select results by expression address and is
// shared by the nested selects run for them.
class Run {
public:
    // Visits every joined row of select that meets its conditions.
    template <typename Emit>
    void enumerate(const BoundSelect &select, const Frame *parent, Emit &&emit)
    {
        // Constant filters depend on no row, so they are checked once before any table is read; a
        // false one yields no rows at all.
        const size_t n = select.sources.size();
        Rows rows(n, -1);
        Frame frame(*this, select, rows, nullptr, parent);
        for (const Expr *c : select.constantFilters)
            if (!isTrue(evaluate(*c, frame)))
                return;
        visitLevel(select, 0, rows, frame, emit);
    }

    Produced select(const BoundSelect &select, const Frame *parent)
    {
        Produced produced;
        // keyWidth counts the ORDER BY keys that are not output columns (output < 0); produce
        // stores their values in keys, in ORDER BY order.
        produced.width = select.outputs.size();
        for (const OrderKey &k : select.order)
            if (k.output < 0)
                ++produced.keyWidth;
        if (!select.aggregate) {
            // Reset before enumerating so the reservation is sized by this select's first lookup,
            // which visitLevel records before its first emit.
            m_firstLevelRows = 0;
            enumerate(select, parent, [&](const Rows &rows) {
                Frame f(*this, select, rows, nullptr, parent);
                if (produced.cells.capacity() == 0) {
                    // Room for the rows the first table's lookup found (at most a few
                    // thousand), else for some rows: one allocation, not one per doubling.
                    const size_t expected = m_firstLevelRows ? std::min<size_t>(m_firstLevelRows, 4096) : 32;
                    // E.g. a lookup that found 100 rows, with 3 outputs, reserves 300 cells; 10000
                    // found rows are capped at 4096 × 3.
                    produced.cells.reserve(select.outputs.size() * expected);
                }
                produce(select, f, produced);
            });
        } else {
            // representative is the first row of the group. Non-aggregate outputs and HAVING read
            // their columns from it.
            struct Group {
                Rows representative;
                std::vector<Accumulator> acc;
            };
            std::vector<Group> groups;
            std::unordered_map<std::string, size_t> index;
            std::string key; // kept between rows: most rows find their group
            enumerate(select, parent, [&](const Rows &rows) {
                Frame f(*this, select, rows, nullptr, parent);
                key.clear();
                for (const Expr *g : select.groupBy)
                    appendKey(key, evaluate(*g, f));
                // Groups are kept in first-seen order, so without ORDER BY the output follows each
                // group's first appearance.
                auto it = index.find(key);
                if (it == index.end()) {
                    it = index.emplace(key, groups.size()).first;
                    groups.push_back(Group{rows, std::vector<Accumulator>(select.aggregates.size())});
                }
                Group &group = groups[it->second];
                for (size_t i = 0; i < select.aggregates.size(); ++i)
                    accumulate(*select.aggregates[i], group.acc[i], f);
            });
            // With aggregates but no GROUP BY, a query over no rows still gives one row: COUNT is
            // 0 and SUM is NULL. All sources are -1, so column references read NULL.
            if (groups.empty() && select.groupBy.empty())
                groups.push_back(Group{Rows(select.sources.size(), -1), std::vector<Accumulator>(select.aggregates.size())});
            for (const Group &group : groups) {
                std::vector<Value> values;
                for (size_t i = 0; i < select.aggregates.size(); ++i)
                    values.push_back(result(*select.aggregates[i], group.acc[i]));
                Frame f(*this, select, group.representative, &values, parent);
                if (select.having && !isTrue(evaluate(*select.having, f)))
                    continue;
                produce(select, f, produced);
            }
        }
        // A permutation of the produced rows; DISTINCT and ORDER BY act on it, and the cells are
        // moved only once, at the end.
        std::vector<size_t> order(produced.count);
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        bool reordered = false;
        // Keeps the first of each set of equal rows, before sorting. Hidden ORDER BY values are
        // not part of the key.
        if (select.distinct) {
            std::unordered_set<std::string> seen;
            std::vector<size_t> unique;
            for (size_t r : order) {
                std::string key;
                for (size_t c = 0; c < produced.width; ++c)
                    appendKey(key, produced.row(r)[c]);
                if (seen.insert(key).second)
                    unique.push_back(r);
            }
            reordered = unique.size() != order.size();
            order = std::move(unique);
        }
        if (!select.order.empty()) {
            // Stable, so rows that tie on every key keep their produced order. hidden counts the
            // hidden keys passed so far: row a's j-th hidden key is keys[a × keyWidth + j].
            std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
                size_t hidden = 0;
                for (const OrderKey &k : select.order) {
                    const Value &x = k.output >= 0 ? produced.row(a)[k.output] : produced.keys[a * produced.keyWidth + hidden];
                    const Value &y = k.output >= 0 ? produced.row(b)[k.output] : produced.keys[b * produced.keyWidth + hidden];
                    if (k.output < 0)
                        ++hidden;
                    const int c = sortCompare(x, y);
                    if (c != 0)
                        return k.descending ? c > 0 : c < 0;
                }
                return false;
            });
            reordered = true;
        }
        // Rebuilds the cells in the order of order; rows dropped by DISTINCT are left behind.
        if (reordered) {
            std::vector<Value> cells;
            cells.reserve(order.size() * produced.width);
            for (size_t r : order)
                for (size_t c = 0; c < produced.width; ++c)
                    cells.push_back(std::move(produced.cells[r * produced.width + c]));
            produced.cells = std::move(cells);
            produced.count = order.size();
        }
        // keys was never reordered with the cells, so it is cleared rather than returned out of
        // step.
        produced.keys.clear();
        return produced;
    }

    struct SubqueryCache {
        bool done = false;
        Value scalar;
        ValueSet set;
    };
    std::unordered_map<const Expr *, SubqueryCache> subqueries;

private:
    size_t m_firstLevelRows = 0; // rows of the first table a hash lookup gave, 0 for a scan

    // Outputs that are plain columns are read directly instead of through evaluate. Hidden ORDER
    // BY values are appended to keys alongside each row.
    static void produce(const BoundSelect &select, const Frame &f, Produced &into)
    {
        for (const Expr *e : select.outputs)
            into.cells.push_back(e->kind == ExprKind::Column ? f.columnValue(*e) : evaluate(*e, f));
        for (const OrderKey &k : select.order)
            if (k.output < 0)
                into.keys.push_back(evaluate(*k.expr, f));
        ++into.count;
    }

    enum class AggregateKind { Count, Sum, Average, Minimum, Maximum };

    // By the first letters of its upper-case name: accumulating meets it once per row.
    static AggregateKind kindOf(const Expr &agg)
    {
        // E.g. SUM gives Sum, AVG gives Average, MIN gives Minimum, and any other name starting
        // with M gives Maximum. Everything else, COUNT included, gives Count.
        const std::string &n = agg.name;
        switch (n.empty() ? '\0' : n[0]) {
        case 'S': return AggregateKind::Sum;
        case 'A': return AggregateKind::Average;
        case 'M': return n.size() > 1 && n[1] == 'I' ? AggregateKind::Minimum : AggregateKind::Maximum;
        default: return AggregateKind::Count;
        }
    }

    // COUNT(*) counts every row, NULLs included. Otherwise NULLs are skipped and DISTINCT drops
    // repeated keys before counting, so COUNT(DISTINCT x) is just count.
    static void accumulate(const Expr &agg, Accumulator &acc, const Frame &f)
    {
        if (agg.star) {
            ++acc.count;
            return;
        }
        const Value v = evaluate(*agg.args[0], f);
        if (v.isNull())
            return;
        if (agg.distinct && !acc.seen.insert(keyOf(v)).second)
            return;
        ++acc.count;
        const AggregateKind kind = kindOf(agg);
        if (kind == AggregateKind::Sum || kind == AggregateKind::Average) {
            if (!v.isNumber())
                throw Error(agg.name + " needs numbers, found " + (v.isText() ? "\"" + v.asText() + "\"" : displayText(v)) +
                            " (position " + std::to_string(agg.position) + ")");
            acc.sum.add(v.asNumber());
        } else if (kind == AggregateKind::Minimum || kind == AggregateKind::Maximum) {
            // The first non-NULL value becomes best; a later one replaces it only when strictly
            // smaller or larger, so among equal values the first is kept.
            if (acc.best.isNull()) {
                acc.best = v;
            } else {
                const int c = sortCompare(v, acc.best);
                if (kind == AggregateKind::Minimum ? c < 0 : c > 0)
                    acc.best = v;
            }
        }
    }

    // COUNT is a number even when zero; the others are NULL when nothing was counted. E.g. AVG
    // over 1.5, 2.5 and NULL is 4 / 2 = 2.
    static Value result(const Expr &agg, const Accumulator &acc)
    {
        const AggregateKind kind = kindOf(agg);
        if (kind == AggregateKind::Count)
            return Value::number(static_cast<double>(acc.count));
        if (acc.count == 0)
            return Value();
        if (kind == AggregateKind::Sum)
            return Value::number(acc.sum.value());
        if (kind == AggregateKind::Average)
            return Value::number(acc.sum.value() / static_cast<double>(acc.count));
        return acc.best;
    }

    // The rows of a table whose field equals key, when the hash index can answer (the key
    // has the field's type or reads as it); nullopt when the table must be scanned.
    static std::optional<const std::vector<uint32_t> *> lookup(const TableSnapshot &table, int field, const Value &key)
    {
        // A shared empty list: a NULL key equals no row, so the level visits nothing, and a LEFT
        // JOIN still yields its NULL row.
        static const std::vector<uint32_t> none;
        if (key.isNull())
            return &none;
        // By the field's type code: a key of the field's own type goes straight to the index, a
        // text is converted when it reads as that type, and anything else makes the level scan.
        const char type = table.fields()[static_cast<size_t>(field)].type;
        switch (type) {
        case 'C':
            if (key.isText())
                return &table.rowsEqualTo(field, key);
            return std::nullopt;
        case 'N':
        case 'F':
            if (key.isNumber())
                return &table.rowsEqualTo(field, key);
            if (key.isText())
                if (const auto d = parseNumber(key.textView()))
                    return &table.rowsEqualTo(field, Value::number(*d));
            return std::nullopt;
        case 'D':
            if (key.isDate())
                return &table.rowsEqualTo(field, key);
            if (key.isText()) {
                // A blank text matches no date row, while a text that does not parse as a date
                // forces a scan.
                const std::string t = base::trim(key.textView());
                if (t.empty())
                    return &none;
                if (const auto d = base::Date::parse(t))
                    return &table.rowsEqualTo(field, Value::date(*d));
            }
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }

    // Level k binds one source, and levels may order sources differently from the FROM list. For
    // each candidate row, match decides whether the row counts as a join match, and filter decides
    // whether to go deeper.
    template <typename Emit>
    void visitLevel(const BoundSelect &select, size_t k, Rows &rows, const Frame &frame, Emit &emit)
    {
        if (k == select.sources.size()) {
            emit(rows);
            return;
        }
        const Level &level = select.levels[k];
        const size_t s = static_cast<size_t>(level.source);
        const Source &source = select.sources[s];
        const TableSnapshot &table = source.table();
        std::optional<const std::vector<uint32_t> *> candidates;
        // The key is evaluated on the frame, which sees the rows bound by earlier levels, e.g. an
        // outer row's id looked up in this table's index.
        if (level.key)
            candidates = lookup(table, level.keyField, evaluate(*level.key, frame));
        const size_t count = candidates ? (*candidates)->size() : table.rowCount();
        if (k == 0 && candidates)
            m_firstLevelRows = count;
        bool matched = false;
        auto passes = [&](const std::vector<const Expr *> &conditions) {
            for (const Expr *c : conditions)
                if (!isTrue(evaluate(*c, frame)))
                    return false;
            return true;
        };
        for (size_t i = 0; i < count; ++i) {
            // A lookup gives row numbers from the index; a scan takes 0 to rowCount-1.
            rows[s] = candidates ? static_cast<int64_t>((**candidates)[i]) : static_cast<int64_t>(i);
            if (!passes(level.match))
                continue;
            matched = true;
            if (passes(level.filter))
                visitLevel(select, k + 1, rows, frame, emit);
        }
        // A LEFT JOIN source with no matching row gives one row with the source at -1, so all its
        // columns are NULL; the filter still applies.
        if (source.join == JoinKind::Left && !matched) {
            rows[s] = -1;
            if (passes(level.filter))
                visitLevel(select, k + 1, rows, frame, emit);
        }
        // Cleared on the way out so that the outer levels' frames no longer see this source bound.
        rows[s] = -1;
    }
};

Value Frame::scalarSubquery(const Expr &e) const
{
    // A reference into an unordered_map stays valid when the nested select adds entries, so the
    // cache entry can be written after it runs.
    auto &cache = m_run.subqueries[&e];
    if (cache.done)
        return cache.scalar;
    const BoundSelect &sub = *m_select.subqueries.at(&e);
    // The sub-select runs with this frame as parent, so correlated columns read the current row.
    // Only an uncorrelated result is cached; a correlated one reruns on each call.
    const auto rows = m_run.select(sub, this);
    if (rows.count > 1)
        throw Error("Sub-select returned more than one row (position " + std::to_string(e.position) + ")");
    Value v = rows.count == 0 ? Value() : rows.cells[0];
    if (!e.correlated) {
        cache.done = true;
        cache.scalar = v;
    }
    return v;
}

// Every cell of the sub-select's result goes into the set. A correlated sub-select builds a fresh
// set on each call and never fills the cache.
Value Frame::inSubquery(const Expr &e, const Value &v) const
{
    auto &cache = m_run.subqueries[&e];
    if (!cache.done) {
        ValueSet set;
        const BoundSelect &sub = *m_select.subqueries.at(&e);
        for (const Value &cell : m_run.select(sub, this).cells)
            set.add(cell);
        if (e.correlated)
            return set.contains(v);
        cache.set = std::move(set);
        cache.done = true;
    }
    return cache.set.contains(v);
}

} // namespace

// A fresh Run per call, so no subquery cache is shared between calls.
Produced selectRows(const BoundSelect &bound)
{
    Run run;
    return run.select(bound, nullptr);
}

QueryResult resultOf(const BoundSelect &bound)
{
    Run run;
    QueryResult result;
    result.names = bound.names;
    result.cells = run.select(bound, nullptr).cells;
    return result;
}

// Binds against the tables' current contents, then moves the cells into the result instead of
// copying them.
QueryResult runSelect(SelectStmt &select)
{
    const auto bound = bindSelect(select, nullptr, openFromStore);
    Run run;
    QueryResult result;
    result.names = bound->names;
    Produced rows = run.select(*bound, nullptr);
    result.cells = std::move(rows.cells);
    return result;
}

// Runs the whole select, DISTINCT and HAVING included, and keeps only the row count.
int64_t countSelected(SelectStmt &select)
{
    const auto bound = bindSelect(select, nullptr, openFromStore);
    Run run;
    return static_cast<int64_t>(run.select(*bound, nullptr).count);
}

// rows[0] is the scope's one table's row. The frame handed to visit lives only for that call.
void forEachMatchingRow(const BoundSelect &scope, const std::function<void(size_t row, const EvalContext &values)> &visit)
{
    Run run;
    run.enumerate(scope, nullptr, [&](const Rows &rows) {
        const Frame values(run, scope, rows, nullptr, nullptr);
        visit(static_cast<size_t>(rows[0]), values);
    });
}

// A frame with no rows and no aggregates; an aggregate in e raises the not-allowed error.
Value evaluateWithoutRows(const Expr &e, const BoundSelect &scope)
{
    Run run;
    const Rows rows;
    return evaluate(e, Frame(run, scope, rows, nullptr, nullptr));
}

} // namespace kadrela::engine::sql
