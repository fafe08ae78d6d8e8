// The caches of parsed statements (see README.md, "Statement reuse") and the tree copier
// they hand copies out with.

#include "engine/sql/statement_cache.h"

#include "engine/error.h"
#include "engine/sql/expression.h"
#include "engine/sql/lexer.h"
#include "engine/sql/parser.h"

#include <algorithm>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace kadrela::engine::sql {

namespace {

// Copies a tree. Given another statement of the same shape (its tokens), the copy takes
// that statement's literal values and token positions instead of the original's, and is
// then the tree parsing that statement gives.
class Copier {
public:
    Copier() = default;
    Copier(const std::vector<size_t> &positions, const std::vector<Token> &tokens)
        : m_positions(&positions), m_tokens(&tokens)
    {
    }

    // The values of the statement's "?" in order; every copy then has them in place.
    void setParameters(const std::vector<Value> *parameters) { m_parameters = parameters; }
    // The "?" met while copying.
    size_t parametersCopied() const { return m_parametersCopied; }

    // A position of the original that is no token's start (nothing the parser makes).
    bool failed() const { return m_failed; }

    size_t position(size_t p)
    {
        if (!m_positions)
            return p;
        const auto it = std::lower_bound(m_positions->begin(), m_positions->end(), p);
        if (it == m_positions->end() || *it != p) {
            m_failed = true;
            return p;
        }
        return (*m_tokens)[static_cast<size_t>(it - m_positions->begin())].position;
    }

    ExprPtr expr(const Expr &e)
    {
        auto c = std::make_unique<Expr>();
        c->kind = e.kind;
        c->position = position(e.position);
        c->value = literal(e.value, e.literalToken, e.literalNegated, e.parameter);
        c->literalToken = e.literalToken;
        c->literalNegated = e.literalNegated;
        c->parameter = e.parameter;
        c->qualifier = e.qualifier;
        c->name = e.name;
        c->args.reserve(e.args.size());
        for (const auto &a : e.args)
            c->args.push_back(expr(*a));
        c->negated = e.negated;
        c->star = e.star;
        c->distinct = e.distinct;
        c->castType = e.castType;
        c->castLength = e.castLength;
        c->height = e.height;
        if (e.subquery)
            c->subquery = select(*e.subquery);
        return c;
    }

    ExprPtr optional(const ExprPtr &e) { return e ? expr(*e) : nullptr; }

    // A literal's value: the original's, or the new statement's token in its place.
    Value literal(const Value &original, int token, bool negated, int parameter)
    {
        if (parameter >= 0) {
            ++m_parametersCopied;
            if (!m_parameters || static_cast<size_t>(parameter) >= m_parameters->size())
                return original;
            const Value &v = (*m_parameters)[static_cast<size_t>(parameter)];
            return storedValue(v); // as a text literal is read
        }
        if (!m_tokens || token < 0)
            return original;
        Value v = literalValue((*m_tokens)[static_cast<size_t>(token)]);
        return negated ? Value::number(-v.asNumber()) : v;
    }

    TableRef table(const TableRef &t)
    {
        TableRef c;
        c.path = t.path;
        c.alias = t.alias;
        c.join = t.join;
        c.on = optional(t.on);
        c.position = position(t.position);
        return c;
    }

    std::unique_ptr<SelectStmt> select(const SelectStmt &s)
    {
        auto c = std::make_unique<SelectStmt>();
        c->distinct = s.distinct;
        c->items.reserve(s.items.size());
        for (const auto &i : s.items)
            c->items.push_back(SelectItem{optional(i.expr), i.alias, i.starQualifier});
        for (const auto &t : s.from)
            c->from.push_back(table(t));
        c->where = optional(s.where);
        for (const auto &g : s.groupBy)
            c->groupBy.push_back(expr(*g));
        c->having = optional(s.having);
        for (const auto &o : s.orderBy)
            c->orderBy.push_back(OrderItem{expr(*o.expr), o.descending});
        return c;
    }

