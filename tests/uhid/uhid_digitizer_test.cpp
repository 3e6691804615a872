// The simulated panel through the kernel: a uhid digitizer that hid-multitouch binds, found by
// touchctl input with its axes and contact count, and a touch read back from its event node.
// Skipped (with the reason) where /dev/uhid is missing or may not be written.
#include "uhid_digitizer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>

#include "common/file_io.h"
#include "support/temp_dir.h"

namespace touch {
namespace {

using test::UhidDigitizer;

// Runs the command through the shell and returns everything it wrote to stdout; it is empty when
// the pipe cannot be made, and the exit status is never checked.
std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

std::unique_ptr<UhidDigitizer> MadeDigitizer() {
  std::string why;
  auto digitizer = UhidDigitizer::Open(&why);
  if (!digitizer) return nullptr;
  // A failure here or at WaitForEventNode is recorded as a test failure, but the object is still
  // returned, so callers check eventNode() before using it.
  EXPECT_TRUE(digitizer->Create(0x1FC9, 0x0003, &why)) << why;
  EXPECT_TRUE(digitizer->WaitForEventNode(&why)) << why;
  return digitizer;
}

TEST(UhidDigitizerTest, TouchctlInputNamesTheEventNodeAxesAndContacts) {
  std::string why;
  // Opened here only to decide the skip; this instance is dropped at once, and MadeDigitizer opens
  // its own.
  if (!UhidDigitizer::Open(&why)) GTEST_SKIP() << why;
  const auto digitizer = MadeDigitizer();
  ASSERT_FALSE(digitizer->eventNode().empty());
  EXPECT_GE(digitizer->featureRequests(), 1);  // the driver asked for the contact maximum

  test::TempDir dir;
  // The --sim argument gets a flash file inside a fresh temporary directory.
  const std::string out = Output(std::string(TOUCHCTL_PATH) + " --sim '" +
                                 (dir.path() / "flash.bin").string() + "' input --json");
  // Parsing without exceptions gives a discarded value on bad output, which fails is_array and
  // prints the raw output.
  const auto listed = nlohmann::json::parse(out, nullptr, false);
  ASSERT_TRUE(listed.is_array()) << out;
  const nlohmann::json* ours = nullptr;
  for (const auto& entry : listed) {
    // The last entry whose node matches is kept; the machine's other input devices are ignored.
    if (entry.value("node", "") == digitizer->eventNode()) ours = &entry;
  }
  ASSERT_NE(ours, nullptr) << digitizer->eventNode() << " missing from " << out;
  EXPECT_EQ((*ours)["found"], "touchscreen");
  EXPECT_EQ((*ours)["touchscreen"], true);
  EXPECT_EQ((*ours)["x"]["max"], sim::kDigitizerMaxX);
  EXPECT_EQ((*ours)["y"]["max"], sim::kDigitizerMaxY);
  // 4095 units over 273.0 mm, 2295 over 153.0 mm: 15 units per millimetre both ways.
  EXPECT_EQ((*ours)["x"]["resolution"], 15);
  EXPECT_EQ((*ours)["y"]["resolution"], 15);
  EXPECT_EQ((*ours)["contacts"], sim::kDigitizerContacts);
}

TEST(UhidDigitizerTest, AContactArrivesAtItsPosition) {
  std::string why;
  if (!UhidDigitizer::Open(&why)) GTEST_SKIP() << why;
  const auto digitizer = MadeDigitizer();
  ASSERT_FALSE(digitizer->eventNode().empty());
  // Opened before the touch so its events queue up here; O_NONBLOCK lets the inner read loop end
  // once the queue is empty.
  UniqueFd fd(::open(digitizer->eventNode().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  ASSERT_TRUE(fd.valid()) << std::strerror(errno);

  ASSERT_TRUE(digitizer->Touch({{.id = 4, .down = true, .x = 1234, .y = 567}}));
  int x = -1;
  int y = -1;
  bool touching = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Stops once all three values have been seen or after 5 s; they may arrive spread over several
  // polls.
  while (!(touching && x == 1234 && y == 567) && std::chrono::steady_clock::now() < deadline) {
    pollfd waiting{.fd = fd.get(), .events = POLLIN, .revents = 0};
    if (::poll(&waiting, 1, 100) <= 0) continue;
    input_event e{};
    // Drains every whole event ready now; a short or failing read ends the drain until the next
    // poll.
    while (::read(fd.get(), &e, sizeof e) == static_cast<ssize_t>(sizeof e)) {
      if (e.type == EV_ABS && e.code == ABS_MT_POSITION_X) x = e.value;
      if (e.type == EV_ABS && e.code == ABS_MT_POSITION_Y) y = e.value;
      if (e.type == EV_KEY && e.code == BTN_TOUCH) touching = e.value != 0;
    }
  }
  EXPECT_TRUE(touching);
  EXPECT_EQ(x, 1234);
  EXPECT_EQ(y, 567);
  // Lifts the contact so the panel is not left touching when the device is destroyed.
  ASSERT_TRUE(digitizer->Touch({{.id = 4, .down = false, .x = 1234, .y = 567}}));
}

}  // namespace
}  // namespace touch
