/*
 * Checks that a trace line is the direction word, then each byte as two lower-case hex digits
 * separated by spaces, and only the word when there are no bytes.
 */
#include "device/trace.h"

#include <gtest/gtest.h>

namespace touch {
namespace {

TEST(TraceTest, FormatsEachByteAsTwoLowerCaseHexDigits) {
  const uint8_t out[] = {0x02, 0x00, 0x93, 0xAB};
  const uint8_t in[] = {0x04, 0x0F};
  EXPECT_EQ(FormatTraceLine(ReportDirection::kOut, out, sizeof out), "OUT 02 00 93 ab");
  EXPECT_EQ(FormatTraceLine(ReportDirection::kIn, in, sizeof in), "IN 04 0f");
  EXPECT_EQ(FormatTraceLine(ReportDirection::kIn, in, 0), "IN");
}

}  // namespace
}  // namespace touch
