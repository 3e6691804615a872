// The simulated digitizer's descriptor and reports, byte for byte.
#include "device/sim/sim_digitizer.h"

#include <gtest/gtest.h>

#include "device/hid_descriptor.h"

namespace touch::sim {
namespace {

// The descriptor must parse as exactly one top-level collection, and its input length must match
// the touch report that DigitizerFrame builds; report id 1 carries touches and id 2 is the feature
// that DigitizerFeature answers below.
TEST(SimDigitizer, DescriptorIsOneTouchScreenWithTheReportsItSends) {
  const std::vector<TopLevelCollection> c = ParseReportDescriptor(DigitizerReportDescriptor());
  ASSERT_EQ(c.size(), 1U);
  EXPECT_EQ(c[0].usagePage, 0x0D);  // digitizer
  EXPECT_EQ(c[0].usage, 0x04);      // touch screen
  EXPECT_EQ(c[0].reportIds, (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(c[0].lengths.input, kDigitizerTouchReportBytes);
  EXPECT_EQ(c[0].lengths.feature, 2);
  EXPECT_EQ(c[0].lengths.output, 0);
}

TEST(SimDigitizer, FrameCarriesEachContactAndTheCountOnlyInTheFirst) {
  const auto reports = DigitizerFrame({{.id = 3, .down = true, .x = 0x0123, .y = 0x0456},
                                       {.id = 7, .down = false, .x = 4095, .y = 0}});
  ASSERT_EQ(reports.size(), 2U);
  // The first contact traced: report id 1, down flag 1, contact id 3, x 0x0123 little-endian as 23
  // 01, y 0x0456 as 56 04, then the contact count 2. The second report carries 0 in that last
  // byte.
  EXPECT_EQ(reports[0], (std::vector<uint8_t>{1, 1, 3, 0x23, 0x01, 0x56, 0x04, 2}));
  EXPECT_EQ(reports[1], (std::vector<uint8_t>{1, 0, 7, 0xFF, 0x0F, 0x00, 0x00, 0}));
  EXPECT_TRUE(DigitizerFrame({}).empty());
}

TEST(SimDigitizer, AnswersOnlyTheContactCountMaximum) {
  EXPECT_EQ(DigitizerFeature(2), (std::vector<uint8_t>{2, kDigitizerContacts}));
  EXPECT_FALSE(DigitizerFeature(1).has_value());
  EXPECT_FALSE(DigitizerFeature(0x52).has_value());
}

}  // namespace
}  // namespace touch::sim
