#include "engine/server/select_translation.h"
#include "engine/server/statement_translation.h"

#include "base/ascii_case.h"
#include "base/cp1250.h"
#include "base/date.h"
#include "base/text.h"
#include "engine/dbf/dbf_format.h"
#include "engine/error.h"
#include "engine/server/dbase_transfer.h"
#include "engine/server/server_connection.h"
#include "engine/sql/expression.h"
#include "engine/sql/statement_cache.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace kadrela::engine::server {

using base::lowerAscii;
using base::upperAscii;

namespace {

using sql::Expr;
using sql::ExprKind;

[[noreturn]] void refuse(const std::string &what)
{
    throw Error("Not translated for the server: " + what);
}

// The kind of value a field holds: 'C' text, 'N' number, 'D' date, 'L' logical.
char fieldKind(const FieldInfo &field)
{
    return field.type == 'M' ? 'C' : field.type == 'F' ? 'N' : field.type;
}

bool isComparison(const std::string &op)
{
    return op == "=" || op == "<>" || op == "<" || op == "<=" || op == ">" || op == ">=";
}

bool isArithmetic(const std::string &op)
{
    return op == "+" || op == "-" || op == "*" || op == "/";
}

// The engine's Romanian alphabetical order as three keys the server compares by code
// point (COLLATE "C"): the letters' places in the alphabet (case and the accents of other
// languages aside), then the case of each character, then the character itself. Each key
// has one character per character of the text, so comparing the keys one after the other
// is comparing the texts as the engine does: by letters, shorter first, first difference
// of case, first difference of character. Made for every character a field can hold (code
// page 1250, and the comma-below letters the engine reads as their cedilla twins).
struct AlphabeticalKeys {
    std::string from, letters, cases, characters; // UTF-8, one character each

    static const AlphabeticalKeys &instance()
    {
        static const AlphabeticalKeys keys;
        return keys;
    }

private:
    AlphabeticalKeys()
    {
        std::vector<char32_t> repertoire;
        for (char32_t c = 1; c < 0x80; ++c)
            repertoire.push_back(c);
        for (int byte = 0x80; byte <= 0xFF; ++byte)
            if (const char32_t c = base::cp1250ToUnicode(static_cast<unsigned char>(byte)); c >= 0x80)
                repertoire.push_back(c);
        for (const char32_t c : {0x0218, 0x0219, 0x021A, 0x021B})
            repertoire.push_back(c);
        // Two characters share a place when what follows them decides: x+"Z" sorts after
        // y+"A" and x+"A" before y+"Z".
        const auto before = [](char32_t x, char32_t y) {
            return base::compareRomanian(encode(x) + "Z", encode(y) + "A") < 0;
        };
        std::stable_sort(repertoire.begin(), repertoire.end(), before);
        char32_t place = 0xE000; // private use: one code point per place, in order
        for (size_t i = 0; i < repertoire.size(); ++i) {
            const char32_t c = repertoire[i];
            if (i > 0 && before(repertoire[i - 1], c))
                ++place;
            char32_t upper = base::upperRomanian(c);
            const bool lower = upper != c;
            if (upper == 0x0218)
                upper = 0x015E;
            else if (upper == 0x021A)
                upper = 0x0162;
            from += encode(c);
            letters += encode(place);
            cases += lower ? "0" : "1";
            characters += encode(upper);
        }
    }

public:
    static std::string encode(char32_t c)
    {
        std::string out;
        base::appendUtf8(out, c);
        return out;
    }
};

// What one translation shares between a statement and its sub-selects.
struct Translation {
    const TableFields &tableFields;
    std::vector<Value> parameters;
    int sources = 0; // the sources named so far, each aliased "t<n>" on the server
};

struct Source {
    const sql::TableRef *ref;
    std::string table;  // in the schema
    std::string alias;  // on the server: t1, t2 ...
    std::vector<FieldInfo> fields;
    bool rowOrder = false; // the table keeps its rows' order in kRowOrderColumn
};

struct Output {
    std::string name;
    char kind;
    std::string sql = {};        // what gives it on the server, once translated
    std::string serverName = {}; // what the server calls it
};

// One query's tables, inside the queries enclosing it. The kinds of value an expression
// gives are those of fieldKind, and '?' for a NULL literal.
class Scope {
public:
    Scope(Translation &translation, const Scope *outer) : m_translation(translation), m_outer(outer) {}

    void addSource(const sql::TableRef &ref)
    {
        const std::string table = serverTableName(ref.path);
        std::vector<FieldInfo> fields;
        try {
            fields = m_translation.tableFields(table);
        } catch (const MissingServerTable &) {
            throw Error("Table does not exist: " + ref.path); // the path as the statement names it, as the engine says
        }
        Source source{&ref, table, "t" + std::to_string(++m_translation.sources), std::move(fields)};
        if (!source.fields.empty() && source.fields.back().type == '#') {
            source.fields.pop_back();
            source.rowOrder = true;
        }
        m_sources.push_back(std::move(source));
    }

    const std::vector<Source> &sources() const { return m_sources; }

