/*
 * Evaluates bound expression trees against a row context and holds the value rules that the rest
 * of the engine shares: ordering across numbers, texts, dates and booleans, arithmetic, CAST,
 * conversion to a field's type, and LIKE matching. evaluate dispatches on the node kind, reads
 * columns, aggregates and sub-selects through the EvalContext, and sends binary nodes to
 * arithmetic or compareOp. compareValues is the ordering that comparisons, IN, BETWEEN and
 * sortCompare build on. A NULL operand gives NULL in most operators, and so does a pair of types
 * with no order between them. Invalid dates, division by zero and operator type mismatches throw
 * Error.
 */
#include "engine/sql/expression.h"

#include "base/ascii_case.h"
#include "base/date.h"
#include "base/text.h"
#include "engine/error.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kadrela::engine::sql {

namespace {

using Type = Value::Type;

// A NaN difference gives 0, so two infinities of the same sign compare as equal.
int sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

int compareTexts(std::string_view a, std::string_view b)
{
    // Trailing blanks never count, so "abc  " and "abc" are equal before any ordering is tried.
    a = trimmedText(a);
    b = trimmedText(b);
    if (a == b)
        return 0;
    // compareRomanian may return any magnitude, so its result is folded to -1 or 1 here.
    const int c = base::compareRomanian(a, b);
    if (c != 0)
        return c < 0 ? -1 : 1;
    return a < b ? -1 : 1; // equal alphabetically but not byte for byte
}

// A text standing for a date: NULL when blank, Error when it is not a date.
std::optional<base::Date> textAsDate(std::string_view text)
{
    // Blank text gives nullopt, which callers turn into NULL, whereas unparsable text throws.
    const std::string t = base::trim(text);
    if (t.empty())
        return std::nullopt;
    if (auto d = base::Date::parse(t))
        return d;
    throw Error("Invalid date: \"" + t + "\"");
}

// A day number from a computed number: years 1 to 9999 only.
base::Date dateFromDays(double days)
{
    const double whole = std::trunc(days);
    // The negated test also rejects NaN and both infinities, because every comparison with NaN is
    // false. The value is truncated toward zero first, so -0.5 becomes day 0.
    if (!(whole >= -693593 && whole <= 2958465))
        throw Error("Date out of range: day " + Value::formatNumber(days));
    return base::Date::fromDayNumber(static_cast<int32_t>(whole));
}

// Only a Boolean true counts; NULL, numbers and texts are all false.
bool asBool(const Value &v) { return v.type() == Type::Boolean && v.asBoolean(); }

Value arithmetic(const std::string &op, const Value &a, const Value &b, size_t position)
{
    // NULL is checked before the types are, so NULL + 'x' gives NULL rather than a type mismatch.
    if (a.isNull() || b.isNull())
        return Value();
    const Type ta = a.type();
    const Type tb = b.type();
    if (ta == Type::Number && tb == Type::Number) {
        const double x = a.asNumber();
        const double y = b.asNumber();
        if (op == "+")
            return Value::number(x + y);
        if (op == "-")
            return Value::number(x - y);
        if (op == "*")
            return Value::number(x * y);
        // Only '/' reaches this point from evaluate. A divisor of 0, or -0, throws instead of
        // giving infinity.
        if (y == 0)
            throw Error("Division by zero at position " + std::to_string(position));
        return Value::number(x / y);
    }
    if (op == "+" && ta == Type::Text && tb == Type::Text)
        return Value::text(a.asText() + b.asText());
    // The day count is rounded half away from zero, so a date + 1.5 moves two days and a date +
    // 0.4 stays the same.
    if (op == "+" && ta == Type::Date && tb == Type::Number)
        return Value::date(dateFromDays(a.asDate().dayNumber() + std::round(b.asNumber())));
    // The operands are swapped so that number + date follows the date + number rule.
    if (op == "+" && ta == Type::Number && tb == Type::Date)
        return arithmetic(op, b, a, position);
    if (op == "-" && ta == Type::Date && tb == Type::Number)
        return Value::date(dateFromDays(a.asDate().dayNumber() - std::round(b.asNumber())));
    // A date minus a date, or minus a date-like text, gives a day count. Blank text gives NULL;
    // unparsable text throws in textAsDate.
    if (op == "-" && ta == Type::Date && (tb == Type::Date || tb == Type::Text)) {
        const auto d = tb == Type::Date ? std::optional<base::Date>(b.asDate()) : textAsDate(b.asText());
        if (!d)
            return Value();
        return Value::number(a.asDate().dayNumber() - d->dayNumber());
    }
    if (op == "-" && ta == Type::Text && tb == Type::Date) {
        const auto d = textAsDate(a.asText());
        if (!d)
            return Value();
        return Value::number(d->dayNumber() - b.asDate().dayNumber());
    }
    throw Error("Type mismatch in expression at position " + std::to_string(position) + ": cannot apply '" + op + "' to " +
                displayText(a) + " and " + displayText(b));
}

// Cuts a UTF-8 text to at most n characters.
std::string firstCharacters(std::string_view s, int n)
{
    size_t i = 0;
    int count = 0;
    while (i < s.size()) {
        if (count == n)
            return std::string(s.substr(0, i));
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The length comes from the UTF-8 lead byte: "ăb" with n=1 gives "ă", two bytes. A byte
        // that is not a valid lead counts as one character.
        i += c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        ++count;
    }
    return std::string(s);
}

Value cast(const Value &v, const Expr &e)
{
    if (v.isNull())
        return Value();
    switch (e.castType) {
    case CastType::Float:
    // Text that does not parse gives NULL rather than an error. A date gives its day number.
    // INTEGER truncates toward zero, so '-2.7' gives -2.
    case CastType::Integer: {
        std::optional<double> d;
        switch (v.type()) {
        case Type::Number: d = v.asNumber(); break;
        case Type::Text: d = parseNumber(v.asText()); break;
        case Type::Date: d = v.asDate().dayNumber(); break;
        case Type::Boolean: d = v.asBoolean() ? 1 : 0; break;
        case Type::Null: break;
        }
        if (!d)
            return Value();
        return Value::number(e.castType == CastType::Integer ? std::trunc(*d) : *d);
    }
    case CastType::Char: {
        // A length of 0 or less means no cut. Non-text values go through their display text.
        std::string t = v.type() == Type::Text ? v.asText() : displayText(v);
        return Value::text(e.castLength > 0 ? firstCharacters(t, e.castLength) : t);
    }
    case CastType::Date:
        switch (v.type()) {
        case Type::Date: return v;
        // A number out of the date range throws here, while a text that is not a date gives NULL.
        case Type::Number: return Value::date(dateFromDays(v.asNumber()));
        case Type::Text: {
            auto d = base::Date::parse(base::trim(v.asText()));
            return d ? Value::date(*d) : Value();
        }
        default: return Value();
        }
    }
    return Value();
}

// A binary operator by its first characters: evaluation meets it once per row.
enum class BinaryOp { And, Or, Add, Subtract, Multiply, Divide, Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

BinaryOp binaryOp(const std::string &op)
{
    // Only the first character decides, and the second where it matters: "<>" gives NotEqual, "<="
    // gives LessOrEqual, ">=" gives GreaterOrEqual. An empty op falls to the throw.
    switch (op.empty() ? '\0' : op[0]) {
    case 'A': return BinaryOp::And;
    case 'O': return BinaryOp::Or;
    case '+': return BinaryOp::Add;
    case '-': return BinaryOp::Subtract;
    case '*': return BinaryOp::Multiply;
    case '/': return BinaryOp::Divide;
    case '=': return BinaryOp::Equal;
    case '!': return BinaryOp::NotEqual;
    case '<': return op.size() == 1 ? BinaryOp::Less : op[1] == '>' ? BinaryOp::NotEqual : BinaryOp::LessOrEqual;
    case '>': return op.size() == 1 ? BinaryOp::Greater : BinaryOp::GreaterOrEqual;
    default: throw Error("Unknown operator: " + op);
    }
}

Value compareOp(BinaryOp op, const Value &a, const Value &b)
{
    // Two texts are equal exactly when their bytes are, trailing blanks aside (see
    // compareTexts): = and <> need no alphabetical order.
    if (a.isText() && b.isText() && (op == BinaryOp::Equal || op == BinaryOp::NotEqual))
        return Value::boolean((trimmedText(a.textView()) == trimmedText(b.textView())) == (op == BinaryOp::Equal));
    // For every other case, including = on mixed types, compareValues decides, and its nullopt
    // (NULL or no order) gives NULL.
    const auto c = compareValues(a, b);
    if (!c)
        return Value();
    switch (op) {
    case BinaryOp::Equal: return Value::boolean(*c == 0);
    case BinaryOp::NotEqual: return Value::boolean(*c != 0);
    case BinaryOp::Less: return Value::boolean(*c < 0);
    case BinaryOp::LessOrEqual: return Value::boolean(*c <= 0);
    case BinaryOp::Greater: return Value::boolean(*c > 0);
    // Only comparison codes reach here, so the default stands for GreaterOrEqual.
    default: return Value::boolean(*c >= 0);
    }
}

} // namespace

// Texts are stored in code page 1250, which has the cedilla letters ş ţ Ş Ţ but not their
// comma-below twins; a text typed with the latter is compared as it would be stored.
std::string storedForm(std::string text)
{
    // Texts without the byte are returned with no search of the table below.
    if (text.find('\xC8') == std::string::npos) // the lead byte of all four comma-below letters
        return text;
    static const std::pair<std::string_view, std::string_view> twins[] = {
        {"\u0219", "\u015F"}, {"\u0218", "\u015E"}, {"\u021B", "\u0163"}, {"\u021A", "\u0162"}};
    // The search resumes after the inserted twin, so the replacement is never scanned again.
    for (const auto &[comma, cedilla] : twins)
        for (size_t p = text.find(comma); p != std::string::npos; p = text.find(comma, p + cedilla.size()))
            text.replace(p, comma.size(), cedilla);
    return text;
}

bool storedAsGiven(const Value &value)
{
    // Non-texts, and texts without that lead byte, need no rewriting. Callers use this to skip a
    // copy.
    return !value.isText() || value.textView().find('\xC8') == std::string_view::npos;
}

Value storedValue(const Value &value)
{
    if (storedAsGiven(value))
        return value;
    return Value::text(storedForm(std::string(value.textView())));
}

std::string_view trimmedText(std::string_view s)
{
    size_t n = s.size();
    // Only spaces are cut: "ab \t" keeps its trailing tab and space.
    while (n > 0 && s[n - 1] == ' ')
        --n;
    return s.substr(0, n);
}

std::optional<int> compareValues(const Value &a, const Value &b)
{
    if (a.isNull() || b.isNull())
        return std::nullopt;
    const Type ta = a.type();
    const Type tb = b.type();
    // Numbers compare by the sign of their difference, so 2 and 2.0 are equal.
    if (ta == Type::Number && tb == Type::Number)
        return sign(a.asNumber() - b.asNumber());
    if (ta == Type::Text && tb == Type::Text)
        return compareTexts(a.textView(), b.textView());
    if (ta == Type::Date && tb == Type::Date)
        return sign(static_cast<double>(a.asDate().dayNumber()) - b.asDate().dayNumber());
    // A date against a text parses the text. Blank gives nullopt (NULL); a non-date throws.
    if (ta == Type::Date && tb == Type::Text) {
        const auto d = textAsDate(b.asText());
        if (!d)
            return std::nullopt;
        return sign(static_cast<double>(a.asDate().dayNumber()) - d->dayNumber());
    }
    if (ta == Type::Text && tb == Type::Date) {
        const auto c = compareValues(b, a);
        return c ? std::optional<int>(-*c) : std::nullopt;
    }
    // A number against a date is taken as a day count.
    if (ta == Type::Date && tb == Type::Number)
        return sign(a.asDate().dayNumber() - b.asNumber());
    if (ta == Type::Number && tb == Type::Date)
        return sign(a.asNumber() - b.asDate().dayNumber());
    // A numeric text compares by value, so 9 < "10". Otherwise the number's formatted text is
    // compared as text.
    if (ta == Type::Number && tb == Type::Text) {
        if (const auto d = parseNumber(b.asText()))
            return sign(a.asNumber() - *d);
        return compareTexts(formatNumber(a.asNumber()), b.asText());
    }
    if (ta == Type::Text && tb == Type::Number) {
        const auto c = compareValues(b, a);
        return c ? std::optional<int>(-*c) : std::nullopt;
    }
    // false orders before true.
    if (ta == Type::Boolean && tb == Type::Boolean)
        return static_cast<int>(a.asBoolean()) - static_cast<int>(b.asBoolean());
    // Any other mix, such as a boolean against a number, has no order.
    return std::nullopt;
}

int sortCompare(const Value &a, const Value &b)
{
    // NULLs sort first: a NULL and a 5 give -1, two NULLs give 0.
    if (a.isNull() || b.isNull())
        return static_cast<int>(!a.isNull()) - static_cast<int>(!b.isNull());
    // An Error from an unparsable date text is swallowed, so sorting never throws on it.
    try {
        if (const auto c = compareValues(a, b))
            return *c;
    } catch (const Error &) {
    }
    // Pairs with no order fall back to the order of the Value::Type enumerators.
    return static_cast<int>(a.type()) - static_cast<int>(b.type());
}

std::string formatNumber(double d)
{
    return Value::formatNumber(d);
}

std::string displayText(const Value &v)
{
    return v.asText();
}

std::optional<double> parseNumber(std::string_view text)
{
    // Surrounding whitespace is trimmed. At least one digit is needed on either side of the point,
    // so ".5" and "5." parse but "." does not.
    const std::string t = base::trim(text);
    if (t.empty())
        return std::nullopt;
    size_t i = 0;
    if (t[i] == '+' || t[i] == '-')
        ++i;
    bool digits = false;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
        ++i;
        digits = true;
    }
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return std::nullopt;
    // An exponent with no digits, as in "1e", is not consumed, so the check below rejects the
    // text.
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-'))
            ++j;
        if (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) {
            while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j])))
                ++j;
            i = j;
        }
    }
    if (i != t.size())
        return std::nullopt;
    // from_chars reads a point whatever the program's locale says (a window program runs
    // with the user's, where strtod would stop at the point); it takes no '+'.
    const size_t from = t[0] == '+' ? 1 : 0;
    double d = 0;
    const auto [end, error] = std::from_chars(t.data() + from, t.data() + t.size(), d);
    if (error != std::errc() || end != t.data() + t.size())
        return std::strtod(t.c_str(), nullptr); // out of range: infinity or zero
    return d;
}

