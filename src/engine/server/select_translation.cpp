#include "engine/server/select_translation.h"

#include "engine/error.h"
#include "engine/server/server_connection.h"
#include "engine/sql/expression.h"

#include <cctype>

namespace kadrela::engine::server {

namespace {

using sql::Expr;
using sql::ExprKind;

[[noreturn]] void refuse(const std::string &what)
{
    throw Error("Not translated for the server: " + what);
}

std::string lowerAscii(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string upperAscii(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The kinds of value an expression gives: 'C' text, 'N' number, 'D' date, 'L' logical,
// '?' unknown (a NULL literal).
class Translator {
public:
    Translator(const sql::TableRef &table, std::vector<FieldInfo> fields) : m_table(table), m_fields(std::move(fields)) {}

    std::vector<Value> parameters;

    size_t fieldCount() const { return m_fields.size(); }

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
        case ExprKind::Column: {
            const char type = field(e).type;
            return type == 'M' ? 'C' : type == 'F' ? 'N' : type;
        }
        case ExprKind::Unary:
            return e.name == "NOT" ? 'L' : 'N';
        case ExprKind::Binary:
            return (e.name == "+" || e.name == "-" || e.name == "*") ? 'N' : 'L';
        case ExprKind::Aggregate:
            return (e.name == "MIN" || e.name == "MAX") ? kindOf(*e.args[0]) : 'N';
        default:
            return 'L';
        }
    }

    const FieldInfo &field(const Expr &column) const
    {
        if (!column.qualifier.empty() && lowerAscii(column.qualifier) != lowerAscii(m_table.alias)
            && lowerAscii(column.qualifier) != serverTableName(m_table.path))
            throw Error("Unknown table or alias: " + column.qualifier);
        for (const auto &f : m_fields)
            if (upperAscii(f.name) == upperAscii(column.name))
                return f;
        throw Error("Unknown field: " + column.name);
    }

    std::string value(const Expr &e)
    {
        switch (e.kind) {
        case ExprKind::Literal: {
            const char kind = kindOf(e);
            parameters.push_back(sql::storedValue(e.value));
            const std::string mark = "$" + std::to_string(parameters.size());
            // A text stays untyped, so that against a CHAR column it is compared as one.
            return kind == 'N' ? mark + "::numeric" : kind == 'D' ? mark + "::date" : kind == 'L' ? mark + "::boolean" : mark;
        }
        case ExprKind::Column:
            return quoteIdentifier(lowerAscii(field(e).name));
        case ExprKind::Unary:
            if (e.name == "NOT")
                return "(NOT " + condition(*e.args[0]) + ")";
            if (kindOf(*e.args[0]) != 'N')
                refuse("a sign before something that is not a number");
            return "(" + e.name + value(*e.args[0]) + ")";
        case ExprKind::Binary:
            if (e.name == "+" || e.name == "-" || e.name == "*") {
                if (kindOf(*e.args[0]) != 'N' || kindOf(*e.args[1]) != 'N')
                    refuse("'" + e.name + "' on values that are not both numbers");
                return "(" + value(*e.args[0]) + " " + e.name + " " + value(*e.args[1]) + ")";
            }
            return condition(e);
        case ExprKind::Aggregate: {
            if (e.distinct)
                refuse("an aggregate of DISTINCT values");
            if (e.star)
                return "count(*)";
            if (e.name == "SUM" || e.name == "AVG") {
                if (kindOf(*e.args[0]) != 'N')
                    refuse(e.name + " of something that is not a number");
            } else if (e.name != "MIN" && e.name != "MAX" && e.name != "COUNT") {
                refuse("the aggregate " + e.name);
            } else if (e.name != "COUNT" && kindOf(*e.args[0]) == 'C') {
                refuse(e.name + " of texts (the alphabetical order)");
            }
            return lowerAscii(e.name) + "(" + value(*e.args[0]) + ")";
        }
        case ExprKind::IsNull:
        case ExprKind::Like:
            return condition(e);
        default:
            refuse("this kind of expression (sub-selects, IN, BETWEEN, functions, CAST)");
        }
    }

    std::string condition(const Expr &e)
    {
        if (e.kind == ExprKind::Binary && (e.name == "AND" || e.name == "OR")) {
            std::string out;
            for (const auto &arg : e.args)
                out += (out.empty() ? "(" : " " + e.name + " ") + condition(*arg);
            return out + ")";
        }
        if (e.kind == ExprKind::Binary && (e.name == "=" || e.name == "<>" || e.name == "<" || e.name == "<="
                                           || e.name == ">" || e.name == ">=")) {
            const char left = kindOf(*e.args[0]), right = kindOf(*e.args[1]);
            if (left != right && left != '?' && right != '?')
                refuse("a comparison of values of different kinds");
            if ((left == 'C' || right == 'C') && e.name != "=" && e.name != "<>")
                refuse("'" + e.name + "' between texts (the Romanian alphabetical order)");
            return "(" + value(*e.args[0]) + " " + e.name + " " + value(*e.args[1]) + ")";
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
            return "((" + value(*e.args[0]) + ")::text " + (e.negated ? "NOT " : "") + "LIKE (" + value(*e.args[1])
                   + ")::text ESCAPE '')";
        }
        if (e.kind == ExprKind::Column && kindOf(e) == 'L')
            return value(e);
        refuse("a condition of this kind");
    }

private:
    const sql::TableRef &m_table;
    std::vector<FieldInfo> m_fields;
};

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

ServerStatement translateSelect(const sql::SelectStmt &select, const TableFields &tableFields)
{
    if (select.from.size() != 1)
        refuse(select.from.empty() ? "a SELECT without a table" : "a SELECT over several tables");
    if (select.distinct || !select.groupBy.empty() || select.having)
        refuse("DISTINCT, GROUP BY and HAVING");
    const std::string table = serverTableName(select.from[0].path);
    Translator translator(select.from[0], tableFields(table));

    std::string items;
    bool aggregates = false, plain = false;
    size_t outputs = 0;
    for (const auto &item : select.items) {
        std::string text;
        if (!item.expr) {
            if (!item.starQualifier.empty())
                refuse("alias.*");
            text = "*";
            plain = true;
            outputs += translator.fieldCount();
        } else {
            text = translator.value(*item.expr);
            (item.expr->kind == ExprKind::Aggregate ? aggregates : plain) = true;
            ++outputs;
            // Named as the engine names its output columns.
            if (!item.alias.empty())
                text += " AS " + quoteIdentifier(item.alias);
            else if (item.expr->kind == ExprKind::Column)
                text += " AS " + quoteIdentifier(translator.field(*item.expr).name);
            else
                text += " AS " + quoteIdentifier("COLUMN" + std::to_string(outputs));
        }
        items += (items.empty() ? "" : ", ") + text;
    }
    if (aggregates && plain)
        refuse("aggregates beside values of single rows");
    std::string sql = "SELECT " + items + " FROM " + quoteIdentifier(table);
    if (!select.from[0].alias.empty())
        sql += " AS " + quoteIdentifier(lowerAscii(select.from[0].alias));
    if (select.where)
        sql += " WHERE " + translator.condition(*select.where);
    std::string order;
    for (const auto &item : select.orderBy) {
        if (item.expr->kind != ExprKind::Column)
            refuse("ORDER BY other than a field");
        if (translator.kindOf(*item.expr) == 'C')
            refuse("ORDER BY a text (the Romanian alphabetical order)");
        // The engine sorts NULL before everything.
        order += (order.empty() ? "" : ", ") + translator.value(*item.expr)
                 + (item.descending ? " DESC NULLS LAST" : " ASC NULLS FIRST");
    }
    if (!order.empty())
        sql += " ORDER BY " + order;
    return {sql, std::move(translator.parameters)};
}

} // namespace kadrela::engine::server
