/*
 * Checks StrToInt against a table of texts it must accept with their int32 values, and a list of
 * texts it must reject by throwing a ConversionError that carries both the text and a quoted
 * message.
 */
#include "model/text_number.h"

#include <gtest/gtest.h>

namespace touch {
namespace {

TEST(StrToInt, AcceptsDecimalAndHexadecimalForms) {
  // A hex form is an optional sign and then a $, x or 0x prefix in either case. Hex digits fill 32
  // bits as two's complement, so $FFFFFFFF gives -1 and $80000000 gives INT32_MIN, while a decimal
  // value must fit the int32 range.
  const std::pair<const char*, int32_t> accepted[] = {
      {"0", 0},
      {"42", 42},
      {"  42", 42},
      {"+7", 7},
      {" -5", -5},
      {"007", 7},
      {"$1F", 0x1F},
      {"x1F", 0x1F},
      {"X1f", 0x1F},
      {"0x1F", 0x1F},
      {"0X1f", 0x1F},
      {"-$10", -16},
      {"-0x5", -5},
      {"+x10", 16},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"0x000000001", 1},
      {"-0", 0},
  };
  for (auto [text, value] : accepted) EXPECT_EQ(StrToInt(text), value) << '"' << text << '"';
}

TEST(StrToInt, RejectsEverythingElseQuotingTheText) {
  // A trailing space, a tab, a second sign, a bare prefix, a value one past either end of the
  // range or a non-ASCII digit must each be rejected.
  const char* rejected[] = {"",           " ",           "5 ",         "1e3",  "0x",   "$",
                            "x",          "-",           "+",          "--5",  "+-5",  "- 5",
                            "5-",         "1.5",         "0x1G",       "12a",  "$ 1F", "\t5",
                            "2147483648", "-2147483649", "$100000000", "0xx1", "٣"};
  for (const char* text : rejected) {
    try {
      StrToInt(text);
      // Reached only when StrToInt returned instead of throwing.
      ADD_FAILURE() << "accepted \"" << text << '"';
    } catch (const ConversionError& error) {
      EXPECT_EQ(error.what(), "'" + std::string(text) + "' is not a valid integer value");
      EXPECT_EQ(error.text(), text);
    }
  }
}

}  // namespace
}  // namespace touch
