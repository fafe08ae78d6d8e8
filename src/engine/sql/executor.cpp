/*
 * Runs parsed SQL statements against table snapshots. A SELECT is bound, then a Run visits the
 * planner's levels as nested loops, one per table, using a hash lookup where a level has a key. It
 * then groups and aggregates, drops duplicate rows, sorts, and packs the cells into one block.
 * INSERT, UPDATE and DELETE work inside the table store's write callback. They bind their
 * conditions and expressions with a provider that shows the writer's current contents for the
 * target table, and gather rows or changes before writing any. Frame is the EvalContext through
 * which evaluation reads cells, aggregate slots and sub-select results, walking up parent frames
 * for correlated references. Each public entry aborts the current transaction on Error and
 * rethrows.
 */
#include "engine/sql/executor.h"
#include "engine/sql/executor_parts.h"

#include "base/text.h"
#include "engine/error.h"
#include "engine/sql/binder.h"
#include "engine/sql/expression.h"
#include "engine/sql/statement_cache.h"
#include "engine/transaction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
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
    // Every value starts with a one-letter type tag, so values of different types never share a
    // key. Text puts its 4-byte length before its characters, so keys of several values joined
    // together cannot run into one another: ("ab","c") and ("a","bc") give different keys.
    switch (v.type()) {
    case Type::Null:
        key += 'z';
        break;
    case Type::Text: {
        const std::string_view t = trimmedText(v.textView());
        key += 't';
        const uint32_t n = static_cast<uint32_t>(t.size());
        key.append(reinterpret_cast<const char *>(&n), sizeof n);
        key.append(t);
        break;
    }
    case Type::Number:
    case Type::Date: {
        // A date keys by its day number, but under tag 'd' rather than 'n', so a date and the
        // plain number of its day stay apart here. ValueSet::add stores both forms when it needs
        // them to match.
        double d = v.type() == Type::Number ? v.asNumber() : static_cast<double>(v.asDate().dayNumber());
        // The key holds the raw bytes of the double, and -0.0 and 0.0 compare equal but differ in
        // their bits. Assigning 0 makes both store the bits of +0.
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

// A key for one value alone, used by DISTINCT aggregates and by ValueSet.
std::string keyOf(const Value &v)
{
    std::string k;
    appendKey(k, v);
    return k;
}

// The values of an IN (SELECT ...), for membership tests.
struct ValueSet {
    // Keys of the non-NULL values. NULL is kept apart in hasNull because it turns a failed IN into
    // NULL instead of false.
    std::unordered_set<std::string> keys;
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

    // Follows SQL's three-valued IN. A match gives true. A NULL probe, or no match when the set
    // holds a NULL, gives NULL. Anything else gives false. With the set {1, NULL}: 1 gives true
    // and 2 gives NULL. With the set {1}: 2 gives false.
    Value contains(const Value &v) const
    {
        if (keys.empty() && !hasNull)
            return Value::boolean(false); // nothing is in an empty set, not even NULL
        if (v.isNull())
            return Value();
        // The exact key is tried first; the looser matches below apply only to the probe's type
        // and only when the exact key missed.
        bool found = keys.count(keyOf(v)) > 0;
        if (!found && v.type() == Type::Date)
            found = keys.count(keyOf(Value::number(v.asDate().dayNumber()))) > 0;
        // A text probe matches a stored number when it reads as that number, or a stored date when
        // its trimmed form parses as a date.
        if (!found && v.type() == Type::Text) {
            if (const auto d = parseNumber(v.textView()))
                found = keys.count(keyOf(Value::number(*d))) > 0;
            if (!found)
                if (const auto date = base::Date::parse(base::trim(v.textView())))
                    found = keys.count(keyOf(Value::date(*date))) > 0;
        }
        // Texts that spell numbers may be written many ways, so a number probe cannot build their
        // key. It scans every text key and parses the characters after the tag and the 4-byte
        // length.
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
    // plain is the ordinary double sum and is always kept. scaled holds the sum in ten-thousandths
    // as an integer for as long as exact stays true.
    double plain = 0;
    int64_t scaled = 0;
    bool exact = true;

    void add(double v)
    {
        plain += v;
        if (!exact)
            return;
        // Addends go to whole ten-thousandths: 0.1 becomes 1000 and 0.2 becomes 2000. The sum of
        // 3000 then reads back as exactly 0.3, where plain holds 0.30000000000000004.
        const double s = v * 10000.0;
        const double r = std::nearbyint(s);
        // Exactness is dropped for good in three cases: when the scaled addend is not within a
        // relative 1e-6 of an integer (more than four decimals), when it exceeds 9e17 so that the
        // int64 conversion would be unsafe, or when the running integer sum overflows. value()
        // then falls back to plain.
        if (std::fabs(s - r) > 1e-6 * std::max(1.0, std::fabs(s)) || std::fabs(r) > 9e17 ||
            __builtin_add_overflow(scaled, static_cast<int64_t>(r), &scaled))
            exact = false;
    }
    double value() const { return exact ? static_cast<double>(scaled) / 10000.0 : plain; }
};

// One per aggregate per group. count is the rows counted, sum serves SUM and AVG, best serves MIN
// and MAX, and seen holds the keys met so far by a DISTINCT aggregate.
struct Accumulator {
    int64_t count = 0;
    Sum sum;
    Value best; // MIN / MAX
    std::unordered_set<std::string> seen;
};

class Run;

// The context for evaluating over one joined row. m_rows gives a row number per source, with -1
// for a missing LEFT JOIN row. m_aggregates is set only once groups are complete. m_parent is the
// enclosing query's frame, which correlated references climb to.
class Frame final : public EvalContext {
public:
    Frame(Run &run, const BoundSelect &select, const Rows &rows, const std::vector<Value> *aggregates, const Frame *parent)
        : m_run(run), m_select(select), m_rows(rows), m_aggregates(aggregates), m_parent(parent)
    {
    }

    Value column(const Expr &e) const override { return columnValue(e); }
    Value columnValue(const Expr &e) const
    {
        // e.depth is how many enclosing queries up the column's table lies: a depth of 1 reads the
        // enclosing query's current row.
        const Frame *f = this;
        for (int d = 0; d < e.depth; ++d)
            f = f->m_parent;
        const int64_t r = f->m_rows[static_cast<size_t>(e.source)];
        if (r < 0)
            return Value(); // the missing row of a LEFT JOIN: NULL
        return f->m_select.sources[static_cast<size_t>(e.source)].table().at(static_cast<size_t>(r), e.field);
    }
    // Like columnValue, but returns a pointer instead of a copy. held is passed to the table's at,
    // so the pointer may refer to held and is good only while held lives.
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
    Value aggregate(const Expr &e) const override
    {
        // Frames built during enumeration carry no aggregate values, so an aggregate met in WHERE,
        // ON or a GROUP BY key is reported here instead of read.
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

// Rows a query produced, cell by cell in one block (one allocation for the whole result
// rather than one per row), with the values of ORDER BY expressions that are not output
// columns alongside.
struct Produced {
    // width is the output columns per row and keyWidth the hidden ORDER BY values per row. keys is
    // laid out flat like cells: row r's hidden keys start at r * keyWidth.
    size_t width = 0;
    size_t keyWidth = 0;
    size_t count = 0;
    std::vector<Value> cells;
    std::vector<Value> keys;

    const Value *row(size_t r) const { return cells.data() + r * width; }
};

// One execution of a statement. It owns the sub-select cache, so an uncorrelated sub-select is
// evaluated once per Run, however many rows consult it.
class Run {
public:
    // Visits every joined row of select that meets its conditions.
    template <typename Emit>
    void enumerate(const BoundSelect &select, const Frame *parent, Emit &&emit)
    {
        // Every source starts at -1. The frame refers to this one vector, so it sees each row
        // number as visitLevel writes it.
        const size_t n = select.sources.size();
        Rows rows(n, -1);
        Frame frame(*this, select, rows, nullptr, parent);
        // Conditions that name no table are decided once, before any table is visited; one that is
        // not true yields no rows at all.
        for (const Expr *c : select.constantFilters)
            if (!isTrue(evaluate(*c, frame)))
                return;
        visitLevel(select, 0, rows, frame, emit);
    }

    Produced select(const BoundSelect &select, const Frame *parent)
    {
        Produced produced;
        produced.width = select.outputs.size();
        // Only ORDER BY keys that are not output columns take room in keys.
        for (const OrderKey &k : select.order)
            if (k.output < 0)
                ++produced.keyWidth;
        if (!select.aggregate) {
            // Reset before each enumeration, because visitLevel sets it only when the first level
            // uses a lookup.
            m_firstLevelRows = 0;
            enumerate(select, parent, [&](const Rows &rows) {
                Frame f(*this, select, rows, nullptr, parent);
                // The first level has set m_firstLevelRows before any row is emitted, so the hint
                // is ready here. A lookup finding 10 rows with 3 outputs reserves 30 cells.
                if (produced.cells.capacity() == 0) {
                    // Room for the rows the first table's lookup found (at most a few
                    // thousand), else for some rows: one allocation, not one per doubling.
                    const size_t expected = m_firstLevelRows ? std::min<size_t>(m_firstLevelRows, 4096) : 32;
                    produced.cells.reserve(select.outputs.size() * expected);
                }
                produce(select, f, produced);
            });
        } else {
            // representative is the first joined row that reached the group. Outputs and HAVING
            // read their plain columns from it.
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
                auto it = index.find(key);
                if (it == index.end()) {
                    it = index.emplace(key, groups.size()).first;
                    // Groups stay in the order their first row arrived; without ORDER BY that is
                    // the order of the output.
                    groups.push_back(Group{rows, std::vector<Accumulator>(select.aggregates.size())});
                }
                Group &group = groups[it->second];
                for (size_t i = 0; i < select.aggregates.size(); ++i)
                    accumulate(*select.aggregates[i], group.acc[i], f);
            });
            // An aggregate query without GROUP BY over no rows still gives one row. All its
            // sources are -1, so its columns read NULL, COUNT gives 0 and the other aggregates
            // give NULL.
            if (groups.empty() && select.groupBy.empty())
                groups.push_back(Group{Rows(select.sources.size(), -1), std::vector<Accumulator>(select.aggregates.size())});
            for (const Group &group : groups) {
                std::vector<Value> values;
                for (size_t i = 0; i < select.aggregates.size(); ++i)
                    values.push_back(result(*select.aggregates[i], group.acc[i]));
                // Passing values lets aggregate() answer each slot from this group's results.
                Frame f(*this, select, group.representative, &values, parent);
                if (select.having && !isTrue(evaluate(*select.having, f)))
                    continue;
                produce(select, f, produced);
            }
        }
        // DISTINCT and ORDER BY permute these indexes only; the cells are moved once, at the end.
        std::vector<size_t> order(produced.count);
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        bool reordered = false;
        // The first of each set of equal rows is kept, compared by appendKey over the output
        // cells, so texts differing only in trailing blanks count as one. Hidden sort keys take no
        // part.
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
            // The sort is stable, so rows with equal keys keep the order they were produced in.
            // hidden walks the hidden keys in the same ORDER BY order that produce pushed them.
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
        // The cells are rebuilt only when DISTINCT removed a row or a sort ran; otherwise the
        // block is returned untouched.
        if (reordered) {
            std::vector<Value> cells;
            cells.reserve(order.size() * produced.width);
            for (size_t r : order)
                for (size_t c = 0; c < produced.width; ++c)
                    cells.push_back(std::move(produced.cells[r * produced.width + c]));
            produced.cells = std::move(cells);
            produced.count = order.size();
        }
        // Hidden keys serve only the sort and are not handed back.
        produced.keys.clear();
        return produced;
    }

    // done is set only for an uncorrelated sub-select, whose answer is the same for every outer
    // row. scalar or set holds that answer, by sub-select kind.
    struct SubqueryCache {
        bool done = false;
        Value scalar;
        ValueSet set;
    };
    std::unordered_map<const Expr *, SubqueryCache> subqueries;

private:
    size_t m_firstLevelRows = 0; // rows of the first table a hash lookup gave, 0 for a scan

    // Plain column outputs are read directly through columnValue rather than through evaluate.
    // Hidden keys are pushed in ORDER BY order, which the sort's hidden counter relies on.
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
        const std::string &n = agg.name;
        switch (n.empty() ? '\0' : n[0]) {
        case 'S': return AggregateKind::Sum;
        case 'A': return AggregateKind::Average;
        // "MIN" has 'I' second and gives Minimum; "MAX" falls to Maximum. Any name not starting
        // with S, A or M counts.
        case 'M': return n.size() > 1 && n[1] == 'I' ? AggregateKind::Minimum : AggregateKind::Maximum;
        default: return AggregateKind::Count;
        }
    }

    static void accumulate(const Expr &agg, Accumulator &acc, const Frame &f)
    {
        // COUNT(*) counts every row, NULL or not. Every other aggregate skips NULL values, and a
        // DISTINCT one also skips values whose key was seen, so COUNT(DISTINCT x) counts distinct
        // non-NULL values.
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
            // SUM and AVG accept only numbers. A text is rejected even when it spells a number,
            // and the error quotes it.
            if (!v.isNumber())
                throw Error(agg.name + " needs numbers, found " + (v.isText() ? "\"" + v.asText() + "\"" : displayText(v)) +
                            " (position " + std::to_string(agg.position) + ")");
            acc.sum.add(v.asNumber());
        } else if (kind == AggregateKind::Minimum || kind == AggregateKind::Maximum) {
            // NULL values returned above, so best is NULL only until the first value arrives.
            if (acc.best.isNull()) {
                acc.best = v;
            } else {
                const int c = sortCompare(v, acc.best);
                if (kind == AggregateKind::Minimum ? c < 0 : c > 0)
                    acc.best = v;
            }
        }
    }

    static Value result(const Expr &agg, const Accumulator &acc)
    {
        const AggregateKind kind = kindOf(agg);
        // COUNT is always a number, 0 when nothing was counted. The other aggregates give NULL
        // when they met no non-NULL value.
        if (kind == AggregateKind::Count)
            return Value::number(static_cast<double>(acc.count));
        if (acc.count == 0)
            return Value();
        if (kind == AggregateKind::Sum)
            return Value::number(acc.sum.value());
        // AVG over 1.5 and 2.5 is the exact sum 4 divided by a count of 2, giving 2.
        if (kind == AggregateKind::Average)
            return Value::number(acc.sum.value() / static_cast<double>(acc.count));
        return acc.best;
    }

    // The rows of a table whose field equals key, when the hash index can answer (the key
    // has the field's type or reads as it); nullopt when the table must be scanned.
    static std::optional<const std::vector<uint32_t> *> lookup(const TableSnapshot &table, int field, const Value &key)
    {
        // A pointer to this empty list means no candidate rows, which differs from nullopt,
        // meaning scan. A NULL key matches nothing, since "= NULL" is never true.
        static const std::vector<uint32_t> none;
        if (key.isNull())
            return &none;
        // 'C' fields are probed with text keys, 'N' and 'F' with numbers, and 'D' with dates. A
        // key of another type that cannot be read as the field's type falls back to a scan.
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
                const std::string t = base::trim(key.textView());
                // A blank text against a date field matches no row rather than forcing a scan.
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

    template <typename Emit>
    void visitLevel(const BoundSelect &select, size_t k, Rows &rows, const Frame &frame, Emit &emit)
    {
        // Every source has its row: emit the joined row.
        if (k == select.sources.size()) {
            emit(rows);
            return;
        }
        const Level &level = select.levels[k];
        const size_t s = static_cast<size_t>(level.source);
        const Source &source = select.sources[s];
        const TableSnapshot &table = source.table();
        std::optional<const std::vector<uint32_t> *> candidates;
        // The key is evaluated in the shared frame, so it can depend on the rows chosen at earlier
        // levels.
        if (level.key)
            candidates = lookup(table, level.keyField, evaluate(*level.key, frame));
        const size_t count = candidates ? (*candidates)->size() : table.rowCount();
        // Only the first level's lookup size serves as the reservation hint.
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
            rows[s] = candidates ? static_cast<int64_t>((**candidates)[i]) : static_cast<int64_t>(i);
            // match decides whether a row joins at all, and filter whether to go deeper. A row
            // that meets match but fails filter still counts as matched, so no NULL row is added
            // for it.
            if (!passes(level.match))
                continue;
            matched = true;
            if (passes(level.filter))
                visitLevel(select, k + 1, rows, frame, emit);
        }
        // A LEFT JOIN with no matching row goes on once with this source at -1, so its columns
        // read NULL. filter still applies, so a WHERE such as "field IS NULL" can keep or drop
        // that row.
        if (source.join == JoinKind::Left && !matched) {
            rows[s] = -1;
            if (passes(level.filter))
                visitLevel(select, k + 1, rows, frame, emit);
        }
        // Leaves the source at -1 so that later rows and the enclosing level never see a stale row
        // number.
        rows[s] = -1;
    }
};

Value Frame::scalarSubquery(const Expr &e) const
{
    // The cache is keyed by the expression's address within this Run. A correlated sub-select runs
    // again for each outer row, with this frame as its parent.
    auto &cache = m_run.subqueries[&e];
    if (cache.done)
        return cache.scalar;
    const BoundSelect &sub = *m_select.subqueries.at(&e);
    const auto rows = m_run.select(sub, this);
    if (rows.count > 1)
        throw Error("Sub-select returned more than one row (position " + std::to_string(e.position) + ")");
    // Zero rows give NULL, more than one is an error, and only the first cell of the single row is
    // taken.
    Value v = rows.count == 0 ? Value() : rows.cells[0];
    if (!e.correlated) {
        cache.done = true;
        cache.scalar = v;
    }
    return v;
}

Value Frame::inSubquery(const Expr &e, const Value &v) const
{
    auto &cache = m_run.subqueries[&e];
    if (!cache.done) {
        ValueSet set;
        const BoundSelect &sub = *m_select.subqueries.at(&e);
        // Every cell the sub-select produced joins the set. A correlated set is built for this
        // probe and then dropped.
        for (const Value &cell : m_run.select(sub, this).cells)
            set.add(cell);
        if (e.correlated)
            return set.contains(v);
        cache.set = std::move(set);
        cache.done = true;
    }
    return cache.set.contains(v);
}

std::filesystem::path resolved(const std::string &path)
{
    // lexically_normal makes spellings like "a/./b" and "a/b" compare equal; links on disk are not
    // followed.
    return TableStore::instance().resolve(path).lexically_normal();
}

// A provider that shows the writer's contents for the table being written.
TableProvider providerFor(const std::string &targetPath, const TableSnapshot &current)
{
    // The target is resolved only when another spelling of a path is met: most statements
    // name no table but their target, by the same text.
    return [targetPath, target = std::optional<std::filesystem::path>(), &current](const std::string &path,
                                                                                    size_t position) mutable {
        // The plain text comparison answers the common case. Otherwise the target is resolved
        // once, kept in the mutable lambda's optional, and the other path is resolved on every
        // call. current is captured by reference, so the provider must not outlive the writer.
        if (path == targetPath || (target ? *target : *(target = resolved(targetPath))) == resolved(path)) {
            OpenTable t;
            // keep stays null: the writer owns this snapshot.
            t.table = &current;
            return t;
        }
        return openFromStore(path, position);
    };
}

std::unique_ptr<SelectStmt> scopeOf(const TableRef &table, ExprPtr where)
{
    // A SELECT over the one target table with the statement's WHERE and no items. It gives binding
    // and planning for UPDATE and DELETE, and makes the target source 0, which is why they read
    // rows[0]. The WHERE is moved in, emptying the statement's own.
    auto s = std::make_unique<SelectStmt>();
    TableRef ref;
    ref.path = table.path;
    ref.alias = table.alias;
    ref.position = table.position;
    s->from.push_back(std::move(ref));
    s->where = std::move(where);
    return s;
}

// Whether a SELECT, or any sub-select in it, reads the table at target.
bool reads(const SelectStmt &s, const std::filesystem::path &target)
{
    // Tables are compared after resolving, so another spelling of the target is still found.
    for (const auto &t : s.from)
        if (resolved(t.path) == target)
            return true;
    auto visit = [&](const Expr *e, auto &self) -> bool {
        if (!e)
            return false;
        if (e->subquery && reads(*e->subquery, target))
            return true;
        for (const auto &a : e->args)
            if (self(a.get(), self))
                return true;
        return false;
    };
    bool found = false;
    for (const auto &i : s.items)
        found = found || visit(i.expr.get(), visit);
    for (const auto &t : s.from)
        found = found || visit(t.on.get(), visit);
    found = found || visit(s.where.get(), visit) || visit(s.having.get(), visit);
    for (const auto &g : s.groupBy)
        found = found || visit(g.get(), visit);
    for (const auto &o : s.orderBy)
        found = found || visit(o.expr.get(), visit);
    return found;
}

// A value convertForField gives back as it is: NULL, or already of the field's type.
bool keepsItsType(const Value &v, char fieldType)
{
    switch (fieldType) {
    case 'C': return v.isNull() || v.isText();
    case 'N':
    case 'F': return v.isNull() || v.isNumber();
    case 'D': return v.isNull() || v.isDate();
    case 'L': return v.isNull() || v.isBoolean();
    // Unknown field types pass their value as it is.
    default: return true;
    }
}

// batch: the rows of values of an INSERT ... VALUES whose one row of literals and "?"
// marks (st.values) is the pattern of every row; each row gives the marks' values.
int64_t runInsert(InsertStmt &st, const std::vector<std::vector<Value>> *batch = nullptr)
{
    requireTable(st.path, st.position);
    // A SELECT that does not read the target runs before the target is locked, so the lock
    // is held only while writing and never while waiting for another table.
    std::optional<Produced> selected;
    // A SELECT that reads the target is bound inside the write instead, with the provider, so that
    // "INSERT INTO t SELECT ... FROM t" reads the writer's contents.
    if (st.select && !reads(*st.select, resolved(st.path))) {
        const auto bound = bindSelect(*st.select, nullptr, openFromStore);
        Run run;
        selected = run.select(*bound, nullptr);
    }
    int64_t count = 0;
    TableStore::instance().write(st.path, [&](TableWriter &writer) {
        const TableSnapshot &current = writer.currentForLookups();
        const auto &fields = current.fields();
        std::vector<int> targets;
        // With no column list, values fill every field in table order.
        if (st.columns.empty()) {
            for (size_t i = 0; i < fields.size(); ++i)
                targets.push_back(static_cast<int>(i));
        } else {
            for (const auto &name : st.columns) {
                const int f = current.fieldIndex(name);
                if (f < 0)
                    throw Error("Invalid field name: " + name);
                if (std::find(targets.begin(), targets.end(), f) != targets.end())
                    throw Error("Field named twice: " + name);
                targets.push_back(f);
            }
        }
        auto requireWidth = [&](size_t given) {
            if (given != targets.size())
                throw Error("INSERT names " + std::to_string(targets.size()) + " fields but gives " +
                            std::to_string(given) + " values");
        };
        // One row of places for every row, each the value its field takes where it lies
        // (the given value, or its conversion to the field's type when it has another):
        // the writer encodes them into the record, no row of copies made. A field the
        // INSERT does not name stays NULL.
        const Value null;
        // record is reused for every row. Each append overwrites the same target places, so fields
        // the INSERT does not name keep pointing at null. Pointers into converted, stored or a
        // row's values hold only until the next row overwrites them.
        std::vector<const Value *> record(fields.size(), &null);
        std::vector<Value> converted(targets.size());
        auto append = [&](auto &&valueOf) {
            for (size_t i = 0; i < targets.size(); ++i) {
                const FieldInfo &f = fields[static_cast<size_t>(targets[i])];
                const Value &given = valueOf(i);
                const Value *cell = &given;
                // Values already of the field's type skip the conversion and its copy.
                if (!keepsItsType(given, f.type)) {
                    converted[i] = convertForField(given, f.type, f.name);
                    cell = &converted[i];
                }
                record[static_cast<size_t>(targets[i])] = cell;
            }
            writer.append(record);
            ++count;
        };
        const TableProvider provider = providerFor(st.path, current);
        Run run;
        if (st.select) {
            if (!selected) {
                const auto bound = bindSelect(*st.select, nullptr, provider);
                selected = run.select(*bound, nullptr);
            }
            const Produced &rows = *selected;
            // The width is checked only after the SELECT has run, since its column count is known
            // from the produced rows.
            if (rows.width != targets.size())
                throw Error("INSERT names " + std::to_string(targets.size()) + " fields but the SELECT gives " +
                            std::to_string(rows.width) + " columns");
            for (size_t r = 0; r < rows.count; ++r) {
                const Value *row = rows.row(r);
                append([&](size_t i) -> const Value & { return row[i]; });
            }
        } else if (batch) {
            // The pattern row holds fixed literals and marks; a mark's parameter indexes each
            // batch row. With VALUES (?, 'x', ?) and the batch row {a, b}, the fields get a, 'x'
            // and b.
            const std::vector<LiteralValue> &pattern = st.values.at(0);
            requireWidth(pattern.size());
            // One place per column, reused by every row once writer.append has consumed the
            // previous row.
            std::vector<Value> stored(pattern.size()); // given texts whose stored form differs
            writer.reserveAppends(batch->size());
            for (const std::vector<Value> &given : *batch)
                append([&](size_t i) -> const Value & {
                    const LiteralValue &v = pattern[i];
                    if (v.parameter < 0)
                        return v.value;
                    const Value &value = given[static_cast<size_t>(v.parameter)];
                    // Most values are stored as given: no copy of them (each copy of a text
                    // counts its shared characters up and down).
                    if (storedAsGiven(value))
                        return value;
                    stored[i] = storedValue(value);
                    return stored[i];
                });
        } else if (!st.values.empty()) {
            // Every row's width is checked before any row is appended, so a short row anywhere
            // appends nothing.
            for (const auto &row : st.values)
                requireWidth(row.size());
            for (const auto &row : st.values)
                append([&](size_t i) -> const Value & { return row[i].value; });
        } else {
            // Rows of expressions are evaluated against an empty scope with no tables and no
            // aggregates, and any sub-selects in them see the writer's contents through provider.
            // All rows are evaluated before the first append, so an error leaves nothing appended.
            SelectStmt empty;
            BoundSelect scope;
            scope.stmt = &empty;
            const Rows rows;
            std::vector<std::vector<Value>> values;
            for (auto &row : st.rows) {
                requireWidth(row.size());
                std::vector<Value> v;
                for (auto &e : row) {
                    bindRowExpression(*e, scope, provider);
                    v.push_back(evaluate(*e, Frame(run, scope, rows, nullptr, nullptr)));
                }
                values.push_back(std::move(v));
            }
            for (const auto &v : values)
                append([&](size_t i) -> const Value & { return v[i]; });
        }
    });
    return count;
}

int64_t runUpdate(UpdateStmt &st)
{
    requireTable(st.table.path, st.table.position);
    int64_t count = 0;
    // Changes are gathered over the whole scan and written afterwards, so every SET expression
    // reads values from before any row of this statement changed.
    TableStore::instance().write(st.table.path, [&](TableWriter &writer) {
        const TableSnapshot &current = writer.currentForLookups();
        const TableProvider provider = providerFor(st.table.path, current);
        auto scopeStmt = scopeOf(st.table, std::move(st.where));
        const auto scope = bindSelect(*scopeStmt, nullptr, provider);
        std::vector<int> targets;
        for (auto &a : st.assignments) {
            const int f = current.fieldIndex(a.field);
            if (f < 0)
                throw Error("Invalid field name: " + a.field + " (position " + std::to_string(a.position) + ")");
            if (std::find(targets.begin(), targets.end(), f) != targets.end())
                throw Error("Field set twice: " + a.field + " (position " + std::to_string(a.position) + ")");
            targets.push_back(f);
            // SET expressions are bound against the scope, so they can name the target's fields
            // and read the current row.
            bindRowExpression(*a.value, *scope, provider);
        }
        const auto &fields = current.fields();
        std::vector<std::pair<size_t, std::vector<Value>>> changes;
        Run run;
        run.enumerate(*scope, nullptr, [&](const Rows &rows) {
            const size_t r = static_cast<size_t>(rows[0]);
            Frame f(run, *scope, rows, nullptr, nullptr);
            std::vector<Value> record;
            record.reserve(fields.size());
            // The whole record is copied because writer.update takes a complete record. Fields
            // that are not assigned keep their current values.
            for (size_t i = 0; i < fields.size(); ++i)
                record.push_back(current.at(r, static_cast<int>(i)));
            for (size_t i = 0; i < targets.size(); ++i) {
                const FieldInfo &field = fields[static_cast<size_t>(targets[i])];
                record[static_cast<size_t>(targets[i])] =
                    convertForField(evaluate(*st.assignments[i].value, f), field.type, field.name);
            }
            changes.emplace_back(r, std::move(record));
        });
        // Every matched row counts; a row whose values stay the same is not rewritten.
        for (auto &[row, record] : changes) {
            bool same = true;
            // For example, "SET x = x" over 5 matching rows returns 5 but writes no record.
            for (size_t i = 0; i < fields.size() && same; ++i)
                same = record[i] == current.at(row, static_cast<int>(i));
            if (!same)
                writer.update(current.recordNumber(row), std::move(record));
        }
        count = static_cast<int64_t>(changes.size());
    });
    return count;
}

int64_t runDelete(DeleteStmt &st)
{
    requireTable(st.table.path, st.table.position);
    int64_t count = 0;
    TableStore::instance().write(st.table.path, [&](TableWriter &writer) {
        const TableSnapshot &current = writer.currentForLookups();
        const TableProvider provider = providerFor(st.table.path, current);
        auto scopeStmt = scopeOf(st.table, std::move(st.where));
        const auto scope = bindSelect(*scopeStmt, nullptr, provider);
        // Record numbers are gathered first and removed only after the scan ends, so removal never
        // happens in the middle of enumeration.
        std::vector<uint32_t> doomed;
        Run run;
        run.enumerate(*scope, nullptr,
                      [&](const Rows &rows) { doomed.push_back(current.recordNumber(static_cast<size_t>(rows[0]))); });
        for (uint32_t r : doomed)
            writer.remove(r);
        count = static_cast<int64_t>(doomed.size());
    });
    return count;
}

// The statement's own copy of its syntax tree, reused from an earlier statement of the
// same shape when there was one, with the values of its "?" marks.
Statement prepare(std::string_view sql, const std::vector<Value> *parameters)
{
    return parseReused(sql, parameters);
}

// Declared here because the public entry points below call them before their definitions.
QueryResult runQuery(Statement st);
int64_t runStatement(Statement st);

} // namespace

