/*
 * Builds the statement tree from tokens by recursive descent. A Parser holds the token vector and
 * a cursor; statement() chooses a method by the first keyword, and each method consumes tokens
 * through peek, advance, accept and expect. Expressions descend from OR through AND, NOT,
 * comparisons, + and -, * and /, and signs down to primaries. Nodes built through finish record
 * their height and Nesting counts the depth of recursion, so input nested too deeply throws Error
 * before it can exhaust the stack. The parser also records which tokens became literal values and
 * counts "?" marks, which parseTokens hands back with the tokens.
 */
#include "engine/sql/parser.h"

#include "base/ascii_case.h"
#include "engine/error.h"
#include "engine/sql/expression.h"
#include "engine/sql/lexer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>

namespace kadrela::engine::sql {

// Number tokens become numbers; every other token is read as text in storedForm, so a quoted value
// compares equal to what the table stores.
Value literalValue(const Token &t)
{
    if (t.kind == TokenKind::Number) {
        // from_chars reads the same number as strtod in the C locale, whatever the locale is.
        double d = 0;
        // The lexer's number text (digits, an optional point and exponent, no sign) is the form
        // from_chars reads in full; only a value out of double's range takes the fallback below.
        const auto [end, error] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), d);
        if (error != std::errc() || end != t.text.data() + t.text.size())
            d = std::strtod(t.text.c_str(), nullptr); // out of range: infinity or zero as strtod gives
        return Value::number(d);
    }
    return Value::text(storedForm(t.text));
}