    // The source and field a column names, here or in an enclosing query.
    std::pair<const Source *, const FieldInfo *> resolve(const Expr &column) const
    {
        if (const auto found = findHere(column); found.first)
            return found;
        if (m_outer)
            return m_outer->resolve(column);
        if (!column.qualifier.empty())
            throw Error("Unknown table alias: " + column.qualifier);
        throw Error("Invalid field name: " + column.name);
    }

    std::pair<const Source *, const FieldInfo *> findHere(const Expr &column) const
    {
        std::pair<const Source *, const FieldInfo *> found{nullptr, nullptr};
        for (const auto &source : m_sources) {
            if (!column.qualifier.empty() && !namedBy(source, column.qualifier))
                continue;
            const FieldInfo *field = fieldOf(source, column.name);
            if (!field) {
                if (!column.qualifier.empty())
                    throw Error("Invalid field name: " + column.qualifier + "." + column.name);
                continue;
            }
            if (found.first)
                throw Error("Ambiguous field name: " + column.name);
            found = {&source, field};
        }
        return found;
    }

    // Whether a qualifier names the source: its alias or its table.
    static bool namedBy(const Source &source, const std::string &qualifier)
    {
        const std::string name = lowerAscii(qualifier);
        return name == source.table || (!source.ref->alias.empty() && name == lowerAscii(source.ref->alias));
    }

    static const FieldInfo *fieldOf(const Source &source, const std::string &name)
    {
        for (const auto &f : source.fields)
            if (upperAscii(f.name) == upperAscii(name))
                return &f;
        return nullptr;
    }

    char kindOf(const Expr &e) const
    {
        switch (e.kind) {
        case ExprKind::Literal:
            switch (e.value.type()) {
            case Value::Type::Text: return 'C';
            case Value::Type::Number: return 'N';
            case Value::Type::Date: return 'D';
            case Value::Type::Boolean: return 'L';
            case Value::Type::Null: return '?';
            }
            return '?';
        case ExprKind::Column:
            return fieldKind(*resolve(e).second);
        case ExprKind::Unary:
            return e.name == "NOT" ? 'L' : 'N';
        case ExprKind::Binary:
            if (!isArithmetic(e.name))
                return 'L';
            return arithmeticKind(e.name, kindAgainst(*e.args[0], kindOf(*e.args[1])),
                                  kindAgainst(*e.args[1], kindOf(*e.args[0])));
        case ExprKind::Function:
            return 'C';
        case ExprKind::Cast:
            switch (e.castType) {
            case sql::CastType::Char: return 'C';
            case sql::CastType::Date: return 'D';
            default: return 'N';
            }
        case ExprKind::Aggregate:
            return (e.name == "MIN" || e.name == "MAX") ? kindOf(*e.args[0]) : 'N';
        case ExprKind::Subquery: {
            Scope inner(m_translation, this);
            for (const auto &ref : e.subquery->from)
                inner.addSource(ref);
            const auto outputs = inner.outputs(*e.subquery);
            return outputs.size() == 1 ? outputs[0].kind : '?';
        }
        default:
            return 'L';
        }
    }

    // The kind an operand is taken as beside one of `other` kind: a text literal beside a
    // date is a date, as the engine compares and subtracts it.
    char kindAgainst(const Expr &e, char other) const
    {
        const char kind = kindOf(e);
        return kind == 'C' && other == 'D' && e.kind == ExprKind::Literal ? 'D' : kind;
    }

    // What + - * / give on values of these kinds; '\0' where the engine refuses or the
    // translator does not follow it.
    static char arithmeticKind(const std::string &op, char left, char right)
    {
        if (left == 'N' && right == 'N')
            return 'N';
        if (op == "+" && left == 'C' && right == 'C')
            return 'C';
        if ((op == "+" || op == "-") && left == 'D' && right == 'N')
            return 'D';
        if (op == "+" && left == 'N' && right == 'D')
            return 'D';
        if (op == "-" && left == 'D' && right == 'D')
            return 'N';
        return '\0';
    }

    // The operand beside one of `other` kind; a text literal beside a date becomes the date
    // it spells (a blank one NULL), and one that spells none is the engine's error.
    std::string operand(const Expr &e, char other)
    {
        if (kindAgainst(e, other) == 'D' && kindOf(e) == 'C') {
            const std::string text = base::trim(e.value.textView());
            Value date;
            if (!text.empty()) {
                const auto parsed = base::Date::parse(text);
                if (!parsed)
                    throw Error("Invalid date: \"" + text + "\"");
                date = Value::date(*parsed);
            }
            return parameter(date) + "::date";
        }
        return value(e);
    }

    std::string parameter(const Value &v)
    {
        m_translation.parameters.push_back(v);
        return "$" + std::to_string(m_translation.parameters.size());
    }