// Each call uses a fresh Run, so uncorrelated sub-select answers never carry over from one run of
// a kept binding to the next.
QueryResult resultOf(const BoundSelect &bound)
{
    Run run;
    QueryResult result;
    result.names = bound.names;
    result.cells = run.select(bound, nullptr).cells;
    return result;
}

QueryResult executeQuery(std::string_view sql, const std::vector<Value> *parameters)
{
    try {
        // Only a non-empty parameter list goes through kept bindings; a null or empty list parses
        // and binds every time.
        if (parameters && !parameters->empty())
            return runQueryKeepingBinding(sql, *parameters);
        return runQuery(prepare(sql, parameters));
    } catch (const Error &e) {
        // Only Error aborts the current transaction; other exceptions pass through without an
        // abort.
        Transaction::abortCurrent(e.what());
        throw;
    }
}

int64_t executeStatement(std::string_view sql, const std::vector<Value> *parameters)
{
    try {
        return runStatement(prepare(sql, parameters));
    } catch (const Error &e) {
        Transaction::abortCurrent(e.what());
        throw;
    }
}

int64_t executeInsertBatch(std::string_view sql, const std::vector<std::vector<Value>> &rows)
{
    try {
        Statement st = parseInsertBatch(sql, rows);
        return runInsert(std::get<InsertStmt>(st), &rows);
    } catch (const Error &e) {
        Transaction::abortCurrent(e.what());
        throw;
    }
}

