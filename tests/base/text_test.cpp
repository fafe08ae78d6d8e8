/*
 * Tests the text helpers: conversion between UTF-8 and code page 1250, uppercasing and
 * alphabetical ordering of Romanian text, whitespace squeezing and word splitting, joining filter
 * expressions, flattening memo text, and SQL string quoting. Each test checks fixed inputs against
 * fixed outputs, and the code page tests also convert text there and back.
 */
#include "base/cp1250.h"
#include "base/sql_quote.h"
#include "base/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace kadrela::base;

namespace {

TEST(Cp1250Test, EveryRomanianLetterRoundTrips)
{
    struct Case {
        const char *utf8;
        unsigned char byte;
    };
    const Case cases[] = {
        {"ă", 0xE3}, {"Ă", 0xC3}, {"â", 0xE2}, {"Â", 0xC2}, {"î", 0xEE},
        {"Î", 0xCE}, {"ş", 0xBA}, {"Ş", 0xAA}, {"ţ", 0xFE}, {"Ţ", 0xDE},
    };
    for (const auto &c : cases) {
        // Each Romanian letter must become exactly one byte, the byte listed with it, and convert
        // back to the same UTF-8.
        const std::string encoded = utf8ToCp1250(c.utf8);
        ASSERT_EQ(encoded.size(), 1u) << c.utf8;
        EXPECT_EQ(static_cast<unsigned char>(encoded[0]), c.byte) << c.utf8;
        EXPECT_EQ(cp1250ToUtf8(encoded), c.utf8);
    }
}

TEST(Cp1250Test, CommaBelowIsStoredAsCedilla)
{
    // Comma-below letters are encoded as the cedilla letters, so decoding gives the cedilla forms
    // and both spellings produce the same bytes.
    EXPECT_EQ(cp1250ToUtf8(utf8ToCp1250("ș ț Ș Ț")), "ş ţ Ş Ţ");
    EXPECT_EQ(utf8ToCp1250("Ștefan Țăran"), utf8ToCp1250("Ştefan Ţăran"));
}

TEST(Cp1250Test, WholeCodePageRoundTripsAndUnknownsBecomeQuestionMarks)
{
    std::string all;
    // Every byte from 1 upward goes round trip except the five skipped. As 0x81 shows next, such a
    // byte decodes to "?" and so cannot come back.
    for (int b = 1; b < 256; ++b)
        if (b != 0x81 && b != 0x83 && b != 0x88 && b != 0x90 && b != 0x98)
            all += static_cast<char>(b);
    EXPECT_EQ(utf8ToCp1250(cp1250ToUtf8(all)), all);
    EXPECT_EQ(cp1250ToUtf8("a\x81z"), "a?z");
    // € has a byte in the code page; ☺ and ж do not, so each becomes a single "?".
    EXPECT_EQ(utf8ToCp1250("€ 5 ☺ ж"), "\x80 5 ? ?");
    EXPECT_EQ(utf8ToCp1250("x\xC3"), "x?");        // truncated sequence
    // Each byte of an invalid or overlong sequence becomes its own "?" rather than being decoded.
    EXPECT_EQ(utf8ToCp1250("\xC0\xAF"), "??");     // overlong encoding of '/'
    // An embedded zero byte is kept; the input is not cut short at it.
    EXPECT_EQ(utf8ToCp1250(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(TextTest, UpperCaseOfRomanianText)
{
    EXPECT_EQ(upperRomanian("ăâîşșţț aBc"), "ĂÂÎŞȘŢȚ ABC");
    EXPECT_EQ(upperRomanian("ştefan cel mare 12/b"), "ŞTEFAN CEL MARE 12/B");
    // Non-Romanian letters are uppercased too, but ß, which has no single uppercase letter here,
    // stays as it is.
    EXPECT_EQ(upperRomanian("éöőłźžčß"), "ÉÖŐŁŹŽČß");
    EXPECT_EQ(upperRomanian("ĂÂÎ"), "ĂÂÎ");
}

TEST(TextTest, RomanianAlphabeticalOrder)
{
    // Every pair in this list is in order; the sort of a shuffled copy must give it back.
    const std::vector<std::string> ordered = {
        "1 Mai", "Abac", "abacă", "Abacă", "Ăbac", "Âbac", "Bac", "Iepure", "Îepure", "Jder", "Sac", "sat",
        "Şa", "Ştefan", "Tei", "Ţară", "Ţarc", "Ursu", "Zorilor",
    };
    for (size_t i = 0; i + 1 < ordered.size(); ++i) {
        EXPECT_LT(compareRomanian(ordered[i], ordered[i + 1]), 0) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_GT(compareRomanian(ordered[i + 1], ordered[i]), 0) << ordered[i + 1] << " > " << ordered[i];
    }
    std::vector<std::string> shuffled(ordered.rbegin(), ordered.rend());
    // Reversing and then rotating by 7 gives an order that is neither sorted nor reversed, so the
    // sort must really reorder it.
    std::rotate(shuffled.begin(), shuffled.begin() + 7, shuffled.end());
    std::sort(shuffled.begin(), shuffled.end(), RomanianLess{});
    EXPECT_EQ(shuffled, ordered);

    // Case matters only when the letters are equal; "sz" follows "Şa" never.
    EXPECT_LT(compareRomanian("ana", "ANB"), 0);
    // S comes before Ş whatever letters follow, so "Sz" sorts before "şa".
    EXPECT_LT(compareRomanian("Sz", "şa"), 0);
    EXPECT_LT(compareRomanian("ţ", "u"), 0);
    EXPECT_LT(compareRomanian("Ion", "Ionescu"), 0);
    // Comma-below and cedilla spellings compare equal.
    EXPECT_EQ(compareRomanian("Ştefan", "Ștefan"), 0);
    EXPECT_EQ(compareRomanian("", ""), 0);
}

TEST(TextTest, SqueezeAndTrim)
{
    struct Case {
        const char *in, *squeezed;
    };
    const Case cases[] = {
        {"  Popescu   Ion  ", "Popescu Ion"}, {"", ""}, {"   ", ""}, {"a", "a"}, {"\tA  B\r\n", "A B"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Squeeze(c.in), c.squeezed) << c.in;
    EXPECT_EQ(trimRight("  ab \t "), "  ab");
    EXPECT_EQ(trim("  ab c "), "ab c");
}

TEST(TextTest, Words)
{
    EXPECT_EQ(firstWord("Popescu Ion Vasile"), "Popescu");
    EXPECT_EQ(restAfterFirstWord("Popescu  Ion Vasile "), "Ion Vasile");
    EXPECT_EQ(firstWord("Popescu"), "Popescu");
    EXPECT_EQ(restAfterFirstWord("Popescu"), "");
    // A leading space makes the first word empty, and the rest is then everything after that
    // space, trimmed.
    EXPECT_EQ(firstWord(" Ion"), "");
    EXPECT_EQ(restAfterFirstWord(" Ion"), "Ion");
}

TEST(TextTest, JoinFilterAndMemoText)
{
    // Adjacent parenthesised terms are joined with " AND " and the outer spaces are trimmed; text
    // already joined is left as it is.
    EXPECT_EQ(joinFilter(" (ROL='12')(NUMEP='ION*') "), "(ROL='12') AND (NUMEP='ION*')");
    EXPECT_EQ(joinFilter("(A=1)(B=2)(C=3)"), "(A=1) AND (B=2) AND (C=3)");
    EXPECT_EQ(joinFilter("(A=1) AND (B=2)"), "(A=1) AND (B=2)");
    // Line breaks are removed without putting a space in their place.
    EXPECT_EQ(memoText("Str. Mare\r\nnr. 5\nbl. 2\r"), "Str. Marenr. 5bl. 2");
    EXPECT_EQ(memoText(std::vector<std::string>{"a ", "b", ""}), "a b");
}

TEST(SqlQuoteTest, QuotesAreDoubledSoTheValueStaysOneValue)
{
    EXPECT_EQ(quoteSql("Ion"), "\"Ion\"");
    EXPECT_EQ(quoteSql("SC \"Ana\" SRL"), "\"SC \"\"Ana\"\" SRL\"");
    EXPECT_EQ(quoteSql(""), "\"\"");
    // Doubling every quote keeps the injected OR inside the one quoted value.
    EXPECT_EQ(quoteSql("a\" OR \"1\"=\"1"), "\"a\"\" OR \"\"1\"\"=\"\"1\"");
}

} // namespace