Value convertForField(const Value &v, char fieldType, std::string_view fieldName)
{
    // NULL passes through for every field type.
    if (v.isNull())
        return v;
    // fail always throws. Its Value return type lets it stand in return statements.
    auto fail = [&]() -> Value {
        throw Error("Invalid value for field " + std::string(fieldName) + ": " +
                    (v.type() == Type::Text ? "\"" + v.asText() + "\"" : displayText(v)));
    };
    switch (fieldType) {
    case 'C':
        // Any non-text value is stored in a 'C' field as its display text.
        return v.type() == Type::Text ? v : Value::text(displayText(v));
    case 'N':
    case 'F':
        switch (v.type()) {
        case Type::Number: return v;
        case Type::Text: {
            // A blank text becomes NULL in a numeric field instead of failing.
            if (base::trim(v.asText()).empty())
                return Value();
            if (auto d = parseNumber(v.asText()))
                return Value::number(*d);
            return fail();
        }
        case Type::Boolean: return Value::number(v.asBoolean() ? 1 : 0);
        default: return fail();
        }
    case 'D':
        switch (v.type()) {
        case Type::Date: return v;
        case Type::Text: {
            const std::string t = base::trim(v.asText());
            if (t.empty())
                return Value();
            if (auto d = base::Date::parse(t))
                return Value::date(*d);
            return fail();
        }
        // A number becomes a date as a day count, with the same range check as date arithmetic.
        case Type::Number: return Value::date(dateFromDays(v.asNumber()));
        default: return fail();
        }
    case 'L':
        switch (v.type()) {
        case Type::Boolean: return v;
        case Type::Number: return Value::boolean(v.asNumber() != 0);
        case Type::Text: {
            // The words are matched after trimming and upperRomanian, so " da " gives true and
            // "nu" gives false. Blank gives NULL; any other text fails.
            const std::string t = base::upperRomanian(base::trim(v.asText()));
            if (t == "T" || t == "TRUE" || t == "Y" || t == "DA")
                return Value::boolean(true);
            if (t == "F" || t == "FALSE" || t == "N" || t == "NU")
                return Value::boolean(false);
            if (t.empty())
                return Value();
            return fail();
        }
        default: return fail();
        }
    // An unknown field type keeps the value as given.
    default:
        return v;
    }
}