    Statement statement(const Statement &s)
    {
        return std::visit(
            [this](const auto &st) -> Statement {
                using T = std::decay_t<decltype(st)>;
                if constexpr (std::is_same_v<T, SelectStmt>) {
                    return std::move(*select(st));
                } else if constexpr (std::is_same_v<T, InsertStmt>) {
                    InsertStmt c;
                    c.path = st.path;
                    c.position = position(st.position);
                    c.columns = st.columns;
                    c.rows.reserve(st.rows.size());
                    for (const auto &row : st.rows) {
                        std::vector<ExprPtr> r;
                        r.reserve(row.size());
                        for (const auto &e : row)
                            r.push_back(expr(*e));
                        c.rows.push_back(std::move(r));
                    }
                    c.values.reserve(st.values.size());
                    for (const auto &row : st.values) {
                        std::vector<LiteralValue> r;
                        r.reserve(row.size());
                        for (const auto &v : row)
                            r.push_back(LiteralValue{literal(v.value, v.token, v.negated, v.parameter), v.token,
                                                     v.negated, v.parameter});
                        c.values.push_back(std::move(r));
                    }
                    if (st.select)
                        c.select = select(*st.select);
                    return c;
                } else if constexpr (std::is_same_v<T, UpdateStmt>) {
                    UpdateStmt c;
                    c.table = table(st.table);
                    c.assignments.reserve(st.assignments.size());
                    for (const auto &a : st.assignments)
                        c.assignments.push_back(Assignment{a.field, position(a.position), expr(*a.value)});
                    c.where = optional(st.where);
                    return c;
                } else if constexpr (std::is_same_v<T, DeleteStmt>) {
                    DeleteStmt c;
                    c.table = table(st.table);
                    c.where = optional(st.where);
                    return c;
                } else {
                    if (m_positions)
                        m_failed = true; // definitions are not reused by shape
                    return st;
                }
            },
            s);
    }

private:
    const std::vector<size_t> *m_positions = nullptr;
    const std::vector<Token> *m_tokens = nullptr;
    const std::vector<Value> *m_parameters = nullptr;
    size_t m_parametersCopied = 0;
    bool m_failed = false;
};

// A statement parsed once, for the statements of the same shape: the same tokens with
// other numbers and texts in the places the parser took as values.
struct Shape {
    std::shared_ptr<const Statement> tree;
    std::vector<size_t> positions; // where each token of the parsed text starts
    // Number and text tokens the parser did not take as values (table paths, CHAR(n),
    // ...): these must be the same for the tree to serve.
    std::vector<std::pair<size_t, std::string>> fixed;

    bool fits(const std::vector<Token> &tokens) const
    {
        for (const auto &[i, text] : fixed)
            if (tokens[i].text != text)
                return false;
        return true;
    }
};

// The token sequence with the text of numbers and texts left out: statements that differ
// only there have the same key. The quote stays (a double-quoted token may name a table).
std::string shapeKey(const std::vector<Token> &tokens)
{
    std::string key;
    key.reserve(tokens.size() * 6);
    for (const Token &t : tokens) {
        key += static_cast<char>('0' + static_cast<int>(t.kind));
        if (t.kind == TokenKind::Text)
            key += t.quote;
        else if (t.kind != TokenKind::Number)
            key += t.text;
        key += '\x1f';
    }
    return key;
}

// A small process-wide map that forgets its oldest entries.
template <typename V>
class Recent {
public:
    explicit Recent(size_t capacity) : m_capacity(capacity) {}

    const V *find(const std::string &key) const
    {
        const auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : &it->second;
    }
    V &insert(const std::string &key, V value)
    {
        auto [it, fresh] = m_map.try_emplace(key, std::move(value));
        if (fresh) {
            m_order.push_back(&it->first);
            if (m_order.size() > m_capacity) {
                m_map.erase(*m_order.front());
                m_order.pop_front();
            }
        }
        return it->second;
    }

private:
    size_t m_capacity;
    std::unordered_map<std::string, V> m_map;
    std::list<const std::string *> m_order; // keys of m_map, oldest first
};

std::mutex gCacheMutex;
Recent<std::shared_ptr<const Statement>> &exactCache()
{
    static Recent<std::shared_ptr<const Statement>> cache(512);
    return cache;
}
// Per shape key, a few trees that differ in their fixed tokens (the same statement on
// other tables), most recent last.
Recent<std::vector<std::shared_ptr<const Shape>>> &shapeCache()
{
    static Recent<std::vector<std::shared_ptr<const Shape>>> cache(512);
    return cache;
}
constexpr size_t kExactLimit = 4096; // longer texts (many VALUES rows) rarely repeat verbatim
constexpr size_t kShapeVariants = 8;

bool reusableByShape(const Statement &s)
{
    return std::holds_alternative<SelectStmt>(s) || std::holds_alternative<InsertStmt>(s)
           || std::holds_alternative<UpdateStmt>(s) || std::holds_alternative<DeleteStmt>(s);
}

} // namespace

