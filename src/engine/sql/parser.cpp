#include "engine/sql/parser.h"

#include "base/ascii_case.h"
#include "engine/error.h"
#include "engine/sql/expression.h"
#include "engine/sql/lexer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kadrela::engine::sql {

namespace {

// The value a number or text token stands for as a literal.
Value literalValue(const Token &t)
{
    if (t.kind == TokenKind::Number) {
        // from_chars reads the same number as strtod in the C locale, whatever the locale is.
        double d = 0;
        const auto [end, error] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), d);
        if (error != std::errc() || end != t.text.data() + t.text.size())
            d = std::strtod(t.text.c_str(), nullptr); // out of range: infinity or zero as strtod gives
        return Value::number(d);
    }
    return Value::text(storedForm(t.text));
}

// Words that end an expression or a table reference, so they cannot be aliases.
bool isReserved(const Token &t)
{
    static const char *const words[] = {"SELECT", "FROM", "WHERE", "GROUP", "ORDER", "BY", "HAVING", "JOIN", "INNER",
                                        "LEFT", "OUTER", "ON", "AND", "OR", "NOT", "AS", "SET", "VALUES", "UNION",
                                        "IN", "IS", "LIKE", "BETWEEN", "ASC", "DESC", "NULL", "DISTINCT"};
    for (const char *w : words)
        if (t.isKeyword(w))
            return true;
    return false;
}

class Parser {
public:
    explicit Parser(std::string_view sql) : m_tokens(tokenize(sql)) {}
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    const std::vector<Token> &tokens() const { return m_tokens; }
    // The tokens the statement took as literal values (every other token shaped the tree).
    const std::vector<size_t> &literalTokens() const { return m_literalTokens; }
    // The "?" marks met.
    int parameterCount() const { return m_parameters; }

    Statement statement()
    {
        Statement result = [&]() -> Statement {
            const Token &t = peek();
            if (t.isKeyword("SELECT"))
                return std::move(*select());
            if (t.isKeyword("INSERT"))
                return insert();
            if (t.isKeyword("UPDATE"))
                return update();
            if (t.isKeyword("DELETE"))
                return remove();
            if (t.isKeyword("CREATE"))
                return create();
            if (t.isKeyword("ALTER"))
                return alter();
            if (t.isKeyword("DROP"))
                return drop();
            if (t.isKeyword("BEGIN")) {
                advance();
                if (!acceptKeyword("TRANSACTION"))
                    acceptKeyword("WORK");
                return TransactionStmt{TransactionStmt::Kind::Begin};
            }
            if (t.isKeyword("COMMIT") || t.isKeyword("ROLLBACK")) {
                const bool commit = t.isKeyword("COMMIT");
                advance();
                if (!acceptKeyword("TRANSACTION"))
                    acceptKeyword("WORK");
                return TransactionStmt{commit ? TransactionStmt::Kind::Commit : TransactionStmt::Kind::Rollback};
            }
            unexpected("a statement");
        }();
        while (peek().isSymbol(";"))
            advance();
        if (peek().kind != TokenKind::End)
            unexpected("end of statement");
        return result;
    }

