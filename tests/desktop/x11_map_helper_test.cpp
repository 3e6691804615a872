// The helper program that maps on X11 for touchctl: it answers what the window's own mapping
// does, errors keep their kind, and a helper that answers nothing readable is said to be so.
#include "desktop/x11_map_helper.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "desktop/x11_mapping.h"
#include "desktop/x11_panel_mapping.h"
#include "support/xvfb.h"

namespace touch {
namespace {

// The XTEST pointer of the Xvfb server is the device both the helper and the in-process mapping
// are pointed at, so no real panel is needed.
constexpr const char* kDevice = "Virtual core XTEST pointer";

// Runs the program named by `TOUCH_X11_HELPER` and the in-process `MapOnX11` against the same
// server and output. Their answers must agree. The test is skipped when Xvfb cannot be found.
TEST(X11Mapping, TheHelperMapsAsTheWindowDoes) {
  if (!test::HaveXvfb()) GTEST_SKIP() << "no " << test::kXvfb;
  test::Xvfb server(test::XvfbOptions{.screen = "1024x768x24"});
  ASSERT_TRUE(server.ok());
  const Result<X11Layout> layout = ReadX11Layout(server.display());
  ASSERT_TRUE(layout.ok() && !layout->outputs.empty());
  const std::string output = layout->outputs.front().name;
  // The mapper that X11HelperMapper returns takes the same device, output and display arguments as
  // MapOnX11, so both can be called the same way.
  const X11Mapper helper = X11HelperMapper(TOUCH_X11_HELPER);

  // The helper maps first and MapOnX11 then sets the same matrix again. The matrix read back below
  // is therefore the one both produced.
  const Result<PanelMapping> byHelper = helper(kDevice, output, server.display());
  ASSERT_TRUE(byHelper.ok()) << byHelper.message();
  const Result<PanelMapping> here = MapOnX11(kDevice, output, server.display());
  ASSERT_TRUE(here.ok()) << here.message();
  EXPECT_EQ(byHelper->output.name, here->output.name);
  EXPECT_EQ(byHelper->output.width, 1024);
  EXPECT_EQ(byHelper->output.height, 768);
  EXPECT_EQ(byHelper->matrix, here->matrix);
  // One device carries the name: the matrix was set on the XTEST pointer and nothing else.
  EXPECT_EQ(byHelper->devicesSet, 1);
  const Result<Matrix3> held = ReadX11Matrix(server.display(), kDevice);
  ASSERT_TRUE(held.ok());
  // The server's stored matrix is compared at float precision, one element at a time for all nine.
  for (size_t i = 0; i < 9; ++i)
    EXPECT_FLOAT_EQ(static_cast<float>((*held)[i]), byHelper->matrix[i]);

  // Each failure must come back from the helper with the same kind, detail, subject and names as
  // the in-process call, so an error keeps its facts across the process boundary.
  const struct {
    std::string device;
    std::string output;
    ErrorKind kind;
  } failures[] = {{kDevice, "HDMI-9", ErrorKind::kBadInput},
                  {"No Such Panel", output, ErrorKind::kNoDevice}};
  for (const auto& f : failures) {
    const Result<PanelMapping> refused = helper(f.device, f.output, server.display());
    ASSERT_FALSE(refused.ok()) << f.output;
    const Error here = MapOnX11(f.device, f.output, server.display()).error();
    EXPECT_EQ(refused.kind(), f.kind) << f.output;
    EXPECT_EQ(refused.error().detail, here.detail) << f.output;
    // A detail of kNone would let two unexplained errors compare equal, so a specific detail is
    // required.
    EXPECT_NE(refused.error().detail, ErrorDetail::kNone) << f.output;
    EXPECT_EQ(refused.error().subject, here.subject) << f.output;
    EXPECT_EQ(refused.error().names, here.names) << f.output;
  }
}

TEST(X11MapHelper, AHelperThatAnswersNothingReadableIsNotOpened) {
  // Neither helper answers: `/bin/true` exits with no output, and the other path cannot be run.
  // Both must give kNotOpened, with the helper's path carried in the error.
  for (const char* helper : {"/bin/true", "/nonexistent/touch-utility-x11-map"}) {
    const Result<PanelMapping> mapped = X11HelperMapper(helper)(kDevice, "HDMI-1", ":4093");
    ASSERT_FALSE(mapped.ok()) << helper;
    EXPECT_EQ(mapped.kind(), ErrorKind::kNotOpened) << helper;
    EXPECT_EQ(mapped.error().path, helper);
  }
}

// The helper's answer carries an error's kind and facts, and the program that runs it reads
// them back as they were; a detail it does not know is no answer.
TEST(X11MapHelper, AnErrorsFactsCrossTheReply) {
  // The four errors cover a subject with a list of names, a detail on its own, a numeric result
  // with a subject, and a free-text message with no detail.
  const Error errors[] = {
      {.kind = ErrorKind::kBadInput,
       .message = {},
       .detail = ErrorDetail::kNoSuchOutput,
       .subject = "HDMI-9",
       .names = {"DP-1", "DP-2"}},
      {.kind = ErrorKind::kNoDevice, .message = {}, .detail = ErrorDetail::kNoXDisplay},
      {.kind = ErrorKind::kRefused,
       .message = {},
       .detail = ErrorDetail::kXRefusedProperty,
       .result = 8,
       .subject = "Panel"},
      {.kind = ErrorKind::kBusy, .message = "held", .detail = ErrorDetail::kNone},
  };
  for (const Error& error : errors) {
    // The error is written as the helper would reply and parsed as the caller would; every field
    // must survive the round trip.
    const std::string reply = X11HelperReply(Result<PanelMapping>(error));
    const std::optional<Result<PanelMapping>> read = ParseX11HelperReply(reply);
    ASSERT_TRUE(read.has_value() && !read->ok()) << reply;
    EXPECT_EQ(read->kind(), error.kind) << reply;
    EXPECT_EQ(read->error().detail, error.detail) << reply;
    EXPECT_EQ(read->error().subject, error.subject) << reply;
    EXPECT_EQ(read->error().names, error.names) << reply;
    EXPECT_EQ(read->error().result, error.result) << reply;
    EXPECT_EQ(read->message(), error.message) << reply;
  }
  // A detail outside the known set makes the whole reply unreadable (nullopt) rather than an error
  // with an unknown detail.
  EXPECT_FALSE(ParseX11HelperReply(R"({"error":"no-device","detail":"not-one-of-ours"})"));
}

// FindX11Helper reads kX11HelperVariable. A path that exists is returned as it is, and one that
// does not gives nullopt. The variable is unset afterwards so that later tests in the process do
// not see it.
TEST(X11MapHelper, TheVariableNamesTheHelperOrNone) {
  ASSERT_EQ(::setenv(kX11HelperVariable, TOUCH_X11_HELPER, 1), 0);
  EXPECT_EQ(FindX11Helper(), std::filesystem::path(TOUCH_X11_HELPER));
  ASSERT_EQ(::setenv(kX11HelperVariable, "/nonexistent/helper", 1), 0);
  EXPECT_EQ(FindX11Helper(), std::nullopt);
  ::unsetenv(kX11HelperVariable);
}

}  // namespace
}  // namespace touch
