#pragma once
// The meaning of values in statements: comparison, arithmetic, LIKE, CAST and the
// functions, and the evaluation of a bound expression tree. The executor supplies the
// current row (and the aggregates and sub-selects) through EvalContext.

#include "engine/sql/ast.h"
#include "engine/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace kadrela::engine::sql {

class EvalContext {
public:
    virtual ~EvalContext() = default;
    virtual Value column(const Expr &column) const = 0;          // uses depth/source/field
    // The cell column() reads, so that it is read without a copy where the context holds
    // it (or made in held); null when it has none to show.
    virtual const Value *columnCell(const Expr &, Value & /*held*/) const { return nullptr; }
    virtual Value aggregate(const Expr &aggregate) const = 0;    // uses slot
    virtual Value scalarSubquery(const Expr &subquery) const = 0;
    // Whether value is among the sub-select's values: true, false, or NULL (unknown).
    virtual Value inSubquery(const Expr &in, const Value &value) const = 0;
};

// Orders two values as comparisons in statements do: NULL compares with nothing
// (nullopt); texts ignore trailing blanks and respect case, ordered alphabetically in
// Romanian; a "dd.MM.yyyy" text compares as a date against a date. Throws Error for a
// text that must be a date and is not one.
std::optional<int> compareValues(const Value &a, const Value &b);

// Sort order for ORDER BY and DISTINCT: NULL first, then as compareValues; values of
// types that do not compare are ordered by type.
int sortCompare(const Value &a, const Value &b);

// A text as code page 1250 stores it: the comma-below letters ș ț Ș Ț become their
// cedilla twins ş ţ Ş Ţ, so that a typed value equals the stored one.
std::string storedForm(std::string text);
// A value as a literal of it is stored: a text in storedForm, sharing its characters when
// they stay the same; any other value as it is.
Value storedValue(const Value &value);
// Whether storedValue gives the value itself (every value but a text storedForm changes).
bool storedAsGiven(const Value &value);

// Text without trailing blanks.
std::string_view trimmedText(std::string_view s);

// A number in plain decimal: no exponent, the shortest digits that read back the same,
// no trailing zeros after the point ("12", "0.5", "-3.25").
std::string formatNumber(double d);

// A value as text for display and output (Value::asText): numbers as formatNumber, dates
// "dd.MM.yyyy", booleans "True"/"False", NULL as "".
std::string displayText(const Value &v);

// The number a text holds (blanks around allowed), or nullopt when it is not a number.
std::optional<double> parseNumber(std::string_view text);

// Converts a value to a field's type ('C', 'N', 'F', 'D', 'L') for writing; throws Error
// naming the field when it cannot be converted.
Value convertForField(const Value &v, char fieldType, std::string_view fieldName);

// LIKE with % (any run) and _ (one character); case-sensitive; the value's trailing blanks ignored.
bool likeMatches(std::string_view value, std::string_view pattern);

// Three-valued truth: true, false, or NULL.
Value truth(std::optional<bool> b);
// Whether a condition's result lets a row through (NULL does not).
bool isTrue(const Value &v);

Value evaluate(const Expr &e, const EvalContext &ctx);

} // namespace kadrela::engine::sql