    // The query's output columns as the engine names them, "*" and "alias.*" expanded.
    std::vector<Output> outputs(const sql::SelectStmt &select) const
    {
        std::vector<Output> out;
        for (const auto &item : select.items) {
            if (!item.expr) {
                for (const auto &source : m_sources)
                    if (item.starQualifier.empty() || namedBy(source, item.starQualifier))
                        for (const auto &f : source.fields)
                            out.push_back({f.name, fieldKind(f)});
                continue;
            }
            std::string name = item.alias;
            if (name.empty())
                name = item.expr->kind == ExprKind::Column ? resolve(*item.expr).second->name
                                                           : "COLUMN" + std::to_string(out.size() + 1);
            out.push_back({name, kindOf(*item.expr)});
        }
        return out;
    }

    std::string column(const Expr &e) const
    {
        const auto [source, field] = resolve(e);
        return source->alias + "." + quoteIdentifier(lowerAscii(field->name));
    }

    std::string value(const Expr &e)
    {
        switch (e.kind) {
        case ExprKind::Literal: {
            const char kind = kindOf(e);
            m_translation.parameters.push_back(sql::storedValue(e.value));
            const std::string mark = "$" + std::to_string(m_translation.parameters.size());
            // A text stays untyped, so that against a CHAR column it is compared as one.
            return kind == 'N' ? mark + "::numeric" : kind == 'D' ? mark + "::date" : kind == 'L' ? mark + "::boolean" : mark;
        }
        case ExprKind::Column:
            return column(e);
        case ExprKind::Unary:
            if (e.name == "NOT")
                return "(NOT " + condition(*e.args[0]) + ")";
            if (kindOf(*e.args[0]) != 'N')
                refuse("a sign before something that is not a number");
            return "(" + e.name + value(*e.args[0]) + ")";
        case ExprKind::Binary:
            if (isArithmetic(e.name))
                return arithmetic(e);
            return condition(e);
        case ExprKind::Aggregate: {
            if (e.star)
                return "count(*)";
            if (e.distinct && e.name != "COUNT")
                refuse(e.name + " of DISTINCT values");
            if (e.name == "SUM" || e.name == "AVG") {
                if (kindOf(*e.args[0]) != 'N')
                    refuse(e.name + " of something that is not a number");
            } else if (e.name != "MIN" && e.name != "MAX" && e.name != "COUNT") {
                refuse("the aggregate " + e.name);
            } else if (e.name != "COUNT" && kindOf(*e.args[0]) == 'C') {
                // The first text in the engine's alphabetical order (the last for MAX).
                const std::string text = value(*e.args[0]);
                const std::string direction = e.name == "MIN" ? " ASC" : " DESC";
                std::string order;
                for (const auto &key : alphabeticalKeys(text))
                    order += (order.empty() ? "" : ", ") + key + direction;
                return "(array_agg((" + text + ")::text ORDER BY " + order + ") FILTER (WHERE (" + text
                       + ") IS NOT NULL))[1]";
            }
            // A sum or average of computed doubles is taken exactly from their digits.
            const std::string argument = value(*e.args[0]);
            return lowerAscii(e.name) + "(" + (e.distinct ? "DISTINCT " : "")
                   + (e.name == "SUM" || e.name == "AVG" ? "(" + argument + ")::numeric" : argument) + ")";
        }
        case ExprKind::Subquery:
            return "(" + select(*e.subquery, this, 1) + ")";
        case ExprKind::Function:
            return function(e);
        case ExprKind::Cast:
            return cast(e);
        case ExprKind::IsNull:
        case ExprKind::Like:
        case ExprKind::InList:
        case ExprKind::InSelect:
        case ExprKind::Between:
            return condition(e);
        default:
            refuse("this kind of expression");
        }
    }

    std::string arithmetic(const Expr &e)
    {
        const char leftKind = kindOf(*e.args[0]), rightKind = kindOf(*e.args[1]);
        const char left = kindAgainst(*e.args[0], rightKind), right = kindAgainst(*e.args[1], leftKind);
        const char kind = arithmeticKind(e.name, left, right);
        if (!kind)
            refuse("'" + e.name + "' on these kinds of values");
        const std::string a = operand(*e.args[0], rightKind), b = operand(*e.args[1], leftKind);
        if (kind == 'C') // texts as read, without a CHAR's trailing blanks
            return "((" + a + ")::text || (" + b + ")::text)";
        if (kind == 'D') // whole days, the number rounded half away from zero
            return left == 'D' ? "(" + a + " " + e.name + " round((" + b + ")::numeric)::integer)"
                               : "(" + b + " + round((" + a + ")::numeric)::integer)";
        if (left == 'D') // days between two dates
            return "(" + a + " - " + b + ")";
        // In doubles, as the engine computes, so that 0.1 + 0.2 is the engine's number to
        // the last bit; by zero it is refused by both.
        return "((" + a + ")::float8 " + e.name + " (" + b + ")::float8)";
    }