bool likeMatches(std::string_view value, std::string_view pattern)
{
    // Only the value loses its trailing blanks, not the pattern.
    value = trimmedText(value);
    // Iterative matcher with backtracking to the last %.
    size_t v = 0, p = 0, starP = std::string_view::npos, starV = 0;
    auto charLen = [](std::string_view s, size_t i) -> size_t {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        return std::min(n, s.size() - i);
    };
    while (v < value.size()) {
        // '%' records where to restart in both texts, so a later mismatch can retry with the '%'
        // taking one more character.
        if (p < pattern.size() && pattern[p] == '%') {
            starP = ++p;
            starV = v;
            continue;
        }
        // '_' consumes one whole UTF-8 character of the value.
        if (p < pattern.size() && pattern[p] == '_') {
            v += charLen(value, v);
            p += 1;
            continue;
        }
        // Other pattern bytes match exactly, with case counted; there is no escape character.
        if (p < pattern.size() && pattern[p] == value[v]) {
            ++p;
            ++v;
            continue;
        }
        if (starP == std::string_view::npos)
            return false;
        // Backtracking: 'abc' LIKE 'a%c' first tries 'c' against 'b', then lets '%' take 'b', and
        // 'c' then matches at the end.
        starV += charLen(value, starV);
        v = starV;
        p = starP;
    }
    // Trailing '%'s match the empty rest.
    while (p < pattern.size() && pattern[p] == '%')
        ++p;
    return p == pattern.size();
}

