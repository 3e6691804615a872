// The X11 side of mapping, on an X server of our own: the outputs XRandR lists and the
// matrix set on a pointer device read back from the server.
#include "desktop/x11_mapping.h"

#include <gtest/gtest.h>

#include "support/xvfb.h"

// Last: Xlib defines macros (Status, None) that would rename the names above.
#include <X11/extensions/Xrandr.h>

namespace touch {
namespace {

// Xvfb's one pointer that takes a matrix: the XTEST device every server has.
constexpr const char* kDevice = "Virtual core XTEST pointer";

TEST(X11Mapping, OutputsAndTheMatrixComeFromTheServer) {
  if (!test::HaveXvfb()) GTEST_SKIP() << "no " << test::kXvfb;
  test::Xvfb server(test::XvfbOptions{.screen = "1024x768x24"});
  ASSERT_TRUE(server.ok());

  const Result<X11Layout> layout = ReadX11Layout(server.display());
  ASSERT_TRUE(layout.ok()) << layout.message();
  EXPECT_EQ(layout->screenWidth, 1024);
  EXPECT_EQ(layout->screenHeight, 768);
  ASSERT_FALSE(layout->outputs.empty());
  const OutputGeometry& first = layout->outputs.front();
  EXPECT_EQ(first.width, 1024);
  EXPECT_EQ(first.height, 768);
  EXPECT_TRUE(FindOutput(*layout, first.name).ok());
  const Result<OutputGeometry> missing = FindOutput(*layout, "HDMI-9");
  EXPECT_EQ(missing.kind(), ErrorKind::kBadInput);
  EXPECT_EQ(missing.error().detail, ErrorDetail::kNoSuchOutput);
  EXPECT_EQ(missing.error().subject, "HDMI-9");
  EXPECT_EQ(missing.error().names.front(), first.name) << "names the outputs";

  const Matrix3 right = {0.5, 0, 0.5, 0, 1, 0, 0, 0, 1};
  const Result<int> set = SetX11Matrix(server.display(), kDevice, right);
  ASSERT_TRUE(set.ok()) << set.message();
  EXPECT_EQ(*set, 1);
  const Result<Matrix3> held = ReadX11Matrix(server.display(), kDevice);
  ASSERT_TRUE(held.ok()) << held.message();
  for (size_t i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(static_cast<float>((*held)[i]), right[i]) << i;

  EXPECT_EQ(SetX11Matrix(server.display(), "No Such Panel", right).kind(), ErrorKind::kNoDevice);
}

// RandR keeps a CRTC's rotation and reflection as bits of one value; both reach the matrix.
TEST(X11Mapping, RotationAndReflectionComeFromTheRandRBits) {
  struct Case {
    unsigned bits;
    int rotation;
    bool reflectX, reflectY;
  };
  const Case cases[] = {
      {RR_Rotate_0, 0, false, false},
      {RR_Rotate_0 | RR_Reflect_X, 0, true, false},
      {RR_Rotate_0 | RR_Reflect_Y, 0, false, true},
      {RR_Rotate_0 | RR_Reflect_X | RR_Reflect_Y, 0, true, true},
      {RR_Rotate_90 | RR_Reflect_X, 90, true, false},
      {RR_Rotate_180, 180, false, false},
      {RR_Rotate_270 | RR_Reflect_Y, 270, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const OutputGeometry o = WithOrientation(c.bits);
    EXPECT_EQ(o.rotation, c.rotation);
    EXPECT_EQ(o.reflectX, c.reflectX);
    EXPECT_EQ(o.reflectY, c.reflectY);
  }
}

TEST(X11Mapping, ADisplayThatDoesNotAnswerIsNoDevice) {
  EXPECT_EQ(ReadX11Layout(":4093").kind(), ErrorKind::kNoDevice);
  EXPECT_EQ(ReadX11Layout(":4093").error().subject, ":4093");
  EXPECT_EQ(SetX11Matrix(":4093", kDevice, kIdentity).kind(), ErrorKind::kNoDevice);
  EXPECT_EQ(SetX11Calibration(":4093", kDevice, kIdentity).kind(), ErrorKind::kNoDevice);
}

// Xvfb's pointer is not libinput's: it has no calibration property to set, which is said so
// rather than setting a property of that name on it.
TEST(X11Mapping, ADeviceWithoutLibinputsCalibrationIsNoDevice) {
  if (!test::HaveXvfb()) GTEST_SKIP() << "no " << test::kXvfb;
  test::Xvfb server(test::XvfbOptions{.screen = "1024x768x24"});
  ASSERT_TRUE(server.ok());
  EXPECT_EQ(SetX11Calibration(server.display(), kDevice, kIdentity).kind(), ErrorKind::kNoDevice);
  EXPECT_EQ(SetX11Matrix(server.display(), kDevice, kIdentity).value(), 1);
}

}  // namespace
}  // namespace touch
