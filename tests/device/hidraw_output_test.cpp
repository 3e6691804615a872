// Output reports on a hidraw descriptor go by write(): the kernel picks the endpoint. A pipe or
// a FIFO stands in for the hidraw node: what write() sent can be read back from it.
#include "device/hidraw_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "device/hidapi_transport.h"
#include "support/temp_dir.h"

namespace touch {
namespace {

using Bytes = std::vector<uint8_t>;

const Bytes kCommand = {0x02, 0x00, 0x93, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const Bytes kEntry = {0x50, 0x3C, 0x00, 0x00};

// Whatever is waiting in the read end, without blocking.
Bytes Drain(int fd) {
  Bytes got;
  uint8_t buffer[256];
  ssize_t n = 0;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) got.insert(got.end(), buffer, buffer + n);
  return got;
}

TEST(HidrawOutput, ReportsGoByWriteWholeAndNothingElse) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  EXPECT_TRUE(SendOutputReport(fds[1], kCommand.data(), kCommand.size()));
  EXPECT_TRUE(SendOutputReport(fds[1], kEntry.data(), kEntry.size()));
  Bytes both = kCommand;
  both.insert(both.end(), kEntry.begin(), kEntry.end());
  EXPECT_EQ(Drain(fds[0]), both);

  // Nothing to send, or nowhere to send it: no system call at all.
  EXPECT_FALSE(SendOutputReport(fds[1], kEntry.data(), 0));
  EXPECT_FALSE(SendOutputReport(-1, kEntry.data(), kEntry.size()));
  EXPECT_EQ(errno, EINVAL);
  EXPECT_TRUE(Drain(fds[0]).empty());
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(HidrawOutput, TheInputReportIoctlCameWithLinux511) {
  struct Case {
    const char* release;
    bool has;
  };
  const Case cases[] = {
      {"6.1.0-13-amd64", true},   {"5.11.0", true}, {"5.10.0-28-amd64", false},
      {"4.19.0-26-amd64", false}, {"10.0", true},   {"unknown", true},
  };
  for (const Case& c : cases) EXPECT_EQ(KernelHasInputReportIoctl(c.release), c.has) << c.release;
}

// The transport end to end on a FIFO in place of /dev/hidrawN: output reports arrive as
// written; replies come only by GET_REPORT, which a FIFO refuses.
TEST(HidrawTransport, SendsOutputReportsByWriteAndFetchesRepliesByIoctlOnly) {
  test::TempDir dir;
  const std::string node = dir / "hidraw7";
  ASSERT_EQ(::mkfifo(node.c_str(), 0600), 0);
  const int reader = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);

  // The node is a FIFO in a folder of the test's own, not hardware: lift the suite's refusal
  // to open devices for this one transport.
  const std::string forbid =
      std::getenv("TOUCH_FORBID_HARDWARE") ? std::getenv("TOUCH_FORBID_HARDWARE") : "";
  ::unsetenv("TOUCH_FORBID_HARDWARE");
  struct Restore {
    std::string value;
    ~Restore() {
      if (!value.empty()) ::setenv("TOUCH_FORBID_HARDWARE", value.c_str(), 1);
    }
  } restore{forbid};

  HidapiTransport transport(dir.path(), dir / "quirks");
  const HidHandle handle = transport.Open(node, nullptr);
  ASSERT_NE(handle, -1);
  EXPECT_TRUE(transport.SetOutputReport(handle, kCommand.data(), kCommand.size()));
  EXPECT_TRUE(transport.SetOutputReport(handle, kEntry.data(), kEntry.size()));
  Bytes both = kCommand;
  both.insert(both.end(), kEntry.begin(), kEntry.end());
  EXPECT_EQ(Drain(reader), both);
  Bytes reply(64, 0);
  reply[0] = 0x04;
  EXPECT_EQ(transport.GetInputReport(handle, reply.data(), reply.size()), -1)
      << "replies come only by GET_REPORT; there is no write() for those";
  transport.Close(handle);
  ::close(reader);
}

}  // namespace
}  // namespace touch