    // UPPER as the engine's (ASCII and the accented letters of the code pages, Romanian's
    // among them), LOWER of ASCII letters only, TRIM of blanks and control characters.
    std::string function(const Expr &e)
    {
        if (e.args.size() != 1 || kindOf(*e.args[0]) != 'C')
            refuse(e.name + " of something that is not a text");
        const std::string text = "(" + value(*e.args[0]) + ")::text";
        if (e.name == "UPPER") {
            std::u32string lower, upper;
            for (char32_t c = 0xE0; c <= 0x21F; ++c)
                if (base::upperRomanian(c) != c) {
                    lower += c;
                    upper += base::upperRomanian(c);
                }
            return "translate(upper(" + text + " COLLATE \"C\"), " + parameter(Value::text(utf8(lower))) + ", "
                   + parameter(Value::text(utf8(upper))) + ")";
        }
        if (e.name == "LOWER")
            return "lower(" + text + " COLLATE \"C\")";
        if (e.name == "TRIM")
            return "btrim(" + text + ", " + parameter(Value::text(blanks())) + ")";
        refuse("the function " + e.name);
    }

    // CAST as the engine's: a text that spells no number is NULL as a number, a date as a
    // number is its day number, a number as a date the day of that number.
    std::string cast(const Expr &e)
    {
        const char kind = kindOf(*e.args[0]);
        const std::string x = value(*e.args[0]);
        switch (e.castType) {
        case sql::CastType::Float:
        case sql::CastType::Integer: {
            std::string number;
            if (kind == 'N') {
                number = x;
            } else if (kind == 'C') {
                const std::string trimmed = "btrim((" + x + ")::text, " + parameter(Value::text(blanks())) + ")";
                number = "(CASE WHEN " + trimmed + " ~ '^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$' THEN "
                         + trimmed + "::numeric END)";
            } else if (kind == 'D') {
                number = "((" + x + ") - " + parameter(Value::date(base::Date::fromDayNumber(0))) + "::date)::numeric";
            } else if (kind == 'L') {
                number = "(" + x + ")::integer::numeric";
            } else {
                number = "NULL::numeric";
            }
            return e.castType == sql::CastType::Integer ? "trunc(" + number + ")" : number;
        }
        case sql::CastType::Char: {
            std::string text;
            if (kind == 'C')
                text = "(" + x + ")::text";
            else if (kind == 'D')
                text = "to_char(" + x + ", 'DD.MM.YYYY')";
            else if (kind == 'L')
                text = "(CASE WHEN " + x + " THEN 'True' WHEN NOT " + x + " THEN 'False' END)";
            else if (kind == 'N' && (e.args[0]->kind == ExprKind::Column || e.args[0]->kind == ExprKind::Literal))
                text = "trim_scale(" + x + ")::text"; // the exact decimals the field holds
            else
                refuse("CAST of a computed number to CHAR (the server's digits are not the engine's)");
            return e.castLength > 0 ? "left(" + text + ", " + std::to_string(e.castLength) + ")" : text;
        }
        case sql::CastType::Date:
            if (kind == 'D')
                return x;
            if (kind == 'N')
                return "(" + parameter(Value::date(base::Date::fromDayNumber(0))) + "::date + trunc(" + x + ")::integer)";
            if (kind == 'C' && e.args[0]->kind == ExprKind::Literal) {
                const auto date = base::Date::parse(base::trim(e.args[0]->value.textView()));
                m_translation.parameters.pop_back(); // the text's own, replaced by its date
                return parameter(date ? Value::date(*date) : Value()) + "::date";
            }
            refuse("CAST of a text field or a logical value to DATE");
        }
        refuse("this CAST");
    }

    static std::string blanks()
    {
        std::string out;
        for (char c = 1; c <= ' '; ++c)
            out += c;
        return out;
    }

    static std::string utf8(const std::u32string &text)
    {
        std::string out;
        for (const char32_t c : text)
            out += AlphabeticalKeys::encode(c);
        return out;
    }

    // The three keys of a text expression, in the engine's alphabetical order.
    std::vector<std::string> alphabeticalKeys(const std::string &text)
    {
        const auto &keys = AlphabeticalKeys::instance();
        const std::string from = parameter(Value::text(keys.from));
        std::vector<std::string> out;
        for (const std::string *to : {&keys.letters, &keys.cases, &keys.characters})
            out.push_back("translate(" + withoutTrailingBlanks(text) + ", " + from + ", " + parameter(Value::text(*to)) + ") COLLATE \"C\"");
        return out;
    }

    void requireComparable(char left, char right, const std::string &)
    {
        if (left != right && left != '?' && right != '?')
            refuse("a comparison of values of different kinds");
    }

    // Texts compare without their trailing blanks. The server drops a CHAR field's when it
    // compares it with a text, and compares a literal beside a field as a CHAR too; a
    // computed text, or two literals, keep theirs and are cut here.
    static bool comparedAsField(const Expr &a, const Expr &b)
    {
        const auto plain = [](const Expr &e) { return e.kind == ExprKind::Column || e.kind == ExprKind::Literal; };
        return plain(a) && plain(b) && (a.kind == ExprKind::Column || b.kind == ExprKind::Column);
    }

    static std::string withoutTrailingBlanks(const std::string &text) { return "rtrim((" + text + ")::text, ' ')"; }

    // a < b and the like between texts, in the engine's alphabetical order.
    std::string alphabeticalComparison(const std::string &a, const std::string &op, const std::string &b)
    {
        const auto left = alphabeticalKeys(a), right = alphabeticalKeys(b);
        return "(ROW(" + left[0] + ", " + left[1] + ", " + left[2] + ") " + op + " ROW(" + right[0] + ", " + right[1] + ", "
               + right[2] + "))";
    }

