/*
 * Checks the conversions between numbers and text and the narrowing of doubles to smaller types,
 * mostly by tables of inputs and exact results. The two readers differ in strictness: ReadNumber
 * takes what number it finds at the start of a text and gives no value only on overflow, while
 * ReadWholeNumber accepts nothing but digits within a given range and names the fault. The
 * narrowing functions come as a To form that throws RuntimeError and a TryTo form that returns
 * false.
 */
#include "math/numtext.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>

#include "math/error.hpp"

namespace wireview {
namespace {

// A double is written with at most 15 significant digits, so 0.1 + 0.2 becomes 0.3. The exponent
// form starts where the whole part needs a 16th digit (1e15) and below 0.00001, and its exponent
// has at least two digits. Negative zero loses its sign.
TEST(NumberToTextTest, DoubleForms) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},
      {-0.0, "0"},
      {1.0, "1"},
      {90.0, "90"},
      {-1.0, "-1"},
      {0.1, "0.1"},
      {-0.11, "-0.11"},
      {static_cast<double>(0.1F), "0.100000001490116"},
      {1.0 / 3.0, "0.333333333333333"},
      {2.0 / 3.0, "0.666666666666667"},
      {0.1 + 0.2, "0.3"},
      {123456789012345.0, "123456789012345"},
      {999999999999999.0, "999999999999999"},
      {9999999999999999.0, "1E+16"},
      {1e15, "1E+15"},
      {-2.5e20, "-2.5E+20"},
      {0.00001, "0.00001"},
      {0.000012345, "0.000012345"},
      {0.000001, "1E-06"},
      {1.5e-7, "1.5E-07"},
      {1e-10, "1E-10"},
      {DBL_MAX, "1.79769313486232E+308"},
      {5e-324, "4.94065645841247E-324"},
      {12.5, "12.5"},
      {100.0, "100"},
  };
  for (auto [value, text] : cases) EXPECT_EQ(NumberToText(value), text) << value;
}

TEST(NumberToTextTest, FloatFormsUseSevenDigits) {
  const std::pair<float, const char*> cases[] = {
      {0.1F, "0.1"},
      {90.0F, "90"},
      {45.5F, "45.5"},
      {-0.0F, "0"},
      {1234567.0F, "1234567"},
      {12345678.0F, "1.234568E+07"},
      {1.0F / 3.0F, "0.3333333"},
      {3e-6F, "3E-06"},
  };
  // The value must stay a float here to choose the seven-digit form: 0.1F widened to double gives
  // 0.100000001490116 in the table above.
  for (auto [value, text] : cases) EXPECT_EQ(NumberToText(value), text) << value;
}