Value truth(std::optional<bool> b) { return b ? Value::boolean(*b) : Value(); }

bool isTrue(const Value &v) { return asBool(v); }

namespace {

// The value of an operand: a literal's or a cell's own, else evaluated into held.
const Value &operand(const Expr &e, const EvalContext &ctx, Value &held)
{
    // The returned reference lives as long as the expression, the context's cell, or the caller's
    // held value.
    if (e.kind == ExprKind::Literal)
        return e.value;
    if (e.kind == ExprKind::Column)
        if (const Value *cell = ctx.columnCell(e, held))
            return *cell;
    held = evaluate(e, ctx);
    return held;
}

} // namespace

Value evaluate(const Expr &e, const EvalContext &ctx)
{
    switch (e.kind) {
    case ExprKind::Literal:
        return e.value;
    case ExprKind::Column:
        return ctx.column(e);
    case ExprKind::Aggregate:
        return ctx.aggregate(e);
    case ExprKind::Subquery:
        return ctx.scalarSubquery(e);
    case ExprKind::Unary: {
        // NULL passes through before the type check. A unary '+' returns the number unchanged.
        const Value v = evaluate(*e.args[0], ctx);
        if (v.isNull())
            return v;
        if (e.name == "NOT") {
            if (v.type() != Type::Boolean)
                throw Error("Type mismatch at position " + std::to_string(e.position) + ": NOT needs a condition");
            return Value::boolean(!v.asBoolean());
        }
        if (v.type() != Type::Number)
            throw Error("Type mismatch at position " + std::to_string(e.position) + ": sign before " + displayText(v));
        return e.name == "-" ? Value::number(-v.asNumber()) : v;
    }
    case ExprKind::Binary: {
        const std::string &op = e.name;
        const BinaryOp code = binaryOp(op);
        // Any number of arguments is allowed. The first deciding value returns at once, so later
        // arguments are not evaluated and cannot throw: FALSE AND NULL gives false, TRUE AND NULL
        // gives NULL.
        if (code == BinaryOp::And || code == BinaryOp::Or) {
            // Three-valued: one false decides AND, one true decides OR; else NULL if any is NULL.
            const bool isAnd = code == BinaryOp::And;
            bool unknown = false;
            for (const auto &arg : e.args) {
                const Value v = evaluate(*arg, ctx);
                if (v.isNull()) {
                    unknown = true;
                    continue;
                }
                if (v.type() != Type::Boolean)
                    throw Error("Type mismatch at position " + std::to_string(e.position) + ": " + op + " needs conditions");
                if (v.asBoolean() != isAnd)
                    return v;
            }
            return unknown ? Value() : Value::boolean(isAnd);
        }
        // Literals and cells are compared where they are, without a copy.
        Value lHeld, rHeld;
        const Value &l = operand(*e.args[0], ctx, lHeld);
        const Value &r = operand(*e.args[1], ctx, rHeld);
        if (code == BinaryOp::Add || code == BinaryOp::Subtract || code == BinaryOp::Multiply || code == BinaryOp::Divide)
            return arithmetic(op, l, r, e.position);
        return compareOp(code, l, r);
    }
    case ExprKind::IsNull: {
        // IS NULL is never NULL itself; negated turns it into IS NOT NULL.
        const bool null = evaluate(*e.args[0], ctx).isNull();
        return Value::boolean(null != e.negated);
    }
    case ExprKind::InList: {
        const Value v = evaluate(*e.args[0], ctx);
        if (v.isNull())
            return Value();
        bool unknown = false;
        // A match wins even after a NULL entry. 2 IN (1, NULL) gives NULL, and so does 2 NOT IN
        // (1, NULL).
        for (size_t i = 1; i < e.args.size(); ++i) {
            const auto c = compareValues(v, evaluate(*e.args[i], ctx));
            if (!c)
                unknown = true;
            else if (*c == 0)
                return Value::boolean(!e.negated);
        }
        return unknown ? Value() : Value::boolean(e.negated);
    }
    case ExprKind::InSelect: {
        const Value v = evaluate(*e.args[0], ctx);
        const Value r = ctx.inSubquery(e, v);
        // Negation is applied here, and a NULL result stays NULL.
        if (r.isNull() || !e.negated)
            return r;
        return Value::boolean(!r.asBoolean());
    }
    case ExprKind::Like: {
        const Value v = evaluate(*e.args[0], ctx);
        const Value p = evaluate(*e.args[1], ctx);
        if (v.isNull() || p.isNull())
            return Value();
        // Non-text values, and the pattern, are matched by their display text.
        const std::string text = v.type() == Type::Text ? v.asText() : displayText(v);
        return Value::boolean(likeMatches(text, displayText(p)) != e.negated);
    }
    case ExprKind::Between: {
        const Value v = evaluate(*e.args[0], ctx);
        const auto lo = compareValues(v, evaluate(*e.args[1], ctx));
        const auto hi = compareValues(v, evaluate(*e.args[2], ctx));
        // A bound that excludes the value decides even when the other bound is NULL: 5 BETWEEN 6
        // AND NULL gives false.
        if ((lo && *lo < 0) || (hi && *hi > 0))
            return Value::boolean(e.negated);
        if (!lo || !hi)
            return Value();
        return Value::boolean(!e.negated);
    }
    case ExprKind::Function: {
        const Value v = evaluate(*e.args[0], ctx);
        if (v.isNull())
            return v;
        const std::string t = v.type() == Type::Text ? v.asText() : displayText(v);
        // UPPER goes through upperRomanian while LOWER uses lowerAscii. Any other function name
        // trims.
        if (e.name == "UPPER")
            return Value::text(base::upperRomanian(t));
        if (e.name == "LOWER")
            return Value::text(base::lowerAscii(t));
        return Value::text(base::trim(t));
    }
    case ExprKind::Cast:
        return cast(evaluate(*e.args[0], ctx), e);
    case ExprKind::Prefix: {
        const Value v = evaluate(*e.args[0], ctx);
        if (v.isNull())
            return Value();
        const std::string text = displayText(v);
        // The second argument's value is read directly as the prefix, and bytes are compared
        // against the value's display text.
        const std::string_view prefix = e.args[1]->value.textView();
        return Value::boolean(std::string_view(text).substr(0, prefix.size()) == prefix);
    }
    }
    // Kinds outside the switch give NULL.
    return Value();
}

} // namespace kadrela::engine::sql