    std::string condition(const Expr &e)
    {
        if (e.kind == ExprKind::Binary && (e.name == "AND" || e.name == "OR")) {
            std::string out;
            for (const auto &arg : e.args)
                out += (out.empty() ? "(" : " " + e.name + " ") + condition(*arg);
            return out + ")";
        }
        if (e.kind == ExprKind::Binary && isComparison(e.name)) {
            const char left = kindOf(*e.args[0]), right = kindOf(*e.args[1]);
            requireComparable(kindAgainst(*e.args[0], right), kindAgainst(*e.args[1], left), e.name);
            std::string a = operand(*e.args[0], right), b = operand(*e.args[1], left);
            if ((left == 'C' || right == 'C') && e.name != "=" && e.name != "<>")
                return alphabeticalComparison(a, e.name, b);
            if (left == 'C' && right == 'C' && !comparedAsField(*e.args[0], *e.args[1])) {
                a = withoutTrailingBlanks(a);
                b = withoutTrailingBlanks(b);
            }
            return "(" + a + " " + e.name + " " + b + ")";
        }
        if (e.kind == ExprKind::Unary && e.name == "NOT")
            return "(NOT " + condition(*e.args[0]) + ")";
        if (e.kind == ExprKind::IsNull)
            return "(" + value(*e.args[0]) + (e.negated ? " IS NOT NULL)" : " IS NULL)");
        if (e.kind == ExprKind::Like) {
            if (kindOf(*e.args[0]) != 'C' || kindOf(*e.args[1]) != 'C')
                refuse("LIKE on something that is not a text");
            // As texts, so a CHAR column is matched without its trailing blanks; no escape
            // character, as in the engine.
            return "(" + withoutTrailingBlanks(value(*e.args[0])) + " " + (e.negated ? "NOT " : "") + "LIKE (" + value(*e.args[1])
                   + ")::text ESCAPE '')";
        }
        if (e.kind == ExprKind::Between) {
            const char kind = kindOf(*e.args[0]);
            requireComparable(kind, kindAgainst(*e.args[1], kind), "BETWEEN");
            requireComparable(kind, kindAgainst(*e.args[2], kind), "BETWEEN");
            const std::string negation = e.negated ? "NOT " : "";
            if (kind == 'C') {
                const std::string x = value(*e.args[0]);
                return "(" + negation + "(" + alphabeticalComparison(x, ">=", value(*e.args[1])) + " AND "
                       + alphabeticalComparison(x, "<=", value(*e.args[2])) + "))";
            }
            return "(" + value(*e.args[0]) + " " + negation + "BETWEEN " + operand(*e.args[1], kind) + " AND "
                   + operand(*e.args[2], kind) + ")";
        }
        if (e.kind == ExprKind::InList) {
            const char kind = kindOf(*e.args[0]);
            bool asField = true;
            for (size_t i = 1; i < e.args.size(); ++i)
                asField = asField && comparedAsField(*e.args[0], *e.args[i]);
            const auto side = [&](const Expr &x) {
                const std::string text = operand(x, kind);
                return kind == 'C' && !asField ? withoutTrailingBlanks(text) : text;
            };
            std::string out = "(" + side(*e.args[0]) + (e.negated ? " NOT IN (" : " IN (");
            for (size_t i = 1; i < e.args.size(); ++i) {
                requireComparable(kind, kindAgainst(*e.args[i], kind), "=");
                out += (i > 1 ? ", " : "") + side(*e.args[i]);
            }
            return out + "))";
        }
        if (e.kind == ExprKind::InSelect) {
            const std::string left = value(*e.args[0]);
            std::vector<Output> outputs;
            const std::string inner = select(*e.subquery, this, 1, &outputs);
            requireComparable(kindOf(*e.args[0]), outputs[0].kind, "=");
            return "(" + left + (e.negated ? " NOT IN (" : " IN (") + inner + "))";
        }
        if ((e.kind == ExprKind::Column || e.kind == ExprKind::Subquery) && kindOf(e) == 'L')
            return value(e);
        refuse("a condition of this kind");
    }

    // A SELECT with this scope enclosing it; `columns` the number of columns it must give
    // (0 for any). Its outputs go to `outputs` when given.
    std::string select(const sql::SelectStmt &select, const Scope *outer, size_t columns,
                       std::vector<Output> *outputs = nullptr)
    {
        Scope scope(m_translation, outer);
        return scope.translate(select, columns, outputs);
    }

