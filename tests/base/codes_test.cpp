/*
 * Tests the personal-code, tax-code and account checks, the spelling of whole amounts in words and
 * the tax-group lookup from these headers against tables of inputs and expected results. Each test
 * walks a local array of cases and tags every failed expectation with its input, so a failing row
 * names itself. Nothing is shared between tests, so they run in any order.
 */
#include "base/codes.h"
#include "base/groups.h"
#include "base/words.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kadrela::base;

namespace {

TEST(CnpTest, ChecksDigitsBirthDateAndControl)
{
    // Sex and birth date are expected even for invalid codes whenever the date part reads, so
    // checkCnp reports them apart from its verdict.
    struct Case {
        const char *cnp;
        bool valid;
        const char *sex;
        const char *birth; // "" when none
    };
    const Case cases[] = {
        {"1800101221144", true, "masculin", "01.01.1980"},
        {"2600229400011", true, "feminin", "29.02.1960"},  // leap year
        {"5000229400019", true, "masculin", "29.02.2000"}, // 5 and 6: born from 2000 on
        {"6101010400002", true, "feminin", "10.10.2010"},
        {"7900229400011", false, "masculin", ""},          // 29.02.1990 does not exist
        {"1900229400019", false, "masculin", ""},
        {"8000229400014", false, "feminin", ""},           // 8: century 1900, 1900 is no leap year
        {"1800101220021", true, "masculin", "01.01.1980"}, // remainder 10 counts as control 1
        {"3130505123451", false, "feminin", "05.05.1913"}, // 3 and 4 refused, control digit right
        {"4130505123451", false, "feminin", "05.05.1913"},
        {"1800101221145", false, "masculin", "01.01.1980"}, // wrong control digit
        {"180010122114", false, "masculin", "01.01.1980"},  // 12 digits
        {"18001012211440", false, "masculin", "01.01.1980"},
        {"180010122114A", false, "masculin", "01.01.1980"},
        {"0800101221144", false, "feminin", "01.01.1980"},
        {"1801301221144", false, "masculin", ""}, // month 13
    };
    // checkCnp and validCnp are checked on the same row so their verdicts cannot drift apart; an
    // absent birth date is compared as "".
    for (const auto &c : cases) {
        const CnpInfo info = checkCnp(c.cnp);
        EXPECT_EQ(info.valid, c.valid) << c.cnp;
        EXPECT_EQ(validCnp(c.cnp), c.valid) << c.cnp;
        EXPECT_EQ(info.sex, c.sex) << c.cnp;
        EXPECT_EQ(info.birthDate ? info.birthDate->toString() : "", c.birth) << c.cnp;
    }
}

TEST(CnpTest, EmptyCodeFollowsTheFieldsChoice)
{
    // Without the second argument an empty code fails; passing true lets the empty code through,
    // and a valid filled code still passes with it.
    EXPECT_FALSE(validCnp(""));
    EXPECT_TRUE(validCnp("", true));
    EXPECT_TRUE(validCnp("1800101221144", true));
}

TEST(CuiTest, ControlDigitAndLength)
{
    struct Case {
        const char *cui;
        bool valid;
    };
    // The rows probe both ends of the accepted length: two and eleven characters fail while three
    // and ten pass. A prefix, a space inside or an empty code fails.
    const Case cases[] = {
        {"18547290", true},     {"143998407", true},  {"19", false}, // 2 characters
        {"000", true},          {"0000000000", true},                // control 0, sum 0
        {"18547291", false},    {"00018547290", false},              // 11 characters
        {"RO18547290", false},  {"1854 290", false},  {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ValidCUI(c.cui), c.valid) << c.cui;
}

TEST(IbanTest, Mod97CheckOnTheNormalisedAccount)
{
    struct Case {
        const char *iban;
        bool valid;
    };
    // Lower case, spaces and hyphens are dropped before the check, so all three spellings of one
    // account pass. A changed country code, letters in the check digits, or a missing character
    // fail.
    const Case cases[] = {
        {"RO49RNCB0082044876840001", true},
        {"ro49 rncb 0082 0448 7684 0001", true}, // lower case with spaces
        {"RO49-RNCB-0082-0448-7684-0001", true},
        {"RO40TREZ2165069XXX005397", true},
        {"RO48RNCB0082044876840001", false},     // wrong check digits
        {"RO49RNCB0082044876840010", false},     // swapped digits
        {"DE49RNCB0082044876840001", false},
        {"ROXXRNCB0082044876840001", false},
        {"RO49RNCB008204487684000", false},      // 23 characters
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(validIban(c.iban), c.valid) << c.iban;
}

TEST(InWordsTest, SpellsWholeLei)
{
    struct Case {
        const char *amount, *words;
    };
    // Words are joined with no spaces. Commas are thousands separators. Fractions are dropped, not
    // rounded, so 17.99 gives saptesprezece. Leading zeros are ignored, and an empty or
    // fraction-only amount reads as zero. Twelve nines is the largest amount shown spelt.
    const Case cases[] = {
        {"1", "unu"},
        {"2", "doi"},
        {"12", "doisprezece"},
        {"21", "douazecisiunu"},
        {"22", "douazecisidoi"},
        {"11", "unsprezece"},
        {"100", "unasuta"},
        {"1000", "unamii"},
        {"1001", "unamiiunu"},
        {"2350", "douamiitreisutecincizeci"},
        {"0", "zero"},
        {"1,234", "unamiidouasutetreizecisipatru"},
        {".5", "zero"},
        {"", "zero"},
        {"17.99", "saptesprezece"},
        {"10", "zece"},
        {"16", "sasesprezece"},
        {"90", "nouazeci"},
        {"200", "douasute"},
        {"1000002", "unamilioanedoi"},
        {"2000000000", "douamiliarde"},
        {"999999999999",
         "nouasutenouazecisinouamiliardenouasutenouazecisinouamilioanenouasutenouazecisinouamiinouasutenouazecisinoua"},
        {"000012", "doisprezece"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inWords(c.amount), c.words) << c.amount;
}

TEST(InWordsTest, RefusesWhatItCannotSpell)
{
    // A sign, a stray letter, thirteen digits (past the largest amount above) and a space used as
    // separator each throw std::invalid_argument.
    for (const char *bad : {"-5", "12a", "1000000000000", "1 000"})
        EXPECT_THROW(inWords(bad), std::invalid_argument) << bad;
}

TEST(GroupIndexTest, TaxGroupsByPositionOthersFive)
{
    struct Case {
        const char *group;
        int index;
    };
    // The four tax groups match regardless of case and trailing spaces and get 1 to 4 in that
    // order; anything else, extra words or an empty name included, is group 5.
    const Case cases[] = {
        {"Impozit pe cladiri", 1},
        {"IMPOZIT PE TEREN INTRAVILAN", 2},
        {"impozit pe teren extravilan", 3},
        {"Impozit pe mijloace de transport   ", 4},
        {"Alte taxe", 5},
        {"Iluminat", 5},
        {"Impozit pe cladiri x", 5},
        {"", 5},
    };
    for (const auto &c : cases)
        EXPECT_EQ(groupIndex(c.group), c.index) << c.group;
}

} // namespace