namespace {

// The statement's tree from the caches, or parsed and remembered. shared: the caller keeps
// the tree as it is; otherwise it receives a private copy in *copy (and null is returned).
// The copy's "?" against the values given with the statement.
void checkParameters(const Copier &copier, const std::vector<Value> *parameters)
{
    const size_t given = parameters ? parameters->size() : 0;
    if (copier.parametersCopied() != given)
        throw Error("The statement has " + std::to_string(copier.parametersCopied()) + " values marked ?, "
                    + std::to_string(given) + " given");
}

// The tree's private copy with the values of its "?".
Statement copyOf(const Statement &tree, const std::vector<Value> *parameters)
{
    Copier copier;
    copier.setParameters(parameters);
    Statement copy = copier.statement(tree);
    checkParameters(copier, parameters);
    return copy;
}

std::shared_ptr<const Statement> lookUp(std::string_view sql, Statement *copy,
                                        const std::vector<Value> *parameters = nullptr)
{
    const bool exact = sql.size() <= kExactLimit;
    std::string text;
    if (exact) {
        text.assign(sql);
        std::shared_ptr<const Statement> hit;
        {
            std::lock_guard lock(gCacheMutex);
            if (const auto *found = exactCache().find(text))
                hit = *found;
        }
        if (hit) {
            if (copy)
                *copy = copyOf(*hit, parameters);
            return hit;
        }
    }
    std::vector<Token> tokens = tokenize(sql);
    const std::string key = shapeKey(tokens);
    std::shared_ptr<const Shape> shape;
    {
        std::lock_guard lock(gCacheMutex);
        if (const auto *variants = shapeCache().find(key))
            for (auto it = variants->rbegin(); it != variants->rend() && !shape; ++it)
                if ((*it)->fits(tokens))
                    shape = *it;
    }
    if (shape) {
        Copier copier(shape->positions, tokens);
        copier.setParameters(parameters);
        Statement tree = copier.statement(*shape->tree);
        if (!copier.failed()) {
            if (copy) {
                checkParameters(copier, parameters);
                *copy = std::move(tree);
                return nullptr;
            }
            return std::make_shared<const Statement>(std::move(tree));
        }
    }

    ParsedTokens result = parseTokens(std::move(tokens));
    auto tree = std::make_shared<const Statement>(std::move(result.tree));
    auto fresh = std::make_shared<Shape>();
    fresh->tree = tree;
    const auto &parsed = result.tokens;
    fresh->positions.reserve(parsed.size());
    for (const Token &t : parsed)
        fresh->positions.push_back(t.position);
    const auto &values = result.literalTokens; // in token order
    size_t next = 0;
    for (size_t i = 0; i < parsed.size(); ++i) {
        if (next < values.size() && values[next] == i) {
            ++next;
            continue;
        }
        if (parsed[i].kind == TokenKind::Number || parsed[i].kind == TokenKind::Text)
            fresh->fixed.emplace_back(i, parsed[i].text);
    }
    {
        std::lock_guard lock(gCacheMutex);
        if (exact)
            exactCache().insert(text, tree);
        if (reusableByShape(*tree)) {
            auto &variants = shapeCache().insert(key, {});
            variants.push_back(std::move(fresh));
            if (variants.size() > kShapeVariants)
                variants.erase(variants.begin());
        }
    }
    if (copy)
        *copy = copyOf(*tree, parameters);
    return tree;
}

} // namespace

std::shared_ptr<const Statement> parseCached(std::string_view sql)
{
    return lookUp(sql, nullptr);
}

Statement parseReused(std::string_view sql, const std::vector<Value> *parameters)
{
    Statement copy;
    lookUp(sql, &copy, parameters);
    return copy;
}

Statement parseInsertBatch(std::string_view sql, const std::vector<std::vector<Value>> &rows)
{
    if (rows.empty())
        throw Error("No rows to insert");
    Statement st = parseReused(sql, &rows[0]);
    auto *insert = std::get_if<InsertStmt>(&st);
    if (!insert || insert->values.size() != 1)
        throw Error("Rows of values go with an INSERT ... VALUES of one row of literals and ?");
    for (size_t r = 1; r < rows.size(); ++r)
        if (rows[r].size() != rows[0].size())
            throw Error("Row " + std::to_string(r + 1) + " of the values has " + std::to_string(rows[r].size())
                        + " values, the first " + std::to_string(rows[0].size()));
    return st;
}

ExprPtr clone(const Expr &e)
{
    return Copier().expr(e);
}

std::unique_ptr<SelectStmt> clone(const SelectStmt &s)
{
    return Copier().select(s);
}

Statement clone(const Statement &s)
{
    return Copier().statement(s);
}

} // namespace kadrela::engine::sql