    ExprPtr standaloneExpression()
    {
        ExprPtr e = expression();
        if (peek().kind != TokenKind::End)
            unexpected("end of expression");
        return e;
    }

private:
    const Token &peek(size_t ahead = 0) const
    {
        const size_t i = std::min(m_pos + ahead, m_tokens.size() - 1);
        return m_tokens[i];
    }
    const Token &advance()
    {
        const Token &t = m_tokens[m_pos];
        if (m_pos + 1 < m_tokens.size())
            ++m_pos;
        return t;
    }
    bool acceptKeyword(std::string_view w)
    {
        if (peek().isKeyword(w)) {
            advance();
            return true;
        }
        return false;
    }
    bool acceptSymbol(std::string_view s)
    {
        if (peek().isSymbol(s)) {
            advance();
            return true;
        }
        return false;
    }
    [[noreturn]] void unexpected(std::string_view expected) const
    {
        const Token &t = peek();
        throw Error("Syntax error at position " + std::to_string(t.position) + ": expected " + std::string(expected) +
                    ", found " + describe(t));
    }
    void expectKeyword(std::string_view w)
    {
        if (!acceptKeyword(w))
            unexpected(w);
    }
    void expectSymbol(std::string_view s)
    {
        if (!acceptSymbol(s))
            unexpected("'" + std::string(s) + "'");
    }
    std::string identifier(std::string_view what)
    {
        if (peek().kind != TokenKind::Identifier || isReserved(peek()))
            unexpected(what);
        return advance().text;
    }
    int integer(std::string_view what)
    {
        if (peek().kind != TokenKind::Number || peek().text.find_first_of(".eE") != std::string::npos)
            unexpected(what);
        const std::string &s = advance().text;
        int v = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc() || p != s.data() + s.size())
            throw Error("Number too large: " + s);
        return v;
    }

    // A table is named by its path in double quotes (or a bare name), optionally followed by an alias.
    TableRef tableRef(bool allowAlias = true)
    {
        TableRef ref;
        ref.position = peek().position;
        if (peek().kind == TokenKind::Text || (peek().kind == TokenKind::Identifier && !isReserved(peek())))
            ref.path = advance().text;
        else
            unexpected("a table name");
        if (ref.path.empty())
            throw Error("Empty table name at position " + std::to_string(ref.position));
        if (!allowAlias)
            return ref;
        if (acceptKeyword("AS"))
            ref.alias = identifier("an alias");
        else if (peek().kind == TokenKind::Identifier && !isReserved(peek()))
            ref.alias = advance().text;
        return ref;
    }

    std::unique_ptr<SelectStmt> select()
    {
        const Nesting guard(*this);
        expectKeyword("SELECT");
        auto s = std::make_unique<SelectStmt>();
        if (acceptKeyword("DISTINCT"))
            s->distinct = true;
        else
            acceptKeyword("ALL");
        do {
            SelectItem item;
            if (acceptSymbol("*")) {
            } else if (peek().kind == TokenKind::Identifier && peek(1).isSymbol(".") && peek(2).isSymbol("*")) {
                item.starQualifier = advance().text;
                advance();
                advance();
            } else {
                item.expr = expression();
                if (acceptKeyword("AS")) {
                    if (peek().kind == TokenKind::Text)
                        item.alias = advance().text;
                    else
                        item.alias = identifier("a column name");
                } else if (peek().kind == TokenKind::Identifier && !isReserved(peek())) {
                    item.alias = advance().text;
                }
            }
            s->items.push_back(std::move(item));
        } while (acceptSymbol(","));

        expectKeyword("FROM");
        s->from.push_back(tableRef());
        for (;;) {
            if (acceptSymbol(",")) {
                s->from.push_back(tableRef());
                continue;
            }
            JoinKind kind;
            if (acceptKeyword("JOIN")) {
                kind = JoinKind::Inner;
            } else if (peek().isKeyword("INNER")) {
                advance();
                expectKeyword("JOIN");
                kind = JoinKind::Inner;
            } else if (peek().isKeyword("LEFT")) {
                advance();
                acceptKeyword("OUTER");
                expectKeyword("JOIN");
                kind = JoinKind::Left;
            } else {
                break;
            }
            TableRef ref = tableRef();
            ref.join = kind;
            expectKeyword("ON");
            ref.on = expression();
            s->from.push_back(std::move(ref));
        }
        if (acceptKeyword("WHERE"))
            s->where = expression();
        if (acceptKeyword("GROUP")) {
            expectKeyword("BY");
            do
                s->groupBy.push_back(expression());
            while (acceptSymbol(","));
        }
        if (acceptKeyword("HAVING"))
            s->having = expression();
        if (acceptKeyword("ORDER")) {
            expectKeyword("BY");
            do {
                OrderItem item;
                item.expr = expression();
                if (acceptKeyword("DESC"))
                    item.descending = true;
                else
                    acceptKeyword("ASC");
                s->orderBy.push_back(std::move(item));
            } while (acceptSymbol(","));
        }
        return s;
    }

    std::vector<std::string> columnList()
    {
        std::vector<std::string> names;
        expectSymbol("(");
        do
            names.push_back(identifier("a field name"));
        while (acceptSymbol(","));
        expectSymbol(")");
        return names;
    }

    InsertStmt insert()
    {
        expectKeyword("INSERT");
        expectKeyword("INTO");
        InsertStmt s;
        TableRef ref = tableRef(false);
        s.path = ref.path;
        s.position = ref.position;
        if (peek().isSymbol("("))
            s.columns = columnList();
        if (acceptKeyword("VALUES")) {
            do {
                expectSymbol("(");
                std::vector<ExprPtr> row;
                do
                    row.push_back(expression());
                while (acceptSymbol(","));
                expectSymbol(")");
                s.rows.push_back(std::move(row));
            } while (acceptSymbol(","));
            bool literals = true;
            for (const auto &row : s.rows)
                for (const auto &e : row)
                    literals = literals && e->kind == ExprKind::Literal;
            if (literals) {
                s.values.reserve(s.rows.size());
                for (auto &row : s.rows) {
                    std::vector<LiteralValue> values;
                    values.reserve(row.size());
                    for (auto &e : row)
                        values.push_back(
                            LiteralValue{std::move(e->value), e->literalToken, e->literalNegated, e->parameter});
                    s.values.push_back(std::move(values));
                }
                s.rows.clear();
            }
        } else if (peek().isKeyword("SELECT")) {
            s.select = select();
        } else {
            unexpected("VALUES or SELECT");
        }
        return s;
    }

    UpdateStmt update()
    {
        expectKeyword("UPDATE");
        UpdateStmt s;
        s.table = tableRef();
        expectKeyword("SET");
        do {
            Assignment a;
            a.position = peek().position;
            a.field = identifier("a field name");
            if (acceptSymbol(".")) // alias.FIELD = ...
                a.field = identifier("a field name");
            expectSymbol("=");
            a.value = expression();
            s.assignments.push_back(std::move(a));
        } while (acceptSymbol(","));
        if (acceptKeyword("WHERE"))
            s.where = expression();
        return s;
    }

    DeleteStmt remove()
    {
        expectKeyword("DELETE");
        expectKeyword("FROM");
        DeleteStmt s;
        s.table = tableRef();
        if (acceptKeyword("WHERE"))
            s.where = expression();
        return s;
    }

    ColumnDef columnDef()
    {
        ColumnDef c;
        c.position = peek().position;
        c.name = identifier("a field name");
        const Token &type = peek();
        if (type.isKeyword("CHAR") || type.isKeyword("VARCHAR") || type.isKeyword("CHARACTER")) {
            advance();
            c.type = 'C';
            c.length = 1;
            if (acceptSymbol("(")) {
                c.length = integer("a length");
                expectSymbol(")");
            }
        } else if (type.isKeyword("DECIMAL") || type.isKeyword("NUMERIC")) {
            advance();
            c.type = 'N';
            c.length = 10;
            if (acceptSymbol("(")) {
                c.length = integer("a precision");
                if (acceptSymbol(","))
                    c.decimals = integer("a scale");
                expectSymbol(")");
            }
        } else if (type.isKeyword("DATE")) {
            advance();
            c.type = 'D';
            c.length = 8;
        } else if (type.isKeyword("BOOLEAN")) {
            advance();
            c.type = 'L';
            c.length = 1;
        } else {
            unexpected("a field type (CHAR, DECIMAL, DATE)");
        }
        return c;
    }

    CreateStmt create()
    {
        expectKeyword("CREATE");
        expectKeyword("TABLE");
        CreateStmt s;
        s.path = tableRef(false).path;
        expectSymbol("(");
        do
            s.columns.push_back(columnDef());
        while (acceptSymbol(","));
        expectSymbol(")");
        return s;
    }

    // ALTER TABLE t ADD a CHAR(2), ADD b DATE, DROP c, d
    AlterStmt alter()
    {
        expectKeyword("ALTER");
        expectKeyword("TABLE");
        AlterStmt s;
        s.path = tableRef(false).path;
        enum { None, Add, Drop } action = None;
        do {
            if (acceptKeyword("ADD"))
                action = Add;
            else if (acceptKeyword("DROP"))
                action = Drop;
            else if (action == None)
                unexpected("ADD or DROP");
            if (action == Add) {
                const bool paren = acceptSymbol("(");
                do
                    s.add.push_back(columnDef());
                while (paren && acceptSymbol(","));
                if (paren)
                    expectSymbol(")");
            } else {
                s.drop.push_back(identifier("a field name"));
            }
        } while (acceptSymbol(","));
        return s;
    }

    DropStmt drop()
    {
        expectKeyword("DROP");
        expectKeyword("TABLE");
        DropStmt s;
        s.path = tableRef(false).path;
        return s;
    }

    // Expressions, from the loosest binding to the tightest.
    ExprPtr expression()
    {
        const Nesting guard(*this);
        return orExpr();
    }

    ExprPtr binary(std::string op, ExprPtr l, ExprPtr r, size_t position)
    {
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Binary;
        e->name = std::move(op);
        e->position = position;
        e->args.push_back(std::move(l));
        e->args.push_back(std::move(r));
        return finish(std::move(e));
    }

    // AND and OR keep all their terms in one node, so that a long list of conditions
    // stays a shallow tree.
    template <typename Next>
    ExprPtr chain(std::string_view word, Next next)
    {
        ExprPtr first = (this->*next)();
        if (!peek().isKeyword(word))
            return first;
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Binary;
        e->name = std::string(word);
        e->position = peek().position;
        e->args.push_back(std::move(first));
        while (acceptKeyword(word))
            e->args.push_back((this->*next)());
        return finish(std::move(e));
    }

    ExprPtr orExpr() { return chain("OR", &Parser::andExpr); }
    ExprPtr andExpr() { return chain("AND", &Parser::notExpr); }

    ExprPtr notExpr()
    {
        if (peek().isKeyword("NOT")) {
            const Nesting guard(*this);
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Unary;
            e->name = "NOT";
            e->position = advance().position;
            e->args.push_back(notExpr());
            return finish(std::move(e));
        }
        return comparison();
    }

    ExprPtr comparison()
    {
        ExprPtr l = additive();
        for (;;) {
            const Token &t = peek();
            const size_t p = t.position;
            if (t.kind == TokenKind::Symbol &&
                (t.text == "=" || t.text == "<>" || t.text == "!=" || t.text == "<" || t.text == "<=" || t.text == ">" ||
                 t.text == ">=")) {
                std::string op = advance().text;
                if (op == "!=")
                    op = "<>";
                l = binary(op, std::move(l), additive(), p);
                continue;
            }
            if (t.isKeyword("IS")) {
                advance();
                auto e = std::make_unique<Expr>();
                e->kind = ExprKind::IsNull;
                e->position = p;
                e->negated = acceptKeyword("NOT");
                expectKeyword("NULL");
                e->args.push_back(std::move(l));
                l = finish(std::move(e));
                continue;
            }
            bool negated = false;
            if (t.isKeyword("NOT") && (peek(1).isKeyword("IN") || peek(1).isKeyword("LIKE") || peek(1).isKeyword("BETWEEN"))) {
                advance();
                negated = true;
            }
            if (peek().isKeyword("IN")) {
                advance();
                auto e = std::make_unique<Expr>();
                e->position = p;
                e->negated = negated;
                e->args.push_back(std::move(l));
                expectSymbol("(");
                if (peek().isKeyword("SELECT")) {
                    e->kind = ExprKind::InSelect;
                    e->subquery = select();
                } else {
                    e->kind = ExprKind::InList;
                    do
                        e->args.push_back(additive());
                    while (acceptSymbol(","));
                }
                expectSymbol(")");
                l = finish(std::move(e));
                continue;
            }
            if (peek().isKeyword("LIKE")) {
                advance();
                auto e = std::make_unique<Expr>();
                e->kind = ExprKind::Like;
                e->position = p;
                e->negated = negated;
                e->args.push_back(std::move(l));
                e->args.push_back(additive());
                l = finish(std::move(e));
                continue;
            }
            if (peek().isKeyword("BETWEEN")) {
                advance();
                auto e = std::make_unique<Expr>();
                e->kind = ExprKind::Between;
                e->position = p;
                e->negated = negated;
                e->args.push_back(std::move(l));
                e->args.push_back(additive());
                expectKeyword("AND");
                e->args.push_back(additive());
                l = finish(std::move(e));
                continue;
            }
            if (negated)
                unexpected("IN, LIKE or BETWEEN");
            return l;
        }
    }

    ExprPtr additive()
    {
        ExprPtr l = multiplicative();
        while (peek().isSymbol("+") || peek().isSymbol("-")) {
            const Token &t = advance();
            l = binary(t.text, std::move(l), multiplicative(), t.position);
        }
        return l;
    }

    ExprPtr multiplicative()
    {
        ExprPtr l = unary();
        while (peek().isSymbol("*") || peek().isSymbol("/")) {
            const Token &t = advance();
            l = binary(t.text, std::move(l), unary(), t.position);
        }
        return l;
    }

    ExprPtr unary()
    {
        if (peek().isSymbol("-") || peek().isSymbol("+")) {
            const Nesting guard(*this);
            const Token &t = advance();
            ExprPtr operand = unary();
            if (t.text == "-" && operand->kind == ExprKind::Literal && operand->value.type() == Value::Type::Number) {
                operand->value = Value::number(-operand->value.asNumber());
                operand->literalNegated = !operand->literalNegated;
                operand->position = t.position;
                return operand;
            }
            auto e = std::make_unique<Expr>();
            e->kind = ExprKind::Unary;
            e->name = t.text;
            e->position = t.position;
            e->args.push_back(std::move(operand));
            return finish(std::move(e));
        }
        return finish(primary());
    }

    ExprPtr primary()
    {
        const Token &t = peek();
        auto e = std::make_unique<Expr>();
        e->position = t.position;
        switch (t.kind) {
        case TokenKind::Number:
        case TokenKind::Text:
            e->kind = ExprKind::Literal;
            e->literalToken = static_cast<int>(m_pos);
            m_literalTokens.push_back(m_pos);
            e->value = literalValue(advance());
            return e;
        case TokenKind::Symbol:
            if (t.isSymbol("?")) { // a value given with the statement
                advance();
                e->kind = ExprKind::Literal;
                e->parameter = m_parameters++;
                return e;
            }
            if (t.isSymbol("(")) {
                advance();
                if (peek().isKeyword("SELECT")) {
                    e->kind = ExprKind::Subquery;
                    e->subquery = select();
                    expectSymbol(")");
                    return finish(std::move(e));
                }
                ExprPtr inner = expression();
                expectSymbol(")");
                return inner;
            }
            unexpected("an expression");
        case TokenKind::End:
            unexpected("an expression");
        case TokenKind::Identifier:
            break;
        }
        if (t.isKeyword("NULL")) {
            advance();
            e->kind = ExprKind::Literal;
            return e;
        }
        if (t.isKeyword("CAST") && peek(1).isSymbol("(")) {
            advance();
            advance();
            e->kind = ExprKind::Cast;
            e->args.push_back(expression());
            expectKeyword("AS");
            const Token &type = peek();
            if (type.isKeyword("FLOAT") || type.isKeyword("DOUBLE") || type.isKeyword("NUMERIC") || type.isKeyword("DECIMAL") ||
                type.isKeyword("REAL")) {
                advance();
                e->castType = CastType::Float;
                if (acceptSymbol("(")) { // DECIMAL(p,s): the precision is not kept
                    integer("a precision");
                    if (acceptSymbol(","))
                        integer("a scale");
                    expectSymbol(")");
                }
            } else if (type.isKeyword("INTEGER") || type.isKeyword("INT") || type.isKeyword("SMALLINT")) {
                advance();
                e->castType = CastType::Integer;
            } else if (type.isKeyword("CHAR") || type.isKeyword("VARCHAR") || type.isKeyword("CHARACTER")) {
                advance();
                e->castType = CastType::Char;
                e->castLength = 0;
                if (acceptSymbol("(")) {
                    e->castLength = integer("a length");
                    expectSymbol(")");
                }
            } else if (type.isKeyword("DATE")) {
                advance();
                e->castType = CastType::Date;
            } else {
                unexpected("a type (FLOAT, INTEGER, CHAR(n), DATE)");
            }
            expectSymbol(")");
            return e;
        }
        const std::string word = base::upperAscii(t.text);
        if (peek(1).isSymbol("(")) {
            if (word == "SUM" || word == "MAX" || word == "MIN" || word == "COUNT" || word == "AVG") {
                advance();
                advance();
                e->kind = ExprKind::Aggregate;
                e->name = word;
                if (word == "COUNT" && acceptSymbol("*")) {
                    e->star = true;
                } else {
                    if (acceptKeyword("DISTINCT"))
                        e->distinct = true;
                    else
                        acceptKeyword("ALL");
                    e->args.push_back(expression());
                }
                expectSymbol(")");
                return e;
            }
            if (word == "UPPER" || word == "LOWER" || word == "TRIM") {
                advance();
                advance();
                e->kind = ExprKind::Function;
                e->name = word;
                e->args.push_back(expression());
                expectSymbol(")");
                return e;
            }
            throw Error("Unknown function " + t.text + " at position " + std::to_string(t.position));
        }
        if (isReserved(t))
            unexpected("an expression");
        e->kind = ExprKind::Column;
        e->name = advance().text;
        if (acceptSymbol(".")) {
            e->qualifier = std::move(e->name);
            e->name = identifier("a field name");
        }
        return e;
    }

    // Guards the recursion of the parser (and of everything that later walks the tree):
    // parentheses, sub-selects and signs nested deeper than this are refused.
    struct Nesting {
        explicit Nesting(Parser &p) : parser(p)
        {
            if (++parser.m_nesting > 200)
                throw Error("Statement nested too deeply at position " + std::to_string(parser.peek().position));
        }
        ~Nesting() { --parser.m_nesting; }
        Parser &parser;
    };

    // The tallest expression of a sub-select, plus what running a query of its own costs
    // the stack: evaluating an expression that holds a sub-select goes down through all of
    // the sub-select's expressions, so heights add up across nested sub-selects.
    static int selectHeight(const SelectStmt &s)
    {
        constexpr int QueryLevel = 20;
        int h = 0;
        auto take = [&](const ExprPtr &e) {
            if (e)
                h = std::max(h, e->height);
        };
        for (const auto &i : s.items)
            take(i.expr);
        for (const auto &t : s.from)
            take(t.on);
        take(s.where);
        for (const auto &g : s.groupBy)
            take(g);
        take(s.having);
        for (const auto &o : s.orderBy)
            take(o.expr);
        return h + QueryLevel;
    }

    // Sets a new node's height (a sub-select counts with its own expressions' height); a
    // tree too tall to evaluate safely is refused.
    static ExprPtr finish(ExprPtr e)
    {
        int h = e->subquery ? selectHeight(*e->subquery) : 0;
        for (const auto &a : e->args)
            h = std::max(h, a->height);
        e->height = h + 1;
        if (e->height > 1000)
            throw Error("Expression too long at position " + std::to_string(e->position));
        return e;
    }

    std::vector<Token> m_tokens;
    std::vector<size_t> m_literalTokens;
    int m_parameters = 0;
    size_t m_pos = 0;
    int m_nesting = 0;
};

} // namespace

