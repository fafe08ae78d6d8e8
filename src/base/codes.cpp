/*
 * Validates Romanian taxpayer codes by their check digits, working only on the ASCII digits of the
 * text. checkCnp fills the sex and birth date before any validity test, so an invalid code can
 * still report them. validCnp keeps only that verdict, while ValidCUI and validIban stand alone.
 */
#include "base/codes.h"

#include <array>

namespace kadrela::base {

namespace {

bool allDigits(std::string_view text)
{
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

int digitAt(std::string_view text, size_t i) { return text[i] - '0'; }

std::optional<Date> cnpBirthDate(std::string_view text)
{
    if (text.size() < 7 || !allDigits(text.substr(0, 7)))
        return std::nullopt;
    const int first = digitAt(text, 0);
    // Only a first digit of 5 or 6 selects 2000; every other digit, 7, 8 and 9 included, gives
    // 1900, so "1850101" yields 01.01.1985.
    const int century = (first == 5 || first == 6) ? 2000 : 1900;
    const int year = century + digitAt(text, 1) * 10 + digitAt(text, 2);
    const int month = digitAt(text, 3) * 10 + digitAt(text, 4);
    const int day = digitAt(text, 5) * 10 + digitAt(text, 6);
    // fromYmd refuses impossible dates such as month 13 or 30 February, which leaves the result
    // empty.
    return Date::fromYmd(year, month, day);
}

} // namespace

CnpInfo checkCnp(std::string_view text, bool acceptEmpty)
{
    CnpInfo info;
    if (text.empty()) {
        info.valid = acceptEmpty;
        return info;
    }
    const char first = text.front();
    // Set before any check, so even a short or non-digit text gets a sex from its first character.
    info.sex = (first == '1' || first == '5' || first == '7' || first == '9') ? "masculin" : "feminin";
    info.birthDate = cnpBirthDate(text);
    if (text.size() != 13 || !allDigits(text))
        return info;
    if (first == '0' || first == '3' || first == '4')
        return info;
    if (!info.birthDate)
        return info;
    static constexpr std::array<int, 12> key = {2, 7, 9, 1, 4, 6, 3, 5, 8, 2, 7, 9};
    int sum = 0;
    for (size_t i = 0; i < key.size(); ++i)
        sum += digitAt(text, i) * key[i];
    // For a weighted sum of 261 the control is 261 mod 11 = 8.
    int control = sum % 11;
    if (control == 10)
        control = 1;
    info.valid = control == digitAt(text, 12);
    return info;
}

bool validCnp(std::string_view text, bool acceptEmpty) { return checkCnp(text, acceptEmpty).valid; }

bool ValidCUI(std::string_view text)
{
    if (text.size() < 3 || text.size() > 10 || !allDigits(text))
        return false;
    // For example "124" becomes "0000000124".
    const std::string padded = std::string(10 - text.size(), '0') + std::string(text);
    static constexpr std::array<int, 9> key = {7, 5, 3, 2, 1, 7, 5, 3, 2};
    int sum = 0;
    for (size_t i = 0; i < key.size(); ++i)
        sum += digitAt(padded, i) * key[i];
    // With "124" the weighted sum is 1*3 + 2*2 = 7; 70 mod 11 is 4 and mod 10 stays 4, equal to
    // the last digit, so it is valid. The mod 10 turns a remainder of 10 into 0.
    return sum * 10 % 11 % 10 == digitAt(padded, 9);
}

bool validIban(std::string_view text)
{
    std::string account;
    for (char c : text) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            account += c;
    }
    if (account.size() != 24 || account.compare(0, 2, "RO") != 0 || !allDigits(account.substr(2, 2)))
        return false;
    // The first four characters move to the end, and each letter then becomes two digits, A as 10
    // up to Z as 35, so "RO" reads as "2724".
    const std::string rearranged = account.substr(4) + account.substr(0, 4);
    std::string digits;
    for (const char c : rearranged) {
        if (c >= 'A' && c <= 'Z')
            digits += std::to_string(c - 'A' + 10);
        else
            digits += c;
    }
    int remainder = 0;
    size_t i = 0;
    // The long digit string is reduced mod 97 two digits at a time so the value stays within an
    // int; an odd last digit is folded in alone.
    for (; i + 1 < digits.size(); i += 2)
        remainder = (remainder * 100 + digitAt(digits, i) * 10 + digitAt(digits, i + 1)) % 97;
    if (i < digits.size())
        remainder = (remainder * 10 + digitAt(digits, i)) % 97;
    return remainder == 1;
}

} // namespace kadrela::base