    std::string translate(const sql::SelectStmt &select, size_t columns, std::vector<Output> *outputsOut)
    {
        if (select.from.empty())
            refuse("a SELECT without a table");
        for (const auto &ref : select.from)
            addSource(ref);
        std::vector<Output> outputs = this->outputs(select);
        if (columns && outputs.size() != columns)
            throw Error("A sub-select here gives one column, not " + std::to_string(outputs.size()));
        if (outputsOut)
            *outputsOut = outputs;

        std::string items;
        bool aggregates = false, plain = false;
        size_t output = 0;
        for (const auto &item : select.items) {
            std::string text;
            if (!item.expr) {
                // Each field by name, named as the engine names it (the server's names
                // are in lower case, and a table may hold its row order besides).
                bool named = false;
                for (const auto &source : m_sources)
                    if (item.starQualifier.empty() || namedBy(source, item.starQualifier)) {
                        named = true;
                        for (const auto &f : source.fields) {
                            Output &out = outputs[output++];
                            out.serverName = out.name;
                            out.sql = source.alias + "." + quoteIdentifier(lowerAscii(f.name));
                            text += (text.empty() ? "" : ", ") + out.sql + " AS " + quoteIdentifier(out.name);
                        }
                    }
                if (!named && !item.starQualifier.empty())
                    throw Error("Unknown table alias: " + item.starQualifier);
                plain = true;
            } else {
                // Named as the engine names its output columns.
                outputs[output].sql = value(*item.expr);
                outputs[output].serverName = outputs[output].name;
                text = outputs[output].sql + " AS " + quoteIdentifier(outputs[output].name);
                ++output;
                (item.expr->kind == ExprKind::Aggregate ? aggregates : plain) = true;
            }
            items += (items.empty() ? "" : ", ") + text;
        }
        if (aggregates && plain && select.groupBy.empty())
            refuse("aggregates beside values of single rows without GROUP BY");

        std::string sql = std::string("SELECT ") + (select.distinct ? "DISTINCT " : "") + items + " FROM ";
        for (size_t i = 0; i < m_sources.size(); ++i) {
            const auto &source = m_sources[i];
            const std::string named = quoteIdentifier(source.table) + " AS " + source.alias;
            switch (source.ref->join) {
            case sql::JoinKind::From:
                sql += (i ? ", " : "") + named;
                break;
            case sql::JoinKind::Inner:
                sql += " INNER JOIN " + named + " ON " + condition(*source.ref->on);
                break;
            case sql::JoinKind::Left:
                sql += " LEFT JOIN " + named + " ON " + condition(*source.ref->on);
                break;
            }
        }
        if (select.where)
            sql += " WHERE " + condition(*select.where);
        std::string group;
        for (const auto &key : select.groupBy) {
            std::string text;
            // A field of these tables, else an output column by its name.
            if (key->kind == ExprKind::Column && !findHere(*key).first)
                text = std::to_string(outputPosition(select, outputs, key->name));
            else
                text = value(*key);
            group += (group.empty() ? "" : ", ") + text;
        }
        if (!group.empty())
            sql += " GROUP BY " + group;
        if (select.having)
            sql += " HAVING " + condition(*select.having);
        // SELECT DISTINCT is sorted outside, by its own columns: the server sorts a DISTINCT
        // only by what it selects, and the alphabetical keys are not selected.
        const bool outside = select.distinct && !select.orderBy.empty();
        std::string order;
        for (const auto &item : select.orderBy) {
            const Expr &e = *item.expr;
            size_t index = SIZE_MAX;
            if (e.kind == ExprKind::Literal && e.value.isNumber()) {
                const double position = e.value.asNumber();
                if (position < 1 || position > static_cast<double>(outputs.size()) || position != static_cast<int>(position))
                    throw Error("ORDER BY position out of range: " + Value::formatNumber(position));
                index = static_cast<size_t>(position) - 1;
            } else if (e.kind == ExprKind::Column && e.qualifier.empty() && hasOutputNamed(select, e.name)) {
                index = outputPosition(select, outputs, e.name) - 1;
            } else if (outside && e.kind == ExprKind::Column) {
                const std::string field = column(e);
                for (size_t i = 0; i < outputs.size() && index == SIZE_MAX; ++i)
                    if (outputs[i].sql == field)
                        index = i;
            }
            std::string text;
            char kind;
            if (index != SIZE_MAX) {
                const Output &out = outputs[index];
                kind = out.kind;
                text = outside ? "d." + quoteIdentifier(out.serverName)
                               : out.kind == 'C' ? out.sql : std::to_string(index + 1);
            } else {
                if (outside)
                    refuse("ORDER BY of a SELECT DISTINCT other than its columns");
                kind = kindOf(e);
                text = value(e);
            }
            // The engine sorts NULL before everything.
            const std::string direction = item.descending ? " DESC NULLS LAST" : " ASC NULLS FIRST";
            std::vector<std::string> keys{text};
            if (kind == 'C')
                keys = alphabeticalKeys(text);
            for (const auto &key : keys)
                order += (order.empty() ? "" : ", ") + key + direction;
        }
        // Then the order of the tables' rows, as the engine reads them.
        if (!select.distinct && select.groupBy.empty() && !aggregates && columns == 0)
            for (const auto &source : m_sources)
                if (source.rowOrder)
                    order += (order.empty() ? "" : ", ") + source.alias + "." + kRowOrderColumn;
        if (outside)
            sql = "SELECT * FROM (" + sql + ") AS d";
        if (!order.empty())
            sql += " ORDER BY " + order;
        return sql;
    }

private:
    static bool hasOutputNamed(const sql::SelectStmt &select, const std::string &name)
    {
        for (const auto &item : select.items)
            if (item.expr && !item.alias.empty() && upperAscii(item.alias) == upperAscii(name))
                return true;
        return false;
    }