Statement parseStatement(std::string_view sql)
{
    return Parser(sql).statement();
}

ExprPtr parseExpression(std::string_view text)
{
    Parser parser(text);
    ExprPtr e = parser.standaloneExpression();
    if (parser.parameterCount() > 0) // nothing gives an expression values
        throw Error("Unexpected '?' in an expression");
    return e;
}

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

    Parser parser(std::move(tokens));
    auto tree = std::make_shared<const Statement>(parser.statement());
    auto fresh = std::make_shared<Shape>();
    fresh->tree = tree;
    const auto &parsed = parser.tokens();
    fresh->positions.reserve(parsed.size());
    for (const Token &t : parsed)
        fresh->positions.push_back(t.position);
    const auto &values = parser.literalTokens(); // in token order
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
    const std::vector<LiteralValue> pattern = insert->values[0];
    insert->values.reserve(rows.size());
    for (size_t r = 1; r < rows.size(); ++r) {
        if (rows[r].size() != rows[0].size())
            throw Error("Row " + std::to_string(r + 1) + " of the values has " + std::to_string(rows[r].size())
                        + " values, the first " + std::to_string(rows[0].size()));
        std::vector<LiteralValue> row = pattern;
        for (LiteralValue &v : row)
            if (v.parameter >= 0) {
                const Value &given = rows[r][static_cast<size_t>(v.parameter)];
                v.value = storedValue(given);
            }
        insert->values.push_back(std::move(row));
    }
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
