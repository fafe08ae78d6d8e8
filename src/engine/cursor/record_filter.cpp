/*
 * Compiles a textual filter once and evaluates it against each record. The constructor parses the
 * text into an expression tree. bind then resolves each field name to its index, rejects
 * aggregates and subqueries, and rewrites FIELD='TEXT*' as a leading-part test. matches evaluates
 * the tree through FilterContext, which reads fields from the caller's reader. A blank filter
 * leaves no tree and lets every record through.
 */
#include "engine/cursor/record_filter.h"

#include "base/text.h"
#include "engine/error.h"
#include "engine/sql/expression.h"
#include "engine/sql/parser.h"

namespace kadrela::engine {

namespace {

using sql::Expr;
using sql::ExprKind;

// Resolves field names and turns FIELD='TEXT*' into a leading-part match.
void bind(Expr &e, const RecordFilter::FieldLookup &fieldIndex)
{
    switch (e.kind) {
    case ExprKind::Column: {
        // The lookup receives the name as it is written in the filter; an index below zero means
        // there is no such field.
        const int index = fieldIndex(e.name);
        if (index < 0)
            throw Error("Invalid field name in filter: " + e.name);
        e.field = index;
        return;
    }
    case ExprKind::Aggregate:
    case ExprKind::Subquery:
    case ExprKind::InSelect:
        // The error gives the aggregate's name, or "SELECT" for a subquery, with its position in
        // the filter text.
        throw Error("A filter cannot use " + std::string(e.kind == ExprKind::Aggregate ? e.name : "SELECT") +
                    " (position " + std::to_string(e.position) + ")");
    default:
        break;
    }
    // The arguments are bound before the rewrite below, so the field on the left is already
    // resolved when the node becomes a prefix test.
    for (auto &a : e.args)
        bind(*a, fieldIndex);
    // Only a text literal on the right of '=' is rewritten: NUMEP='ION*' becomes a Prefix node
    // with 'ION'. The form 'ION*'=NUMEP is left as an equality.
    if (e.kind == ExprKind::Binary && e.name == "=" && e.args[1]->kind == ExprKind::Literal &&
        e.args[1]->value.isText() && e.args[1]->value.textView().ends_with('*')) {
        const std::string_view t = e.args[1]->value.textView();
        e.args[1]->value = Value::text(std::string(t.substr(0, t.size() - 1)));
        e.kind = ExprKind::Prefix;
    }
}

class FilterContext : public sql::EvalContext {
public:
    explicit FilterContext(const RecordFilter::FieldReader &read) : m_read(read) {}
    Value column(const Expr &c) const override { return m_read(c.field); }
    // Aggregates and subqueries never reach evaluation because bind rejects them, so these answer
    // NULL.
    Value aggregate(const Expr &) const override { return Value(); }
    Value scalarSubquery(const Expr &) const override { return Value(); }
    Value inSubquery(const Expr &, const Value &) const override { return Value(); }

private:
    // Holds a reference, not a copy; in matches the context lives only for one evaluation, while
    // the reader passed in is still alive.
    const RecordFilter::FieldReader &m_read;
};

} // namespace

RecordFilter::RecordFilter() = default;
RecordFilter::~RecordFilter() = default;
RecordFilter::RecordFilter(RecordFilter &&) noexcept = default;
RecordFilter &RecordFilter::operator=(RecordFilter &&) noexcept = default;

RecordFilter::RecordFilter(std::string_view text, const FieldLookup &fieldIndex) : m_text(text)
{
    // A filter of only blanks keeps no condition, so isEmpty() is true and every record passes.
    if (base::trim(text).empty())
        return;
    try {
        m_condition = sql::parseExpression(text);
    } catch (const Error &e) {
        // Parse errors are thrown again with the whole filter text, so the message shows which
        // filter failed.
        throw Error(std::string("Invalid filter \"") + std::string(text) + "\": " + e.what());
    }
    bind(*m_condition, fieldIndex);
}

bool RecordFilter::matches(const FieldReader &read) const
{
    if (!m_condition)
        return true;
    // A result that is not true, including NULL, rejects the record.
    return sql::isTrue(sql::evaluate(*m_condition, FilterContext(read)));
}

} // namespace kadrela::engine