    // The 1-based position of the output column an alias names.
    static size_t outputPosition(const sql::SelectStmt &, const std::vector<Output> &outputs, const std::string &name)
    {
        for (size_t i = 0; i < outputs.size(); ++i)
            if (upperAscii(outputs[i].name) == upperAscii(name))
                return i + 1;
        throw Error("Invalid field name: " + name);
    }

    Translation &m_translation;
    const Scope *m_outer;
    std::vector<Source> m_sources;
};

// A literal or "?" value as the engine writes it to the field: converted to its type and
// refused, with the engine's words, when it cannot be or does not fit.
Value storedInField(const Value &value, const FieldInfo &field, const std::string &table)
{
    if (field.type == 'M')
        refuse("a value written to a memo field");
    const Value converted = sql::convertForField(sql::storedValue(value), field.type, field.name);
    std::string bytes(static_cast<size_t>(field.length), ' ');
    return dbf::encodeFieldReadBack(converted, field, reinterpret_cast<unsigned char *>(bytes.data()), table);
}

// A number or date written to a text field, as the engine writes it: a date as
// dd.MM.yyyy, a number as the digits it holds without trailing zeros (exact only for a
// field's value: a computed number's digits are the engine's doubles). nullopt otherwise.
std::optional<std::string> writtenAsText(const std::string &value, char kind, bool fieldValue)
{
    if (kind == 'D')
        return "to_char(" + value + ", 'DD.MM.YYYY')";
    if (kind == 'N' && fieldValue)
        return "trim_scale(" + value + ")::text";
    return std::nullopt;
}

// What an expression written to a field becomes on the server: of the field's kind (the
// server converts numbers to the field's decimals and refuses one that does not fit), a
// text field never NULL.
std::string writtenValue(Scope &scope, const Expr &e, const FieldInfo &field, const std::string &table,
                         Translation &translation)
{
    if (e.kind == ExprKind::Literal) {
        translation.parameters.push_back(storedInField(e.value, field, table));
        return "$" + std::to_string(translation.parameters.size()) + "::" + columnType(field);
    }
    const char kind = scope.kindOf(e);
    std::string text = scope.value(e);
    if (kind != fieldKind(field) && kind != '?') {
        const auto asText = fieldKind(field) == 'C' ? writtenAsText(text, kind, e.kind == ExprKind::Column) : std::nullopt;
        if (!asText)
            refuse("a value of another kind written to field " + field.name);
        text = *asText;
    }
    return fieldKind(field) == 'C' ? "coalesce(" + text + ", '')" : text;
}

const FieldInfo &targetField(const Source &source, const std::string &name)
{
    const FieldInfo *field = Scope::fieldOf(source, name);
    if (!field)
        throw Error("Invalid field name: " + name);
    return *field;
}

ServerStatement translateInsert(const sql::InsertStmt &insert, const TableFields &tableFields)
{
    Translation translation{tableFields, {}, 0};
    sql::TableRef target;
    target.path = insert.path;
    Scope scope(translation, nullptr);
    scope.addSource(target);
    const Source &source = scope.sources()[0];
    std::vector<const FieldInfo *> fields;
    if (insert.columns.empty())
        for (const auto &f : source.fields)
            fields.push_back(&f);
    for (const auto &name : insert.columns)
        fields.push_back(&targetField(source, name));

    std::string names;
    for (const auto *f : fields)
        names += (names.empty() ? "" : ", ") + quoteIdentifier(lowerAscii(f->name));
    // Fields not named are blank: "" for texts (the default of a server's text column) and
    // NULL for the others.
    std::string sql = "INSERT INTO " + quoteIdentifier(source.table) + " (" + names + ") ";
    const auto wrongCount = [&](size_t given) {
        throw Error("INSERT names " + std::to_string(fields.size()) + " fields but " +
                    (insert.select ? "the SELECT gives " + std::to_string(given) + " columns" : "gives " + std::to_string(given) + " values"));
    };
    if (insert.select) {
        std::vector<Output> outputs;
        const std::string select = scope.select(*insert.select, nullptr, 0, &outputs);
        if (outputs.size() != fields.size())
            wrongCount(outputs.size());
        // A text field takes "" where the sub-select gives NULL (a LEFT JOIN's missing row).
        const bool itemsAreOutputs = insert.select->items.size() == outputs.size() &&
                                     std::all_of(insert.select->items.begin(), insert.select->items.end(),
                                                 [](const sql::SelectItem &item) { return item.expr != nullptr; });
        std::string items;
        for (size_t i = 0; i < fields.size(); ++i) {
            std::string column = "s." + quoteIdentifier("c" + std::to_string(i + 1));
            if (outputs[i].kind != fieldKind(*fields[i]) && outputs[i].kind != '?' && itemsAreOutputs &&
                insert.select->items[i].expr->kind == ExprKind::Literal) {
                // A constant of another kind is converted here, as the engine converts it.
                translation.parameters.push_back(storedInField(insert.select->items[i].expr->value, *fields[i], insert.path));
                column = "$" + std::to_string(translation.parameters.size()) + "::" + columnType(*fields[i]);
            } else if (outputs[i].kind != fieldKind(*fields[i]) && outputs[i].kind != '?') {
                const bool fieldValue = itemsAreOutputs && (insert.select->items[i].expr->kind == ExprKind::Column ||
                                                            insert.select->items[i].expr->kind == ExprKind::Literal);
                const auto asText = fieldKind(*fields[i]) == 'C' ? writtenAsText(column, outputs[i].kind, fieldValue) : std::nullopt;
                if (!asText)
                    refuse("a value of another kind written to field " + fields[i]->name);
                column = *asText;
            }
            items += (i ? ", " : "") + (fieldKind(*fields[i]) == 'C' ? "coalesce(" + column + ", '')" : column);
        }
        std::string columns;
        for (size_t i = 0; i < fields.size(); ++i)
            columns += (i ? ", " : "") + quoteIdentifier("c" + std::to_string(i + 1));
        sql += "SELECT " + items + " FROM (" + select + ") AS s (" + columns + ")";
        return {sql, std::move(translation.parameters)};
    }
    std::string rows;
    const auto addRow = [&](const auto &values, const auto &written) {
        if (values.size() != fields.size())
            wrongCount(values.size());
        std::string row;
        for (size_t i = 0; i < values.size(); ++i)
            row += (i ? ", " : "") + written(values[i], *fields[i]);
        rows += (rows.empty() ? "(" : ", (") + row + ")";
    };
    for (const auto &values : insert.values)
        addRow(values, [&](const sql::LiteralValue &literal, const FieldInfo &field) {
            translation.parameters.push_back(storedInField(literal.value, field, insert.path));
            return "$" + std::to_string(translation.parameters.size()) + "::" + columnType(field);
        });
    for (const auto &values : insert.rows)
        addRow(values, [&](const sql::ExprPtr &e, const FieldInfo &field) {
            return writtenValue(scope, *e, field, insert.path, translation);
        });
    return {sql + "VALUES " + rows, std::move(translation.parameters)};
}

ServerStatement translateUpdate(const sql::UpdateStmt &update, const TableFields &tableFields)
{
    Translation translation{tableFields, {}, 0};
    Scope scope(translation, nullptr);
    scope.addSource(update.table);
    const Source &source = scope.sources()[0];
    std::string sets;
    std::vector<const FieldInfo *> set;
    for (const auto &assignment : update.assignments) {
        const FieldInfo &field = targetField(source, assignment.field);
        if (std::find(set.begin(), set.end(), &field) != set.end())
            throw Error("Field set twice: " + assignment.field);
        set.push_back(&field);
        sets += (sets.empty() ? "" : ", ") + quoteIdentifier(lowerAscii(field.name)) + " = "
                + writtenValue(scope, *assignment.value, field, update.table.path, translation);
    }
    std::string sql = "UPDATE " + quoteIdentifier(source.table) + " AS " + source.alias + " SET " + sets;
    if (update.where)
        sql += " WHERE " + scope.condition(*update.where);
    return {sql, std::move(translation.parameters)};
}

ServerStatement translateDelete(const sql::DeleteStmt &del, const TableFields &tableFields)
{
    Translation translation{tableFields, {}, 0};
    Scope scope(translation, nullptr);
    scope.addSource(del.table);
    std::string sql = "DELETE FROM " + quoteIdentifier(scope.sources()[0].table) + " AS " + scope.sources()[0].alias;
    if (del.where)
        sql += " WHERE " + scope.condition(*del.where);
    return {sql, std::move(translation.parameters)};
}

} // namespace