TEST(NumberToTextTest, NonFiniteValues) {
  EXPECT_EQ(NumberToText(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(NumberToText(-std::numeric_limits<double>::infinity()), "-inf");
  EXPECT_EQ(NumberToText(std::numeric_limits<double>::quiet_NaN()), "nan");
}

// Leading blanks are skipped and an unfinished exponent is dropped, so "1e+" reads as 1. A text
// with no number at its start reads as 0, not as no value.
TEST(ReadNumberTest, TheNumberAtTheStart) {
  const std::pair<const char*, double> cases[] = {
      {"12abc", 12},  {"", 0},     {"abc", 0},   {"  42", 42},       {"\t7", 7}, {"-3.5x", -3.5},
      {"+7", 7},      {".5", 0.5}, {"5.", 5},    {"-", 0},           {".", 0},   {"-.", 0},
      {"1e3", 1000},  {"1e", 1},   {"1e+", 1},   {"2.5E-4", 2.5e-4}, {"1,5", 1}, {"0x10", 0},
      {"45.5", 45.5}, {"1 2", 1},  {"0.1", 0.1}, {"- 3", 0},         {"007", 7}, {"1e-400", 0},
  };
  for (auto [text, value] : cases) {
    const auto read = ReadNumber(text);
    ASSERT_TRUE(read.has_value()) << text;
    EXPECT_EQ(*read, value) << text;
  }
}

TEST(ReadNumberTest, UnderflowKeepsTheSignAndOverflowGivesNoValue) {
  const auto negative_tiny = ReadNumber("-1e-400");
  ASSERT_TRUE(negative_tiny.has_value());
  EXPECT_EQ(*negative_tiny, 0.0);
  // -0.0 compares equal to 0.0, so only the sign bit shows that the minus was kept.
  EXPECT_TRUE(std::signbit(*negative_tiny));
  EXPECT_EQ(ReadNumber("0." + std::string(400, '0') + "1"), 0.0);
  EXPECT_EQ(ReadNumber("4.9e-324"), 5e-324);

  EXPECT_FALSE(ReadNumber("1e400").has_value());
  EXPECT_FALSE(ReadNumber("-1e309").has_value());
  EXPECT_FALSE(ReadNumber("1" + std::string(400, '0')).has_value());
  EXPECT_FALSE(ReadNumber("1e99999999999999999999").has_value());
  EXPECT_EQ(ReadNumber("1.7976931348623157e308"), DBL_MAX);
}

TEST(ReadNumberTest, MillionDigitRepliesStillTellOverflowFromUnderflow) {
  // The digits shift the magnitude by over a million places, the exponent by
  // ten million the other way: what decides is their sum.
  const std::string zeros(1100000, '0');
  // 1100000 - 9999999 puts the magnitude near 10^-8899999, which underflows to 0.
  EXPECT_EQ(ReadNumber("1" + zeros + "e-9999999"), 0.0);
  EXPECT_FALSE(ReadNumber("0." + zeros + "1e+9999999").has_value());
  // A negative exponent can still overflow: 1100000 - 1000000 leaves 10^100000.
  EXPECT_FALSE(ReadNumber("1" + zeros + "e-1000000").has_value());
  EXPECT_EQ(ReadNumber("0." + zeros + "1e+1000000"), 0.0);
}

// One reader of the whole numbers a script, a size and a thread count are
// written in: digits only, and which of the three faults a text has.
TEST(ReadWholeNumberTest, DigitsOnlyWithinTheRange) {
  using F = WholeNumberFault;
  const struct {
    std::string_view text;
    std::optional<long> value;
    F fault;
  } cases[] = {
      {"12", 12, F::Missing},
      {"0", 0, F::Missing},
      {"00016", 16, F::Missing},
      {"65535", 65535, F::Missing},
      {"", std::nullopt, F::Missing},
      {"+1", std::nullopt, F::Malformed},
      {"-1", std::nullopt, F::Malformed},
      {"1.5", std::nullopt, F::Malformed},
      {" 1", std::nullopt, F::Malformed},
      {"1e3", std::nullopt, F::Malformed},
      {"65536", std::nullopt, F::OutOfRange},
      {"99999999999999999999999999999999", std::nullopt, F::OutOfRange},
  };
  for (const auto& c : cases) {
    const WholeNumberRead read = ReadWholeNumber(c.text, 0, 65535);
    EXPECT_EQ(read.value, c.value) << c.text;
    // The fault has meaning only when there is no value, so the Missing in the rows with a value
    // is not compared.
    if (!c.value) {
      EXPECT_EQ(read.fault, c.fault) << c.text;
    }
  }
  EXPECT_EQ(ReadWholeNumber("0", 1, 10).fault, F::OutOfRange);
}

// The range is checked after rounding: 32767.5 ties to 32768 and is refused, while -32768.5 ties
// to -32768 and fits.
TEST(CheckedConversionTest, Int16RoundsTiesToEven) {
  const std::pair<double, int> cases[] = {{2.5, 2},         {3.5, 4},           {-2.5, -2},
                                          {118.067, 118},   {201.5, 202},       {200.5, 200},
                                          {32767.4, 32767}, {-32768.5, -32768}, {-0.4, 0}};
  for (auto [value, expected] : cases) EXPECT_EQ(ToInt16(value), expected) << value;
  for (double bad : {32767.5, -32768.6, 1e10, std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    EXPECT_THROW(ToInt16(bad), RuntimeError) << bad;
    // A failed try must leave the target as it was, so it starts from a value that can be
    // recognised.
    std::int16_t kept = 7;
    EXPECT_FALSE(TryToInt16(bad, kept));
    EXPECT_EQ(kept, 7);
  }
}

TEST(CheckedConversionTest, UInt8AndFloat) {
  EXPECT_EQ(ToUInt8(254.5), 254);
  EXPECT_EQ(ToUInt8(127.5), 128);
  EXPECT_EQ(ToUInt8(-0.4), 0);
  // 255.5 ties to 256, the even neighbour, which is one too many for a byte; -0.6 rounds to -1.
  EXPECT_THROW(ToUInt8(255.5), RuntimeError);
  EXPECT_THROW(ToUInt8(-0.6), RuntimeError);

  float f = 1.0F;
  EXPECT_TRUE(TryToFloat(0.1, f));
  EXPECT_EQ(f, 0.1F);
  EXPECT_TRUE(TryToFloat(3.4028235e38, f));  // rounds down to the largest float
  EXPECT_EQ(f, FLT_MAX);
  // Set back from FLT_MAX, so that the check after the two failures proves neither wrote to it.
  f = 1.0F;
  EXPECT_FALSE(TryToFloat(3.5e38, f));
  EXPECT_FALSE(TryToFloat(-1e300, f));
  EXPECT_EQ(f, 1.0F);
  // Too small for a float is no failure, unlike too large: the result is 0.
  EXPECT_TRUE(TryToFloat(1e-50, f));
  EXPECT_EQ(f, 0.0F);
}

}  // namespace
}  // namespace wireview
