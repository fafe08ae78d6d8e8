/*
 * Implements the fixed-point Decimal: conversions from double and text, formatting, and the four
 * arithmetic operators. Each operator computes in 128-bit integers, then narrow checks that the
 * result fits back into int64. Products and quotients are first rounded to four decimals by
 * divideHalfEven. fromDouble and fromString round extra precision with ties to even.
 * toString(decimals) rounds the magnitude half away from zero, and Round(Decimal) truncates
 * negative amounts.
 */
#include "base/decimal.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace kadrela::base {

namespace {

// 128 bits hold the product of any two int64 values, so a multiplication or a scaling is exact
// before narrow checks the range.
__extension__ typedef __int128 Wide;

// Throws std::overflow_error, naming the operation, when the wide result leaves the int64 range.
int64_t narrow(Wide value, const char *what)
{
    if (value > std::numeric_limits<int64_t>::max() || value < std::numeric_limits<int64_t>::min())
        throw std::overflow_error(std::string("Decimal overflow in ") + what);
    return static_cast<int64_t>(value);
}

// numerator / denominator rounded to the nearest integer, ties to even; denominator > 0.
Wide divideHalfEven(Wide numerator, Wide denominator)
{
    // Division truncates toward zero, so q is the quotient rounded toward zero and r carries the
    // numerator's sign until its size is taken next.
    Wide q = numerator / denominator;
    Wide r = numerator % denominator;
    if (r < 0)
        r = -r;
    const Wide twice = r * 2;
    // Rounding moves q one step in the numerator's direction. For example, 45000 / 10000 gives q 4
    // and r 5000; twice equals the denominator and q is even, so 4 stays, while 55000 gives 6.
    if (twice > denominator || (twice == denominator && q % 2 != 0))
        q += numerator < 0 ? -1 : 1;
    return q;
}

} // namespace

Decimal Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        throw std::overflow_error("Decimal from a number that is not finite");
    if (value == 0)
        return Decimal();
    // Whole lei, the usual amount: exact, and the scaled value fits with room to spare.
    if (std::trunc(value) == value && std::fabs(value) < 9e14)
        return fromInt(static_cast<int64_t>(value));
    // value = mantissa * 2^exponent exactly, mantissa a 53-bit integer.
    int exponent = 0;
    // frexp yields a fraction in [0.5, 1), so scaling it by 2^53 gives an integer mantissa in
    // [2^52, 2^53). For example, 0.5 becomes 2^52 with exponent -53.
    const double fraction = std::frexp(std::fabs(value), &exponent);
    const auto mantissa = static_cast<int64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    Wide result;
    if (exponent >= 0) {
        // Reached only for whole values of at least 9e14. Beyond 60 doublings the result could not
        // fit, and the loop below also checks each doubling.
        if (exponent > 60)
            throw std::overflow_error("Decimal overflow from a number");
        result = static_cast<Wide>(mantissa) * kScale;
        for (int i = 0; i < exponent; ++i) {
            result *= 2;
            if (result > std::numeric_limits<int64_t>::max())
                throw std::overflow_error("Decimal overflow from a number");
        }
    } else {
        const Wide scaled = static_cast<Wide>(mantissa) * kScale; // < 2^67
        const int shift = -exponent;
        if (shift >= 100) {
            result = 0; // far below half of 0.0001
        } else {
            const Wide one = 1;
            // rest is the bits shifted out and half is the weight of half a unit, compared for
            // ties to even. For 0.5, 2^52 * 10000 >> 53 is 5000 with rest 0.
            result = scaled >> shift;
            const Wide rest = scaled & ((one << shift) - 1);
            const Wide half = one << (shift - 1);
            if (rest > half || (rest == half && result % 2 != 0))
                ++result;
        }
    }
    // The sign is applied after the magnitude is rounded, so rounding is symmetric around zero.
    if (value < 0)
        result = -result;
    return fromScaled(narrow(result, "a conversion"));
}

