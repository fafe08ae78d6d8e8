/*
 * Spells a whole amount in Romanian words with no spaces. inWords reduces the text to digits and
 * left-pads it to groups of three. spellGroup spells each group, and the scale word after it is
 * chosen by how many groups remain. Groups of 000 add nothing, so 1000000 gives "unamilioane". A
 * final "una" becomes "unu" and a final "doua" becomes "doi", so 1 gives "unu" and 21 gives
 * "douazecisiunu".
 */
#include "base/words.h"

#include "base/text.h"

#include <array>
#include <stdexcept>

namespace kadrela::base {

namespace {

constexpr std::array<const char *, 10> kDigits = {"zero", "una", "doua", "trei", "patru",
                                                  "cinci", "sase", "sapte", "opt", "noua"};

// Spells hundreds h, tens t and units u (each 0 to 9) with no separators. For example, 2,3,4 gives
// "douasutetreizecisipatru". 0,0,0 gives an empty string, which the caller uses to skip the group.
std::string spellGroup(int h, int t, int u)
{
    std::string out;
    if (h == 1)
        out += "unasuta";
    else if (h >= 2)
        out += std::string(kDigits[static_cast<size_t>(h)]) + "sute";
    const int v = t * 10 + u;
    if (v >= 1 && v <= 9)
        out += kDigits[static_cast<size_t>(v)];
    else if (v == 10)
        out += "zece";
    else if (v == 11)
        out += "unsprezece";
    else if (v == 12)
        out += "doisprezece";
    else if (v >= 13 && v <= 19)
        out += std::string(kDigits[static_cast<size_t>(u)]) + "sprezece";
    else if (v >= 20) {
        out += std::string(kDigits[static_cast<size_t>(t)]) + "zeci";
        if (u != 0)
            out += std::string("si") + kDigits[static_cast<size_t>(u)];
    }
    return out;
}

bool endsWith(const std::string &text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

std::string inWords(std::string_view amount)
{
    std::string text;
    for (const char c : trim(amount))
        if (c != ',')
            text += c;
    if (text.empty())
        text = "0";
    if (text.front() == '.')
        text.insert(text.begin(), '0');
    if (const size_t point = text.find('.'); point != std::string::npos)
        text.erase(point);
    for (const char c : text)
        if (c < '0' || c > '9')
            throw std::invalid_argument("Amount cannot be written in words: " + std::string(amount));
    while (text.size() > 1 && text.front() == '0')
        text.erase(text.begin());
    if (text.size() > 12)
        throw std::invalid_argument("Amount too large to be written in words: " + std::string(amount));
    // Left-pads to a multiple of three so each group of three lines up: "1234" becomes "001234".
    while (text.size() % 3 != 0)
        text.insert(text.begin(), '0');

    static constexpr std::array<const char *, 5> kScale = {"", "", "mii", "milioane", "miliarde"};
    std::string result;
    const size_t groups = text.size() / 3;
    for (size_t g = 0; g < groups; ++g) {
        // toGo indexes kScale: 1 for the last group (no word) up to 4 for the leading group of a
        // 12-digit amount. The 12-digit limit above keeps it within the array.
        const size_t toGo = groups - g;
        const std::string words = spellGroup(text[g * 3] - '0', text[g * 3 + 1] - '0', text[g * 3 + 2] - '0');
        if (words.empty())
            continue;
        result += words;
        result += kScale[toGo];
    }
    if (result.empty())
        return "zero";
    if (endsWith(result, "una"))
        result.replace(result.size() - 3, 3, "unu");
    else if (result.size() > 3 && endsWith(result, "doua"))
        result.replace(result.size() - 4, 4, "doi");
    return result;
}

} // namespace kadrela::base