std::string serverTableName(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    name = lowerAscii(name);
    if (name.size() > 4 && name.substr(name.size() - 4) == ".dbf")
        name.resize(name.size() - 4);
    return name;
}

namespace {

ServerStatement translateSelect(const sql::SelectStmt &select, const TableFields &tableFields)
{
    Translation translation{tableFields, {}, 0};
    Scope scope(translation, nullptr);
    std::string sql = scope.select(select, nullptr, 0);
    return {std::move(sql), std::move(translation.parameters)};
}

} // namespace

ServerStatement translateStatement(const sql::Statement &statement, const TableFields &tableFields)
{
    if (const auto *select = std::get_if<sql::SelectStmt>(&statement))
        return translateSelect(*select, tableFields);
    if (const auto *insert = std::get_if<sql::InsertStmt>(&statement))
        return translateInsert(*insert, tableFields);
    if (const auto *update = std::get_if<sql::UpdateStmt>(&statement))
        return translateUpdate(*update, tableFields);
    if (const auto *del = std::get_if<sql::DeleteStmt>(&statement))
        return translateDelete(*del, tableFields);
    refuse("table definitions and transaction statements");
}

ServerStatement translateStatement(std::string_view sql, const std::vector<Value> &parameters,
                                   const TableFields &tableFields)
{
    return translateStatement(sql::parseReused(sql, &parameters), tableFields);
}

} // namespace kadrela::engine::server