std::optional<Decimal> Decimal::fromString(std::string_view text)
{
    // Only blanks and tabs are trimmed; any other whitespace fails the digit test below.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // "," only as the thousands separator: 1,234,567.5 but never 1,5 (a decimal comma
    // taken for a separator would multiply the amount).
    const std::string_view integerPart = text.substr(0, text.find('.'));
    // The first group holds one to three digits and each later group exactly three. "1,234,567.5"
    // passes with groups of 3 and 3, while "1,5" fails with a group of 1.
    if (integerPart.find(',') != std::string_view::npos) {
        size_t group = integerPart.find(',');
        if (group == 0 || group > 3)
            return std::nullopt;
        while (group != std::string_view::npos) {
            const size_t next = integerPart.find(',', group + 1);
            const size_t length = (next == std::string_view::npos ? integerPart.size() : next) - group - 1;
            if (length != 3)
                return std::nullopt;
            group = next;
        }
    }
    Wide whole = 0;
    Wide fraction = 0; // first four decimals
    int fractionDigits = 0;
    bool anyDigit = false;
    bool inFraction = false;
    int roundDigit = -1;    // the fifth decimal
    bool beyondNonZero = false; // any non-zero decimal after the fifth
    for (const char c : text) {
        // Commas in the whole part were checked above and are skipped here. A second point, or a
        // comma after the point, falls to the digit test and fails.
        if (c == ',' && !inFraction)
            continue;
        if (c == '.' && !inFraction) {
            inFraction = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        anyDigit = true;
        const int digit = c - '0';
        if (!inFraction) {
            whole = whole * 10 + digit;
            // This bound only keeps the wide value small. The exact range, which differs for
            // negative values, is checked after the sign is applied.
            if (whole > std::numeric_limits<int64_t>::max() / kScale + 1)
                return std::nullopt;
        } else if (fractionDigits < 4) {
            fraction = fraction * 10 + digit;
            ++fractionDigits;
        } else if (roundDigit < 0) {
            roundDigit = digit;
        } else if (digit != 0) {
            beyondNonZero = true;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    // Pads the fraction to four digits, so ".5" gives 5000.
    for (int i = fractionDigits; i < 4; ++i)
        fraction *= 10;
    Wide scaled = whole * kScale + fraction;
    // "0.00015" gives scaled 1 and round digit 5 with nothing beyond; 1 is odd, so the result is
    // 2. "0.00005" stays 0, and "0.000051" becomes 1 because a later digit is non-zero.
    if (roundDigit > 5 || (roundDigit == 5 && (beyondNonZero || scaled % 2 != 0)))
        ++scaled;
    if (negative)
        scaled = -scaled;
    if (scaled > std::numeric_limits<int64_t>::max() || scaled < std::numeric_limits<int64_t>::min())
        return std::nullopt;
    return fromScaled(static_cast<int64_t>(scaled));
}

std::string Decimal::toString() const
{
    // Zeros are stripped only when a point exists, so "100" keeps them. 12.5000 becomes "12.5" and
    // 3.0000 becomes "3".
    std::string text = toString(4);
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

std::string Decimal::toString(int decimals) const
{
    if (decimals < 0 || decimals > 4)
        throw std::invalid_argument("Decimal::toString: decimals must be 0 to 4");
    // The magnitude of any int64 fits an unsigned 64-bit number, with room for the rounding.
    const bool negative = m_scaled < 0;
    // Negating in unsigned arithmetic also covers the smallest int64, whose magnitude 2^63 has no
    // signed form.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(m_scaled) : static_cast<uint64_t>(m_scaled);
    // unit is 10^(4 - decimals), the scaled digits to drop. With 2 decimals, 2.5 is 25000 / 100 =
    // 250, printed as "2" and "50". With 0 decimals, -2.5 becomes (25000 + 5000) / 10000 = 3,
    // printed as "-3".
    uint64_t unit = 1;
    for (int i = decimals; i < 4; ++i)
        unit *= 10;
    // Half away from zero on the magnitude.
    magnitude = (magnitude + unit / 2) / unit;
    uint64_t divisor = 1;
    for (int i = 0; i < decimals; ++i)
        divisor *= 10;
    char digits[32];
    const char *end = std::to_chars(digits, digits + sizeof digits, magnitude / divisor).ptr;
    std::string text;
    text.reserve(static_cast<size_t>(end - digits) + 7);
    // A negative value that rounds to zero prints "0", not "-0".
    if (negative && magnitude != 0)
        text += '-';
    text.append(digits, static_cast<size_t>(end - digits));
    if (decimals > 0) {
        uint64_t fraction = magnitude % divisor;
        char frac[4];
        // The digits are filled from the last one back so leading zeros stay: a fraction of 5 with
        // 2 decimals gives "05".
        for (int i = decimals - 1; i >= 0; --i) {
            frac[i] = static_cast<char>('0' + static_cast<int>(fraction % 10));
            fraction /= 10;
        }
        text += '.';
        text.append(frac, static_cast<size_t>(decimals));
    }
    return text;
}

// Goes through unary minus, so the smallest int64 value throws std::overflow_error instead of
// wrapping.
Decimal Decimal::abs() const { return m_scaled < 0 ? -*this : *this; }

Decimal Decimal::operator-() const { return fromScaled(narrow(-static_cast<Wide>(m_scaled), "a negation")); }

Decimal operator+(Decimal a, Decimal b)
{
    return Decimal::fromScaled(narrow(static_cast<Wide>(a.m_scaled) + b.m_scaled, "an addition"));
}

Decimal operator-(Decimal a, Decimal b)
{
    return Decimal::fromScaled(narrow(static_cast<Wide>(a.m_scaled) - b.m_scaled, "a subtraction"));
}

Decimal operator*(Decimal a, Decimal b)
{
    const Wide product = static_cast<Wide>(a.m_scaled) * b.m_scaled;
    // Both factors carry the scale, so the product carries it twice and one division by kScale
    // removes the extra one. For example, 1.5 * 0.0003 is 15000 * 3 = 45000, and 4.5 rounds to
    // even 4, which is 0.0004.
    return Decimal::fromScaled(narrow(divideHalfEven(product, Decimal::kScale), "a multiplication"));
}

Decimal operator/(Decimal a, Decimal b)
{
    if (b.m_scaled == 0)
        throw std::domain_error("Decimal division by zero");
    // Scaling the numerator once more keeps the scale in the quotient. For example, 1 / 3 is
    // 100000000 / 30000 = 3333.33, giving 0.3333.
    Wide numerator = static_cast<Wide>(a.m_scaled) * Decimal::kScale;
    Wide denominator = b.m_scaled;
    // divideHalfEven needs a positive denominator, so both signs flip together.
    if (denominator < 0) {
        numerator = -numerator;
        denominator = -denominator;
    }
    return Decimal::fromScaled(narrow(divideHalfEven(numerator, denominator), "a division"));
}

int64_t Round(Decimal x)
{
    const int64_t t = x.scaled() / Decimal::kScale; // toward zero
    // dropped has the sign of x, so for a negative x it never reaches 5000 and the result stays t.
    // -2.5 gives t -2 and dropped -5000, hence -2; 2.5 gives 3.
    const int64_t dropped = x.scaled() - t * Decimal::kScale;
    // t is at most the int64 range divided by the scale, so t + 1 cannot overflow.
    return dropped >= Decimal::kScale / 2 ? t + 1 : t;
}

int64_t Round(double x)
{
    // NaN would make every comparison below false and slip past the range check, so it is refused
    // first.
    if (std::isnan(x))
        throw std::overflow_error("Amount to round is not a number");
    const double t = std::trunc(x);
    // x - t is exact: both share the exponent range of x.
    const double result = x - t >= 0.5 ? t + 1 : t;
    // The same whole range as a Decimal's, so both overloads refuse the same amounts.
    constexpr double limit = static_cast<double>(std::numeric_limits<int64_t>::max() / Decimal::kScale);
    // The range check runs after rounding, so the limit applies to the whole-lei result.
    if (result > limit || result < -limit)
        throw std::overflow_error("Amount too large to round to whole lei");
    return static_cast<int64_t>(result);
}

} // namespace kadrela::base