namespace {

QueryResult runQuery(Statement st)
{
    auto *select = std::get_if<SelectStmt>(&st);
    if (!select)
        throw Error("Not a SELECT statement: a query must begin with SELECT");
    const auto bound = bindSelect(*select, nullptr, openFromStore);
    Run run;
    QueryResult result;
    result.names = bound->names;
    Produced rows = run.select(*bound, nullptr);
    // The cells are moved out of the produced block rather than copied.
    result.cells = std::move(rows.cells);
    return result;
}

int64_t runStatement(Statement st)
{
    return std::visit(
        [&](auto &s) -> int64_t {
            using T = std::decay_t<decltype(s)>;
            // A SELECT run as a statement is executed in full, but only its row count is returned.
            if constexpr (std::is_same_v<T, SelectStmt>) {
                const auto bound = bindSelect(s, nullptr, openFromStore);
                Run run;
                return static_cast<int64_t>(run.select(*bound, nullptr).count);
            } else if constexpr (std::is_same_v<T, InsertStmt>) {
                return runInsert(s);
            } else if constexpr (std::is_same_v<T, UpdateStmt>) {
                return runUpdate(s);
            } else if constexpr (std::is_same_v<T, DeleteStmt>) {
                return runDelete(s);
            } else if constexpr (std::is_same_v<T, TransactionStmt>) {
                return runTransactionStatement(s);
            } else if constexpr (std::is_same_v<T, CreateStmt>) {
                return runCreate(s);
            } else if constexpr (std::is_same_v<T, AlterStmt>) {
                return runAlter(s);
            } else {
                // Every statement kind not named above goes to runDrop.
                return runDrop(s);
            }
        },
        st);
}

} // namespace

} // namespace kadrela::engine::sql