namespace {

// Words that end an expression or a table reference, so they cannot be aliases.
bool isReserved(const Token &t)
{
    // A word listed here can never be taken as a column name, an alias or a bare table name, so in
    // "FROM t WHERE ..." WHERE is not read as t's alias.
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
    // Tokenizes the text itself; the other constructor parses tokens already made, as parseTokens
    // passes them.
    explicit Parser(std::string_view sql) : m_tokens(tokenize(sql)) {}
    explicit Parser(std::vector<Token> tokens) : m_tokens(std::move(tokens)) {}

    const std::vector<Token> &tokens() const { return m_tokens; }
    // Leaves the parser without tokens, so it is called only once parsing is over, as parseTokens
    // does.
    std::vector<Token> takeTokens() { return std::move(m_tokens); }
    // The tokens the statement took as literal values (every other token shaped the tree).
    const std::vector<size_t> &literalTokens() const { return m_literalTokens; }
    // The "?" marks met.
    int parameterCount() const { return m_parameters; }

    // Any number of trailing semicolons is allowed, then nothing else may follow: "COMMIT WORK;;"
    // parses, "COMMIT x" fails.
    Statement statement()
    {
        // A lambda lets every branch return its own statement kind while sharing the check for the
        // end that follows.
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
                // At most one of TRANSACTION or WORK may follow.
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
            // unexpected never returns, so no branch of the lambda falls off its end.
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
    // Looking past the end yields the last token, which is End for tokenized input, so lookahead
    // needs no bounds checks.
    const Token &peek(size_t ahead = 0) const
    {
        const size_t i = std::min(m_pos + ahead, m_tokens.size() - 1);
        return m_tokens[i];
    }
    // The cursor never moves past the last token, so advancing at the end keeps returning End.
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
    // For "SELECT a" expecting FROM, the message is "Syntax error at position 9: expected FROM,
    // found end of statement".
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
    // Reserved words are refused, so a missing name is reported at the keyword that took its
    // place.
    std::string identifier(std::string_view what)
    {
        if (peek().kind != TokenKind::Identifier || isReserved(peek()))
            unexpected(what);
        return advance().text;
    }
    // Only a plain run of digits is accepted ("2.5" and "1e3" are syntax errors); a sign cannot
    // occur because '-' is a separate symbol, and a value beyond int's range throws "Number too
    // large".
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
        // A quoted path in either kind of quote, or a bare non-reserved word.
        if (peek().kind == TokenKind::Text || (peek().kind == TokenKind::Identifier && !isReserved(peek())))
            ref.path = advance().text;
        else
            unexpected("a table name");
        // Reached with "" or '' as the table.
        if (ref.path.empty())
            throw Error("Empty table name at position " + std::to_string(ref.position));
        if (!allowAlias)
            return ref;
        // Without AS, any non-reserved word right after the table becomes its alias, as in "FROM t
        // x".
        if (acceptKeyword("AS"))
            ref.alias = identifier("an alias");
        else if (peek().kind == TokenKind::Identifier && !isReserved(peek()))
            ref.alias = advance().text;
        return ref;
    }

    std::unique_ptr<SelectStmt> select()
    {
        // A sub-select counts toward the nesting limit like a parenthesised expression.
        const Nesting guard(*this);
        expectKeyword("SELECT");
        auto s = std::make_unique<SelectStmt>();
        if (acceptKeyword("DISTINCT"))
            s->distinct = true;
        else
            acceptKeyword("ALL");
        do {
            SelectItem item;
            // A bare * leaves the item with neither an expression nor a qualifier.
            if (acceptSymbol("*")) {
            } else if (peek().kind == TokenKind::Identifier && peek(1).isSymbol(".") && peek(2).isSymbol("*")) {
                item.starQualifier = advance().text;
                advance();
                advance();
            } else {
                item.expr = expression();
                if (acceptKeyword("AS")) {
                    // After AS the name may be quoted, as in AS "Total sum"; a quoted text without
                    // AS is not an alias.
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
            // Tables listed with commas get no ON condition.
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
            // Every JOIN requires an ON condition.
            expectKeyword("ON");
            ref.on = expression();
            s->from.push_back(std::move(ref));
        }
        // The clauses are read only in this order: WHERE, GROUP BY, HAVING, ORDER BY; a clause out
        // of order is left unread and the caller then reports it as unexpected.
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
                // DESC sets descending; ASC is accepted and keeps the ascending default.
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
        // No alias is allowed for the target of INSERT.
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
            // When every value of every row is a literal (a number, a negative number folded by
            // unary, a text, NULL or "?"), the rows are flattened into LiteralValue lists and rows
            // is emptied; (1 + 2) or a column keeps the expression rows instead. So only one of
            // rows and values holds data.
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
        // UPDATE's table may carry an alias, which a qualified field in SET can name.
        s.table = tableRef();
        expectKeyword("SET");
        do {
            Assignment a;
            a.position = peek().position;
            a.field = identifier("a field name");
            // Only the part after the dot is kept: "SET t.a = 1" assigns field "a".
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
            // CHAR without a length is one character long.
            c.length = 1;
            if (acceptSymbol("(")) {
                c.length = integer("a length");
                expectSymbol(")");
            }
        } else if (type.isKeyword("DECIMAL") || type.isKeyword("NUMERIC")) {
            advance();
            c.type = 'N';
            // DECIMAL without a precision is 10 long, with decimals left at ColumnDef's default.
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
            // The type letters are the field codes convertForField takes: 'C', 'N', 'D' and 'L'.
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
        // The last ADD or DROP carries over commas: "ADD a CHAR(2), b DATE, DROP c, d" adds a and
        // b and drops c and d.
        enum { None, Add, Drop } action = None;
        do {
            if (acceptKeyword("ADD"))
                action = Add;
            else if (acceptKeyword("DROP"))
                action = Drop;
            else if (action == None)
                unexpected("ADD or DROP");
            if (action == Add) {
                // ADD (a CHAR, b DATE) takes its whole list inside the parentheses; without them
                // one column is read and the outer loop handles the commas.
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
        // Each parenthesised expression, function or aggregate argument and sub-select condition
        // enters here, so each counts toward the nesting limit.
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
        // A single term is returned as it is, with no wrapper node: "a AND b AND c" is one AND
        // node with three arguments, and "a OR b AND c" is OR(a, AND(b, c)).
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

    // NOT binds looser than comparisons, so "NOT a = 1" is NOT(a = 1); it recurses without passing
    // through expression(), hence its own guard.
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

    // The loop makes comparisons left-associative, so "a = b = c" is (a = b) = c, and IS NULL, IN,
    // LIKE or BETWEEN may follow a previous result.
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
                // "!=" is stored as "<>", so later stages see one spelling.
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
            // NOT is taken here only before IN, LIKE or BETWEEN; any other NOT is left to the
            // caller.
            if (t.isKeyword("NOT") && (peek(1).isKeyword("IN") || peek(1).isKeyword("LIKE") || peek(1).isKeyword("BETWEEN"))) {
                advance();
                negated = true;
            }
            // The tested value is args[0]; list items follow it in args and are read at the
            // additive level, so an item cannot itself be a comparison.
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
                // The pattern may be any additive expression, not only a quoted text.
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
                // Bounds are read at the additive level, which stops at AND, so this AND is the
                // one taken here: "x BETWEEN 1 AND 5 AND y" is AND(BETWEEN(x, 1, 5), y).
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

    // Left-associative: "1 - 2 - 3" is (1 - 2) - 3.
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
        // Signs recurse without passing through expression(), hence the guard.
        if (peek().isSymbol("-") || peek().isSymbol("+")) {
            const Nesting guard(*this);
            const Token &t = advance();
            ExprPtr operand = unary();
            // A minus on a number literal is folded into it: "-5" becomes the literal -5 with
            // literalNegated set, and "- -5" toggles it back; "+5", "-?" and "-'a'" stay Unary
            // nodes, since a "?" literal holds no number yet.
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
        // Primaries that return without finish (literals, columns, CAST, calls) get their height
        // here.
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
            // The index into the token vector, so whoever holds the tokens can find the token each
            // literal came from.
            e->literalToken = static_cast<int>(m_pos);
            m_literalTokens.push_back(m_pos);
            e->value = literalValue(advance());
            return e;
        case TokenKind::Symbol:
            if (t.isSymbol("?")) { // a value given with the statement
                advance();
                e->kind = ExprKind::Literal;
                // Marks are numbered 0, 1, 2 in order of appearance; the node's value stays unset
                // until a value is given.
                e->parameter = m_parameters++;
                return e;
            }
            if (t.isSymbol("(")) {
                advance();
                // "(SELECT ...)" makes a scalar sub-select; other parentheses leave no node of
                // their own.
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
        // NULL is a literal with the default value and, unlike numbers and texts, is not recorded
        // among the literal tokens.
        if (t.isKeyword("NULL")) {
            advance();
            e->kind = ExprKind::Literal;
            return e;
        }
        // CAST followed by anything but "(" is read as a column named CAST.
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
                // A length of 0 stands for CHAR without a length.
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
        // Any word directly followed by "(" must be one of the known functions, or the statement
        // fails with "Unknown function".
        if (peek(1).isSymbol("(")) {
            if (word == "SUM" || word == "MAX" || word == "MIN" || word == "COUNT" || word == "AVG") {
                advance();
                advance();
                e->kind = ExprKind::Aggregate;
                e->name = word;
                // COUNT(*) has no argument; any other aggregate needs an expression, so SUM(*)
                // fails where the expression is expected.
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
        // A reserved word where a value should be fails here, as in "SELECT FROM t".
        if (isReserved(t))
            unexpected("an expression");
        e->kind = ExprKind::Column;
        e->name = advance().text;
        // "t.a" gives qualifier "t" and name "a".
        if (acceptSymbol(".")) {
            e->qualifier = std::move(e->name);
            e->name = identifier("a field name");
        }
        return e;
    }

    // Guards the recursion of the parser (and of everything that later walks the tree):
    // parentheses, sub-selects and signs nested deeper than this are refused.
    struct Nesting {
        // The counter covers every active select(), expression(), NOT and sign together; the 201st
        // level fails.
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
        // Each sub-select adds this much: one whose tallest expression is 5 high counts as 25 for
        // the node holding it.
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
        // Heights grow by one per level: a column is 1 and "a + b" is 2.
        int h = e->subquery ? selectHeight(*e->subquery) : 0;
        for (const auto &a : e->args)
            h = std::max(h, a->height);
        e->height = h + 1;
        if (e->height > 1000)
            throw Error("Expression too long at position " + std::to_string(e->position));
        return e;
    }

    // The statement's tokens, always ending with End when built by tokenize.
    std::vector<Token> m_tokens;
    // Indexes into m_tokens, in the order the literals were met.
    std::vector<size_t> m_literalTokens;
    int m_parameters = 0;
    // Index of the next unread token; never past the last token.
    size_t m_pos = 0;
    // Current depth of guarded recursion, kept by Nesting.
    int m_nesting = 0;
};

} // namespace

Statement parseStatement(std::string_view sql)
{
    return Parser(sql).statement();
}

// The "?" check comes after parsing, so a syntax error is reported first.
ExprPtr parseExpression(std::string_view text)
{
    Parser parser(text);
    ExprPtr e = parser.standaloneExpression();
    if (parser.parameterCount() > 0) // nothing gives an expression values
        throw Error("Unexpected '?' in an expression");
    return e;
}

// Parses tokens made earlier, then returns the literal token indexes together with the tokens they
// index.
ParsedTokens parseTokens(std::vector<Token> tokens)
{
    Parser parser(std::move(tokens));
    ParsedTokens parsed;
    parsed.tree = parser.statement();
    parsed.literalTokens = parser.literalTokens();
    parsed.tokens = parser.takeTokens();
    return parsed;
}

} // namespace kadrela::engine::sql
