/*
 * Checks Value's display text for each type, conversions from text to numbers, dates and booleans,
 * and equality, which needs both the same type and the same value. A copied text value shares its
 * characters with the original.
 */
#include "engine/error.h"
#include "engine/value.h"

#include <gtest/gtest.h>

using kadrela::base::Date;
using kadrela::engine::Error;
using kadrela::engine::Value;

TEST(Value, DisplayTextOfEachType)
{
    EXPECT_EQ(Value().asText(), "");
    EXPECT_EQ(Value::text("Şcoală").asText(), "Şcoală");
    EXPECT_EQ(Value::number(12).asText(), "12");
    EXPECT_EQ(Value::number(-3.25).asText(), "-3.25");
    // No rounding for display: 0.1+0.2 shows all seventeen significant digits it needs.
    EXPECT_EQ(Value::number(0.1 + 0.2).asText(), "0.30000000000000004");
    EXPECT_EQ(Value::number(1e20).asText(), "100000000000000000000");
    // Negative zero displays without a sign.
    EXPECT_EQ(Value::number(-0.0).asText(), "0");
    EXPECT_EQ(Value::date(*Date::fromYmd(2013, 1, 5)).asText(), "05.01.2013");
    EXPECT_EQ(Value::boolean(true).asText(), "True");
}

TEST(Value, ConversionsBetweenTypes)
{
    EXPECT_EQ(Value::text(" 12.5 ").asNumber(), 12.5);
    // Text that is not wholly a number gives 0 rather than an error.
    EXPECT_EQ(Value::text("12a").asNumber(), 0);
    EXPECT_EQ(Value::text("05.01.2013").asDate(), *Date::fromYmd(2013, 1, 5));
    EXPECT_EQ(Value::text("20130105").asDate(), *Date::fromYmd(2013, 1, 5));
    // Unlike numbers, dates that cannot be read and NULL throw.
    EXPECT_THROW(Value::text("5 ianuarie").asDate(), Error);
    EXPECT_THROW(Value().asDate(), Error);
    EXPECT_TRUE(Value::text("da").asBoolean());
    EXPECT_FALSE(Value::text("NU").asBoolean());
}

TEST(Value, EqualityNeedsSameTypeAndValue)
{
    EXPECT_EQ(Value::text("A"), Value::text(std::string("A")));
    EXPECT_NE(Value::text("1"), Value::number(1));
    EXPECT_EQ(Value(), Value());
    // Text built from a null pointer equals the empty text.
    EXPECT_EQ(Value::text(""), Value::text(std::shared_ptr<const std::string>()));
    Value copy = Value::text("Impozit pe cladiri");
    Value other = copy;
    EXPECT_EQ(other.textView().data(), copy.textView().data()); // shared, not copied
}
