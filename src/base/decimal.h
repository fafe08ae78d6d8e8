#pragma once
// Exact fixed-point numbers with four decimals, for money computations: an int64 holding
// the value times 10000. Sums and differences are exact; products and quotients are
// rounded to four decimals with ties to even. Whole lei come from Round() below.
// Arithmetic that leaves the int64 range throws std::overflow_error; dividing by zero
// throws std::domain_error.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kadrela::base {

class Decimal {
public:
    static constexpr int64_t kScale = 10000;

    constexpr Decimal() = default;

    static constexpr Decimal fromInt(int64_t whole) { return fromScaled(whole * kScale); }
    static constexpr Decimal fromScaled(int64_t scaled)
    {
        Decimal d;
        d.m_scaled = scaled;
        return d;
    }
    // The Decimal nearest to the binary value (ties to even). Throws std::overflow_error
    // for NaN, infinities and values beyond the range.
    static Decimal fromDouble(double value);
    // "-1234.5678", "12", ".5", "+3.", "1,234.50" ("," is the thousands separator, accepted
    // only between groups of three digits, so "1,5" is refused); blanks around the number
    // are allowed. More than four decimals are rounded
    // to four with ties to even. Empty for anything that is not such a number or is out
    // of range.
    static std::optional<Decimal> fromString(std::string_view text);

    constexpr int64_t scaled() const { return m_scaled; }
    double toDouble() const { return static_cast<double>(m_scaled) / kScale; }
    // The shortest text: no trailing zeros, no point for whole numbers ("12.5", "-3").
    std::string toString() const;
    // Exactly `decimals` (0..4) decimals, the dropped digits rounded half away from zero
    // as the dBase number fields store them ("2.50", "-3").
    std::string toString(int decimals) const;

    constexpr bool isZero() const { return m_scaled == 0; }
    constexpr bool isNegative() const { return m_scaled < 0; }
    Decimal abs() const;
    // The whole part toward zero (2.7 -> 2, -2.7 -> -2).
    Decimal truncated() const { return fromScaled(m_scaled / kScale * kScale); }

    Decimal operator-() const;
    friend Decimal operator+(Decimal a, Decimal b);
    friend Decimal operator-(Decimal a, Decimal b);
    friend Decimal operator*(Decimal a, Decimal b);
    friend Decimal operator/(Decimal a, Decimal b);
    Decimal &operator+=(Decimal o) { return *this = *this + o; }
    Decimal &operator-=(Decimal o) { return *this = *this - o; }
    Decimal &operator*=(Decimal o) { return *this = *this * o; }
    Decimal &operator/=(Decimal o) { return *this = *this / o; }

    friend constexpr auto operator<=>(const Decimal &, const Decimal &) = default;
    friend constexpr bool operator==(const Decimal &, const Decimal &) = default;

private:
    int64_t m_scaled = 0;
};

// The money rounding rule: t = x truncated toward zero; t + 1 when x - t >= 0.5, else t.
// So 2.5 -> 3, 2.49 -> 2, -2.5 -> -2, -2.7 -> -2 (negative amounts are only truncated).
// Whole lei in 64 bits: a town's largest amounts (ten digits) round without a limit of
// their own. A double beyond the range of whole numbers a Decimal holds, or NaN, throws
// std::overflow_error.
int64_t Round(Decimal x);
int64_t Round(double x);

} // namespace kadrela::base
